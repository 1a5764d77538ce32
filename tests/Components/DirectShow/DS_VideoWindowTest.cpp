/*
 * Tests of the video window and the null renderer, each starting with GstTestInit. The window
 * passes frames to an owner through a callback set with OwnerSet. The tests feed it from a
 * test-pattern graph or from a pipeline built by hand, and wait for frames with EventWait. They
 * check that the callback runs on the application's thread with an image that holds its own
 * pixels. They also check that deleting the owner stops the calls and clears OwnerGet, and that
 * destroying the window while its element still runs stops deliveries.
 */
#include "Components/DirectShow/DS_VideoWindow.h"

#include "Components/DirectShow/DS_Painter.h"
#include "tests/Components/DirectShow/DS_TestGraph.h"
#include "tests/Components/DirectShow/DS_TestSupport.h"
#include "tests/support/EventWait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QPainter>
#include <QThread>

#include <atomic>
#include <memory>

TEST(DS_VideoWindow, RenderersCarryTheirNames)
{
    GstTestInit();
    TDS_NullRenderer nullRenderer;
    TDS_VideoWindow window;
    EXPECT_EQ(nullRenderer.NameGet(), QStringLiteral("Null Renderer"));
    // The factory names show which element backs each renderer: fakesink for the null renderer and
    // appsink for the window.
    EXPECT_STREQ(GST_OBJECT_NAME(gst_element_get_factory(nullRenderer.ElementGet())), "fakesink");
    EXPECT_EQ(window.NameGet(), QStringLiteral("Video Window"));
    EXPECT_STREQ(GST_OBJECT_NAME(gst_element_get_factory(window.ElementGet())), "appsink");
}

TEST(DS_VideoWindow, TheOwnerGetsEveryShownFrameAsAnImageOnTheMainThread)
{
    GstTestInit();
    TDS_Painter painter;
    // Paints a 2x2 red square at the frame's top left, so (1,1) is red and (2,2) keeps the white
    // of the test pattern.
    painter.PaintHandlerSet([](TDS_Painter *, QPainter &canvas, int, int) {
        canvas.fillRect(0, 0, 2, 2, QColor(255, 0, 0));
        return true;
    });
    painter.EnabledSet(true);
    TDS_VideoWindow window;
    QObject owner;
    int frames = 0;
    bool onMainThread = true;
    QImage last;
    window.OwnerSet(&owner, [&](const QImage &frame) {
        ++frames;
        // Stays true only if every call so far ran on the application's thread.
        onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        last = frame;
    });
    EXPECT_EQ(window.OwnerGet(), &owner);
    {
        DS_TestPatternGraph::Options options;
        options.live = true;
        options.pattern = "white";
        DS_TestPatternGraph graph(painter, options, &window);
        ASSERT_TRUE(graph.Run());
        ASSERT_TRUE(EventWait::Until([&] { return frames >= 3; }));
    }
    EXPECT_TRUE(onMainThread);
    // The image owns its pixels: it outlives the graph.
    ASSERT_EQ(last.size(), QSize(320, 240));
    EXPECT_EQ(last.format(), QImage::Format_BGR888);
    EXPECT_EQ(last.pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_EQ(last.pixel(2, 2), qRgb(255, 255, 255));
    EXPECT_EQ(last.pixel(319, 239), qRgb(255, 255, 255));
}

TEST(DS_VideoWindow, AnOwnerFreedMeanwhileGetsNothingMore)
{
    GstTestInit();
    TDS_VideoWindow window;
    auto *owner = new QObject;
    struct PaneState
    {
        int frames = 0;
    };
    // Owner and state are on the heap so they can be deleted while frames still flow. freed is set
    // between the two deletes, so any callback after the owner is gone bumps lateCalls before it
    // touches state.
    auto *state = new PaneState;
    std::atomic<bool> freed{false};
    int lateCalls = 0;
    window.OwnerSet(owner, [state, &freed, &lateCalls](const QImage &) {
        if (freed)
            ++lateCalls;
        ++state->frames;
    });
    TDS_Filter passThrough;
    passThrough.CreateByClsid(QStringLiteral("identity"));
    DS_TestPatternGraph graph(passThrough, DS_TestPatternGraph::Options::LiveSmall(100), &window);
    ASSERT_TRUE(graph.Run());
    ASSERT_TRUE(EventWait::Until([&] { return state->frames >= 2; }));
    delete owner;
    freed = true;
    delete state;
    EventWait::For(200);
    EXPECT_EQ(lateCalls, 0);
    // Deleting the owner also clears the window's owner pointer.
    EXPECT_EQ(window.OwnerGet(), nullptr);
}

TEST(DS_VideoWindow, AWindowFreedWhileItsElementStillRunsDropsTheFrames)
{
    GstTestInit();
    // The window is held on the heap so it can be destroyed while its sink element stays in this
    // hand-built pipeline, which is still playing.
    auto window = std::make_unique<TDS_VideoWindow>();
    QObject owner;
    int frames = 0;
    window->OwnerSet(&owner, [&](const QImage &) { ++frames; });
    GstElement *pipeline = gst_pipeline_new(nullptr);
    GstElement *source = gst_element_factory_make("videotestsrc", nullptr);
    g_object_set(source, "is-live", TRUE, nullptr);
    GstElement *converter = gst_element_factory_make("videoconvert", nullptr);
    GstElement *sink = window->ElementGet();
    gst_bin_add_many(GST_BIN(pipeline), source, converter, sink, nullptr);
    ASSERT_TRUE(gst_element_link_many(source, converter, sink, nullptr));
    ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    ASSERT_TRUE(EventWait::Until([&] { return frames >= 2; }));
    window.reset();
    const int seen = frames;
    EventWait::For(200);
    // No frame may reach the callback once the window is gone, although the element keeps running
    // until the state change below.
    EXPECT_EQ(frames, seen);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}
