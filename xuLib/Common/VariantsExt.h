#pragma once

// Variant routines over QVariant: the library's variant type codes, the value types that QVariant
// lacks (currency, date, error code, decimal, arrays with bounds), conversion and comparison.

#include "Platform/Runtime/Exception.h"
#include "xuLib/Common/DateTimeExt.h"

#include <QList>
#include <QMetaType>
#include <QVariant>

using TVarType = quint16;

enum : TVarType {
    varEmpty = 0x0000,
    varNull = 0x0001,
    varSmallint = 0x0002,
    varInteger = 0x0003,
    varSingle = 0x0004,
    varDouble = 0x0005,
    varCurrency = 0x0006,
    varDate = 0x0007,
    varOleStr = 0x0008,
    varDispatch = 0x0009,
    varError = 0x000A,
    varBoolean = 0x000B,
    varVariant = 0x000C,
    varUnknown = 0x000D,
    varDecimal = 0x000E,
    varShortInt = 0x0010,
    varByte = 0x0011,
    varWord = 0x0012,
    varLongWord = 0x0013,
    varInt64 = 0x0014,
    varString = 0x0100,
    // A QVariant of a type that has no variant type code.
    varForeign = 0x0FFF,
    varTypeMask = 0x0FFF,
    varArray = 0x2000,
    varByRef = 0x4000
};

// Currency: the value times 10000.
struct TCurrency
{
    qint64 Value = 0;
    friend bool operator==(const TCurrency &a, const TCurrency &b) { return a.Value == b.Value; }
};

// A variant date: days since 1899-12-30, the fraction is the time of day.
struct TVarDate
{
    TDateTime Value = 0;
    friend bool operator==(const TVarDate &a, const TVarDate &b) { return a.Value == b.Value; }
};

// A variant error code.
struct TVarError
{
    qint32 Code = 0;
    friend bool operator==(const TVarError &a, const TVarError &b) { return a.Code == b.Code; }
};

// A 96-bit decimal: sign and scale applied to Hi32:Lo64.
struct TDecimal
{
    quint8 Scale = 0;
    quint8 Sign = 0;
    quint32 Hi32 = 0;
    quint64 Lo64 = 0;
    friend bool operator==(const TDecimal &a, const TDecimal &b)
    {
        return a.Scale == b.Scale && a.Sign == b.Sign && a.Hi32 == b.Hi32 && a.Lo64 == b.Lo64;
    }
};

struct TVarArrayBound
{
    qint32 LowBound = 0;
    qint32 ElementCount = 0;
    friend bool operator==(const TVarArrayBound &a, const TVarArrayBound &b)
    {
        return a.LowBound == b.LowBound && a.ElementCount == b.ElementCount;
    }
};

// A variant array: the element type, the bounds in creation order (first dimension first) and the
// elements in storage order (the first index varies fastest).
struct TVarArray
{
    TVarType ElementType = varVariant;
    QList<TVarArrayBound> Bounds;
    QVariantList Elements;
    friend bool operator==(const TVarArray &a, const TVarArray &b)
    {
        return a.ElementType == b.ElementType && a.Bounds == b.Bounds && a.Elements == b.Elements;
    }
};

Q_DECLARE_METATYPE(TCurrency)
Q_DECLARE_METATYPE(TVarDate)
Q_DECLARE_METATYPE(TVarError)
Q_DECLARE_METATYPE(TDecimal)
Q_DECLARE_METATYPE(TVarArray)

KIVO_DECLARE_EXCEPTION(EVariantError, Exception);
// "Could not convert variant of type (<from>) into type (<to>)".
KIVO_DECLARE_EXCEPTION(EVariantTypeCastError, EVariantError);

// The variant type code of a value: QVariant() empty, nullptr null, short, int, float, double,
// TCurrency, TVarDate, QString (wide string), TVarError, bool, TDecimal, uchar, QByteArray (8-bit
// string), TVarArray (varArray | element type); signed char, ushort, uint and 64-bit integers have
// their codes, any other type is varForeign.
TVarType VarTypeOf(const QVariant &value);
// "Integer", "OleStr", "Array Byte", ...
QString VarTypeName(TVarType type);
// An empty value of the type: 0, 0.0, the zero date, an empty string, false.
QVariant VarZeroOf(TVarType type);

bool VarAsTypeExTry(const QVariant &value, TVarType type, QVariant &result);
// Raises EVariantTypeCastError when the value does not convert.
QVariant VarAsTypeEx(const QVariant &value, TVarType type);

// Mode 0 loose, 1 strict (types must match), 2 the second converted to the first one's type.
bool VariantsAreEqual2(const QVariant &a, const QVariant &b, int typeCheckMode);
bool VariantsAreEqual(const QVariant &a, const QVariant &b, bool strict = true);

bool VarIsNone(const QVariant &value);
bool VarIsString(const QVariant &value);
bool VarIsInteger(const QVariant &value);
bool VarIsFloat(const QVariant &value);
bool VarIsNumber(const QVariant &value);
bool VarIsByteArray(const QVariant &value);

// The 8-bit text of the wire: Windows-1252, one byte per UTF-16 code unit, '?' for a character the
// code page lacks; AnsiToText turns every byte back into one character.
QByteArray TextToAnsi(const QString &text);
QString AnsiToText(const QByteArray &bytes);

// 0 when |a - b| <= tolerance * |a + b|, else -1 (a < b) or 1.
int FloatCompare(double a, double b, double tolerance);
