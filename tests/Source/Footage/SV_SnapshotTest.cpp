/*
 * Exercises snapshot pictures and the trailer that can follow their JPEG bytes. TSV_Watermark
 * builds a trailer from the JPEG it follows and parses a file's end back into a text, refusing any
 * trailer that does not match. TSV_Snapshot holds a camera's bitmap and the JPEG made from it
 * once, or the bytes a camera sent. TSV_SnapshotImage copies a snapshot's fields and bytes and
 * writes them to a file, with or without a trailer. TSV_JpegWatermarked adds the trailer on stream
 * save. Saves are also checked to refuse a taken name and to leave nothing behind when they fail.
 */
#include "Source/Footage/SV_Snapshot.h"

#include "tests/support/FootageTree.h"
#include "tests/support/TestEnvironment.h"
#include "xuLib/Common/CryptExt.h"
#include "xuLib/Common/FileSystemExt.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// A JPEG of a few kilobytes (trailers are read only from files of 1024 bytes and more).
QByteArray SampleJpeg()
{
    // Fills a 96×64 BGR frame, 3 bytes a pixel and so 288 bytes a row, with a busy pattern. At
    // quality 80 this compresses to more than the 1024 bytes that trailer parsing needs, which
    // TrailerReadsBack asserts.
    TBGRFrame frame;
    frame.SizeSet(96, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96 * 3; ++x)
            frame.Row(y)[x] = std::uint8_t((x * 7 + y * 11) ^ (x * y));
    TJPEGImage image;
    image.CompressionQualitySet(80);
    image.Assign(frame.View());
    return image.Data();
}

// The trailer is built from these exact JPEG bytes, so it only parses as valid when it follows the
// same picture.
QByteArray WithTrailer(const QByteArray &jpeg, const QString &text)
{
    TSV_Watermark watermark;
    watermark.TextSet(text);
    return jpeg + watermark.TrailerBuild(jpeg);
}

TDateTime SampleTime()
{
    // A fixed capture time, so snapshots and images can be compared field by field.
    return DateTimeEncode(QDate(2024, 1, 31), QTime(7, 5, 12, 345));
}

} // namespace

TEST(SV_Snapshot, TrailerBytesAreExact)
{
    // Only 40 bytes, below the 1024 that parsing needs, so this test checks the built bytes alone
    // and never parses them.
    QByteArray jpeg;
    for (int i = 0; i < 40; ++i)
        jpeg += char((i * 7 + 3) % 256);
    TSV_Watermark watermark;
    watermark.TextSet(QStringLiteral("Kivo \u00e9"));
    const QByteArray trailer = watermark.TrailerBuild(jpeg);
    // Block: the 15-byte digest and the text as Windows-1252, each byte plus its position.
    EXPECT_EQ(trailer.left(21).toHex(), QByteArray("455b71879db3c9dff50b06152433425b7a888234fe"));
    // Length field: "21" through the scrambler, 8 bytes, padding by position.
    EXPECT_EQ(trailer.mid(21).toHex(), QByteArray("a90505840483230b"));
    // 29 bytes = a 15-byte digest + 6 text bytes ("Kivo é", with é one byte in Windows-1252) + an
    // 8-byte length field. The length field decrypts to "21", the block's length without the field
    // itself.
    EXPECT_EQ(trailer.size(), 29);
    EXPECT_EQ(Decrypt_Fmt2(trailer.mid(21)), QByteArray("21"));
}

TEST(SV_Snapshot, TrailerReadsBack)
{
    const QByteArray jpeg = SampleJpeg();
    ASSERT_GE(jpeg.size(), 1024);
    // An empty text, a text with accented letters and a 300-letter text each read back unchanged
    // and valid.
    for (const QString &text : {QString(), QStringLiteral("Front door \u00e9t\u00e9"), QString(300, u'w')}) {
        TSV_Watermark read;
        read.Parse(WithTrailer(jpeg, text));
        EXPECT_TRUE(read.Valid()) << text.toStdString();
        EXPECT_EQ(read.Text(), text);
    }
    // Parsing a JPEG with no trailer clears the text set before and reports invalid, so a parse
    // never keeps stale state.
    TSV_Watermark plain;
    plain.TextSet(QStringLiteral("left from before"));
    plain.Parse(jpeg);
    EXPECT_FALSE(plain.Valid());
    EXPECT_TRUE(plain.Text().isEmpty());
}

