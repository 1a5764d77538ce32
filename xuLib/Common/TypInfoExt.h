#pragma once

// Published properties (Qt meta-object properties) read and written by name as variants, and
// enumeration names.

#include "xuLib/Common/SysUtilsExt.h"
#include "xuLib/Common/VariantsExt.h"

#include <QMetaEnum>
#include <QMetaObject>
#include <QMetaProperty>
#include <QObject>
#include <QString>
#include <QVariant>

// The type a property is declared with to be streamed as a wide string (UTF-16) rather than as
// Windows-1252 text.
class WideString : public QString
{
public:
    using QString::QString;
    WideString() = default;
    WideString(const QString &text) : QString(text) {}
};
Q_DECLARE_METATYPE(WideString)

// An object's published properties: its meta-object and the instance they are read from, a QObject
// or a gadget (a Q_GADGET class). Without a meta-object the object has no type information.
struct TPublishedObject
{
    const QMetaObject *MetaObject = nullptr;
    void *Gadget = nullptr;
    QObject *Object = nullptr;
    QString ClassName;

    static TPublishedObject FromQObject(QObject *object);
    template <class T>
    static TPublishedObject FromGadget(T *gadget)
    {
        return {&T::staticMetaObject, gadget, nullptr, QString::fromLatin1(T::staticMetaObject.className())};
    }
    // The first property index that counts as published: QObject's own properties are not.
    int FirstPropertyIndex() const;
};

QString EnumNameGet(const QMetaEnum &type, int value);
bool EnumNameTryGet(const QMetaEnum &type, int value, QString &name);
// The name from its first capital letter on; empty when it has none.
QString EnumNameGetNoPrefix(const QMetaEnum &type, int value);

template <class T>
QString EnumNameGet(T value)
{
    return EnumNameGet(QMetaEnum::fromType<T>(), int(value));
}
template <class T>
QString EnumNameGetNoPrefix(T value)
{
    return EnumNameGetNoPrefix(QMetaEnum::fromType<T>(), int(value));
}

// How a property's type is handled: integers (any 8- to 32-bit integer), 64-bit integers, Booleans,
// enumerations (Q_ENUM), sets (Q_FLAG), characters (char, QChar), float, other floats (a TDateTime
// is a double),
// 8-bit strings (QString as Windows-1252, QByteArray as bytes), WideString, QVariant, QStringList,
// pointers to QObjects or gadgets; anything else is unsupported.
enum TPropertyKind {
    pkInteger,
    pkInt64,
    pkBoolean,
    pkEnumeration,
    pkSet,
    pkChar,
    pkSingle,
    pkFloat,
    pkString,
    pkByteString,
    pkWideString,
    pkVariant,
    pkStrings,
    pkClass,
    pkUnsupported
};
TPropertyKind PropertyKindGet(const QMetaProperty &property);
// The name of an unsupported kind as the type information spells it: tkRecord for a gadget value,
// tkUnknown otherwise.
QString PropertyTypeKindName(const QMetaProperty &property);

QMetaProperty PropInfoGet(const TPublishedObject &object, const QString &propertyName);
QVariant PropertyValueGet(const TPublishedObject &object, const QString &propertyName, bool asText = false);
void PropertyValueSet(const TPublishedObject &object, const QString &propertyName, const QVariant &value);

// Reads and writes a property of either kind of instance.
QVariant PropertyRead(const TPublishedObject &object, const QMetaProperty &property);
bool PropertyWrite(const TPublishedObject &object, const QMetaProperty &property, const QVariant &value);
