/*
 * Checks TJPEGImage from both ends. It covers encoding a BGR view of any stride, quality bounds,
 * loading from bytes or from a stream position with the bytes kept as given, and refusing a header
 * that claims too many pixels, a file without scan data or one with more scans than
 * TJPEGDecoder::ScansMax. It also covers full and scaled decoding into TBGRFrame. TBGRFrame's
 * Share is tested as well: it reads another buffer in place until the first write copies it. The
 * helpers paint red rows over blue, test a pixel against loose colour bounds that survive lossy
 * coding, and forge the frame header's size.
 */
#include "Source/Media/JpegDecoder.h"
#include "Source/Media/JpegImage.h"
#include "tests/Source/Media/JpegFixtures.h"

#include "xuLib/Common/StringStreamEx.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Red rows on top, blue below.
TBGRFrame RedTopFrame(int width, int height, int redRows)
{
    // Pixels are written as B, G, R through Row, leaving any bytes past width * 3 in each row
    // untouched.
    TBGRFrame frame;
    frame.SizeSet(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t *pixel = frame.Row(y) + x * 3;
            const bool red = y < redRows;
            pixel[0] = red ? 0 : 255; // B
            pixel[1] = 0;             // G
            pixel[2] = red ? 255 : 0; // R
        }
    return frame;
}

bool IsRed(const std::uint8_t *pixel)
{
    // The bounds are loose because the round trip is lossy: red needs R over 200 with G and B
    // under 60.
    return pixel[2] > 200 && pixel[0] < 60 && pixel[1] < 60;
}

bool IsBlue(const std::uint8_t *pixel)
{
    return pixel[0] > 200 && pixel[2] < 60 && pixel[1] < 60;
}

// The picture with the size in its frame header (SOF0) replaced: a few hundred bytes that claim
// any size.
QByteArray WithClaimedSize(QByteArray jpeg, int width, int height)
{
    // Only the first FF C0 header is changed; a file without one, or one too short to hold the
    // bytes up to +8, gives an empty array.
    const qsizetype frame = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    if (frame < 0 || frame + 9 > jpeg.size())
        return QByteArray();
    // Marker, length (2), precision (1), height (2), width (2).
    jpeg[frame + 5] = char(height >> 8);
    jpeg[frame + 6] = char(height & 0xFF);
    jpeg[frame + 7] = char(width >> 8);
    jpeg[frame + 8] = char(width & 0xFF);
    return jpeg;
}

} // namespace

TEST(JpegImage, RedTopRowStaysOnTopThroughEncodeAndDecode)
{
    // An odd width gives a padded stride on both sides.
    const TBGRFrame frame = RedTopFrame(63, 48, 16);
    TJPEGImage image;
    image.CompressionQualitySet(50);
    image.Assign(frame.View());
    ASSERT_FALSE(image.Empty());
    EXPECT_EQ(image.Width(), 63);
    EXPECT_EQ(image.Height(), 48);
    EXPECT_TRUE(image.Data().startsWith("\xFF\xD8"));

    TBGRFrame decoded;
    image.DecodeTo(decoded);
    ASSERT_EQ(decoded.Width(), 63);
    ASSERT_EQ(decoded.Height(), 48);
    // 63 pixels take 189 bytes, which are padded to the next multiple of 4: 192.
    EXPECT_EQ(decoded.Stride(), 192);
    // Left edge, middle and right edge of the top (red) and bottom (blue) rows.
    for (int x : {0, 31, 62}) {
        EXPECT_TRUE(IsRed(decoded.Row(0) + x * 3)) << "top row, x " << x;
        EXPECT_TRUE(IsBlue(decoded.Row(47) + x * 3)) << "bottom row, x " << x;
    }
}

TEST(JpegImage, EncodesFromAForeignStride)
{
    // A view whose rows are wider than the picture (a capture buffer's padding).
    const TBGRFrame source = RedTopFrame(16, 16, 8);
    // Rows of 64 bytes, of which 48 (16 pixels times 3) carry the picture; the other 16 are filler
    // that must be skipped through the stride.
    std::vector<std::uint8_t> padded(std::size_t(64) * 16, 0x77);
    for (int y = 0; y < 16; ++y)
        std::memcpy(padded.data() + y * 64, source.Row(y), 48);
    TJPEGImage image;
    // The view is pixels, width, height and stride.
    image.Assign({padded.data(), 16, 16, 64});
    TBGRFrame decoded;
    image.DecodeTo(decoded);
    EXPECT_TRUE(IsRed(decoded.Row(0)));
    // 45 is the byte offset of pixel 15, the last in the bottom row.
    EXPECT_TRUE(IsBlue(decoded.Row(15) + 45));
}

