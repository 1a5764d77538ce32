/*
 * Tests TDS_StreamCapabilities and TDS_InputStream against a ListedStreamConfig exposed through a
 * ConfiguredPad and read via TDS_StreamPin. Each test sets that configuration's capabilities,
 * record size or current format directly and counts its format sets. The tests cover the text
 * description, the empty cases, GUID filtering in Select, and getting and setting formats,
 * including on a pad with no configuration. The last two tests check TDS_SmartTee: its pin names
 * and the order of its outputs, and that the capture output gets every buffer while the preview
 * output drops buffers for a slow reader.
 */
#include "Components/DirectShow/DS_StreamConfig.h"

#include "tests/Components/DirectShow/DS_ListedStreamConfig.h"
#include "tests/Components/DirectShow/DS_TestSupport.h"
#include "tests/support/TestHelpers.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gtest/gtest.h>

#include <QCoreApplication>

namespace {

// Gives every caps field a distinct value so each line of the description can be told apart.
// MaxFrameInterval exceeds 32 bits and MaxBitsPerSecond is negative, which checks that both are
// printed in full and signed.
VIDEO_STREAM_CONFIG_CAPS NumberedCaps()
{
    VIDEO_STREAM_CONFIG_CAPS caps{};
    caps.guid = FORMAT_VideoInfo;
    caps.VideoStandard = 0x95;
    caps.InputSize = {640, 480};
    caps.MinCroppingSize = {1, 2};
    caps.MaxCroppingSize = {3, 4};
    caps.CropGranularityX = 5;
    caps.CropGranularityY = 6;
    caps.CropAlignX = 7;
    caps.CropAlignY = 8;
    caps.MinOutputSize = {9, 10};
    caps.MaxOutputSize = {11, 12};
    caps.OutputGranularityX = 13;
    caps.OutputGranularityY = 14;
    caps.StretchTapsX = 15;
    caps.StretchTapsY = 16;
    caps.ShrinkTapsX = 17;
    caps.ShrinkTapsY = 18;
    caps.MinFrameInterval = 333333;
    caps.MaxFrameInterval = 50000000000;
    caps.MinBitsPerSecond = 19;
    caps.MaxBitsPerSecond = -20;
    return caps;
}

} // namespace

TEST(DS_StreamConfig, DescriptionFollowsTheCapabilityTemplate)
{
    ListedStreamConfig config;
    // The first capability pairs YUY2 at 640x480 with NumberedCaps. The second sets only its
    // sizes, so its other fields print as zero.
    config.capabilities.push_back({TDS_MediaType::VideoCreate(MEDIASUBTYPE_YUY2, 640, 480, 333333), NumberedCaps()});
    VIDEO_STREAM_CONFIG_CAPS plain{};
    plain.InputSize = plain.MinOutputSize = plain.MaxOutputSize = {320, 240};
    config.capabilities.push_back({TDS_MediaType::VideoCreate(MEDIASUBTYPE_MJPG, 320, 240, 666667), plain});
    ConfiguredPad pad(&config);
    TDS_StreamPin pin(pad.pad);

    // Each capability is a MediaType line followed by one "Name: value" line per caps field, all
    // ending in CRLF, with a blank line after each capability; YUY2 reports 16 bits and MJPG 24
    // bits.
    const QString expected = QStringLiteral(
        "MediaType: Major Type: Video; Sub Type: YUY2 format data; Format: VideoInfo YUY2 640X480, 16 bits\r\n"
        "VideoStandard: 21\r\nInputSize: (640, 480)\r\nMinCroppingSize: (1, 2)\r\nMaxCroppingSize: (3, 4)\r\n"
        "CropGranularityX: 5\r\nCropGranularityY: 6\r\nCropAlignX: 7\r\nCropAlignY: 8\r\n"
        "MinOutputSize: (9, 10)\r\nMaxOutputSize: (11, 12)\r\nOutputGranularityX: 13\r\nOutputGranularityY: 14\r\n"
        "StretchTapsX: 15\r\nStretchTapsY: 16\r\nShrinkTapsX: 17\r\nShrinkTapsY: 18\r\n"
        "MinFrameInterval: 333333\r\nMaxFrameInterval: 50000000000\r\nMinBitsPerSecond: 19\r\n"
        "MaxBitsPerSecond: -20\r\n\r\n"
        "MediaType: Major Type: Video; Sub Type: Motion JPEG (MJPG) compressed video; Format: VideoInfo MJPG "
        "320X240, 24 bits\r\n"
        "VideoStandard: 0\r\nInputSize: (320, 240)\r\nMinCroppingSize: (0, 0)\r\nMaxCroppingSize: (0, 0)\r\n"
        "CropGranularityX: 0\r\nCropGranularityY: 0\r\nCropAlignX: 0\r\nCropAlignY: 0\r\n"
        "MinOutputSize: (320, 240)\r\nMaxOutputSize: (320, 240)\r\nOutputGranularityX: 0\r\nOutputGranularityY: 0\r\n"
        "StretchTapsX: 0\r\nStretchTapsY: 0\r\nShrinkTapsX: 0\r\nShrinkTapsY: 0\r\n"
        "MinFrameInterval: 0\r\nMaxFrameInterval: 0\r\nMinBitsPerSecond: 0\r\nMaxBitsPerSecond: 0\r\n\r\n");
    TDS_StreamCapabilities &capabilities = pin.StreamConfigGet().CapabilitiesGet();
    EXPECT_EQ(capabilities.DescriptionGet(), expected);
    ASSERT_EQ(capabilities.CountGet(), 2);
    // Each item reports its own position in the list.
    EXPECT_EQ(capabilities.ItemGet(1)->Index(), 1);
    EXPECT_EQ(capabilities.ItemGet(0)->MaxFrameInterval(), 50000000000);
    // An index past the end raises an out-of-bounds error naming that index rather than returning
    // null.
    EXPECT_EQ(ErrorOf([&] { capabilities.ItemGet(2); }), QStringLiteral("List index out of bounds (2)"));
}

