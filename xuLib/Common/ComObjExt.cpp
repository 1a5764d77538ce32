/*
 * Keeps a case-insensitive table of component factories behind one mutex and makes objects from
 * it; it also implements the property bag and the device moniker. ComponentRegister and
 * ComponentUnregister change the table under the lock. componentCreate copies the factory out
 * under the lock and calls it only after releasing the lock, so a factory may register components
 * itself without deadlocking on the non-recursive mutex.
 */
#include "xuLib/Common/ComObjExt.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {

struct ComponentRegistry
{
    QMutex lock;
    QHash<QString, TComponentFactory> factories; // by lower-case identifier
};

ComponentRegistry &registry()
{
    // Built on first use, which C++ makes thread-safe.
    static ComponentRegistry instance;
    return instance;
}

std::unique_ptr<QObject> componentCreate(const QString &programmaticIdentifier)
{
    TComponentFactory factory;
    {
        ComponentRegistry &r = registry();
        QMutexLocker locker(&r.lock);
        factory = r.factories.value(programmaticIdentifier.toLower());
    }
    // value() yields an empty function for an unknown identifier.
    if (!factory)
        throw EOleSysError(QStringLiteral("Invalid class string"), CO_E_CLASSSTRING);
    std::unique_ptr<QObject> object = factory();
    if (!object)
        throw EOleSysError(QStringLiteral("No such interface supported"), E_NOINTERFACE);
    return object;
}

} // namespace

void TPropertyBag::Read(const QString &name, QVariant &value) const
{
    const auto it = m_values.constFind(name);
    // A missing name raises before value is touched, so the caller's variable keeps what it held.
    if (it == m_values.constEnd())
        throw EOleSysError(QStringLiteral("The parameter is incorrect"), E_INVALIDARG);
    value = it.value();
}

QString TMoniker::FriendlyNameGet() const
{
    QVariant value;
    m_propertyBag.Read(QStringLiteral("FriendlyName"), value);
    return value.toString();
}

void TMoniker::Clear()
{
    m_displayName.clear();
    m_propertyBag = TPropertyBag();
    // IsAssigned reports false from now on, just as for a default moniker.
    m_assigned = false;
}

void ComponentRegister(const QString &programmaticIdentifier, const TComponentFactory &factory)
{
    ComponentRegistry &r = registry();
    QMutexLocker locker(&r.lock);
    r.factories.insert(programmaticIdentifier.toLower(), factory);
}

void ComponentUnregister(const QString &programmaticIdentifier)
{
    ComponentRegistry &r = registry();
    QMutexLocker locker(&r.lock);
    r.factories.remove(programmaticIdentifier.toLower());
}

std::unique_ptr<QObject> CreateOleObjectEx(const QString &programmaticIdentifier)
{
    const QString prefix = QStringLiteral("CreateOleObjectEx('%1') failed: ").arg(programmaticIdentifier);
    try {
        return componentCreate(programmaticIdentifier);
    } catch (const EOleSysError &e) {
        // Caught first so that a component error keeps its result code and help context under the
        // new text.
        throw EOleSysError(prefix + e.message(), e.ErrorCode(), e.HelpContext());
    } catch (const Exception &e) {
        throw Exception(prefix + e.message());
    } catch (const std::exception &e) {
        throw Exception(prefix + QString::fromUtf8(e.what()));
    }
}

void GuidCreate(QUuid &guid)
{
    guid = QUuid::createUuid();
}
