/*
 * Exercises TDS_SourceBin by wrapping a GStreamer device element in a source filter, linking it to
 * an app sink inside a TDS_StreamGraph, and pulling samples from that sink. Each test reads or
 * sets the capture pad's format through TDS_StreamPin before running the graph. It then checks the
 * caps and sizes of delivered samples and the bin's measurements. The videotestsrc tests cover the
 * offered fixed formats, the conversion to RGB24 and a size change between runs. The appsrc test
 * pushes JPEG buffers, one of them corrupt, and checks that the graph keeps running.
 */
#include "Components/DirectShow/DS_SourceBin.h"

#include "Components/DirectShow/DS_FilterGraph.h"
#include "Source/Media/JpegImage.h"
#include "tests/Components/DirectShow/DS_TestSupport.h"
#include "tests/support/TestHelpers.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gtest/gtest.h>

#include <QCoreApplication>

namespace {

// Calls GstTestInit before the factory is used and sinks the floating reference, so the caller
// holds one strong reference to hand to SourceBinGraph.
GstElement *ElementOf(const char *factory)
{
    GstTestInit();
    return GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make(factory, nullptr)));
}

// A source bin around a device element in a graph that ends in an app sink.
struct SourceBinGraph
{
    // Member order matters here: bin is built from the device before source wraps bin.BinGet().
    // The caller's reference is released in the body, so device stays valid only while the bin
    // keeps it.
    explicit SourceBinGraph(GstElement *device)
        : device(device), bin(device, std::make_unique<TDS_TestDeviceProbe>()), source(bin.BinGet()),
          sink(QStringLiteral("appsink"))
    {
        gst_object_unref(device);
        graph.Filters().Add(&source, false);
        graph.Filters().Add(&sink, false);
        graph.Connect(source.OutputPin(), sink.InputPin());
    }
    // The destructor body runs before any member is destroyed, so the graph is cleared while
    // source and sink still exist.
    ~SourceBinGraph() { graph.Clear(); }

    // Waits up to ten seconds and returns null on timeout or end of stream; the caller owns a
    // returned sample and must unref it.
    GstSample *Pull() { return gst_app_sink_try_pull_sample(GST_APP_SINK(sink.ElementGet()), 10 * GST_SECOND); }

    GstElement *device; // borrowed from the bin
    TDS_SourceBin bin;
    TDS_Filter source;
    TDS_OutputFilter sink;
    TDS_StreamGraph graph;
};

} // namespace

TEST(DS_SourceBin, TestDeviceOffersItsFixedFormats)
{
    SourceBinGraph fixture(ElementOf("videotestsrc"));
    TDS_StreamPin pin(fixture.bin.CapturePadGet());
    TDS_StreamCapabilities &capabilities = pin.StreamConfigGet().CapabilitiesGet();
    // The test device offers exactly two capabilities, checked in order against sizes below.
    ASSERT_EQ(capabilities.CountGet(), 2);
    const struct
    {
        int width;
        int height;
    } sizes[] = {{320, 240}, {640, 480}};
    for (int index = 0; index < 2; ++index) {
        const TDS_StreamCapability &capability = *capabilities.ItemGet(index);
        const VIDEOINFOHEADER info = *capability.MediaType().VideoInfoGet();
        EXPECT_EQ(capability.MediaType().SubTypeGet(), MEDIASUBTYPE_YUY2);
        EXPECT_EQ(info.bmiHeader.biWidth, sizes[index].width);
        EXPECT_EQ(info.bmiHeader.biHeight, sizes[index].height);
        // YUY2 packs two bytes per pixel, so 320x240 gives 153600 bytes and 640x480 gives 614400.
        EXPECT_EQ(info.bmiHeader.biSizeImage, std::uint32_t(sizes[index].width * sizes[index].height * 2));
        // Frame intervals are REFERENCE_TIME in 100 ns units: 333333 is about 1/30 s and the
        // maximum 2000000 is 0.2 s.
        EXPECT_EQ(info.AvgTimePerFrame, 333333);
        EXPECT_EQ(capability.Guid(), FORMAT_VideoInfo);
        EXPECT_EQ(capability.MinOutputSize().cx, sizes[index].width);
        EXPECT_EQ(capability.MaxOutputSize().cy, sizes[index].height);
        EXPECT_EQ(capability.InputSize().cx, sizes[index].width);
        EXPECT_EQ(capability.MinFrameInterval(), 333333);
        EXPECT_EQ(capability.MaxFrameInterval(), 2000000);
        EXPECT_EQ(capability.MaxCroppingSize().cx, 0);
        EXPECT_EQ(capability.MaxBitsPerSecond(), 0);
    }
    // For a first argument of 1 at 640x480 four durations are listed, from 333333 to 2000000. A
    // size that is not offered gives an empty list, and a first argument of 2 is rejected with
    // E_INVALIDARG.
    EXPECT_EQ(fixture.bin.FrameDurationsGet(1, 640, 480),
              (std::vector<REFERENCE_TIME>{333333, 666667, 1000000, 2000000}));
    EXPECT_TRUE(fixture.bin.FrameDurationsGet(1, 800, 600).empty());
    EXPECT_EQ(ErrorOf([&] { fixture.bin.FrameDurationsGet(2, 640, 480); }), ErrorTextGet(E_INVALIDARG));

    // Before any format is set, the first capability is the format, and it takes effect.
    EXPECT_TRUE(pin.StreamConfigGet().FormatGet().Equals(*capabilities.ItemGet(0)->MediaType().Record()));
    ASSERT_TRUE(fixture.graph.Run()) << qPrintable(fixture.graph.ErrorText());
    GstSample *sample = fixture.Pull();
    ASSERT_NE(sample, nullptr);
    const TDS_MediaType delivered = TDS_MediaType::FromCaps(gst_sample_get_caps(sample));
    gst_sample_unref(sample);
    // The capability is YUY2, yet the sink receives RGB24 at the first capability's width of 320,
    // so the bin converts before its output.
    EXPECT_EQ(delivered.SubTypeGet(), MEDIASUBTYPE_RGB24);
    EXPECT_EQ(delivered.VideoInfoGet()->bmiHeader.biWidth, 320);
}

