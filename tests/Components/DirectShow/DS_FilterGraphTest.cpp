/*
 * Exercises TDS_FilterGraph through its public calls: listing filters with and without ownership,
 * connecting and disconnecting pins, running and stopping GStreamer pipelines, and handing bus
 * messages to OnGraphEvent. The graph is built around a bin reached through MediaControlGet, and
 * the tests inspect that bin's child count and bus directly. Bus messages reach the handler only
 * when QCoreApplication::processEvents runs on the test thread, so tests post first and check
 * afterwards. Several tests remove their stack filters before returning, since those locals are
 * destroyed before the graph that still lists them.
 */
#include "Components/DirectShow/DS_FilterGraph.h"

#include "tests/Components/DirectShow/DS_TestSupport.h"

#include <gst/app/gstappsink.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <thread>

namespace {

// Counts the events a graph's wake-up object receives.
class EventCounter : public QObject
{
public:
    // Counts only events of user type or above, which is where the graph's wake-up events fall in
    // the test below; returning false lets every event still reach the window.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() >= QEvent::User)
            ++count;
        return false;
    }
    int count = 0;
};

// Reports its own destruction through a flag the test owns and records each notification the graph
// sends it, in order. The flag is held by reference, so it must outlive the filter.
class TrackedFilter : public TDS_Filter
{
public:
    TrackedFilter(const QString &factory, bool &destroyed) : m_destroyed(destroyed)
    {
        CreateByClsid(factory);
    }
    ~TrackedFilter() override { m_destroyed = true; }
    void Notify(TDS_FilterNotification notification) override { notifications.push_back(notification); }

    std::vector<TDS_FilterNotification> notifications;

private:
    bool &m_destroyed;
};

// Builds a bus message with no source object whose structure carries an integer field named
// number, which the handlers read back to check order.
GstMessage *ApplicationMessage(int number)
{
    return gst_message_new_application(nullptr, gst_structure_new("test", "number", G_TYPE_INT, number, nullptr));
}

} // namespace

// A null pin on either side is refused by ConnectDirect, Connect and Disconnect with the same
// exception.
TEST(DS_FilterGraph, ConnectingNeedsBothPins)
{
    GstTestInit();
    TDS_FilterGraph graph;
    TDS_ColourSpaceConverter converter;
    graph.Filters().Add(&converter, false);
    // First an output pin with no input, then no output with an input pin.
    for (auto pins : {std::pair<TDS_Pin *, TDS_Pin *>{converter.OutputPin(), nullptr},
                      std::pair<TDS_Pin *, TDS_Pin *>{nullptr, converter.InputPin()}}) {
        try {
            graph.ConnectDirect(pins.first, pins.second, nullptr);
            FAIL() << "no exception";
        } catch (const EDS_Error &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Pins not defined properly"));
        }
        EXPECT_THROW(graph.Connect(pins.first, pins.second), EDS_Error);
    }
    try {
        graph.Disconnect(nullptr);
        FAIL() << "no exception";
    } catch (const EDS_Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Pins not defined properly"));
    }
    // The converter is not owned and is destroyed before the graph, so it has to leave the list
    // here.
    graph.Filters().Remove(&converter);
}

