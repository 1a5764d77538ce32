#include "Tools/PictoLinkUpdate/CRC64.h"

namespace {

// ECMA-182 in reflected form.
constexpr quint64 polynomialReflected = 0xC96C5795D7870F42ULL;

TCRC64Table TableBuild()
{
    TCRC64Table table{};
    for (quint64 i = 0; i < table.size(); ++i) {
        quint64 value = i;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? (value >> 1) ^ polynomialReflected : value >> 1;
        table[i] = value;
    }
    return table;
}

} // namespace

const TCRC64Table &CRC64TableInit()
{
    static const TCRC64Table table = TableBuild();
    return table;
}

quint64 CRC64Calc(quint64 crc, const char *data, qint64 size)
{
    const TCRC64Table &table = CRC64TableInit();
    // Complementing on the way in and out makes the initial value and the final XOR all ones
    // while the CRC of a prefix carries on.
    crc = ~crc;
    for (qint64 i = 0; i < size; ++i)
        crc = table[(crc ^ quint8(data[i])) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

quint64 StrCRC64(const QByteArray &bytes)
{
    return CRC64Calc(0, bytes.constData(), bytes.size());
}

QString CRC64Hex(quint64 crc)
{
    return QStringLiteral("%1").arg(crc, 16, 16, QLatin1Char('0')).toUpper();
}

QString StrCRC64Hex(const QByteArray &bytes)
{
    return CRC64Hex(StrCRC64(bytes));
}
