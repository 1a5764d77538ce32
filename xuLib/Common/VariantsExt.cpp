/*
 * Builds a variant type system on top of QVariant. VarTypeOf maps Qt metatypes and the custom
 * TCurrency, TVarDate, TVarError, TDecimal and TVarArray types to TVarType codes, and the rest of
 * the file works in those codes. VarAsTypeExTry is where conversion starts: it passes same-type
 * and varVariant requests through unchanged and refuses arrays. For everything else, convertScalar
 * goes through text or a double and rounds, with range checks, into integer types.
 * VariantsAreEqual2 builds comparison on the same conversions in three type-check modes.
 * TextToAnsi and AnsiToText translate between UTF-16 text and Windows-1252 bytes through one
 * shared table.
 */
#include "xuLib/Common/VariantsExt.h"

#include "xuLib/Common/StringExt.h"
#include "xuLib/Common/SysUtilsExt.h"

#include <cmath>
#include <limits>

namespace {

// An array type carries the varArray bit over its element type code, so testing that bit is
// enough.
bool isArray(TVarType type)
{
    return (type & varArray) != 0;
}

// The value as a double when it is a number, a date or a Boolean.
bool numberOf(const QVariant &value, double &number)
{
    switch (VarTypeOf(value)) {
    case varCurrency:
        // Currency is a fixed-point count of ten-thousandths, so a stored 12345 is 1.2345.
        number = double(value.value<TCurrency>().Value) / 10000.0;
        return true;
    case varDate:
        number = value.value<TVarDate>().Value;
        return true;
    case varBoolean:
        // True counts as -1, so converting a Boolean to any number type gives -1.
        number = value.toBool() ? -1.0 : 0.0;
        return true;
    case varDecimal: {
        const TDecimal decimal = value.value<TDecimal>();
        // The 96-bit magnitude, with Hi32 above the 64-bit Lo64, is divided by 10^Scale. For
        // example, Lo64 1234 with Scale 2 gives 12.34, and bit 0x80 of Sign makes it negative.
        number = (double(decimal.Hi32) * 18446744073709551616.0 + double(decimal.Lo64)) /
                 std::pow(10.0, decimal.Scale);
        if (decimal.Sign & 0x80)
            number = -number;
        return true;
    }
    case varSmallint:
    case varInteger:
    case varSingle:
    case varDouble:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        number = value.toDouble();
        return true;
    default:
        return false;
    }
}

// Booleans give "True" or "False". Byte strings are decoded as Windows-1252. Numbers, dates and
// currency go through numberOf. Returns false for types with no text form, such as Empty, Null or
// a foreign type.
bool textOf(const QVariant &value, QString &text)
{
    switch (VarTypeOf(value)) {
    case varOleStr:
        text = value.toString();
        return true;
    case varString:
        text = AnsiToText(value.toByteArray());
        return true;
    case varBoolean:
        text = value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        return true;
    default: {
        double number = 0;
        if (!numberOf(value, number))
            return false;
        // The integer types print exactly through toLongLong, so a large Int64 is not rounded
        // through the double. Floats, currency, dates and decimals print with 15 significant
        // digits, so 0.1 prints "0.1".
        if (VarIsInteger(value) || VarTypeOf(value) == varInt64 || VarTypeOf(value) == varLongWord ||
            VarTypeOf(value) == varWord || VarTypeOf(value) == varShortInt)
            text = QString::number(value.toLongLong());
        else
            text = QString::number(number, 'g', 15);
        return true;
    }
    }
}

// Rounds half to even, as the run time's conversions to integers do.
bool integerOf(double number, qint64 low, qint64 high, qint64 &result)
{
    if (!std::isfinite(number))
        return false;
    // In the default rounding mode, 2.5 gives 2 and 3.5 gives 4. The bounds apply to the rounded
    // value: 32767.4 fits a Smallint, but 32767.5 rounds to 32768 and fails.
    const double rounded = std::nearbyint(number);
    if (rounded < double(low) || rounded > double(high))
        return false;
    result = qint64(rounded);
    return true;
}

bool numberFromText(const QString &text, double &number)
{
    bool ok = false;
    number = text.trimmed().toDouble(&ok);
    return ok;
}

// Works in this order: the same type is copied; empty, null and empty strings become the target's
// zero value; text to Boolean goes through StrToBoolean; anything to a string type goes through
// textOf. Everything else goes through one double and is range-checked for its target.
bool convertScalar(const QVariant &value, TVarType type, QVariant &result)
{
    const TVarType from = VarTypeOf(value);
    if (from == type) {
        result = value;
        return true;
    }
    // An empty string counts as missing, so "" converts to 0 for Integer rather than failing.
    if (VarIsNone(value) || (VarIsString(value) && value.toString().isEmpty())) {
        result = VarZeroOf(type);
        return true;
    }
    QString text;
    double number = 0;
    const bool isText = from == varOleStr || from == varString;
    if (isText) {
        // textOf always succeeds for the two string types, so its result is not checked here.
        textOf(value, text);
        if (type == varBoolean) {
            result = StrToBoolean(text);
            return true;
        }
    }
    if (type == varOleStr || type == varString) {
        if (!textOf(value, text))
            return false;
        result = type == varOleStr ? QVariant(text) : QVariant(TextToAnsi(text));
        return true;
    }
    // Text is parsed as a number. Other sources go through numberOf, so a Boolean True becomes -1
    // and then Integer -1.
    if (isText ? !numberFromText(text, number) : !numberOf(value, number))
        return false;
    qint64 integer = 0;
    switch (type) {
    case varSmallint:
        if (!integerOf(number, std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max(), integer))
            return false;
        result = QVariant::fromValue(qint16(integer));
        return true;
    case varInteger:
        if (!integerOf(number, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(), integer))
            return false;
        result = qint32(integer);
        return true;
    case varByte:
        if (!integerOf(number, 0, 255, integer))
            return false;
        result = QVariant::fromValue(uchar(integer));
        return true;
    case varSingle:
        result = float(number);
        return true;
    case varDouble:
        result = number;
        return true;
    // Scales by 10000 before rounding, so 1.23456 becomes 12346 ten-thousandths. The limits are
    // half of qint64's range.
    case varCurrency:
        if (!integerOf(number * 10000.0, std::numeric_limits<qint64>::min() / 2, std::numeric_limits<qint64>::max() / 2,
                       integer))
            return false;
        result = QVariant::fromValue(TCurrency{integer});
        return true;
    case varDate:
        result = QVariant::fromValue(TVarDate{number});
        return true;
    // Any non-zero number is true, for example 0.5 or -1.
    case varBoolean:
        result = number != 0;
        return true;
    case varError:
        if (!integerOf(number, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(), integer))
            return false;
        result = QVariant::fromValue(TVarError{qint32(integer)});
        return true;
    // Targets without a case here, such as Word, LongWord, ShortInt, Int64 and Decimal, are
    // refused.
    default:
        return false;
    }
}

// Only one-dimensional arrays can be equal. The bounds must match exactly, and then the elements
// are compared pairwise in the same mode.
bool arraysAreEqual(const QVariant &a, const QVariant &b, int mode)
{
    const TVarArray x = a.value<TVarArray>();
    const TVarArray y = b.value<TVarArray>();
    if (x.Bounds.size() > 1 || y.Bounds.size() > 1)
        return false;
    if (x.Bounds != y.Bounds || x.Elements.size() != y.Elements.size())
        return false;
    for (qsizetype i = 0; i < x.Elements.size(); ++i)
        if (!VariantsAreEqual2(x.Elements.at(i), y.Elements.at(i), mode))
            return false;
    return true;
}

// The run time's comparison: one type compares directly, else the second converts to the first's type.
bool variantCompareEqual(const QVariant &a, const QVariant &b)
{
    // Types that match use QVariant equality directly. Otherwise b is converted to a's type, and
    // only if that fails is a converted to b's type. So Integer 1 against "1" converts "1" to
    // Integer 1.
    if (VarTypeOf(a) == VarTypeOf(b))
        return a == b;
    QVariant converted;
    if (VarAsTypeExTry(b, VarTypeOf(a), converted))
        return a == converted;
    if (VarAsTypeExTry(a, VarTypeOf(b), converted))
        return converted == b;
    return false;
}

// Windows-1252 code points of the bytes 80 to 9F; the five undefined bytes keep their own value.
const char16_t cp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

// Each UTF-16 unit becomes one byte. ASCII and 00A0..00FF map to themselves, and characters found
// in the table map to 80..9F by their position. Anything else, including surrogate halves, becomes
// '?'. The output always has as many bytes as the input has units.
QByteArray TextToAnsi(const QString &text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        char byte = '?';
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            byte = char(c);
        } else {
            for (int k = 0; k < 32; ++k)
                if (cp1252High[k] == c) {
                    byte = char(0x80 + k);
                    break;
                }
        }
        bytes[i] = byte;
    }
    return bytes;
}

