#pragma once

// The live pane of one network camera. In place of a media control it shows the camera's own
// stream reader (one connection shared with the camera's timers): the pane plays and stops it
// with its preview, tells the capture manager whether capture is possible from the reader's
// status, hands the reader's last JPEG unchanged to the camera's snapshots, and turns the
// record-on-motion command into the pan/tilt/zoom switch. With pan/tilt/zoom on, a click centres
// the camera there, a dragged rectangle zooms to it and the wheel zooms; the commands go to the
// camera's ptz.cgi off the main thread (TSV_IPCameraPTZ).
//
// Main thread only; the reader's status changes arrive by queued call, and while the picture area
// is shown the reader's thread wakes the pane for each new picture (TWakeNotifier). Made by the
// thumbnails page (its parent), freed by Release. The camera is not owned and outlives the pane; the
// stream is outside input and is decoded only to be painted, at most at the paint rate (15 a
// second) and only while the picture is on screen, at the size it is painted.

#include "Platform/Threads/WakeNotifier.h"
#include "Source/Engine/SV_IPCameraBase.h"
#include "Source/Forms/Cameras/SV_VideoWindowCommon.h"
#include "xuLib/Common/EventLink.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

class TSV_IPCameraPTZ;

class TfrSV_VideoWindowAxis : public TfrSV_VideoWindowCommon
{
    Q_OBJECT

public:
    // Status bits as the pane reads them.
    enum TStatusBit { sbReady = MjpegReader::StatusReady, sbPlaying = MjpegReader::StatusPictures,
                      sbConnecting = MjpegReader::StatusConnecting };
    using TURLOpener = std::function<bool(const QString &url, QWidget *owner, bool newWindow)>;
    // The least time between two paints of new pictures: at most 15 a second.
    static constexpr int PaintIntervalMs = 1000 / 15 + 1;

    explicit TfrSV_VideoWindowAxis(QWidget *parent = nullptr);
    ~TfrSV_VideoWindowAxis() override;

    // Nothing for the same camera; the pane takes one camera once.
    void CameraSet(TSV_IPCameraBase &camera);
    // Raises "Camera is not assigned" without one.
    TSV_IPCameraBase &CameraGet();
    // The reader's status (0 without a camera).
    int StatusGet() const;
    // What the picture area shows over the picture while the stream fails: the reason and the
    // reconnection ("Login refused (401)\nreconnecting in 20 s"); empty while it does not fail.
    // Taken as pictures come and, without pictures, at the paint rate while the area is on screen.
    QString MessageGet() const;
    // The picture last painted, as the stream gave it (empty before the first).
    QByteArray PictureShownGet() const;
    // Pictures arrive and the stream is not reconnecting.
    bool CapturingPossible() const;
    // The manager's OnCanCapture: false while the pane goes, else CapturingPossible. Any thread,
    // as LiveSnapshotGet (the camera's OnGetSnapshot).
    bool CameraCapturingEnsure();
    // The pan/tilt/zoom switch's state.
    bool PTZEnabledGet() const { return m_ptzEnabled; }
    // How the camera's settings page is opened (the desktop's opener unless replaced).
    void URLOpenerSet(TURLOpener opener) { m_urlOpen = std::move(opener); }

    void AdjustmentsShow() override;
    TSV_CameraCaptureManagerBase *CaptureManagerGet() override;
    // The mark shows only while the camera captures and pictures arrive.
    void CapturingChanged(ISV_CaptureCamera &camera, bool capturing) override;
    void CameraDelete() override;
    bool CameraAssigned() override { return m_camera != nullptr; }
    QString CameraNameGet() override;
    void CameraNameSet(const QString &name) override;
    ISV_CaptureCamera *CameraObjectGet() override { return m_camera; }
    TSV_CameraSettingsWrapper *SettingsWrapperGet() override;
    void Configure() override;
    void EmailAlertToggle() override {}
    bool RecordingMarkFilter(bool value) override;
    std::unique_ptr<ISV_CameraPropertiesDialog> PropertiesDialogCreate() override;
    void RecordingSet(bool on) override;
    void RecordOnMotionToggle() override;
    bool CameraAvailable() override { return true; }
    TSV_SnapshotQueue &SnapshotQueueGet() override;
    void ImagesLoad() override;
    bool ActiveChanged(bool active) override;
    bool PreviewSet(bool on) override;
    void InfoSet(bool) override {}
    void Release() override;
    std::unique_ptr<TSV_Snapshot> LiveSnapshotGet() override;

    // Pan/tilt/zoom commands at points of the picture area, in its own pixels; the camera is told
    // them relative to the picture painted there.
    void PTZCentre(QPoint point);
    void PTZAreaZoom(const QRect &area);
    void PTZZoom(int steps);

    // The picture area: paints the reader's newest picture, stretched.
    QWidget *MediaControl;
    QAction *actMotionDataGenerate;

protected:
    bool ActiveChangedChained(bool active) override;

private:
    class TMediaView;

    void MediaControlStatusChange(int newStatus, int oldStatus);
    // The picture area is on screen: shown, its window not minimised, not covered.
    bool ViewShown() const;
    void ViewShownSet(bool shown);
    // Repaints the picture area when a new picture or another state text is there.
    void ViewCheck();
    // Repaints now, or once the paint rate allows.
    void ViewPaint();
    // The state timer runs while the picture area is shown and no pictures come.
    void StateTimerUpdate();
    void PTZSend(const QString &query);
    // The stream's source as the settings now give it.
    void StreamSourceRead();
    void Detach();

    TSV_IPCameraBase *m_camera = nullptr;
    TMediaView *m_view = nullptr;
    TEventLink<bool(TSV_IPCameraBase &, bool)> m_activeLink;
    TSV_IPCameraCaptureManager::TCanCaptureEvent m_canCaptureChained;
    TSV_IPCameraBase::TGetSnapshotEvent m_getSnapshotChained;
    // The status last delivered to the main thread.
    int m_status = 0;
    // Read by the capture handlers, which the camera's timers call on their own threads.
    std::atomic<bool> m_destroying{false};
    bool m_ptzEnabled = false;
    std::unique_ptr<TSV_IPCameraPTZ> m_ptz;
    TURLOpener m_urlOpen;
    // The source the stream was last given (Configure restarts it only when these change).
    QString m_mediaURL;
    QString m_mediaUserName;
    QString m_mediaPassword;
    // Woken by the reader's thread for each new picture while m_picturesWanted (the area is shown).
    TWakeNotifier m_pictureWake;
    std::atomic<bool> m_picturesWanted = false;
    // Checks the state's text (it counts down to the next try) while no pictures come.
    QTimer m_stateTimer;
    // A repaint held back by the paint rate, and when the last one was.
    QTimer m_paintDelay;
    QElapsedTimer m_painted;
};
