/*
 * Feeds hand-built 24-bit frames to TSV_MotionDetector and TSV_MotionDetector_EA, either directly
 * through OnFrame or through a sample grabber in a GStreamer pipeline. It then checks the
 * changed-pixel count, the level, the start and end of motion, blasts, calibration, preview copies
 * and the loading of settings. A fake clock, stepped with Advance, lets the quiet-time tests move
 * time without waiting. Motion changes and blasts are recorded by handlers and awaited with
 * EventWait. Each test builds its own detector, clock and frames, so no state passes from one test
 * to the next.
 */
#include "Source/Engine/SV_MotionDetector.h"

#include "Source/Base/SV_Settings.h"
#include "Source/Footage/SV_Catalogue.h"
#include "tests/Components/DirectShow/DS_TestGraph.h"
#include "tests/Components/DirectShow/DS_TestSupport.h"
#include "tests/Source/Engine/FakeMotionClock.h"
#include "tests/support/EventWait.h"
#include "tests/support/FootageTree.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WarningCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Every fake clock here starts at the same fixed moment through this shorthand.
QDateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int msec = 0)
{
    return FootageTree::at(year, month, day, hour, minute, second, msec);
}

// A frame of the given size and depth, rows padded to 4 bytes, every byte `value`.
struct Frame
{
    // Rows are padded to a multiple of 4 bytes. 13 pixels at 24 bits give 39 bytes, and (39 + 3) &
    // ~3 gives a stride of 40; 10 pixels give 30 bytes, rounded up to 32. The buffer is stride ×
    // height bytes, padding included, with every byte set to value.
    Frame(int width, int height, std::uint8_t value = 100, int bits = 24)
        : stride((width * bits / 8 + 3) & ~3), pixels(std::size_t(stride) * std::size_t(height), value)
    {
        header.biSize = sizeof(BITMAPINFOHEADER);
        header.biWidth = width;
        header.biHeight = height;
        header.biPlanes = 1;
        header.biBitCount = std::uint16_t(bits);
        // biSizeImage is the padded length at construction. Tests that resize pixels afterwards do
        // not update it, so the header and the length Feed passes then disagree.
        header.biSizeImage = std::uint32_t(pixels.size());
    }

    // Pixel n counted row by row.
    std::uint8_t *Pixel(int n) { return pixels.data() + std::size_t(n / header.biWidth) * stride + 3 * (n % header.biWidth); }
    // Writes blue, green and red in that byte order through Pixel, which assumes 3 bytes a pixel
    // whatever biBitCount says. In a 10-pixel-wide frame, pixel 42 sits at row 4, column 2, at
    // offset 4 × 32 + 6 = 134. Arguments are truncated to a byte, so the cases keep base plus
    // offset between 0 and 255.
    void Set(int n, int blue, int green, int red)
    {
        std::uint8_t *pixel = Pixel(n);
        pixel[0] = std::uint8_t(blue);
        pixel[1] = std::uint8_t(green);
        pixel[2] = std::uint8_t(red);
    }

    BITMAPINFOHEADER header{};
    // Bytes from the start of one row to the next, padding included.
    int stride;
    std::vector<std::uint8_t> pixels;
};

// Passes the buffer length apart from the header, so a test can give the detector a length that
// does not fit the header.
void Feed(TSV_MotionDetector &detector, const Frame &frame)
{
    detector.OnFrame(frame.header, frame.pixels.data(), frame.pixels.size());
}

// An enabled detector of either kind on a fake clock, logging into a temporary footage root, fed
// with 10 x 10 frames so that a level is the number of pixels that changed.
template <class Detector = TSV_MotionDetector>
struct Fixture
{
    // The footage root is a fresh temporary folder. The handlers check that the detector names
    // itself as sender, then record each motion change and count each blast. The all-black frame
    // fed last has level 0 and is the reference the first Level call is compared with.
    Fixture()
    {
        catalogue.RootValueSet(TestEnvironment::newFolder(QStringLiteral("footage")));
        detector.CatalogueSet(&catalogue);
        detector.MotionChangedHandlerSet([this](TSV_MotionDetector *sender, bool motion) {
            EXPECT_EQ(sender, &detector);
            deliveries.push_back(motion);
        });
        detector.MotionBlastHandlerSet([this](TSV_MotionDetector *sender) {
            EXPECT_EQ(sender, &detector);
            ++blasts;
        });
        detector.EnabledSet(true);
        Feed(detector, frame);
    }

    // The next frame, with the first `level` pixels changed from the frame before.
    std::uint8_t Level(int level)
    {
        // Toggles each of the first `level` pixels between 0 and 200 on all three channels, so
        // each differs from the frame before by 200, far above the default pixel threshold of 9.
        // With 100 pixels the level equals the count: Level(3) then Level(2) turns pixels 0 to 2
        // white, then pixels 0 and 1 black again.
        for (int n = 0; n < level; ++n) {
            const std::uint8_t value = frame.Pixel(n)[0] == 0 ? 200 : 0;
            frame.Set(n, value, value, value);
        }
        Feed(detector, frame);
        // Read right after the feed, so the level belongs to this frame.
        return detector.LevelGet();
    }

