/*
 * Tests the sample grabber, an identity element that passes frames through unchanged. It hands
 * each frame to the handler in every set slot and can keep the last frame for FrameBitmapGet and
 * VideoHeaderGet. FrameLog records, under a mutex, what a slot's handler saw on the streaming
 * thread, and a condition variable lets the test thread wait for a call count. Several tests set
 * and clear slots while frames flow and free the handler's objects right after each clear, so any
 * late call counts as a failure. Others cover non-video caps, short buffers, pooled buffers, stop
 * handlers, handler failures, sample mode and freeing the grabber mid-stream.
 */
#include "Components/DirectShow/DS_SampleGrabber.h"

#include "Components/DirectShow/DS_Painter.h"

#include "tests/Components/DirectShow/DS_TestGraph.h"
#include "tests/Components/DirectShow/DS_TestSupport.h"
#include "tests/support/DeadlockGuard.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestHelpers.h"
#include "tests/support/WarningCapture.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QScopeGuard>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Upper bound for WaitForCalls, so a stalled stream fails the test instead of hanging it.
constexpr auto WaitLimit = std::chrono::seconds(30);

// What one slot's handler saw, recorded on the streaming thread.
class FrameLog
{
public:
    // The callback captures this, so the FrameLog must outlive every slot that holds it. Each call
    // counts, remembers the sender, copies the buffer as the last one and appends the time.
    TDS_BufferEvent Handler()
    {
        return [this](TDS_SampleGrabber *sender, const std::uint8_t *buffer, std::size_t length, double time) {
            std::lock_guard<std::mutex> guard(m_lock);
            ++m_calls;
            m_sender = sender;
            // The first buffer is copied only while m_first is empty, so an empty first buffer
            // lets the next call fill it.
            if (m_first.empty())
                m_first.assign(buffer, buffer + length);
            m_last.assign(buffer, buffer + length);
            m_times.push_back(time);
            // Notified while the lock is held, so WaitForCalls sees the new count as soon as it
            // wakes.
            m_changed.notify_all();
        };
    }

    bool WaitForCalls(int count)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        // The predicate covers spurious wakeups. The call returns false if count calls have not
        // arrived within WaitLimit.
        return m_changed.wait_for(guard, WaitLimit, [&] { return m_calls >= count; });
    }

    int Calls()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_calls;
    }
    // The accessors return copies taken under the lock, so the test thread never reads a vector
    // the handler is writing.
    std::vector<std::uint8_t> First()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_first;
    }
    std::vector<std::uint8_t> Last()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_last;
    }
    std::vector<double> Times()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_times;
    }
    TDS_SampleGrabber *Sender()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_sender;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_calls = 0;
    TDS_SampleGrabber *m_sender = nullptr;
    std::vector<std::uint8_t> m_first;
    std::vector<std::uint8_t> m_last;
    std::vector<double> m_times;
};

// A frame filled with one byte value, to show that a call left it untouched.
TBGRFrame MarkedFrame()
{
    // A 2×2 frame with every byte set to 0xAB, row padding included, across the stride of both
    // rows.
    TBGRFrame frame;
    frame.SizeSet(2, 2);
    std::memset(frame.Pixels(), 0xAB, std::size_t(frame.Stride()) * 2);
    return frame;
}

bool IsMarkedFrame(const TBGRFrame &frame)
{
    // Checks the size and then every byte, padding included, so any write by a failing call is
    // caught.
    if (frame.Width() != 2 || frame.Height() != 2)
        return false;
    for (int i = 0; i < frame.Stride() * 2; ++i)
        if (frame.Pixels()[i] != 0xAB)
            return false;
    return true;
}

} // namespace

TEST(DS_SampleGrabber, IsAPassThroughFilterNamedSampleGrabber)
{
    GstTestInit();
    TDS_SampleGrabber grabber;
    EXPECT_EQ(grabber.NameGet(), QStringLiteral("Sample Grabber"));
    EXPECT_STREQ(GST_OBJECT_NAME(gst_element_get_factory(grabber.ElementGet())), "identity");
    EXPECT_NE(grabber.InputPin(), nullptr);
    EXPECT_NE(grabber.OutputPin(), nullptr);
    // A fresh grabber has no handler set and so no callback mode.
    EXPECT_EQ(grabber.CallbackModeGet(), TDS_SampleGrabber::ModeNone);
    TBGRFrame frame = MarkedFrame();
    EXPECT_FALSE(grabber.FrameBitmapGet(frame));
    EXPECT_TRUE(IsMarkedFrame(frame));
    // Before any connection, VideoHeaderGet fails with the not-connected error text.
    EXPECT_EQ(ErrorOf([&] { grabber.VideoHeaderGet(); }), ErrorTextGet(VFW_E_NOT_CONNECTED));
}