TEST(DS_SourceBin, DeliversBgrAtTheSetFormatAndMeasuresTheDevice)
{
    GstElement *device = ElementOf("videotestsrc");
    g_object_set(device, "is-live", TRUE, nullptr);
    SourceBinGraph fixture(device);
    TDS_StreamPin pin(fixture.bin.CapturePadGet());
    // Before any frame the measurements hold their empty values: age -1, size and duration 0, and
    // no frames made.
    EXPECT_EQ(fixture.bin.FrameAgeGet(), -1);
    EXPECT_EQ(fixture.bin.AverageFrameSizeGet(), 0);
    EXPECT_EQ(fixture.bin.FrameDurationGet(), 0);
    EXPECT_EQ(fixture.bin.FramesMadeGet().frames, 0u);

    // 666667 in 100 ns units is 1/15 s, half the device's fastest rate.
    const TDS_MediaType format = TDS_MediaType::VideoCreate(MEDIASUBTYPE_YUY2, 640, 480, 666667);
    pin.StreamConfigGet().FormatSet(&format);
    EXPECT_TRUE(pin.StreamConfigGet().FormatGet().Equals(*format.Record()));
    ASSERT_TRUE(fixture.graph.Run()) << qPrintable(fixture.graph.ErrorText());
    for (int frame = 0; frame < 4; ++frame) {
        GstSample *sample = fixture.Pull();
        ASSERT_NE(sample, nullptr);
        const TDS_MediaType delivered = TDS_MediaType::FromCaps(gst_sample_get_caps(sample));
        EXPECT_EQ(delivered.SubTypeGet(), MEDIASUBTYPE_RGB24);
        EXPECT_EQ(delivered.VideoInfoGet()->bmiHeader.biWidth, 640);
        EXPECT_EQ(delivered.VideoInfoGet()->bmiHeader.biHeight, 480);
        EXPECT_EQ(delivered.AvgTimePerFrameGet(), 666667);
        EXPECT_EQ(gst_buffer_get_size(gst_sample_get_buffer(sample)), 640u * 480 * 3);
        gst_sample_unref(sample);
    }
    // The average size measures device-side YUY2 frames at 2 bytes per pixel (614400), while
    // delivered buffers are RGB24 at 3 bytes per pixel (921600).
    EXPECT_EQ(fixture.bin.AverageFrameSizeGet(), 640 * 480 * 2);
    EXPECT_NEAR(double(fixture.bin.FrameDurationGet()), 666667.0, 1.0);
    EXPECT_GE(fixture.bin.FrameAgeGet(), 0);
    // The output pool made the BGR frames and counts them.
    const TDS_FramesMade made = fixture.bin.FramesMadeGet();
    EXPECT_GE(made.frames, 1u);
    // bytes equals frames times 921600, so every counted frame is a full 640x480 RGB24 buffer.
    EXPECT_EQ(made.bytes, made.frames * 640 * 480 * 3);
    // A format set while running fails with VFW_E_NOT_STOPPED; the graph must be stopped first.
    EXPECT_EQ(ErrorOf([&] { pin.StreamConfigGet().FormatSet(&format); }), ErrorTextGet(VFW_E_NOT_STOPPED));
    EXPECT_TRUE(fixture.graph.Stop());

    // A format of another size applies at the next start.
    const TDS_MediaType smaller = TDS_MediaType::VideoCreate(MEDIASUBTYPE_YUY2, 320, 240, 333333);
    pin.StreamConfigGet().FormatSet(&smaller);
    ASSERT_TRUE(fixture.graph.Run()) << qPrintable(fixture.graph.ErrorText());
    GstSample *sample = fixture.Pull();
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(gst_buffer_get_size(gst_sample_get_buffer(sample)), 320u * 240 * 3);
    gst_sample_unref(sample);
    // Runs queued Qt events so that any error the graph reports through them is seen before
    // IsFailed is read.
    QCoreApplication::processEvents();
    EXPECT_FALSE(fixture.graph.IsFailed()) << qPrintable(fixture.graph.ErrorText());
}