// Bytes below 80 and from A0 up keep their code point, and only 80..9F go through the table. So
// AnsiToText(TextToAnsi(s)) returns s whenever every character of s could be represented.
QString AnsiToText(const QByteArray &bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes.at(i));
        text[i] = QChar(b >= 0x80 && b < 0xA0 ? cp1252High[b - 0x80] : char16_t(b));
    }
    return text;
}

// An invalid QVariant is varEmpty, and a nullptr variant is varNull. Types not listed, such as
// qulonglong, QChar or QStringList, become varForeign, which convertScalar cannot convert.
TVarType VarTypeOf(const QVariant &value)
{
    const QMetaType type = value.metaType();
    if (!type.isValid())
        return varEmpty;
    switch (type.id()) {
    case QMetaType::Nullptr:
        return varNull;
    case QMetaType::Short:
        return varSmallint;
    case QMetaType::Int:
        return varInteger;
    case QMetaType::Float:
        return varSingle;
    case QMetaType::Double:
        return varDouble;
    case QMetaType::QString:
        return varOleStr;
    case QMetaType::Bool:
        return varBoolean;
    case QMetaType::SChar:
        return varShortInt;
    case QMetaType::UChar:
        return varByte;
    case QMetaType::UShort:
        return varWord;
    case QMetaType::UInt:
        return varLongWord;
    case QMetaType::LongLong:
        return varInt64;
    case QMetaType::QByteArray:
        return varString;
    default:
        break;
    }
    if (type == QMetaType::fromType<TCurrency>())
        return varCurrency;
    if (type == QMetaType::fromType<TVarDate>())
        return varDate;
    if (type == QMetaType::fromType<TVarError>())
        return varError;
    if (type == QMetaType::fromType<TDecimal>())
        return varDecimal;
    // An array's code is varArray plus its element type, masked so that flags in ElementType are
    // dropped.
    if (type == QMetaType::fromType<TVarArray>())
        return TVarType(varArray | (value.value<TVarArray>().ElementType & varTypeMask));
    return varForeign;
}

