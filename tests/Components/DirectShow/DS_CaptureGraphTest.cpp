/*
 * Exercises TDS_CaptureGraph over a test camera: building, connecting formats, running, fetching
 * frames, attaching and detaching preview windows, and reporting failures. The CameraGraph fixture
 * puts a handler in the grabber's FrameSkipper slot to count frames. It also watches the
 * pipeline's state messages to count restarts. Preview counts the pictures a window hands its
 * owner. Tests wait on these counters with EventWait::Until and never sleep for a fixed time.
 */
#include "Components/DirectShow/DS_CaptureGraph.h"

#include "tests/Components/DirectShow/DS_TestSupport.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QObject>

#include <atomic>

namespace {

// A test camera's graph with a counter of the frames its grabber sees, and of the times the
// pipeline left the running state after it first got there.
class CameraGraph : private GstTestFixture
{
public:
    // Members are built in declaration order, so camera exists before graph takes it. Build must
    // run before the grabber can take a handler.
    CameraGraph() : camera(TestCameraMoniker()), graph(camera)
    {
        graph.Build();
        graph.GrabberGet().BufferHandlerSet(
            TDS_GrabberSlot::FrameSkipper,
            [this](TDS_SampleGrabber *, const std::uint8_t *, std::size_t length, double) {
                // frames and lastLength are atomics because the handler writes them while the test
                // reads them.
                lastLength = length;
                ++frames;
            });
        // Only state changes of the pipeline itself count. The first PLAYING sets playing, and
        // every later change to another state counts as a restart.
        graph.OnGraphEvent = [this](TDS_FilterGraph &owner, GstMessage *message) {
            if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_STATE_CHANGED
                || GST_MESSAGE_SRC(message) != GST_OBJECT(owner.MediaControlGet()))
                return;
            GstState state = GST_STATE_VOID_PENDING;
            gst_message_parse_state_changed(message, nullptr, &state, nullptr);
            if (state == GST_STATE_PLAYING)
                playing = true;
            else if (playing)
                ++restarts;
        };
    }
    // The handler captures this. Clearing it first means no frame reaches it while graph and
    // camera are being destroyed.
    ~CameraGraph() { graph.GrabberGet().BufferHandlerSet(TDS_GrabberSlot::FrameSkipper, {}); }

    // Waits until the grabber has seen `count` more frames.
    bool FramesPass(int count)
    {
        // The wait is relative: with frames at 10 and count 3, it returns once frames reaches 13.
        const int start = frames;
        return EventWait::Until([&] { return frames >= start + count; });
    }
    bool InGraph(TDS_Filter &filter)
    {
        // A filter is in the graph when its element's parent is the pipeline.
        return GST_OBJECT_PARENT(filter.ElementGet()) == GST_OBJECT(graph.MediaControlGet());
    }

    TDS_Camera camera;
    TDS_CaptureGraph graph;
    std::atomic<int> frames{0};
    std::atomic<std::size_t> lastLength{0};
    bool playing = false;
    int restarts = 0;
};

// A preview window with an owner that counts the pictures it is shown.
class Preview
{
public:
    Preview()
    {
        window.OwnerSet(&owner, [this](const QImage &picture) {
            size = picture.size();
            ++pictures;
        });
    }
    bool PicturesPass(int count)
    {
        const int start = pictures;
        return EventWait::Until([&] { return pictures >= start + count; });
    }

    QObject owner;
    TDS_VideoWindow window;
    int pictures = 0;
    QSize size;
};

TDS_MediaType CameraFormat(TDS_Camera &camera, int index)
{
    // Returns the media type of the capability at that index on the camera's capture pin.
    return camera.CapturePin()->StreamConfigGet().CapabilitiesGet().ItemGet(index)->MediaType();
}

} // namespace

