/*
 * Tests the painter filter and its overlay helpers. OverlayMerge, OverlayBounds and
 * OverlayTileMerge are checked directly on a QImage and a byte vector. The other tests run frames
 * through a graph: a described appsrc graph, a test-pattern graph or a hand-built tee pipeline.
 * They then compare the bytes the sink logged with the frame pushed. Together they cover four
 * things: which frame formats reach the paint handler, what happens when the handler answers false
 * or throws, the kept-overlay mode that draws once per OverlayChanged, and clearing the handler
 * while frames stream.
 */
#include "Components/DirectShow/DS_Painter.h"

#include "tests/Components/DirectShow/DS_TestGraph.h"
#include "tests/Components/DirectShow/DS_TestSupport.h"
#include "tests/support/DeadlockGuard.h"
#include "tests/support/EventWait.h"
#include "tests/support/WarningCapture.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// One pixel to set on the overlay before a merge; value is the ARGB word that QImage::setPixel
// takes.
struct OverlayPixel
{
    int x, y;
    QRgb value;
};

// The three bytes of a BGR pixel.
std::vector<std::uint8_t> PixelAt(const std::vector<std::uint8_t> &frame, int stride, int x, int y)
{
    // Row y starts y strides in, and each pixel takes 3 bytes; with stride 12, pixel (1,1) starts
    // at byte 15. Nothing checks the bounds, so x and y must lie inside the frame.
    const std::size_t at = std::size_t(y) * std::size_t(stride) + std::size_t(x) * 3;
    return {frame[at], frame[at + 1], frame[at + 2]};
}

// Reorders a QRgb into the byte order of a BGR frame and drops alpha; qRgb(255,0,0) gives
// {0,0,255}.
std::vector<std::uint8_t> Bgr(QRgb colour)
{
    return {std::uint8_t(qBlue(colour)), std::uint8_t(qGreen(colour)), std::uint8_t(qRed(colour))};
}

} // namespace