    bool DeliveredAre(const std::vector<bool> &expected)
    {
        // Deliveries come through the handler, so this polls with EventWait::Until instead of
        // comparing once; false means the sequence never matched in time.
        return EventWait::Until([&] { return deliveries == expected; });
    }

    // Declared before detector, so the clock exists when the detector takes its address and is
    // destroyed after it.
    FakeMotionClock clock{at(2024, 5, 6, 9)};
    TSV_Catalogue catalogue{nullptr};
    Detector detector{nullptr, nullptr, &clock};
    // 10 × 10 and all black: 100 pixels, so one changed pixel is one percent.
    Frame frame{10, 10, 0};
    std::vector<bool> deliveries;
    // Incremented by the blast handler.
    int blasts = 0;
};

} // namespace

TEST(TSV_MotionDetector, LevelIsTheTruncatedPercentageOfChangedPixels)
{
    // Each case builds a previous frame of the uniform value base and a current one whose first
    // `changed` pixels get base plus the blue, green and red offsets; changedPixels and level are
    // what the second frame should give.
    struct Case
    {
        const char *what;
        // In the odd-width case, rows of 39 bytes are padded to 40 and all 91 pixels count, so the
        // padding bytes are never taken for pixels.
        int width, height;
        // With PDM 1 a pixel counts when every channel differs by more than threshold. Offsets of
        // 10, -10 and 10 over 9 count; a channel at exactly 9, or a red change of 5, does not. A
        // threshold of -1 counts even unchanged pixels, and 255 counts none.
        int pdm, threshold;
        int base, changed;
        int blue, green, red;
        std::uint32_t changedPixels;
        // Level is changed × 100 / total, truncated: 768 of 76800 is exactly 1, 767 gives 0.998
        // and so 0, and 600 of 1200 gives 50.
        int level;
    };
    // With PDM 0 the cases fit a pixel counting once its squared distance reaches (threshold +
    // 1)². At threshold 9, 6² + 8² = 100 counts, while 99 and 97 do not. 255 on each channel gives
    // 195075, which reaches 441² = 194481 but not 442² = 195364. PDM 2 counts nothing.
    const Case cases[] = {
        {"1 % of 320 x 240", 320, 240, 1, 9, 100, 768, 50, 50, 50, 768, 1},
        {"one pixel fewer", 320, 240, 1, 9, 100, 767, 50, 50, 50, 767, 0},
        {"every pixel", 320, 240, 1, 9, 100, 76800, -50, -50, -50, 76800, 100},
        {"odd width, padded rows", 13, 7, 1, 9, 100, 91, 10, 10, 10, 91, 100},
        {"PDM 1: red changed too little", 10, 10, 1, 9, 100, 1, 50, 50, 5, 0, 0},
        {"PDM 1: every channel just above", 10, 10, 1, 9, 100, 1, 10, -10, 10, 1, 1},
        {"PDM 1: one channel at the threshold", 10, 10, 1, 9, 100, 1, 10, 10, 9, 0, 0},
        {"PDM 1: threshold 254, largest step", 10, 10, 1, 254, 0, 100, 255, 255, 255, 100, 100},
        {"PDM 1: threshold 255 changes nothing", 10, 10, 1, 255, 0, 100, 255, 255, 255, 0, 0},
        {"PDM 1: negative threshold, no step", 10, 10, 1, -1, 100, 0, 0, 0, 0, 100, 100},
        {"the last pixel of a wide row", 600, 2, 1, 9, 100, 600, 40, 40, 40, 600, 50},
        {"PDM 0: distance exactly 10", 10, 10, 0, 9, 100, 1, 6, 8, 0, 1, 1},
        {"PDM 0: distance 10 on one channel", 10, 10, 0, 9, 100, 1, 0, 0, -10, 1, 1},
        {"PDM 0: squared distance 99", 10, 10, 0, 9, 100, 1, 7, 7, 1, 0, 0},
        {"PDM 0: squared distance 97", 10, 10, 0, 9, 100, 1, 9, 4, 0, 0, 0},
        {"PDM 0: threshold 0, one step", 10, 10, 0, 0, 100, 1, 0, 1, 0, 1, 1},
        {"PDM 0: largest distance above 440", 10, 10, 0, 440, 0, 100, 255, 255, 255, 100, 100},
        {"PDM 0: no distance above 441", 10, 10, 0, 441, 0, 100, 255, 255, 255, 0, 0},
        {"PDM 2 changes nothing", 10, 10, 2, 9, 0, 100, 255, 255, 255, 0, 0},
    };
    // With the preview on, pixels are counted by the painting loop.
    for (const bool preview : {false, true}) {
        // A fresh clock and detector for each case, so no reference frame or state carries over.
        for (const Case &c : cases) {
            FakeMotionClock clock(at(2024, 5, 6, 9));
            TSV_MotionDetector detector(nullptr, nullptr, &clock);
            detector.PDMSet(std::uint8_t(c.pdm));
            detector.ThresholdPixelSet(c.threshold);
            detector.PreviewSet(preview);
            detector.EnabledSet(true);
            Frame previous(c.width, c.height, std::uint8_t(c.base));
            Frame current = previous;
            // Only the first `changed` pixels, counted row by row, get the offsets; the rest of
            // current equals previous.
            for (int n = 0; n < c.changed; ++n)
                current.Set(n, c.base + c.blue, c.base + c.green, c.base + c.red);
            // The first frame has nothing to compare with, so its level is 0.
            Feed(detector, previous);
            EXPECT_EQ(detector.LevelGet(), 0) << c.what;
            Feed(detector, current);
            EXPECT_EQ(detector.ChangedPixelsGet(), c.changedPixels) << c.what << " preview " << preview;
            // The total counts pixels, width × height, not buffer bytes.
            EXPECT_EQ(detector.PixelTotalGet(), std::uint32_t(c.width * c.height)) << c.what;
            EXPECT_EQ(detector.LevelGet(), c.level) << c.what << " preview " << preview;
        }
    }
    // Through a grabber, the recording and e-mail detectors hold the frames by reference and share
    // the comparison; with the preview on, the recording detector counts on its own.
    GstTestInit();
    for (const bool preview : {false, true}) {
        for (const Case &c : cases) {
            FakeMotionClock clock(at(2024, 5, 6, 9));
            TDS_SampleGrabber grabber;
            TSV_MotionDetector recording(&grabber, nullptr, &clock);
            TSV_MotionDetector_EA alerts(&grabber, nullptr, &clock);
            // Both detectors get the case's PDM and threshold, so their counts must match
            // whichever way each one compares.
            for (TSV_MotionDetector *detector : {&recording, static_cast<TSV_MotionDetector *>(&alerts)}) {
                detector->PDMSet(std::uint8_t(c.pdm));
                detector->ThresholdPixelSet(c.threshold);
                detector->EnabledSet(true);
            }
            recording.PreviewSet(preview);
            // The appsrc sends raw BGR frames of the case's size. GStreamer's default BGR row
            // stride is rounded up to 4 bytes, the same as Frame's.
            const QByteArray description =
                QByteArrayLiteral("appsrc name=feed format=time caps=video/x-raw,format=BGR,width=")
                + QByteArray::number(c.width) + ",height=" + QByteArray::number(c.height) + ",framerate=0/1";
            // Builds the pipeline with the grabber attached; if Run fails, the case stops with the
            // graph's error text.
            DS_DescribedGraph graph(description.constData(), grabber);
            ASSERT_TRUE(graph.graph.Run()) << qPrintable(graph.graph.ErrorText());
            Frame previous(c.width, c.height, std::uint8_t(c.base));
            Frame current = previous;
            for (int n = 0; n < c.changed; ++n)
                current.Set(n, c.base + c.blue, c.base + c.green, c.base + c.red);
            for (const Frame *frame : {&previous, &current}) {
                // Each frame is copied, padding included, into a new buffer of its own length, and
                // the buffers are pushed in order so that current is compared with previous.
                GstBuffer *buffer = gst_buffer_new_allocate(nullptr, frame->pixels.size(), nullptr);
                gst_buffer_fill(buffer, 0, frame->pixels.data(), frame->pixels.size());
                ASSERT_TRUE(graph.Push(buffer)) << c.what;
            }
            // Checked right after the two pushes, for both detectors alike.
            for (TSV_MotionDetector *detector : {&recording, static_cast<TSV_MotionDetector *>(&alerts)}) {
                EXPECT_EQ(detector->ChangedPixelsGet(), c.changedPixels) << c.what << " grabber, preview " << preview;
                EXPECT_EQ(detector->LevelGet(), c.level) << c.what << " grabber, preview " << preview;
            }
            // Stopped before the next case builds its own pipeline.
            graph.graph.Stop();
        }
    }
}

