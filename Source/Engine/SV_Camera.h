#pragma once

// One USB camera: its device filter, its capture graph (the camera's frames reach the sample
// grabber; the capture timers take its current frame), its settings under Cameras\NNNN (keyed by
// the device's display name), its recording and e-mail-alert motion detectors, its capture manager
// with the recording and upload timers, its stream formats, resolutions and bandwidth list, its
// frame skipper and its e-mail alert switch. Made, loaded and started by the camera list's
// enumeration, which owns it; freed when its device goes or the user deletes it.
//
// Threads: every operation runs on the main thread, those said so under the camera's recursive
// lock, which all its parts share (when the list's lock is needed too, it is taken first). Frames
// arrive on the streaming thread in the grabber's slots (frame skipper, two detectors), whose
// handlers take no camera lock: stopping the graph under the lock never waits for them. Motion
// changes reach the camera on the main thread from the detectors' threads. Outside input: the
// device's formats and frames (checked where they are read) and the stored settings (a value that
// is no number reads as its default).

#include "Components/DirectShow/DS_CaptureSource.h"
#include "Source/Engine/SV_CameraBandwidthList.h"
#include "Source/Engine/SV_CameraCaptureGraph.h"
#include "Source/Engine/SV_CameraCaptureManager.h"
#include "Source/Engine/SV_CameraEmailAlerts.h"
#include "Source/Engine/SV_CameraImageResolutions.h"
#include "Source/Engine/SV_CameraResolution.h"
#include "Source/Engine/SV_CameraStreamFormats.h"
#include "Source/Engine/SV_CaptureCamera.h"
#include "Source/Engine/SV_MotionDetector.h"
#include "xuLib/Common/KernelObjects.h"

#include <functional>
#include <memory>
#include <optional>

class TSV_Cameras;
class TSV_Queue;
class TSV_Settings;

class TSV_Camera : public TDS_Camera, public ISV_USBCaptureCamera
{
public:
    using TActiveChangedEvent = std::function<void(TSV_Camera *camera, bool active)>;

    // Holds the camera list's lock (when the camera has a list), then the camera's: the order of
    // every holder of both, taken by the operations that may connect the camera (the connection
    // fits its format under the list's lock).
    class TListThenCameraLock
    {
    public:
        explicit TListThenCameraLock(TSV_Camera &camera);
        ~TListThenCameraLock();
        TListThenCameraLock(const TListThenCameraLock &) = delete;
        TListThenCameraLock &operator=(const TListThenCameraLock &) = delete;

    private:
        TSV_Camera &m_camera;
    };

    // Makes the camera's parts, reads its formats and resolutions, builds its graph and loads it,
    // which starts it (a first start that fails is logged and leaves it inactive). The list (may be
    // null: no bandwidth fitting and no e-mail sender) and the store outlive the camera.
    TSV_Camera(TSV_Cameras *cameras, TSV_Settings *settings, const TMoniker &moniker);
    // Stops the graph, frees the detectors (their slots cleared, their threads joined) before the
    // capture manager, then the rest.
    ~TSV_Camera() override;

    // Under the lock: the camera number, the detectors, the manager (time table, timers), the
    // e-mail alert switch, the frame skipper, the wrapper and the name; "Resolution" when stored
    // and supported, else 320 x 240; then the stored active flag, which starts the camera.
    void Load();

    bool ActiveGet() override { return m_active; }
    // Under the lock; nothing when unchanged. On: connects and starts the graph (ConnectAndStart);
    // a failure leaves the camera inactive and is raised. Off: stops and disconnects unless a
    // preview window is attached. Then the manager's Update, the wrapper's flag and OnActiveChanged.
    void ActiveSet(bool on);
    // Under the lock: runs the graph (EDS_Error with its text when it cannot) and switches the
    // recording timer on. Stop: the timer off, then the graph stops.
    void Start();
    void Stop();

    // The name shown to the user; NameSet also writes it as "Name".
    void NameSet(const QString &name);
    int CameraNumberGet() const { return m_cameraNumber; }

    // The camera's stream format: the one last set, else the capture pin's first. Raises EDS_Error
    // when the device offers none.
    TDS_MediaType FormatGet();
    // Nothing when it is the current format. A connected camera is stopped, disconnected, given
    // the format and connected and started again (fitted to the USB bandwidth again); when that
    // fails the camera is inactive (OnActiveChanged tells) and the failure is raised.
    void FormatSet(const TDS_MediaType &mediaType);
    // The resolution of the camera's format; 0 when it has none.
    TSV_Resolution ResolutionGet();
    // When it differs and is supported: the format of that resolution, stored as "Resolution".
    void ResolutionSet(TSV_Resolution resolution);
    // True only while ResolutionSet changes the format.
    bool ResolutionChangingGet() const { return m_resolutionChanging; }
    // The bytes per second the camera moves: its measured frame rate times its average frame size;
    // 0 while its capture pin is not connected or nothing was measured yet.
    std::int64_t BandwidthGet();
    // What the bandwidth list compares its pairs with.
    TSV_BandwidthQuery BandwidthQueryGet();

