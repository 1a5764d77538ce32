/*
 * Tests the byte and text encodings. These include hex with the low nibble first, HexToInt,
 * bit-group packing and the base-32 code over a 32-symbol alphabet. They also include the Fmt2
 * scrambler, which fills a fixed-length buffer, with its hex, token and base-32 wrappers, and the
 * position shift and fold. Pinned outputs keep stored data readable, and round trips cover both
 * the random and the fixed padding.
 */
#include "xuLib/Common/CryptExt.h"

#include "Platform/Runtime/Exception.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

namespace {

// Each int is cut to a char, which allows byte values above 127 to be written as plain numbers.
QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int v : values)
        result += char(v);
    return result;
}

} // namespace

TEST(CryptExt, HexLowNibbleFirst)
{
    // 1 is 0x01 and becomes "10", and 171 is 0xAB and becomes "BA": each byte writes its low
    // nibble before its high one.
    EXPECT_EQ(StrToHex(Bytes({1, 171})), QStringLiteral("10BA"));
    EXPECT_EQ(StrToHex(QByteArray()), QString());

    struct Case
    {
        const char *hex;
        QByteArray bytes;
    };
    // Hex digits are read in either case, and a trailing odd digit, such as the 7 in "10BA7", is
    // dropped.
    const Case cases[] = {
        {"10BA", Bytes({1, 171})}, {"10ba", Bytes({1, 171})}, {"10BA7", Bytes({1, 171})},
        {"x0", Bytes({255})},      {"0x", Bytes({240})},      {"", QByteArray()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HexToStr(QString::fromLatin1(c.hex)), c.bytes) << c.hex;
}

TEST(CryptExt, HexToInt)
{
    // Unlike StrToHex, HexToInt reads the most significant digit first.
    EXPECT_EQ(HexToInt(QStringLiteral("ff")), 255);
    EXPECT_EQ(HexToInt(QStringLiteral("1A2b")), 0x1A2B);
    EXPECT_EQ(HexToInt(QStringLiteral("7FFFFFFFFFFFFFFF")), Q_INT64_C(0x7FFFFFFFFFFFFFFF));
    EXPECT_EQ(ErrorOf([] { HexToInt(QString()); }), QStringLiteral("HexToInt(): invalid HEX number"));
    EXPECT_EQ(ErrorOf([] { HexToInt(QStringLiteral("12g")); }), QStringLiteral("HexToInt(): 12g is invalid HEX number"));
    // Sixteen digits still fit the signed 64-bit maximum, but seventeen raise an overflow. An
    // empty text has its own message, without a number in it.
    EXPECT_EQ(ErrorOf([] { HexToInt(QStringLiteral("10000000000000000")); }), QStringLiteral("Integer overflow"));
}

TEST(CryptExt, BitGroupsAndCode32)
{
    const QString alphabet = Code32Alphabet();
    EXPECT_EQ(alphabet.size(), 32);
    for (QChar banned : {u'0', u'1', u'I', u'O'})
        EXPECT_FALSE(alphabet.contains(banned));

    const QByteArray three = Bytes({0x12, 0xAB, 0xFF});
    const QString code = Code32Encode(three);
    // Three bytes carry 24 bits, and at 5 bits a symbol that needs ceil(24/5) = 5 symbols.
    EXPECT_EQ(code.size(), 5);
    QByteArray decoded;
    EXPECT_TRUE(Code32Decode(code, decoded));
    EXPECT_EQ(decoded, three);
    // Decoding is case-sensitive, so the lowercase text is refused.
    EXPECT_FALSE(Code32Decode(code.toLower(), decoded));

    // Bits of the first byte first, least significant bit first.
    EXPECT_EQ(BitGroupsEncode(2, QStringLiteral("abcd"), Bytes({0b11100100})), QStringLiteral("abcd"));
    // 0xFF in 3-bit groups gives 111, 111 and a final 11, which map to 7, 7 and 3.
    EXPECT_EQ(BitGroupsEncode(3, QStringLiteral("01234567"), Bytes({0xFF})), QStringLiteral("773"));
    EXPECT_TRUE(BitGroupsDecode(3, QStringLiteral("01234567"), QStringLiteral("773"), decoded));
    EXPECT_EQ(decoded, Bytes({0xFF}));
    // Symbol 4 sets a bit past the last whole byte.
    EXPECT_FALSE(BitGroupsDecode(3, QStringLiteral("01234567"), QStringLiteral("774"), decoded));
    EXPECT_TRUE(BitGroupsDecode(5, alphabet, QString(), decoded));
    EXPECT_TRUE(decoded.isEmpty());
    // 3-bit groups need 8 symbols and only 4 are given, so some error is expected. Its text is not
    // pinned.
    EXPECT_NE(ErrorOf([] { BitGroupsEncode(3, QStringLiteral("0123"), QByteArray("x")); }), QStringLiteral("<none>"));
}

TEST(CryptExt, ScramblerIsFrozen)
{
    // Stored passwords, the snapshot trailer and the accounts file depend on these exact bytes.
    EXPECT_EQ(StrToHex(Encrypt_Fmt2(QByteArrayLiteral("secret"), 16, false)), QStringLiteral("13B4746DB164B3F32EC4E92C9612A351"));
    EXPECT_EQ(StrToHex(Encrypt_Fmt2(QByteArrayLiteral("16"), 8, false)), QStringLiteral("E895958D85FD9747"));
    EXPECT_EQ(Decrypt_Fmt2FromHex(QStringLiteral("5A6F73F5C3AB9836FD496FB2068DF0F12C49DBE3B2928C66BC56934988B315A5")), QStringLiteral("token-1"));
}

TEST(CryptExt, ScramblerRoundTrips)
{
    struct Case
    {
        QByteArray text;
        int length;
    };
    // Lengths range from the smallest accepted buffer of 2 up to 32. A 31-byte text leaves one
    // byte in a 32-byte buffer, and bytes above 0x7F must survive as well.
    const Case cases[] = {
        {"", 2}, {"a", 2}, {"ab", 2}, {"password", 32}, {QByteArray(31, 'x'), 32}, {Bytes({0xFF, 0x80, 0x7F}), 5},
    };
    for (const Case &c : cases) {
        for (const bool random : {false, true}) {
            const QByteArray scrambled = Encrypt_Fmt2(c.text, c.length, random);
            ASSERT_EQ(scrambled.size(), c.length);
            EXPECT_EQ(Decrypt_Fmt2(scrambled), c.text);
            // A length given to Decrypt_Fmt2 makes it return exactly that many bytes, even for an
            // empty text.
            EXPECT_EQ(Decrypt_Fmt2(scrambled, 1).size(), 1);
        }
    }
    // A text that fills the buffer has no zero byte: the whole buffer comes back.
    EXPECT_EQ(Decrypt_Fmt2(Encrypt_Fmt2(QByteArrayLiteral("abcd"), 4, true)), QByteArrayLiteral("abcd"));
    // Asked for all 6 bytes, the fixed padding shows: "ab", the zero that ends the text, then 4, 5
    // and 6. Without a length, the output stops at that zero.
    EXPECT_EQ(Decrypt_Fmt2(Encrypt_Fmt2(QByteArrayLiteral("ab"), 6, false), 6), Bytes({'a', 'b', 0, 4, 5, 6}));

    EXPECT_EQ(ErrorOf([] { Encrypt_Fmt2(QByteArrayLiteral("abc"), 2, false); }),
              QStringLiteral("Encrypt_Fmt2(): parameter is longer then encryption buffer"));
    EXPECT_EQ(ErrorOf([] { Encrypt_Fmt2(QByteArrayLiteral("a"), 1, false); }),
              QStringLiteral("Encrypt_Fmt2(): encryption buffer too small"));
    EXPECT_EQ(ErrorOf([] { Decrypt_Fmt2(QByteArrayLiteral("a")); }),
              QStringLiteral("Decrypt_Fmt2(): input string too short"));
}

TEST(CryptExt, TextWrappers)
{
    // 32 buffer bytes become 64 hex characters. Random padding makes two scrambles of the same
    // text differ, yet both decode back to it, non-ASCII letters included.
    const QString first = Encrypt_Fmt2ToHex(QStringLiteral("pässword"), 32);
    const QString second = Encrypt_Fmt2ToHex(QStringLiteral("pässword"), 32);
    EXPECT_EQ(first.size(), 64);
    EXPECT_NE(first, second);
    EXPECT_EQ(Decrypt_Fmt2FromHex(first), QStringLiteral("pässword"));
    EXPECT_EQ(Decrypt_Fmt2FromHex(second), QStringLiteral("pässword"));
    EXPECT_EQ(Decrypt_Fmt2FromHex(QString()), QString());

    const QString token = TokenScramble(QStringLiteral("client-token"));
    // The token comes back as 64 hex characters, and the hex decoder reads it.
    EXPECT_EQ(token.size(), 64);
    EXPECT_EQ(Decrypt_Fmt2FromHex(token), QStringLiteral("client-token"));

    const QString path = QStringLiteral("/footage/20240102/10/05/001-20240102100512345.jpg");
    const QString code = Encrypt_Fmt2ToCode32(path);
    for (QChar c : code)
        EXPECT_TRUE(Code32Alphabet().contains(c));
    EXPECT_EQ(Decrypt_Fmt2FromCode32(code), path);
    // Bad base-32 input, whether too short, in lowercase or not a valid scramble, decodes to an
    // empty string rather than raising.
    EXPECT_EQ(Decrypt_Fmt2FromCode32(QStringLiteral("A")), QString());
    EXPECT_EQ(Decrypt_Fmt2FromCode32(code.toLower()), QString());
    EXPECT_EQ(Decrypt_Fmt2FromCode32(QStringLiteral("22")), QString());
}

TEST(CryptExt, PositionShiftAndFold)
{
    const QByteArray bytes = Bytes({0, 255, 10});
    // Each byte gets its position plus one added, modulo 256: 0+1 = 1, 255+2 = 257, which wraps to
    // 1, and 10+3 = 13.
    EXPECT_EQ(PositionShiftEncode(bytes), Bytes({1, 1, 13}));
    EXPECT_EQ(PositionShiftDecode(PositionShiftEncode(bytes)), bytes);
    QByteArray long300(300, '\0');
    // At index 255 the added amount is 256, which wraps to 0, so the zero byte stays zero.
    EXPECT_EQ(uchar(PositionShiftEncode(long300).at(255)), 0);

    // Bytes are summed modulo 256 into the slot at their index modulo the width. 1+3+5 = 9 and 2+4
    // = 6. In the next case, 200+100 = 300 wraps to 44.
    EXPECT_EQ(StrFoldToBytes(Bytes({1, 2, 3, 4, 5}), 2), Bytes({9, 6}));
    // The output always has the requested width. An empty input gives that many zeros.
    EXPECT_EQ(StrFoldToBytes(QByteArray(), 3), Bytes({0, 0, 0}));
    EXPECT_EQ(StrFoldToBytes(Bytes({200, 100}), 1), Bytes({44}));
    EXPECT_EQ(StrFoldToBytes(Bytes({7}), 15).size(), 15);
}