TEST(DS_FilterGraph, ConnectionFailuresRaiseTheirText)
{
    GstTestInit();
    TDS_FilterGraph graph;
    TDS_Filter source;
    source.CreateByClsid(QStringLiteral("videotestsrc"));
    TDS_OutputFilter sink(QStringLiteral("fakesink"));
    TDS_OutputFilter outside(QStringLiteral("fakesink"));
    graph.Filters().Add(&source, false);
    graph.Filters().Add(&sink, false);
    try {
        // The outside sink was never added to the graph, so the connection is refused with the
        // text for VFW_E_NOT_IN_GRAPH.
        graph.Connect(source.OutputPin(), outside.InputPin());
        FAIL() << "no exception";
    } catch (const EDS_Error &e) {
        EXPECT_EQ(e.message(), ErrorTextGet(VFW_E_NOT_IN_GRAPH));
    }
    graph.Connect(source.OutputPin(), sink.InputPin());
    EXPECT_TRUE(sink.InputPin()->IsConnected());
    // Connecting pins that are already linked throws rather than being ignored.
    EXPECT_THROW(graph.Connect(source.OutputPin(), sink.InputPin()), EDS_Error);
    graph.Disconnect(source.OutputPin());
    graph.Disconnect(sink.InputPin());
    EXPECT_FALSE(sink.InputPin()->IsConnected());

    // A media type that the source cannot give makes no connection and leaves nothing behind.
    const TDS_MediaType jpeg = TDS_MediaType::VideoCreate(MEDIASUBTYPE_MJPG, 640, 480, 0);
    try {
        // The test source cannot produce MJPG, so the typed connection fails with the
        // no-acceptable-types text.
        graph.ConnectDirect(source.OutputPin(), sink.InputPin(), &jpeg);
        FAIL() << "no exception";
    } catch (const EDS_Error &e) {
        EXPECT_EQ(e.message(), ErrorTextGet(VFW_E_NO_ACCEPTABLE_TYPES));
    }
    EXPECT_FALSE(source.OutputPin()->IsConnected());
    EXPECT_FALSE(sink.InputPin()->IsConnected());
    // Only the two filters remain in the bin, so the failed attempt leaves no extra child behind.
    EXPECT_EQ(GST_BIN_NUMCHILDREN(GST_BIN(graph.MediaControlGet())), 2);
    graph.Filters().Remove(&source);
    graph.Filters().Remove(&sink);
}

// Ownership decides what the graph frees: owned filters are deleted on removal and on graph
// destruction, others only lose their parent bin.
TEST(DS_FilterGraph, OwnedFiltersAreFreedNotOwnedOnesStay)
{
    GstTestInit();
    bool ownedGone = false;
    bool keptGone = false;
    auto *owned = new TrackedFilter(QStringLiteral("fakesink"), ownedGone);
    TrackedFilter kept(QStringLiteral("fakesink"), keptGone);
    kept.NameSet(QStringLiteral("Null Renderer"));
    {
        TDS_FilterGraph graph;
        // A null filter is refused with -1 rather than an exception; later adds return the list
        // index, 0 then 1.
        EXPECT_EQ(graph.Filters().Add(nullptr, true), -1);
        EXPECT_EQ(graph.Filters().Add(&kept, false), 0);
        EXPECT_EQ(graph.Filters().Add(owned, true), 1);
        EXPECT_EQ(graph.Filters().Count(), 2);
        // The name set before adding becomes the element's name inside the bin.
        EXPECT_STREQ(GST_OBJECT_NAME(kept.ElementGet()), "Null Renderer");
        // Adding a filter already listed throws and leaves the count at two, though kept is still
        // sent Adding, as the expected list below shows.
        EXPECT_THROW(graph.Filters().Add(&kept, false), EDS_Error);
        EXPECT_EQ(graph.Filters().Count(), 2);

        // Remove returns the index the filter held: owned was at 1 and is deleted at once.
        EXPECT_EQ(graph.Filters().Remove(owned), 1);
        EXPECT_TRUE(ownedGone);
        // kept is now at 0; it survives removal and its element is taken out of the bin, leaving
        // no parent.
        EXPECT_EQ(graph.Filters().Remove(&kept), 0);
        EXPECT_FALSE(keptGone);
        EXPECT_EQ(GST_OBJECT_PARENT(kept.ElementGet()), nullptr);
        // A second removal of the same filter throws, after kept has been sent Removing.
        EXPECT_THROW(graph.Filters().Remove(&kept), EDS_Error);

        // The flag is shared with the deleted filter, so it is reset after the new filter exists;
        // the closing brace then destroys a graph holding one owned and one kept filter.
        auto *second = new TrackedFilter(QStringLiteral("fakesink"), ownedGone);
        ownedGone = false;
        graph.Filters().Add(second, true);
        graph.Filters().Add(&kept, false);
    }
    // Graph destruction deleted the owned filter and unparented kept without deleting it.
    EXPECT_TRUE(ownedGone);
    EXPECT_FALSE(keptGone);
    EXPECT_EQ(GST_OBJECT_PARENT(kept.ElementGet()), nullptr);
    // A failed add and a failed remove each still send their leading notification, and graph
    // destruction sends kept none.
    const std::vector<TDS_FilterNotification> expected = {
        TDS_FilterNotification::Adding, TDS_FilterNotification::Added,
        TDS_FilterNotification::Adding, TDS_FilterNotification::Removing,
        TDS_FilterNotification::Removed, TDS_FilterNotification::Removing,
        TDS_FilterNotification::Adding, TDS_FilterNotification::Added};
    EXPECT_EQ(kept.notifications, expected);
}