TEST(DS_SampleGrabber, FrameIsEmptyBeforeTheFirstFrameThenEqualsTheLastFrameTheHandlersSaw)
{
    GstTestInit();
    // 101 pixels make rows of 303 bytes, padded to 304.
    const struct
    {
        int width, height;
    } cases[] = {{320, 240}, {101, 75}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        TDS_SampleGrabber grabber;
        grabber.BufferSamplesSet(true);
        FrameLog log;
        std::atomic<bool> entered{false};
        std::atomic<bool> open{false};
        TDS_BufferEvent record = log.Handler();
        // The FrameSkipper handler holds the first frame inside the handler until open is set.
        // That lets the test check that no frame is kept before the handlers have returned for it.
        grabber.BufferHandlerSet(TDS_GrabberSlot::FrameSkipper,
                                 [&, record](TDS_SampleGrabber *sender, const std::uint8_t *buffer,
                                             std::size_t length, double time) {
                                     entered = true;
                                     while (!open)
                                         std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                     record(sender, buffer, length, time);
                                 });
        DS_TestPatternGraph::Options options;
        options.width = c.width;
        options.height = c.height;
        options.frames = 5;
        options.pattern = "ball";
        DS_TestPatternGraph graph(grabber, options);
        // Opens the gate on any exit, including a failed ASSERT, so the streaming thread is not
        // left spinning in the handler.
        const auto openOnExit = qScopeGuard([&] { open = true; });

        TBGRFrame frame = MarkedFrame();
        EXPECT_FALSE(grabber.FrameBitmapGet(frame));
        ASSERT_TRUE(graph.Run());
        // The first frame is in the handler: the grabber is running and connected but has none yet.
        ASSERT_TRUE(EventWait::Until([&] { return entered.load(); }));
        EXPECT_FALSE(grabber.FrameBitmapGet(frame));
        EXPECT_TRUE(IsMarkedFrame(frame));
        open = true;
        ASSERT_TRUE(graph.WaitForEnd());
        ASSERT_EQ(log.Calls(), 5);
        ASSERT_TRUE(grabber.FrameBitmapGet(frame));

        // The bytes per row after padding; per the note above, 101 pixels give 304, and 320 pixels
        // give 960.
        const int stride = TBGRFrame::StrideFor(c.width);
        const BITMAPINFOHEADER header = grabber.VideoHeaderGet();
        EXPECT_EQ(header.biWidth, c.width);
        EXPECT_EQ(header.biHeight, c.height);
        EXPECT_EQ(header.biBitCount, 24);
        // The image size counts the padded rows: 304 × 75 = 22800 bytes for the second case.
        EXPECT_EQ(header.biSizeImage, std::uint32_t(stride * c.height));

        const std::vector<std::uint8_t> last = log.Last();
        ASSERT_EQ(last.size(), std::size_t(stride) * std::size_t(c.height));
        // The ball pattern moves, so the first and last frames differ and the kept frame is shown
        // to be the last.
        EXPECT_NE(log.First(), last) << "the test pattern should move";
        ASSERT_EQ(frame.Width(), c.width);
        ASSERT_EQ(frame.Height(), c.height);
        // Only width×3 bytes of each row are compared; the padding byte is not checked.
        for (int y = 0; y < c.height; ++y)
            ASSERT_EQ(std::memcmp(frame.Row(y), last.data() + std::size_t(y) * std::size_t(stride),
                                  std::size_t(c.width) * 3),
                      0)
                << "row " << y;
        EXPECT_EQ(log.Sender(), &grabber);
    }
}

TEST(DS_SampleGrabber, NoSlotSetMeansNoCallbacksAndSettingOneResumesThem)
{
    GstTestInit();
    TDS_SampleGrabber grabber;
    grabber.BufferSamplesSet(true);
    FrameLog log;
    grabber.BufferHandlerSet(TDS_GrabberSlot::MotionDetector, log.Handler());
    // Setting a slot switches the callback mode on, and clearing the only set slot switches it
    // back to ModeNone.
    EXPECT_EQ(grabber.CallbackModeGet(), TDS_SampleGrabber::ModeBuffer);
    grabber.BufferHandlerSet(TDS_GrabberSlot::MotionDetector, {});
    EXPECT_EQ(grabber.CallbackModeGet(), TDS_SampleGrabber::ModeNone);

    DS_TestPatternGraph graph(grabber, DS_TestPatternGraph::Options::LiveSmall(100));
    ASSERT_TRUE(graph.Run());
    TBGRFrame frame;
    // With BufferSamplesSet on, frames are kept even though no slot is set.
    ASSERT_TRUE(EventWait::Until([&] { return grabber.FrameBitmapGet(frame); }));
    // Gives stray callbacks time to arrive before the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(log.Calls(), 0);

    grabber.BufferHandlerSet(TDS_GrabberSlot::MotionDetector, log.Handler());
    EXPECT_EQ(grabber.CallbackModeGet(), TDS_SampleGrabber::ModeBuffer);
    EXPECT_TRUE(log.WaitForCalls(3));
}