TEST(DS_Painter, MergeCopiesTheSetOverlayPixelsIntoTheFrameAndClearsThem)
{
    // Each case gives the overlay size, the frame's stride and byte length, the pixels drawn and
    // whether the merge should go through. Width 101 needs 303 bytes a row, padded to a stride of
    // 304, so 3 rows take 912 bytes and 911 is one short. In the last case 4 pixels need 12 bytes
    // but the stride is 11, so the merge is refused although 64 bytes would hold the pixels.
    const struct
    {
        const char *name;
        int width, height, stride;
        std::size_t length;
        std::vector<OverlayPixel> drawn;
        bool merged;
    } cases[] = {
        // Pure black (opaque or not) is transparent; a colour with no alpha still counts.
        {"24-bit frame", 4, 2, 12, 24,
         {{1, 0, 0xFF0000FFu}, {2, 1, 0xFF000000u}, {3, 1, 0x00123456u}, {0, 0, 0x00000000u}},
         true},
        {"width 101 with padded rows", 101, 3, 304, 912, {{100, 2, 0xFFABCDEFu}, {0, 1, 0xFFFFFFFFu}}, true},
        {"short buffer", 101, 3, 304, 911, {{100, 2, 0xFFABCDEFu}}, false},
        {"rows longer than the stride", 4, 2, 11, 64, {{0, 0, 0xFFFF0000u}}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // fill(0) makes every overlay pixel transparent black before the drawn ones are set.
        QImage overlay(c.width, c.height, QImage::Format_ARGB32);
        overlay.fill(0);
        for (const OverlayPixel &pixel : c.drawn)
            overlay.setPixel(pixel.x, pixel.y, pixel.value);
        // The frame starts as all 0x11 so that any byte the merge writes shows up. The copies let
        // a refused merge be checked for leaving both the frame and the overlay untouched.
        std::vector<std::uint8_t> frame(c.length, 0x11);
        const std::vector<std::uint8_t> before = frame;
        const QImage drawn = overlay.copy();

        EXPECT_EQ(OverlayMerge(overlay, frame.data(), frame.size(), c.stride), c.merged);
        if (!c.merged) {
            EXPECT_EQ(frame, before);
            EXPECT_EQ(overlay, drawn);
            continue;
        }
        std::vector<std::uint8_t> expected = before;
        for (const OverlayPixel &pixel : c.drawn) {
            // A pixel whose colour bits are zero is black and so transparent, whatever its alpha;
            // 0x00123456 still counts although its alpha is 0.
            if ((pixel.value & 0xFFFFFFu) == 0)
                continue;
            const std::vector<std::uint8_t> bgr = Bgr(pixel.value);
            // Expected position is y*stride + x*3; pixel (100,2) at stride 304 lands on bytes 908
            // to 910 of the 912.
            std::memcpy(expected.data() + pixel.y * c.stride + pixel.x * 3, bgr.data(), 3);
        }
        EXPECT_EQ(frame, expected);
        // Merged pixels are cleared; transparent ones may stay as drawn.
        for (const OverlayPixel &pixel : c.drawn)
            EXPECT_EQ(overlay.pixel(pixel.x, pixel.y) & 0xFFFFFFu, 0u) << pixel.x << "," << pixel.y;
    }
}

TEST(DS_Painter, OnlyTwentyFourBitFramesArePainted)
{
    GstTestInit();
    const struct
    {
        const char *format;
        std::size_t length;
        int paints;
    } cases[] = {{"BGR", 4 * 3 * 2, 1}, {"BGRx", 4 * 4 * 2, 0}, {"RGB16", 4 * 2 * 2, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        // A fresh painter each case, so the paint count and the handler start clean.
        TDS_Painter painter;
        EXPECT_EQ(painter.NameGet(), QStringLiteral("Painter"));
        std::atomic<int> paints{0};
        // Black everywhere, one red pixel: only that pixel changes.
        painter.PaintHandlerSet([&](TDS_Painter *sender, QPainter &canvas, int height, int width) {
            EXPECT_EQ(sender, &painter);
            EXPECT_EQ(width, 4);
            EXPECT_EQ(height, 2);
            // Black is transparent, so the black fill changes nothing and only the red pixel
            // should reach the frame.
            canvas.fillRect(0, 0, width, height, Qt::black);
            canvas.fillRect(1, 1, 1, 1, QColor(255, 0, 0));
            ++paints;
            return true;
        });
        painter.EnabledSet(true);
        const QByteArray description =
            QByteArray("appsrc name=feed format=time caps=video/x-raw,format=") + c.format
            + ",width=4,height=2,framerate=0/1";
        DS_DescribedGraph graph(description.constData(), painter);
        ASSERT_TRUE(graph.graph.Run()) << qPrintable(graph.graph.ErrorText());
        // The buffer's bytes are copied out before Push hands the buffer over, to serve as the
        // expected output.
        GstBuffer *buffer = DS_FilledBuffer(c.length, 1);
        GstMapInfo map;
        gst_buffer_map(buffer, &map, GST_MAP_READ);
        std::vector<std::uint8_t> expected(map.data, map.data + map.size);
        gst_buffer_unmap(buffer, &map);
        ASSERT_TRUE(graph.Push(buffer));
        // The count is read right after Push, so this expects the frame to have passed the painter
        // by then.
        EXPECT_EQ(paints.load(), c.paints);
        if (c.paints > 0)
            std::memcpy(expected.data() + 12 + 3, Bgr(qRgb(255, 0, 0)).data(), 3);
        EXPECT_EQ(graph.sinkLog.Last(), expected);
    }
}

TEST(DS_Painter, AHandlerAnsweringFalseKeepsItsOverlayForTheNextFrame)
{
    GstTestInit();
    WarningCapture warnings;
    TDS_Painter painter;
    int frame = 0;
    // Trace: frame 1 draws red at x=0 and answers false, so that frame passes plain. Frame 2 adds
    // green at x=1 and answers true, so red and green both merge. Frame 3 draws blue at x=2 and
    // throws, so it passes plain and a warning is logged. Frame 4 draws nothing, yet the blue
    // shows.
    painter.PaintHandlerSet([&](TDS_Painter *, QPainter &canvas, int, int) -> bool {
        switch (++frame) {
        case 1:
            canvas.fillRect(0, 0, 1, 1, QColor(255, 0, 0));
            return false;
        case 2:
            canvas.fillRect(1, 0, 1, 1, QColor(0, 255, 0));
            return true;
        case 3:
            // The canvas is ended even when the handler fails.
            canvas.fillRect(2, 0, 1, 1, QColor(0, 0, 255));
            throw EDS_Error(QStringLiteral("no overlay"));
        default:
            return true;
        }
    });
    painter.EnabledSet(true);
    DS_DescribedGraph graph("appsrc name=feed format=time caps=video/x-raw,format=BGR,width=4,height=1,framerate=0/1",
                            painter);
    ASSERT_TRUE(graph.graph.Run()) << qPrintable(graph.graph.ErrorText());
    // 4 pixels × 3 bytes on one row, all 0x11; each push builds a new buffer from these bytes.
    const std::vector<std::uint8_t> plain(12, 0x11);
    const auto push = [&] {
        GstBuffer *buffer = gst_buffer_new_allocate(nullptr, plain.size(), nullptr);
        gst_buffer_fill(buffer, 0, plain.data(), plain.size());
        return graph.Push(buffer);
    };
    // A pixel the overlay did not touch keeps the frame's 0x11 bytes.
    const std::vector<std::uint8_t> grey = {0x11, 0x11, 0x11};

    ASSERT_TRUE(push());
    EXPECT_EQ(graph.sinkLog.Last(), plain);
    ASSERT_TRUE(push());
    const std::vector<std::uint8_t> second = graph.sinkLog.Last();
    EXPECT_EQ(PixelAt(second, 12, 0, 0), Bgr(qRgb(255, 0, 0)));
    EXPECT_EQ(PixelAt(second, 12, 1, 0), Bgr(qRgb(0, 255, 0)));
    EXPECT_EQ(PixelAt(second, 12, 2, 0), grey);
    ASSERT_TRUE(push());
    EXPECT_EQ(graph.sinkLog.Last(), plain);
    EXPECT_TRUE(warnings.contains(QStringLiteral("Sample grabber: a frame handler failed: no overlay")));
    // The failed frame's drawing waits for the next frame that is accepted; the merged pixels of
    // the second frame are gone.
    ASSERT_TRUE(push());
    const std::vector<std::uint8_t> fourth = graph.sinkLog.Last();
    EXPECT_EQ(PixelAt(fourth, 12, 0, 0), grey);
    EXPECT_EQ(PixelAt(fourth, 12, 1, 0), grey);
    EXPECT_EQ(PixelAt(fourth, 12, 2, 0), Bgr(qRgb(0, 0, 255)));
    // No warning from QPainter, so the canvas was ended properly on the throwing frame too.
    EXPECT_FALSE(warnings.contains(QStringLiteral("QPainter")));
}

TEST(DS_Painter, BoundsAndTileMergeCoverOnlyTheSetPixels)
{
    QImage overlay(8, 4, QImage::Format_ARGB32);
    overlay.fill(0);
    EXPECT_TRUE(OverlayBounds(overlay).isEmpty());
    overlay.setPixel(2, 1, 0xFF0000FFu);
    overlay.setPixel(5, 2, 0xFF00FF00u);
    overlay.setPixel(7, 3, 0xFF000000u); // black: transparent
    // The bounds are the smallest box holding every non-black pixel, inclusive corners (2,1) to
    // (5,2); the black pixel at (7,3) is left out.
    EXPECT_EQ(OverlayBounds(overlay), QRect(QPoint(2, 1), QPoint(5, 2)));

    // 8 pixels × 3 bytes per row with no padding; 4 rows make the 96 bytes of the full-length
    // cases.
    const int stride = 24;
    // Cases in turn: a tile equal to the bounds merges both pixels; tile (0,0)-(3,3) holds only
    // (2,1); tile (4,2)-(40,40) runs past the overlay yet merges the one pixel (5,2) it covers; 95
    // bytes is one short of 96, so nothing is merged.
    const struct
    {
        QRect tile;
        std::size_t length;
        bool merged;
        int pixelsSet;
    } cases[] = {
        {QRect(QPoint(2, 1), QPoint(5, 2)), 96, true, 2},
        {QRect(QPoint(0, 0), QPoint(3, 3)), 96, true, 1},
        {QRect(QPoint(4, 2), QPoint(40, 40)), 96, true, 1},
        {QRect(QPoint(2, 1), QPoint(5, 2)), 95, false, 0},
    };
    for (const auto &c : cases) {
        std::vector<std::uint8_t> frame(c.length, 0x11);
        EXPECT_EQ(OverlayTileMerge(overlay, c.tile, frame.data(), frame.size(), stride), c.merged);
        // With no row padding every 3-byte step is a pixel, so this counts the pixels that no
        // longer read 0x11.
        int set = 0;
        for (std::size_t i = 0; i + 3 <= frame.size(); i += 3)
            set += frame[i] != 0x11 || frame[i + 1] != 0x11 || frame[i + 2] != 0x11 ? 1 : 0;
        EXPECT_EQ(set, c.pixelsSet);
        // The overlay keeps its pixels.
        EXPECT_EQ(OverlayBounds(overlay), QRect(QPoint(2, 1), QPoint(5, 2)));
    }
}

TEST(DS_Painter, AKeptOverlayIsDrawnOncePerChangeAndMergedIntoEveryFrame)
{
    GstTestInit();
    TDS_Painter painter;
    // Atomics, since the handler runs on the streaming thread while the test thread reads and
    // writes them.
    std::atomic<int> draws{0};
    std::atomic<int> column{1};
    painter.PaintHandlerSet([&](TDS_Painter *, QPainter &canvas, int, int) {
        ++draws;
        canvas.fillRect(column.load(), 0, 1, 1, QColor(255, 0, 0));
        return true;
    });
    // Kept mode is switched on before painting is enabled.
    painter.OverlayKeptSet(true);
    painter.EnabledSet(true);
    DS_DescribedGraph graph("appsrc name=feed format=time caps=video/x-raw,format=BGR,width=4,height=1,framerate=0/1",
                            painter);
    ASSERT_TRUE(graph.graph.Run()) << qPrintable(graph.graph.ErrorText());
    const std::vector<std::uint8_t> plain(12, 0x11);
    const auto push = [&] {
        GstBuffer *buffer = gst_buffer_new_allocate(nullptr, plain.size(), nullptr);
        gst_buffer_fill(buffer, 0, plain.data(), plain.size());
        return graph.Push(buffer);
    };
    const std::vector<std::uint8_t> grey = {0x11, 0x11, 0x11};
    const std::vector<std::uint8_t> red = Bgr(qRgb(255, 0, 0));

    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_TRUE(push());
        EXPECT_EQ(PixelAt(graph.sinkLog.Last(), 12, 1, 0), red) << frame;
        EXPECT_EQ(PixelAt(graph.sinkLog.Last(), 12, 2, 0), grey) << frame;
    }
    // Three frames all carried the mark, but the handler drew only once.
    EXPECT_EQ(draws.load(), 1);
    // A change draws afresh: the old mark is gone.
    column = 2;
    // After the column change, the next frame's overlay should be drawn afresh at column 2.
    painter.OverlayChanged();
    ASSERT_TRUE(push());
    ASSERT_TRUE(push());
    EXPECT_EQ(PixelAt(graph.sinkLog.Last(), 12, 1, 0), grey);
    EXPECT_EQ(PixelAt(graph.sinkLog.Last(), 12, 2, 0), red);
    // The checks read the second frame after the change, and the handler has drawn just once more.
    EXPECT_EQ(draws.load(), 2);
}

TEST(DS_Painter, SwitchingPaintingOffStopsTheCallbacksAndTheBuffering)
{
    GstTestInit();
    TDS_Painter painter;
    std::atomic<int> paints{0};
    painter.PaintHandlerSet([&](TDS_Painter *, QPainter &canvas, int, int) {
        canvas.fillRect(0, 0, 1, 1, Qt::white);
        ++paints;
        return true;
    });
    // The callback mode follows EnabledSet: ModeNone while off, ModeBuffer while on.
    EXPECT_EQ(painter.CallbackModeGet(), TDS_SampleGrabber::ModeNone);
    painter.EnabledSet(true);
    EXPECT_EQ(painter.CallbackModeGet(), TDS_SampleGrabber::ModeBuffer);
    DS_DescribedGraph graph("appsrc name=feed format=time caps=video/x-raw,format=BGR,width=4,height=1,framerate=0/1",
                            painter);
    ASSERT_TRUE(graph.graph.Run()) << qPrintable(graph.graph.ErrorText());
    ASSERT_TRUE(graph.Push(DS_FilledBuffer(12, 0)));
    EXPECT_EQ(paints.load(), 1);
    TBGRFrame frame;
    // While enabled, the painter keeps the last frame it handled.
    EXPECT_TRUE(painter.FrameBitmapGet(frame));

    // Switching off should also drop the kept frame and stop the paint calls.
    painter.EnabledSet(false);
    EXPECT_FALSE(painter.EnabledGet());
    EXPECT_EQ(painter.CallbackModeGet(), TDS_SampleGrabber::ModeNone);
    EXPECT_FALSE(painter.FrameBitmapGet(frame));
    GstBuffer *buffer = DS_FilledBuffer(12, 5);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_READ);
    const std::vector<std::uint8_t> sent(map.data, map.data + map.size);
    gst_buffer_unmap(buffer, &map);
    ASSERT_TRUE(graph.Push(buffer));
    EXPECT_EQ(paints.load(), 1);
    // The disabled painter passes the frame unchanged and does not call the handler.
    EXPECT_EQ(graph.sinkLog.Last(), sent);
    EXPECT_FALSE(painter.FrameBitmapGet(frame));
}

