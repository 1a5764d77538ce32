/*
 * Tests the thumbnail cache against JPEG files written to a fresh footage folder. Get decodes a
 * file, scales it to fit a cell and keeps it; Bytes reports the memory the kept pictures take;
 * Retain drops all but the listed files. Pictures are made in memory from a flat grey frame, and
 * some are altered to claim a size they lack or to stop partway through. Removing a file after a
 * Get shows whether the cache answers from memory (no error) or reads the file again (an
 * Exception).
 */
#include "Source/Forms/Footage/SV_ThumbnailCache.h"

#include "Platform/Runtime/Exception.h"
#include "Source/Media/JpegImage.h"
#include "tests/Source/Media/JpegFixtures.h"
#include "tests/support/FootageTree.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Encodes a width by height frame filled with mid-grey, with 128 in every byte of every row
// including padding, and returns the JPEG bytes.
QByteArray Picture(int width, int height)
{
    TBGRFrame frame;
    frame.SizeSet(width, height);
    std::fill(frame.Pixels(), frame.Pixels() + std::size_t(frame.Stride()) * std::size_t(height), std::uint8_t(128));
    TJPEGImage jpeg;
    jpeg.Assign(frame.View());
    return jpeg.Data();
}

// The picture with the size in its frame header (SOF0) replaced.
QByteArray WithClaimedSize(QByteArray jpeg, int width, int height)
{
    // The offsets follow the JPEG frame header: two marker bytes, two length bytes and one
    // precision byte, then height and width as big-endian 16-bit values.
    const qsizetype frame = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    jpeg[frame + 5] = char(height >> 8);
    jpeg[frame + 6] = char(height & 0xFF);
    jpeg[frame + 7] = char(width >> 8);
    jpeg[frame + 8] = char(width & 0xFF);
    return jpeg;
}

QString Written(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A failed open is reported, but the path is still returned, so the test goes on and fails
    // later at Get.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

} // namespace

TEST(TSV_ThumbnailCache, KeepsOnlyAPictureThatFitsTheCell)
{
    const QString folder = TestEnvironment::newFolder(QStringLiteral("footage"));
    // In the first case, 640 x 480 scaled by the smaller of 160/640 and 128/480 gives 160 x 120;
    // in a 100 x 100 cell the width rules, giving 100 x 75. A picture smaller than its cell is not
    // enlarged, and the 8000 x 8000 claim scales by 128/8000 on both sides to 128 x 128.
    const struct
    {
        const char *name;
        QByteArray bytes;
        QSize cell;
        QSize thumbnail;
    } cases[] = {
        {"640 x 480 in 160 x 128", Picture(640, 480), QSize(160, 128), QSize(160, 120)},
        {"640 x 480 in 100 x 100", Picture(640, 480), QSize(100, 100), QSize(100, 75)},
        {"16 x 16 in 160 x 128, as it is", Picture(16, 16), QSize(160, 128), QSize(16, 16)},
        {"a few hundred bytes that claim 8000 x 8000", WithClaimedSize(Picture(16, 16), 8000, 8000), QSize(160, 128),
         QSize(128, 128)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TSV_ThumbnailCache cache;
        // Every case writes the same file name, and a new cache per case keeps anything from
        // carrying over.
        const QString file = Written(folder + QStringLiteral("/001-20240131080500000.jpg"), c.bytes);
        const QImage thumbnail = cache.Get(file, c.cell);
        EXPECT_EQ(thumbnail.size(), c.thumbnail);
        // Bytes counts only the kept thumbnail, not the file or the full decoded picture.
        EXPECT_EQ(cache.Bytes(), thumbnail.sizeInBytes());
    }
}

TEST(TSV_ThumbnailCache, KeepsPicturesWithinItsBytesAndReadsAgainOnlyForALargerCell)
{
    const QString folder = TestEnvironment::newFolder(QStringLiteral("footage"));
    const QSize cell(160, 120);
    // one is the memory of a single 160 x 120 thumbnail in BGR888, so the cache has room for
    // exactly three of them.
    const qint64 one = QImage(cell, QImage::Format_BGR888).sizeInBytes();
    TSV_ThumbnailCache cache(3 * one);
    QStringList files;
    // Ten cameras give ten distinct files. The limit is checked after each Get, so the total never
    // stands above three pictures once a Get returns.
    for (int camera = 1; camera <= 10; ++camera) {
        files << Written(folder + QStringLiteral("/%1-20240131080500000.jpg").arg(camera, 3, 10, QChar(u'0')),
                         Picture(640, 480));
        EXPECT_EQ(cache.Get(files.last(), cell).size(), cell);
        EXPECT_LE(cache.Bytes(), 3 * one);
    }
    EXPECT_EQ(cache.Bytes(), 3 * one);

    // The last picture is kept: it is not read again for the same or a smaller cell.
    ASSERT_TRUE(QFile::remove(files.last()));
    EXPECT_EQ(cache.Get(files.last(), cell).size(), cell);
    EXPECT_EQ(cache.Get(files.last(), QSize(80, 60)).size(), cell);
    // A larger cell needs a new decode, and with the file gone that decode raises.
    EXPECT_THROW(cache.Get(files.last(), QSize(320, 240)), Exception);
    // The first went when the bytes ran out.
    ASSERT_TRUE(QFile::remove(files.first()));
    EXPECT_THROW(cache.Get(files.first(), cell), Exception);

    // files[8] is among the last three and still kept, so Retain leaves exactly one picture; an
    // empty list then leaves none.
    cache.Retain({files[8]});
    EXPECT_EQ(cache.Bytes(), one);
    cache.Retain({});
    EXPECT_EQ(cache.Bytes(), 0);
}

TEST(TSV_ThumbnailCache, APictureOfTooManyScansIsRefusedWithTheReason)
{
    // The picture has 1000 scans, well above the limit of 100 named in the message.
    const QString file = Written(TestEnvironment::newFolder(QStringLiteral("footage")) +
                                     QStringLiteral("/001-20240131080500000.jpg"),
                                 JpegFixtures::ManyScans(640, 480, 1000));
    TSV_ThumbnailCache cache;
    try {
        cache.Get(file, QSize(160, 120));
        ADD_FAILURE() << "the picture was decoded";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("JPEG decoder: the picture has more than 100 scans; at most 100 are accepted"));
    }
    // A refused picture leaves nothing in the cache.
    EXPECT_EQ(cache.Bytes(), 0);
}

TEST(TSV_ThumbnailCache, AFileThatHoldsNoPictureRaises)
{
    const QString folder = TestEnvironment::newFolder(QStringLiteral("footage"));
    const QByteArray picture = Picture(16, 16);
    // The second case keeps the file up to 14 bytes past the SOS marker, so the file ends before
    // any compressed scan data.
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"no picture", QByteArray("not a picture")},
        {"cut after the scan header", picture.left(picture.indexOf(QByteArray("\xFF\xDA", 2)) + 14)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TSV_ThumbnailCache cache;
        EXPECT_THROW(cache.Get(Written(folder + QStringLiteral("/001-20240131080500000.jpg"), c.bytes), QSize(160, 120)),
                     Exception);
        // A failed decode adds nothing to Bytes.
        EXPECT_EQ(cache.Bytes(), 0);
    }
}
