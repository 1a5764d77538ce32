#include "tests/Components/DirectShow/DS_TestGraph.h"

#include "tests/Components/DirectShow/DS_TestSupport.h"
#include "tests/support/EventWait.h"

#include <gtest/gtest.h>

DS_TestPatternGraph::DS_TestPatternGraph(TDS_Filter &filter, const Options &options, TDS_Filter *sink)
    : fakeSink(QStringLiteral("fakesink"))
{
    GstTestInit();
    source.CreateByClsid(QStringLiteral("videotestsrc"));
    g_object_set(source.ElementGet(), "is-live", options.live ? TRUE : FALSE, "num-buffers", options.frames,
                 nullptr);
    gst_util_set_object_arg(G_OBJECT(source.ElementGet()), "pattern", options.pattern);
    TDS_Filter &end = sink ? *sink : fakeSink;
    for (TDS_Filter *item : {&source, static_cast<TDS_Filter *>(&converter), &filter, &end})
        graph.Filters().Add(item, false);
    const TDS_MediaType bgr = TDS_MediaType::VideoCreate(MEDIASUBTYPE_RGB24, options.width, options.height,
                                                         DS_UnitsPerSecond / options.fps);
    graph.Connect(source.OutputPin(), converter.InputPin());
    graph.ConnectDirect(converter.OutputPin(), filter.InputPin(), &bgr);
    graph.Connect(filter.OutputPin(), end.InputPin());
    graph.OnGraphEvent = [this](TDS_FilterGraph &, GstMessage *message) {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS)
            m_ended = true;
    };
}

DS_TestPatternGraph::~DS_TestPatternGraph()
{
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
    return EventWait::Until([this] { return m_ended; }, 30000);
}

bool DS_TestPatternGraph::Stop()
{
    return graph.Stop();
}
