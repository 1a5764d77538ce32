/*
 * Pins the bytes written by TStreamSaveStreamer and read by TStreamLoadStreamer: primitives,
 * published property kinds, variants and variant arrays, with properties ordered by name. It also
 * checks that hostile or truncated input fails with set messages, without allocations larger than
 * the input could justify. Other checks confirm that a load stops exactly after the bytes it used.
 * Helpers wrap a single streaming call in an in-memory stream, so each case tests one encoding.
 */
#include "xuLib/Common/StreamStreamer.h"

#include "xuLib/Common/StringStreamEx.h"
#include "tests/support/AllocationMeter.h"
#include "tests/xuLib/Common/StreamTestObjects.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Runs one streaming call against a save streamer over an in-memory stream and returns what it
// wrote.
QByteArray saved(const std::function<void(TStreamerBase &)> &stream)
{
    TStringStreamEx carrier;
    TStreamSaveStreamer streamer(&carrier, false);
    stream(streamer);
    return carrier.DataString();
}

// Runs the load and returns the exception's message, or "" when nothing failed.
QString loadFailure(const QByteArray &bytes, const std::function<void(TStreamerBase &)> &stream)
{
    TStringStreamEx carrier(bytes);
    TStreamLoadStreamer streamer(&carrier, false);
    try {
        stream(streamer);
    } catch (const Exception &e) {
        return e.message();
    }
    return QString();
}

} // namespace

TEST(StreamStreamer, WorkedExampleGivesTwelveBytesInNameOrder)
{
    TCamExample camera;
    camera.Name = QStringLiteral("Cam");
    camera.Active = true;
    camera.Count = 5;
    // Twelve bytes in name order: Active as FF, Count as 05000000, and Name as the length 03000000
    // followed by three bytes. A published boolean is written as FF, whereas the primitive Boolean
    // case below writes 01.
    EXPECT_EQ(camera.SaveToString(), hex("FF 05000000 03000000 43616D"));

    TCamExample loaded;
    loaded.LoadFromString(hex("FF 05000000 03000000 43616D"));
    EXPECT_EQ(loaded.Name, QStringLiteral("Cam"));
    EXPECT_TRUE(loaded.Active);
    EXPECT_EQ(loaded.Count, 5);
}

TEST(StreamStreamer, PropertiesSortWithAsciiFoldingOnly)
{
    // P, q, R, R2 (a prefix first), then _u after the letters.
    TOrderExample order;
    EXPECT_EQ(order.SaveToString(), hex("02000000 01000000 03000000 05000000 04000000"));
}

