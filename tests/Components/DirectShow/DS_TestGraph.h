#pragma once

#include "Components/DirectShow/DS_FilterGraph.h"
#include "Components/DirectShow/DS_VideoWindow.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

typedef struct _GstBuffer GstBuffer;

// What reaches a fakesink: how many buffers, and the bytes of the last one.
class DS_SinkLog
{
public:
    // Records the buffers handed to the fakesink from now on; the log must outlive its stream.
    void Attach(GstElement *fakeSink);
    int Count() const { return m_count.load(); }
    std::vector<std::uint8_t> Last() const;

private:
    static void Handoff(GstElement *, GstBuffer *buffer, GstPad *, void *self);

    std::atomic<int> m_count{0};
    mutable std::mutex m_lock;
    std::vector<std::uint8_t> m_last;
};

// A test pattern feeding one filter under test in a real graph:
// videotestsrc ! videoconvert ! video/x-raw,format=BGR,<size>,<rate> ! filter ! sink.
// The sink is a null renderer unless the test brings its own.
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

        // Small frames from a live source at the given rate.
        static Options LiveSmall(int fps)
        {
            Options options;
            options.live = true;
            options.fps = fps;
            options.width = 64;
            options.height = 48;
            return options;
        }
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
    TDS_NullRenderer nullRenderer;
    TDS_FilterGraph graph;

private:
    bool m_ended = false;
};

// `description ! filter ! fakesink`; the description is a bin whose output becomes a ghost pad.
// Frames pushed into an appsrc named "feed" in it reach the filter one at a time.
class DS_DescribedGraph
{
public:
    DS_DescribedGraph(const char *description, TDS_Filter &filter);
    ~DS_DescribedGraph();

    // Pushes the buffer (taken over) into "feed" and waits until it has reached the sink.
    bool Push(GstBuffer *buffer);

    TDS_Filter source;
    TDS_NullRenderer sink;
    DS_SinkLog sinkLog;
    TDS_FilterGraph graph;
};

// A buffer of the given length filled with bytes counting up from the seed.
GstBuffer *DS_FilledBuffer(std::size_t length, std::uint8_t seed);