TEST(DS_Painter, APainterOnATeeBranchLeavesTheCaptureBranchsBytesUnchanged)
{
    GstTestInit();
    TDS_SampleGrabber capture;
    // The capture grabber keeps its last frame so it can be compared with the painter's.
    capture.BufferSamplesSet(true);
    TDS_Painter painter;
    painter.PaintHandlerSet([](TDS_Painter *, QPainter &canvas, int, int width) {
        canvas.fillRect(0, 0, width, 1, QColor(255, 0, 0));
        return true;
    });
    painter.EnabledSet(true);

    // white frames ! tee ! queue ! capture grabber ! fakesink, tee ! queue ! painter ! fakesink
    GstElement *pipeline = gst_pipeline_new(nullptr);
    GstElement *source = gst_element_factory_make("videotestsrc", nullptr);
    g_object_set(source, "num-buffers", 5, nullptr);
    gst_util_set_object_arg(G_OBJECT(source), "pattern", "white");
    GstElement *converter = gst_element_factory_make("videoconvert", nullptr);
    GstElement *format = gst_element_factory_make("capsfilter", nullptr);
    // 64 BGR pixels make 192-byte rows, which need no padding; this is the stride used below.
    GstCaps *caps = gst_caps_from_string("video/x-raw,format=BGR,width=64,height=48");
    g_object_set(format, "caps", caps, nullptr);
    gst_caps_unref(caps);
    GstElement *tee = gst_element_factory_make("tee", nullptr);
    GstElement *captureSink = gst_element_factory_make("fakesink", nullptr);
    GstElement *captureQueue = gst_element_factory_make("queue", nullptr);
    GstElement *previewQueue = gst_element_factory_make("queue", nullptr);
    GstElement *previewSink = gst_element_factory_make("fakesink", nullptr);
    DS_SinkLog captureLog;
    DS_SinkLog previewLog;
    captureLog.Attach(captureSink);
    previewLog.Attach(previewSink);
    gst_bin_add_many(GST_BIN(pipeline), source, converter, format, tee, captureQueue, capture.ElementGet(),
                     captureSink, previewQueue, painter.ElementGet(), previewSink, nullptr);
    ASSERT_TRUE(gst_element_link_many(source, converter, format, tee, captureQueue, capture.ElementGet(),
                                      captureSink, nullptr));
    ASSERT_TRUE(gst_element_link_many(tee, previewQueue, painter.ElementGet(), previewSink, nullptr));
    ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    // Waits until both sinks have seen all 5 test frames.
    ASSERT_TRUE(EventWait::Until([&] { return captureLog.Count() == 5 && previewLog.Count() == 5; }));

    const std::vector<std::uint8_t> white = {255, 255, 255};
    const std::vector<std::uint8_t> red = Bgr(qRgb(255, 0, 0));
    const int stride = 64 * 3;
    const std::vector<std::uint8_t> captured = captureLog.Last();
    const std::vector<std::uint8_t> previewed = previewLog.Last();
    // The capture branch keeps white on row 0, so painting on the other branch did not write into
    // the shared frame. The preview gets red on row 0 only and white on row 1.
    for (int x = 0; x < 64; ++x) {
        EXPECT_EQ(PixelAt(captured, stride, x, 0), white) << x;
        EXPECT_EQ(PixelAt(previewed, stride, x, 0), red) << x;
        EXPECT_EQ(PixelAt(previewed, stride, x, 1), white) << x;
    }
    // Each filter keeps the frame as it left it: white at the capture grabber, red at the painter.
    TBGRFrame kept;
    ASSERT_TRUE(capture.FrameBitmapGet(kept));
    EXPECT_EQ(std::vector<std::uint8_t>(kept.Row(0), kept.Row(0) + 3), white);
    ASSERT_TRUE(painter.FrameBitmapGet(kept));
    EXPECT_EQ(std::vector<std::uint8_t>(kept.Row(0), kept.Row(0) + 3), red);

    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}

