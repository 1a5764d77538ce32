/*
 * Tests the drawing helpers for manual snapshots. They draw word-wrapped text into a rectangle,
 * measure text and keep its position inside the picture, keep a time stamp in a layered picture
 * that appears only in the composed image, convert BGR colour numbers, keep the text font in the
 * album settings, and convert between BGR frames and QImage. Pictures start black, so anything
 * drawn shows up as lit pixels counted by Lit. TSV_ManualSnapshotPicture takes a base picture
 * first; texts added later go into the shown image, the stamp only into Composed.
 */
#include "Source/Forms/Footage/SV_ManualSnapshotPicture.h"

#include "Source/Base/SV_Settings.h"
#include "Source/Footage/SV_AlbumGallery.h"
#include "Source/Footage/SV_Catalogue.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

// 200 × 100 RGB32 by default, the size the layered picture test expects back from Size.
QImage Black(int width = 200, int height = 100)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::black);
    return picture;
}

// The number of pixels that are not black inside the rectangle.
int Lit(const QImage &picture, const QRect &area)
{
    int lit = 0;
    const QRect inside = area & picture.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            lit += (picture.pixel(x, y) & 0xFFFFFF) != 0;
    return lit;
}

// A pixel size rather than a point size keeps the glyph heights the same on any screen resolution.
TSV_PictureText White(const QString &text, const QRect &rect)
{
    QFont font = QApplication::font();
    font.setPixelSize(14);
    // Aggregate order: text, font, colour, rectangle.
    return {text, font, Qt::white, rect};
}

} // namespace

TEST(SV_ManualSnapshotPicture, TextIsDrawnWordWrappedIntoItsRectangleWithoutClipping)
{
    QImage picture = Black();
    TextDraw(picture, White(QStringLiteral("one two three four"), QRect(10, 10, 60, 80)));
    // The first line lies within the top 20 pixels of the rectangle.
    EXPECT_GT(Lit(picture, QRect(10, 10, 60, 20)), 0);
    // Wrapped onto further lines below the first.
    EXPECT_GT(Lit(picture, QRect(10, 30, 60, 60)), 0);
    // Nothing lies above or left of the rectangle, which starts at (10, 10).
    EXPECT_EQ(Lit(picture, QRect(0, 0, 200, 9)), 0);
    EXPECT_EQ(Lit(picture, QRect(0, 0, 9, 100)), 0);

    // A word longer than the rectangle is not cut at its edge.
    QImage wide = Black();
    TextDraw(wide, White(QStringLiteral("Wwwwwwwwwwwwwwww"), QRect(10, 10, 20, 20)));
    // The rectangle ends at x = 29, so lit pixels from x = 31 on show the word ran past its edge.
    EXPECT_GT(Lit(wide, QRect(31, 10, 160, 20)), 0);

    QImage untouched = Black();
    TextDraw(untouched, White(QString(), QRect(0, 0, 200, 100)));
    // Empty text leaves the image exactly as it was.
    EXPECT_EQ(untouched, Black());
}

TEST(SV_ManualSnapshotPicture, PlacedTextStaysInsideThePicture)
{
    const QSize picture(320, 240);
    QFont font = QApplication::font();
    font.setPixelSize(20);
    // The size is measured within the picture. Even 400 letters stay at most the picture size less
    // TextMargin in each direction.
    const QSize small = TextSizeGet(QStringLiteral("Hi"), font, picture);
    EXPECT_GT(small.width(), 0);
    EXPECT_LT(small.width(), 100);
    const QSize huge = TextSizeGet(QString(400, u'W'), font, picture);
    EXPECT_LE(huge.width(), picture.width() - TextMargin);
    EXPECT_LE(huge.height(), picture.height() - TextMargin);

    // A 100 × 30 text in 320 × 240 may stand at x from 0 to 220 and y from 0 to 210. Negative
    // values become 0, and values past 220 or 210 become those limits; (221, 211) is one past
    // both.
    const QSize text(100, 30);
    const std::pair<QPoint, QPoint> cases[] = {
        {{50, 40}, {50, 40}},   {{-5, 40}, {0, 40}},      {{50, -9}, {50, 0}},
        {{400, 40}, {220, 40}}, {{50, 300}, {50, 210}},   {{220, 210}, {220, 210}},
        {{221, 211}, {220, 210}},
    };
    for (const auto &[wanted, kept] : cases)
        EXPECT_EQ(TextPositionKeep(wanted, text, picture), kept) << wanted.x() << "," << wanted.y();
}