TEST(DS_SampleGrabber, EverySetSlotGetsEveryFrame)
{
    GstTestInit();
    TDS_SampleGrabber grabber;
    // One log per slot; the slot index is cast to TDS_GrabberSlot.
    FrameLog logs[DS_GrabberSlotCount];
    for (int slot = 0; slot < DS_GrabberSlotCount; ++slot)
        grabber.BufferHandlerSet(TDS_GrabberSlot(slot), logs[slot].Handler());
    DS_TestPatternGraph::Options options;
    options.frames = 20;
    DS_TestPatternGraph graph(grabber, options);
    ASSERT_TRUE(graph.Run());
    for (FrameLog &log : logs)
        ASSERT_TRUE(log.WaitForCalls(20));
    const std::vector<double> times = logs[0].Times();
    ASSERT_EQ(times.size(), 20u);
    // The first frame is at time 0 and frame 19 at 19/30 s, so the default test pattern is
    // expected at 30 frames a second.
    EXPECT_DOUBLE_EQ(times[0], 0.0);
    EXPECT_NEAR(times[19], 19.0 / 30.0, 1e-6);
    // Every slot sees the same 20 times, so each slot got each frame.
    for (FrameLog &log : logs)
        EXPECT_EQ(log.Times(), times);
}

namespace {

// The part of a detector that a frame handler touches; freed by its owner right after it has
// cleared its slot.
struct Detector
{
    // Copies each buffer, so a call made after the Detector is freed writes to freed memory.
    std::vector<std::uint8_t> previous;
    int frames = 0;

    void OnFrame(const std::uint8_t *buffer, std::size_t length)
    {
        previous.assign(buffer, buffer + length);
        ++frames;
    }
};

} // namespace

TEST(DS_SampleGrabber, ASlotCanClearItselfFromItsOwnHandler)
{
    GstTestInit();
    DeadlockGuard guard(120, "a slot clearing itself");
    TDS_SampleGrabber grabber;
    std::atomic<int> skipped{0};
    grabber.BufferHandlerSet(TDS_GrabberSlot::FrameSkipper,
                             [&](TDS_SampleGrabber *sender, const std::uint8_t *, std::size_t, double) {
                                 // On the third frame the handler clears its own slot from inside
                                 // the call; the DeadlockGuard catches a hang.
                                 if (++skipped == 3)
                                     sender->BufferHandlerSet(TDS_GrabberSlot::FrameSkipper, {});
                             });
    FrameLog detector;
    grabber.BufferHandlerSet(TDS_GrabberSlot::MotionDetector, detector.Handler());
    DS_TestPatternGraph::Options options;
    options.frames = 10;
    DS_TestPatternGraph graph(grabber, options);
    ASSERT_TRUE(graph.Run());
    // The detector still gets all 10 frames while the skipper removes itself.
    ASSERT_TRUE(detector.WaitForCalls(10));
    EXPECT_EQ(skipped.load(), 3);
    // MotionDetector is still set, so the mode stays ModeBuffer.
    EXPECT_EQ(grabber.CallbackModeGet(), TDS_SampleGrabber::ModeBuffer);

    // With the last slot cleared from inside its handler, the callbacks stop.
    grabber.BufferHandlerSet(TDS_GrabberSlot::MotionDetector,
                             [&](TDS_SampleGrabber *sender, const std::uint8_t *, std::size_t, double) {
                                 sender->BufferHandlerSet(TDS_GrabberSlot::MotionDetector, {});
                             });
    EXPECT_EQ(grabber.CallbackModeGet(), TDS_SampleGrabber::ModeBuffer);
}

