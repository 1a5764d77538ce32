/*
 * Converts bytes to text and back, as low-nibble-first hex or as bit groups over a 2^n-symbol
 * alphabet such as Code32, and scrambles short texts reversibly. Encrypt_Fmt2 lays the text, a
 * zero byte and padding into a fixed buffer, then runs rounds of a one-bit rotation and an XOR
 * keyed by the first byte. Decrypt_Fmt2 runs as many rounds with each step undone in reverse
 * order. The text wrappers pass UTF-8 bytes through the scrambler and then through hex or Code32.
 */
#include "xuLib/Common/CryptExt.h"

#include "Platform/Runtime/Exception.h"

#include <QRandomGenerator>

namespace {

const char HexDigits[] = "0123456789ABCDEF";

// Scrambler constants; changing them makes every stored value unreadable.
constexpr int ScrambleConstant = 0x6B;
// Depends only on the buffer length, so Decrypt_Fmt2 derives the same count from the scrambled
// size: 32 bytes give 7 + 6 = 13 rounds.
int ScrambleRounds(int bufferLength)
{
    return 7 + bufferLength % 13;
}

int HexDigitValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

// Rotates the buffer, read as one number with its first byte most significant, by one bit.
void RotateLeft(QByteArray &buffer)
{
    const int n = int(buffer.size());
    // The top bit of the first byte wraps to the low bit of the last: 0x80 0x01 becomes 0x00 0x03.
    // Needs a non-empty buffer; both callers ensure at least two bytes.
    const uchar top = uchar(buffer[0]) >> 7;
    for (int i = 0; i < n - 1; ++i)
        buffer[i] = char((uchar(buffer[i]) << 1) | (uchar(buffer[i + 1]) >> 7));
    buffer[n - 1] = char((uchar(buffer[n - 1]) << 1) | top);
}

void RotateRight(QByteArray &buffer)
{
    const int n = int(buffer.size());
    // Exact inverse of RotateLeft: the low bit of the last byte returns to the top of the first.
    const uchar low = uchar(buffer[n - 1]) & 1;
    for (int i = n - 1; i > 0; --i)
        buffer[i] = char((uchar(buffer[i]) >> 1) | (uchar(buffer[i - 1]) << 7));
    buffer[0] = char((uchar(buffer[0]) >> 1) | (low << 7));
}

void MixWithFirst(QByteArray &buffer)
{
    // The mask comes from the first byte, which the loop never changes, so a second call XORs the
    // same mask back; decryption therefore calls it as is.
    const char mask = char((uchar(buffer[0]) + ScrambleConstant) & 0xFF);
    for (qsizetype i = 1; i < buffer.size(); ++i)
        buffer[i] = char(buffer[i] ^ mask);
}

void AlphabetCheck(const char *routine, int n, const QString &alphabet)
{
    // Every n-bit value must select a symbol: n = 5 needs exactly 32 symbols.
    if (n < 1 || n > 16 || alphabet.size() != (qsizetype(1) << n))
        throw Exception(QStringLiteral("%1(): the alphabet must have 2^%2 symbols").arg(QLatin1String(routine)).arg(n));
}

} // namespace

QString StrToHex(const QByteArray &bytes)
{
    QString result;
    result.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        const uchar c = uchar(ch);
        result += QLatin1Char(HexDigits[c & 0x0F]);
        result += QLatin1Char(HexDigits[c >> 4]);
    }
    return result;
}

QByteArray HexToStr(const QString &hex)
{
    QByteArray result(hex.size() / 2, '\0');
    for (qsizetype i = 0; i < result.size(); ++i) {
        const int low = HexDigitValue(hex.at(2 * i));
        const int high = HexDigitValue(hex.at(2 * i + 1));
        result[i] = char((low + 16 * high) & 0xFF);
    }
    return result;
}

qint64 HexToInt(const QString &hex)
{
    if (hex.isEmpty())
        throw Exception(QStringLiteral("HexToInt(): invalid HEX number"));
    const QString upper = hex.toUpper();
    for (QChar c : upper)
        if (HexDigitValue(c) < 0)
            throw Exception(QStringLiteral("HexToInt(): %1 is invalid HEX number").arg(hex));
    // Up to 16 digits fit 64 bits and are read as signed, so "FFFFFFFFFFFFFFFF" gives -1.
    if (upper.size() > 16)
        throw Exception(QStringLiteral("Integer overflow"));
    quint64 value = 0;
    for (QChar c : upper)
        value = value * 16 + quint64(HexDigitValue(c));
    return qint64(value);
}

QString BitGroupsEncode(int n, const QString &alphabet, const QByteArray &bytes)
{
    AlphabetCheck("BitGroupsEncode", n, alphabet);
    const qsizetype bits = bytes.size() * 8;
    // Rounds up: 2 bytes with n = 5 are 16 bits, so 4 symbols, the last holding bit 15 and four
    // zero bits.
    const qsizetype symbols = (bits + n - 1) / n;
    QString result;
    result.reserve(symbols);
    for (qsizetype i = 0; i < symbols; ++i) {
        int value = 0;
        for (int b = 0; b < n; ++b) {
            const qsizetype bit = i * n + b;
            if (bit < bits && (uchar(bytes[bit / 8]) >> (bit % 8)) & 1)
                value |= 1 << b;
        }
        result += alphabet.at(value);
    }
    return result;
}

