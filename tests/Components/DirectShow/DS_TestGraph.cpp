/*
 * Builds small GStreamer-backed filter graphs for testing a single filter. DS_SinkLog hooks a
 * fakesink's handoff signal, counting buffers and copying the last one's bytes under a mutex.
 * DS_TestPatternGraph chains videotestsrc, a colour converter, the filter and a sink, forcing a
 * BGR media type into the filter, and notes the end of stream from graph events. DS_DescribedGraph
 * parses a bin description as the source, pushes buffers through its appsrc named "feed" and waits
 * until the sink count rises.
 */
#include "tests/Components/DirectShow/DS_TestGraph.h"

#include "tests/Components/DirectShow/DS_TestSupport.h"
#include "tests/support/EventWait.h"

#include <gst/app/gstappsrc.h>
#include <gtest/gtest.h>

void DS_SinkLog::Attach(GstElement *fakeSink)
{
    // fakesink emits no handoff unless this property is on; `this` is the callback's data, so the
    // log must outlive the element.
    g_object_set(fakeSink, "signal-handoffs", TRUE, nullptr);
    g_signal_connect(fakeSink, "handoff", G_CALLBACK(Handoff), this);
}

std::vector<std::uint8_t> DS_SinkLog::Last() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_last;
}

// Called on the streaming thread; the bytes are copied under the lock, and the count rises even
// when mapping fails.
void DS_SinkLog::Handoff(GstElement *, GstBuffer *buffer, GstPad *, void *self)
{
    auto *log = static_cast<DS_SinkLog *>(self);
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        std::lock_guard<std::mutex> guard(log->m_lock);
        log->m_last.assign(map.data, map.data + map.size);
        gst_buffer_unmap(buffer, &map);
    }
    // Incremented after the copy, so a waiter that sees the new count also finds the new bytes in
    // m_last when the buffer could be mapped.
    ++log->m_count;
}

DS_TestPatternGraph::DS_TestPatternGraph(TDS_Filter &filter, const Options &options, TDS_Filter *sink)
{
    GstTestInit();
    source.CreateByClsid(QStringLiteral("videotestsrc"));
    g_object_set(source.ElementGet(), "is-live", options.live ? TRUE : FALSE, "num-buffers", options.frames,
                 nullptr);
    // Sets the pattern from its name string rather than from an enum value.
    gst_util_set_object_arg(G_OBJECT(source.ElementGet()), "pattern", options.pattern);
    TDS_Filter &end = sink ? *sink : nullRenderer;
    for (TDS_Filter *item : {&source, static_cast<TDS_Filter *>(&converter), &filter, &end})
        graph.Filters().Add(item, false);
    // Integer division gives the frame duration from the rate, truncating any remainder.
    const TDS_MediaType bgr = TDS_MediaType::VideoCreate(MEDIASUBTYPE_RGB24, options.width, options.height,
                                                         DS_UnitsPerSecond / options.fps);
    graph.Connect(source.OutputPin(), converter.InputPin());
    // The media type passed here fixes BGR at the given size and rate between the converter and
    // the filter under test.
    graph.ConnectDirect(converter.OutputPin(), filter.InputPin(), &bgr);
    graph.Connect(filter.OutputPin(), end.InputPin());
    // Only end of stream is recorded; WaitForEnd polls the flag.
    graph.OnGraphEvent = [this](TDS_FilterGraph &, GstMessage *message) {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS)
            m_ended = true;
    };
}

DS_TestPatternGraph::~DS_TestPatternGraph()
{
    // Stops streaming before the members and the caller's filter and sink are destroyed.
    graph.Stop();
}

bool DS_TestPatternGraph::Run()
{
    const bool started = graph.Run();
    EXPECT_TRUE(started) << qPrintable(graph.ErrorText());
    return started;
}

bool DS_TestPatternGraph::WaitForEnd()
{
    // The bound keeps a stream that never ends from hanging the test.
    return EventWait::Until([this] { return m_ended; }, 30000);
}

bool DS_TestPatternGraph::Stop()
{
    return graph.Stop();
}

DS_DescribedGraph::DS_DescribedGraph(const char *description, TDS_Filter &filter)
{
    GstTestInit();
    GError *error = nullptr;
    // TRUE makes unlinked pads of the bin ghost pads, which is what lets the bin be linked to the
    // filter.
    GstElement *bin = gst_parse_bin_from_description(description, TRUE, &error);
    EXPECT_EQ(error, nullptr) << (error ? error->message : "");
    g_clear_error(&error);
    // Turns the floating reference into one this constructor owns and drops after handing the bin
    // to source.
    gst_object_ref_sink(bin);
    source.InterfaceSet(GST_OBJECT(bin));
    gst_object_unref(bin);
    for (TDS_Filter *item : {&source, &filter, static_cast<TDS_Filter *>(&sink)})
        graph.Filters().Add(item, false);
    graph.Connect(source.OutputPin(), filter.InputPin());
    graph.Connect(filter.OutputPin(), sink.InputPin());
    // Attached after the graph is connected, so it records only buffers that reach the sink from
    // then on.
    sinkLog.Attach(sink.ElementGet());
}

DS_DescribedGraph::~DS_DescribedGraph()
{
    graph.Stop();
}

bool DS_DescribedGraph::Push(GstBuffer *buffer)
{
    // gst_bin_get_by_name returns a new reference, released once the push is done.
    GstElement *feed = gst_bin_get_by_name(GST_BIN(source.ElementGet()), "feed");
    if (!feed) {
        // Push owns the buffer, so it must drop it even when there is nowhere to push it.
        gst_buffer_unref(buffer);
        ADD_FAILURE() << "no element named feed";
        return false;
    }
    // Counted before pushing so the wait below looks for this buffer and not an earlier one.
    const int before = sinkLog.Count();
    const GstFlowReturn pushed = gst_app_src_push_buffer(GST_APP_SRC(feed), buffer);
    gst_object_unref(feed);
    return pushed == GST_FLOW_OK && EventWait::Until([&] { return sinkLog.Count() > before; }, 30000);
}

// Byte i is seed + 7*i truncated to 8 bits; with seed 1 the bytes go 1, 8, 15, and byte 37 wraps
// to 4.
GstBuffer *DS_FilledBuffer(std::size_t length, std::uint8_t seed)
{
    GstBuffer *buffer = gst_buffer_new_allocate(nullptr, length, nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    for (std::size_t i = 0; i < length; ++i)
        map.data[i] = std::uint8_t(seed + i * 7);
    gst_buffer_unmap(buffer, &map);
    return buffer;
}