TEST(DS_StreamConfig, NoOrOversizedCapabilitiesDescribeAsEmpty)
{
    for (const bool oversized : {false, true}) {
        ListedStreamConfig config;
        if (oversized) {
            config.capabilities.push_back({TDS_MediaType::VideoCreate(MEDIASUBTYPE_YUY2, 640, 480, 0), NumberedCaps()});
            // A record one byte larger than VIDEO_STREAM_CONFIG_CAPS makes the list report no
            // capabilities at all, the same as an empty configuration.
            config.recordSize = int(sizeof(VIDEO_STREAM_CONFIG_CAPS)) + 1;
        }
        ConfiguredPad pad(&config);
        TDS_StreamPin pin(pad.pad);
        TDS_StreamCapabilities &capabilities = pin.StreamConfigGet().CapabilitiesGet();
        EXPECT_EQ(capabilities.CountGet(), 0) << oversized;
        // An empty list describes as an empty string, with no trailing blank line.
        EXPECT_EQ(capabilities.DescriptionGet(), QString()) << oversized;
    }
}

TEST(DS_StreamConfig, SelectMatchesEachGuidGiven)
{
    ListedStreamConfig config;
    // Index 2 shares the YUY2 subtype but has another major type and the VideoInfo2 format type,
    // so it matches only when those GUIDs are left null.
    TDS_MediaType otherMajor = TDS_MediaType::VideoCreate(MEDIASUBTYPE_YUY2, 160, 120, 0);
    otherMajor.MediaTypeGet().majortype = MEDIATYPE_Stream;
    otherMajor.MediaTypeGet().formattype = FORMAT_VideoInfo2;
    config.capabilities = {{TDS_MediaType::VideoCreate(MEDIASUBTYPE_YUY2, 640, 480, 0), {}},
                           {TDS_MediaType::VideoCreate(MEDIASUBTYPE_MJPG, 640, 480, 0), {}},
                           {otherMajor, {}},
                           {TDS_MediaType::VideoCreate(MEDIASUBTYPE_YUY2, 320, 240, 0), {}}};
    ConfiguredPad pad(&config);
    TDS_StreamPin pin(pad.pad);
    TDS_StreamCapabilities &capabilities = pin.StreamConfigGet().CapabilitiesGet();

    // A null GUID pointer leaves that field uncompared; the lambda collects each selected item's
    // Index in the order Select appends them.
    const auto indexes = [&](const QUuid *major, const QUuid *sub, const QUuid *format) {
        std::vector<TDS_StreamCapability *> selected;
        capabilities.Select(major, sub, format, &selected);
        std::vector<int> result;
        for (const TDS_StreamCapability *item : selected)
            result.push_back(item->Index());
        return result;
    };
    EXPECT_EQ(indexes(nullptr, &MEDIASUBTYPE_YUY2, nullptr), (std::vector<int>{0, 2, 3}));
    // Giving the major and format GUIDs as well drops index 2, leaving 0 and 3.
    EXPECT_EQ(indexes(&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2, &FORMAT_VideoInfo), (std::vector<int>{0, 3}));
    EXPECT_EQ(indexes(nullptr, nullptr, nullptr), (std::vector<int>{0, 1, 2, 3}));
    // No match yields an empty vector, not an error.
    EXPECT_EQ(indexes(&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24, nullptr), (std::vector<int>{}));

    // Appends to what the target holds; nothing without a target.
    std::vector<TDS_StreamCapability *> selected{capabilities.ItemGet(1)};
    capabilities.Select(nullptr, &MEDIASUBTYPE_MJPG, nullptr, &selected);
    EXPECT_EQ(selected, (std::vector<TDS_StreamCapability *>{capabilities.ItemGet(1), capabilities.ItemGet(1)}));
    // A null target is accepted and nothing is selected.
    capabilities.Select(nullptr, nullptr, nullptr, nullptr);
}

