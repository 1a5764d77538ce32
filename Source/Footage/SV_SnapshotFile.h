#pragma once

// The one way a picture file found in the footage tree is read, for every window that shows
// footage (browser, player, snapshot window, previews). Files on disk are outside input: a FIFO, a
// device or a folder named like a snapshot would block or never end, and a huge file would be read
// whole, so the file is opened without blocking and checked by its open handle (a regular file of at
// most SnapshotFileSizeMax bytes) before a byte is read. Any thread; no state.

#include <QByteArray>
#include <QString>

#include <QtGlobal>

// Largest snapshot file read.
inline constexpr qint64 SnapshotFileSizeMax = 16 * 1024 * 1024;

// The file's bytes; false with the reason in error when it cannot be opened, is no regular file,
// is larger than SnapshotFileSizeMax or cannot be read.
bool SnapshotFileReadTry(const QString &fileName, QByteArray &bytes, QString &error);
// The same; raises Exception with the reason.
QByteArray SnapshotFileRead(const QString &fileName);