TEST(JpegImage, QualityChangesTheSize)
{
    TBGRFrame frame;
    frame.SizeSet(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 192; ++x)
            frame.Row(y)[x] = std::uint8_t((x * 13 + y * 29) ^ (x * y));
    TJPEGImage low;
    low.CompressionQualitySet(10);
    low.Assign(frame.View());
    TJPEGImage high;
    high.CompressionQualitySet(95);
    high.Assign(frame.View());
    EXPECT_LT(low.Data().size(), high.Data().size());
}

TEST(JpegImage, Errors)
{
    TJPEGImage image;
    EXPECT_EQ(image.CompressionQuality(), TJPEGImage::DefaultQuality);
    // Both 0 and 101 throw. Each failure below leaves the image empty, as the last check confirms.
    EXPECT_THROW(image.CompressionQualitySet(0), EJPEG);
    EXPECT_THROW(image.CompressionQualitySet(101), EJPEG);
    EXPECT_THROW(image.Assign(TBGRFrameView{}), EJPEG);
    TBGRFrame frame;
    EXPECT_THROW(image.DecodeTo(frame), EJPEG);
    EXPECT_THROW(image.LoadFromBytes(QByteArray("not a picture")), EJPEG);
    EXPECT_THROW(image.LoadFromBytes(QByteArray()), EJPEG);
    EXPECT_TRUE(image.Empty());
}

TEST(JpegImage, StreamsKeepTheBytesAsTheyAre)
{
    TJPEGImage source;
    source.Assign(RedTopFrame(8, 8, 4).View());
    // Bytes after the end-of-image marker stay with the image and do not disturb decoding.
    const QByteArray withTail = source.Data() + QByteArray(40, 'x');
    // The stream starts with four foreign bytes. Loading from position 4 must take the rest
    // unchanged, tail included, and saving must write exactly those bytes back.
    TStringStreamEx stream(QByteArray("head") + withTail);
    stream.SetPosition(4);
    TJPEGImage loaded;
    loaded.LoadFromStream(stream);
    EXPECT_EQ(loaded.Data(), withTail);
    EXPECT_EQ(loaded.Width(), 8);
    TBGRFrame decoded;
    loaded.DecodeTo(decoded);
    EXPECT_TRUE(IsRed(decoded.Row(0)));

    TStringStreamEx out;
    loaded.SaveToStream(out);
    EXPECT_EQ(out.DataString(), withTail);
}

TEST(JpegImage, OversizedPictureIsRefusedFromItsHeader)
{
    TJPEGImage tiny;
    tiny.Assign(RedTopFrame(8, 8, 4).View());
    // The caps are 16384 a side and 64,000,000 pixels, both inclusive: 16384 x 3906 = 63,995,904
    // and 8000 x 8000 = 64,000,000 pass, while 16384 x 3907 = 64,012,288 and 8001 x 8000 =
    // 64,008,000 fail.
    const struct
    {
        int width, height;
        bool accepted;
    } cases[] = {
        {65535, 65535, false}, {16385, 8, false},  {8, 16385, false},   {16384, 3907, false},
        {8001, 8000, false},   {16384, 8, true},   {16384, 3906, true}, {8000, 8000, true},
        {640, 480, true},
    };
    for (const auto &c : cases) {
        const QByteArray bytes = WithClaimedSize(tiny.Data(), c.width, c.height);
        // The forged file stays under 1 KiB, so acceptance or refusal rests on the claimed size
        // alone.
        ASSERT_LT(bytes.size(), 1024);
        TJPEGImage image;
        TStringStreamEx stream(bytes);
        if (c.accepted) {
            image.LoadFromStream(stream);
            EXPECT_EQ(image.Width(), c.width);
            EXPECT_EQ(image.Height(), c.height);
            continue;
        }
        try {
            image.LoadFromStream(stream);
            ADD_FAILURE() << c.width << " x " << c.height << " was taken";
        } catch (const EJPEG &e) {
            EXPECT_EQ(e.message(), QStringLiteral("JPEG decoder: the picture is %1 x %2 pixels; at most 16384 a side "
                                                  "and 64 megapixels are accepted")
                                       .arg(c.width)
                                       .arg(c.height));
        }
        // A refused load leaves nothing behind: the image is empty with width 0.
        EXPECT_TRUE(image.Empty());
        EXPECT_EQ(image.Width(), 0);
    }
}