TEST(DS_FilterGraph, TakenNamesGetANumber)
{
    GstTestInit();
    TDS_FilterGraph graph;
    TDS_ColourSpaceConverter first, second;
    graph.Filters().Add(&first, false);
    graph.Filters().Add(&second, false);
    // The second converter takes the same default name, so the graph appends a four-digit number,
    // here 0001, to keep names unique in the bin.
    EXPECT_STREQ(GST_OBJECT_NAME(second.ElementGet()), "Colour Space Converter 0001");
    graph.Filters().Remove(&first);
    graph.Filters().Remove(&second);
}

// Fifty messages posted from another thread produce one wake-up event on the window; processing it
// drains all of them in posting order.
TEST(DS_FilterGraph, BurstOfMessagesIsDrainedByOneWakeUp)
{
    GstTestInit();
    TDS_FilterGraph graph;
    EventCounter counter;
    graph.Window()->installEventFilter(&counter);
    std::vector<int> seen;
    graph.OnGraphEvent = [&seen](TDS_FilterGraph &, GstMessage *message) {
        int number = -1;
        gst_structure_get_int(gst_message_get_structure(message), "number", &number);
        seen.push_back(number);
        // Throwing on message 3 does not stop the rest from being dispatched, as all 50 are still
        // seen.
        if (number == 3)
            throw EDS_Error(QStringLiteral("handler failed"));
    };
    GstBus *bus = gst_element_get_bus(graph.MediaControlGet());
    std::thread poster([bus] {
        for (int i = 0; i < 50; ++i)
            gst_bus_post(bus, ApplicationMessage(i));
    });
    poster.join();
    // The poster has finished, yet nothing is handled until the Qt event loop runs on this thread.
    EXPECT_TRUE(seen.empty());
    QCoreApplication::processEvents();
    // A single user event despite 50 posts: no further wake-up is posted while one is pending.
    EXPECT_EQ(counter.count, 1);
    ASSERT_EQ(seen.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(seen[size_t(i)], i);

    // A later message posts a new wake-up; after NotificationsStop none is posted.
    gst_bus_post(bus, ApplicationMessage(50));
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.count, 2);
    EXPECT_EQ(seen.size(), 51u);
    // NotificationsStop keeps later bus messages from posting a wake-up, so the count stays at
    // two.
    graph.NotificationsStop();
    gst_bus_post(bus, ApplicationMessage(51));
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.count, 2);
    // gst_element_get_bus returned a new reference, released here.
    gst_object_unref(bus);
}

// Clear deletes owned filters and empties the list, yet the graph keeps handling bus messages and
// can be filled, connected and run again.
TEST(DS_FilterGraph, ClearedGraphDrainsItsMessagesAgain)
{
    GstTestInit();
    TDS_FilterGraph graph;
    bool destroyed = false;
    graph.Filters().Add(new TrackedFilter(QStringLiteral("fakesink"), destroyed), true);
    std::vector<int> seen;
    graph.OnGraphEvent = [&seen](TDS_FilterGraph &, GstMessage *message) {
        int number = -1;
        // Messages without a number field, such as the running pipeline's own messages, are
        // ignored so only the test's numbers are compared.
        if (gst_structure_get_int(gst_message_get_structure(message), "number", &number))
            seen.push_back(number);
    };
    GstBus *bus = gst_element_get_bus(graph.MediaControlGet());
    // The bus is fetched before Clear, and the same bus still feeds the handler afterwards.
    graph.Clear();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(graph.Filters().Count(), 0);
    gst_bus_post(bus, ApplicationMessage(7));
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, std::vector<int>{7});

    // Filled and run again after the clear.
    TDS_Filter source;
    source.CreateByClsid(QStringLiteral("videotestsrc"));
    TDS_OutputFilter sink(QStringLiteral("fakesink"));
    graph.Filters().Add(&source, false);
    graph.Filters().Add(&sink, false);
    graph.Connect(source.OutputPin(), sink.InputPin());
    EXPECT_TRUE(graph.Run());
    gst_bus_post(bus, ApplicationMessage(8));
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, (std::vector<int>{7, 8}));
    EXPECT_TRUE(graph.Stop());
    graph.Filters().Remove(&source);
    graph.Filters().Remove(&sink);
    gst_object_unref(bus);
}

