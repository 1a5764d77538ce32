/*
 * Tests the SV_JpegPicture functions that put a JPEG on a QLabel from a byte string, from a stream
 * at its current position, or from a named resource. Helpers make one-colour JPEGs through
 * TJPEGImage and patch the size in the frame header, so the tests can check the decoded size and
 * colour. They also check that a picture claiming too large a size, or bytes that are no JPEG,
 * raise EJPEG and leave the label's picture in place.
 */
#include "Source/Controls/SV_JpegPicture.h"

#include "Source/Media/JpegImage.h"
#include "xuLib/Common/StringStreamEx.h"

#include <QLabel>
#include <QPixmap>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A small JPEG of one colour (BGR).
QByteArray JpegMake(int width, int height, std::uint8_t blue, std::uint8_t green, std::uint8_t red)
{
    TBGRFrame frame;
    frame.SizeSet(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Each pixel takes three bytes, stored blue, green, red.
            std::uint8_t *pixel = frame.Row(y) + x * 3;
            pixel[0] = blue;
            pixel[1] = green;
            pixel[2] = red;
        }
    TJPEGImage jpeg;
    jpeg.Assign(frame.View());
    return jpeg.Data();
}

// The JPEG with the size in its frame header replaced: the header claims what the data does not hold.
QByteArray SizeClaimed(QByteArray jpeg, int width, int height)
{
    // FF C0 starts the baseline frame header; a two-byte length and a precision byte follow the
    // marker, so the height sits big-endian at +5 and +6 and the width at +7 and +8. A missing
    // marker (-1) fails the check.
    const qsizetype marker = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    EXPECT_GT(marker, 0);
    jpeg[marker + 5] = char(height >> 8);
    jpeg[marker + 6] = char(height & 0xFF);
    jpeg[marker + 7] = char(width >> 8);
    jpeg[marker + 8] = char(width & 0xFF);
    return jpeg;
}

QColor PictureColor(const QLabel &control)
{
    const QImage picture = control.pixmap().toImage();
    return picture.pixelColor(picture.width() / 2, picture.height() / 2);
}

bool Near(const QColor &a, const QColor &b)
{
    // JPEG encoding is lossy, so colours are compared with a tolerance of 3 per channel.
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 && std::abs(a.blue() - b.blue()) <= 3;
}

} // namespace

TEST(SV_JpegPicture, PicturesComeFromStringsStreamsAndResources)
{
    QLabel control;
    // 200 goes in as the red byte, so the label's centre should come out as QColor(200, 0, 0).
    JpegStringToImage(&control, JpegMake(16, 8, 0, 0, 200));
    EXPECT_EQ(control.pixmap().size(), QSize(16, 8));
    EXPECT_TRUE(Near(PictureColor(control), QColor(200, 0, 0)));

    TStringStreamEx stream(QByteArray("skip") + JpegMake(8, 8, 200, 0, 0));
    // The four bytes before the JPEG are skipped by the position, showing that decoding starts
    // where the stream stands; blue 200 comes out as QColor(0, 0, 200).
    stream.SetPosition(4);
    JpegStreamToImage(&control, stream);
    EXPECT_EQ(control.pixmap().size(), QSize(8, 8));
    EXPECT_TRUE(Near(PictureColor(control), QColor(0, 0, 200)));

    JpegResourceToImage(&control, QStringLiteral("LOGO_PREVIEW_WINDOW"));
    EXPECT_EQ(control.pixmap().size(), QSize(150, 40));
}

TEST(SV_JpegPicture, OversizedOrBrokenPicturesAreRefusedBeforeDecoding)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QString error;
    };
    const QByteArray small = JpegMake(16, 16, 10, 20, 30);
    const auto tooLarge = [](const char *size) {
        return QStringLiteral("JPEG decoder: the picture is %1 pixels; at most 16384 a side and 64 megapixels are accepted")
            .arg(QString::fromLatin1(size));
    };
    // 16384 x 4000 keeps within the side limit but is 65,536,000 pixels, so it fails on area
    // alone; the non-JPEG and empty cases only need to raise EJPEG, with any message.
    const Case cases[] = {
        {"65535 a side", SizeClaimed(small, 65535, 65535), tooLarge("65535 x 65535")},
        {"one pixel too wide", SizeClaimed(small, 16385, 1), tooLarge("16385 x 1")},
        {"over 64 megapixels", SizeClaimed(small, 16384, 4000), tooLarge("16384 x 4000")},
        {"no JPEG", QByteArray("GIF89a"), QString()},
        {"empty", QByteArray(), QString()},
    };
    QLabel control;
    // A valid 16 x 16 picture goes on first, so each refused case can show that the label's pixmap
    // is untouched.
    JpegStringToImage(&control, small);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            JpegStringToImage(&control, c.bytes);
            ADD_FAILURE() << "accepted";
        } catch (const EJPEG &e) {
            if (!c.error.isEmpty()) {
                EXPECT_EQ(e.message(), c.error);
            }
        }
        // The control keeps its picture.
        EXPECT_EQ(control.pixmap().size(), QSize(16, 16));
    }
}

TEST(SV_JpegPicture, MissingResourceIsNamed)
{
    QLabel control;
    try {
        JpegResourceToImage(&control, QStringLiteral("NoSuchPicture"));
        ADD_FAILURE() << "loaded";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("The resource \"NoSuchPicture\" is missing"));
    }
}
