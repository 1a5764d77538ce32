/*
 * Exercises TJPEGDecoder on pictures and damage built by JpegFixtures. Decode sorts input into
 * Decoded, Warning or Failed with a matching text. It picks the smallest decoder scale that covers
 * an asked size, and it refuses a claimed size over the caps, or more than ScansMax scans, before
 * decoding. DecodeFitted asks a callback for the painting size and fills a BGRX frame that is
 * never larger than the picture. Within each test one decoder and one output frame are reused
 * across cases, so every case also shows that an earlier failure leaves the decoder usable and
 * that a failure empties the frame.
 */
#include "Source/Media/JpegDecoder.h"

#include "tests/Source/Media/JpegFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

using namespace JpegFixtures;
using TResult = TJPEGDecoder::TResult;

TEST(TJPEGDecoder, TellsDamageThatKeepsAPictureFromDamageThatLeavesNone)
{
    // Each case names a kind of damage from the fixtures, the result Decode must give for it and
    // the start of its text; an empty text means the verdict must carry none.
    struct Case
    {
        const char *name;
        TDamage damage;
        TResult result;
        const char *text;
    };
    const Case cases[] = {
        {"whole", TDamage::None, TResult::Decoded, ""},
        {"cut in the scan", TDamage::CutInScan, TResult::Warning, "JPEG decoder: Corrupt JPEG data: premature end of data segment"},
        {"cut before the frame", TDamage::CutBeforeFrame, TResult::Failed, "JPEG decoder: JPEG datastream contains no image"},
        {"noise after the frame header", TDamage::Noise, TResult::Failed, "JPEG decoder: "},
    };
    // One 640 x 480 picture is damaged afresh for every case, while the decoder and the frame
    // carry over from one case to the next.
    const QByteArray whole = Picture(640, 480);
    TJPEGDecoder decoder;
    TBGRFrame frame;
    // Twice over: a failure leaves the decoder as good as new.
    for (int round = 0; round < 2; ++round) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            const TJPEGDecoder::TVerdict verdict = decoder.Decode(Damaged(whole, c.damage), frame);
            EXPECT_EQ(verdict.Result, c.result);
            // The noise case fixes only the prefix, so any text after it passes.
            if (*c.text)
                EXPECT_TRUE(verdict.Text.startsWith(QString::fromLatin1(c.text))) << verdict.Text.toStdString();
            else
                EXPECT_TRUE(verdict.Text.isEmpty()) << verdict.Text.toStdString();
            // A warning still counts as decoding: Decodes() is false only for Failed, and only
            // then is the frame emptied, so a picture cut in its scan data still fills it.
            EXPECT_EQ(verdict.Decodes(), c.result != TResult::Failed);
            EXPECT_EQ(frame.Empty(), c.result == TResult::Failed);
        }
    }
}

TEST(TJPEGDecoder, DecodesAtTheSmallestScaleThatCoversTheAskedSize)
{
    struct Case
    {
        QSize atLeast;
        QSize decoded;
    };
    // The picture is 640 x 480, so the decoder's eighths run from 80 x 60 to 640 x 480 in steps of
    // 80 x 60. 321 x 100 is wider than 320 x 240, so 400 x 300 is the first to cover it; a height
    // of 301 passes 300 and gives 480 x 360; an empty size takes the smallest, and 1920 x 1080
    // stops at the whole picture.
    const Case cases[] = {
        {QSize(), QSize(80, 60)},
        {QSize(80, 60), QSize(80, 60)},
        {QSize(320, 240), QSize(320, 240)},
        {QSize(321, 100), QSize(400, 300)},
        {QSize(100, 301), QSize(480, 360)},
        {QSize(640, 480), QSize(640, 480)},
        {QSize(1920, 1080), QSize(640, 480)},
    };
    const QByteArray jpeg = Picture(640, 480);
    TJPEGDecoder decoder;
    TBGRFrame frame;
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(c.atLeast.width()).arg(c.atLeast.height()).toStdString());
        ASSERT_EQ(decoder.Decode(jpeg, frame, c.atLeast).Result, TResult::Decoded);
        EXPECT_EQ(QSize(frame.Width(), frame.Height()), c.decoded);
        // Rows are padded as TBGRFrame lays them out for that width, not packed at three bytes a
        // pixel.
        EXPECT_EQ(frame.Stride(), TBGRFrame::StrideFor(frame.Width()));
    }
}

TEST(TJPEGDecoder, RefusesAClaimedSizeOverTheCapsBeforeDecoding)
{
    QByteArray jpeg = Picture(64, 48);
    // The first FF C0 marker starts the frame header; a two-byte length and a one-byte precision
    // follow it, so the height sits big-endian at +5 and +6 and the width at +7 and +8.
    const qsizetype frame = MarkerAt(jpeg, 0xC0);
    // Height and width of the frame header: 20000 x 20000.
    jpeg[frame + 5] = char(0x4E);
    jpeg[frame + 6] = char(0x20);
    jpeg[frame + 7] = char(0x4E);
    jpeg[frame + 8] = char(0x20);
    TJPEGDecoder decoder;
    TBGRFrame decoded;
    const TJPEGDecoder::TVerdict verdict = decoder.Decode(jpeg, decoded);
    EXPECT_EQ(verdict.Result, TResult::Failed);
    // 20000 is over the 16384 a side cap, so the header alone settles the refusal and the frame
    // stays empty.
    EXPECT_EQ(verdict.Text, QStringLiteral("JPEG decoder: the picture is 20000 x 20000 pixels; at most 16384 a side and 64 "
                                           "megapixels are accepted"));
    EXPECT_TRUE(decoded.Empty());
}