// An error message posted on the bin reaches the handler and also marks the graph failed, with the
// GError text as ErrorText and the state reported as Stopped.
TEST(DS_FilterGraph, StreamErrorMarksTheGraphFailed)
{
    GstTestInit();
    TDS_FilterGraph graph;
    int dispatched = 0;
    graph.OnGraphEvent = [&dispatched](TDS_FilterGraph &, GstMessage *) { ++dispatched; };
    GError *error = g_error_new_literal(GST_STREAM_ERROR, GST_STREAM_ERROR_FAILED, "Internal data stream error.");
    gst_element_post_message(graph.MediaControlGet(),
                             gst_message_new_error(GST_OBJECT(graph.MediaControlGet()), error, "test"));
    g_error_free(error);
    // The failure is recorded only when the message is dispatched, not when it is posted.
    EXPECT_FALSE(graph.IsFailed());
    QCoreApplication::processEvents();
    EXPECT_EQ(dispatched, 1);
    EXPECT_TRUE(graph.IsFailed());
    EXPECT_EQ(graph.ErrorText(), QStringLiteral("Internal data stream error."));
    EXPECT_EQ(graph.StateGet(), TDS_FilterGraph::Stopped);
}

TEST(DS_FilterGraph, RunOnALiveTestSource)
{
    GstTestInit();
    TDS_FilterGraph graph;
    TDS_Filter source;
    source.CreateByClsid(QStringLiteral("videotestsrc"));
    g_object_set(source.ElementGet(), "is-live", TRUE, nullptr);
    TDS_OutputFilter sink(QStringLiteral("fakesink"));
    graph.Filters().Add(&source, false);
    graph.Filters().Add(&sink, false);
    graph.Connect(source.OutputPin(), sink.InputPin());
    ASSERT_TRUE(graph.Run()) << qPrintable(graph.ErrorText());
    int state = graph.StateGet();
    // Run may return while the pipeline is still changing state, so StateGet is polled up to 300
    // times while it reports Intermediate.
    for (int i = 0; i < 300 && state == TDS_FilterGraph::Intermediate; ++i)
        state = graph.StateGet();
    EXPECT_EQ(state, TDS_FilterGraph::Running);
    EXPECT_FALSE(graph.IsFailed());
    EXPECT_TRUE(graph.Stop());
    EXPECT_EQ(graph.StateGet(), TDS_FilterGraph::Stopped);
    // Clear after Stop empties the list and unparents the non-owned source element.
    graph.Clear();
    EXPECT_EQ(graph.Filters().Count(), 0);
    EXPECT_EQ(GST_OBJECT_PARENT(source.ElementGet()), nullptr);
}

// A capture source pointed at a device path that does not exist makes Run return false; the
// failure stays readable, with the path in ErrorText, and Stop still succeeds on the failed graph.
TEST(DS_FilterGraph, RunOnAMissingDeviceFailsWithAReadableText)
{
    GstTestInit();
    TDS_FilterGraph graph;
    TDS_Filter camera;
    camera.CreateByClsid(QStringLiteral("v4l2src"));
    g_object_set(camera.ElementGet(), "device", "/dev/video-missing", nullptr);
    TDS_OutputFilter sink(QStringLiteral("fakesink"));
    graph.Filters().Add(&camera, false);
    graph.Filters().Add(&sink, false);
    graph.Connect(camera.OutputPin(), sink.InputPin());
    EXPECT_FALSE(graph.Run());
    EXPECT_TRUE(graph.IsFailed());
    EXPECT_TRUE(graph.ErrorText().contains(QStringLiteral("/dev/video-missing"))) << qPrintable(graph.ErrorText());
    EXPECT_EQ(graph.StateGet(), TDS_FilterGraph::Stopped);
    EXPECT_TRUE(graph.Stop());
}