TEST(StreamStreamer, PrimitiveGoldenBytes)
{
    struct Case
    {
        const char *what;
        std::function<void(TStreamerBase &)> stream;
        const char *bytes;
    };
    const QList<Case> cases = {
        {"empty string", [](TStreamerBase &s) { QString t; s.StringStream("S", t); }, "00000000"},
        {"wide string ab", [](TStreamerBase &s) { QString t = "ab"; s.WideStringStreamInternal("W", t, {}, true); },
         "02000000 6100 6200"},
        {"Windows-1252 text", [](TStreamerBase &s) { QString t = QStringLiteral("\u20AC\u00E9"); s.StringStream("S", t); },
         "02000000 80E9"},
        {"Boolean held 01", [](TStreamerBase &s) { bool b = true; s.BooleanStream("B", b); }, "01"},
        {"byte", [](TStreamerBase &s) { quint8 b = 0xAB; s.ByteStreamInternal("B", b, 0, true); }, "AB"},
        {"char", [](TStreamerBase &s) { char c = 'x'; s.CharStreamInternal("C", c, 0, true); }, "78"},
        {"word", [](TStreamerBase &s) { quint16 w = 0x1234; s.WordStreamInternal("W", w, 0, true); }, "3412"},
        {"integer -2", [](TStreamerBase &s) { qint32 i = -2; s.IntegerStream("I", i); }, "FEFFFFFF"},
        {"single 1.0", [](TStreamerBase &s) { float f = 1; s.SingleStreamInternal("F", f, 0, true); }, "0000803F"},
        {"double 1.0", [](TStreamerBase &s) { double d = 1; s.DoubleStreamInternal("D", d, 0, true); },
         "000000000000F03F"},
        {"date-time 2.5", [](TStreamerBase &s) { TDateTime d = 2.5; s.DateTimeStreamInternal("D", d, 0, true); },
         "0000000000000440"},
        {"currency 1.5", [](TStreamerBase &s) { TCurrency c{15000}; s.CurrencyStreamInternal("C", c, {}, true); },
         "983A000000000000"},
        {"buffer", [](TStreamerBase &s) { char b[3] = {1, 2, 3}; s.BufferStreamInternal("B", b, 3); }, "010203"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(saved(c.stream).toHex(' '), hex(c.bytes).toHex(' ')) << c.what;
}

TEST(StreamStreamer, VariantGoldenBytes)
{
    TVarArray bytes{varByte, {{0, 3}}, {QVariant::fromValue(uchar(1)), QVariant::fromValue(uchar(2)),
                                         QVariant::fromValue(uchar(3))}};
    // Each variant starts with a 16-bit type code. A byte array is 1120, which is byte type 0x11
    // with the 0x20 array marker in the high byte, followed by one dimension with low bound 0,
    // count 3 and the three elements. True is written as FFFF.
    const QList<std::pair<QVariant, const char *>> cases = {
        {QVariant(5), "0300 05000000"},
        {QVariant(), "0000"},
        {QVariant::fromValue(nullptr), "0100"},
        {QVariant::fromValue(bytes), "1120 0100 00000000 03000000 010203"},
        {QVariant(true), "0B00 FFFF"},
        {QVariant(QStringLiteral("ab")), "0800 02000000 6162"},
        {QVariant(QByteArray("ab")), "0001 02000000 6162"},
        {QVariant::fromValue(qint16(-1)), "0200 FFFF"},
        {QVariant::fromValue(TCurrency{10000}), "0600 1027000000000000"},
        {QVariant::fromValue(TDecimal{2, 0x80, 0, 12345}), "0E00 0E00 02 80 00000000 3930000000000000"},
    };
    for (const auto &[value, expected] : cases) {
        EXPECT_EQ(VariantToBinaryString(value).toHex(' '), hex(expected).toHex(' ')) << expected;
        // Every case must also read back to the same variant.
        EXPECT_EQ(VariantFromBinaryString(hex(expected)), value) << expected;
    }
}

TEST(StreamStreamer, VariantArraysKeepBoundsAndDimensionOrder)
{
    // Two dimensions written last first; elements with the first index fastest.
    TVarArray matrix{varSmallint, {{1, 2}, {-1, 3}}, {}};
    for (int i = 0; i < 6; ++i)
        matrix.Elements.append(QVariant::fromValue(qint16(i)));
    const QByteArray bytes = VariantToBinaryString(QVariant::fromValue(matrix));
    // Traced: 0220 is a smallint array with 0200 two dimensions. The last dimension comes first
    // (low -1, count 3), then the first (low 1, count 2), then six 16-bit elements. Each bounds
    // pair is therefore a low bound and a count.
    EXPECT_EQ(bytes, hex("0220 0200 FFFFFFFF 03000000 01000000 02000000 0000 0100 0200 0300 0400 0500"));
    EXPECT_EQ(VariantFromBinaryString(bytes).value<TVarArray>(), matrix);

    TVarArray variants{varVariant, {{0, 2}}, {QVariant(7), QVariant(QStringLiteral("x"))}};
    const QByteArray nested = VariantToBinaryString(QVariant::fromValue(variants));
    // Elements of a variant array each carry their own type code.
    EXPECT_EQ(nested, hex("0C20 0100 00000000 02000000 0300 07000000 0800 01000000 78"));
    EXPECT_EQ(VariantFromBinaryString(nested).value<TVarArray>(), variants);
}

TEST(StreamStreamer, VariantReadClearsByReferenceAndNestedVariants)
{
    // The 0x40 high byte marks by-reference and is dropped on read. A variant holding a variant
    // unwraps to the inner integer.
    EXPECT_EQ(VariantFromBinaryString(hex("0340 05000000")), QVariant(5));
    EXPECT_EQ(VariantFromBinaryString(hex("0C00 0C00 0300 05000000")), QVariant(5));
}

TEST(StreamStreamer, VariantArrayDimensionLimit)
{
    // Each dimension is low 0 and count 1, so 64 of them hold a single element (2A). A count of 65
    // is refused before any bound is read.
    QByteArray dims64 = hex("1120 4000");
    QByteArray dims65 = hex("1120 4100");
    for (int i = 0; i < 64; ++i)
        dims64 += hex("00000000 01000000");
    dims64 += hex("2A");
    const TVarArray array = VariantFromBinaryString(dims64).value<TVarArray>();
    EXPECT_EQ(array.Bounds.size(), 64);
    EXPECT_EQ(array.Elements.size(), 1);
    try {
        VariantFromBinaryString(dims65);
        FAIL() << "65 dimensions accepted";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("StreamVariantRead: Variant Array dimensions count to big (DimCount: 65)"));
    }
}

TEST(StreamStreamer, HostileAndTruncatedInputFailsWithTheTexts)
{
    const auto variantRead = [](const char *bytes) {
        try {
            VariantFromBinaryString(hex(bytes));
        } catch (const Exception &e) {
            return e.message();
        }
        return QString();
    };
    const auto stringRead = [](TStreamerBase &s) { QByteArray b; s.StringStreamInternal("S", b, {}, true); };
    const auto wideRead = [](TStreamerBase &s) { QString t; s.WideStringStreamInternal("W", t, {}, true); };
    const auto integerRead = [](TStreamerBase &s) { qint32 i = 0; s.IntegerStreamInternal("I", i, 0, true); };
    const QString invalid = QStringLiteral("Invalid stream");
    const QString readError = QStringLiteral("Stream read error");

    // A string claiming 10 bytes with only 5 left, or with a negative or near-2^31 length, is
    // invalid before any payload is read.
    EXPECT_EQ(loadFailure(hex("0A000000 0102030405"), stringRead), invalid);
    EXPECT_EQ(loadFailure(hex("FFFFFFFF 01"), stringRead), invalid);
    EXPECT_EQ(loadFailure(hex("FFFFFF7F 01"), stringRead), invalid);
    // 2 x 0x40000001 wraps to 2 in 32 bits.
    EXPECT_EQ(loadFailure(hex("01000040 61006200"), wideRead), invalid);
    EXPECT_EQ(loadFailure(hex("FFFFFFFF"), wideRead), invalid);
    // Two bytes where a 4-byte integer is due, or no bytes at all, give a read error instead.
    EXPECT_EQ(loadFailure(hex("0102"), integerRead), readError);
    EXPECT_EQ(loadFailure(QByteArray(), stringRead), readError);

    EXPECT_EQ(variantRead("0800 10000000 41"), invalid);
    EXPECT_EQ(variantRead("0001 FFFFFFFF"), invalid);
    EXPECT_EQ(variantRead("0300 0500"), readError);
    // Type codes 9 and 20 have no encoding.
    EXPECT_EQ(variantRead("0900"), QStringLiteral("StreamVariantRead: Streaming for VarType 9 is not supported"));
    EXPECT_EQ(variantRead("1400"), QStringLiteral("StreamVariantRead: Streaming for VarType 20 is not supported"));
    // Element counts must fit in the bytes left; nothing is allocated for them first.
    EXPECT_EQ(variantRead("1120 0100 00000000 FFFFFF7F 01"), invalid);
    EXPECT_EQ(variantRead("0320 0100 00000000 02000000 01000000"), invalid);
    EXPECT_EQ(variantRead("1120 0200 00000000 00000100 00000000 00000100"), invalid);
    // A count of -1, or zero dimensions, fails array creation instead.
    EXPECT_EQ(variantRead("1120 0100 00000000 FFFFFFFF"), QStringLiteral("StreamVariantRead: SafeArrayCreate failed"));
    EXPECT_EQ(variantRead("1120 0000"), QStringLiteral("StreamVariantRead: SafeArrayCreate failed"));
    EXPECT_EQ(variantRead("0020 0100 00000000 01000000"),
              QStringLiteral("StreamVariantRead: Streaming for VarType 8192 is not supported"));
    // One hundred nested variant headers exceed the nesting limit.
    EXPECT_EQ(variantRead(QByteArray("0C00").repeated(100).constData()),
              QStringLiteral("StreamVariantRead: Variant nesting is too deep"));
}

// Arrays of variants nested as deep as allowed, each claiming as many elements as the rest of a
// 1 MiB input could hold: together they may reserve no more than the input could fill once.
TEST(StreamStreamer, NestedVariantArraysReserveNoMoreThanTheInputAllows)
{
    if (!AllocationMeter::Supported())
        GTEST_SKIP() << "allocations are measured in AddressSanitizer builds";
    constexpr qint64 inputSize = 1 << 20;
    constexpr int levels = 60;
    // One level's header is a 2-byte type, a 2-byte dimension count, a 4-byte low bound and a
    // 4-byte element count, 12 bytes in all.
    constexpr qint64 headerSize = 2 + 2 + 4 + 4;
    QByteArray input;
    for (int level = 0; level < levels; ++level) {
        // Each element needs at least its 2-byte type code, so half the remaining bytes is the
        // largest plausible claim. For the first level that is (1048576 − 12) / 2 = 524282.
        const qint32 claimed = qint32((inputSize - input.size() - headerSize) / 2);
        input += QByteArray::fromHex("0c20" "0100" "00000000");
        input += QByteArray(reinterpret_cast<const char *>(&claimed), 4);
    }
    // Each level's first element is the next level's header, and zeros fill the rest up to 1 MiB.
    input.resize(inputSize, '\0');
    TStringStreamEx stream(input);
    QVariant value;
    AllocationMeter meter;
    EXPECT_THROW(StreamVariantRead(stream, value), Exception);
    // One variant (32 bytes) per two input bytes, and some slack.
    EXPECT_LT(meter.Peak(), 24 * inputSize) << "peak " << meter.Peak();
}

TEST(StreamStreamer, StringLengthFailureReadsNothingMore)
{
    TStringStreamEx carrier(hex("0A000000 0102030405"));
    TStreamLoadStreamer streamer(&carrier, false);
    QByteArray text;
    EXPECT_THROW(streamer.StringStreamInternal("S", text, {}, true), Exception);
    // The load fails right after the 4-byte length, with none of the five payload bytes consumed.
    EXPECT_EQ(carrier.Position(), 4);
}

TEST(StreamStreamer, VariantWriteRefusesTypesWithoutEncoding)
{
    // 64-bit integers and string lists have no variant encoding, so writing either throws.
    for (const QVariant &value : {QVariant::fromValue(qint64(1)), QVariant::fromValue(QStringList{QStringLiteral("x")})}) {
        try {
            VariantToBinaryString(value);
            ADD_FAILURE() << "written: " << value.typeName();
        } catch (const Exception &e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("StreamVariantWrite: Streaming for VarType ")));
        }
    }
}