TEST(DS_SampleGrabber, ASlotClearedWhileFramesFlowIsNeverCalledAgainAndItsObjectMayBeFreedAtOnce)
{
    GstTestInit();
    DeadlockGuard guard(120, "clearing slots while frames flow");
    TDS_SampleGrabber grabber;
    FrameLog witness;
    // A witness in another slot keeps receiving frames, to show the stream still runs after the
    // rounds.
    grabber.BufferHandlerSet(TDS_GrabberSlot::EmailAlertDetector, witness.Handler());
    DS_TestPatternGraph graph(grabber, DS_TestPatternGraph::Options::LiveSmall(200));
    ASSERT_TRUE(graph.Run());

    std::atomic<bool> cleared{false};
    std::atomic<int> lateCalls{0};
    // Each round sets MotionDetector with a new Detector, waits for two calls, clears it, raises
    // the flag and deletes the Detector.
    for (int round = 0; round < 50; ++round) {
        cleared = false;
        auto *detector = new Detector;
        std::atomic<int> calls{0};
        grabber.BufferHandlerSet(TDS_GrabberSlot::MotionDetector,
                                 [detector, &cleared, &lateCalls, &calls](TDS_SampleGrabber *, const std::uint8_t *buffer,
                                                                          std::size_t length, double) {
                                     if (cleared)
                                         ++lateCalls;
                                     detector->OnFrame(buffer, length);
                                     // A slow handler: the clear below often comes in the middle.
                                     std::this_thread::sleep_for(std::chrono::milliseconds(2));
                                     ++detector->frames;
                                     ++calls;
                                 });
        ASSERT_TRUE(EventWait::Until([&] { return calls.load() >= 2; }));
        // The Detector is deleted right after this call, so the test expects the clear not to
        // return while the handler is still running.
        grabber.BufferHandlerSet(TDS_GrabberSlot::MotionDetector, {});
        cleared = true;
        delete detector;
    }
    // Ten more witness calls after the rounds show that frames kept flowing.
    const int seen = witness.Calls();
    ASSERT_TRUE(witness.WaitForCalls(seen + 10));
    EXPECT_EQ(lateCalls.load(), 0);
}

TEST(DS_SampleGrabber, TenThousandSlotSwapsWhileFramesFlowAt200FramesASecond)
{
    GstTestInit();
    // Counts one set and one clear as two swaps. The other thread makes 5000 on EmailAlertDetector
    // and the main loop makes 50 batches of 100 on MotionDetector, so 5000 set/clear pairs in all.
    DeadlockGuard guard(240, "10,000 slot swaps");
    TDS_SampleGrabber grabber;
    grabber.BufferSamplesSet(true);
    FrameLog witness;
    std::atomic<int> lateCalls{0};
    std::atomic<int> skipperRuns{0};
    DS_TestPatternGraph graph(grabber, DS_TestPatternGraph::Options::LiveSmall(200));
    // The skipper clears itself after a few frames, as the camera's frame skipper does.
    const auto skipper = [&] {
        // The counter is shared_ptr-owned by the handler, so it lives as long as the handler does.
        auto counted = std::make_shared<int>(0);
        grabber.BufferHandlerSet(TDS_GrabberSlot::FrameSkipper,
                                 [counted, &skipperRuns](TDS_SampleGrabber *sender, const std::uint8_t *,
                                                         std::size_t, double) {
                                     if (++*counted == 3) {
                                         sender->BufferHandlerSet(TDS_GrabberSlot::FrameSkipper, {});
                                         ++skipperRuns;
                                     }
                                 });
    };
    // Sets and clears one slot with a fresh detector each time, freeing it right after the clear.
    const auto swapper = [&](TDS_GrabberSlot slot, int swaps) {
        // The step of 2 makes each pass one set and one clear; 100 swaps are 50 passes.
        for (int i = 0; i < swaps; i += 2) {
            auto *detector = new Detector;
            // The flag is shared with the handler, so the handler can still read it after this
            // pass moves on.
            auto cleared = std::make_shared<std::atomic<bool>>(false);
            grabber.BufferHandlerSet(slot,
                                     [detector, cleared, &lateCalls](TDS_SampleGrabber *, const std::uint8_t *buffer,
                                                                     std::size_t length, double) {
                                         if (*cleared)
                                             ++lateCalls;
                                         detector->OnFrame(buffer, length);
                                     },
                                     [detector](TDS_SampleGrabber *) { detector->frames = 0; });
            grabber.BufferHandlerSet(slot, {});
            *cleared = true;
            delete detector;
        }
    };
    ASSERT_TRUE(graph.Run());
    skipper();
    std::thread other([&] { swapper(TDS_GrabberSlot::EmailAlertDetector, 5000); });
    int swaps = 0;
    for (int batch = 0; batch < 50; ++batch) {
        swapper(TDS_GrabberSlot::MotionDetector, 100);
        swaps += 100;
        // The skipper is re-armed after batches 9, 19, 29, 39 and 49, five times on top of the
        // first.
        if (batch % 10 == 9)
            skipper();
    }
    other.join();
    EXPECT_EQ(swaps, 5000);
    // After all the swaps, a witness on MotionDetector must still get 20 frames.
    grabber.BufferHandlerSet(TDS_GrabberSlot::MotionDetector, witness.Handler());
    ASSERT_TRUE(witness.WaitForCalls(20));
    EXPECT_EQ(lateCalls.load(), 0);
    EXPECT_GE(skipperRuns.load(), 1);
    TBGRFrame frame;
    EXPECT_TRUE(grabber.FrameBitmapGet(frame));
    // LiveSmall frames are expected to be 64 pixels wide.
    EXPECT_EQ(frame.Width(), 64);
}

