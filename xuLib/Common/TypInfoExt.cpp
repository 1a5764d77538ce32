/*
 * Reads and writes an object's published properties by name, converting between the caller's
 * variant and the property's declared type. PropInfoGet turns a name into a QMetaProperty and
 * rejects names below FirstPropertyIndex. PropertyKindGet sorts the property's type into a kind.
 * The private propertyValueGet and propertyValueSet switch on that kind, converting through
 * VarAsTypeEx before PropertyRead and PropertyWrite touch the QObject or gadget. The enumeration
 * helpers turn values into key names and, when a value has no key, report the enum's value range.
 * Conversion and range failures raise ERTTI or the variant cast error, and reads add the class and
 * property name to any Exception's message.
 */
#include "xuLib/Common/TypInfoExt.h"

#include <cmath>
#include <limits>

namespace {

// Gives "ClassName.property" for error messages.
QString qualifiedName(const TPublishedObject &object, const QMetaProperty &property)
{
    return object.ClassName + QLatin1Char('.') + QString::fromLatin1(property.name());
}

[[noreturn]] void outOfRangeRaise(const QMetaProperty &property)
{
    throw ERTTI(QStringLiteral("PropertyValueSet(): Property \"%1\" out of range")
                    .arg(QString::fromLatin1(property.name())));
}

// Checks the value of every key rather than the first one, since keys need not be declared in
// order. An enum with no keys gives 0. The result only supplies the range shown in EnumNameGet's
// error.
int enumLowest(const QMetaEnum &type)
{
    int lowest = type.keyCount() > 0 ? type.value(0) : 0;
    for (int i = 1; i < type.keyCount(); ++i)
        lowest = qMin(lowest, type.value(i));
    return lowest;
}

// Mirrors enumLowest, so an enum with no keys reports the range 0..0.
int enumHighest(const QMetaEnum &type)
{
    int highest = type.keyCount() > 0 ? type.value(0) : 0;
    for (int i = 1; i < type.keyCount(); ++i)
        highest = qMax(highest, type.value(i));
    return highest;
}

// Goes through double, so text and floats are accepted as well. The fraction is cut toward zero:
// 3.9 gives 3 and -3.9 gives -3. NaN, infinities and values outside [low, high] raise out of
// range.
qint64 integerTake(const QMetaProperty &property, const QVariant &value, qint64 low, qint64 high)
{
    const QVariant number = VarAsTypeEx(value, varDouble);
    const double truncated = std::trunc(number.toDouble());
    if (!std::isfinite(truncated) || truncated < double(low) || truncated > double(high))
        outOfRangeRaise(property);
    return qint64(truncated);
}

// Returns the variant type callers expect for each kind. Enumerations and sets come back as int,
// or with asText as key names. A set joins its keys with commas, so flags A|B read as text give
// "A,B".
QVariant propertyValueGet(const TPublishedObject &object, const QMetaProperty &property, bool asText)
{
    const QVariant value = PropertyRead(object, property);
    switch (PropertyKindGet(property)) {
    case pkInteger:
        return value.toInt();
    case pkInt64:
        return value.toDouble();
    case pkBoolean:
        return value.toBool();
    case pkEnumeration:
        if (asText)
            return EnumNameGet(property.enumerator(), value.toInt());
        return value.toInt();
    case pkSet:
        if (asText)
            return QString::fromLatin1(property.enumerator().valueToKeys(value.toInt())).replace(u'|', u',');
        return value.toInt();
    case pkChar:
        // A QChar property keeps its UTF-16 character, while a plain char byte is decoded as
        // Windows-1252 through AnsiToText.
        if (value.metaType().id() == QMetaType::QChar)
            return QString(value.toChar());
        return AnsiToText(QByteArray(1, value.value<char>()));
    case pkSingle:
    case pkFloat:
        return value.toDouble();
    case pkWideString:
        return QString(value.value<WideString>());
    case pkString:
    case pkByteString:
    case pkVariant:
    case pkStrings:
    case pkClass:
        return value;
    // pkUnsupported leaves the switch and reaches the throw below.
    case pkUnsupported:
        break;
    }
    throw ERTTI(QStringLiteral("property type \"%1\" is unsupported").arg(QString::fromLatin1(property.typeName())));
}

// Converts the value to the variant type of the property's kind, then to the property's exact
// metatype, and writes it. A value that cannot convert at all raises the variant cast error from
// VarAsTypeEx. A value that converts but does not fit raises ERTTI out of range.
void propertyValueSet(const TPublishedObject &object, const QMetaProperty &property, const QVariant &value)
{
    QVariant stored;
    const QMetaType type = property.metaType();
    switch (PropertyKindGet(property)) {
    // Every 8- to 32-bit kind is read as a qint32 first and then converted to the declared
    // metatype. A failed conversion counts as out of range.
    case pkInteger: {
        const qint32 number = VarAsTypeEx(value, varInteger).toInt();
        stored = number;
        if (!stored.convert(type))
            outOfRangeRaise(property);
        break;
    }
    // An unsigned 64-bit property accepts only 0 up to qint64's maximum. A signed one takes the
    // full qint64 range.
    case pkInt64:
        if (type.id() == QMetaType::ULongLong)
            stored = quint64(integerTake(property, value, 0, std::numeric_limits<qint64>::max()));
        else
            stored = integerTake(property, value, std::numeric_limits<qint64>::min(),
                                 std::numeric_limits<qint64>::max());
        break;
    case pkBoolean:
        stored = VarAsTypeEx(value, varBoolean).toBool();
        break;
    case pkEnumeration: {
        const QMetaEnum enumeration = property.enumerator();
        int number = 0;
        // A string is taken as a key name in Latin-1. Anything else is taken as a number that must
        // equal some key's value. An unknown name or value raises out of range.
        if (VarIsString(value)) {
            bool ok = false;
            number = enumeration.keyToValue(VarAsTypeEx(value, varOleStr).toString().toLatin1().constData(), &ok);
            if (!ok)
                outOfRangeRaise(property);
        } else {
            number = VarAsTypeEx(value, varInteger).toInt();
            if (!enumeration.valueToKey(number))
                outOfRangeRaise(property);
        }
        stored = number;
        break;
    }
    // An integer is stored as the bit mask without checking which bits are defined. Otherwise the
    // text is a comma-separated list of keys with spaces removed, so "A, B" becomes "A|B" for
    // keysToValue. An empty string clears every bit.
    case pkSet: {
        int bits = 0;
        if (VarIsInteger(value)) {
            bits = VarAsTypeEx(value, varInteger).toInt();
        } else {
            bool ok = false;
            const QString names = VarAsTypeEx(value, varOleStr).toString().replace(u',', u'|').remove(u' ');
            bits = names.isEmpty() ? 0 : property.enumerator().keysToValue(names.toLatin1().constData(), &ok);
            if (!names.isEmpty() && !ok)
                outOfRangeRaise(property);
        }
        stored = bits;
        break;
    }
    // Exactly one character is required. For a char property it is encoded as one Windows-1252
    // byte, so a character outside that code page is stored as '?'.
    case pkChar: {
        const QString text = VarAsTypeEx(value, varOleStr).toString();
        if (text.size() != 1)
            outOfRangeRaise(property);
        if (type.id() == QMetaType::QChar)
            stored = text.at(0);
        else
            stored = QVariant::fromValue(TextToAnsi(text).at(0));
        break;
    }
    case pkSingle:
        stored = VarAsTypeEx(value, varSingle).toFloat();
        break;
    case pkFloat:
        stored = VarAsTypeEx(value, varDouble).toDouble();
        break;
    case pkString:
        stored = VarAsTypeEx(value, varOleStr).toString();
        break;
    case pkWideString:
        stored = QVariant::fromValue(WideString(VarAsTypeEx(value, varOleStr).toString()));
        break;
    case pkByteString:
        stored = VarAsTypeEx(value, varString).toByteArray();
        break;
    case pkVariant:
    case pkStrings:
    case pkClass:
        stored = value;
        break;
    case pkUnsupported:
        throw ERTTI(QStringLiteral("PropertyValueSet(): property %1 of type \"%2\" is unsupported")
                        .arg(qualifiedName(object, property), QString::fromLatin1(property.typeName())));
    }
    // Variant properties take the value as it is. Every other kind must end up with the property's
    // exact metatype. A value passed through unchanged, such as one for pkClass or pkStrings, is
    // converted here or raises out of range.
    if (pkVariant != PropertyKindGet(property) && stored.metaType() != type && !stored.convert(type))
        outOfRangeRaise(property);
    // A refused write raises its own error naming the class and property, distinct from the range
    // errors.
    if (!PropertyWrite(object, property, stored))
        throw ERTTI(QStringLiteral("Property %1 could not be set").arg(qualifiedName(object, property)));
}

} // namespace