TEST(TSV_MotionDetector, FramesThatDoNotMatchThePreviousOneGiveLevelZero)
{
    // Each case feeds previous and then current. The two differ in shape, so the detector should
    // count nothing; nextLevel is what an all-black copy of current gives after that.
    struct Case
    {
        const char *what;
        Frame previous, current;
        // Of the next frame, all black, compared with the current one.
        int nextLevel;
    };
    // The header says 10 × 10 at 24 bits, with 32-byte rows and 320 bytes, but only 100 bytes are
    // kept, fewer than the rows need.
    Frame shortRows(10, 10, 0);
    shortRows.pixels.resize(100);
    Frame shortRowsChanged = shortRows;
    std::memset(shortRowsChanged.pixels.data(), 200, 100);
    // Four bytes beyond the 320 the header describes.
    Frame longer(10, 10, 200);
    longer.pixels.resize(longer.pixels.size() + 4, 200);
    // A negative biHeight gives the top-down row order.
    Frame flipped(10, 10, 200);
    flipped.header.biHeight = -10;
    // 8 × 4 and 4 × 8 both take 96 bytes (24- and 12-byte rows), so only the width tells them
    // apart. A next level of 100 shows the mismatched frame became the reference: it is 200
    // throughout, and the black frame after it differs in every pixel. The 32-bit and short-buffer
    // cases give 0 again, because the next frame copies the same header and length and is not
    // compared either.
    const Case cases[] = {
        {"another width, same length", Frame(8, 4, 0), Frame(4, 8, 200), 100},
        {"another height", Frame(10, 10, 0), Frame(10, 9, 200), 100},
        {"rows the other way up", Frame(10, 10, 0), flipped, 100},
        {"a longer buffer", Frame(10, 10, 0), longer, 100},
        {"32 bits per pixel", Frame(10, 10, 0, 32), Frame(10, 10, 200, 32), 0},
        {"a buffer shorter than its rows", shortRows, shortRowsChanged, 0},
    };
    for (const Case &c : cases) {
        FakeMotionClock clock(at(2024, 5, 6, 9));
        TSV_MotionDetector detector(nullptr, nullptr, &clock);
        detector.EnabledSet(true);
        Feed(detector, c.previous);
        Feed(detector, c.current);
        EXPECT_EQ(detector.LevelGet(), 0) << c.what;
        EXPECT_EQ(detector.ChangedPixelsGet(), 0u) << c.what;
        // The frame that did not match is the one the next frame is compared with.
        Frame next = c.current;
        // Zeroes the whole buffer, extra bytes included, and keeps current's header.
        std::memset(next.pixels.data(), 0, next.pixels.size());
        Feed(detector, next);
        EXPECT_EQ(detector.LevelGet(), c.nextLevel) << c.what;
    }
}