TEST(StreamStreamer, DuplicateCustomElementIsWrittenAndReadTwice)
{
    TDuplicateElement object;
    object.Value = 1;
    object.Custom = 2;
    // Value is written first and then Custom, and loading fills them in the same order.
    EXPECT_EQ(object.SaveToString(), hex("01000000 02000000"));
    TDuplicateElement loaded;
    loaded.LoadFromString(hex("07000000 08000000"));
    EXPECT_EQ(loaded.Value, 7);
    EXPECT_EQ(loaded.Custom, 8);
}

TEST(StreamStreamer, PublishedKindsRoundTripAndMapOntoPrimitives)
{
    TAllKinds object;
    object.AInt = -7;
    object.BUInt = 4000000000u;
    object.CShort = -3;
    object.DByte = 200;
    object.EBool = true;
    object.FColour = TAllKinds::clrBlue;
    object.GOptions = TAllKinds::TOptions(TAllKinds::opA) | TAllKinds::opC;
    object.HChar = 'z';
    object.ISingle = 1.5f;
    object.JDate = 45000.25;
    object.KDouble = -0.125;
    object.LInt64 = (qint64(1) << 40) + 3;
    object.MText = QStringLiteral("Caf\u00E9");
    object.NBytes = QByteArray("\x00\xFF\x80", 3);
    object.OWide = QStringLiteral("\u4E2D");
    object.PVariant = 9;
    object.QStrings = {QStringLiteral("a"), QStringLiteral("bc")};
    const QByteArray bytes = object.SaveToString();
    // BUInt 4000000000 is 0xEE6B2800, so it still fits in 32 unsigned bits. The byte and short
    // fields take 4 bytes each, while the char takes one.
    const QByteArray expected = hex("F9FFFFFF"            // AInt
                                    "00286BEE"            // BUInt
                                    "FDFFFFFF"            // CShort
                                    "C8000000"            // DByte
                                    "FF"                  // EBool
                                    "02000000"            // FColour
                                    "05000000"            // GOptions
                                    "7A"                  // HChar
                                    "0000C03F"            // ISingle
                                    "0000000008F9E540"    // JDate
                                    "000000000000C0BF"    // KDouble
                                    "0030000000007042"    // LInt64 as double
                                    "04000000 436166E9"   // MText
                                    "03000000 00FF80"     // NBytes
                                    "01000000 2D4E"       // OWide
                                    "0300 09000000"       // PVariant
                                    "02000000 01000000 61 02000000 6263"); // QStrings
    EXPECT_EQ(bytes.toHex(' '), expected.toHex(' '));

    TAllKinds loaded;
    loaded.LoadFromString(bytes);
    EXPECT_EQ(loaded.AInt, object.AInt);
    EXPECT_EQ(loaded.BUInt, object.BUInt);
    EXPECT_EQ(loaded.CShort, object.CShort);
    EXPECT_EQ(loaded.DByte, object.DByte);
    EXPECT_EQ(loaded.EBool, true);
    EXPECT_EQ(loaded.FColour, object.FColour);
    EXPECT_EQ(loaded.GOptions, object.GOptions);
    EXPECT_EQ(loaded.HChar, object.HChar);
    EXPECT_EQ(loaded.ISingle, object.ISingle);
    EXPECT_EQ(loaded.JDate, object.JDate);
    EXPECT_EQ(loaded.KDouble, object.KDouble);
    EXPECT_EQ(loaded.LInt64, object.LInt64);
    EXPECT_EQ(loaded.MText, object.MText);
    EXPECT_EQ(loaded.NBytes, object.NBytes);
    EXPECT_EQ(loaded.OWide, object.OWide);
    EXPECT_EQ(loaded.PVariant, object.PVariant);
    EXPECT_EQ(loaded.QStrings, object.QStrings);
}

