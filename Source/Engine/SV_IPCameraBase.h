#pragma once

#include "Platform/Camera/MjpegReader.h"
#include "Source/Engine/SV_CameraCaptureManager.h"
#include "Source/Engine/SV_IPCameraSettingsWrapper.h"
#include "Source/Engine/SV_MotionDetectorAxis.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

class TSV_IPCameras;
class TSV_Queue;

// One network camera: its settings (section Cameras, type 1, identified by its key), its capture
// manager with the recording and upload timers, its motion detector (made on first use, enabled
// exactly while the camera is active and its "MDL_Enabled" is on) and its picture stream.
//
// The stream reader runs while the camera is active or while the live pane plays it (StreamPlay,
// StreamStop), so the pane and the timers share one connection. By default the recording timer's
// snapshots (`OnGetSnapshot`) and the manager's `OnCanCapture` answer from the reader: a snapshot
// is its last picture, taken while pictures arrive and it is not reconnecting; the pane may take
// both handlers over and chain to them.
//
// Owned by its camera list (which it must not outlive); used on the main thread. The address and
// login come from the settings store: URLs are made only from a valid host and port, the login is
// sent as credentials and never logged.
class TSV_IPCameraBase : public ISV_CaptureCamera
{
public:
    using TActiveChangeEvent = std::function<bool(TSV_IPCameraBase &camera, bool active)>;
    using TGetSnapshotEvent = std::function<std::unique_ptr<TSV_Snapshot>(TSV_IPCameraBase &camera)>;

    // Finds or creates the camera's settings, then loads them. The reader options are for tests.
    TSV_IPCameraBase(const QString &key, TSV_IPCameras &list, TSV_Settings &settings,
                     const MjpegReader::Options &readerOptions = MjpegReader::Options());
    ~TSV_IPCameraBase() override;

    // The settings, then the time table and the timers.
    void Load();

    const QString &Key() const { return m_key; }
    TSV_IPCameras &ListGet() { return m_list; }
    // The name, "_" and the key.
    QString ListKeyGet() const;
    // The settings index: the number in snapshot and motion-log file names.
    int CameraNumberGet() const { return m_cameraNumber; }

    bool ActiveGet() override { return m_active; }
    // Nothing when unchanged. Else asks `OnActiveChange` (true when unset); allowed, the manager,
    // the recording timer and the stored active flag follow; refused, the camera stays inactive and
    // `OnActiveChange`(camera, false) is told. Then the stream and the motion detector follow.
    void ActiveSet(bool on);
    const TActiveChangeEvent &ActiveChangeHandlerGet() const { return m_onActiveChange; }
    void ActiveChangeHandlerSet(TActiveChangeEvent handler) { m_onActiveChange = std::move(handler); }
    // Puts the handler in and returns the one it replaces.
    TActiveChangeEvent ActiveChangeHandlerExchange(TActiveChangeEvent handler)
    {
        return std::exchange(m_onActiveChange, std::move(handler));
    }
    const TGetSnapshotEvent &GetSnapshotHandlerGet() const { return m_onGetSnapshot; }
    void GetSnapshotHandlerSet(TGetSnapshotEvent handler) { m_onGetSnapshot = std::move(handler); }

    QString NameGet() const { return m_wrapper.Name(); }
    // Renamed through the list, which keys cameras by name.
    void NameSet(const QString &name);

    TSV_IPCameraCaptureManager &CaptureManagerGet() { return *m_manager; }
    // Made on first use with the camera's address.
    TSV_MotionDetectorAxis &MotionDetectorGet();
    TSV_CameraSettings &CameraSettingsGet() { return m_cameraSettings; }
    TSV_IPCameraSettingsWrapper &SettingsWrapperGet() override { return m_wrapper; }
    // `OnGetSnapshot`'s answer; null while it is unset.
    std::unique_ptr<TSV_Snapshot> SnapshotGet() override;

    // Given to the recording timer; not owned.
    void SnapshotQueueSet(TSV_Queue *queue);
    // Raises when none was given.
    TSV_Queue &SnapshotQueueGet();

    // The picture stream: "/mjpg/video.mjpg", then "?" and the program value "AxisURLParams" when
    // that is set. Each raises ESV_IPCameraAddress for an address that makes no URL.
    QString VideoURLGet();
    QString PTZURLGet();
    QString SettingsPageURLGet();
    // The hosts are equal ignoring case and the ports are equal.
    static bool SameAddress(const QString &url1, int port1, const QString &url2, int port2);

    const MjpegReader &StreamReaderGet() const { return m_reader; }
    // Called with the reader's new status on the reader's thread or the caller's (none: not told).
    // Once this returns, the handler it replaced is not running and is not called again.
    void StreamStatusHandlerSet(MjpegReader::StatusHandler handler);
    void StreamPlay();
    void StreamStop();
    // Pictures arrive and the reader is not reconnecting.
    bool StreamCapturingPossible() const;
    // A snapshot of the reader's current picture (its bytes kept as they came), or null. A picture
    // that does not decode raises.
    std::unique_ptr<TSV_Snapshot> StreamSnapshotGet();

private:
    // The reader plays while the camera is active or the pane plays it, with the current address.
    void StreamUpdate();
    void MotionDetectorUpdate();

    TSV_IPCameras &m_list;
    const QString m_key;
    TSV_CameraSettings m_cameraSettings;
    const int m_cameraNumber;
    TSV_IPCameraSettingsWrapper m_wrapper;
    MjpegReader m_reader;
    std::unique_ptr<TSV_IPCameraCaptureManager> m_manager;
    std::unique_ptr<TSV_MotionDetectorAxis> m_detector;
    bool m_active = false;
    bool m_streamPlay = false;
    TSV_Queue *m_queue = nullptr;
    TActiveChangeEvent m_onActiveChange;
    TGetSnapshotEvent m_onGetSnapshot;
    std::mutex m_statusHandlerLock;
    MjpegReader::StatusHandler m_onStreamStatus;
};