TEST(TSV_MotionDetector, MotionStartsOnTheSecondChangedFrameAndEndsTheQuietTimeAfterTheFirstQuietOne)
{
    Fixture<TSV_MotionDetector> recording;
    Fixture<TSV_MotionDetector_EA> alert;
    // Wraps each fixture so the two detector types share one loop; quietMs is the quiet time each
    // starts with, 8000 ms for recording and 500 ms for the alert.
    struct Case
    {
        const char *what;
        TSV_MotionDetector &detector;
        std::function<std::uint8_t(int)> level;
        FakeMotionClock &clock;
        std::function<bool(const std::vector<bool> &)> delivered;
        int quietMs;
    };
    const Case cases[] = {
        {"recording", recording.detector, [&](int l) { return recording.Level(l); }, recording.clock,
         [&](const std::vector<bool> &e) { return recording.DeliveredAre(e); }, 8000},
        {"e-mail alert", alert.detector, [&](int l) { return alert.Level(l); }, alert.clock,
         [&](const std::vector<bool> &e) { return alert.DeliveredAre(e); }, 500},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.detector.TimeUnchangedGet(), c.quietMs) << c.what;
        // Level 3 is above the default frame threshold of 2, so the frame counts as changed, but
        // motion needs a second changed frame.
        EXPECT_EQ(c.level(3), 3) << c.what;
        EXPECT_TRUE(c.detector.FrameChangedGet()) << c.what;
        EXPECT_FALSE(c.detector.MotionGet()) << c.what;
        // Level 2 is not above the frame threshold: the count starts again.
        c.level(2);
        EXPECT_FALSE(c.detector.FrameChangedGet()) << c.what;
        // The count restarted, so this is once more the first changed frame.
        c.level(3);
        EXPECT_FALSE(c.detector.MotionGet()) << c.what;
        c.level(3);
        EXPECT_TRUE(c.detector.MotionGet()) << c.what;
        EXPECT_TRUE(c.delivered({true})) << c.what;

        // The first quiet frame starts the quiet time.
        c.level(0);
        c.clock.Advance(c.quietMs - 1);
        // Level 1, one millisecond before the end, is still quiet, so it neither ends the quiet
        // time nor restarts it.
        c.level(1);
        EXPECT_TRUE(c.detector.MotionGet()) << c.what;
        // Advancing the fake clock alone, with no frame, ends motion exactly quietMs after the
        // first quiet frame and delivers false.
        c.clock.Advance(1);
        EXPECT_FALSE(c.detector.MotionGet()) << c.what;
        EXPECT_TRUE(c.delivered({true, false})) << c.what;
    }
}