TEST(DS_StreamConfig, FormatsGoThroughThePadsConfiguration)
{
    ListedStreamConfig config;
    config.format = TDS_MediaType::VideoCreate(MEDIASUBTYPE_YUY2, 320, 240, 333333);
    ConfiguredPad pad(&config);
    TDS_StreamPin pin(pad.pad);
    TDS_InputStream &stream = pin.StreamConfigGet();

    // FormatGet returns a reference to a holder kept by the stream, and every call hands back the
    // same object.
    TDS_MediaType &current = stream.FormatGet();
    EXPECT_TRUE(current.Equals(*config.format.Record()));
    // A null format is ignored, so the configuration records no format set.
    stream.FormatSet(nullptr);
    EXPECT_EQ(config.formatsSet, 0);
    const TDS_MediaType mjpg = TDS_MediaType::VideoCreate(MEDIASUBTYPE_MJPG, 640, 480, 666667);
    stream.FormatSet(&mjpg);
    EXPECT_EQ(config.formatsSet, 1);
    // The holder keeps the format read last until read again.
    EXPECT_EQ(current.SubTypeGet(), MEDIASUBTYPE_YUY2);
    EXPECT_EQ(stream.FormatGet().SubTypeGet(), MEDIASUBTYPE_MJPG);
    EXPECT_EQ(&stream.FormatGet(), &current);

    // A pad without a configuration does not support it.
    GstPad *plain = GST_PAD(gst_object_ref_sink(gst_pad_new("plain", GST_PAD_SRC)));
    TDS_StreamPin plainPin(plain);
    // Both format and capability access raise "Interface not supported". The error comes from the
    // calls inside the lambdas, not from constructing plainPin.
    EXPECT_EQ(ErrorOf([&] { plainPin.StreamConfigGet().FormatGet(); }), QStringLiteral("Interface not supported"));
    EXPECT_EQ(ErrorOf([&] { plainPin.StreamConfigGet().CapabilitiesGet().CountGet(); }),
              QStringLiteral("Interface not supported"));
    gst_object_unref(plain);
    // A default-constructed TDS_StreamCapabilities has no interface and fails with its own
    // class-named message.
    EXPECT_EQ(ErrorOf([] { TDS_StreamCapabilities().CountGet(); }),
              QStringLiteral("TDS_StreamCapabilities: Interface not Assigned"));
}

TEST(DS_SmartTee, PreviewPinIsTheSecondOutputFoundInOneEnumeration)
{
    GstTestInit();
    // The tee names its pins sink, capture and preview, with capture first among the two outputs.
    TDS_SmartTee tee;
    EXPECT_EQ(tee.NameGet(), QStringLiteral("Smart Tee"));
    // Asking for the preview pin first must not disturb the outputs: capture is still output 0 and
    // later calls return the same preview object.
    TDS_StreamPin *preview = tee.PreviewPinGet();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->NameGet(), QStringLiteral("preview"));
    TDS_PinList &outputs = tee.Pins().Outputs();
    ASSERT_EQ(outputs.Count(), 2);
    TDS_Pin *const capture = outputs.Items(0);
    EXPECT_EQ(tee.OutputPin(), capture);
    EXPECT_EQ(capture->NameGet(), QStringLiteral("capture"));
    EXPECT_EQ(tee.InputPin()->NameGet(), QStringLiteral("sink"));
    EXPECT_EQ(tee.PreviewPinGet(), preview);
    EXPECT_EQ(tee.Pins().Outputs().Items(0), capture);
    // The preview pin and output 1 share the same GStreamer pad.
    EXPECT_EQ(preview->PadGet(), tee.Pins().Outputs().Items(1)->PadGet());
}

