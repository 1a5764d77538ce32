/*
 * Tests TSV_SnapshotView, the model behind the snapshot pane. Show takes a file name and answers
 * with a result code (ssrPicture, ssrLogo, ssrUnchanged or ssrKept), after which Header, Time,
 * Watermark and Bitmap describe what is displayed. Each test builds a Footage fixture whose
 * catalogue names the cameras, adds JPEG snapshots to its tree at seconds after Taken, and reads
 * the view back. Request, Decode and Loaded are also tested as three separate steps: asking for a
 * file, decoding it, and handing the result back. The final tests cover reading the watermark
 * trailer and drawing it.
 */
#include "Source/Forms/Footage/SV_SnapshotView.h"

#include "tests/Source/Forms/Footage/SnapshotFixtures.h"
#include "tests/Source/Media/JpegFixtures.h"
#include "tests/support/TestHelpers.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

using namespace SnapshotFixtures;

namespace {

// The base capture time. Cases add seconds to it so that each file gets its own name in the tree.
const QDateTime Taken = FootageTree::at(2024, 3, 5, 15, 45, 12, 250);

// Camera 1 is named "Front door"; camera 2 keeps its default name.
struct Footage : TNamedFootage
{
    // Declared in the derived struct, so the view is destroyed before the base's catalogue that it
    // points to.
    TSV_SnapshotView view;

    Footage() { view.CatalogueSet(&catalogue); }
};

// The grey of the picture's centre.
int CentreGrey(const QImage &bitmap)
{
    // Reads the green channel only, which equals the grey level on a grey picture. The tests allow
    // a margin of 6 around the expected grey.
    return qGreen(bitmap.pixel(bitmap.width() / 2, bitmap.height() / 2));
}

bool IsCyan(QRgb pixel)
{
    // Cyan has green and blue well above red. The gap of 100 rejects greys, whose three channels
    // are equal, and near-greys.
    return qGreen(pixel) - qRed(pixel) > 100 && qBlue(pixel) - qRed(pixel) > 100;
}

int CyanCount(const QImage &image, const QRect &area)
{
    int count = 0;
    // Both bounds are inclusive, matching QRect's bottom() and right(), which lie on the last row
    // and column. Areas are not clamped, so callers keep them inside the image.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += IsCyan(image.pixel(x, y)) ? 1 : 0;
    return count;
}

} // namespace

TEST(TSV_SnapshotView, ShowsTheLogoForNoFileAndThePictureOfAFile)
{
    Footage f;
    EXPECT_TRUE(f.view.LogoShown());
    EXPECT_EQ(f.view.Header(), QStringLiteral("No Snapshot Selected."));
    // While the logo is already up, an empty name changes nothing, so the answer is ssrUnchanged
    // rather than ssrLogo.
    EXPECT_EQ(f.view.Show(QString()), ssrUnchanged);

    const QString file = f.tree.add(1, Taken, Snapshot(trValid, QStringLiteral("Hall 3")));
    EXPECT_EQ(f.view.Show(file), ssrPicture);
    EXPECT_FALSE(f.view.LogoShown());
    EXPECT_EQ(f.view.FileName(), file);
    // Camera 1 is shown by its catalogue name, while camera 2 below falls back to a numbered
    // default.
    EXPECT_EQ(f.view.Header(), QStringLiteral("Front door"));
    EXPECT_EQ(DateTimeToQDateTime(f.view.Time()), QDateTime(Taken.date(), Taken.time()));
    EXPECT_TRUE(f.view.Watermark().Valid());
    EXPECT_EQ(f.view.Watermark().Text(), QStringLiteral("Hall 3"));
    const QImage &bitmap = f.view.Bitmap(false, QFont());
    EXPECT_EQ(bitmap.size(), PictureSize);
    // The size and the centre grey show that the decoded picture itself is held.
    EXPECT_NEAR(CentreGrey(bitmap), Grey, 6);

    const QString other = f.tree.add(2, Taken.addSecs(1), Snapshot(trNone, QString()));
    EXPECT_EQ(f.view.Show(other), ssrPicture);
    EXPECT_EQ(f.view.Header(), QStringLiteral("Camera #002"));
    EXPECT_FALSE(f.view.Watermark().Valid());

    // Going from a picture back to no file is a change, so the answer here is ssrLogo, whereas the
    // same call at the start gave ssrUnchanged.
    EXPECT_EQ(f.view.Show(QString()), ssrLogo);
    EXPECT_TRUE(f.view.LogoShown());
    EXPECT_EQ(f.view.Header(), QStringLiteral("No Snapshot Selected."));
    EXPECT_TRUE(f.view.Bitmap(true, QFont()).isNull());
}

