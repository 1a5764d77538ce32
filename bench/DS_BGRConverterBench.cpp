/*
 * Times three ways to turn one raw camera frame into packed 24-bit BGR. Each benchmark allocates
 * and maps its buffers once before the loop, so each iteration times only the conversion. Frame
 * owns a buffer sized for its format, and Mapped keeps that buffer mapped for its own lifetime.
 * The benchmark argument picks the input format through InputFormat.
 */
#include "Components/DirectShow/DS_BGRConverter.h"

#include <benchmark/benchmark.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <libyuv/convert_from_argb.h>

#include <vector>

// One 640x480 camera frame to 24-bit BGR, by the three roads there are: GStreamer's general
// converter straight to BGR (its 3-byte pack has no vector code), GStreamer's converter to BGRx
// followed by a 4-to-3-byte step, and the BGR converter (libyuv). Input: YUY2 as webcams deliver
// raw frames, and I420 as the JPEG decoder gives MJPG frames.
namespace {

constexpr int Width = 640;
constexpr int Height = 480;

struct Frame
{
    Frame(GstVideoFormat format)
    {
        gst_video_info_set_format(&info, format, Width, Height);
        // GST_VIDEO_INFO_SIZE gives the size of the whole frame: 614400 bytes for YUY2, 460800 for
        // I420, 921600 for BGR and 1228800 for BGRx.
        buffer = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&info), nullptr);
        // Fills every byte with one value so the converters read defined data.
        gst_buffer_memset(buffer, 0, 0x80, GST_VIDEO_INFO_SIZE(&info));
    }
    ~Frame() { gst_buffer_unref(buffer); }
    GstVideoInfo info;
    GstBuffer *buffer;
};

struct Mapped
{
    Mapped(Frame &frame, GstMapFlags flags) { gst_video_frame_map(&video, &frame.info, frame.buffer, flags); }
    ~Mapped() { gst_video_frame_unmap(&video); }
    GstVideoFrame video;
};

GstVideoFormat InputFormat(const benchmark::State &state)
{
    return state.range(0) == 0 ? GST_VIDEO_FORMAT_YUY2 : GST_VIDEO_FORMAT_I420;
}

void BM_GeneralToBGR(benchmark::State &state)
{
    Frame input(InputFormat(state));
    Frame output(GST_VIDEO_FORMAT_BGR);
    GstVideoConverter *converter = gst_video_converter_new(&input.info, &output.info, nullptr);
    // Declared after the Frames, so these are unmapped before the buffers are released.
    Mapped in(input, GST_MAP_READ);
    Mapped out(output, GST_MAP_WRITE);
    for (auto _ : state)
        gst_video_converter_frame(converter, &in.video, &out.video);
    gst_video_converter_free(converter);
    // One item per frame, so the report shows frames per second.
    state.SetItemsProcessed(state.iterations());
}

void BM_GeneralToBGRxThenPack(benchmark::State &state)
{
    Frame input(InputFormat(state));
    Frame middle(GST_VIDEO_FORMAT_BGRx);
    Frame output(GST_VIDEO_FORMAT_BGR);
    GstVideoConverter *converter = gst_video_converter_new(&input.info, &middle.info, nullptr);
    Mapped in(input, GST_MAP_READ);
    Mapped mid(middle, GST_MAP_READWRITE);
    Mapped out(output, GST_MAP_WRITE);
    for (auto _ : state) {
        gst_video_converter_frame(converter, &in.video, &mid.video);
        // libyuv's ARGB is B, G, R, A in memory and its RGB24 is B, G, R, so this step keeps the
        // first three bytes of each BGRx pixel.
        libyuv::ARGBToRGB24(static_cast<const std::uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&mid.video, 0)),
                            GST_VIDEO_FRAME_PLANE_STRIDE(&mid.video, 0),
                            static_cast<std::uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&out.video, 0)),
                            GST_VIDEO_FRAME_PLANE_STRIDE(&out.video, 0), Width, Height);
    }
    gst_video_converter_free(converter);
    state.SetItemsProcessed(state.iterations());
}

void BM_BGRConverter(benchmark::State &state)
{
    Frame input(InputFormat(state));
    Frame output(GST_VIDEO_FORMAT_BGR);
    Mapped in(input, GST_MAP_READ);
    Mapped out(output, GST_MAP_WRITE);
    // Declared outside the loop, so the same vector is passed to every call.
    std::vector<std::uint8_t> strip;
    for (auto _ : state)
        benchmark::DoNotOptimize(BGRFrameConvert(in.video, out.video, strip));
    state.SetItemsProcessed(state.iterations());
}

// Argument 0: YUY2, 1: I420.
BENCHMARK(BM_GeneralToBGR)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GeneralToBGRxThenPack)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BGRConverter)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // GStreamer must be initialised before any benchmark makes video buffers.
    gst_init(nullptr, nullptr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