bool BitGroupsDecode(int n, const QString &alphabet, const QString &text, QByteArray &bytes)
{
    AlphabetCheck("BitGroupsDecode", n, alphabet);
    bytes.clear();
    if (text.isEmpty())
        return true;
    const qsizetype bits = n * text.size();
    // Only whole bytes are kept: 4 symbols of 5 bits are 20 bits, giving 2 bytes and r = 4 surplus
    // bits.
    bytes = QByteArray(bits / 8, '\0');
    const int r = int(bits % 8);
    if (r != 0) {
        const qsizetype last = alphabet.indexOf(text.back());
        // The surplus bits sit at the top of the last symbol and must be zero: with n = 5 and r =
        // 4 that symbol may only be 0 or 1.
        if (last < 0 || (last << r) >= (qsizetype(1) << n))
            return false;
    }
    const qsizetype outputBits = bytes.size() * 8;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype value = alphabet.indexOf(text.at(i));
        if (value < 0)
            return false;
        for (int b = 0; b < n; ++b) {
            const qsizetype bit = i * n + b;
            if (bit < outputBits && (value >> b) & 1)
                bytes[bit / 8] = char(uchar(bytes[bit / 8]) | (1 << (bit % 8)));
        }
    }
    return true;
}

QString Code32Alphabet()
{
    return QStringLiteral("23456789ABCDEFGHJKLMNPQRSTUVWXYZ");
}

QString Code32Encode(const QByteArray &bytes)
{
    return BitGroupsEncode(5, Code32Alphabet(), bytes);
}

bool Code32Decode(const QString &text, QByteArray &bytes)
{
    return BitGroupsDecode(5, Code32Alphabet(), text, bytes);
}

QByteArray Encrypt_Fmt2(const QByteArray &text, int bufferLength, bool randomPadding)
{
    if (text.size() > bufferLength)
        throw Exception(QStringLiteral("Encrypt_Fmt2(): parameter is longer then encryption buffer"));
    if (bufferLength < 2)
        throw Exception(QStringLiteral("Encrypt_Fmt2(): encryption buffer too small"));
    QByteArray buffer(bufferLength, '\0');
    std::copy(text.begin(), text.end(), buffer.begin());
    // Padding starts one past the text, leaving the zero terminator at index text.size(); fixed
    // padding makes byte i equal i + 1 modulo 256.
    for (qsizetype i = text.size() + 1; i < bufferLength; ++i)
        buffer[i] = char(randomPadding ? QRandomGenerator::global()->bounded(256) : int((i + 1) & 0xFF));
    for (int round = ScrambleRounds(bufferLength); round > 0; --round) {
        RotateLeft(buffer);
        MixWithFirst(buffer);
    }
    return buffer;
}

QByteArray Decrypt_Fmt2(const QByteArray &scrambled, int count)
{
    if (scrambled.size() < 2)
        throw Exception(QStringLiteral("Decrypt_Fmt2(): input string too short"));
    QByteArray buffer = scrambled;
    for (int round = ScrambleRounds(int(buffer.size())); round > 0; --round) {
        MixWithFirst(buffer);
        RotateRight(buffer);
    }
    // A text that filled the whole buffer has no zero byte and comes back whole.
    if (count > 0)
        return buffer.left(count);
    const qsizetype zero = buffer.indexOf('\0');
    return zero < 0 ? buffer : buffer.left(zero);
}

QString Encrypt_Fmt2ToHex(const QString &text, int bufferLength)
{
    return StrToHex(Encrypt_Fmt2(text.toUtf8(), bufferLength, true));
}

QString Decrypt_Fmt2FromHex(const QString &hex)
{
    // 1 to 3 hex characters make fewer than 2 bytes, which Decrypt_Fmt2 refuses by raising.
    if (hex.isEmpty())
        return {};
    return QString::fromUtf8(Decrypt_Fmt2(HexToStr(hex)));
}

QString Encrypt_Fmt2ToCode32(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // The text length plus 2 leaves room for the zero byte and one padding byte, so both length
    // checks of Encrypt_Fmt2 pass.
    return Code32Encode(Encrypt_Fmt2(bytes, int(bytes.size()) + 2, true));
}

QString Decrypt_Fmt2FromCode32(const QString &text)
{
    QByteArray bytes;
    // Malformed or too short input gives empty text instead of raising.
    if (text.size() < 2 || !Code32Decode(text, bytes) || bytes.size() < 2)
        return {};
    return QString::fromUtf8(Decrypt_Fmt2(bytes));
}

QString TokenScramble(const QString &token)
{
    // A token longer than 32 UTF-8 bytes makes Encrypt_Fmt2 raise.
    return Encrypt_Fmt2ToHex(token, 32);
}

QByteArray PositionShiftEncode(const QByteArray &bytes)
{
    QByteArray result = bytes;
    for (qsizetype i = 0; i < result.size(); ++i)
        result[i] = char((uchar(result[i]) + i + 1) & 0xFF);
    return result;
}

QByteArray PositionShiftDecode(const QByteArray &bytes)
{
    QByteArray result = bytes;
    for (qsizetype i = 0; i < result.size(); ++i)
        result[i] = char((uchar(result[i]) - (i + 1)) & 0xFF);
    return result;
}

QByteArray StrFoldToBytes(const QByteArray &bytes, int n)
{
    if (n <= 0)
        throw Exception(QStringLiteral("StrFoldToBytes(): Invalid ACount parameter"));
    QByteArray result(n, '\0');
    // Runs over every byte of a snapshot as it is stored: plain pointers, one pass.
    auto *sums = reinterpret_cast<uchar *>(result.data());
    const auto *in = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype size = bytes.size();
    for (qsizetype j = 0, k = 0; j < size; ++j) {
        // Bytes 1 2 3 4 5 with n = 2 fold into 9 (1 + 3 + 5) and 6 (2 + 4).
        sums[k] = uchar(sums[k] + in[j]);
        if (++k == n)
            k = 0;
    }
    return result;
}