TEST(SV_Snapshot, TamperedOrBrokenTrailersAreNotValid)
{
    const QByteArray jpeg = SampleJpeg();
    const QByteArray good = WithTrailer(jpeg, QStringLiteral("cam"));
    const qsizetype size = good.size();
    // The trailer without its 8-byte length field, which is only checked to be non-empty at the
    // end.
    const QByteArray block = good.mid(jpeg.size(), size - jpeg.size() - 8);

    QByteArray changedPicture = good;
    // Byte 600 lies inside the JPEG, which is at least 1024 bytes long, so the picture changes
    // while its trailer stays as it was.
    changedPicture[600] = char(changedPicture[600] ^ 0x01);

    struct Case
    {
        const char *what;
        QByteArray bytes;
    };
    // Each length-field case keeps the JPEG and the block and swaps only the last 8 bytes, so the
    // failure comes from the field alone. The field must be a plain positive decimal, and the
    // block it names must fit before it. The largest valid length is size - 8, so size - 7 is one
    // byte too many. The 900-byte case stays under 1024 bytes even with its trailer added.
    const Case cases[] = {
        {"a changed JPEG byte", changedPicture},
        {"shorter than 1024 bytes", WithTrailer(QByteArray(900, 'j'), QStringLiteral("x"))},
        {"length field not decimal", good.left(size - 8) + Encrypt_Fmt2("1a", 8, false)},
        {"length field zero", good.left(size - 8) + Encrypt_Fmt2("0", 8, false)},
        {"length field negative", good.left(size - 8) + Encrypt_Fmt2("-18", 8, false)},
        {"length field with a blank", good.left(size - 8) + Encrypt_Fmt2(" 18", 8, false)},
        // A length reaching into the length field itself, or beyond the file's start.
        {"length field beyond the block", good.left(size - 8) + Encrypt_Fmt2(QByteArray::number(size - 7), 8, false)},
        {"length field of the whole file", good.left(size - 8) + Encrypt_Fmt2(QByteArray::number(size - 1), 8, false)},
        {"length field far too large", good.left(size - 8) + Encrypt_Fmt2("99999999", 8, false)},
        {"no trailer", jpeg},
    };
    // A refused trailer must also leave the text empty, not just invalid.
    for (const Case &c : cases) {
        TSV_Watermark read;
        read.Parse(c.bytes);
        EXPECT_FALSE(read.Valid()) << c.what;
        EXPECT_TRUE(read.Text().isEmpty()) << c.what;
    }
    // The picture with a changed byte and its trailer still decodes.
    TJPEGImage image;
    image.LoadFromBytes(changedPicture);
    TBGRFrame frame;
    image.DecodeTo(frame);
    EXPECT_EQ(frame.Width(), 96);
    EXPECT_FALSE(block.isEmpty());
}

TEST(SV_Snapshot, BlockFillingTheWholeFileIsRead)
{
    // The largest length the file allows: the digest then covers no bytes.
    QByteArray block(15, '\0');
    block += QByteArray(1100, 'T');
    // No JPEG precedes the block here. 15 zero bytes fill the digest's place and 1100 text bytes
    // follow, so the length is 1115, exactly size - 8. The file is 1123 bytes, above the 1024
    // minimum.
    const QByteArray bytes = PositionShiftEncode(block) + Encrypt_Fmt2(QByteArray::number(block.size()), 8, false);
    TSV_Watermark read;
    read.Parse(bytes);
    EXPECT_TRUE(read.Valid());
    EXPECT_EQ(read.Text(), QString(1100, u'T'));
}

TEST(SV_Snapshot, JpegGetEncodesTheBitmapOnce)
{
    // A new snapshot carries only its camera number and time: no email alert, not manual, and no
    // file name.
    TSV_Snapshot snapshot(7, SampleTime());
    EXPECT_EQ(snapshot.CameraNumber(), 7);
    EXPECT_EQ(snapshot.CaptureTime(), SampleTime());
    EXPECT_FALSE(snapshot.EmailAlert());
    EXPECT_FALSE(snapshot.Manual());
    EXPECT_TRUE(snapshot.FileName().isEmpty());

    snapshot.Bitmap().SizeSet(32, 16);
    // Stride × 16 covers every row, any padding at the end of a row included.
    std::fill(snapshot.Bitmap().Pixels(), snapshot.Bitmap().Pixels() + snapshot.Bitmap().Stride() * 16, 0x40);
    // The first JpegGet encodes the bitmap at JpegQuality and keeps the result. Later calls return
    // that same JPEG even after the bitmap changes, so the bitmap must be complete before the
    // first call.
    TJPEGImage &jpeg = snapshot.JpegGet();
    EXPECT_EQ(jpeg.CompressionQuality(), TSV_Snapshot::JpegQuality);
    const QByteArray first = jpeg.Data();
    EXPECT_EQ(jpeg.Width(), 32);
    // A changed bitmap is not encoded again.
    std::fill(snapshot.Bitmap().Pixels(), snapshot.Bitmap().Pixels() + snapshot.Bitmap().Stride() * 16, 0xF0);
    EXPECT_EQ(snapshot.JpegGet().Data(), first);
}

