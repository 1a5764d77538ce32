/*
 * Checks the converter to BGR in two forms: the BGRFrameConvert function on single frames, and the
 * element that BGRConverterMake builds, inside a pipeline. Frames come from OwnFrame, which pairs
 * a buffer with the video info that lays it out. GeneralConvert turns a filled BGR frame into each
 * camera format and back, and the result is the expected picture. The function's own output is
 * then compared with it, pixel by pixel, within a tolerance. The element tests run videotestsrc
 * through a YUY2 caps filter and the converter into an appsink. They check the negotiated layout
 * and the count of frames the converter's pool makes.
 */
#include "Components/DirectShow/DS_BGRConverter.h"

#include "tests/Components/DirectShow/DS_TestSupport.h"

#include <gtest/gtest.h>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstdlib>
#include <vector>

namespace {

// A frame of its own with the video info it is laid out by.
struct OwnFrame
{
    // gst_video_info_set_format pads each row to the format's stride, and the buffer gets the full
    // GST_VIDEO_INFO_SIZE with that padding included; its contents are left unset until a caller
    // writes them.
    OwnFrame(GstVideoFormat format, int width, int height)
    {
        gst_video_info_set_format(&info, format, guint(width), guint(height));
        buffer = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&info), nullptr);
    }
    ~OwnFrame() { gst_buffer_unref(buffer); }
    // The destructor unrefs the buffer, so a copy would unref the same buffer a second time.
    OwnFrame(const OwnFrame &) = delete;
    OwnFrame &operator=(const OwnFrame &) = delete;

    GstVideoInfo info;
    GstBuffer *buffer;
};

// Converts with GStreamer's own general converter.
void GeneralConvert(OwnFrame &from, OwnFrame &to)
{
    // A new converter is made for each pair of infos. Reading both frames through the mapped
    // GstVideoFrames makes it honour each frame's strides and plane offsets.
    GstVideoConverter *converter = gst_video_converter_new(&from.info, &to.info, nullptr);
    GstVideoFrame input;
    GstVideoFrame output;
    ASSERT_TRUE(gst_video_frame_map(&input, &from.info, from.buffer, GST_MAP_READ));
    ASSERT_TRUE(gst_video_frame_map(&output, &to.info, to.buffer, GST_MAP_WRITE));
    gst_video_converter_frame(converter, &input, &output);
    gst_video_frame_unmap(&output);
    gst_video_frame_unmap(&input);
    gst_video_converter_free(converter);
}

void Fill(OwnFrame &bgr, std::uint8_t blue, std::uint8_t green, std::uint8_t red)
{
    GstMapInfo map;
    ASSERT_TRUE(gst_buffer_map(bgr.buffer, &map, GST_MAP_WRITE));
    // Pixels are placed by the plane's stride, not by 3 × width. At 322 wide, each row writes 966
    // bytes and leaves the 2 padding bytes of its 968 untouched.
    const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&bgr.info, 0);
    for (int y = 0; y < GST_VIDEO_INFO_HEIGHT(&bgr.info); ++y)
        for (int x = 0; x < GST_VIDEO_INFO_WIDTH(&bgr.info); ++x) {
            // The offsets are computed in size_t, so the products are not done in int.
            std::uint8_t *pixel = map.data + std::size_t(y) * std::size_t(stride) + std::size_t(x) * 3;
            pixel[0] = blue;
            pixel[1] = green;
            pixel[2] = red;
        }
    gst_buffer_unmap(bgr.buffer, &map);
}

// The largest difference of two BGR frames' pixels (padding not compared).
int LargestDifference(OwnFrame &a, OwnFrame &b)
{
    GstMapInfo left;
    GstMapInfo right;
    gst_buffer_map(a.buffer, &left, GST_MAP_READ);
    gst_buffer_map(b.buffer, &right, GST_MAP_READ);
    // Frame a's stride indexes both buffers, so both frames must share one layout: the same
    // format, width and height.
    const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&a.info, 0);
    int largest = 0;
    for (int y = 0; y < GST_VIDEO_INFO_HEIGHT(&a.info); ++y)
        for (int x = 0; x < 3 * GST_VIDEO_INFO_WIDTH(&a.info); ++x) {
            const std::size_t at = std::size_t(y) * std::size_t(stride) + std::size_t(x);
            // Example: bytes 200 and 194 give a difference of 6, and the largest difference over
            // all bytes is kept.
            largest = std::max(largest, std::abs(int(left.data[at]) - int(right.data[at])));
        }
    gst_buffer_unmap(b.buffer, &right);
    gst_buffer_unmap(a.buffer, &left);
    return largest;
}

} // namespace