TEST(DS_Painter, APaintHandlerClearedWhileFramesFlowIsNeverCalledAgain)
{
    GstTestInit();
    DeadlockGuard guard(120, "clearing the paint handler while frames flow");
    TDS_Painter painter;
    painter.EnabledSet(true);
    DS_TestPatternGraph graph(painter, DS_TestPatternGraph::Options::LiveSmall(200));
    ASSERT_TRUE(graph.Run());

    struct Pane
    {
        QString text = QStringLiteral("MOTION");
        int painted = 0;
    };
    std::atomic<bool> cleared{false};
    std::atomic<int> lateCalls{0};
    // Each round installs a handler owning a new Pane, waits for two calls, clears the handler and
    // deletes the Pane. Any call after the clear would bump lateCalls and touch freed memory.
    for (int round = 0; round < 30; ++round) {
        cleared = false;
        auto *pane = new Pane;
        std::atomic<int> calls{0};
        painter.PaintHandlerSet([pane, &cleared, &lateCalls, &calls](TDS_Painter *, QPainter &canvas, int, int) {
            if (cleared)
                ++lateCalls;
            canvas.fillRect(0, 0, pane->text.size(), 2, Qt::yellow);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ++pane->painted;
            ++calls;
            return true;
        });
        // Waiting for two calls makes the clear land while frames are still flowing through the
        // handler.
        ASSERT_TRUE(EventWait::Until([&] { return calls.load() >= 2; }));
        painter.PaintHandlerSet({});
        cleared = true;
        delete pane;
    }
    // Leaves time for any late call to show before the count is checked.
    EventWait::For(50);
    EXPECT_EQ(lateCalls.load(), 0);
}
