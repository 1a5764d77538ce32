/*
 * Shows a camera's live video in a pane and draws the overlay text. TVideoWindow creates its
 * renderer on first use, keeps the last frame it was given while taking is on, and can leave the
 * pane as a frameless full-screen window. TfrSV_VideoWindow binds one TSV_Camera at a time:
 * CameraSet undoes every hook on the old camera before attaching the painter, active link and
 * capture manager to the new one. Overlay state is published on the GUI thread, once on changes
 * and every 200 ms while shown, under m_overlayLock. OverlayPaint copies it from the streaming
 * thread.
 */
#include "Source/Forms/Cameras/SV_VideoWindow.h"

#include "Components/DirectShow/DS_Painter.h"
#include "Components/DirectShow/DS_VideoWindow.h"
#include "Platform/Runtime/Exception.h"
#include "Source/Base/SV_Logger.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Controls/SV_FrameRate.h"
#include "Source/Engine/SV_Camera.h"
#include "Source/Engine/SV_Cameras.h"
#include "Source/Engine/SV_Queue.h"
#include "Source/Forms/Cameras/SV_CameraPropertiesDialog.h"
#include "Source/Forms/Cameras/SV_TimeTableDialog.h"
#include "xuLib/Common/LoggerExt.h"
#include "xuLib/Common/Prompter.h"
#include "xuLib/GUI/Common/GraphicsExt.h"

#include <QDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScreen>

namespace {

// How often the motion state reaches the overlay.
constexpr int OverlayRefreshMs = 200;

} // namespace

bool VideoOverlayPaint(QPainter &canvas, int height, int width, const TSV_VideoOverlayState &state)
{
    // Without a camera nothing is drawn and false is returned.
    if (!state.camera)
        return false;
    bool drawn = false;
    QFont font = canvas.font();
    // The text height is one twenty-fourth of the frame height. A 480-line frame gives 20 px, and
    // std::max keeps tiny frames at 1 px or more.
    font.setPixelSize(std::max(1, height / 24));
    if (state.info) {
        font.setBold(false);
        canvas.setFont(font);
        canvas.setPen(QColor(0, 255, 255));
        const QPoint centre(width / 2, height / 2);
        // The frame size goes in the top-left quarter and the rate in the bottom-right corner.
        canvas.drawText(QRect(QPoint(5, 5), centre), Qt::TextWordWrap,
                        QStringLiteral("[%1x%2]").arg(width).arg(height));
        canvas.drawText(QRect(centre, QPoint(width - 5, height - 5)), Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine,
                        QStringLiteral("%1 %2").arg(state.rate).arg(state.unit));
        drawn = true;
    }
    // Motion is not shown while the detector is calibrating.
    if (state.motion && !state.calibrating) {
        font.setBold(true);
        canvas.setFont(font);
        canvas.setPen(QColor(255, 0, 0));
        const int line = QFontMetrics(font).height();
        // The two lines end 5 px above the bottom, at the left edge.
        const int top = height - 5 - 2 * line;
        canvas.drawText(QPoint(5, top + QFontMetrics(font).ascent()), QStringLiteral("MOTION"));
        canvas.drawText(QPoint(5, top + line + QFontMetrics(font).ascent()), QStringLiteral("DETECTED"));
        drawn = true;
    }
    return drawn;
}

TSV_VideoOverlayState VideoOverlayRateFill(TSV_VideoOverlayState state, qint64 intervalMs)
{
    // The state arrives by value and only the rate fields are changed on the copy returned.
    const TFrameRate rate = RateFromInterval(intervalMs);
    state.rate = rate.count;
    state.unit = FrameRateUnitShortText(rate.unit);
    return state;
}

// m_home keeps the parent so that full screen can return the window to it.
TVideoWindow::TVideoWindow(QWidget *parent) : QWidget(parent), m_home(parent)
{
    resize(320, 240);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Button).darker(150));
    setPalette(colours);
}

TVideoWindow::~TVideoWindow() = default;

