#pragma once

#include "Components/DirectShow/DS_FilterGraph.h"

#include <QString>

// A test pattern feeding one filter under test in a real graph:
// videotestsrc ! videoconvert ! video/x-raw,format=BGR,<size>,<rate> ! filter ! sink.
// The sink is a fakesink unless the test brings its own.
class DS_TestPatternGraph
{
public:
    struct Options
    {
        int width = 320;
        int height = 240;
        int fps = 30;
        // Frames before the end of the stream; -1: endless.
        int frames = -1;
        // A live source paces its frames at the rate.
        bool live = false;
        const char *pattern = "smpte";
    };

    DS_TestPatternGraph(TDS_Filter &filter, const Options &options, TDS_Filter *sink = nullptr);
    ~DS_TestPatternGraph();

    // Runs the graph; false with the graph's error text as a test failure.
    bool Run();
    bool Stop();
    // Runs the event loop until the stream of a source with a frame count has ended.
    bool WaitForEnd();

    TDS_Filter source;
    TDS_ColourSpaceConverter converter;
    TDS_OutputFilter fakeSink;
    TDS_FilterGraph graph;

private:
    bool m_ended = false;
};