    // Under the lock: the queues its recording and upload timers feed (the controller's).
    void SnapshotQueueSet(TSV_Queue *queue);
    void UploadQueueSet(TSV_Queue *queue);
    // The detector the user interface shows: the recording one in mode 1, else the e-mail-alert one.
    TSV_MotionDetector &MotionDetectorGet();
    TSV_MotionDetector &RecordingDetectorGet() { return *m_recordingDetector; }
    TSV_MotionDetector_EA &EmailAlertDetectorGet() { return *m_emailAlertDetector; }
    void ActiveChangedHandlerSet(TActiveChangedEvent handler);
    // Under the lock: puts the handler in and returns the one it replaces.
    TActiveChangedEvent ActiveChangedHandlerExchange(TActiveChangedEvent handler);
    // Re-arms the recording and upload timers (the frame duration may have changed).
    void CaptureTimersArm();

    TSV_Cameras *CamerasGet() const { return m_cameras; }
    TSV_CameraCaptureGraph &CaptureGraphGet() { return *m_captureGraph; }
    TSV_CameraCaptureManager &ManagerGet() { return *m_manager; }
    TSV_CameraEmailAlerts &EmailAlertsGet() { return *m_emailAlerts; }
    TSV_CameraImageResolutions &ResolutionsGet() { return *m_resolutions; }
    TSV_CameraStreamFormats &StreamFormatsGet() { return *m_streamFormats; }
    TSV_CameraSettings &CameraSettingsGet() { return *m_cameraSettings; }
    // The capture pin's capabilities as text; empty when they cannot be read.
    QString CapabilitiesDescriptionGet();

    // The capture timers' camera.
    TSV_CameraSettingsWrapper &SettingsWrapperGet() override { return *m_wrapper; }
    std::unique_ptr<TSV_Snapshot> SnapshotGet() override;
    void Lock() override { m_lock.Enter(); }
    void Unlock() override { m_lock.Leave(); }
    bool GraphRunning() override;
    // The device's current frame duration (held within 30 and 1 frames a second); 0 while unknown.
    qint64 FrameDurationGet() override;
    bool FrameSkipperPassed() override;
    bool EmailAlertsEnabled() override;
    void EmailAlertsEnabledSet(bool value) override;
    bool EmailSenderEnabled() override;
    void EmailSnapshotsBufferClear() override;
    bool MotionDetected() override;
    void MotionDetectorEnabledSet(bool value) override;
    bool EmailAlertMotionDetected() override;
    // The e-mail-alert detector runs exactly while the camera is active, its alerts are on and the
    // e-mail sender is enabled.
    void EmailAlertDetectorUpdate() override;

private:
    void MotionChanged(bool motion);
    void CalibratingChanged(TSV_MotionDetector &detector);
    // ConnectAndStart for ActiveSet(true); on failure the camera stays inactive.
    void StartFirst();
    // Connects and starts the graph; a failure is logged ("CaptureGraph.Connect error: " or
    // "CaptureGraph.Run error: " and the message), leaves the graph stopped and disconnected, and
    // is raised.
    void ConnectAndStart();

    TSV_Cameras *m_cameras;
    TCriticalSection m_lock;
    // Declared so that, freed in reverse, the detectors go before the manager their motion
    // deliveries use, and everything before the graph whose grabber they hold slots of.
    std::unique_ptr<TSV_CameraCaptureGraph> m_captureGraph;
    std::unique_ptr<TSV_CameraSettings> m_cameraSettings;
    std::unique_ptr<TSV_CameraSettingsWrapper> m_wrapper;
    std::unique_ptr<TSV_CameraCaptureManager> m_manager;
    std::unique_ptr<TSV_MotionDetector> m_recordingDetector;
    std::unique_ptr<TSV_MotionDetector_EA> m_emailAlertDetector;
    std::unique_ptr<TSV_CameraImageResolutions> m_resolutions;
    std::unique_ptr<TSV_CameraEmailAlerts> m_emailAlerts;
    std::unique_ptr<TSV_CameraStreamFormats> m_streamFormats;
    std::optional<TDS_MediaType> m_format; // set by FormatSet
    bool m_active = false;
    bool m_resolutionChanging = false;
    int m_cameraNumber = 0;
    TActiveChangedEvent m_onActiveChanged;
};