// Each camera format is made from a solid BGR colour by the general converter, then turned back to
// BGR. This round trip, which carries any loss from the camera format, is the expected picture.
// The same camera frame then goes through BGRFrameConvert. The width of 322 is not a multiple of
// 4, so padded output rows are exercised.
TEST(DS_BGRConverter, GivesTheColoursOfTheGeneralConverterForEveryCameraFormat)
{
    GstTestInit();
    constexpr int Width = 322;
    constexpr int Height = 242;
    // The formats are packed 4:2:2, planar and semi-planar 4:2:0 with either chroma order, and
    // three BGR layouts.
    const GstVideoFormat formats[] = {GST_VIDEO_FORMAT_YUY2, GST_VIDEO_FORMAT_UYVY, GST_VIDEO_FORMAT_I420,
                                      GST_VIDEO_FORMAT_YV12, GST_VIDEO_FORMAT_NV12, GST_VIDEO_FORMAT_NV21,
                                      GST_VIDEO_FORMAT_BGRx, GST_VIDEO_FORMAT_BGRA, GST_VIDEO_FORMAT_BGR};
    const struct
    {
        std::uint8_t blue, green, red;
    } colours[] = {{0, 0, 0}, {255, 255, 255}, {40, 160, 220}, {200, 30, 90}, {128, 128, 128}};
    // One strip vector is passed to every conversion in the loop.
    std::vector<std::uint8_t> strip;
    for (const GstVideoFormat format : formats) {
        for (const auto &colour : colours) {
            OwnFrame source(GST_VIDEO_FORMAT_BGR, Width, Height);
            Fill(source, colour.blue, colour.green, colour.red);
            OwnFrame camera(format, Width, Height);
            GeneralConvert(source, camera);
            OwnFrame expected(GST_VIDEO_FORMAT_BGR, Width, Height);
            GeneralConvert(camera, expected);

            OwnFrame converted(GST_VIDEO_FORMAT_BGR, Width, Height);
            // Rows of 3 * 322 bytes are padded to 968.
            ASSERT_EQ(GST_VIDEO_INFO_PLANE_STRIDE(&converted.info, 0), 968);
            GstVideoFrame input;
            GstVideoFrame output;
            ASSERT_TRUE(gst_video_frame_map(&input, &camera.info, camera.buffer, GST_MAP_READ));
            ASSERT_TRUE(gst_video_frame_map(&output, &converted.info, converted.buffer, GST_MAP_WRITE));
            // A false return means the pair was refused; the format name is streamed so a failure
            // says which one.
            EXPECT_TRUE(BGRFrameConvert(input, output, strip)) << gst_video_format_to_string(format);
            gst_video_frame_unmap(&output);
            gst_video_frame_unmap(&input);
            // libyuv's fixed-point matrices round differently from GStreamer's by a few levels.
            EXPECT_LE(LargestDifference(converted, expected), 6)
                << gst_video_format_to_string(format) << " colour " << int(colour.blue) << "," << int(colour.green)
                << "," << int(colour.red);
        }
    }
}

// Each case must be refused: GRAY8 input, an output two rows shorter than the input, and an output
// that is not BGR.
TEST(DS_BGRConverter, RefusesOtherFormatsAndSizes)
{
    GstTestInit();
    std::vector<std::uint8_t> strip;
    OwnFrame gray(GST_VIDEO_FORMAT_GRAY8, 64, 48);
    OwnFrame yuy2(GST_VIDEO_FORMAT_YUY2, 64, 48);
    OwnFrame bgr(GST_VIDEO_FORMAT_BGR, 64, 48);
    OwnFrame smaller(GST_VIDEO_FORMAT_BGR, 64, 46);
    OwnFrame otherYuy2(GST_VIDEO_FORMAT_YUY2, 64, 48);
    // These are plain pointers to the frames above; the frames own their buffers.
    const struct
    {
        OwnFrame *input;
        OwnFrame *output;
    } cases[] = {{&gray, &bgr}, {&yuy2, &smaller}, {&yuy2, &otherYuy2}};
    for (const auto &c : cases) {
        GstVideoFrame input;
        GstVideoFrame output;
        ASSERT_TRUE(gst_video_frame_map(&input, &c.input->info, c.input->buffer, GST_MAP_READ));
        ASSERT_TRUE(gst_video_frame_map(&output, &c.output->info, c.output->buffer, GST_MAP_READWRITE));
        EXPECT_FALSE(BGRFrameConvert(input, output, strip));
        gst_video_frame_unmap(&output);
        gst_video_frame_unmap(&input);
    }
}

