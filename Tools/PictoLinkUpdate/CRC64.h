#pragma once

// CRC-64/XZ (the ECMA-182 polynomial, reflected; initial value and final XOR all ones), as the
// update service writes a setup program's checksum: 16 upper-case hexadecimal digits. Any thread;
// the table is built once, on first use, thread-safely.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

using TCRC64Table = std::array<quint64, 256>;

// The table of the reflected polynomial, built on the first call.
const TCRC64Table &CRC64TableInit();
// Goes on from the CRC of the bytes before (0 for none) over size more bytes, so a body read in
// pieces gets the CRC of the whole.
quint64 CRC64Calc(quint64 crc, const char *data, qint64 size);
quint64 StrCRC64(const QByteArray &bytes);
// Exactly 16 upper-case hexadecimal digits, leading zeros kept.
QString CRC64Hex(quint64 crc);
QString StrCRC64Hex(const QByteArray &bytes);