// Source to converter to app sink with an explicit type on each link, checked on three pulled
// samples.
TEST(DS_FilterGraph, TestSourceDeliversConvertedFramesToAnAppSink)
{
    GstTestInit();
    TDS_FilterGraph graph;
    TDS_Filter source;
    source.CreateByClsid(QStringLiteral("videotestsrc"));
    TDS_ColourSpaceConverter converter;
    TDS_OutputFilter sink(QStringLiteral("appsink"));
    for (TDS_Filter *filter : {static_cast<TDS_Filter *>(&source), static_cast<TDS_Filter *>(&converter),
                               static_cast<TDS_Filter *>(&sink)})
        graph.Filters().Add(filter, false);
    // 333333 is one frame at 30 frames per second in 100-nanosecond units; 0 on the second type
    // gives no frame duration.
    const TDS_MediaType yuy2 = TDS_MediaType::VideoCreate(MEDIASUBTYPE_YUY2, 640, 480, 333333);
    const TDS_MediaType bgr = TDS_MediaType::VideoCreate(MEDIASUBTYPE_RGB24, 640, 480, 0);
    graph.ConnectDirect(source.OutputPin(), converter.InputPin(), &yuy2);
    graph.ConnectDirect(converter.OutputPin(), sink.InputPin(), &bgr);
    ASSERT_TRUE(graph.Run()) << qPrintable(graph.ErrorText());

    GstAppSink *appSink = GST_APP_SINK(sink.ElementGet());
    for (int frame = 0; frame < 3; ++frame) {
        // Each pull waits up to ten seconds; a null sample means no frame arrived and ends the
        // test.
        GstSample *sample = gst_app_sink_try_pull_sample(appSink, 10 * GST_SECOND);
        ASSERT_NE(sample, nullptr);
        const TDS_MediaType type = TDS_MediaType::FromCaps(gst_sample_get_caps(sample));
        EXPECT_EQ(type.SubTypeGet(), MEDIASUBTYPE_RGB24);
        EXPECT_EQ(type.VideoInfoGet()->bmiHeader.biWidth, 640);
        EXPECT_EQ(type.VideoInfoGet()->bmiHeader.biHeight, 480);
        // A 24-bit row of 640 pixels takes 1920 bytes, already a multiple of four, so a 480-row
        // frame is 921600 bytes with no padding.
        EXPECT_EQ(gst_buffer_get_size(gst_sample_get_buffer(sample)), 640u * 3 * 480);
        gst_sample_unref(sample);
    }
    EXPECT_EQ(graph.StateGet(), TDS_FilterGraph::Running);
    // Lets any queued bus error reach the graph before IsFailed is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(graph.IsFailed()) << qPrintable(graph.ErrorText());
    EXPECT_TRUE(graph.Stop());
    EXPECT_EQ(graph.StateGet(), TDS_FilterGraph::Stopped);

    graph.Disconnect(source.OutputPin());
    graph.Disconnect(converter.InputPin());
    EXPECT_FALSE(converter.InputPin()->IsConnected());
    // Disconnecting removes links, not filters: the child count is taken after the first link goes
    // while the second stays.
    EXPECT_EQ(GST_BIN_NUMCHILDREN(GST_BIN(graph.MediaControlGet())), 4);
}

// An appsrc that is never fed gives the sink no first frame, so Run succeeds but the graph reports
// Intermediate until it is stopped.
TEST(DS_FilterGraph, GraphWaitingForItsFirstFrameIsIntermediate)
{
    GstTestInit();
    TDS_FilterGraph graph;
    TDS_Filter source;
    source.CreateByClsid(QStringLiteral("appsrc"));
    TDS_OutputFilter sink(QStringLiteral("fakesink"));
    graph.Filters().Add(&source, false);
    graph.Filters().Add(&sink, false);
    graph.Connect(source.OutputPin(), sink.InputPin());
    EXPECT_EQ(graph.StateGet(), TDS_FilterGraph::Stopped);
    EXPECT_TRUE(graph.Run());
    EXPECT_EQ(graph.StateGet(), TDS_FilterGraph::Intermediate);
    EXPECT_TRUE(graph.Stop());
    EXPECT_EQ(graph.StateGet(), TDS_FilterGraph::Stopped);
}