TDS_VideoWindow &TVideoWindow::RendererGet()
{
    // The renderer is made on first use, given the frame callback, and takes the current taking
    // flag so it starts in step with the pane.
    if (!m_renderer) {
        m_renderer = std::make_unique<TDS_VideoWindow>();
        m_renderer->OwnerSet(this, [this](const QImage &frame) { FrameReceived(frame); });
        m_renderer->TakingSet(m_taking);
    }
    return *m_renderer;
}

void TVideoWindow::TakingSet(bool on)
{
    // The flag is kept even without a renderer, so RendererGet applies it later.
    m_taking = on;
    if (m_renderer)
        m_renderer->TakingSet(on);
}

QString TVideoWindow::CaptionGet() const
{
    return m_renderer ? m_renderer->CaptionGet() : QString();
}

void TVideoWindow::CaptionSet(const QString &caption)
{
    if (m_renderer)
        m_renderer->CaptionSet(caption);
}

void TVideoWindow::FullScreenSet(bool on)
{
    // The flag is recorded even when there is no renderer yet, and Escape reads it.
    m_fullScreen = on;
    if (!m_renderer)
        return;
    if (on) {
        // The geometry and screen are read while the window is still a child of the pane.
        const QRect home = geometry();
        QScreen *display = screen();
        Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
        if (m_stayOnTop)
            flags |= Qt::WindowStaysOnTopHint;
        // With no parent the widget becomes a frameless top-level window, kept on top when
        // m_stayOnTop is set.
        setParent(nullptr, flags);
        setWindowTitle(CaptionGet());
        m_renderer->PositionSet(home);
        // The whole screen also where no window manager honours the full-screen state.
        setGeometry(display->geometry());
        showFullScreen();
        return;
    }
    // Back in the pane it is placed at cell 0,0 of the home's grid layout, if it has one, then
    // stacked below its siblings.
    setParent(m_home, Qt::Widget);
    if (m_home && m_home->layout()) {
        if (auto *grid = qobject_cast<QGridLayout *>(m_home->layout()))
            grid->addWidget(this, 0, 0);
    }
    lower();
    show();
}

void TVideoWindow::FrameReceived(const QImage &frame)
{
    // Frames that arrive while taking is off are dropped and not counted.
    if (!m_taking)
        return;
    m_frame = frame;
    ++m_framesTaken;
    update();
}

void TVideoWindow::paintEvent(QPaintEvent *)
{
    // Until a first frame arrives, only the auto-filled darkened background shows.
    if (m_frame.isNull())
        return;
    QPainter painter(this);
    ImageDrawFitted(painter, rect(), m_frame, palette().color(backgroundRole()));
}

void TVideoWindow::keyPressEvent(QKeyEvent *event)
{
    // Escape leaves full screen; otherwise it goes to QWidget.
    if (m_fullScreen && event->key() == Qt::Key_Escape) {
        FullScreenSet(false);
        return;
    }
    QWidget::keyPressEvent(event);
}

TfrSV_VideoWindow::TfrSV_VideoWindow(QWidget *parent) : TfrSV_VideoWindowCommon(parent)
{
    setObjectName(QStringLiteral("frSV_VideoWindow"));
    m_videoWindow = new TVideoWindow(pnlPreview);
    m_videoWindow->setObjectName(QStringLiteral("VideoWindow"));
    PictureControlAdd(m_videoWindow);
    ClickSourceAdd(m_videoWindow);
    miDEBUGCapabilities = pmnVideo->addAction(QStringLiteral("DEBUG: Capabilities"));
    miDEBUGCapabilities->setObjectName(QStringLiteral("miDEBUGCapabilities"));
    miDEBUGCapabilities->setVisible(false);
    m_overlayRefresh.setInterval(OverlayRefreshMs);
    connect(&m_overlayRefresh, &QTimer::timeout, this, &TfrSV_VideoWindow::OverlayStatePublish);
    // Starts the pane in its unassigned state: actions disabled, recording mark off and caption
    // "Camera not assigned".
    CameraSet(nullptr);
}

TfrSV_VideoWindow::~TfrSV_VideoWindow()
{
    // Unhooks the camera from this pane before the pane's members go.
    CameraSet(nullptr);
}