TEST(SV_ManualSnapshotPicture, TheTimeStampIsDrawnOnlyIntoThePictureToSave)
{
    TSV_ManualSnapshotPicture picture;
    // A new picture is empty until a base is set.
    EXPECT_TRUE(picture.Empty());
    picture.BaseSet(Black());
    EXPECT_EQ(picture.Size(), QSize(200, 100));
    picture.TimeStampSet(White(QStringLiteral("05.03.24 15:45:12"), QRect(4, 80, 150, 16)));
    // With a time stamp set, the shown picture is still all black.
    EXPECT_EQ(Lit(picture.Shown(), QRect(0, 0, 200, 100)), 0);
    const QImage saved = picture.Composed();
    EXPECT_GT(Lit(saved, QRect(4, 80, 150, 20)), 0);
    // The stamp starts at y = 80, so rows 0 to 77 stay black with two rows to spare.
    EXPECT_EQ(Lit(saved, QRect(0, 0, 200, 78)), 0);
    // Composing again draws it once more onto the same shown picture, not onto the last result.
    EXPECT_EQ(picture.Composed(), saved);

    // Unlike the stamp, an added text is drawn into the shown picture at once.
    picture.TextAdd(White(QStringLiteral("Rex"), QRect(20, 10, 100, 30)));
    EXPECT_GT(Lit(picture.Shown(), QRect(20, 10, 100, 30)), 0);
    // An empty stamp leaves nothing to add, so the composed picture equals the shown one.
    picture.TimeStampSet({});
    EXPECT_EQ(picture.Composed(), picture.Shown());

    // A new base picture drops texts and time stamp.
    picture.BaseSet(Black(64, 48));
    EXPECT_EQ(Lit(picture.Composed(), QRect(0, 0, 64, 48)), 0);
}

// Red sits in the low byte, e.g. 0x123456 is red 0x56, green 0x34, blue 0x12. Converting the
// colour back must give the same number.
TEST(SV_ManualSnapshotPicture, ColourNumbersAreBlueGreenRed)
{
    const std::pair<int, QColor> cases[] = {
        {0x0000FF, QColor(255, 0, 0)},
        {0x00FF00, QColor(0, 255, 0)},
        {0xFF0000, QColor(0, 0, 255)},
        {0xFFFF00, QColor(0, 255, 255)},
        {0x123456, QColor(0x56, 0x34, 0x12)},
    };
    for (const auto &[number, color] : cases) {
        EXPECT_EQ(ColorFromNumber(number), color) << number;
        EXPECT_EQ(ColorToNumber(color), number) << number;
    }
}

TEST(SV_ManualSnapshotPicture, TextFontRoundTripsThroughTheAlbumSettings)
{
    // Nothing stored: the application's family at the default size in the default aqua.
    TSV_Settings settings;
    TSV_Catalogue fresh(&settings);
    fresh.AlbumGallery().Load();
    const TSV_TextFont defaults = TextFontLoad(fresh.AlbumGallery());
    EXPECT_EQ(defaults.font.family(), QApplication::font().family());
    // The default colour, aqua, is 0xFFFF00 as a colour number.
    EXPECT_EQ(defaults.font.pointSize(), SV_Gallery::TextEditorFontSizeDefault);
    EXPECT_EQ(defaults.color, QColor(0, 255, 255));

    TSV_Catalogue catalogue(&settings);
    TSV_AlbumGallery &gallery = catalogue.AlbumGallery();
    TSV_TextFont font;
    font.font = QApplication::font();
    font.font.setFamily(QStringLiteral("DejaVu Serif"));
    font.font.setPointSize(18);
    font.font.setBold(true);
    font.font.setUnderline(true);
    font.color = QColor(255, 0, 0);
    // Stores family, size, colour and style through the gallery. Bold and underline become one
    // style bitmask.
    TextFontStore(gallery, font);
    EXPECT_EQ(gallery.TextEditorFontStyle(), FontStyleBold | FontStyleUnderline);
    // Red is stored as 0x0000FF, following the blue-green-red rule.
    EXPECT_EQ(settings.ReadInteger(SV_Gallery::Section, SV_Gallery::TextEditorFontColor, 0), 0x0000FF);

    // A new catalogue over the same settings must Load before the font can be read back.
    TSV_Catalogue reloaded(&settings);
    reloaded.AlbumGallery().Load();
    const TSV_TextFont loaded = TextFontLoad(reloaded.AlbumGallery());
    EXPECT_EQ(loaded.font.family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(loaded.font.pointSize(), 18);
    EXPECT_TRUE(loaded.font.bold());
    EXPECT_FALSE(loaded.font.italic());
    EXPECT_TRUE(loaded.font.underline());
    EXPECT_EQ(loaded.color, QColor(255, 0, 0));
}

TEST(SV_ManualSnapshotPicture, FramesAndPicturesKeepTheirColoursBothWays)
{
    // A row holds three bytes per pixel in blue, green, red order.
    TBGRFrame frame;
    frame.SizeSet(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            frame.Row(y)[x * 3] = 200;    // blue
            frame.Row(y)[x * 3 + 1] = 100; // green
            frame.Row(y)[x * 3 + 2] = 10;  // red
        }
    const QImage picture = FramePicture(frame);
    EXPECT_EQ(picture.size(), QSize(5, 3));
    // Pixel (4, 2) reads back as red 10, green 100, blue 200.
    EXPECT_EQ(QColor(picture.pixel(4, 2)), QColor(10, 100, 200));
    const QImage bgr = PictureBGR(picture);
    const TBGRFrameView view = PictureBGRView(bgr);
    EXPECT_EQ(view.width, 5);
    // The view's stride is a multiple of 4 bytes, so rows may carry padding.
    EXPECT_EQ(view.stride % 4, 0);
    // Pixel 4 starts at byte 4 × 3 = 12: byte 12 is its blue and byte 14 its red.
    EXPECT_EQ(view.pixels[view.stride * 2 + 12], 200);
    EXPECT_EQ(view.pixels[view.stride * 2 + 14], 10);
}