TEST(TSV_MotionDetector, MotionStartsOnceTheChangedFramesReachTheCountEvenWhenItWasLowered)
{
    Fixture<> f;
    // Five changed frames are now needed, and the three Level(5) calls give a count of only 3.
    f.detector.ThresholdChangedSet(5);
    f.Level(5);
    f.Level(5);
    f.Level(5);
    EXPECT_FALSE(f.detector.MotionGet());
    // After lowering to 2, the next changed frame brings the count to 4, at or past the new count,
    // and motion starts.
    f.detector.ThresholdChangedSet(2);
    f.Level(5);
    EXPECT_TRUE(f.detector.MotionGet());

    Fixture<> atOnce;
    // With a count of 0, the first changed frame starts motion.
    atOnce.detector.ThresholdChangedSet(0);
    atOnce.Level(5);
    EXPECT_TRUE(atOnce.detector.MotionGet());
}

TEST(TSV_MotionDetector, AChangedFrameStartsTheQuietTimeAgain)
{
    Fixture<> f;
    f.Level(5);
    f.Level(5);
    ASSERT_TRUE(f.DeliveredAre({true}));
    // The quiet time starts at 0 ms. The changed frame at 5000 ms stops it, and the quiet frame at
    // 6000 ms starts it again, so motion lasts until 6000 + 8000 = 14000 ms.
    f.Level(0);
    f.clock.Advance(5000);
    f.Level(5);
    f.clock.Advance(1000);
    f.Level(0);
    f.clock.Advance(7999);
    EXPECT_TRUE(f.detector.MotionGet());
    f.clock.Advance(1);
    EXPECT_FALSE(f.detector.MotionGet());
    EXPECT_TRUE(f.DeliveredAre({true, false}));
}

TEST(TSV_MotionDetector, ATickTheTimerNoLongerOwesEndsNothing)
{
    Fixture<> f;
    f.Level(5);
    f.Level(5);
    // This quiet frame starts the 8000 ms quiet time, and 3000 ms of it pass before the early
    // tick.
    f.Level(0);
    f.clock.Advance(3000);
    // A tick that was on its way when a changed frame stopped the timer, or before it was due.
    f.detector.UnchangedTimeout();
    f.Level(5);
    // After the changed frame the quiet time is not running, so this tick ends nothing either.
    f.detector.UnchangedTimeout();
    EXPECT_TRUE(f.detector.MotionGet());
    // A fresh quiet frame counts its 8000 ms from here.
    f.Level(0);
    f.clock.Advance(8000);
    EXPECT_FALSE(f.detector.MotionGet());
}

TEST(TSV_MotionDetector, AQuietTimeOfZeroEndsMotionAtTheFirstQuietFrame)
{
    Fixture<> f;
    // With 0 ms, the first quiet frame ends motion at once; level 1 is not above the frame
    // threshold of 2, so it is quiet.
    f.detector.TimeUnchangedSet(0);
    f.Level(5);
    f.Level(5);
    ASSERT_TRUE(f.DeliveredAre({true}));
    f.Level(1);
    EXPECT_FALSE(f.detector.MotionGet());
    EXPECT_TRUE(f.DeliveredAre({true, false}));
}

TEST(TSV_MotionDetector, AJumpOfTheLevelAboveTheBaselineIsABlast)
{
    // method picks the baseline a level is compared with, and threshold the margin by which it
    // must exceed it.
    struct Case
    {
        const char *what;
        int method, threshold;
        std::vector<int> levels;
        int blastAt; // index of the level that makes the blast, -1 for none
    };
    // With method 0 the baseline is the level before: 0 then 50 jumps 50, past both 20 and 40.
    // Steps of 20, or a jump of exactly 40, do not pass, and 10 then 40 jumps 30. With method 1
    // the baseline is a running mean, given by the case names as 35 before 60 and 30 before 50.
    // Being 25 over it blasts at threshold 20, exactly 20 over does not, and 0, 0, 50 blasts
    // nowhere.
    const Case cases[] = {
        {"0, 0, 50", 0, 20, {0, 0, 50}, 2},
        {"steps of 20", 0, 20, {0, 20, 40}, -1},
        {"30 over the last level", 0, 20, {10, 40}, 1},
        {"threshold 40", 0, 40, {0, 0, 50}, 2},
        {"threshold 40 not passed", 0, 40, {0, 0, 40}, -1},
        {"running mean from nothing", 1, 20, {0, 0, 50}, -1},
        {"running mean 35 under 60", 1, 20, {10, 10, 60}, 2},
        {"running mean 30 under 50", 1, 20, {10, 10, 50}, -1},
    };
    for (const Case &c : cases) {
        Fixture<> f;
        f.detector.MotionBlastMethodSet(std::uint8_t(c.method));
        f.detector.ThresholdMotionBlastSet(std::uint8_t(c.threshold));
        for (int i = 0; i < int(c.levels.size()); ++i) {
            EXPECT_EQ(f.Level(c.levels[std::size_t(i)]), c.levels[std::size_t(i)]) << c.what;
            // Pending is expected false before the blast index and true right after the level that
            // makes the blast.
            EXPECT_EQ(f.detector.BlastPendingGet(), c.blastAt >= 0 && i >= c.blastAt) << c.what << " level " << i;
        }
    }

    // A blast reaches the handler once, and reporting it clears the pending flag.
    Fixture<> f;
    f.Level(0);
    f.Level(50);
    ASSERT_TRUE(f.detector.BlastPendingGet());
    EXPECT_TRUE(EventWait::Until([&] { return f.blasts == 1; }));
    EXPECT_FALSE(f.detector.BlastPendingGet());
}

