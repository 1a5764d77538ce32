#pragma once

// The live pane of one network camera. In place of a media control it shows the camera's own
// stream reader (one connection shared with the camera's timers): the pane plays and stops it
// with its preview, tells the capture manager whether capture is possible from the reader's
// status, hands the reader's last JPEG unchanged to the camera's snapshots, and turns the
// record-on-motion command into the pan/tilt/zoom switch.
//
// Main thread only; the reader's status changes arrive by queued call. Made by the thumbnails page
// (its parent), freed by Release. The camera is not owned and outlives the pane; the stream is
// outside input and is decoded only to be painted.

#include "Source/Engine/SV_IPCameraBase.h"
#include "Source/Footage/JpegImage.h"
#include "Source/Forms/SV_VideoWindowCommon.h"
#include "xuLib/Common/EventLink.h"

#include <QByteArray>
#include <QTimer>
#include <QWidget>

class TfrSV_VideoWindowAxis : public TfrSV_VideoWindowCommon
{
    Q_OBJECT

public:
    // Status bits as the pane reads them.
    enum TStatusBit { sbReady = MjpegReader::StatusReady, sbPlaying = MjpegReader::StatusPictures,
                      sbConnecting = MjpegReader::StatusConnecting };

    explicit TfrSV_VideoWindowAxis(QWidget *parent = nullptr);
    ~TfrSV_VideoWindowAxis() override;

    // Nothing for the same camera; the pane takes one camera once.
    void CameraSet(TSV_IPCameraBase &camera);
    // Raises "Camera is not assigned" without one.
    TSV_IPCameraBase &CameraGet();
    // The reader's status (0 without a camera).
    int StatusGet() const;
    // Pictures arrive and the stream is not reconnecting.
    bool CapturingPossible() const;
    // The manager's OnCanCapture: false while the pane goes, else CapturingPossible.
    bool CameraCapturingEnsure();
    // The pan/tilt/zoom switch's state.
    bool PTZEnabledGet() const { return m_ptzEnabled; }

    void AdjustmentsShow() override;
    TSV_CameraCaptureManagerBase *CaptureManagerGet() override;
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

    // The picture area: paints the reader's newest picture, stretched.
    QWidget *MediaControl;
    QAction *actMotionDataGenerate;

protected:
    bool ActiveChangedChained(bool active) override;

private:
    class TMediaView;

    void MediaControlStatusChange(int newStatus, int oldStatus);
    void StreamApply();
    void Detach();

    TSV_IPCameraBase *m_camera = nullptr;
    TEventLink<bool(TSV_IPCameraBase &, bool)> m_activeLink;
    TSV_IPCameraCaptureManager::TCanCaptureEvent m_canCaptureChained;
    TSV_IPCameraBase::TGetSnapshotEvent m_getSnapshotChained;
    // The status last delivered to the main thread.
    int m_status = 0;
    bool m_destroying = false;
    bool m_ptzEnabled = false;
    // The source the stream was last given (Configure restarts it only when these change).
    QString m_mediaURL;
    QString m_mediaUserName;
    QString m_mediaPassword;
    // Asks for a repaint at the screen's rate while the picture area is on screen.
    QTimer m_paintTimer;
};