TEST(StreamStreamer, PublishedBooleanLoadsAnyNonzeroByteAsTrue)
{
    TCamExample loaded;
    loaded.LoadFromString(hex("01 00000000 00000000"));
    EXPECT_TRUE(loaded.Active);
    // Any nonzero byte loads as true, even though saving writes FF. Loading again into the same
    // object overwrites the earlier value with false.
    loaded.LoadFromString(hex("00 00000000 00000000"));
    EXPECT_FALSE(loaded.Active);
}

TEST(StreamStreamer, EnumerationOutOfRangeFailsOnLoad)
{
    TAllKinds object;
    QByteArray bytes = object.SaveToString();
    // Offset 17 is the first FColour byte, after four 4-byte fields and the 1-byte EBool. A value
    // of 9 exceeds the enumeration's range.
    bytes[4 + 4 + 4 + 4 + 1] = char(9); // FColour
    TAllKinds loaded;
    try {
        loaded.LoadFromString(bytes);
        FAIL() << "loaded";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("PropertyValueSet(): Property \"FColour\" out of range")))
            << e.message().toStdString();
    }
}

TEST(StreamStreamer, LoadingStopsBehindTheLastByteUsed)
{
    TStringStreamEx carrier(hex("AA FF 05000000 03000000 43616D BB"));
    // Loading starts after the AA byte and reads the 12 object bytes, ending at position 13 with
    // BB unread.
    carrier.SetPosition(1);
    TCamExample loaded;
    loaded.LoadFromStream(carrier);
    EXPECT_EQ(carrier.Position(), 13);
}