void TfrSV_VideoWindow::CameraSet(TSV_Camera *camera)
{
    // Binding the same camera again does nothing. Binding null while null runs the reset part
    // again.
    if (camera == m_camera && camera)
        return;
    if (m_camera) {
        // The timer stops first so no publish runs during detaching. The painter then loses its
        // handler, so the streaming thread no longer calls into this pane.
        m_overlayRefresh.stop();
        m_activeLink.Detach();
        CaptureManagerDetach();
        TDS_Painter &painter = m_camera->CaptureGraphGet().PainterGet();
        painter.EnabledSet(false);
        painter.PaintHandlerSet({});
        painter.OverlayKeptSet(false);
        PreviewSet(false);
        // The dialog forgets the camera (ending a calibration on it) before the camera may go.
        if (ISV_CameraPropertiesDialog *dialog = PropertiesDialogFind())
            dialog->CameraSet(nullptr);
    }
    m_camera = camera;
    if (camera) {
        // The link swaps this pane's handler into the camera's active-changed slot;
        // ActiveChangedChained passes events on through it.
        m_activeLink.Attach(
            [camera](TSV_Camera::TActiveChangedEvent handler) {
                return camera->ActiveChangedHandlerExchange(std::move(handler));
            },
            [this](TSV_Camera *, bool active) { ActiveChanged(active); });
        // The overlay shows only the published state: drawn again when that changes.
        camera->CaptureGraphGet().PainterGet().OverlayKeptSet(true);
        camera->CaptureGraphGet().PainterGet().PaintHandlerSet(
            [this](TDS_Painter *sender, QPainter &canvas, int height, int width) {
                return OverlayPaint(sender, canvas, height, width);
            });
        TSV_CameraCaptureManager &manager = camera->ManagerGet();
        CaptureManagerAttach(manager);
        // Syncs the recording state with the manager's current capturing state, since no change
        // event may follow.
        CapturingChanged(manager.CameraGet(), manager.CapturingGet());
        manager.TimeTableCheck();
        ActionsEnable(true);
        // The flags are loaded before publishing, because the info field depends on them.
        FlagsLoad();
        OverlayStatePublish();
        // The timer starts only if the pane is shown.
        OverlayRun();
    } else {
        RecordingMarkSet(false);
        ActionsEnable(false);
        OverlayStatePublish();
    }
    ButtonsRefresh();
    StartStopControlSet(camera && camera->ActiveGet());
    HeaderRefresh();
}

void TfrSV_VideoWindow::ButtonsRefresh()
{
    const bool email = m_camera && m_camera->EmailAlertsEnabled();
    // The Record On Motion check follows the capture timer's mode, not a stored flag.
    const bool onMotion = m_camera && m_camera->ManagerGet().CaptureTimerGet().Mode() == TSV_CameraCaptureTimerBase::ModeOnMotion;
    actEmailAlert->setChecked(email);
    actRecordOnMotion->setChecked(onMotion);
}

void TfrSV_VideoWindow::OverlayUpdate()
{
    if (m_camera)
        m_camera->CaptureGraphGet().PainterGet().EnabledSet(m_shown && (RecordingMarkGet() || (VWFlagsGet() & 2) != 0));
}

void TfrSV_VideoWindow::OverlayRun()
{
    if (m_camera && m_shown) {
        OverlayStatePublish();
        m_overlayRefresh.start();
    } else {
        m_overlayRefresh.stop();
    }
    OverlayUpdate();
}

void TfrSV_VideoWindow::OverlayStatePublish()
{
    // Without a camera the default state is published. Its camera field is false, so
    // VideoOverlayPaint draws nothing.
    TSV_VideoOverlayState state;
    if (m_camera) {
        TSV_CameraCaptureTimerBase &timer = m_camera->ManagerGet().CaptureTimerGet();
        state = VideoOverlayRateFill(state, timer.IntervalGet(timer.Mode()));
        state.camera = true;
        state.info = (VWFlagsGet() & 2) != 0;
        TSV_MotionDetector &detector = m_camera->MotionDetectorGet();
        state.motion = detector.MotionGet();
        state.calibrating = detector.CalibratingGet();
    }
    {
        const std::lock_guard lock(m_overlayLock);
        // An unchanged state returns here, so the painter is told only about real changes. That
        // keeps the 200 ms timer from forcing redraws.
        if (m_overlay == state)
            return;
        m_overlay = std::move(state);
    }
    // The painter is told after the lock is released.
    if (m_camera)
        m_camera->CaptureGraphGet().PainterGet().OverlayChanged();
}

