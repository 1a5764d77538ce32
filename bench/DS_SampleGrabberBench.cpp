#include "Components/DirectShow/DS_Painter.h"
#include "Components/DirectShow/DS_SampleGrabber.h"

#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <QImage>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// Every C++ allocation of the process is counted, so a benchmark can show what its loop allocates.
static std::atomic<long> Allocations{0};

void *operator new(std::size_t size)
{
    ++Allocations;
    if (void *block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size)
{
    return operator new(size);
}
void operator delete(void *block) noexcept
{
    std::free(block);
}
void operator delete[](void *block) noexcept
{
    std::free(block);
}
void operator delete(void *block, std::size_t) noexcept
{
    std::free(block);
}
void operator delete[](void *block, std::size_t) noexcept
{
    std::free(block);
}

namespace {

constexpr int Width = 640;
constexpr int Height = 480;

// The grabber's element before a fakesink in a running pipeline; frames are pushed into its
// input on the benchmark's thread, so each push runs the probe once.
class GrabberFeed
{
public:
    explicit GrabberFeed(TDS_SampleGrabber &grabber)
    {
        m_pipeline = gst_pipeline_new(nullptr);
        GstElement *sink = gst_element_factory_make("fakesink", nullptr);
        gst_bin_add_many(GST_BIN(m_pipeline), grabber.ElementGet(), sink, nullptr);
        gst_element_link(grabber.ElementGet(), sink);
        gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
        m_input = gst_element_get_static_pad(grabber.ElementGet(), "sink");
        gst_pad_send_event(m_input, gst_event_new_stream_start("bench"));
        GstCaps *caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGR", "width", G_TYPE_INT,
                                            Width, "height", G_TYPE_INT, Height, "framerate", GST_TYPE_FRACTION,
                                            30, 1, nullptr);
        gst_pad_send_event(m_input, gst_event_new_caps(caps));
        gst_caps_unref(caps);
        GstSegment segment;
        gst_segment_init(&segment, GST_FORMAT_TIME);
        gst_pad_send_event(m_input, gst_event_new_segment(&segment));
        m_frame = gst_buffer_new_allocate(nullptr, std::size_t(Width) * 3 * Height, nullptr);
        gst_buffer_memset(m_frame, 0, 0x5A, gst_buffer_get_size(m_frame));
    }

    ~GrabberFeed()
    {
        gst_buffer_unref(m_frame);
        gst_object_unref(m_input);
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
    }

    bool Push() { return gst_pad_chain(m_input, gst_buffer_ref(m_frame)) == GST_FLOW_OK; }

private:
    GstElement *m_pipeline = nullptr;
    GstPad *m_input = nullptr;
    GstBuffer *m_frame = nullptr;
};

void EmptyHandler(TDS_SampleGrabber *, const std::uint8_t *buffer, std::size_t, double)
{
    benchmark::DoNotOptimize(buffer);
}

} // namespace

// One 640x480 frame through the grabber with all three slots set to empty handlers and the last
// frame kept; "allocs_per_frame" counts the C++ allocations of the whole pass (goal: 0).
static void BM_GrabberProbeThreeEmptyHandlers(benchmark::State &state)
{
    gst_init(nullptr, nullptr);
    TDS_SampleGrabber grabber;
    grabber.BufferSamplesSet(true);
    for (TDS_GrabberSlot slot :
         {TDS_GrabberSlot::FrameSkipper, TDS_GrabberSlot::MotionDetector, TDS_GrabberSlot::EmailAlertDetector})
        grabber.BufferHandlerSet(slot, EmptyHandler, [](TDS_SampleGrabber *) {});
    GrabberFeed feed(grabber);
    feed.Push();
    const long before = Allocations.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(feed.Push());
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(Allocations.load() - before) / double(state.iterations()));
}
BENCHMARK(BM_GrabberProbeThreeEmptyHandlers)->Unit(benchmark::kMicrosecond);

// The last 640x480 frame copied into a snapshot's frame (goal: about 0.1 ms).
static void BM_GrabberFrameBitmapGet640x480(benchmark::State &state)
{
    gst_init(nullptr, nullptr);
    TDS_SampleGrabber grabber;
    grabber.BufferSamplesSet(true);
    GrabberFeed feed(grabber);
    feed.Push();
    TBGRFrame frame;
    for (auto _ : state) {
        const bool copied = grabber.FrameBitmapGet(frame);
        benchmark::DoNotOptimize(copied);
        benchmark::DoNotOptimize(frame.Pixels());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(Width) * 3 * Height);
}
BENCHMARK(BM_GrabberFrameBitmapGet640x480)->Unit(benchmark::kMicrosecond);

// The overlay merged into a 640x480 frame (goal: at most 0.2 ms): an empty overlay, a few lines
// of text (every other pixel of three 320x14 strips) and an overlay with every pixel set.
static void BM_OverlayMerge640x480(benchmark::State &state)
{
    QImage drawn(Width, Height, QImage::Format_ARGB32);
    drawn.fill(0);
    if (state.range(0) == 1) {
        for (int strip = 0; strip < 3; ++strip)
            for (int y = 10 + strip * 20; y < 24 + strip * 20; ++y)
                for (int x = 10 + (y & 1); x < 330; x += 2)
                    drawn.setPixel(x, y, 0xFFFFFF00u);
    } else if (state.range(0) == 2) {
        drawn.fill(0xFF00FF00u);
    }
    std::vector<std::uint8_t> frame(std::size_t(Width) * 3 * Height, 0x33);
    QImage overlay = drawn.copy();
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(overlay.bits(), drawn.constBits(), std::size_t(drawn.sizeInBytes()));
        state.ResumeTiming();
        benchmark::DoNotOptimize(OverlayMerge(overlay, frame.data(), frame.size(), Width * 3));
    }
}
BENCHMARK(BM_OverlayMerge640x480)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