TEST(DS_CaptureGraph, AssembledTestCameraDeliversBgrFramesAtTheSetFormat)
{
    CameraGraph fixture;
    TDS_CaptureGraph &graph = fixture.graph;
    const QStringList names = [&] {
        QStringList result;
        for (int i = 0; i < graph.Filters().Count(); ++i)
            result << graph.Filters().Items(i)->NameGet();
        return result;
    }();
    // The graph holds these four filters, in this order, after Build.
    EXPECT_EQ(names, (QStringList{"Test Camera 1", "Sample Grabber", "Null Renderer", "Smart Tee"}));

    // Format index 1 gives 640×480 YUY2: an average frame of 640 × 480 × 2 bytes, and a duration
    // of 333,333 in 100-ns units.
    const TDS_MediaType format = CameraFormat(fixture.camera, 1);
    graph.Connect(&format);
    EXPECT_TRUE(fixture.camera.CapturePin()->IsConnected());
    EXPECT_TRUE(graph.SmartTeeGet().OutputPin()->IsConnected());
    // Connected already: another format is not taken.
    const TDS_MediaType other = CameraFormat(fixture.camera, 0);
    graph.Connect(&other);
    EXPECT_TRUE(fixture.camera.CapturePin()->StreamConfigGet().FormatGet().Equals(*format.Record()));

    ASSERT_TRUE(graph.Run()) << qPrintable(graph.ErrorText());
    ASSERT_TRUE(fixture.FramesPass(3));
    const BITMAPINFOHEADER header = graph.GrabberGet().VideoHeaderGet();
    EXPECT_EQ(header.biWidth, 640);
    EXPECT_EQ(header.biHeight, 480);
    EXPECT_EQ(header.biBitCount, 24);
    // The grabber sees 24-bit BGR, 640 × 480 × 3 = 921,600 bytes a frame.
    EXPECT_EQ(fixture.lastLength, 640u * 480 * 3);
    EXPECT_EQ(fixture.camera.AverageFrameSizeGet(), 640 * 480 * 2);
    EXPECT_EQ(fixture.camera.FrameDurationGet(), 333333);

    TBGRFrame frame;
    ASSERT_TRUE(graph.FrameGet(frame));
    EXPECT_EQ(frame.Width(), 640);
    EXPECT_EQ(frame.Height(), 480);
    EXPECT_FALSE(graph.IsFailed()) << qPrintable(graph.ErrorText());
    EXPECT_TRUE(graph.Stop());
}

// FrameGet succeeds only while the graph runs and the grabber has a frame it has not handed out
// before. A stall makes it fail while the graph still runs and the last bitmap stays readable.
TEST(DS_CaptureGraph, FramesNeedARunningGraphAndAFreshFrame)
{
    CameraGraph fixture;
    TDS_CaptureGraph &graph = fixture.graph;
    TBGRFrame frame;
    EXPECT_FALSE(graph.FrameGet(frame));
    graph.Connect(nullptr);
    ASSERT_TRUE(graph.Run()) << qPrintable(graph.ErrorText());
    ASSERT_TRUE(fixture.FramesPass(2));
    ASSERT_TRUE(EventWait::Until([&] { return graph.FrameGet(frame); }));

    // The device stalls: its streaming thread is held at the capture pin.
    GstPad *capture = fixture.camera.CapturePin()->PadGet();
    // The probe returns OK, which keeps the pad blocked until the probe is removed.
    const gulong stall = gst_pad_add_probe(capture, GST_PAD_PROBE_TYPE_BLOCK_DOWNSTREAM,
                                           [](GstPad *, GstPadProbeInfo *, gpointer) { return GST_PAD_PROBE_OK; },
                                           nullptr, nullptr);
    EXPECT_TRUE(EventWait::Until([&] { return !graph.FrameGet(frame); }));
    EXPECT_TRUE(graph.IsRunning());
    TBGRFrame old;
    EXPECT_TRUE(graph.GrabberGet().FrameBitmapGet(old));

    gst_pad_remove_probe(capture, stall);
    EXPECT_TRUE(EventWait::Until([&] { return graph.FrameGet(frame); }));
    EXPECT_TRUE(graph.Stop());
    EXPECT_FALSE(graph.FrameGet(frame));
}

// Setting a window on an idle graph starts it. Setting the same window again must not add elements
// or restart the pipeline. Clearing the window while inactive stops the graph and unlinks the
// camera, the grabber, the painter and the tee's preview pin.
TEST(DS_CaptureGraph, SameWindowTwiceChangesNothingAndDetachingWhileInactiveStops)
{
    CameraGraph fixture;
    TDS_CaptureGraph &graph = fixture.graph;
    Preview preview;
    graph.VideoWindowSet(&preview.window, false);
    EXPECT_EQ(graph.VideoWindowGet(), &preview.window);
    ASSERT_TRUE(preview.PicturesPass(2));
    EXPECT_EQ(preview.size, QSize(320, 240));
    EXPECT_TRUE(graph.IsRunning());
    const int children = GST_BIN_NUMCHILDREN(GST_BIN(graph.MediaControlGet()));

    graph.VideoWindowSet(&preview.window, false);
    EXPECT_EQ(GST_BIN_NUMCHILDREN(GST_BIN(graph.MediaControlGet())), children);
    ASSERT_TRUE(preview.PicturesPass(2));
    EXPECT_EQ(fixture.restarts, 0);

    graph.VideoWindowSet(nullptr, false);
    EXPECT_EQ(graph.VideoWindowGet(), nullptr);
    EXPECT_EQ(graph.StateGet(), TDS_FilterGraph::Stopped);
    EXPECT_FALSE(fixture.camera.CapturePin()->IsConnected());
    EXPECT_FALSE(graph.GrabberGet().InputPin()->IsConnected());
    EXPECT_FALSE(fixture.InGraph(preview.window));
    EXPECT_FALSE(fixture.InGraph(graph.PainterGet()));
    EXPECT_FALSE(graph.SmartTeeGet().PreviewPinGet()->IsConnected());
}