TEST(DS_SampleGrabber, CapsThatAreNotRawVideoGiveInvalidMediaFormat)
{
    GstTestInit();
    const char *cases[] = {
        "audiotestsrc num-buffers=3",
        "videotestsrc num-buffers=3 ! jpegenc",
        // Raw, but in a layout that no bitmap header describes.
        "videotestsrc num-buffers=3 ! capsfilter caps=video/x-raw,format=GRAY8",
    };
    for (const char *description : cases) {
        SCOPED_TRACE(description);
        TDS_SampleGrabber grabber;
        grabber.BufferSamplesSet(true);
        FrameLog log;
        grabber.BufferHandlerSet(TDS_GrabberSlot::MotionDetector, log.Handler());
        // Each case feeds the grabber caps it cannot describe with a bitmap header.
        DS_DescribedGraph graph(description, grabber);
        ASSERT_TRUE(graph.graph.Run()) << qPrintable(graph.graph.ErrorText());
        // Handlers still get the buffers, whatever their format.
        ASSERT_TRUE(log.WaitForCalls(3));
        EXPECT_EQ(ErrorOf([&] { grabber.VideoHeaderGet(); }), QStringLiteral("Invalid Media Format"));
        TBGRFrame frame = MarkedFrame();
        // Both header and frame requests fail with the same text, and the marked frame stays
        // untouched.
        EXPECT_EQ(ErrorOf([&] { grabber.FrameBitmapGet(frame); }), QStringLiteral("Invalid Media Format"));
        EXPECT_TRUE(IsMarkedFrame(frame));
    }
}

TEST(DS_SampleGrabber, ABufferShorterThanItsCapsSayGivesNoFrame)
{
    GstTestInit();
    // 101 x 2 BGR: rows of 303 bytes padded to 304.
    const struct
    {
        std::size_t length;
        bool copied;
    } cases[] = {{608, true}, {607, false}, {304, false}, {0, false}};
    TDS_SampleGrabber grabber;
    grabber.BufferSamplesSet(true);
    FrameLog log;
    grabber.BufferHandlerSet(TDS_GrabberSlot::MotionDetector, log.Handler());
    DS_DescribedGraph graph("appsrc name=feed format=time caps=video/x-raw,format=BGR,width=101,height=2,framerate=0/1",
                         grabber);
    ASSERT_TRUE(graph.graph.Run()) << qPrintable(graph.graph.ErrorText());
    // The seed changes per push, so each buffer's bytes differ.
    std::uint8_t seed = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " bytes");
        ASSERT_TRUE(graph.Push(DS_FilledBuffer(c.length, seed++)));
        // The handler gets every buffer, whatever its length.
        EXPECT_EQ(log.Last().size(), c.length);
        TBGRFrame frame = MarkedFrame();
        // After a full frame, a short buffer makes FrameBitmapGet answer false, so the earlier
        // frame is no longer returned.
        EXPECT_EQ(grabber.FrameBitmapGet(frame), c.copied);
        if (!c.copied) {
            EXPECT_TRUE(IsMarkedFrame(frame));
            continue;
        }
        const std::vector<std::uint8_t> last = log.Last();
        ASSERT_EQ(frame.Width(), 101);
        ASSERT_EQ(frame.Height(), 2);
        for (int y = 0; y < 2; ++y)
            EXPECT_EQ(std::memcmp(frame.Row(y), last.data() + y * 304, 303), 0) << "row " << y;
    }

    // Switching buffering off lets the last frame go.
    grabber.BufferSamplesSet(false);
    TBGRFrame frame = MarkedFrame();
    EXPECT_FALSE(grabber.FrameBitmapGet(frame));
    EXPECT_TRUE(IsMarkedFrame(frame));
}

