#pragma once

#include <QByteArray>
#include <QString>

// Hex text with the low nibble of each byte first: the bytes 1 and 171 give "10BA".
QString StrToHex(const QByteArray &bytes);
// length div 2 bytes; a trailing odd character is ignored and no character is rejected.
QByteArray HexToStr(const QString &hex);
// Ordinary hex number, most significant digit first.
qint64 HexToInt(const QString &hex);

// Bytes as a stream of bits (least significant bit of the first byte first), cut into groups of
// n bits, each selecting a symbol of an alphabet of 2^n symbols.
QString BitGroupsEncode(int n, const QString &alphabet, const QByteArray &bytes);
bool BitGroupsDecode(int n, const QString &alphabet, const QString &text, QByteArray &bytes);

// Bit groups of 5 over digits and capital letters without 0, 1, I and O.
QString Code32Alphabet();
QString Code32Encode(const QByteArray &bytes);
bool Code32Decode(const QString &text, QByteArray &bytes);

// The password scrambler: the text, a zero byte and padding in a buffer of bufferLength bytes,
// scrambled reversibly. Values stored by other programs depend on its constants.
QByteArray Encrypt_Fmt2(const QByteArray &text, int bufferLength, bool randomPadding);
// The first count bytes of the unscrambled buffer, or with count 0 the bytes up to the first zero.
QByteArray Decrypt_Fmt2(const QByteArray &scrambled, int count = 0);

// Wrappers over text; the text is scrambled as its UTF-8 bytes.
QString Encrypt_Fmt2ToHex(const QString &text, int bufferLength);
QString Decrypt_Fmt2FromHex(const QString &hex);
QString Encrypt_Fmt2ToCode32(const QString &text);
QString Decrypt_Fmt2FromCode32(const QString &text);
// The client token as sent to the remote-access service: a 32-byte block as 64 hex characters.
QString TokenScramble(const QString &token);

// Each byte plus / minus its 1-based position, modulo 256.
QByteArray PositionShiftEncode(const QByteArray &bytes);
QByteArray PositionShiftDecode(const QByteArray &bytes);
// n bytes, each the sum modulo 256 of the input bytes at the 0-based positions j with j mod n equal.
QByteArray StrFoldToBytes(const QByteArray &bytes, int n);