// A null pointer gives an empty TPublishedObject with no meta-object, which PropInfoGet then
// rejects as lacking RTTI.
TPublishedObject TPublishedObject::FromQObject(QObject *object)
{
    if (!object)
        return {};
    return {object->metaObject(), nullptr, object, QString::fromLatin1(object->metaObject()->className())};
}

// For a QObject the published indices start after QObject's own properties, such as objectName, so
// those cannot be reached by name. A gadget starts at 0.
int TPublishedObject::FirstPropertyIndex() const
{
    if (!MetaObject)
        return 0;
    return MetaObject->inherits(&QObject::staticMetaObject) ? QObject::staticMetaObject.propertyCount() : 0;
}

// An invalid enum, or a value with no key, gives false and leaves name unchanged.
bool EnumNameTryGet(const QMetaEnum &type, int value, QString &name)
{
    const char *key = type.isValid() ? type.valueToKey(value) : nullptr;
    if (!key)
        return false;
    name = QString::fromLatin1(key);
    return true;
}

// For an enum whose values run from 0 to 3, asking for 7 raises an error that ends with "(0..3)".
QString EnumNameGet(const QMetaEnum &type, int value)
{
    QString name;
    if (!EnumNameTryGet(type, value, name))
        throw Exception(QStringLiteral("EnumNameGet: %1 - is out of bounds for %2 (%3..%4)")
                            .arg(value)
                            .arg(QString::fromLatin1(type.name()))
                            .arg(enumLowest(type))
                            .arg(enumHighest(type)));
    return name;
}

