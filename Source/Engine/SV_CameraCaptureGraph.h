#pragma once

// A USB camera's capture graph: the DirectShow graph (camera -> sample grabber -> smart tee ->
// null renderer, and on request the preview chain) with the frame skipper, connected with the
// camera's stream format fitted to its USB root hub's bandwidth. Owned by the camera; main thread
// only, under the camera's lock. It re-arms the camera's capture timers when the graph reaches the
// running state, when the stream's rate is known. Stopping waits for the streaming thread, whose
// handlers take no camera lock.

#include "Components/DirectShow/DS_CaptureGraph.h"
#include "Source/Engine/SV_CameraCaptureFrameSkipper.h"
#include "Source/Engine/SV_CameraComponent.h"

#include <memory>

class TSV_Snapshot;

class TSV_CameraCaptureGraph : public TSV_CameraComponent
{
public:
    // The graph's parts (the grabber keeping the last frame) and the frame skipper.
    explicit TSV_CameraCaptureGraph(TSV_Camera &camera);
    ~TSV_CameraCaptureGraph() override;

    TDS_CaptureGraph &GraphGet() { return *m_graph; }
    TDS_SampleGrabber &GrabberGet() { return m_graph->GrabberGet(); }
    TDS_Painter &PainterGet() { return m_graph->PainterGet(); }
    TSV_CameraCaptureFrameSkipper &FrameSkipperGet() { return *m_frameSkipper; }

    // Adds the camera, the grabber, the null renderer and the tee to the graph; a failure is logged
    // ("Error building capture graph: " and the message) and raised.
    void Build();
    // Nothing when the camera's capture pin is connected. Else starts the frame skipper and
    // connects the chain with the camera's format fitted to the USB bandwidth.
    void Connect();
    void Disconnect();
    bool IsRunning();
    // Runs the graph unless it runs; false with the graph's error text when it cannot be started.
    bool Run();
    void Stop();
    // Puts the preview window in place (null: none) as the graph does; VideoWindowSet calls it.
    void PreviewChainBuild(TDS_Filter *window);
    // Nothing for the attached window. While the camera is active or a window is attached the
    // chain stays connected and the graph running (a failed start raises); otherwise the graph
    // stops and the chain is disconnected.
    void VideoWindowSet(TDS_Filter *window);
    TDS_Filter *VideoWindowGet() const { return m_graph->VideoWindowGet(); }
    // A snapshot of the camera's current frame with its number and the current time; null while
    // the graph does not run or has no fresh frame.
    std::unique_ptr<TSV_Snapshot> SnapshotGet();

private:
    void GraphEvent(GstMessage *message);

    std::unique_ptr<TDS_CaptureGraph> m_graph;
    std::unique_ptr<TSV_CameraCaptureFrameSkipper> m_frameSkipper;
};