TEST(TSV_SnapshotView, TheFileShownIsNotReadAgain)
{
    Footage f;
    const QString file = f.tree.add(1, Taken, Snapshot(trNone, QString()));
    ASSERT_EQ(f.view.Show(file), ssrPicture);
    // A changed file under the same name: showing it again keeps what was read.
    FileWrite(file, Snapshot(trValid, QStringLiteral("later"), 100));
    EXPECT_EQ(f.view.Show(file), ssrUnchanged);
    // The centre is still Grey, not Grey + 100, because the brightened content written above was
    // never decoded.
    EXPECT_NEAR(CentreGrey(f.view.Bitmap(false, QFont())), Grey, 6);
    EXPECT_FALSE(f.view.Watermark().Valid());
    // Shown again after another, it is read again.
    ASSERT_EQ(f.view.Show(f.tree.add(1, Taken.addSecs(1), Snapshot(trNone, QString()))), ssrPicture);
    EXPECT_EQ(f.view.Show(file), ssrPicture);
    // Now the brightened content is decoded, so the centre is near Grey + 100 and the watermark is
    // valid.
    EXPECT_NEAR(CentreGrey(f.view.Bitmap(false, QFont())), Grey + 100, 6);
    EXPECT_TRUE(f.view.Watermark().Valid());
}

TEST(TSV_SnapshotView, AFileThatCannotBeShownKeepsPictureAndLabels)
{
    Footage f;
    const QString shown = f.tree.add(1, Taken, Snapshot(trValid, QStringLiteral("Hall 3")));
    ASSERT_EQ(f.view.Show(shown), ssrPicture);
    const qint64 picture = f.view.Bitmap(false, QFont()).cacheKey();
    const QByteArray jpeg = GreyJpeg();
    // Each way a file can fail to give a picture: absent, empty, not a JPEG, cut after two bytes,
    // or a JPEG made of 1000 scans. Every case must answer ssrKept.
    const struct
    {
        const char *what;
        bool write;
        QByteArray content;
    } cases[] = {
        {"gone", false, {}},
        {"empty", true, {}},
        {"no picture", true, QByteArray("0.5,15\r\n")},
        {"cut after its start", true, jpeg.left(2)},
        {"a picture of 1000 scans", true, JpegFixtures::ManyScans(320, 240, 1000)},
    };
    int second = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new second for each case gives a name that differs from the displayed file. The
        // displayed name would answer ssrUnchanged without any read.
        const QDateTime at = Taken.addSecs(++second);
        // pathOf gives the name a file would have without creating it, which is how the
        // missing-file case is built.
        const QString file = c.write ? f.tree.add(2, at, c.content) : f.tree.pathOf(2, at);
        EXPECT_EQ(f.view.Show(file), ssrKept);
        EXPECT_EQ(f.view.FileName(), shown);
        EXPECT_EQ(f.view.Header(), QStringLiteral("Front door"));
        EXPECT_EQ(DateTimeToQDateTime(f.view.Time()), QDateTime(Taken.date(), Taken.time()));
        EXPECT_TRUE(f.view.Watermark().Valid());
        // An equal cacheKey means the very same image data is still held, not a fresh decode of
        // the shown file.
        EXPECT_EQ(f.view.Bitmap(false, QFont()).cacheKey(), picture);
    }

    // While the logo shows, it stays.
    ASSERT_EQ(f.view.Show(QString()), ssrLogo);
    // A missing file while the logo is up also answers ssrKept, and the logo stays.
    EXPECT_EQ(f.view.Show(f.tree.pathOf(1, Taken.addSecs(60))), ssrKept);
    EXPECT_TRUE(f.view.LogoShown());
    EXPECT_EQ(f.view.Header(), QStringLiteral("No Snapshot Selected."));
}

TEST(TSV_SnapshotView, APictureDecodedAfterAnotherWasAskedForIsNotShown)
{
    Footage f;
    const QString first = f.tree.add(1, Taken, Snapshot(trNone, QString()));
    const QString second = f.tree.add(1, Taken.addSecs(1), Snapshot(trNone, QString(), 100));
    // Request only records the name and answers ssrPending. Decode is static and takes only the
    // file name, so the view learns of a result only through Loaded.
    ASSERT_EQ(f.view.Request(first), ssrPending);
    const TSV_LoadedPicture late = TSV_SnapshotView::Decode(first);
    ASSERT_EQ(f.view.Request(second), ssrPending);
    // The late result belongs to a file that is no longer requested, so it is dropped: the answer
    // is ssrUnchanged and the logo is still up.
    EXPECT_EQ(f.view.Loaded(late), ssrUnchanged);
    EXPECT_TRUE(f.view.LogoShown());
    EXPECT_EQ(f.view.Loaded(TSV_SnapshotView::Decode(second)), ssrPicture);
    EXPECT_EQ(f.view.FileName(), second);
    EXPECT_NEAR(CentreGrey(f.view.Bitmap(false, QFont())), Grey + 100, 6);
    // Asking for the file shown forgets the one asked for before.
    ASSERT_EQ(f.view.Request(first), ssrPending);
    // Requesting the file already displayed answers ssrUnchanged and clears the pending request,
    // so the first file's decode that arrives afterwards is dropped as well.
    EXPECT_EQ(f.view.Request(second), ssrUnchanged);
    EXPECT_TRUE(f.view.Requested().isEmpty());
    EXPECT_EQ(f.view.Loaded(TSV_SnapshotView::Decode(first)), ssrUnchanged);
    EXPECT_EQ(f.view.FileName(), second);
}