TEST(JpegImage, APictureOfMoreScansThanTheDecoderAcceptsIsRefusedWithTheReason)
{
    struct Case
    {
        int scans;
        bool accepted;
    };
    const Case cases[] = {{TJPEGDecoder::ScansMax, true}, {TJPEGDecoder::ScansMax + 1, false}, {1000, false}};
    for (const Case &c : cases) {
        TJPEGImage image;
        // Loading does not count scans, so even 1000 scans load here; the refusal comes from each
        // decode path.
        image.LoadFromBytes(JpegFixtures::ManyScans(320, 240, c.scans));
        // Full size, one eighth, and the scale within a quarter of the pixels: all three must give
        // the same refusal.
        const std::function<void(TBGRFrame &)> decodes[] = {
            [&](TBGRFrame &frame) { image.DecodeTo(frame); },
            [&](TBGRFrame &frame) { image.DecodeScaledTo(frame, {1, 8}); },
            [&](TBGRFrame &frame) { image.DecodeScaledTo(frame, image.ScaleWithin(320 * 240 / 4)); },
        };
        for (const auto &decode : decodes) {
            SCOPED_TRACE(c.scans);
            TBGRFrame frame;
            if (c.accepted) {
                decode(frame);
                EXPECT_FALSE(frame.Empty());
                continue;
            }
            try {
                decode(frame);
                ADD_FAILURE() << "a picture of " << c.scans << " scans was decoded";
            } catch (const EJPEG &e) {
                EXPECT_EQ(e.message(),
                          QStringLiteral("JPEG decoder: the picture has more than 100 scans; at most 100 are accepted"));
            }
        }
    }
}

TEST(JpegImage, AFailedPictureDoesNotSpoilTheNextOne)
{
    TJPEGImage good;
    good.Assign(RedTopFrame(8, 8, 4).View());
    // The second input is cut four bytes into the frame header, after its marker and length, so no
    // size is ever read.
    const QByteArray broken[] = {QByteArray("not a picture"), good.Data().left(good.Data().indexOf("\xFF\xC0") + 4)};
    for (const QByteArray &bytes : broken) {
        TJPEGImage image;
        EXPECT_THROW(image.LoadFromBytes(bytes), EJPEG);
        // The same object loads a good picture right after the failure.
        image.LoadFromBytes(good.Data());
        EXPECT_EQ(image.Width(), 8);
    }
}

TEST(TBGRFrame, SharedPixelsAreReadInPlaceAndCopiedOnTheFirstWrite)
{
    const TBGRFrame source = RedTopFrame(6, 4, 2);
    auto keeper = std::make_shared<int>(0);
    TBGRFrame frame;
    // Share points the frame at the source's pixels and holds the keeper, hence the use count of
    // 2.
    frame.Share(source.View(), keeper);
    EXPECT_TRUE(frame.Shared());
    EXPECT_EQ(frame.View().pixels, source.Pixels());
    EXPECT_EQ(keeper.use_count(), 2);

    // Writing through Row copies the pixels first and lets the keeper go. Row 3 is blue, so the
    // source's first byte there stays 255.
    frame.Row(3)[0] = 7;
    EXPECT_FALSE(frame.Shared());
    EXPECT_EQ(keeper.use_count(), 1);
    EXPECT_NE(frame.View().pixels, source.Pixels());
    EXPECT_EQ(frame.Row(3)[0], 7);
    EXPECT_EQ(source.Row(3)[0], 255);
    EXPECT_TRUE(IsRed(frame.Row(0)));

    // Rows not padded to 4 bytes are copied.
    const std::uint8_t packed[2 * 3 * 2] = {};
    TBGRFrame copied;
    // Rows of 6 bytes are not a multiple of 4, so Share copies them into rows of 8 and does not
    // hold the keeper.
    copied.Share(TBGRFrameView{packed, 2, 2, 6}, keeper);
    EXPECT_FALSE(copied.Shared());
    EXPECT_EQ(copied.Stride(), 8);
    EXPECT_EQ(keeper.use_count(), 1);

    frame.Share(source.View(), keeper);
    // Assign over a shared frame copies as well and releases the keeper.
    frame.Assign(source.View());
    EXPECT_FALSE(frame.Shared());
    EXPECT_EQ(keeper.use_count(), 1);
    EXPECT_TRUE(IsRed(frame.Row(1)));
    EXPECT_TRUE(IsBlue(frame.Row(2)));
}