TEST(TSV_MotionDetector, CalibrationReportsNothingAndRestoresTheStateItFound)
{
    for (const bool enabledBefore : {false, true}) {
        Fixture<> f;
        // Calibration must start from either state and hand back the one it found.
        f.detector.EnabledSet(enabledBefore);
        int calibratingChanges = 0;
        f.detector.CalibratingChangedHandlerSet([&](TSV_MotionDetector *sender) {
            EXPECT_EQ(sender, &f.detector);
            ++calibratingChanges;
        });
        // A second start changes nothing: the handler runs once, and the detector stays enabled.
        f.detector.CalibrationStart();
        f.detector.CalibrationStart();
        EXPECT_TRUE(f.detector.EnabledGet());
        EXPECT_TRUE(f.detector.CalibratingGet());
        EXPECT_EQ(calibratingChanges, 1);

        // Feeds the unchanged frame once more, so the Level calls below compare against it.
        Feed(f.detector, f.frame);
        f.Level(5);
        f.Level(5);
        // During calibration, motion still starts on changed frames and ends on the clock; only
        // the deliveries are held back.
        EXPECT_TRUE(f.detector.MotionGet());
        f.Level(0);
        f.clock.Advance(8000);
        EXPECT_FALSE(f.detector.MotionGet());
        f.Level(5);
        f.Level(5);
        // Gives any delivery 1200 ms to arrive; none is expected.
        EventWait::For(1200);
        EXPECT_TRUE(f.deliveries.empty()) << enabledBefore;

        // Stopping twice reports once, restores enabledBefore and leaves no motion, again with
        // nothing delivered.
        f.detector.CalibrationStop();
        f.detector.CalibrationStop();
        EXPECT_EQ(f.detector.EnabledGet(), enabledBefore);
        EXPECT_FALSE(f.detector.CalibratingGet());
        EXPECT_FALSE(f.detector.MotionGet());
        EXPECT_EQ(calibratingChanges, 2);
        EventWait::For(600);
        EXPECT_TRUE(f.deliveries.empty()) << enabledBefore;
    }
}

TEST(TSV_MotionDetector, PreviewPaintsChangedPixelsInTheColourBlueFirst)
{
    Fixture<> f;
    TSV_Bitmap copy;
    // Before any preview frame exists, the copy has no header.
    f.detector.PreviewFrameGet(copy);
    EXPECT_EQ(copy.HeaderGet(), nullptr);

    // Pixel 42 changes in this frame, before the preview is on, and stays as it is in the next
    // frame.
    f.frame.Set(42, 30, 60, 90);
    Feed(f.detector, f.frame);
    f.detector.PreviewSet(true);
    // Red 0x40, green 0x80, blue 0xFF.
    f.detector.PreviewColorSet(0xFF8040);
    // Only pixel 0 changes, from 0 to 200, so it is the one painted.
    f.Level(1);
    f.detector.PreviewFrameGet(copy);
    ASSERT_NE(copy.HeaderGet(), nullptr);
    EXPECT_EQ(copy.HeaderGet()->bmiHeader.biWidth, 10);
    ASSERT_EQ(copy.SizeGet(), f.frame.pixels.size());
    const std::uint8_t *pixels = copy.PixelsGet();
    // Painted bytes run blue, green, red. Pixel 1 did not change and stays black.
    EXPECT_EQ(std::vector<int>(pixels, pixels + 3), (std::vector<int>{0xFF, 0x80, 0x40}));
    EXPECT_EQ(std::vector<int>(pixels + 3, pixels + 6), (std::vector<int>{0, 0, 0}));
    // Pixel 42, at row 4, column 2, changed a frame earlier but not in this one, so it keeps the
    // frame's own values.
    const std::uint8_t *unchanged = pixels + 4 * f.frame.stride + 3 * 2;
    EXPECT_EQ(std::vector<int>(unchanged, unchanged + 3), (std::vector<int>{30, 60, 90}));
}