TSV_VideoOverlayState TfrSV_VideoWindow::OverlayStateGet()
{
    const std::lock_guard lock(m_overlayLock);
    // The caller gets a copy, so nothing is shared outside the lock.
    return m_overlay;
}

bool TfrSV_VideoWindow::OverlayPaint(TDS_Painter *, QPainter &canvas, int height, int width)
{
    // On the streaming thread: a copy of the published state, nothing of the camera.
    return VideoOverlayPaint(canvas, height, width, OverlayStateGet());
}

void TfrSV_VideoWindow::PropertyPageError(const QString &text)
{
    MessageDlgEx(QStringLiteral("Exception occured while showing property page for the camera. Error details:\n") + text,
                 mtWarning, {mbOK}, 0);
}

void TfrSV_VideoWindow::AdjustmentsShow()
{
    if (!m_camera)
        return;
    try {
        // A std::exception from the property pages becomes a warning message instead of leaving
        // this handler.
        FilterPropertyPagesShow(m_camera->ElementGet(), this);
    } catch (const std::exception &e) {
        PropertyPageError(QString::fromUtf8(e.what()));
    }
}

TSV_CameraCaptureManagerBase *TfrSV_VideoWindow::CaptureManagerGet()
{
    return m_camera ? &m_camera->ManagerGet() : nullptr;
}

void TfrSV_VideoWindow::CameraDelete()
{
    // The pointer is kept so the pane can be unbound, with all its hooks removed, while the camera
    // still exists; only then is the camera removed from its collection.
    TSV_Camera *camera = m_camera;
    if (!camera || !camera->CamerasGet())
        return;
    CameraSet(nullptr);
    camera->CamerasGet()->Delete(camera);
}

QString TfrSV_VideoWindow::DeleteConfirmTextGet()
{
    return TfrSV_VideoWindowCommon::DeleteConfirmTextGet()
        + QStringLiteral("\n\nNote: The camera will not appear in application until you refresh\n"
                         "list of cameras (Menu Camera, Refresh Cameras).");
}

bool TfrSV_VideoWindow::EmailAlertsOnGet()
{
    return m_camera && m_camera->EmailAlertsEnabled();
}

QString TfrSV_VideoWindow::CameraNameGet()
{
    return m_camera ? m_camera->SettingsWrapperGet().Name() : QString();
}

void TfrSV_VideoWindow::CameraNameSet(const QString &name)
{
    if (!m_camera)
        return;
    m_camera->NameSet(name);
    HeaderRefresh();
}

ISV_CaptureCamera *TfrSV_VideoWindow::CameraObjectGet()
{
    return m_camera;
}

TSV_CameraSettingsWrapper *TfrSV_VideoWindow::SettingsWrapperGet()
{
    return m_camera ? &m_camera->SettingsWrapperGet() : nullptr;
}

void TfrSV_VideoWindow::Configure()
{
    if (!m_camera)
        return;
    try {
        TfrSV_VideoWindowCommon::Configure();
    } catch (const std::exception &e) {
        MessageDlgEx(QString::fromUtf8(e.what()), mtWarning, {mbOK}, 0);
    }
}

void TfrSV_VideoWindow::EmailAlertToggle()
{
    if (!m_camera)
        return;
    m_camera->EmailAlertsEnabledSet(actEmailAlert->isChecked());
    ButtonsRefresh();
    HeaderRefresh();
}

void TfrSV_VideoWindow::HeaderRepaint()
{
    TfrSV_VideoWindowCommon::HeaderRepaint();
    OverlayUpdate();
}

std::unique_ptr<ISV_CameraPropertiesDialog> TfrSV_VideoWindow::PropertiesDialogCreate()
{
    return std::make_unique<TfrmSV_CameraPropertiesDialog>(this);
}

