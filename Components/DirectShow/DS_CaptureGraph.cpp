/*
 * Implements TDS_CaptureGraph: adds and links the capture chain (camera, grabber, tee, null
 * renderer) and the preview branch (painter, converter, window), and changes that branch while
 * data flows. PadBlock keeps the tee's preview pad blocked for the whole of PreviewChainBuild,
 * first waiting through an idle probe until the pad is free. VideoWindowSet is the entry point: it
 * connects the camera, builds the preview chain and runs or stops the pipeline; FrameGet reads the
 * grabber only when the camera's last frame is recent.
 */
#include "Components/DirectShow/DS_CaptureGraph.h"

#include <gst/gst.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// How long a preview branch may take to finish the frame it is passing on.
constexpr std::chrono::seconds PreviewBlockTimeout(10);

// Shared by the constructor and the idle probe; held through a shared_ptr so the probe's copy
// stays valid even after a constructor that timed out and threw.
struct IdleState
{
    std::mutex lock;
    std::condition_variable reached;
    bool idle = false;
};

// Returning OK from a blocking probe keeps the pad blocked until the probe is removed.
GstPadProbeReturn Hold(GstPad *, GstPadProbeInfo *, gpointer)
{
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn IdleReached(GstPad *, GstPadProbeInfo *, gpointer data)
{
    IdleState &state = **static_cast<std::shared_ptr<IdleState> *>(data);
    {
        std::lock_guard<std::mutex> guard(state.lock);
        state.idle = true;
    }
    state.reached.notify_all();
    // Removing itself makes the probe fire once; GStreamer then calls IdleStateRelease on its heap
    // shared_ptr.
    return GST_PAD_PROBE_REMOVE;
}

void IdleStateRelease(gpointer data)
{
    delete static_cast<std::shared_ptr<IdleState> *>(data);
}

// Holds a pad between two items for as long as it lives; no pad: nothing. A blocking probe stops
// every later buffer and event at the pad (an idle probe alone lets them pass), and an idle probe
// says when the one passing, if any, has gone through.
class PadBlock
{
public:
    explicit PadBlock(GstPad *pad) : m_pad(pad)
    {
        if (!m_pad)
            return;
        // The block is added before the idle probe, so once idle is reported nothing new can pass.
        m_probe = gst_pad_add_probe(m_pad, GST_PAD_PROBE_TYPE_BLOCK_DOWNSTREAM, Hold, nullptr, nullptr);
        auto state = std::make_shared<IdleState>();
        gst_pad_add_probe(m_pad, GST_PAD_PROBE_TYPE_IDLE, IdleReached, new std::shared_ptr<IdleState>(state),
                          IdleStateRelease);
        std::unique_lock<std::mutex> guard(state->lock);
        // The predicate covers an idle probe that ran at once inside gst_pad_add_probe, before the
        // wait began. On timeout the constructor throws and the destructor never runs, so the
        // block is removed here to let the stream go on.
        if (!state->reached.wait_for(guard, PreviewBlockTimeout, [&] { return state->idle; })) {
            guard.unlock();
            gst_pad_remove_probe(m_pad, m_probe);
            throw EDS_Error(QStringLiteral("The preview did not pause to be changed."));
        }
    }
    ~PadBlock()
    {
        // Lifting the block lets data flow into the relinked branch.
        if (m_pad)
            gst_pad_remove_probe(m_pad, m_probe);
    }
    PadBlock(const PadBlock &) = delete;
    PadBlock &operator=(const PadBlock &) = delete;

private:
    GstPad *m_pad;
    gulong m_probe = 0;
};

// A window never holds the graph's state up waiting for a first frame.
void WindowPrepare(TDS_Filter &window)
{
    // Only elements that have an "async" property are changed; others are left as they are.
    GstElement *element = window.ElementGet();
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "async"))
        g_object_set(element, "async", FALSE, nullptr);
}

} // namespace

TDS_CaptureGraph::TDS_CaptureGraph(TDS_VideoSource &camera) : m_camera(camera)
{
    // The grabber keeps samples, which FrameGet reads later.
    m_grabber.BufferSamplesSet(true);
}

TDS_CaptureGraph::~TDS_CaptureGraph()
{
    // The elements leave the pipeline before the filters this graph owns are freed.
    Clear();
}

void TDS_CaptureGraph::Build()
{
    try {
        for (TDS_Filter *filter : {static_cast<TDS_Filter *>(&m_camera), static_cast<TDS_Filter *>(&m_grabber),
                                   static_cast<TDS_Filter *>(&m_nullRenderer), static_cast<TDS_Filter *>(&m_tee)})
            Filters().Add(filter, false);
    } catch (const Exception &e) {
        if (OnError)
            OnError(QStringLiteral("Error building capture graph: ") + e.message());
        // Rethrown after reporting, so the caller still sees the failure.
        throw;
    }
}

