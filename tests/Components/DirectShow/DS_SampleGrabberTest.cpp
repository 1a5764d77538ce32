#include "Components/DirectShow/DS_SampleGrabber.h"

#include "tests/Components/DirectShow/DS_TestGraph.h"
#include "tests/Components/DirectShow/DS_TestSupport.h"
#include "tests/support/DeadlockGuard.h"
#include "tests/support/TestHelpers.h"
#include "tests/support/WarningCapture.h"

#include <gst/app/gstappsrc.h>
#include <gtest/gtest.h>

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

constexpr auto WaitLimit = std::chrono::seconds(30);

// What one slot's handler saw, recorded on the streaming thread.
class FrameLog
{
public:
    TDS_BufferEvent Handler()
    {
        return [this](TDS_SampleGrabber *sender, const std::uint8_t *buffer, std::size_t length, double time) {
            std::lock_guard<std::mutex> guard(m_lock);
            ++m_calls;
            m_sender = sender;
            if (m_first.empty())
                m_first.assign(buffer, buffer + length);
            m_last.assign(buffer, buffer + length);
            m_times.push_back(time);
            m_changed.notify_all();
        };
    }

    bool WaitForCalls(int count)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, WaitLimit, [&] { return m_calls >= count; });
    }

    int Calls()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_calls;
    }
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
    TBGRFrame frame;
    frame.SizeSet(2, 2);
    std::memset(frame.Pixels(), 0xAB, std::size_t(frame.Stride()) * 2);
    return frame;
}

bool IsMarkedFrame(const TBGRFrame &frame)
{
    if (frame.Width() != 2 || frame.Height() != 2)
        return false;
    for (int i = 0; i < frame.Stride() * 2; ++i)
        if (frame.Pixels()[i] != 0xAB)
            return false;
    return true;
}

bool WaitUntil(const std::function<bool()> &condition)
{
    const auto deadline = std::chrono::steady_clock::now() + WaitLimit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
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
    EXPECT_EQ(grabber.CallbackModeGet(), TDS_SampleGrabber::ModeNone);
    TBGRFrame frame = MarkedFrame();
    EXPECT_FALSE(grabber.FrameBitmapGet(frame));
    EXPECT_TRUE(IsMarkedFrame(frame));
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
        const auto openOnExit = qScopeGuard([&] { open = true; });

        TBGRFrame frame = MarkedFrame();
        EXPECT_FALSE(grabber.FrameBitmapGet(frame));
        ASSERT_TRUE(graph.Run());
        // The first frame is in the handler: the grabber is running and connected but has none yet.
        ASSERT_TRUE(WaitUntil([&] { return entered.load(); }));
        EXPECT_FALSE(grabber.FrameBitmapGet(frame));
        EXPECT_TRUE(IsMarkedFrame(frame));
        open = true;
        ASSERT_TRUE(log.WaitForCalls(5));
        ASSERT_TRUE(WaitUntil([&] { return grabber.FrameBitmapGet(frame); }));

        const int stride = TBGRFrame::StrideFor(c.width);
        const BITMAPINFOHEADER header = grabber.VideoHeaderGet();
        EXPECT_EQ(header.biWidth, c.width);
        EXPECT_EQ(header.biHeight, c.height);
        EXPECT_EQ(header.biBitCount, 24);
        EXPECT_EQ(header.biSizeImage, std::uint32_t(stride * c.height));

        const std::vector<std::uint8_t> last = log.Last();
        ASSERT_EQ(last.size(), std::size_t(stride) * std::size_t(c.height));
        EXPECT_NE(log.First(), last) << "the test pattern should move";
        ASSERT_EQ(frame.Width(), c.width);
        ASSERT_EQ(frame.Height(), c.height);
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
    EXPECT_EQ(grabber.CallbackModeGet(), TDS_SampleGrabber::ModeBuffer);
    grabber.BufferHandlerSet(TDS_GrabberSlot::MotionDetector, {});
    EXPECT_EQ(grabber.CallbackModeGet(), TDS_SampleGrabber::ModeNone);

    DS_TestPatternGraph::Options options;
    options.live = true;
    options.fps = 100;
    options.width = 64;
    options.height = 48;
    DS_TestPatternGraph graph(grabber, options);
    ASSERT_TRUE(graph.Run());
    TBGRFrame frame;
    ASSERT_TRUE(WaitUntil([&] { return grabber.FrameBitmapGet(frame); }));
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
    EXPECT_DOUBLE_EQ(times[0], 0.0);
    EXPECT_NEAR(times[19], 19.0 / 30.0, 1e-6);
    for (FrameLog &log : logs)
        EXPECT_EQ(log.Times(), times);
}