TEST(TSV_SnapshotView, ANameWithoutCameraOrTimeRaisesAndChangesNothing)
{
    Footage f;
    const QString shown = f.tree.add(1, Taken, Snapshot(trNone, QString()));
    ASSERT_EQ(f.view.Show(shown), ssrPicture);
    // A file under the date folders whose name has no camera and time part. Show must raise
    // EConvertError and leave the displayed file as it was.
    const QString foreign = f.tree.foreignAdd(QStringLiteral("20240305/15/45/holiday.jpg"), GreyJpeg());
    EXPECT_THROW(f.view.Show(foreign), EConvertError);
    EXPECT_EQ(f.view.FileName(), shown);
    EXPECT_EQ(f.view.Header(), QStringLiteral("Front door"));

    TSV_SnapshotView alone;
    // A view whose catalogue was never set raises on Show and keeps showing the logo.
    EXPECT_EQ(ErrorOf([&] { alone.Show(shown); }), QStringLiteral("Catalogue is not assigned"));
    EXPECT_TRUE(alone.LogoShown());
}

TEST(TSV_SnapshotView, ReadsTheWatermarkTrailer)
{
    Footage f;
    const struct
    {
        TTrailer trailer;
        bool valid;
        const char *text;
    } cases[] = {{trValid, true, "Hall 3"}, {trNone, false, ""}, {trBroken, false, ""}};
    int second = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.trailer));
        ASSERT_EQ(f.view.Show(f.tree.add(1, Taken.addSecs(++second), Snapshot(c.trailer, QStringLiteral("Hall 3")))),
                  ssrPicture);
        EXPECT_EQ(f.view.Watermark().Valid(), c.valid);
        EXPECT_EQ(f.view.Watermark().Text(), QString::fromLatin1(c.text));
    }
}

TEST(TSV_SnapshotView, AWatermarkTextTooLongForTheRoomStartsBelowTheFirstLine)
{
    QFont font;
    font.setPixelSize(10);
    const QFontMetrics metrics(font);
    // The caption sits WatermarkMargin from the top-left corner. These bounds use the same font
    // that WatermarkCheckDraw is given, so the areas checked below match its layout.
    const int captionBottom = WatermarkMargin + metrics.height();
    const int captionRight = WatermarkMargin + metrics.horizontalAdvance(WatermarkValidText);
    TSV_Watermark watermark;
    // Parsing a valid snapshot gives a valid watermark, and TextSet then replaces its text for
    // each case.
    watermark.Parse(Snapshot(trValid, QString()));
    ASSERT_TRUE(watermark.Valid());

    const struct
    {
        const char *what;
        QString text;
        bool atBottom;
    } cases[] = {
        {"short", QStringLiteral("Hall"), true},
        {"long", QStringLiteral("Hall ").repeated(40), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        watermark.TextSet(c.text);
        QImage bitmap(200, 60, QImage::Format_RGB32);
        bitmap.fill(QColor(Grey, Grey, Grey));
        WatermarkCheckDraw(bitmap, watermark, font);
        // Right of the caption, on its rows: nothing, however long the text.
        EXPECT_EQ(CyanCount(bitmap, QRect(QPoint(captionRight + 4, 0), QPoint(199, captionBottom - 1))), 0);
        // The caption itself is drawn in cyan, with more than 20 such pixels.
        EXPECT_GT(CyanCount(bitmap, QRect(QPoint(0, 0), QPoint(captionRight, captionBottom))), 20);
        // The rows just below the caption hold text only when it does not fit at the bottom.
        const int below = CyanCount(bitmap, QRect(QPoint(0, captionBottom + 1), QPoint(199, captionBottom + 6)));
        EXPECT_EQ(below > 0, !c.atBottom) << below;
        // In both cases some text reaches the right half of the bottom line's rows, from x = 100.
        EXPECT_GT(CyanCount(bitmap, QRect(QPoint(100, 60 - WatermarkMargin - metrics.height()), QPoint(199, 59))), 5);
    }
}