TEST(SV_Snapshot, LoadedBytesAreKeptWithoutEncodingAgain)
{
    // A network camera's picture: its own bytes reach the file untouched.
    const QByteArray cameraBytes = SampleJpeg();
    TSV_Snapshot snapshot(2, SampleTime());
    // A QByteArray variant is decoded into the 96×64 bitmap and also kept as the JPEG. JpegGet and
    // an image built from the snapshot therefore return the camera's bytes without encoding them
    // again.
    snapshot.LoadFromVariant(QVariant(cameraBytes));
    EXPECT_EQ(snapshot.Bitmap().Width(), 96);
    EXPECT_EQ(snapshot.Bitmap().Height(), 64);
    EXPECT_EQ(snapshot.JpegGet().Data(), cameraBytes);

    TSV_SnapshotImage image(snapshot);
    EXPECT_EQ(image.Bytes(), cameraBytes);

    TSV_Snapshot broken(2, SampleTime());
    // Bytes that are not a JPEG throw EJPEG, and a variant that is not a byte array throws
    // Exception.
    EXPECT_THROW(broken.LoadFromVariant(QVariant(QByteArray("garbage"))), EJPEG);
    EXPECT_THROW(broken.LoadFromVariant(QVariant(42)), Exception);
}

TEST(SV_Snapshot, AnAssignedPictureReplacesBitmapAndCameraBytes)
{
    TSV_Snapshot snapshot(2, SampleTime());
    snapshot.LoadFromVariant(QVariant(SampleJpeg()));
    TBGRFrame edited;
    edited.SizeSet(40, 30);
    std::fill(edited.Pixels(), edited.Pixels() + edited.Stride() * 30, 0xE0);
    // PictureAssign replaces both the bitmap and the camera's bytes, so the next JpegGet encodes
    // the 40×30 frame. Row 15, byte 60 is the first channel of pixel 20, compared within 4 to
    // allow for JPEG loss.
    snapshot.PictureAssign(edited.View());
    EXPECT_EQ(snapshot.Bitmap().Width(), 40);
    EXPECT_EQ(snapshot.JpegGet().Width(), 40);
    EXPECT_EQ(snapshot.JpegGet().Height(), 30);
    TBGRFrame decoded;
    snapshot.JpegGet().DecodeTo(decoded);
    EXPECT_NEAR(decoded.Row(15)[60], 0xE0, 4);
}

TEST(SV_Snapshot, ImageCopiesTheSnapshotFields)
{
    TSV_Snapshot snapshot(12, SampleTime());
    snapshot.Bitmap().SizeSet(16, 16);
    snapshot.EmailAlertSet(true);
    snapshot.ManualSet(true);
    snapshot.FileNameSet(QStringLiteral("/tmp/manual.jpg"));
    // The image copies every snapshot field along with the snapshot's JPEG bytes.
    TSV_SnapshotImage image(snapshot);
    EXPECT_EQ(image.CameraNumber(), 12);
    EXPECT_EQ(image.CaptureTime(), SampleTime());
    EXPECT_TRUE(image.EmailAlert());
    EXPECT_TRUE(image.Manual());
    EXPECT_EQ(image.FileName(), QStringLiteral("/tmp/manual.jpg"));
    EXPECT_EQ(image.Bytes(), snapshot.JpegGet().Data());
}

TEST(SV_Snapshot, SaveToFileWithAndWithoutTrailer)
{
    const QString folder = TestEnvironment::newFolder(QStringLiteral("save"));
    struct Case
    {
        bool watermark;
        QString text;
        bool valid;
    };
    // Without a watermark the text is ignored and the file holds only the JPEG. With one, the file
    // grows and its trailer reads back, an empty text included.
    const Case cases[] = {{false, QStringLiteral("ignored"), false}, {true, QString(), true}, {true, QStringLiteral("Hall"), true}};
    int n = 0;
    for (const Case &c : cases) {
        TSV_Snapshot snapshot(1, SampleTime());
        snapshot.LoadFromVariant(QVariant(SampleJpeg()));
        TSV_SnapshotImage image(snapshot);
        // Each case writes into a numbered subfolder that does not exist yet, so the save must
        // create it below the given root.
        const QString path = folder + QStringLiteral("/%1/shot.jpg").arg(n++);
        image.SaveToFile(folder, path, c.watermark, c.text);
        const QByteArray written = FileToString(path);
        EXPECT_TRUE(written.startsWith(SampleJpeg()));
        EXPECT_EQ(written.size() > SampleJpeg().size(), c.watermark);

        TSV_JpegWatermarked read;
        TStringStreamEx stream(written);
        read.LoadFromStream(stream);
        EXPECT_EQ(read.Watermark().Valid(), c.valid);
        EXPECT_EQ(read.Watermark().Text(), c.valid ? c.text : QString());
        TBGRFrame frame;
        read.DecodeTo(frame);
        EXPECT_EQ(frame.Width(), 96);
    }
}