TEST(TJPEGDecoder, RefusesAPictureOfMoreScansThanItAcceptsInEachDecode)
{
    const QString refusal = QStringLiteral("JPEG decoder: the picture has more than 100 scans; at most 100 are accepted");
    struct Case
    {
        int scans;
        bool accepted;
    };
    // ScansMax is the last count accepted; one more is refused, and the refusal text names 100.
    const Case cases[] = {
        {10, true},
        {TJPEGDecoder::ScansMax, true},
        {TJPEGDecoder::ScansMax + 1, false},
        {1000, false},
    };
    TJPEGDecoder decoder;
    for (const Case &c : cases) {
        const QByteArray jpeg = ManyScans(320, 240, c.scans);
        struct Path
        {
            const char *name;
            std::function<TJPEGDecoder::TVerdict()> decode;
        };
        TBGRFrame frame;
        TBGRXFrame painted;
        // The same file goes through three entry points: Decode with no size, Decode asking for
        // the whole picture, and DecodeFitted painting 200 x 150. Each must accept or refuse it
        // alike.
        const Path paths[] = {
            {"the check", [&] { return decoder.Decode(jpeg, frame); }},
            {"the full picture", [&] { return decoder.Decode(jpeg, frame, QSize(320, 240)); }},
            {"the pane", [&] { return decoder.DecodeFitted(jpeg, painted, [](QSize) { return QSize(200, 150); }); }},
        };
        for (const Path &path : paths) {
            SCOPED_TRACE(QStringLiteral("%1 scans, %2").arg(c.scans).arg(QLatin1String(path.name)).toStdString());
            const TJPEGDecoder::TVerdict verdict = path.decode();
            EXPECT_EQ(verdict.Decodes(), c.accepted);
            if (!c.accepted) {
                EXPECT_EQ(verdict.Text, refusal);
            }
        }
        EXPECT_EQ(frame.Empty(), !c.accepted);
        EXPECT_EQ(painted.Empty(), !c.accepted);
    }
    // A refusal leaves the decoder as good as new.
    TBGRFrame frame;
    EXPECT_EQ(decoder.Decode(Picture(64, 48), frame).Result, TResult::Decoded);
}

TEST(TJPEGDecoder, DecodesForPaintingAtTheFittedSizeNeverEnlargedWithTheColoursOfAFullDecode)
{
    // A smooth picture, so that a pixel's neighbours differ by less than the decoders do.
    TBGRFrame source;
    // Blue rises from 0 to 255 across the 640 columns and green across the 480 rows (x 639 gives
    // 639 * 255 / 639 = 255), while red stays at 128.
    source.SizeSet(640, 480);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            std::uint8_t *pixel = source.Row(y) + x * 3;
            pixel[0] = std::uint8_t(x * 255 / 639);
            pixel[1] = std::uint8_t(y * 255 / 479);
            pixel[2] = 128;
        }
    }
    TJPEGImage image;
    image.Assign(source.View());
    const QByteArray jpeg = image.Data();
    TJPEGDecoder decoder;
    TBGRFrame full;
    // This full decode is the reference that every fitted painting is measured against.
    ASSERT_EQ(decoder.Decode(jpeg, full, QSize(640, 480)).Result, TResult::Decoded);

    struct Case
    {
        QSize fitted;
        QSize painted;
    };
    const Case cases[] = {
        {QSize(640, 480), QSize(640, 480)}, // the whole picture
        {QSize(320, 240), QSize(320, 240)}, // a half as the decoder gives it
        {QSize(326, 244), QSize(320, 240)}, // a little larger than a half: the half, not enlarged
        {QSize(660, 495), QSize(640, 480)}, // larger than the picture: the whole picture, not enlarged
        {QSize(1280, 960), QSize(640, 480)},
        {QSize(100, 75), QSize(100, 75)},   // a quarter reduced
        {QSize(), QSize(80, 60)},           // nothing to fit: the smallest picture
    };
    TBGRXFrame frame;
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(c.fitted.width()).arg(c.fitted.height()).toStdString());
        QSize asked;
        const TJPEGDecoder::TVerdict verdict = decoder.DecodeFitted(jpeg, frame, [&](QSize picture) {
            asked = picture;
            return c.fitted;
        });
        ASSERT_EQ(verdict.Result, TResult::Decoded);
        // In every case the callback is handed the picture's own 640 x 480, whatever size it
        // returns.
        EXPECT_EQ(asked, QSize(640, 480));
        ASSERT_EQ(QSize(frame.width, frame.height), c.painted);
        int worst = 0;
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x) {
                const std::uint8_t *pixel = frame.pixels.data() + y * frame.Stride() + x * 4;
                // Each painted pixel is compared with the nearest pixel of the full decode. At 320
                // x 240, x 10 and y 10 map to column 20 and row 20, at three bytes a pixel there
                // against four in the painted frame.
                const std::uint8_t *original = full.Row(y * 480 / frame.height) + (x * 640 / frame.width) * 3;
                for (int channel = 0; channel < 3; ++channel)
                    worst = std::max(worst, std::abs(int(pixel[channel]) - int(original[channel])));
                // The fourth byte of each painted pixel must be 255.
                ASSERT_EQ(pixel[3], 255) << x << "," << y;
            }
        }
        // Scaled decoding and reduction shift colours a little, so up to 8 per channel is allowed.
        // The smooth gradient keeps the nearest-pixel mapping from adding more.
        EXPECT_LE(worst, 8);
    }
    const auto same = [](QSize picture) { return picture; };
    // A failed fitted decode empties the frame that still held the last painted picture.
    EXPECT_FALSE(decoder.DecodeFitted(Damaged(jpeg, TDamage::CutBeforeFrame), frame, same).Decodes());
    EXPECT_TRUE(frame.Empty());
}