// With the graph already running, windows are attached, swapped and removed. Capture frames keep
// coming, and the pipeline never leaves PLAYING.
TEST(DS_CaptureGraph, AttachingAndDetachingWhileActiveKeepFramesComing)
{
    CameraGraph fixture;
    TDS_CaptureGraph &graph = fixture.graph;
    graph.Connect(nullptr);
    ASSERT_TRUE(graph.Run()) << qPrintable(graph.ErrorText());
    ASSERT_TRUE(fixture.FramesPass(2));
    ASSERT_TRUE(EventWait::Until([&] { return fixture.playing; }));

    Preview first;
    graph.VideoWindowSet(&first.window, true);
    EXPECT_TRUE(first.PicturesPass(3));
    EXPECT_TRUE(fixture.FramesPass(2));

    Preview second;
    graph.VideoWindowSet(&second.window, true);
    EXPECT_TRUE(second.PicturesPass(3));
    // Attaching the second window takes the first one out of the graph.
    EXPECT_FALSE(fixture.InGraph(first.window));
    const int firstPictures = first.pictures;

    graph.VideoWindowSet(nullptr, true);
    EXPECT_TRUE(fixture.FramesPass(3));
    // The second window's count is taken after detaching. Three more frames must then pass without
    // any picture reaching either window.
    const int secondPictures = second.pictures;
    EXPECT_TRUE(fixture.FramesPass(3));
    EXPECT_EQ(second.pictures, secondPictures);
    EXPECT_EQ(first.pictures, firstPictures);
    EXPECT_FALSE(fixture.InGraph(graph.PainterGet()));

    // Shown again while running.
    graph.VideoWindowSet(&first.window, true);
    EXPECT_TRUE(first.PicturesPass(2));
    EXPECT_EQ(fixture.restarts, 0);
    EXPECT_TRUE(graph.IsRunning());
    EXPECT_FALSE(graph.IsFailed()) << qPrintable(graph.ErrorText());
}

// The test pattern cannot be delivered as MJPG. The failure comes from streaming, so the test
// waits for IsFailed, then expects Stopped, an error text, and no frame.
TEST(DS_CaptureGraph, StreamErrorReadsAsStopped)
{
    CameraGraph fixture;
    TDS_CaptureGraph &graph = fixture.graph;
    // A test pattern cannot be delivered as MJPG.
    const TDS_MediaType mjpg = TDS_MediaType::VideoCreate(MEDIASUBTYPE_MJPG, 320, 240, 333333);
    graph.Connect(&mjpg);
    graph.Run();
    EXPECT_TRUE(EventWait::Until([&] { return graph.IsFailed(); }));
    EXPECT_EQ(graph.StateGet(), TDS_FilterGraph::Stopped);
    EXPECT_FALSE(graph.ErrorText().isEmpty());
    TBGRFrame frame;
    EXPECT_FALSE(graph.FrameGet(frame));
}

// The moniker points at a device node that does not exist. Run returns false with the path in its
// text. Attaching a window then raises the same text as ErrorText.
TEST(DS_CaptureGraph, MissingDeviceNodeFailsToRunWithTheDevicesText)
{
    GstTestInit();
    TDS_Camera camera(TMoniker(QStringLiteral("/sys/devices/usb9/9-9/9-9:1.0"),
                               TPropertyBag({{QStringLiteral("FriendlyName"), QStringLiteral("Gone")},
                                             {DevicePathProperty, QStringLiteral("/dev/video-missing")}})));
    TDS_CaptureGraph graph(camera);
    graph.Build();
    graph.Connect(nullptr);
    EXPECT_FALSE(graph.Run());
    EXPECT_TRUE(graph.ErrorText().contains(QStringLiteral("/dev/video-missing"))) << qPrintable(graph.ErrorText());
    EXPECT_EQ(graph.StateGet(), TDS_FilterGraph::Stopped);

    Preview preview;
    EXPECT_EQ(ErrorOf([&] { graph.VideoWindowSet(&preview.window, false); }), graph.ErrorText());
    EXPECT_TRUE(graph.ErrorText().contains(QStringLiteral("/dev/video-missing")));
}

// A camera in one graph cannot be built into a second one. Build raises the duplicate-filter text,
// and OnError reports it once with the prefix shown.
TEST(DS_CaptureGraph, FailedBuildIsReportedAndRaised)
{
    CameraGraph fixture;
    // The camera is in the first graph already.
    TDS_CaptureGraph second(fixture.camera);
    QStringList reported;
    second.OnError = [&](const QString &text) { reported << text; };
    EXPECT_EQ(ErrorOf([&] { second.Build(); }), ErrorTextGet(VFW_E_DUPLICATE_FILTER));
    EXPECT_EQ(reported,
              QStringList{QStringLiteral("Error building capture graph: ") + ErrorTextGet(VFW_E_DUPLICATE_FILTER)});
}