// Names the base type and adds "Array " in front for arrays. An unknown code prints as four hex
// digits, so 0x4A gives "$004A".
QString VarTypeName(TVarType type)
{
    QString name;
    switch (type & varTypeMask) {
    case varEmpty: name = QStringLiteral("Empty"); break;
    case varNull: name = QStringLiteral("Null"); break;
    case varSmallint: name = QStringLiteral("Smallint"); break;
    case varInteger: name = QStringLiteral("Integer"); break;
    case varSingle: name = QStringLiteral("Single"); break;
    case varDouble: name = QStringLiteral("Double"); break;
    case varCurrency: name = QStringLiteral("Currency"); break;
    case varDate: name = QStringLiteral("Date"); break;
    case varOleStr: name = QStringLiteral("OleStr"); break;
    case varDispatch: name = QStringLiteral("Dispatch"); break;
    case varError: name = QStringLiteral("Error"); break;
    case varBoolean: name = QStringLiteral("Boolean"); break;
    case varVariant: name = QStringLiteral("Variant"); break;
    case varUnknown: name = QStringLiteral("Unknown"); break;
    case varDecimal: name = QStringLiteral("Decimal"); break;
    case varShortInt: name = QStringLiteral("ShortInt"); break;
    case varByte: name = QStringLiteral("Byte"); break;
    case varWord: name = QStringLiteral("Word"); break;
    case varLongWord: name = QStringLiteral("LongWord"); break;
    case varInt64: name = QStringLiteral("Int64"); break;
    case varString: name = QStringLiteral("String"); break;
    default: name = QStringLiteral("$%1").arg(type & varTypeMask, 4, 16, QLatin1Char('0')).toUpper(); break;
    }
    return isArray(type) ? QStringLiteral("Array ") + name : name;
}

// The value an empty or null source converts to. Types without a case, such as varInt64 or
// varWord, give an invalid QVariant, which is varEmpty.
QVariant VarZeroOf(TVarType type)
{
    switch (type) {
    case varSmallint: return QVariant::fromValue(qint16(0));
    case varInteger: return qint32(0);
    case varSingle: return 0.0f;
    case varDouble: return 0.0;
    case varCurrency: return QVariant::fromValue(TCurrency{});
    case varDate: return QVariant::fromValue(TVarDate{});
    case varOleStr: return QString();
    case varError: return QVariant::fromValue(TVarError{});
    case varBoolean: return false;
    case varByte: return QVariant::fromValue(uchar(0));
    case varString: return QByteArray();
    case varNull: return QVariant::fromValue(nullptr);
    default: return QVariant();
    }
}