void TfrSV_VideoWindow::RecordingSet(bool on)
{
    if (m_camera)
        m_camera->ActiveSet(on);
}

void TfrSV_VideoWindow::RecordOnMotionToggle()
{
    if (!m_camera)
        return;
    // Mode 1 when checked, else 0; ButtonsRefresh then reads the mode back against ModeOnMotion.
    m_camera->ManagerGet().CaptureTimerGet().ModeSet(actRecordOnMotion->isChecked() ? 1 : 0);
    ButtonsRefresh();
    HeaderRefresh();
}

TSV_SnapshotQueue &TfrSV_VideoWindow::SnapshotQueueGet()
{
    // Throws when there is no camera or when the timer's queue is not a snapshot queue.
    auto *queue = m_camera ? dynamic_cast<TSV_SnapshotQueue *>(m_camera->ManagerGet().CaptureTimerGet().QueueGet()) : nullptr;
    if (!queue)
        throw Exception(QStringLiteral("Failed to get snapshots queue"));
    return *queue;
}

void TfrSV_VideoWindow::HeaderRefresh()
{
    if (!m_camera) {
        CaptionSet(QStringLiteral("Camera not assigned"));
        return;
    }
    TfrSV_VideoWindowCommon::HeaderRefresh();
    // The video window gets the same caption and uses it as the title in full screen.
    m_videoWindow->CaptionSet(Caption());
}

bool TfrSV_VideoWindow::PreviewSet(bool on)
{
    if (!m_camera || !m_videoWindow)
        return false;
    TSV_CameraCaptureGraph &graph = m_camera->CaptureGraphGet();
    // Attaching and detaching run from CameraSet and so from the destructor: a camera that cannot
    // run is logged and keeps the logo up, nothing is raised.
    try {
        if (on)
            graph.VideoWindowSet(&m_videoWindow->RendererGet());
        else if (graph.VideoWindowGet())
            graph.VideoWindowSet(nullptr);
    } catch (const std::exception &e) {
        Log(GlobalLogger(), QStringLiteral("TfrSV_VideoWindow.PreviewSet: ") + QString::fromUtf8(e.what()), lmtError);
        LogoVisibleSet(true);
        return false;
    }
    // On success the logo shows only while the preview is off.
    LogoVisibleSet(!on);
    return true;
}

void TfrSV_VideoWindow::InfoSet(bool on)
{
    // Turning info on first enables the painter; the publish then carries the new info field
    // either way.
    if (on)
        OverlayUpdate();
    OverlayStatePublish();
}

void TfrSV_VideoWindow::FlagsSave()
{
    if (m_camera)
        TfrSV_VideoWindowCommon::FlagsSave();
}

void TfrSV_VideoWindow::FlagsLoad()
{
    if (m_camera)
        TfrSV_VideoWindowCommon::FlagsLoad();
}

void TfrSV_VideoWindow::Release()
{
    // The logo is shown before the camera is unbound, and ReleaseEnd runs last.
    LogoVisibleSet(true);
    CameraSet(nullptr);
    ReleaseEnd();
}

std::unique_ptr<TSV_Snapshot> TfrSV_VideoWindow::LiveSnapshotGet()
{
    return m_camera ? m_camera->CaptureGraphGet().SnapshotGet() : nullptr;
}

bool TfrSV_VideoWindow::ActiveChangedChained(bool active)
{
    // Passes the event on to the handler the link replaced; the return is true in every case.
    if (m_camera)
        m_activeLink.Next(m_camera, active);
    return true;
}

void TfrSV_VideoWindow::showEvent(QShowEvent *event)
{
    // The base handles the event first. Then frames are taken again and the overlay timer
    // restarts.
    TfrSV_VideoWindowCommon::showEvent(event);
    m_shown = true;
    m_videoWindow->TakingSet(true);
    OverlayRun();
}

void TfrSV_VideoWindow::hideEvent(QHideEvent *event)
{
    // Only the display work stops: the graph keeps its state and the detector runs on.
    m_shown = false;
    m_videoWindow->TakingSet(false);
    OverlayRun();
    // The base hide runs after the display work has stopped.
    TfrSV_VideoWindowCommon::hideEvent(event);
}