TEST(TSV_MotionDetector, PreviewCopiesStayWholeWhileFramesArrive)
{
    Fixture<> f;
    f.detector.PreviewSet(true);
    std::atomic<bool> done{false};
    // Every third frame is 64 × 48 (192-byte rows, 9216 bytes) and the rest are 16 × 8 (48-byte
    // rows, 384 bytes). One byte of the small frame is inverted each time, so its content keeps
    // changing.
    std::thread streaming([&] {
        Frame small(16, 8, 10);
        Frame large(64, 48, 20);
        for (int i = 0; i < 400; ++i) {
            Feed(f.detector, i % 3 == 0 ? large : small);
            small.pixels[std::size_t(i) % small.pixels.size()] ^= 0xFF;
        }
        done = true;
    });
    TSV_Bitmap copy;
    // Copies over and over while frames of the two sizes interleave. Each copy's size must fit its
    // own header's padded rows, so header and pixels never come from different frames.
    while (!done) {
        f.detector.PreviewFrameGet(copy);
        // A copy without a header, taken before the first preview frame, is skipped.
        if (const TSV_Bitmap::Header *header = copy.HeaderGet()) {
            const auto &h = header->bmiHeader;
            EXPECT_EQ(copy.SizeGet(), std::size_t((h.biWidth * 3 + 3) & ~3) * std::size_t(h.biHeight));
        }
    }
    streaming.join();
}

TEST(TSV_MotionDetector, StoredValuesReadTheirDefaultsOrAreClamped)
{
    // Each case stores one text under key and reads the value back; a warning naming key is
    // expected only when warned is set.
    struct Case
    {
        QString key, stored;
        std::function<int(TSV_MotionDetector &)> get;
        int expected;
        bool warned;
    };
    // Text that is not a number, empty text, or a number beyond int range (99999999999) gives the
    // default with no warning. A number outside the allowed range is clamped with a warning: -4
    // and -1 become 0, and 300 becomes 255.
    const Case cases[] = {
        {SV_Camera::MD_Threshold_Pixel, QStringLiteral("abc"), [](auto &d) { return d.ThresholdPixelGet(); }, 9, false},
        {SV_Camera::MD_Threshold_Changed, QString(), [](auto &d) { return d.ThresholdChangedGet(); }, 2, false},
        {SV_Camera::MD_Threshold_Frame, QStringLiteral("-4"), [](auto &d) { return d.ThresholdFrameGet(); }, 0, true},
        {SV_Camera::MD_Threshold_MotionBlast, QStringLiteral("300"), [](auto &d) { return d.ThresholdMotionBlastGet(); }, 255, true},
        {SV_Camera::MD_Time_Unchanged, QStringLiteral("-1"), [](auto &d) { return d.TimeUnchangedGet(); }, 0, true},
        {SV_Camera::MD_PDM, QStringLiteral("0"), [](auto &d) { return d.PDMGet(); }, 0, false},
        {SV_Camera::MD_Preview_Color, QStringLiteral("255"), [](auto &d) { return d.PreviewColorGet(); }, 255, false},
        {SV_Camera::MD_MotionBlast_Method, QStringLiteral("1"), [](auto &d) { return d.MotionBlastMethodGet(); }, 1, false},
        {SV_Camera::MD_Threshold_Pixel, QStringLiteral("12"), [](auto &d) { return d.ThresholdPixelGet(); }, 12, false},
        {SV_Camera::MD_Threshold_MotionBlast, QStringLiteral("-1"), [](auto &d) { return d.ThresholdMotionBlastGet(); }, 0, true},
        {SV_Camera::MD_Threshold_Changed, QStringLiteral("99999999999"), [](auto &d) { return d.ThresholdChangedGet(); }, 2, false},
    };
    TSV_Settings settings;
    int camera = 0;
    for (const Case &c : cases) {
        // A fresh camera identifier for each case, so keys stored by earlier cases are not read.
        const QString identifier = QStringLiteral("usb-%1").arg(++camera);
        // Written through one settings object and read through a second on the same identifier, so
        // the value passes through the store.
        TSV_CameraSettings written(identifier, 2, &settings);
        written.ValueWrite(c.key, c.stored);
        TSV_CameraSettings cameraSettings(identifier, 2, &settings);
        // Created before the detector, so warnings raised while it loads its settings are caught.
        WarningCapture warnings;
        TSV_MotionDetector detector(nullptr, &cameraSettings);
        EXPECT_EQ(c.get(detector), c.expected) << qPrintable(c.key + u'=' + c.stored);
        EXPECT_EQ(warnings.contains(c.key), c.warned) << qPrintable(c.key + u'=' + c.stored);
        // The blast settings are written back as loaded.
        EXPECT_EQ(cameraSettings.ValueRead(SV_Camera::MD_Threshold_MotionBlast),
                  QString::number(detector.ThresholdMotionBlastGet()));
        EXPECT_EQ(cameraSettings.ValueRead(SV_Camera::MD_MotionBlast_Method),
                  QString::number(detector.MotionBlastMethodGet()));
    }
}

