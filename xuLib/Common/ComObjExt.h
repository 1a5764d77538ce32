#pragma once

#include "Platform/Runtime/Exception.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <QVariantHash>

#include <cstdint>
#include <functional>
#include <memory>

// Result codes of the component calls.
using HRESULT = int32_t;
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3);

KIVO_DECLARE_EXCEPTION(EOleError, Exception);

// A failed component call: its result code and help context travel with the text.
class EOleSysError : public EOleError
{
public:
    EOleSysError(const QString &message, HRESULT errorCode, int helpContext = 0)
        : EOleError(message), m_errorCode(errorCode), m_helpContext(helpContext)
    {
    }
    QString className() const override { return QStringLiteral("EOleSysError"); }
    HRESULT ErrorCode() const { return m_errorCode; }
    int HelpContext() const { return m_helpContext; }

private:
    HRESULT m_errorCode;
    int m_helpContext;
};

// Named values describing a device ("FriendlyName", "DevicePath", ...).
class TPropertyBag
{
public:
    TPropertyBag() = default;
    explicit TPropertyBag(const QVariantHash &values) : m_values(values) {}

    // The named value; a name the bag does not hold raises EOleSysError (E_INVALIDARG).
    void Read(const QString &name, QVariant &value) const;

private:
    QVariantHash m_values;
};

// Names a capture device: its display name (the device's stable identity) and its property bag,
// which holds at least the "FriendlyName" shown to the user.
class TMoniker
{
public:
    TMoniker() = default;
    TMoniker(const QString &displayName, const TPropertyBag &propertyBag)
        : m_displayName(displayName), m_propertyBag(propertyBag), m_assigned(true)
    {
    }

    bool IsAssigned() const { return m_assigned; }
    QString DisplayNameGet() const { return m_displayName; }
    // The value "FriendlyName" of the property bag as text; raises EOleSysError when it has none.
    QString FriendlyNameGet() const;
    const TPropertyBag &PropertyBagGet() const { return m_propertyBag; }
    // Forgets the names and the property bag: the moniker names no device any more.
    void Clear();

private:
    QString m_displayName;
    TPropertyBag m_propertyBag;
    bool m_assigned = false;
};

// Makes a new object of one component; the factory raises when it cannot.
using TComponentFactory = std::function<std::unique_ptr<QObject>()>;

// Registers a component under its programmatic identifier (case ignored), replacing an earlier one.
void ComponentRegister(const QString &programmaticIdentifier, const TComponentFactory &factory);
void ComponentUnregister(const QString &programmaticIdentifier);

// A new object of the component registered under the identifier. An unknown identifier, or a
// factory that fails, raises "CreateOleObjectEx('<identifier>') failed: " with the cause's text:
// EOleSysError (keeping the code and help context) for a component error, else a plain Exception;
// anything thrown that is no exception passes unchanged.
std::unique_ptr<QObject> CreateOleObjectEx(const QString &programmaticIdentifier);

// A new random GUID.
void GuidCreate(QUuid &guid);
