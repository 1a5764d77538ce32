#pragma once

// The live pane of one USB camera: the camera-kind operations of the pane base on a TSV_Camera,
// the picture in a TVideoWindow control that hosts the graph's video window, and the information
// overlay and the "MOTION DETECTED" mark that the graph's painter draws into the preview frames.
//
// Threads: everything runs on the main thread except OverlayPaint, which the painter calls on the
// streaming thread; it reads only the overlay state that the main thread publishes under a lock.
// While the pane is hidden it takes no frames, draws no overlay and publishes none; shown again, it
// takes the next frame.
// Detaching the camera removes the paint handler and waits for a running call. The thumbnails page
// makes the pane (its parent) and frees it through Release. The camera is not owned; its frames
// come from a device and are drawn as they are.

#include "Source/Forms/Cameras/SV_VideoWindowCommon.h"
#include "xuLib/Common/EventLink.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <mutex>

class QPainter;
class TDS_Painter;
class TDS_VideoWindow;
class TSV_Camera;

// What the overlay shows of a camera, published by the main thread for the streaming thread.
struct TSV_VideoOverlayState
{
    bool camera = false;
    bool info = false;
    qint64 rate = 0;
    QString unit;
    bool motion = false;
    bool calibrating = false;

    bool operator==(const TSV_VideoOverlayState &) const = default;
};

// The overlay texts of one frame of width by height pixels; false when nothing was drawn.
bool VideoOverlayPaint(QPainter &canvas, int height, int width, const TSV_VideoOverlayState &state);
// The capture rate of an interval as the overlay shows it: "%u %s" with the rate and its unit.
TSV_VideoOverlayState VideoOverlayRateFill(TSV_VideoOverlayState state, qint64 intervalMs);

// Hosts the graph's video window: the newest frame fills the control; full screen shows it in a
// top-level window of its own.
class TVideoWindow : public QWidget
{
public:
    explicit TVideoWindow(QWidget *parent = nullptr);
    ~TVideoWindow() override;

    // The renderer, made on first use and owned.
    TDS_VideoWindow &RendererGet();
    bool RendererExists() const { return m_renderer != nullptr; }
    QString CaptionGet() const;
    void CaptionSet(const QString &caption);
    bool FullScreenGet() const { return m_fullScreen; }
    void FullScreenSet(bool on);
    bool StayOnTopGet() const { return m_stayOnTop; }
    void StayOnTopSet(bool on) { m_stayOnTop = on; }
    // While off (the pane is hidden), the renderer drops frames as they arrive; the graph keeps
    // running.
    void TakingSet(bool on);
    bool TakingGet() const { return m_taking; }
    const QImage &FrameGet() const { return m_frame; }
    int FramesTakenGet() const { return m_framesTaken; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FrameReceived(const QImage &frame);

    std::unique_ptr<TDS_VideoWindow> m_renderer;
    QPointer<QWidget> m_home;
    QImage m_frame;
    int m_framesTaken = 0;
    bool m_fullScreen = false;
    bool m_stayOnTop = false;
    bool m_taking = true;
};

class TfrSV_VideoWindow : public TfrSV_VideoWindowCommon
{
    Q_OBJECT

public:
    explicit TfrSV_VideoWindow(QWidget *parent = nullptr);
    ~TfrSV_VideoWindow() override;

    TSV_Camera *CameraGet() const { return m_camera; }
    void CameraSet(TSV_Camera *camera);
    TVideoWindow *VideoWindowGet() const { return m_videoWindow; }
    // The painter's overlay on exactly while the recording mark or the information flag is set.
    void OverlayUpdate();
    // Publishes the camera's overlay state for the painter.
    void OverlayStatePublish();
    TSV_VideoOverlayState OverlayStateGet();
    // Runs on the streaming thread.
    bool OverlayPaint(TDS_Painter *sender, QPainter &canvas, int height, int width);
    void PropertyPageError(const QString &text);

    void AdjustmentsShow() override;
    TSV_CameraCaptureManagerBase *CaptureManagerGet() override;
    void CameraDelete() override;
    QString DeleteConfirmTextGet() override;
    bool EmailAlertsOnGet() override;
    bool CameraAssigned() override { return m_camera != nullptr; }
    QString CameraNameGet() override;
    void CameraNameSet(const QString &name) override;
    ISV_CaptureCamera *CameraObjectGet() override;
    TSV_CameraSettingsWrapper *SettingsWrapperGet() override;
    void Configure() override;
    void EmailAlertToggle() override;
    void HeaderRepaint() override;
    std::unique_ptr<ISV_CameraPropertiesDialog> PropertiesDialogCreate() override;
    void RecordingSet(bool on) override;
    void RecordOnMotionToggle() override;
    bool CameraAvailable() override { return m_camera != nullptr; }
    TSV_SnapshotQueue &SnapshotQueueGet() override;
    void HeaderRefresh() override;
    bool PreviewSet(bool on) override;
    void InfoSet(bool on) override;
    void FlagsSave() override;
    void FlagsLoad() override;
    void Release() override;
    std::unique_ptr<TSV_Snapshot> LiveSnapshotGet() override;

    QAction *miDEBUGCapabilities;

protected:
    bool ActiveChangedChained(bool active) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void ButtonsRefresh();
    // The painter draws the overlay (while it shows something) and the refresh runs while a camera
    // is set and the pane is shown.
    void OverlayRun();

    TSV_Camera *m_camera = nullptr;
    TVideoWindow *m_videoWindow;
    TEventLink<void(TSV_Camera *, bool)> m_activeLink;
    bool m_shown = false;
    // The motion state reaches the overlay through this refresh.
    QTimer m_overlayRefresh;
    std::mutex m_overlayLock;
    TSV_VideoOverlayState m_overlay;
};