// varVariant accepts anything unchanged. An array converts only to its own exact type, and any
// other request involving an array fails.
bool VarAsTypeExTry(const QVariant &value, TVarType type, QVariant &result)
{
    if (type == varVariant || VarTypeOf(value) == type) {
        result = value;
        return true;
    }
    if (isArray(type) || isArray(VarTypeOf(value)))
        return false;
    return convertScalar(value, type, result);
}

// The throwing form. The message names both types, for example "Could not convert variant of type
// (OleStr) into type (Integer)".
QVariant VarAsTypeEx(const QVariant &value, TVarType type)
{
    QVariant result;
    if (!VarAsTypeExTry(value, type, result))
        throw EVariantTypeCastError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                                        .arg(VarTypeName(VarTypeOf(value)), VarTypeName(type)));
    return result;
}

// Mode 0 is loose, mode 1 requires equal type codes, and mode 2 converts b to a's type and gives
// false when it cannot. In every mode Empty equals Empty and Null equals Null, and an array can
// equal only another array.
bool VariantsAreEqual2(const QVariant &a, const QVariant &b, int typeCheckMode)
{
    // A mode out of range raises with its low byte in hex, so mode 3 reports "03".
    if (typeCheckMode < 0 || typeCheckMode > 2)
        throw ENotSupported(QStringLiteral("VariantsAreEqual2(..., ATypeCheckMode = %1)")
                                .arg(uint(typeCheckMode) & 0xFF, 2, 16, QLatin1Char('0'))
                                .toUpper());
    const TVarType ta = VarTypeOf(a);
    const TVarType tb = VarTypeOf(b);
    if (typeCheckMode == 1 && ta != tb)
        return false;
    if (ta == tb && (ta == varEmpty || ta == varNull))
        return true;
    if (isArray(ta) || isArray(tb))
        return isArray(ta) && isArray(tb) && arraysAreEqual(a, b, typeCheckMode);
    switch (typeCheckMode) {
    case 0: {
        if (ta == tb || (VarIsString(a) && VarIsString(b)) || (VarIsInteger(a) && VarIsInteger(b)))
            return variantCompareEqual(a, b);
        // A float against any other number compares as doubles with relative tolerance. For
        // example, Integer 1 against Double 1.0000001 differs by 1e-7, which is within 1e-6 ×
        // 2.0000001, so the two are equal. Int64 and the unsigned types are not numbers here and
        // fall through to variantCompareEqual.
        if (VarIsNumber(a) && VarIsNumber(b) && (VarIsFloat(a) || VarIsFloat(b))) {
            double x = 0;
            double y = 0;
            numberOf(a, x);
            numberOf(b, y);
            return FloatCompare(x, y, 1e-6) == 0;
        }
        return variantCompareEqual(a, b);
    }
    case 1:
        return variantCompareEqual(a, b);
    default: {
        QVariant converted;
        return VarAsTypeExTry(b, ta, converted) && variantCompareEqual(a, converted);
    }
    }
}

bool VariantsAreEqual(const QVariant &a, const QVariant &b, bool strict)
{
    return VariantsAreEqual2(a, b, strict ? 1 : 0);
}

bool VarIsNone(const QVariant &value)
{
    const TVarType type = VarTypeOf(value);
    return type == varEmpty || type == varNull;
}

bool VarIsString(const QVariant &value)
{
    const TVarType type = VarTypeOf(value);
    return type == varOleStr || type == varString;
}

// Only these three types count. ShortInt, Word, LongWord and Int64 are left out, which affects the
// loose comparison and textOf's integer printing.
bool VarIsInteger(const QVariant &value)
{
    const TVarType type = VarTypeOf(value);
    return type == varSmallint || type == varInteger || type == varByte;
}

// Currency and Decimal count as floats, so in the loose mode they compare with tolerance.
bool VarIsFloat(const QVariant &value)
{
    const TVarType type = VarTypeOf(value);
    return type == varSingle || type == varDouble || type == varCurrency || type == varDecimal;
}

bool VarIsNumber(const QVariant &value)
{
    return VarIsInteger(value) || VarIsFloat(value);
}

// Only a TVarArray of bytes counts, not a QByteArray, which is varString.
bool VarIsByteArray(const QVariant &value)
{
    return VarTypeOf(value) == (varArray | varByte);
}

// The tolerance is relative to the size of the sum. For 100 and 100.01 with 1e-6, the difference
// 0.01 exceeds 2.0001e-4, so they differ. 0 against 0 is equal, but any non-zero value differs
// from 0 whenever the tolerance is below 1.
int FloatCompare(double a, double b, double tolerance)
{
    if (std::fabs(a - b) <= tolerance * std::fabs(a + b))
        return 0;
    return a < b ? -1 : 1;
}