// Drops a lower-case prefix, so a key "alClient" gives "Client". A key that starts with a capital
// is returned whole, and one with no capital gives an empty string.
QString EnumNameGetNoPrefix(const QMetaEnum &type, int value)
{
    const QString name = EnumNameGet(type, value);
    for (qsizetype i = 0; i < name.size(); ++i)
        if (name.at(i) >= u'A' && name.at(i) <= u'Z')
            return name.mid(i);
    return QString();
}

// The order matters. A flag property also reports isEnumType, so testing flags first keeps sets
// from being taken for enumerations. Pointers to QObjects and gadgets become pkClass before the
// switch on the type id.
TPropertyKind PropertyKindGet(const QMetaProperty &property)
{
    if (property.isFlagType())
        return pkSet;
    if (property.isEnumType())
        return pkEnumeration;
    const QMetaType type = property.metaType();
    if (type.flags() & (QMetaType::PointerToQObject | QMetaType::PointerToGadget))
        return pkClass;
    switch (type.id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::ULong:
        return pkInteger;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return pkInt64;
    case QMetaType::Bool:
        return pkBoolean;
    case QMetaType::Char:
    case QMetaType::QChar:
        return pkChar;
    case QMetaType::Float:
        return pkSingle;
    case QMetaType::Double:
        return pkFloat;
    case QMetaType::QString:
        return pkString;
    case QMetaType::QByteArray:
        return pkByteString;
    case QMetaType::QVariant:
        return pkVariant;
    case QMetaType::QStringList:
        return pkStrings;
    default:
        // WideString is matched by comparing its registered metatype, since it has no fixed id to
        // appear as a case.
        return type == QMetaType::fromType<WideString>() ? pkWideString : pkUnsupported;
    }
}

QString PropertyTypeKindName(const QMetaProperty &property)
{
    return property.metaType().flags() & QMetaType::IsGadget ? QStringLiteral("tkRecord") : QStringLiteral("tkUnknown");
}

// Names are looked up as Latin-1. A missing name gives index -1, which is below
// FirstPropertyIndex, so it is reported the same way as an unpublished property.
QMetaProperty PropInfoGet(const TPublishedObject &object, const QString &propertyName)
{
    if (!object.MetaObject)
        throw ERTTI(QStringLiteral("Class %1 does not support RTTI").arg(object.ClassName));
    const int index = object.MetaObject->indexOfProperty(propertyName.toLatin1().constData());
    if (index < object.FirstPropertyIndex())
        throw ERTTI(QStringLiteral("Class %1 has no published property %2").arg(object.ClassName, propertyName));
    return object.MetaObject->property(index);
}

// Any Exception raised while finding or reading the property gets the prefix "PropertyValueGet for
// Class.name: " and is rethrown with its own type.
QVariant PropertyValueGet(const TPublishedObject &object, const QString &propertyName, bool asText)
{
    try {
        const QMetaProperty property = PropInfoGet(object, propertyName);
        if (!property.isReadable())
            throw ERTTI(QStringLiteral("Property %1 is write-only").arg(qualifiedName(object, property)));
        return propertyValueGet(object, property, asText);
    } catch (Exception &e) {
        e.setMessage(QStringLiteral("PropertyValueGet for %1.%2: ").arg(object.ClassName, propertyName) + e.message());
        throw;
    }
}

// Unlike PropertyValueGet, errors pass through here without an added prefix.
void PropertyValueSet(const TPublishedObject &object, const QString &propertyName, const QVariant &value)
{
    const QMetaProperty property = PropInfoGet(object, propertyName);
    if (!property.isWritable())
        throw ERTTI(QStringLiteral("Property %1 is read-only").arg(qualifiedName(object, property)));
    propertyValueSet(object, property, value);
}

// Object is used when it is set; otherwise Gadget is taken as the gadget instance.
QVariant PropertyRead(const TPublishedObject &object, const QMetaProperty &property)
{
    return object.Object ? property.read(object.Object) : property.readOnGadget(object.Gadget);
}

bool PropertyWrite(const TPublishedObject &object, const QMetaProperty &property, const QVariant &value)
{
    return object.Object ? property.write(object.Object, value) : property.writeOnGadget(object.Gadget, value);
}