TEST(DS_SourceBin, CorruptMjpgFramesAreDroppedWithoutAStreamError)
{
    GstElement *device = ElementOf("appsrc");
    // The appsrc poses as an MJPG device at 64x48 and 30 frames a second, with time format so that
    // buffer timestamps are used.
    GstCaps *caps = gst_caps_from_string("image/jpeg,width=64,height=48,framerate=30/1");
    g_object_set(device, "caps", caps, "format", GST_FORMAT_TIME, nullptr);
    gst_caps_unref(caps);
    SourceBinGraph fixture(device);
    // With sync off the sink hands samples out as soon as they arrive instead of waiting for their
    // timestamps.
    g_object_set(fixture.sink.ElementGet(), "sync", FALSE, nullptr);
    TDS_StreamPin pin(fixture.bin.CapturePadGet());
    const TDS_MediaType mjpg = TDS_MediaType::VideoCreate(MEDIASUBTYPE_MJPG, 64, 48, 333333);
    pin.StreamConfigGet().FormatSet(&mjpg);
    ASSERT_TRUE(fixture.graph.Run()) << qPrintable(fixture.graph.ErrorText());

    TBGRFrame frame;
    frame.SizeSet(64, 48);
    TJPEGImage jpeg;
    // Encodes a 64x48 BGR frame so that the first and last pushed buffers are valid JPEG.
    jpeg.Assign(frame.View());
    // A start of frame whose length is too short for its header.
    const QByteArray corrupt =
        QByteArray("\xFF\xD8\xFF\xC0\x00\x02", 6) + QByteArray(100, '\0') + QByteArray("\xFF\xD9", 2);
    GstAppSrc *input = GST_APP_SRC(fixture.device);
    int number = 0;
    // Pushes good, corrupt, good at 0, 1/30 and 2/30 s; appsrc takes ownership of each buffer.
    for (const QByteArray &bytes : {jpeg.Data(), corrupt, jpeg.Data()}) {
        GstBuffer *buffer = gst_buffer_new_memdup(bytes.constData(), gsize(bytes.size()));
        GST_BUFFER_PTS(buffer) = GstClockTime(number++) * GST_SECOND / 30;
        ASSERT_EQ(gst_app_src_push_buffer(input, buffer), GST_FLOW_OK);
    }
    // Only two samples are expected because the corrupt middle frame is dropped; each decoded
    // frame arrives as 64x48 RGB24, 9216 bytes.
    for (int frames = 0; frames < 2; ++frames) {
        GstSample *sample = fixture.Pull();
        ASSERT_NE(sample, nullptr) << frames;
        EXPECT_EQ(gst_buffer_get_size(gst_sample_get_buffer(sample)), 64u * 48 * 3);
        gst_sample_unref(sample);
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(fixture.graph.IsFailed()) << qPrintable(fixture.graph.ErrorText());
    // The graph is still Running, so the dropped frame raised no stream error.
    EXPECT_EQ(fixture.graph.StateGet(), TDS_FilterGraph::Running);
}