// The element negotiates BGR with 4-byte rows, and frames kept downstream never hold the stream up.
TEST(DS_BGRConverter, ElementStreamsBGRWhileEveryFrameIsKept)
{
    // A 24-frame stream with every sample kept at the sink. appsink's max-buffers of Frames + 1
    // never makes it block. All 24 frames have to arrive, so the converter may not stall while
    // earlier frames are still held.
    GstTestInit();
    constexpr int Frames = 24;
    GstElement *pipeline = gst_pipeline_new(nullptr);
    GstElement *source = gst_element_factory_make("videotestsrc", nullptr);
    GstElement *format = gst_element_factory_make("capsfilter", nullptr);
    GstElement *converter = BGRConverterMake();
    GstElement *sink = gst_element_factory_make("appsink", nullptr);
    g_object_set(source, "num-buffers", Frames, nullptr);
    GstCaps *caps = gst_caps_from_string("video/x-raw,format=YUY2,width=322,height=242,framerate=30/1");
    g_object_set(format, "caps", caps, nullptr);
    gst_caps_unref(caps);
    // With sync off, appsink takes frames without waiting on the clock.
    g_object_set(sink, "sync", FALSE, "max-buffers", guint(Frames + 1), nullptr);
    gst_bin_add_many(GST_BIN(pipeline), source, format, converter, sink, nullptr);
    ASSERT_TRUE(gst_element_link_many(source, format, converter, sink, nullptr));
    ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);

    std::vector<GstSample *> kept;
    // gst_app_sink_pull_sample returns null once EOS arrives, which follows the source's
    // num-buffers, and that ends the loop.
    while (GstSample *sample = gst_app_sink_pull_sample(GST_APP_SINK(sink)))
        kept.push_back(sample);
    EXPECT_EQ(int(kept.size()), Frames);
    if (!kept.empty()) {
        GstVideoInfo info;
        ASSERT_TRUE(gst_video_info_from_caps(&info, gst_sample_get_caps(kept.front())));
        EXPECT_EQ(GST_VIDEO_INFO_FORMAT(&info), GST_VIDEO_FORMAT_BGR);
        // 3 × 322 = 966 bytes rounded up to a multiple of 4 gives 968, and 968 × 242 = 234,256
        // bytes is the least a frame's buffer can hold.
        EXPECT_EQ(GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), 968);
        EXPECT_GE(gst_buffer_get_size(gst_sample_get_buffer(kept.front())), gsize(968 * 242));
    }
    for (GstSample *sample : kept)
        gst_sample_unref(sample);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}

// The element's pool counts the frames it makes: each one when downstream keeps every frame, a few
// when each is let go at once (the pool takes its frames back).
TEST(DS_BGRConverter, CountsTheFramesItsPoolMakes)
{
    // The same pipeline runs in two cases. Keeping every sample forces the pool to make a frame
    // for each of the 24. Dropping each sample at once lets the pool reuse its frames, so between
    // 1 and 4 are allowed. The byte count must always be frames × 234,256.
    GstTestInit();
    constexpr int Frames = 24;
    constexpr std::uint64_t FrameBytes = 968 * 242;
    const struct
    {
        const char *name;
        bool keep;
        std::uint64_t least;
        std::uint64_t most;
    } cases[] = {
        {"every frame kept", true, Frames, Frames},
        {"every frame let go at once", false, 1, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GstElement *pipeline = gst_pipeline_new(nullptr);
        GstElement *source = gst_element_factory_make("videotestsrc", nullptr);
        GstElement *format = gst_element_factory_make("capsfilter", nullptr);
        GstElement *converter = BGRConverterMake();
        GstElement *sink = gst_element_factory_make("appsink", nullptr);
        g_object_set(source, "num-buffers", Frames, nullptr);
        GstCaps *caps = gst_caps_from_string("video/x-raw,format=YUY2,width=322,height=242,framerate=30/1");
        g_object_set(format, "caps", caps, nullptr);
        gst_caps_unref(caps);
        // max-buffers of 1 holds a single sample while the case is letting each one go.
        g_object_set(sink, "sync", FALSE, "max-buffers", guint(c.keep ? Frames + 1 : 1), nullptr);
        gst_bin_add_many(GST_BIN(pipeline), source, format, converter, sink, nullptr);
        ASSERT_TRUE(gst_element_link_many(source, format, converter, sink, nullptr));
        // Before the pipeline plays, the pool has made nothing.
        EXPECT_EQ(BGRConverterFramesMade(converter).frames, 0u);
        ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);

        std::vector<GstSample *> kept;
        int pulled = 0;
        while (GstSample *sample = gst_app_sink_pull_sample(GST_APP_SINK(sink))) {
            ++pulled;
            if (c.keep)
                kept.push_back(sample);
            else
                gst_sample_unref(sample);
        }
        EXPECT_EQ(pulled, Frames);
        const TDS_FramesMade made = BGRConverterFramesMade(converter);
        EXPECT_GE(made.frames, c.least);
        EXPECT_LE(made.frames, c.most);
        EXPECT_EQ(made.bytes, made.frames * FrameBytes);
        for (GstSample *sample : kept)
            gst_sample_unref(sample);
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
    // Another element has no count.
    GstElement *other = gst_element_factory_make("identity", nullptr);
    // A newly made element is floating; ref_sink takes that reference, so the unref below frees
    // the element.
    gst_object_ref_sink(other);
    EXPECT_EQ(BGRConverterFramesMade(other).frames, 0u);
    gst_object_unref(other);
}
