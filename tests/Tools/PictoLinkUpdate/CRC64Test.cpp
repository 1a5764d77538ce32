/*
 * Checks the CRC-64 helpers: fixed check values for the empty input, "123456789" and "A"; the same
 * result whether CRC64Calc is fed the whole input or pieces of it, including an empty piece; and
 * hex output padded to 16 upper-case digits.
 */
#include "Tools/PictoLinkUpdate/CRC64.h"

#include <gtest/gtest.h>

TEST(CRC64, CheckValuesOfTheXZVariant)
{
    const struct
    {
        QByteArray bytes;
        const char *hex;
    } cases[] = {
        {"", "0000000000000000"},
        {"123456789", "995DC9BBDF1939FA"},
        {"A", "C835C6078C03E797"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StrCRC64Hex(c.bytes), QString::fromLatin1(c.hex)) << c.bytes.constData();
}

TEST(CRC64, PiecesGiveTheCrcOfTheWholeAndLeadingZerosStay)
{
    const QByteArray whole = "123456789";
    quint64 crc = 0;
    for (const QByteArray &piece : {QByteArray("1234"), QByteArray(), QByteArray("56789")})
        crc = CRC64Calc(crc, piece.constData(), piece.size());
    EXPECT_EQ(crc, StrCRC64(whole));
    // 0xABC gives thirteen zeros followed by ABC.
    EXPECT_EQ(CRC64Hex(0xABCULL), QStringLiteral("0000000000000ABC"));
}
