#pragma once

#include "Platform/Camera/MjpegReader.h"
#include "Source/Engine/SV_CameraCaptureManager.h"
#include "Source/Engine/SV_IPCameraSettingsWrapper.h"
#include "Source/Engine/SV_IPCameraStreamState.h"
#include "Source/Engine/SV_MotionDetectorAxis.h"
#include "Source/Media/JpegDecoder.h"

#include <QSize>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

class TSV_IPCameras;
class TSV_Queue;

// What tests change in a network camera: the reader's schedule and time-outs, the state check's
// interval and the monotonic clock (milliseconds) that times the count of dropped pictures.
struct TSV_IPCameraOptions
{
    MjpegReader::Options reader;
    int stateCheckIntervalMs = 1000;
    std::function<qint64()> clock;
};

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
// A picture is stored only when it decodes (a decode with a warning keeps the camera's bytes, which
// stay as they came); a picture that does not decode is dropped: the first drop is logged at once,
// later ones are counted and logged once a minute. Only pictures that are stored or painted are
// decoded, and a picture the pane has decoded is not decoded again to be stored.
//
// While the stream plays, the camera checks its state (TSV_IPCameraStreamState) on a timer and
// logs each change once: a failure with its reason, and pictures coming again.
//
// Owned by its camera list (which it must not outlive); used on the main thread, but for what its
// timers ask on their own threads (SnapshotGet and the manager's CapturingGet). The address and
// login come from the settings store: URLs are made only from a valid host and port, the login is
// sent as credentials and never logged.
class TSV_IPCameraBase : public ISV_CaptureCamera
{
public:
    using TActiveChangeEvent = std::function<bool(TSV_IPCameraBase &camera, bool active)>;
    using TGetSnapshotEvent = std::function<std::unique_ptr<TSV_Snapshot>(TSV_IPCameraBase &camera)>;

    using TOptions = TSV_IPCameraOptions;

    // Finds or creates the camera's settings, then loads them.
    TSV_IPCameraBase(const QString &key, TSV_IPCameras &list, TSV_Settings &settings,
                     const TOptions &options = TOptions());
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
    // Main thread, which alone sets the handler.
    const TGetSnapshotEvent &GetSnapshotHandlerGet() const { return m_onGetSnapshot; }
    // Once this returns, the handler it replaced is not running and is not called again.
    void GetSnapshotHandlerSet(TGetSnapshotEvent handler);

    QString NameGet() const { return m_wrapper.Name(); }
    // Renamed through the list, which keys cameras by name.
    void NameSet(const QString &name);

    TSV_IPCameraCaptureManager &CaptureManagerGet() { return *m_manager; }
    // Made on first use with the camera's address.
    TSV_MotionDetectorAxis &MotionDetectorGet();
    TSV_CameraSettings &CameraSettingsGet() { return m_cameraSettings; }
    TSV_IPCameraSettingsWrapper &SettingsWrapperGet() override { return m_wrapper; }
    // `OnGetSnapshot`'s answer; null while it is unset. Any thread (the timers tick on their own).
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
    // Called on the reader's thread after each new picture of the stream (none: not told); replaced
    // as the status handler is.
    void StreamPictureHandlerSet(MjpegReader::PictureHandler handler);
    void StreamPlay();
    void StreamStop();
    // Pictures arrive and the reader is not reconnecting.
    bool StreamCapturingPossible() const;
    // A snapshot of the reader's current picture (its bytes kept as they came), or null. A picture
    // that does not decode gives null and is counted as dropped. Any thread.
    std::unique_ptr<TSV_Snapshot> StreamSnapshotGet();
    // Decodes a picture of the stream for the pane (see TJPEGDecoder::DecodeFitted); the verdict is
    // kept for that picture, so storing it decodes it no more.
    TJPEGDecoder::TVerdict StreamPictureDecode(const QByteArray &picture, TBGRXFrame &frame,
                                               const TJPEGDecoder::TFit &fit);
    // The stream's state now.
    TSV_IPCameraStreamState StreamStateGet() const;
    // Logs a change of the state and a count of dropped pictures that is due; the state timer calls it.
    void StreamStateCheck();
    // Pictures dropped since the camera was made because they do not decode.
    int StreamDropCountGet() const;

private:
    // The reader plays while the camera is active or the pane plays it, with the current address.
    void StreamUpdate();
    void MotionDetectorUpdate();
    // The verdict of the picture, decoded at the smallest scale unless already known.
    const TJPEGDecoder::TVerdict &PictureCheck(const QByteArray &picture);
    void PictureVerdictSet(const QByteArray &picture, const TJPEGDecoder::TVerdict &verdict);
    void PictureDrop(const QString &reason);
    void DropsLog(qint64 now);
    qint64 Now() const;

    TSV_IPCameras &m_list;
    const QString m_key;
    TSV_CameraSettings m_cameraSettings;
    const int m_cameraNumber;
    TSV_IPCameraSettingsWrapper m_wrapper;
    const TOptions m_options;
    MjpegReader m_reader;
    std::unique_ptr<TSV_IPCameraCaptureManager> m_manager;
    std::unique_ptr<TSV_MotionDetectorAxis> m_detector;
    bool m_active = false;
    bool m_streamPlay = false;
    TSV_Queue *m_queue = nullptr;
    TActiveChangeEvent m_onActiveChange;
    // Held while the handler runs or is replaced.
    std::mutex m_getSnapshotLock;
    TGetSnapshotEvent m_onGetSnapshot;
    std::mutex m_streamHandlersLock;
    MjpegReader::StatusHandler m_onStreamStatus;
    MjpegReader::PictureHandler m_onStreamPicture;
    // Why the address makes no URL while the stream is wanted; else empty.
    QString m_addressError;
    // Guards the decoder, the check and the drops below: a tick checks and drops on its thread.
    mutable std::mutex m_checkLock;
    TJPEGDecoder m_decoder;
    TBGRFrame m_checkFrame;
    // The last picture decoded (shared with the reader, not copied) and its verdict.
    QByteArray m_checkedPicture;
    TJPEGDecoder::TVerdict m_checkedVerdict;
    // The state last logged, and the drops not yet logged.
    TSV_IPCameraStreamState m_loggedState;
    int m_dropsTotal = 0;
    int m_dropsUnlogged = 0;
    qint64 m_dropsLoggedAt = 0;
    bool m_dropsLogged = false;
    QString m_dropReason;
    QTimer m_stateTimer;
};