TEST(JpegImage, APictureWithNoScanDataIsRefused)
{
    TJPEGImage good;
    good.Assign(RedTopFrame(16, 16, 8).View());
    const QByteArray &bytes = good.Data();
    const qsizetype scan = bytes.indexOf(QByteArray("\xFF\xDA", 2));
    ASSERT_GT(scan, 0);
    // The scan header's length counts its own two bytes, so scan + 2 + length is where the scan
    // data begins.
    const qsizetype data = scan + 2 + ((quint8(bytes[scan + 2]) << 8) | quint8(bytes[scan + 3]));
    const QByteArray end("\xFF\xD9", 2);
    const QString noScanData = QStringLiteral("JPEG decoder: the picture holds no scan data");
    // One byte of scan data is enough to load. No scan data, or a marker straight after the scan
    // header, gives the fixed text. Headers with no scan at all get the decoder's own text, which
    // is not checked.
    const struct
    {
        const char *name;
        QByteArray bytes;
        bool accepted;
        QString error; // empty: the decoder's own
    } cases[] = {
        {"the whole picture", bytes, true, QString()},
        {"cut after the first byte of scan data", bytes.left(data + 1), true, QString()},
        {"cut after the scan header", bytes.left(data), false, noScanData},
        {"the scan header and the end of image", bytes.left(data) + end, false, noScanData},
        {"the scan header and a marker", bytes.left(data) + QByteArray("\xFF\xC4", 2) + bytes.mid(data), false, noScanData},
        {"the headers without a scan", bytes.left(scan) + end, false, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TJPEGImage image;
        if (c.accepted) {
            image.LoadFromBytes(c.bytes);
            EXPECT_EQ(image.Width(), 16);
            continue;
        }
        try {
            image.LoadFromBytes(c.bytes);
            ADD_FAILURE() << "taken";
        } catch (const EJPEG &e) {
            if (!c.error.isEmpty()) {
                EXPECT_EQ(e.message(), c.error);
            }
        }
        EXPECT_TRUE(image.Empty());
    }
}

TEST(JpegImage, ScaledDecodingMakesOnlyTheScaledPicture)
{
    TJPEGImage image;
    image.Assign(RedTopFrame(640, 480, 240).View());
    // Scales are eighths of 640 x 480. Covering picks the smallest scale not under the size: 161
    // wide passes 160, so three eighths, 240 x 180. Within picks the largest not over the count:
    // one pixel short of 307,200 drops to seven eighths, 560 x 420 = 235,200.
    const struct
    {
        const char *name;
        TJPEGScale scale;
        int width, height;
    } cases[] = {
        {"covering 1 x 1", image.ScaleCovering(1, 1), 80, 60},
        {"covering 160 x 120", image.ScaleCovering(160, 120), 160, 120},
        {"covering 161 x 120", image.ScaleCovering(161, 120), 240, 180},
        {"covering 640 x 480", image.ScaleCovering(640, 480), 640, 480},
        {"covering more than the picture", image.ScaleCovering(2000, 2000), 640, 480},
        {"within all pixels", image.ScaleWithin(640 * 480), 640, 480},
        {"within one pixel less", image.ScaleWithin(640 * 480 - 1), 560, 420},
        {"within 320 x 240", image.ScaleWithin(320 * 240), 320, 240},
        {"within one pixel", image.ScaleWithin(1), 80, 60},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TBGRFrame frame;
        image.DecodeScaledTo(frame, c.scale);
        EXPECT_EQ(frame.Width(), c.width);
        EXPECT_EQ(frame.Height(), c.height);
        EXPECT_EQ(frame.Stride(), TBGRFrame::StrideFor(c.width));
        // Red stays at the top and blue at the bottom at every scale.
        EXPECT_TRUE(IsRed(frame.Row(0)));
        EXPECT_TRUE(IsBlue(frame.Row(frame.Height() - 1)));
    }
    TBGRFrame frame;
    // Both scales, {2, 1} above one and {0, 8} at zero, throw.
    EXPECT_THROW(image.DecodeScaledTo(frame, {2, 1}), EJPEG);
    EXPECT_THROW(image.DecodeScaledTo(frame, {0, 8}), EJPEG);

    // A picture that claims 8000 x 8000 costs its eighth, whatever its data.
    TJPEGImage claimed;
    claimed.LoadFromBytes(WithClaimedSize(image.Data(), 8000, 8000));
    claimed.DecodeScaledTo(frame, claimed.ScaleCovering(160, 120));
    // Even the smallest scale of 8000 covers 160 x 120, so 8000 / 8 = 1000 each way, though the
    // data behind it is only 640 x 480.
    EXPECT_EQ(frame.Width(), 1000);
    EXPECT_EQ(frame.Height(), 1000);
}
