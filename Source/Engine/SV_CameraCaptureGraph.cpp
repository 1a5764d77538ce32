#include "Source/Engine/SV_CameraCaptureGraph.h"

#include "Source/Base/SV_Logger.h"
#include "Source/Engine/SV_Camera.h"
#include "Source/Engine/SV_Cameras.h"
#include "Source/Footage/SV_Snapshot.h"

#include <gst/gst.h>

#include <mutex>

TSV_CameraCaptureGraph::TSV_CameraCaptureGraph(TSV_Camera &camera)
    : TSV_CameraComponent(camera), m_graph(std::make_unique<TDS_CaptureGraph>(camera))
{
    m_frameSkipper = std::make_unique<TSV_CameraCaptureFrameSkipper>(camera, m_graph->GrabberGet());
    m_graph->OnConnect = [this] { Connect(); };
    m_graph->OnError = [](const QString &text) { Log(GlobalLogger(), text, lmtError); };
    m_graph->OnGraphEvent = [this](TDS_FilterGraph &, GstMessage *message) { GraphEvent(message); };
}

TSV_CameraCaptureGraph::~TSV_CameraCaptureGraph()
{
    m_graph->OnGraphEvent = nullptr;
    m_graph->OnConnect = nullptr;
    m_graph->OnError = nullptr;
    // The skipper's slot is empty before the grabber goes with the graph.
    m_frameSkipper.reset();
    m_graph.reset();
}

void TSV_CameraCaptureGraph::Build()
{
    std::lock_guard lock(*this);
    m_graph->Build();
}

void TSV_CameraCaptureGraph::Connect()
{
    const TSV_Camera::TListThenCameraLock lock(CameraGet());
    TSV_Camera &camera = CameraGet();
    if (camera.CapturePin()->IsConnected())
        return;
    m_frameSkipper->Start();
    TDS_MediaType format = camera.FormatGet();
    if (TSV_Cameras *cameras = camera.CamerasGet())
        cameras->FitToUsbBandwidth(&camera, &format);
    m_graph->Connect(&format);
}

void TSV_CameraCaptureGraph::Disconnect()
{
    std::lock_guard lock(*this);
    m_graph->Disconnect();
}

bool TSV_CameraCaptureGraph::IsRunning()
{
    return m_graph->IsRunning();
}

bool TSV_CameraCaptureGraph::Run()
{
    return IsRunning() || m_graph->Run();
}

void TSV_CameraCaptureGraph::Stop()
{
    // Also a graph on its way to running, or failed, goes back to stopped.
    m_graph->Stop();
}

void TSV_CameraCaptureGraph::PreviewChainBuild(TDS_Filter *window)
{
    m_graph->PreviewChainBuild(window);
}

void TSV_CameraCaptureGraph::VideoWindowSet(TDS_Filter *window)
{
    const TSV_Camera::TListThenCameraLock lock(CameraGet());
    m_graph->VideoWindowSet(window, CameraGet().ActiveGet());
}

std::unique_ptr<TSV_Snapshot> TSV_CameraCaptureGraph::SnapshotGet()
{
    std::lock_guard lock(*this);
    if (!m_graph->FrameCurrent())
        return nullptr;
    auto snapshot = std::make_unique<TSV_Snapshot>(CameraGet().CameraNumberGet(), DateTimeNow());
    if (!m_graph->FrameGet(snapshot->Bitmap()))
        return nullptr;
    return snapshot;
}

void TSV_CameraCaptureGraph::GraphEvent(GstMessage *message)
{
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_STATE_CHANGED
        || GST_MESSAGE_SRC(message) != GST_OBJECT(m_graph->MediaControlGet()))
        return;
    GstState state = GST_STATE_VOID_PENDING;
    gst_message_parse_state_changed(message, nullptr, &state, nullptr);
    if (state != GST_STATE_PLAYING)
        return;
    // Runs from the event loop: nothing may leave.
    try {
        CameraGet().CaptureTimersArm();
    } catch (const std::exception &e) {
        Log(GlobalLogger(), QStringLiteral("Capture timers: ") + QString::fromUtf8(e.what()), lmtError);
    }
}