TEST(DS_SmartTee, CaptureGetsEveryBufferWhilePreviewIsUnlinkedOrSlow)
{
    GstTestInit();
    TDS_StreamGraph graph;
    TDS_Filter source;
    source.CreateByClsid(QStringLiteral("appsrc"));
    TDS_SmartTee tee;
    TDS_OutputFilter capture(QStringLiteral("appsink"));
    TDS_OutputFilter preview(QStringLiteral("appsink"));
    // All four filters join the graph first, but the preview output stays unlinked until three
    // buffers have passed.
    for (TDS_Filter *filter : std::initializer_list<TDS_Filter *>{&source, &tee, &capture, &preview})
        graph.Filters().Add(filter, false);
    GstCaps *caps = gst_caps_from_string("application/x-test");
    g_object_set(source.ElementGet(), "caps", caps, "format", GST_FORMAT_TIME, nullptr);
    gst_caps_unref(caps);
    // Neither sink waits on the clock or for preroll, so pushes and pulls run at test speed.
    g_object_set(capture.ElementGet(), "sync", FALSE, "async", FALSE, nullptr);
    // The preview reader takes nothing until the end: its queue keeps only the newest buffer.
    g_object_set(preview.ElementGet(), "sync", FALSE, "async", FALSE, "max-buffers", 1u, "drop", FALSE, nullptr);
    graph.Connect(source.OutputPin(), tee.InputPin());
    graph.Connect(tee.OutputPin(), capture.InputPin());
    ASSERT_TRUE(graph.Run()) << qPrintable(graph.ErrorText());

    GstAppSrc *input = GST_APP_SRC(source.ElementGet());
    GstAppSink *captured = GST_APP_SINK(capture.ElementGet());
    // Each buffer's single byte is its number, which lets the readers tell exactly which buffers
    // arrived.
    const auto push = [&](guint8 number) {
        GstBuffer *buffer = gst_buffer_new_allocate(nullptr, 1, nullptr);
        gst_buffer_fill(buffer, 0, &number, 1);
        // Fifteen a second: the preview output passes every one of them.
        GST_BUFFER_PTS(buffer) = number * GST_SECOND / 15;
        ASSERT_EQ(gst_app_src_push_buffer(input, buffer), GST_FLOW_OK);
    };
    // Returns -1 on timeout or end of stream, so a missing buffer shows up as -1 instead of
    // blocking forever.
    const auto pulled = [](GstAppSink *sink) {
        GstSample *sample = gst_app_sink_try_pull_sample(sink, 10 * GST_SECOND);
        if (!sample)
            return -1;
        guint8 number = 0;
        gst_buffer_extract(gst_sample_get_buffer(sample), 0, &number, 1);
        gst_sample_unref(sample);
        return int(number);
    };
    // With preview unlinked, capture still receives each buffer in order.
    for (guint8 number = 0; number < 3; ++number) {
        push(number);
        EXPECT_EQ(pulled(captured), number);
    }
    // The preview is linked while the graph runs, and capture must keep receiving every buffer
    // from 3 to 19.
    graph.Connect(tee.PreviewPinGet(), preview.InputPin());
    for (guint8 number = 3; number < 20; ++number) {
        push(number);
        EXPECT_EQ(pulled(captured), number);
    }
    // The slow preview sees a few buffers (the sink's, one waiting in the sink, one in flight and the
    // queue's newest), not all seventeen.
    std::vector<int> previewed;
    // Reads until buffer 19 turns up or a pull times out.
    while (previewed.empty() || previewed.back() != 19) {
        const int got = pulled(GST_APP_SINK(preview.ElementGet()));
        if (got < 0)
            break;
        previewed.push_back(got);
    }
    ASSERT_FALSE(previewed.empty());
    EXPECT_EQ(previewed.back(), 19);
    // A bound of four shows that the tee drops buffers for the slow preview instead of holding
    // back capture.
    EXPECT_LE(previewed.size(), 4u) << ::testing::PrintToString(previewed);
    QCoreApplication::processEvents();
    EXPECT_FALSE(graph.IsFailed()) << qPrintable(graph.ErrorText());
    EXPECT_TRUE(graph.Stop());
}