TEST(SV_Snapshot, SavingLeavesThePictureAsItWas)
{
    const QString folder = TestEnvironment::newFolder(QStringLiteral("save twice"));
    TSV_Snapshot snapshot(1, SampleTime());
    snapshot.LoadFromVariant(QVariant(SampleJpeg()));
    TSV_SnapshotImage image(snapshot);
    // A save with a trailer leaves the image's bytes as the camera's JPEG. A second identical save
    // therefore gives the same file, and a plain save gives the JPEG alone.
    image.SaveToFile(folder, folder + QStringLiteral("/first.jpg"), true, QStringLiteral("Hall"));
    EXPECT_EQ(image.Bytes(), SampleJpeg());
    image.SaveToFile(folder, folder + QStringLiteral("/second.jpg"), true, QStringLiteral("Hall"));
    EXPECT_EQ(FileToString(folder + QStringLiteral("/second.jpg")), FileToString(folder + QStringLiteral("/first.jpg")));
    image.SaveToFile(folder, folder + QStringLiteral("/plain.jpg"), false, QString());
    EXPECT_EQ(FileToString(folder + QStringLiteral("/plain.jpg")), SampleJpeg());
}

TEST(SV_Snapshot, SaveNeverReplacesAStoredFileAndLeavesNoTemporaryFile)
{
    FootageTree tree(TestEnvironment::newFolder(QStringLiteral("footage")));
    // The stored file sits at the very path handed to SaveToFile below.
    const QString path = tree.add(3, FootageTree::at(2024, 1, 31, 7, 5, 12, 345), QByteArray("old content"));
    TSV_Snapshot snapshot(3, SampleTime());
    snapshot.LoadFromVariant(QVariant(SampleJpeg()));
    TSV_SnapshotImage image(snapshot);
    // The save throws instead of replacing the stored file. A listing that includes hidden and
    // system entries shows no temporary file is left beside it.
    EXPECT_THROW(image.SaveToFile(tree.root(), path, true, QStringLiteral("x")), Exception);
    EXPECT_EQ(FileToString(path), QByteArray("old content"));
    const QStringList entries =
        QDir(ParentFolderGet(path)).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    EXPECT_EQ(entries, QStringList{PathLastNameGet(path)});
}

TEST(SV_Snapshot, FailedSaveKeepsNothingUnderTheName)
{
    const QString folder = TestEnvironment::newFolder(QStringLiteral("blocked"));
    // The folder the file should go into is a file.
    ASSERT_TRUE(QFile(folder + QStringLiteral("/day")).open(QIODevice::WriteOnly));
    TSV_Snapshot snapshot(3, SampleTime());
    // The bitmap gets a size so the image has a picture to encode.
    snapshot.Bitmap().SizeSet(8, 8);
    TSV_SnapshotImage image(snapshot);
    EXPECT_THROW(image.SaveToFile(folder, folder + QStringLiteral("/day/shot.jpg"), false, QString()), Exception);
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("day")});
}

TEST(SV_Snapshot, WatermarkedImageAppendsOnSave)
{
    TSV_JpegWatermarked image;
    // Saving the watermark is off by default, so the stream gets the JPEG only. Once it is set,
    // the output equals the JPEG plus the trailer WithTrailer builds, and a TSV_Watermark parses
    // it back from that stream.
    image.LoadFromBytes(SampleJpeg());
    image.Watermark().TextSet(QStringLiteral("on save"));
    TStringStreamEx plain;
    image.SaveToStream(plain);
    EXPECT_EQ(plain.DataString(), SampleJpeg());

    image.SaveWatermarkSet(true);
    TStringStreamEx marked;
    image.SaveToStream(marked);
    EXPECT_EQ(marked.DataString(), WithTrailer(SampleJpeg(), QStringLiteral("on save")));

    TSV_Watermark fromStream;
    fromStream.LoadFromStream(marked);
    EXPECT_TRUE(fromStream.Valid());
    EXPECT_EQ(fromStream.Text(), QStringLiteral("on save"));
}