void TDS_CaptureGraph::Connect(const TDS_MediaType *mediaType)
{
    TDS_StreamPin *capture = m_camera.CapturePin();
    // A connected capture pin is taken to mean the whole capture chain is linked.
    if (capture->IsConnected())
        return;
    capture->StreamConfigGet().FormatSet(mediaType);
    ConnectDirect(capture, m_grabber.InputPin(), nullptr);
    // Disconnect unlinks only the grabber's input, so its downstream links are made once and kept.
    if (!m_grabber.OutputPin()->IsConnected()) {
        ConnectDirect(m_grabber.OutputPin(), m_tee.InputPin(), nullptr);
        ConnectDirect(m_tee.OutputPin(), m_nullRenderer.InputPin(), nullptr);
    }
    if (m_window)
        ConnectDirect(m_converter.OutputPin(), m_window->InputPin(), nullptr);
}

void TDS_CaptureGraph::Disconnect()
{
    Disconnect(m_camera.CapturePin());
    Disconnect(m_grabber.InputPin());
    if (m_window) {
        Disconnect(m_window->InputPin());
        Disconnect(m_converter.OutputPin());
    }
}

void TDS_CaptureGraph::PreviewChainBuild(TDS_Filter *window)
{
    const bool streaming = IsStreaming();
    TDS_StreamPin *preview = m_tee.PreviewPinGet();
    // Blocks only while data may flow; a null pad makes PadBlock do nothing. It lives until the
    // method returns, so all relinking below happens while the preview pad is held.
    const PadBlock block(streaming ? preview->PadGet() : nullptr);

    // The old window always leaves; the painter and converter leave only when no window follows,
    // so swapping windows keeps them linked.
    if (m_window) {
        Filters().Remove(m_window);
        if (!window) {
            Filters().Remove(&m_painter);
            Filters().Remove(&m_converter);
        }
    }
    if (!window)
        return;
    const bool first = !m_window;
    if (first) {
        Filters().Add(&m_converter, false);
        Filters().Add(&m_painter, false);
        ConnectDirect(m_painter.OutputPin(), m_converter.InputPin(), nullptr);
    }
    WindowPrepare(*window);
    Filters().Add(window, false);
    Connect(m_converter.OutputPin(), window->InputPin());
    // What joins a running graph runs before anything can reach it.
    if (streaming) {
        gst_element_sync_state_with_parent(window->ElementGet());
        if (first) {
            gst_element_sync_state_with_parent(m_converter.ElementGet());
            gst_element_sync_state_with_parent(m_painter.ElementGet());
        }
    }
    if (first)
        ConnectDirect(preview, m_painter.InputPin(), nullptr);
}

void TDS_CaptureGraph::VideoWindowSet(TDS_Filter *window, bool cameraActive)
{
    if (window == m_window)
        return;
    // Only when the camera is inactive too; a null window with an active camera goes on to keep
    // the capture chain connected and the graph running.
    if (!window && !cameraActive) {
        // Nothing shows the camera any more.
        if (IsStreaming())
            Stop();
        Disconnect();
        PreviewChainBuild(nullptr);
        m_window = nullptr;
        return;
    }
    if (!m_camera.CapturePin()->IsConnected()) {
        if (OnConnect)
            OnConnect();
        else
            Connect(nullptr);
    }
    PreviewChainBuild(window);
    m_window = window;
    // A failed start raises with the graph's error text.
    if (!IsRunning() && !Run())
        throw EDS_Error(ErrorText());
}

bool TDS_CaptureGraph::IsRunning()
{
    return StateGet() == Running;
}

bool TDS_CaptureGraph::IsStreaming()
{
    GstElement *pipeline = MediaControlGet();
    GST_OBJECT_LOCK(pipeline);
    // Reads the target state under the object lock, so a pipeline still moving to PAUSED or
    // PLAYING already counts as streaming.
    const bool streaming = GST_STATE_TARGET(pipeline) >= GST_STATE_PAUSED;
    GST_OBJECT_UNLOCK(pipeline);
    return streaming;
}

bool TDS_CaptureGraph::FrameCurrent()
{
    if (!IsRunning())
        return false;
    const REFERENCE_TIME age = m_camera.SourceBinGet().FrameAgeGet();
    // A negative age means there is no frame. With a frame duration D, frames up to 3·D old count;
    // at 4·D the picture is treated as stalled.
    return age >= 0 && age <= 3 * m_camera.FrameDurationGet();
}

bool TDS_CaptureGraph::FrameGet(TBGRFrame &frame)
{
    // Short-circuits, so the grabber is not touched when the frame is not current.
    return FrameCurrent() && m_grabber.FrameBitmapGet(frame);
}
