/*
 * Reads and writes a binary encoding on a TStream: fixed-size numbers little-endian, strings as a
 * 4-byte length then bytes, and variants as a 16-bit type word followed by their value. The load
 * and save streamers map each typed streaming call onto these helpers, so an object's values go
 * out and come back in the same order with nothing between them. Variant reading carries a byte
 * budget from StreamVariantRead down through arrays and nested variants, and both directions count
 * nesting depth. A malformed stream therefore raises before large allocations or deep recursion.
 * Read failures surface as EReadError, "Invalid stream" or an Exception with the read prefix.
 */
#include "xuLib/Common/StreamStreamer.h"

#include "Platform/Runtime/StringCompare.h"
#include "xuLib/Common/ClassesExt.h"
#include "xuLib/Common/StringStreamEx.h"

#include <QtEndian>

#include <cstring>

namespace {

// Depth counts nested varVariant values, not array dimensions; the outermost variant is depth 0,
// so 65 levels pass and the 66th raises.
constexpr int MaxVariantDepth = 64;
// Upper limit on the dimension count. It is checked on write before the 16-bit count goes out, and
// on read before the bounds are allocated.
constexpr int MaxArrayDimensions = 64;

// Prefixes for the messages of errors raised while reading or writing variants, so the direction
// shows in the text.
const QString ReadPrefix = QStringLiteral("StreamVariantRead: ");
const QString WritePrefix = QStringLiteral("StreamVariantWrite: ");

// Raised for lengths and counts that cannot fit in the bytes left, and for array sizes beyond the
// read budget.
[[noreturn]] void invalidStreamRaise()
{
    throw Exception(QStringLiteral("Invalid stream"));
}

[[noreturn]] void notSupportedRaise(const QString &prefix, TVarType type)
{
    throw Exception(prefix + QStringLiteral("Streaming for VarType %1 is not supported").arg(type));
}

// Bytes between the position and the end; the read checks compare lengths against it before
// allocating.
qint64 bytesLeft(TStream &stream)
{
    return stream.Size() - stream.Position();
}

// A short read raises EReadError; a count of zero or less reads nothing, so empty strings and
// buffers need no data.
void readBuffer(TStream &stream, void *buffer, qint64 count)
{
    if (count > 0 && stream.Read(buffer, count) != count)
        throw EReadError(QStringLiteral("Stream read error"));
}

void writeBuffer(TStream &stream, const void *buffer, qint64 count)
{
    if (count > 0 && stream.Write(buffer, count) != count)
        throw EWriteError(QStringLiteral("Stream write error"));
}

// Used for integers; floating values go through their bit patterns in readDouble and readSingle.
template <class T>
T readValue(TStream &stream)
{
    T value;
    readBuffer(stream, &value, sizeof(T));
    return qFromLittleEndian(value);
}

template <class T>
void writeValue(TStream &stream, T value)
{
    const T stored = qToLittleEndian(value);
    writeBuffer(stream, &stored, sizeof(T));
}

// The 8 bytes are read as a little-endian integer and copied with memcpy into the double, keeping
// the bit pattern without casting pointers between types.
double readDouble(TStream &stream)
{
    const quint64 bits = readValue<quint64>(stream);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void writeDouble(TStream &stream, double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    writeValue(stream, bits);
}

float readSingle(TStream &stream)
{
    const quint32 bits = readValue<quint32>(stream);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void writeSingle(TStream &stream, float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    writeValue(stream, bits);
}

// The fewest bytes one array element of the type takes; 0 when the type can not be an element.
qint64 elementSizeMinimum(TVarType type)
{
    switch (type) {
    case varByte: return 1;
    case varSmallint:
    case varBoolean:
    // A nested variant takes at least its 2-byte type word.
    case varVariant: return 2;
    case varInteger:
    case varSingle:
    case varError:
    // String forms take at least their 4-byte length prefix.
    case varOleStr:
    case varString: return 4;
    case varDouble:
    case varCurrency:
    case varDate: return 8;
    // Decimal record: 2-byte type word, scale and sign bytes, 4-byte high part and 8-byte low
    // part, 2+1+1+4+8 = 16.
    case varDecimal: return 16;
    default: return 0;
    }
}

// Types variantRead and variantWrite accept as plain values: empty and null carry no value bytes,
// and the others are the array element types.
bool scalarSupported(TVarType type)
{
    return type == varEmpty || type == varNull || elementSizeMinimum(type) > 0;
}

void variantWrite(TStream &stream, const QVariant &value, int depth);
// budget: the bytes the value may take from the current position. An array reserves room for its
// elements from it, so nested arrays together reserve no more than the input could fill.
void variantRead(TStream &stream, QVariant &value, int depth, qint64 budget);

// The value bytes of a variant of the base type, without the type word.
void valueWrite(TStream &stream, TVarType type, const QVariant &value, int depth)
{
    // The value is converted with the QVariant accessor for the given type, so the caller decides
    // the layout, not the value's own type.
    switch (type) {
    case varEmpty:
    case varNull:
        return;
    case varSmallint:
        writeValue(stream, value.value<qint16>());
        return;
    case varInteger:
        writeValue(stream, qint32(value.toInt()));
        return;
    case varSingle:
        writeSingle(stream, value.toFloat());
        return;
    case varDouble:
        writeDouble(stream, value.toDouble());
        return;
    case varCurrency:
        writeValue(stream, value.value<TCurrency>().Value);
        return;
    case varDate:
        writeDouble(stream, value.value<TVarDate>().Value);
        return;
    case varOleStr:
        // varOleStr goes through TextToAnsi and is written in the same length-prefixed byte form
        // as varString; reading converts back with AnsiToText.
        StreamStringWrite(stream, TextToAnsi(value.toString()));
        return;
    case varError:
        writeValue(stream, value.value<TVarError>().Code);
        return;
    case varBoolean:
        // Any true value is written with all bits set; the reader takes any nonzero word as true.
        writeValue(stream, quint16(value.toBool() ? 0xFFFF : 0x0000));
        return;
    case varVariant:
        // Element of a variant array: writes a full variant, type word included, one level deeper.
        variantWrite(stream, value, depth + 1);
        return;
    case varDecimal: {
        const TDecimal decimal = value.value<TDecimal>();
        // The record starts with the decimal type word again, which valueRead skips.
        writeValue(stream, quint16(varDecimal));
        writeValue(stream, decimal.Scale);
        writeValue(stream, decimal.Sign);
        writeValue(stream, decimal.Hi32);
        writeValue(stream, decimal.Lo64);
        return;
    }
    case varByte:
        writeValue(stream, value.value<uchar>());
        return;
    case varString:
        StreamStringWrite(stream, value.toByteArray());
        return;
    default:
        notSupportedRaise(WritePrefix, type);
    }
}

// budget limits only nested variants and arrays; fixed-size types and strings are checked against
// the stream's end by readBuffer and StreamStringRead.
void valueRead(TStream &stream, TVarType type, QVariant &value, int depth, qint64 budget)
{
    switch (type) {
    case varEmpty:
        value = QVariant();
        return;
    case varNull:
        // Null is kept apart from empty as a variant holding nullptr.
        value = QVariant::fromValue(nullptr);
        return;
    case varSmallint:
        value = QVariant::fromValue(readValue<qint16>(stream));
        return;
    case varInteger:
        value = readValue<qint32>(stream);
        return;
    case varSingle:
        value = readSingle(stream);
        return;
    case varDouble:
        value = readDouble(stream);
        return;
    case varCurrency:
        value = QVariant::fromValue(TCurrency{readValue<qint64>(stream)});
        return;
    case varDate:
        value = QVariant::fromValue(TVarDate{readDouble(stream)});
        return;
    case varOleStr:
        value = AnsiToText(StreamStringRead(stream));
        return;
    case varError:
        value = QVariant::fromValue(TVarError{readValue<qint32>(stream)});
        return;
    case varBoolean:
        value = readValue<quint16>(stream) != 0;
        return;
    case varVariant:
        variantRead(stream, value, depth + 1, budget);
        return;
    case varDecimal: {
        // The record's first word repeats the type word; the type stays decimal whatever it holds.
        TDecimal decimal;
        readValue<quint16>(stream);
        decimal.Scale = readValue<quint8>(stream);
        decimal.Sign = readValue<quint8>(stream);
        decimal.Hi32 = readValue<quint32>(stream);
        decimal.Lo64 = readValue<quint64>(stream);
        value = QVariant::fromValue(decimal);
        return;
    }
    case varByte:
        value = QVariant::fromValue(readValue<uchar>(stream));
        return;
    case varString:
        value = StreamStringRead(stream);
        return;
    default:
        notSupportedRaise(ReadPrefix, type);
    }
}

// Writes the dimension count, then the low bound and count of each dimension from last to first,
// then every element in storage order as value bytes of the element type.
void arrayWrite(TStream &stream, const TVarArray &array, int depth)
{
    const TVarType elementType = array.ElementType & varTypeMask;
    if (elementSizeMinimum(elementType) == 0)
        notSupportedRaise(WritePrefix, TVarType(varArray | elementType));
    // total is the product of the counts, with negatives taken as 0. For example, bounds of 2 and
    // 3 need exactly 6 elements. A mismatch, no bounds or more than 64 dimensions raises before
    // the dimension count is written.
    qint64 total = array.Bounds.isEmpty() ? 0 : 1;
    for (const TVarArrayBound &bound : array.Bounds)
        total *= qMax(bound.ElementCount, 0);
    if (array.Bounds.isEmpty() || array.Bounds.size() > MaxArrayDimensions || total != array.Elements.size())
        throw Exception(WritePrefix + QStringLiteral("Var Array could not be locked"));
    writeValue(stream, quint16(array.Bounds.size()));
    // Bounds go out last dimension first; arrayRead fills them from the last index down, so the
    // order round-trips.
    for (qsizetype i = array.Bounds.size() - 1; i >= 0; --i) {
        writeValue(stream, array.Bounds.at(i).LowBound);
        writeValue(stream, array.Bounds.at(i).ElementCount);
    }
    // Variant elements keep their own types and each writes its own type word; other elements are
    // converted to the element type first.
    for (const QVariant &element : array.Elements)
        valueWrite(stream, elementType, elementType == varVariant ? element : VarAsTypeEx(element, elementType),
                   depth);
}

TVarArray arrayRead(TStream &stream, TVarType elementType, int depth, qint64 budget)
{
    // start marks where the array's bytes begin, so the bytes used so far can be taken from the
    // budget.
    const qint64 start = stream.Position();
    const qint64 elementSize = elementSizeMinimum(elementType);
    if (elementSize == 0)
        notSupportedRaise(ReadPrefix, TVarType(varArray | elementType));
    const quint16 dimensions = readValue<quint16>(stream);
    if (dimensions > MaxArrayDimensions)
        throw Exception(ReadPrefix + QStringLiteral("Variant Array dimensions count to big (DimCount: %1)").arg(dimensions));
    if (dimensions == 0)
        throw Exception(ReadPrefix + QStringLiteral("SafeArrayCreate failed"));
    TVarArray array;
    array.ElementType = elementType;
    array.Bounds.resize(dimensions);
    for (int i = dimensions - 1; i >= 0; --i) {
        array.Bounds[i].LowBound = readValue<qint32>(stream);
        array.Bounds[i].ElementCount = readValue<qint32>(stream);
        if (array.Bounds[i].ElementCount < 0)
            throw Exception(ReadPrefix + QStringLiteral("SafeArrayCreate failed"));
    }
    // The elements must fit in what is left of the budget before anything is allocated for them.
    const qint64 capacity = qMax<qint64>(0, budget - (stream.Position() - start)) / elementSize;
    qint64 total = 1;
    // Any zero count makes the array empty and also keeps the division below from dividing by
    // zero.
    for (const TVarArrayBound &bound : array.Bounds)
        if (bound.ElementCount == 0)
            total = 0;
    // Multiplying only while total <= capacity / count keeps the product within capacity without
    // overflow. For example, with a budget of 100 after the type word and one int dimension, the
    // header takes 2 + 8 = 10 bytes and capacity is 90 / 4 = 22. A count of 22 passes and 23
    // raises.
    for (const TVarArrayBound &bound : array.Bounds) {
        if (total == 0)
            break;
        if (total > capacity / bound.ElementCount)
            invalidStreamRaise();
        total *= bound.ElementCount;
    }
    array.Elements.reserve(total);
    for (qint64 i = 0; i < total; ++i) {
        // Each element leaves room for the smallest form of the ones after it.
        const qint64 elementBudget = budget - (stream.Position() - start) - (total - i - 1) * elementSize;
        QVariant element;
        // For nested arrays and variants this budget bounds what they may claim. For example,
        // three variant elements with 20 bytes of budget left give the first 20 - 2*2 = 16.
        valueRead(stream, elementType, element, depth, elementBudget);
        array.Elements.append(element);
    }
    return array;
}

// Writes the type word from VarTypeOf, then the array or scalar body. An unsupported scalar type
// raises before anything is written, while an array's element type is checked after its type word.
void variantWrite(TStream &stream, const QVariant &value, int depth)
{
    if (depth > MaxVariantDepth)
        throw Exception(WritePrefix + QStringLiteral("Variant nesting is too deep"));
    const TVarType type = VarTypeOf(value);
    if (type & varArray) {
        writeValue(stream, type);
        arrayWrite(stream, value.value<TVarArray>(), depth);
        return;
    }
    if (!scalarSupported(type))
        notSupportedRaise(WritePrefix, type);
    writeValue(stream, type);
    valueWrite(stream, type, value, depth);
}

void variantRead(TStream &stream, QVariant &value, int depth, qint64 budget)
{
    if (depth > MaxVariantDepth)
        throw Exception(ReadPrefix + QStringLiteral("Variant nesting is too deep"));
    // The by-reference flag is dropped, so a stream that sets it reads as the plain type.
    const TVarType type = readValue<quint16>(stream) & ~varByRef;
    // The type word counts against the budget, so nested reads see only what follows it.
    budget -= sizeof(quint16);
    if (type & varArray) {
        // Besides varArray only the base type bits may be set; any other flag raises.
        if (type & ~(varArray | varTypeMask))
            notSupportedRaise(ReadPrefix, type);
        value = QVariant::fromValue(arrayRead(stream, type & varTypeMask, depth, budget));
        return;
    }
    if (!scalarSupported(type))
        notSupportedRaise(ReadPrefix, type);
    valueRead(stream, type, value, depth, budget);
}

// AOP_Sort2 hands items over as void pointers; they point at QMetaProperty values and are compared
// by name through CompareText.
int propertyNameCompare(void *item, void *pivot, void *)
{
    return CompareText(QString::fromLatin1(static_cast<QMetaProperty *>(item)->name()),
                       QString::fromLatin1(static_cast<QMetaProperty *>(pivot)->name()));
}

} // namespace

// TStreamBasedStreamerBase

void TStreamBasedStreamerBase::PropertiesOrder(QList<QMetaProperty> &properties)
{
    // The sort works on pointers, so they must point into a list that stays intact while
    // properties is cleared and refilled. Iterating original by non-const reference detaches it
    // from properties' shared data.
    QList<QMetaProperty> original = properties;
    QList<void *> pointers;
    pointers.reserve(original.size());
    for (QMetaProperty &property : original)
        pointers.append(&property);
    AOP_Sort2(pointers, propertyNameCompare);
    properties.clear();
    for (void *pointer : pointers)
        properties.append(*static_cast<QMetaProperty *>(pointer));
}

void TStreamBasedStreamerBase::CharStreamInternal(const QString &name, char &value, char defaultValue, bool useDefault)
{
    // On save the byte carries the char; on load ByteStreamInternal overwrites code and the result
    // goes back into value.
    quint8 code = quint8(value);
    ByteStreamInternal(name, code, quint8(defaultValue), useDefault);
    value = char(code);
}

void TStreamBasedStreamerBase::DateTimeStreamInternal(const QString &name, TDateTime &value, TDateTime defaultValue,
                                                      bool useDefault)
{
    // Date-times are streamed as 8-byte doubles.
    DoubleStreamInternal(name, value, defaultValue, useDefault);
}

// TStreamStreamerBase

TStreamStreamerBase::TStreamStreamerBase(int direction, TStream *stream, bool ownsStream)
    : TStreamBasedStreamerBase(direction), m_stream(stream), m_ownsStream(ownsStream)
{
}

TStreamStreamerBase::~TStreamStreamerBase()
{
    // Only a stream handed over with ownsStream set is deleted; a borrowed stream must outlive the
    // streamer.
    if (m_ownsStream)
        delete m_stream;
}

// TStreamLoadStreamer

TStreamLoadStreamer::TStreamLoadStreamer(TStream *stream, bool ownsStream)
    : TStreamStreamerBase(sdLoad, stream, ownsStream)
{
}

void TStreamLoadStreamer::BooleanStreamInternal(const QString &, quint8 &value, quint8, bool)
{
    // Every value is present in the binary encoding, so name, default and useDefault are unused
    // and one byte is read.
    value = readValue<quint8>(*m_stream);
}

void TStreamLoadStreamer::BufferStreamInternal(const QString &, void *buffer, qint64 size)
{
    // Negative sizes and sizes past the end raise before any byte is read, leaving the buffer
    // untouched.
    if (size < 0 || size > bytesLeft(*m_stream))
        invalidStreamRaise();
    readBuffer(*m_stream, buffer, size);
}

void TStreamLoadStreamer::ByteStreamInternal(const QString &, quint8 &value, quint8, bool)
{
    value = readValue<quint8>(*m_stream);
}

void TStreamLoadStreamer::CurrencyStreamInternal(const QString &, TCurrency &value, TCurrency, bool)
{
    value.Value = readValue<qint64>(*m_stream);
}

void TStreamLoadStreamer::DoubleStreamInternal(const QString &, double &value, double, bool)
{
    value = readDouble(*m_stream);
}

void TStreamLoadStreamer::IntegerStreamInternal(const QString &, qint32 &value, qint32, bool)
{
    value = readValue<qint32>(*m_stream);
}

void TStreamLoadStreamer::OleVariantStreamInternal(const QString &, QVariant &value, const QVariant &, bool)
{
    StreamVariantRead(*m_stream, value);
}

void TStreamLoadStreamer::SingleStreamInternal(const QString &, float &value, float, bool)
{
    value = readSingle(*m_stream);
}

void TStreamLoadStreamer::StringStreamInternal(const QString &, QByteArray &value, const QByteArray &, bool)
{
    value = StreamStringRead(*m_stream);
}

void TStreamLoadStreamer::VariantStreamInternal(const QString &, QVariant &value, const QVariant &, bool)
{
    StreamVariantRead(*m_stream, value);
}

void TStreamLoadStreamer::WordStreamInternal(const QString &, quint16 &value, quint16, bool)
{
    value = readValue<quint16>(*m_stream);
}

void TStreamLoadStreamer::WideStringStreamInternal(const QString &, QString &value, const QString &, bool)
{
    // The count is in UTF-16 code units, and 2 * count bytes must remain; count 3, for example,
    // needs 6. The check comes before the byte array is allocated.
    const qint64 count = readValue<qint32>(*m_stream);
    if (count < 0 || 2 * count > bytesLeft(*m_stream))
        invalidStreamRaise();
    QByteArray bytes(2 * count, Qt::Uninitialized);
    readBuffer(*m_stream, bytes.data(), bytes.size());
    value.resize(count);
    for (qint64 i = 0; i < count; ++i)
        value[i] = QChar(qFromLittleEndian<quint16>(bytes.constData() + 2 * i));
}

void TStreamLoadStreamer::ItemCountCheck(qint64 count, qint64 minimumItemSize)
{
    // Dividing keeps count * size from overflowing; for example, 10 bytes left and items of at
    // least 4 bytes allow 2. A size of 0 checks only for a negative count.
    if (count < 0 || (minimumItemSize > 0 && count > bytesLeft(*m_stream) / minimumItemSize))
        invalidStreamRaise();
}

// TStreamSaveStreamer

TStreamSaveStreamer::TStreamSaveStreamer(TStream *stream, bool ownsStream)
    : TStreamStreamerBase(sdSave, stream, ownsStream)
{
}

void TStreamSaveStreamer::BooleanStreamInternal(const QString &, quint8 &value, quint8, bool)
{
    // Save methods write the value as given and ignore defaults, so every value is written.
    writeValue(*m_stream, value);
}

void TStreamSaveStreamer::BufferStreamInternal(const QString &, void *buffer, qint64 size)
{
    writeBuffer(*m_stream, buffer, size);
}

void TStreamSaveStreamer::ByteStreamInternal(const QString &, quint8 &value, quint8, bool)
{
    writeValue(*m_stream, value);
}

void TStreamSaveStreamer::CurrencyStreamInternal(const QString &, TCurrency &value, TCurrency, bool)
{
    writeValue(*m_stream, value.Value);
}

void TStreamSaveStreamer::DoubleStreamInternal(const QString &, double &value, double, bool)
{
    writeDouble(*m_stream, value);
}

void TStreamSaveStreamer::IntegerStreamInternal(const QString &, qint32 &value, qint32, bool)
{
    writeValue(*m_stream, value);
}

void TStreamSaveStreamer::OleVariantStreamInternal(const QString &, QVariant &value, const QVariant &, bool)
{
    StreamVariantWrite(*m_stream, value);
}

void TStreamSaveStreamer::SingleStreamInternal(const QString &, float &value, float, bool)
{
    writeSingle(*m_stream, value);
}

void TStreamSaveStreamer::StringStreamInternal(const QString &, QByteArray &value, const QByteArray &, bool)
{
    StreamStringWrite(*m_stream, value);
}

void TStreamSaveStreamer::VariantStreamInternal(const QString &, QVariant &value, const QVariant &, bool)
{
    StreamVariantWrite(*m_stream, value);
}

void TStreamSaveStreamer::WordStreamInternal(const QString &, quint16 &value, quint16, bool)
{
    writeValue(*m_stream, value);
}

void TStreamSaveStreamer::WideStringStreamInternal(const QString &, QString &value, const QString &, bool)
{
    // Writes the UTF-16 unit count as a signed 32-bit integer, then two little-endian bytes per
    // unit, the layout the load side reads.
    writeValue(*m_stream, qint32(value.size()));
    QByteArray bytes(2 * value.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < value.size(); ++i)
        qToLittleEndian<quint16>(value.at(i).unicode(), bytes.data() + 2 * i);
    writeBuffer(*m_stream, bytes.constData(), bytes.size());
}

// Variant and string routines

void StreamVariantWrite(TStream &stream, const QVariant &value)
{
    variantWrite(stream, value, 0);
}

void StreamVariantRead(TStream &stream, QVariant &value)
{
    value = QVariant();
    // The whole rest of the stream is the starting budget. value is cleared first, and the read
    // paths assign it only after a complete read, so a read that raises leaves it empty.
    variantRead(stream, value, 0, bytesLeft(stream));
}

QByteArray VariantToBinaryString(const QVariant &value)
{
    TStringStreamEx stream;
    StreamVariantWrite(stream, value);
    // DataString returns the bytes written to the in-memory stream.
    return stream.DataString();
}

QVariant VariantFromBinaryString(const QByteArray &text)
{
    // Reads one variant from the start of text; any bytes after it are ignored.
    TStringStreamEx stream(text);
    QVariant value;
    StreamVariantRead(stream, value);
    return value;
}

void StreamStringWrite(TStream &stream, const QByteArray &text)
{
    // The length is a signed 32-bit byte count; an empty array writes only the length.
    writeValue(stream, qint32(text.size()));
    writeBuffer(stream, text.constData(), text.size());
}

QByteArray StreamStringRead(TStream &stream)
{
    const qint64 length = readValue<qint32>(stream);
    // The length must fit in the bytes left, checked before allocating, so a corrupt length cannot
    // request a huge buffer.
    if (length < 0 || length > bytesLeft(stream))
        invalidStreamRaise();
    QByteArray text(length, Qt::Uninitialized);
    readBuffer(stream, text.data(), length);
    return text;
}