// A frame that another holder shares (the tee's other branch, the kept last frame) goes back to
// the pool it came from once every holder lets it go: the source allocates no frame per frame.
TEST(DS_SampleGrabber, FramesGoBackToThePoolTheyCameFrom)
{
    GstTestInit();
    // 64 × 48 × 3 = 9216 bytes per BGR frame.
    constexpr gsize FrameBytes = 64 * 48 * 3;
    constexpr int Frames = 30;
    // Each buffer gets this mark the first time the pool hands it out, so allocated counts
    // distinct buffers rather than acquisitions.
    const GQuark made = g_quark_from_static_string("kivo-test-frame-made");
    const struct
    {
        const char *name;
        bool painter;
        bool shared;
    } cases[] = {
        {"a grabber keeping its last frame", false, false},
        {"a grabber given frames another branch holds", false, true},
        {"a painter writing into frames another branch holds", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TDS_SampleGrabber grabber;
        TDS_Painter painter;
        FrameLog log;
        // One graph, built with either the painter or the plain grabber.
        TDS_SampleGrabber &filter = c.painter ? painter : grabber;
        if (c.painter) {
            painter.PaintHandlerSet([](TDS_Painter *, QPainter &canvas, int, int) {
                canvas.fillRect(0, 0, 2, 2, QColor(255, 0, 0));
                return true;
            });
            painter.EnabledSet(true);
        } else {
            grabber.BufferSamplesSet(true);
            grabber.BufferHandlerSet(TDS_GrabberSlot::MotionDetector, log.Handler());
        }
        GstBufferPool *pool = gst_buffer_pool_new();
        GstStructure *config = gst_buffer_pool_get_config(pool);
        // Buffers of FrameBytes each; zero minimum and maximum leave the pool unbounded, so reuse
        // is what keeps the count low.
        gst_buffer_pool_config_set_params(config, nullptr, guint(FrameBytes), 0, 0);
        ASSERT_TRUE(gst_buffer_pool_set_config(pool, config));
        ASSERT_TRUE(gst_buffer_pool_set_active(pool, TRUE));
        GstBuffer *held = nullptr;
        int allocated = 0;
        {
            DS_DescribedGraph graph(
                "appsrc name=feed format=time caps=video/x-raw,format=BGR,width=64,height=48,framerate=0/1", filter);
            ASSERT_TRUE(graph.graph.Run()) << qPrintable(graph.graph.ErrorText());
            for (int i = 0; i < Frames; ++i) {
                GstBuffer *buffer = nullptr;
                ASSERT_EQ(gst_buffer_pool_acquire_buffer(pool, &buffer, nullptr), GST_FLOW_OK);
                if (!gst_mini_object_get_qdata(GST_MINI_OBJECT(buffer), made)) {
                    gst_mini_object_set_qdata(GST_MINI_OBJECT(buffer), made, GINT_TO_POINTER(1), nullptr);
                    ++allocated;
                }
                // Fills frame i with the byte i, so the last frame the sink logs should end in 29.
                gst_buffer_memset(buffer, 0, std::uint8_t(i), FrameBytes);
                // In shared cases the test holds a reference to the newest buffer, dropping the
                // previous one, as another branch would.
                if (c.shared) {
                    if (held)
                        gst_buffer_unref(held);
                    held = gst_buffer_ref(buffer);
                }
                ASSERT_TRUE(graph.Push(buffer));
            }
            // Drops the test's last reference before the checks.
            if (held)
                gst_buffer_unref(held);
            // The frames reached the sink whole: the last one carries its own bytes.
            const std::vector<std::uint8_t> last = graph.sinkLog.Last();
            ASSERT_EQ(last.size(), FrameBytes);
            EXPECT_EQ(last.back(), std::uint8_t(Frames - 1));
        }
        // The frames in flight at most: the one pushed, the one each holder keeps.
        EXPECT_LE(allocated, 4) << "of " << Frames << " frames";
        // Only the painter writes, so only its pool makes copies, and it counts each one it makes.
        const TDS_FramesMade copies = filter.CopiesMadeGet();
        // Exactly the painter cases make copies.
        EXPECT_EQ(copies.frames == 0, !c.painter) << copies.frames << " copies";
        EXPECT_LE(copies.frames, 4u);
        // Each copy counts one whole frame of 9216 bytes.
        EXPECT_EQ(copies.bytes, copies.frames * FrameBytes);
        // Deactivates the pool before dropping it.
        gst_buffer_pool_set_active(pool, FALSE);
        gst_object_unref(pool);
    }
}

TEST(DS_SampleGrabber, StoppingReachesTheStopHandlerOfEverySetSlot)
{
    GstTestInit();
    DeadlockGuard guard(120, "stop handlers");
    TDS_SampleGrabber grabber;
    const auto noFrame = [](TDS_SampleGrabber *, const std::uint8_t *, std::size_t, double) {};
    int stops[DS_GrabberSlotCount] = {};
    TDS_SampleGrabber *senders[DS_GrabberSlotCount] = {};
    // Builds a stop handler that counts calls and records the sender for one slot index.
    const auto onStop = [&](int slot) {
        return [&, slot](TDS_SampleGrabber *sender) {
            ++stops[slot];
            senders[slot] = sender;
        };
    };
    // The skipper's stop handler clears its own slot; the e-mail slot was set and cleared again.
    grabber.BufferHandlerSet(TDS_GrabberSlot::FrameSkipper, noFrame, [&](TDS_SampleGrabber *sender) {
        onStop(0)(sender);
        sender->BufferHandlerSet(TDS_GrabberSlot::FrameSkipper, {});
    });
    grabber.BufferHandlerSet(TDS_GrabberSlot::MotionDetector, noFrame, onStop(1));
    grabber.BufferHandlerSet(TDS_GrabberSlot::EmailAlertDetector, noFrame, onStop(2));
    // Setting and then clearing the e-mail slot drops its stop handler, so stops[2] stays 0.
    grabber.BufferHandlerSet(TDS_GrabberSlot::EmailAlertDetector, {});

    grabber.BufferSamplesSet(true);
    DS_TestPatternGraph::Options options;
    options.frames = 3;
    DS_TestPatternGraph graph(grabber, options);
    ASSERT_TRUE(graph.Run());
    ASSERT_TRUE(graph.WaitForEnd());
    TBGRFrame frame;
    // After the stream ends, the grabber still holds the last frame until it is stopped.
    EXPECT_TRUE(grabber.FrameBitmapGet(frame));
    EXPECT_TRUE(graph.Stop());
    // A stopped grabber keeps no frame of its device.
    EXPECT_FALSE(grabber.FrameBitmapGet(frame));
    EXPECT_EQ(stops[0], 1);
    EXPECT_EQ(stops[1], 1);
    EXPECT_EQ(stops[2], 0);
    EXPECT_EQ(senders[0], &grabber);
    EXPECT_EQ(senders[1], &grabber);

    // A second Stop reaches only MotionDetector: the skipper cleared itself in its first stop
    // handler.
    EXPECT_TRUE(graph.Stop());
    EXPECT_EQ(stops[0], 1);
    EXPECT_EQ(stops[1], 2);
    // Clears the slot whose stop handler refers to the local arrays.
    grabber.BufferHandlerSet(TDS_GrabberSlot::MotionDetector, {});
}

TEST(DS_SampleGrabber, HandlerFailuresAreLoggedAndTheOtherSlotsStillGetEveryFrame)
{
    GstTestInit();
    WarningCapture warnings;
    TDS_SampleGrabber grabber;
    grabber.BufferSamplesSet(true);
    // The skipper's frame and stop handlers throw EDS_Error, and MotionDetector's throws a plain
    // int.
    grabber.BufferHandlerSet(
        TDS_GrabberSlot::FrameSkipper,
        [](TDS_SampleGrabber *, const std::uint8_t *, std::size_t, double) { throw EDS_Error(QStringLiteral("bad frame")); },
        [](TDS_SampleGrabber *) { throw EDS_Error(QStringLiteral("bad stop")); });
    grabber.BufferHandlerSet(TDS_GrabberSlot::MotionDetector,
                             [](TDS_SampleGrabber *, const std::uint8_t *, std::size_t, double) { throw 7; });
    FrameLog log;
    int stopped = 0;
    grabber.BufferHandlerSet(TDS_GrabberSlot::EmailAlertDetector, log.Handler(),
                             [&](TDS_SampleGrabber *) { ++stopped; });
    DS_TestPatternGraph::Options options;
    options.frames = 5;
    DS_TestPatternGraph graph(grabber, options);
    ASSERT_TRUE(graph.Run());
    // EmailAlertDetector still gets all 5 frames although two other slots throw on each frame.
    ASSERT_TRUE(log.WaitForCalls(5));
    TBGRFrame frame;
    EXPECT_TRUE(EventWait::Until([&] { return grabber.FrameBitmapGet(frame); }));
    EXPECT_TRUE(graph.Stop());
    // Its stop handler runs once, even though the skipper's stop handler throws.
    EXPECT_EQ(stopped, 1);
    // Handler failures are logged as warnings and do not mark the graph as failed.
    EXPECT_FALSE(graph.graph.IsFailed());
    EXPECT_TRUE(warnings.contains(QStringLiteral("Sample grabber: a frame handler failed: bad frame")));
    EXPECT_TRUE(warnings.contains(QStringLiteral("Sample grabber: a frame handler failed")));
    EXPECT_TRUE(warnings.contains(QStringLiteral("Sample grabber: a stop handler failed: bad stop")));
}

TEST(DS_SampleGrabber, SampleModeHandsOverTheSampleWithItsCaps)
{
    GstTestInit();
    TDS_SampleGrabber grabber;
    std::mutex lock;
    std::vector<std::pair<gsize, double>> samples;
    int width = 0;
    // The handler runs on the streaming thread, so it reads the caps into shared values under the
    // lock.
    grabber.SampleHandlerSet([&](TDS_SampleGrabber *, GstSample *sample, double time) {
        const GstStructure *structure = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
        std::lock_guard<std::mutex> guard(lock);
        gst_structure_get_int(structure, "width", &width);
        samples.emplace_back(gst_buffer_get_size(gst_sample_get_buffer(sample)), time);
    });
    // An unknown mode fails with this text and leaves the mode at ModeNone.
    EXPECT_EQ(ErrorOf([&] { grabber.CallbackModeSet(3); }), QStringLiteral("Case expression 3 is not handled"));
    EXPECT_EQ(grabber.CallbackModeGet(), TDS_SampleGrabber::ModeNone);
    grabber.CallbackModeSet(TDS_SampleGrabber::ModeSample);
    DS_TestPatternGraph::Options options;
    options.frames = 3;
    DS_TestPatternGraph graph(grabber, options);
    ASSERT_TRUE(graph.Run());
    ASSERT_TRUE(EventWait::Until([&] {
        std::lock_guard<std::mutex> guard(lock);
        return samples.size() == 3;
    }));
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(width, 320);
    // The third sample holds 320 × 3 × 240 = 230400 bytes and is stamped 2/30 s.
    EXPECT_EQ(samples[2].first, gsize(320 * 3 * 240));
    EXPECT_NEAR(samples[2].second, 2.0 / 30.0, 1e-6);
}

TEST(DS_SampleGrabber, AGrabberFreedWhileFramesFlowThroughItsElementIsNeverCalledAgain)
{
    GstTestInit();
    DeadlockGuard guard(120, "freeing a grabber in a running pipeline");
    GstElement *pipeline = gst_pipeline_new(nullptr);
    GstElement *source = gst_element_factory_make("videotestsrc", nullptr);
    GstElement *sink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(source, "is-live", TRUE, nullptr);
    DS_SinkLog sinkLog;
    sinkLog.Attach(sink);
    auto *grabber = new TDS_SampleGrabber;
    grabber->BufferSamplesSet(true);
    auto *detector = new Detector;
    std::atomic<bool> freed{false};
    std::atomic<int> lateCalls{0};
    std::atomic<int> calls{0};
    grabber->BufferHandlerSet(TDS_GrabberSlot::MotionDetector,
                              [detector, &freed, &lateCalls, &calls](TDS_SampleGrabber *, const std::uint8_t *buffer,
                                                                     std::size_t length, double) {
                                  if (freed)
                                      ++lateCalls;
                                  detector->OnFrame(buffer, length);
                                  ++calls;
                              });
    // The grabber's identity element is added to a pipeline the test owns, so it keeps running
    // after the grabber is deleted.
    GstElement *identity = grabber->ElementGet();
    gst_bin_add_many(GST_BIN(pipeline), source, identity, sink, nullptr);
    ASSERT_TRUE(gst_element_link_many(source, identity, sink, nullptr));
    ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    ASSERT_TRUE(EventWait::Until([&] { return calls.load() >= 3; }));

    // Deletes the grabber while frames flow, then frees the Detector its handler points to. Any
    // later handler call would count as late.
    delete grabber;
    freed = true;
    delete detector;
    const int seen = sinkLog.Count();
    // Five more frames at the sink show the pipeline still runs without the grabber object.
    EXPECT_TRUE(EventWait::Until([&] { return sinkLog.Count() >= seen + 5; }));
    EXPECT_EQ(lateCalls.load(), 0);
    // Stops the pipeline before dropping it.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}
