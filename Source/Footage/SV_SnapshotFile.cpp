/*
 * Reads a picture file whole into memory without letting the file block the reader or grow without
 * end: the path is opened non-blocking, its open handle is checked by fstat to be a regular file
 * no larger than SnapshotFileSizeMax, and its bytes are then read into a buffer that grows up to
 * one byte past that cap. SnapshotFileRead wraps the same read and raises the reason instead of
 * returning it.
 */
#include "Source/Footage/SV_SnapshotFile.h"

#include "Platform/Runtime/Exception.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The text of an errno code, decoded from the locale's encoding.
QString SystemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// The reading routine's own text, with the reason.
QString Failure(const QString &fileName, const QString &reason)
{
    return QStringLiteral("FileToString(): Failed for %1: %2").arg(fileName, reason);
}

} // namespace

bool SnapshotFileReadTry(const QString &fileName, QByteArray &bytes, QString &error)
{
    // Cleared first and again on every failure, so a false return never leaves partial bytes.
    bytes.clear();
    // Without O_NONBLOCK, opening a FIFO waits for a writer.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = Failure(fileName, QStringLiteral("cannot be opened: ") + SystemError(errno));
        return false;
    }
    struct stat status;
    bool ok = false;
    if (::fstat(fd, &status) != 0)
        error = Failure(fileName, QStringLiteral("cannot be read: ") + SystemError(errno));
    else if (!S_ISREG(status.st_mode))
        error = Failure(fileName, QStringLiteral("not a regular file"));
    else if (status.st_size > SnapshotFileSizeMax)
        error = Failure(fileName, QStringLiteral("larger than %1 MiB").arg(SnapshotFileSizeMax >> 20));
    else
        ok = true;
    if (ok) {
        // One byte more than the cap tells a file that grew since fstat.
        bytes.resize(qsizetype(status.st_size) + 1);
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t count = ::read(fd, bytes.data() + done, std::size_t(bytes.size() - done));
            // A read cut short by a signal is simply retried.
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0) {
                error = Failure(fileName, QStringLiteral("cannot be read: ") + SystemError(errno));
                ok = false;
                break;
            }
            if (count == 0)
                break;
            done += count;
            // A full buffer doubles, capped at SnapshotFileSizeMax + 1: a file of 100 bytes at
            // fstat gets 101; if it grew, 101 becomes 202, and so on. Reaching the cap + 1 fills
            // the buffer and ends the loop, which the check below then refuses.
            if (done == bytes.size() && done <= SnapshotFileSizeMax)
                bytes.resize(std::min<qint64>(qint64(done) * 2, SnapshotFileSizeMax + 1));
        }
        if (ok && done > SnapshotFileSizeMax) {
            error = Failure(fileName, QStringLiteral("larger than %1 MiB").arg(SnapshotFileSizeMax >> 20));
            ok = false;
        }
        if (ok)
            bytes.resize(done);
    }
    ::close(fd);
    if (!ok)
        bytes.clear();
    return ok;
}

// Raises Exception carrying the reason SnapshotFileReadTry gave.
QByteArray SnapshotFileRead(const QString &fileName)
{
    QByteArray bytes;
    QString error;
    if (!SnapshotFileReadTry(fileName, bytes, error))
        throw Exception(error);
    return bytes;
}
