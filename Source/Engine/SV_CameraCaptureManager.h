#pragma once

#include "Source/Engine/SV_CameraCaptureTimer.h"
#include "Source/Engine/SV_CameraTimeTable.h"
#include "Source/Engine/SV_CaptureCamera.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

class TSV_CameraSettings;

// A camera's capturing state, its weekly time table and its two capture timers (recording and
// upload, each made on first use). Capturing follows the camera's active flag and recording mode
// (Update), the recording detector's motion in mode 1 (the camera calls CapturingSet), and never
// comes on in an hour the time table blocks; TimeTableCheck re-evaluates it against the table, at
// once when the table changes and from the list's watcher at each full hour and clock change.
//
// Owned by its camera; used on the main thread (the USB kind takes the camera's lock, which the
// streaming and detector threads share). Trusts the stored settings only through the timers' checks.
class TSV_CameraCaptureManagerBase
{
public:
    using TCapturingChangedEvent = std::function<void(ISV_CaptureCamera &camera, bool capturing)>;
    using TTimeTableStateEvent = std::function<void(ISV_CaptureCamera &camera, bool blocked)>;

    virtual ~TSV_CameraCaptureManagerBase();

    TSV_CameraCaptureManagerBase(const TSV_CameraCaptureManagerBase &) = delete;
    TSV_CameraCaptureManagerBase &operator=(const TSV_CameraCaptureManagerBase &) = delete;

    virtual ISV_CaptureCamera &CameraGet() = 0;
    // Sets the capturing state (and what goes with it) from the camera's active flag and the
    // recording mode; called at each start, stop and mode change of the camera.
    virtual void Update();
    virtual bool CapturingGet();
    // Nothing when the state is already `value`, and nothing when switching on in an hour the time
    // table blocks; else stores it and fires `OnCapturingChanged`(camera, `CapturingGet`).
    virtual void CapturingSet(bool value);
    // Fires `OnCapturingChanged`(camera, `CapturingGet`) with the stored state unchanged: for a
    // camera whose `CapturingGet` answers more than the stored flag (a network camera's picture came
    // or went), so that every subscriber hears it, whichever subscribed first.
    void CapturingChangedTell();
    virtual bool CameraActiveGet() = 0;
    virtual bool MotionDetectedGet() = 0;
    void CapturingChangedHandlerSet(TCapturingChangedEvent handler);
    void TimeTableStateHandlerSet(TTimeTableStateEvent handler);
    // Each puts the handler in and returns the one it replaces, so a subscriber can take the slot
    // over and give it back (TEventLink).
    virtual TCapturingChangedEvent CapturingChangedHandlerExchange(TCapturingChangedEvent handler);
    virtual TTimeTableStateEvent TimeTableStateHandlerExchange(TTimeTableStateEvent handler);
    virtual TSV_CameraCaptureTimerBase &CaptureTimerGet() = 0;
    virtual TSV_CameraCaptureTimerBase &UploadTimerGet() = 0;
    // Capturing stays on, or comes on when the camera is active in mode 0 or in mode 1 while motion
    // is detected, unless the current hour is blocked (then off); then fires `OnTimeTableState`
    // (camera, blocked).
    virtual void TimeTableCheck();

    // The time table, then the recording and the upload timer.
    void Load();
    // Stops both timers for good without waiting for their threads (TPreciseTimer::Stop): for an
    // owner about to free many cameras.
    void TimersStop();
    TSV_CameraTimeTable &TimeTableGet() { return m_timeTable; }

protected:
    // The camera's settings hold the time table; they outlive the manager.
    explicit TSV_CameraCaptureManagerBase(TSV_CameraSettings &cameraSettings);

    // The stored capturing flag (the network kind's `CapturingGet` adds its camera's answer); any
    // thread.
    bool Capturing() const { return m_capturing.load(std::memory_order_acquire); }

private:
    std::atomic<bool> m_capturing{false};
    TCapturingChangedEvent m_onCapturingChanged;
    TTimeTableStateEvent m_onTimeTableState;
    TSV_CameraTimeTable m_timeTable;
};

// A USB camera's manager. In mode 1 the recording detector runs and the camera's motion handler
// switches capturing; in mode 0 capturing follows the active flag and a start clears the e-mail
// sender's buffer of the camera's snapshots, while a stop logs the recording timer's losses not
// logged yet (its timer ticks on while the graph runs for the preview). `CapturingSet`, the handler
// exchanges and `TimeTableCheck` run under the camera's lock.
class TSV_CameraCaptureManager final : public TSV_CameraCaptureManagerBase
{
public:
    // The camera and its settings outlive the manager.
    TSV_CameraCaptureManager(ISV_USBCaptureCamera &camera, TSV_CameraSettings &cameraSettings);
    ~TSV_CameraCaptureManager() override;

    ISV_USBCaptureCamera &CameraGet() override { return m_camera; }
    void Update() override;
    void CapturingSet(bool value) override;
    bool CameraActiveGet() override;
    bool MotionDetectedGet() override;
    TCapturingChangedEvent CapturingChangedHandlerExchange(TCapturingChangedEvent handler) override;
    TTimeTableStateEvent TimeTableStateHandlerExchange(TTimeTableStateEvent handler) override;
    TSV_CameraCaptureTimer &CaptureTimerGet() override;
    TSV_CameraCaptureUploadTimer &UploadTimerGet() override;
    void TimeTableCheck() override;

private:
    ISV_USBCaptureCamera &m_camera;
    std::unique_ptr<TSV_CameraCaptureTimer> m_captureTimer;
    std::unique_ptr<TSV_CameraCaptureUploadTimer> m_uploadTimer;
};

// A network camera's manager: capturing follows the active flag in mode 0 (network cameras never
// record on motion), and the camera captures only while `OnCanCapture` (camera) answers true (the
// live picture is there; true when unset). `CapturingGet` may be asked from the timers' threads:
// once a handler has been replaced, it is not running and is not called again.
class TSV_IPCameraCaptureManager final : public TSV_CameraCaptureManagerBase
{
public:
    using TCanCaptureEvent = std::function<bool(ISV_CaptureCamera &camera)>;

    // The camera and its settings outlive the manager.
    TSV_IPCameraCaptureManager(ISV_CaptureCamera &camera, TSV_CameraSettings &cameraSettings);
    ~TSV_IPCameraCaptureManager() override;

    ISV_CaptureCamera &CameraGet() override { return m_camera; }
    void Update() override;
    bool CapturingGet() override;
    bool CameraActiveGet() override;
    bool MotionDetectedGet() override;
    TSV_IPCameraCaptureTimer &CaptureTimerGet() override;
    TSV_IPCameraCaptureUploadTimer &UploadTimerGet() override;

    void CanCaptureHandlerSet(TCanCaptureEvent handler);
    // Puts the handler in and returns the one it replaces.
    TCanCaptureEvent CanCaptureHandlerExchange(TCanCaptureEvent handler);

private:
    ISV_CaptureCamera &m_camera;
    std::mutex m_canCaptureLock;
    TCanCaptureEvent m_onCanCapture;
    std::unique_ptr<TSV_IPCameraCaptureTimer> m_captureTimer;
    std::unique_ptr<TSV_IPCameraCaptureUploadTimer> m_uploadTimer;
};