TEST(TSV_MotionDetector, TheAlertDetectorKeepsToItsOwnKeysAndHalfASecond)
{
    TSV_Settings settings;
    TSV_CameraSettings written(QStringLiteral("usb-a"), 2, &settings);
    written.ValueWrite(SV_Camera::MD_Threshold_Pixel, QStringLiteral("30"));
    // The alert detector's keys are the recording keys behind EA_Prefix; here the recording value
    // is 30 and the alert's 40.
    written.ValueWrite(SV_Camera::EA_Prefix + SV_Camera::MD_Threshold_Pixel, QStringLiteral("40"));
    written.ValueWrite(SV_Camera::MD_Time_Unchanged, QStringLiteral("3000"));
    // Both quiet times are stored as 3000.
    written.ValueWrite(SV_Camera::EA_Prefix + SV_Camera::MD_Time_Unchanged, QStringLiteral("3000"));
    TSV_CameraSettings camera(QStringLiteral("usb-a"), 2, &settings);
    TSV_MotionDetector recording(nullptr, &camera);
    TSV_MotionDetector_EA alert(nullptr, &camera);
    EXPECT_EQ(recording.ThresholdPixelGet(), 30);
    EXPECT_EQ(recording.TimeUnchangedGet(), 3000);
    EXPECT_EQ(alert.ThresholdPixelGet(), 40);
    // The alert's quiet time is 500 ms whatever is stored, and loading writes 500 back under its
    // own key.
    EXPECT_EQ(alert.TimeUnchangedGet(), 500);
    EXPECT_EQ(camera.ValueRead(QStringLiteral("EA_MD_Time_Unchanged")), QStringLiteral("500"));

    // Neither a set value nor Load moves the alert's quiet time off 500. The frame threshold set
    // here ends up only under the EA_ key, and the recording's stored quiet time stays 3000.
    alert.ThresholdFrameSet(7);
    alert.TimeUnchangedSet(900);
    alert.Load();
    EXPECT_EQ(alert.TimeUnchangedGet(), 500);
    EXPECT_EQ(camera.ValueRead(QStringLiteral("EA_MD_Threshold_Frame")), QStringLiteral("7"));
    EXPECT_EQ(camera.ValueRead(QStringLiteral("MD_Threshold_Frame")), QString());
    EXPECT_EQ(camera.ValueRead(QStringLiteral("MD_Time_Unchanged")), QStringLiteral("3000"));

    // Loading defaults writes every key for both detectors; the alert's values match the
    // recording's, except for the quiet time of 500.
    alert.DefaultsLoad();
    recording.DefaultsLoad();
    const std::pair<const char *, const char *> stored[] = {
        {"MD_MotionBlast_Method", "0"}, {"MD_Preview_Color", "16777215"}, {"MD_PDM", "1"},
        {"MD_Threshold_Changed", "2"},  {"MD_Time_Unchanged", "8000"},    {"MD_Threshold_Frame", "2"},
        {"MD_Threshold_MotionBlast", "20"}, {"MD_Threshold_Pixel", "9"},
    };
    for (const auto &[key, value] : stored) {
        EXPECT_EQ(camera.ValueRead(QLatin1String(key)), QLatin1String(value)) << key;
        EXPECT_EQ(camera.ValueRead(QStringLiteral("EA_") + QLatin1String(key)),
                  QLatin1String(key) == QLatin1String("MD_Time_Unchanged") ? QStringLiteral("500") : QString(QLatin1String(value)))
            << key;
    }
    EXPECT_EQ(alert.TimeUnchangedGet(), 500);
    // After its defaults, the alert detector has the preview off.
    EXPECT_FALSE(alert.PreviewGet());
}

TEST(TSV_MotionDetector, FreeingWithADeliveryAndATickPendingDeliversNothing)
{
    std::vector<bool> deliveries;
    // Built without a clock, so the quiet time runs on real time.
    auto detector = std::make_unique<TSV_MotionDetector>(nullptr, nullptr);
    detector->MotionChangedHandlerSet([&](TSV_MotionDetector *, bool motion) { deliveries.push_back(motion); });
    // A 1 ms quiet time, so the end of motion is due almost at once.
    detector->TimeUnchangedSet(1);
    detector->EnabledSet(true);
    Frame frame(10, 10, 0);
    Feed(*detector, frame);
    // Frames of 200, 0 and 200 after the black one each change all 100 pixels; the second changed
    // frame starts motion.
    for (int i = 0; i < 3; ++i) {
        std::memset(frame.pixels.data(), i % 2 ? 0 : 200, frame.pixels.size());
        Feed(*detector, frame);
    }
    ASSERT_TRUE(detector->MotionGet());
    // The same frame again is quiet and starts the 1 ms quiet time.
    Feed(*detector, frame);
    // The detector's thread and the timer's thread now wait for the main thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Freed while both the delivery of motion and the end of the quiet time are still outstanding.
    detector.reset();
    EventWait::For(100);
    // Neither the start nor the end of motion is delivered after freeing.
    EXPECT_TRUE(deliveries.empty());
}
