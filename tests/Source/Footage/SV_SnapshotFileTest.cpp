/*
 * Checks that SnapshotFileReadTry and SnapshotFileRead accept regular files no larger than
 * SnapshotFileSizeMax, whether named directly or through a link, and refuse FIFOs, folders,
 * devices, oversized files and missing files. Both forms give the same message: the try form
 * through its bool and error string, the throwing form through an Exception. Each kind of file is
 * laid out in one fresh folder and read in a single loop. A deadlock guard bounds the loop,
 * because a reader that blocks on the FIFO would otherwise hang the whole test run.
 */
#include "Source/Footage/SV_SnapshotFile.h"

#include "Platform/Runtime/Exception.h"
#include "tests/support/DeadlockGuard.h"
#include "tests/support/FootageTree.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates or truncates the file and sets its length without writing any data, then returns the
// path so a case can name it inline. Failures are only non-fatal expectations, so the remaining
// checks still run.
QString Made(const QString &path, qint64 size)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // Sparse: no disc space, and the reader must not take it whole.
    EXPECT_TRUE(file.resize(size));
    return path;
}

} // namespace

TEST(SV_SnapshotFile, OnlyARegularFileWithinTheCapIsRead)
{
    const QString folder = TestEnvironment::newFolder(QStringLiteral("footage"));
    const QString fifo = folder + QStringLiteral("/001-20240131080500000.jpg");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString picture = folder + QStringLiteral("/001-20240131080501000.jpg");
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(FootageTree::tinyJpeg());
    file.close();
    const QString sub = folder + QStringLiteral("/001-20240131080502000.jpg");
    ASSERT_TRUE(QDir().mkpath(sub));
    // The file at exactly the cap is accepted and the one a byte larger is refused, which shows
    // the limit is inclusive.
    const QString atCap = Made(folder + QStringLiteral("/001-20240131080503000.jpg"), SnapshotFileSizeMax);
    const QString overCap = Made(folder + QStringLiteral("/001-20240131080504000.jpg"), SnapshotFileSizeMax + 1);
    // 1500 × 1024 × 1024 bytes lies far past the cap, so this file can only be refused by the size
    // check, before any read.
    const QString huge = Made(folder + QStringLiteral("/001-20240131080505000.jpg"), 1500LL * 1024 * 1024);
    const QString link = folder + QStringLiteral("/001-20240131080506000.jpg");
    ASSERT_TRUE(QFile::link(picture, link));

    const struct
    {
        const char *name;
        QString path;
        qint64 size; // -1: refused
        QString error;
    } cases[] = {
        {"a picture", picture, FootageTree::tinyJpeg().size(), QString()},
        {"a link to a picture", link, FootageTree::tinyJpeg().size(), QString()},
        {"a file of the cap's size", atCap, SnapshotFileSizeMax, QString()},
        {"a FIFO", fifo, -1, QStringLiteral("FileToString(): Failed for %1: not a regular file").arg(fifo)},
        {"a folder", sub, -1, QStringLiteral("FileToString(): Failed for %1: not a regular file").arg(sub)},
        {"a device", QStringLiteral("/dev/zero"), -1, QStringLiteral("FileToString(): Failed for /dev/zero: not a regular file")},
        {"one byte over the cap", overCap, -1, QStringLiteral("FileToString(): Failed for %1: larger than 16 MiB").arg(overCap)},
        {"1,500 MB", huge, -1, QStringLiteral("FileToString(): Failed for %1: larger than 16 MiB").arg(huge)},
        {"a missing file", folder + QStringLiteral("/none.jpg"), -1,
         QStringLiteral("FileToString(): Failed for %1/none.jpg: cannot be opened: No such file or directory").arg(folder)},
    };
    // Opening a FIFO for reading waits for a writer unless it is opened without blocking.
    DeadlockGuard guard(60, "reading the snapshot files");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from non-empty bytes shows that a refused read empties the buffer instead of
        // leaving old content, which is why the expected size is max(size, 0).
        QByteArray bytes("old");
        QString error;
        const bool read = SnapshotFileReadTry(c.path, bytes, error);
        EXPECT_EQ(read, c.size >= 0);
        EXPECT_EQ(bytes.size(), std::max<qint64>(c.size, 0));
        if (c.size < 0) {
            EXPECT_EQ(error, c.error);
            try {
                SnapshotFileRead(c.path);
                ADD_FAILURE() << "read";
            } catch (const Exception &e) {
                EXPECT_EQ(e.message(), c.error);
            }
        } else {
            EXPECT_EQ(SnapshotFileRead(c.path).size(), c.size);
        }
    }
    // The loop compared only sizes, so one last read compares the picture's actual bytes.
    QByteArray bytes;
    QString error;
    ASSERT_TRUE(SnapshotFileReadTry(picture, bytes, error));
    EXPECT_EQ(bytes, FootageTree::tinyJpeg());
}
