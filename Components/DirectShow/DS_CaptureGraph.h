#pragma once

// A camera's capture graph:
//   camera capture pin -> Sample Grabber -> Smart Tee capture output -> Null Renderer
//   Smart Tee preview output -> Painter -> Colour Space Converter -> preview window.
// It makes and owns the grabber (keeping the last frame), the null renderer, the tee, the converter
// and the painter; the camera and the preview window belong to their owners and must outlive their
// use here. Everything runs on the main thread under the camera's lock (its owner's). Showing or
// hiding a preview while the graph runs relinks the preview branch behind a block of the tee's
// preview pad, waiting at most for the preview frame in flight: call it without holding a lock
// that the preview branch's handlers take. The graph starts or stops only when the camera's
// running state must change.

#include "Components/DirectShow/DS_CaptureSource.h"
#include "Components/DirectShow/DS_Painter.h"
#include "Components/DirectShow/DS_SampleGrabber.h"
#include "Components/DirectShow/DS_StreamConfig.h"
#include "Components/DirectShow/DS_VideoWindow.h"

#include <QString>

#include <functional>

class TDS_CaptureGraph : public TDS_StreamGraph
{
public:
    explicit TDS_CaptureGraph(TDS_VideoSource &camera);
    ~TDS_CaptureGraph() override;

    using TDS_FilterGraph::Connect;
    using TDS_FilterGraph::Disconnect;

    TDS_VideoSource &CameraGet() const { return m_camera; }
    TDS_SampleGrabber &GrabberGet() { return m_grabber; }
    TDS_Painter &PainterGet() { return m_painter; }
    TDS_SmartTee &SmartTeeGet() { return m_tee; }
    // The attached preview window, or null.
    TDS_Filter *VideoWindowGet() const { return m_window; }

    // Adds the camera, the grabber, the null renderer and the tee, in this order, none owned. A
    // failure is reported to OnError as "Error building capture graph: " and the message, and raised.
    void Build();
    // Unless the camera's capture pin is connected: gives the camera the media type as its format
    // (none: it keeps its format) and links camera -> grabber; unless the grabber's output is
    // connected, grabber -> tee and tee capture output -> null renderer; with a window attached,
    // converter -> window.
    void Connect(const TDS_MediaType *mediaType);
    // Unlinks the camera's capture pin and the grabber's input; with a window attached, the
    // window's input and the converter's output.
    void Disconnect();
    // Puts the window (null: none) in the attached one's place: the old window leaves the graph,
    // with the painter and the converter when no window follows; a first window brings them in,
    // linked tee preview -> painter -> converter, and the window is linked to the converter and
    // gets its frames from it directly. While the graph runs this happens behind a block of the
    // tee's preview pad, and what joins takes the graph's state. VideoWindowSet calls it.
    void PreviewChainBuild(TDS_Filter *window);
    // Attaches the window (null: detaches). Nothing for the attached window. While the camera is
    // active or a window is attached the capture chain stays connected and the graph running
    // (a failed start raises EDS_Error with the device's text); otherwise the graph stops and the
    // capture chain is disconnected.
    void VideoWindowSet(TDS_Filter *window, bool cameraActive);
    // The graph's state is running.
    bool IsRunning();
    // Whether the camera's current frame may be taken now: the graph runs and the camera's last
    // frame is at most three frame durations old (a stalled device gives none rather than an old
    // picture).
    bool FrameCurrent();
    // The camera's current frame when FrameCurrent and the grabber has one (false otherwise). The
    // frame refers to the grabbed buffer (held, not copied) until it is changed or freed.
    bool FrameGet(TBGRFrame &frame);

    // Called by VideoWindowSet when the capture chain must be connected (the owner fits the
    // camera's format first); unset: Connect(nullptr).
    std::function<void()> OnConnect;
    // Called with the text of an error the graph raises (the owner logs it); unset: not reported.
    std::function<void(const QString &text)> OnError;

private:
    // The pipeline runs or is on its way there, failed or not: data may flow.
    bool IsStreaming();

    TDS_VideoSource &m_camera;
    TDS_SampleGrabber m_grabber;
    TDS_NullRenderer m_nullRenderer;
    TDS_SmartTee m_tee;
    TDS_ColourSpaceConverter m_converter;
    TDS_Painter m_painter;
    TDS_Filter *m_window = nullptr;
};
