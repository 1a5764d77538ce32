#pragma once

// Keeps a USB camera from capturing the first frames after each connection (a webcam's exposure
// settles on them): the camera value "SkipFramesCount" frames are counted in the grabber's
// FrameSkipper slot, which the skipper holds from each start until it has counted them; the motion
// detectors have slots of their own and get every frame meanwhile.
//
// Owned by the camera's capture graph. Load, the setter, Start and Passed run on the main thread;
// frames are counted on the streaming thread with an atomic counter and no lock, so stopping the
// graph never waits for a lock here. The grabber (borrowed) outlives the skipper.

#include "Components/DirectShow/DS_SampleGrabber.h"
#include "Source/Engine/SV_CameraComponent.h"

#include <atomic>

class TSV_CameraCaptureFrameSkipper : public TSV_CameraComponent
{
public:
    TSV_CameraCaptureFrameSkipper(TSV_Camera &camera, TDS_SampleGrabber &grabber);
    // Leaves the grabber's slot empty.
    ~TSV_CameraCaptureFrameSkipper() override;

    // "SkipFramesCount" from the camera's stored values; 0 when missing or no number.
    void Load();
    int SkipFramesCountGet() const { return m_skipFramesCount.load(); }
    // Under the camera's lock: when it differs, stores it and writes "SkipFramesCount".
    void SkipFramesCountSet(int count);
    // From each connection: with a count above 0, starts counting in the grabber's slot.
    void Start();
    // Clears the slot, returning once no count runs (never call it from the streaming thread).
    void Stop();
    // The skipped frames have passed: the grabber's last frame is a later one.
    bool Passed() const;

private:
    void FrameReceived();

    TDS_SampleGrabber &m_grabber;
    std::atomic<int> m_skipFramesCount{0};
    // Frames counted since the start; Done once passed.
    std::atomic<int> m_counted{0};
};
