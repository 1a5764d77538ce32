/*
 * Shows a network camera's live MJPEG stream without a media player. TMediaView paints the stream
 * reader's newest JPEG when a timer asks. CameraSet hooks the pane into the camera's active-change
 * event, its capture manager's can-capture check, its stream status and its snapshots, keeping the
 * handlers it replaces so Detach can give them back. Status changes reach MediaControlStatusChange
 * by queued call, which switches on the motion detector when pictures start and updates the
 * capture state. PreviewSet plays or stops the stream together with the paint timer. Release frees
 * the pane, or only detaches and hides it while busy.
 */
#include "Source/Forms/SV_VideoWindowAxis.h"

#include "Source/Base/SV_Logger.h"
#include "Source/Engine/SV_IPCameras.h"
#include "Source/Engine/SV_Queue.h"
#include "Source/Footage/SV_Snapshot.h"
#include "Source/Forms/SV_Resources.h"
#include "xuLib/GUI/Common/HintsExt.h"
#include "xuLib/GUI/Common/ShellAPIExt.h"

#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace {

// About the screen's paint rate; pictures arriving faster are dropped.
constexpr int PaintIntervalMs = 40;

} // namespace

// Decodes the newest picture only when a repaint needs it and it changed since the last one, into
// one reused frame.
class TfrSV_VideoWindowAxis::TMediaView : public QWidget
{
public:
    // Parented to the pane, so the view never outlives the m_pane reference.
    explicit TMediaView(TfrSV_VideoWindowAxis &pane) : QWidget(&pane), m_pane(pane)
    {
        setObjectName(QStringLiteral("MediaControl"));
        // Every pixel is painted, either black or the stretched frame, so Qt need not clear the
        // background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (m_pane.m_camera) {
            // Pictures are compared by data pointer, not contents, so a repaint that gets the same
            // buffer as last time skips decoding. m_shown keeps that buffer alive for the
            // comparison.
            const QByteArray picture = m_pane.m_camera->StreamReaderGet().currentPicture();
            if (!picture.isEmpty() && picture.constData() != m_shown.constData()) {
                m_shown = picture;
                try {
                    m_jpeg.LoadFromBytes(picture);
                    m_jpeg.DecodeTo(m_frame);
                } catch (const std::exception &) {
                    // A picture that fails to decode blanks the frame, so the pane shows black
                    // rather than the previous picture.
                    m_frame.Clear();
                }
            }
        }
        // Also black before the first picture and without a camera.
        if (m_frame.Empty()) {
            painter.fillRect(rect(), Qt::black);
            return;
        }
        // The QImage wraps the frame's pixels for this call only; drawImage stretches it over the
        // whole widget, ignoring the aspect ratio.
        const QImage image(m_frame.Pixels(), m_frame.Width(), m_frame.Height(), m_frame.Stride(), QImage::Format_BGR888);
        painter.drawImage(rect(), image);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::RightButton)
            m_pane.pmnVideo->popup(event->globalPosition().toPoint());
        QWidget::mousePressEvent(event);
    }

private:
    TfrSV_VideoWindowAxis &m_pane;
    QByteArray m_shown;
    TJPEGImage m_jpeg;
    TBGRFrame m_frame;
};

TfrSV_VideoWindowAxis::TfrSV_VideoWindowAxis(QWidget *parent) : TfrSV_VideoWindowCommon(parent)
{
    setObjectName(QStringLiteral("frSV_VideoWindowAxis"));
    MediaControl = new TMediaView(*this);
    PictureControlAdd(MediaControl);
    ClickSourceAdd(MediaControl);
    // Hidden until PreviewSet(true).
    MediaControl->hide();
    actMotionDataGenerate = new QAction(this);
    actMotionDataGenerate->setObjectName(QStringLiteral("actMotionDataGenerate"));
    actMotionDataGenerate->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    addAction(actMotionDataGenerate);
    m_paintTimer.setInterval(PaintIntervalMs);
    // Ticks do nothing while the area is hidden, fully covered or the window is minimised, so no
    // decoding happens then.
    connect(&m_paintTimer, &QTimer::timeout, this, [this] {
        if (MediaControl->isVisible() && !MediaControl->visibleRegion().isEmpty() && !window()->isMinimized())
            MediaControl->update();
    });
    ImagesLoad();
    StartStopControlSet(false);
}

TfrSV_VideoWindowAxis::~TfrSV_VideoWindowAxis()
{
    // Set first, so a capture manager asking CameraCapturingEnsure during Detach gets false.
    m_destroying = true;
    Detach();
}

void TfrSV_VideoWindowAxis::Detach()
{
    if (!m_camera)
        return;
    // Clearing the status handler first stops new status changes from being posted to the pane.
    m_camera->StreamStatusHandlerSet(nullptr);
    m_camera->StreamStop();
    // Gives back the handlers CameraSet replaced, so what was in effect before the pane applies
    // again.
    m_camera->GetSnapshotHandlerSet(std::move(m_getSnapshotChained));
    m_camera->CaptureManagerGet().CanCaptureHandlerSet(std::move(m_canCaptureChained));
    m_activeLink.Detach();
    CaptureManagerDetach();
    m_camera = nullptr;
}

void TfrSV_VideoWindowAxis::CameraSet(TSV_IPCameraBase &camera)
{
    // The same camera is ignored; another camera detaches the current one first.
    if (m_camera == &camera)
        return;
    Detach();
    m_camera = &camera;
    // Remembers the URL and credentials, so a later Configure can tell whether they changed.
    StreamApply();
    m_activeLink.Attach(
        [&camera](TSV_IPCameraBase::TActiveChangeEvent handler) {
            return camera.ActiveChangeHandlerExchange(std::move(handler));
        },
        [this](TSV_IPCameraBase &, bool active) { return ActiveChanged(active); }, true);
    TSV_IPCameraCaptureManager &manager = camera.CaptureManagerGet();
    CaptureManagerAttach(manager);
    m_canCaptureChained = manager.CanCaptureHandlerExchange([this](ISV_CaptureCamera &) { return CameraCapturingEnsure(); });
    // Seeds the last delivered status, so the first queued change gets a correct old status.
    m_status = camera.StreamReaderGet().status();
    camera.StreamStatusHandlerSet([this](int status) {
        QMetaObject::invokeMethod(
            this, [this, status] { MediaControlStatusChange(status, std::exchange(m_status, status)); }, Qt::QueuedConnection);
    });
    CapturingChanged(camera, manager.CapturingGet());
    manager.TimeTableCheck();
    ActionsEnable(true);
    FlagsLoad();
    StartStopControlSet(camera.ActiveGet());
    m_getSnapshotChained = camera.GetSnapshotHandlerGet();
    camera.GetSnapshotHandlerSet([this](TSV_IPCameraBase &) { return LiveSnapshotGet(); });
    HeaderRefresh();
}

TSV_IPCameraBase &TfrSV_VideoWindowAxis::CameraGet()
{
    if (!m_camera)
        throw Exception(QStringLiteral("Camera is not assigned"));
    return *m_camera;
}

int TfrSV_VideoWindowAxis::StatusGet() const
{
    // Without a camera the status is 0, so CapturingPossible is false.
    return m_camera ? m_camera->StreamReaderGet().status() : 0;
}

bool TfrSV_VideoWindowAxis::CapturingPossible() const
{
    const int status = StatusGet();
    // Example: sbPlaying alone gives true; sbPlaying|sbConnecting gives false.
    return (status & sbPlaying) && !(status & sbConnecting);
}

bool TfrSV_VideoWindowAxis::CameraCapturingEnsure()
{
    try {
        return !m_destroying && CapturingPossible();
    } catch (const std::exception &e) {
        Log(GlobalLogger(),
            QStringLiteral("Exception in TfrSV_VideoWindowAxis.CameraCapturingEnsure: \r\n") + QString::fromUtf8(e.what()),
            lmtError);
        return false;
    }
}

void TfrSV_VideoWindowAxis::AdjustmentsShow()
{
    URLOpen(CameraGet().SettingsPageURLGet(), this, true);
}

TSV_CameraCaptureManagerBase *TfrSV_VideoWindowAxis::CaptureManagerGet()
{
    return m_camera ? &m_camera->CaptureManagerGet() : nullptr;
}

void TfrSV_VideoWindowAxis::CameraDelete()
{
    // The reference is taken before Detach clears m_camera; the camera is deleted only after the
    // pane has released all its hooks.
    TSV_IPCameraBase &camera = CameraGet();
    Detach();
    camera.ListGet().Delete(camera);
}

QString TfrSV_VideoWindowAxis::CameraNameGet()
{
    return CameraGet().NameGet();
}

void TfrSV_VideoWindowAxis::CameraNameSet(const QString &name)
{
    CameraGet().NameSet(name);
    HeaderRefresh();
}

TSV_CameraSettingsWrapper *TfrSV_VideoWindowAxis::SettingsWrapperGet()
{
    return m_camera ? &m_camera->SettingsWrapperGet() : nullptr;
}

void TfrSV_VideoWindowAxis::StreamApply()
{
    TSV_IPCameraSettingsWrapper &wrapper = m_camera->SettingsWrapperGet();
    try {
        // A camera that cannot give a URL leaves it empty; Configure compares the empty URL like
        // any other.
        m_mediaURL = m_camera->VideoURLGet();
    } catch (const std::exception &) {
        m_mediaURL.clear();
    }
    m_mediaUserName = wrapper.UserName();
    m_mediaPassword = wrapper.Password();
}

void TfrSV_VideoWindowAxis::Configure()
{
    TfrSV_VideoWindowCommon::Configure();
    if (!m_camera)
        return;
    // Copies taken before StreamApply overwrites the fields.
    const QString userName = m_mediaUserName;
    const QString password = m_mediaPassword;
    const QString url = m_mediaURL;
    StreamApply();
    if (url == m_mediaURL && userName == m_mediaUserName && password == m_mediaPassword)
        return;
    // The camera gives the reader its new source when the stream is played again.
    if (actPreview->isChecked() && !PreviewSet(false))
        m_camera->StreamStop();
    // Example: with preview on and the camera recording, PreviewSet(false) refuses, so the stream
    // is stopped directly; PreviewSet(true) then plays it with the new source.
    PreviewSet(actPreview->isChecked());
}

bool TfrSV_VideoWindowAxis::RecordingMarkFilter(bool value)
{
    // A mark is accepted only when the base allows it and pictures are arriving.
    return TfrSV_VideoWindowCommon::RecordingMarkFilter(value) && CapturingPossible();
}

std::unique_ptr<ISV_CameraPropertiesDialog> TfrSV_VideoWindowAxis::PropertiesDialogCreate()
{
    throw Exception(QStringLiteral("TfrSV_VideoWindowAxis: the network camera settings dialog is not available"));
}

void TfrSV_VideoWindowAxis::RecordingSet(bool on)
{
    // Recording is the camera's active flag; the camera answers through ActiveChanged.
    CameraGet().ActiveSet(on);
}

void TfrSV_VideoWindowAxis::RecordOnMotionToggle()
{
    TSV_IPCameraBase &camera = CameraGet();
    // The switch flips between a stop and a replay of the stream; the checked action mirrors
    // m_ptzEnabled.
    camera.StreamStop();
    m_ptzEnabled = !m_ptzEnabled;
    actRecordOnMotion->setChecked(m_ptzEnabled);
    camera.StreamPlay();
}

TSV_SnapshotQueue &TfrSV_VideoWindowAxis::SnapshotQueueGet()
{
    // The reference dynamic_cast throws std::bad_cast when the camera's queue is of another type.
    return dynamic_cast<TSV_SnapshotQueue &>(CameraGet().SnapshotQueueGet());
}

void TfrSV_VideoWindowAxis::ImagesLoad()
{
    TfrSV_VideoWindowCommon::ImagesLoad();
    TPngImageCollection pictures;
    PngResourceToCollection(pictures, QStringLiteral("PTZ16"));
    // Only the first picture of the resource is used, for both the action and the button.
    const QIcon icon(QPixmap::fromImage(pictures.value(0)));
    actRecordOnMotion->setIcon(icon);
    actRecordOnMotion->setText(QStringLiteral("Enable PTZ Controls"));
    HintSet(actRecordOnMotion, QStringLiteral("PTZ Controls On/Off"));
    sbtnRecordOnMotion->setIcon(icon);
    sbtnRecordOnMotion->setText(QString());
    HintSet(sbtnRecordOnMotion, QStringLiteral("PTZ Controls On/Off"));
    // Email alert is hidden in the action, the menu item and the button alike; EmailAlertToggle
    // does nothing.
    actEmailAlert->setVisible(false);
    miEmailAlert->setVisible(false);
    sbtnEmailAlert->hide();
}

bool TfrSV_VideoWindowAxis::ActiveChanged(bool active)
{
    if (active)
        PreviewFlagSet(true);
    const int status = StatusGet();
    bool allowed = !active;
    // Example: a visible pane accepts with sbPlaying or sbConnecting; a hidden one needs sbReady;
    // switching off is always allowed.
    if (active)
        allowed = isVisible() ? (status & (sbPlaying | sbConnecting)) != 0 : (status & sbReady) != 0;
    bool answer = false;
    if (allowed)
        answer = TfrSV_VideoWindowCommon::ActiveChanged(active);
    // A refused start clears the preview flag set above.
    if (!answer && active)
        PreviewFlagSet(false);
    if (m_camera)
        CapturingChanged(*m_camera, answer);
    return answer;
}

bool TfrSV_VideoWindowAxis::ActiveChangedChained(bool active)
{
    // Without a camera the chain answers true.
    return m_camera ? m_activeLink.Next(*m_camera, active) : true;
}

bool TfrSV_VideoWindowAxis::PreviewSet(bool on)
{
    if (!m_camera)
        return false;
    if (!on) {
        // The preview cannot be turned off while the camera records; false tells the caller.
        if (m_camera->ActiveGet())
            return false;
        m_paintTimer.stop();
        MediaControl->hide();
        m_camera->StreamStop();
        return true;
    }
    MediaControl->show();
    // Stopping before playing restarts the stream, so a changed source takes effect; Configure
    // relies on this.
    m_camera->StreamStop();
    m_camera->StreamPlay();
    m_paintTimer.start();
    return true;
}

void TfrSV_VideoWindowAxis::Release()
{
    // While busy the pane is detached, marked closing and hidden, not freed. Otherwise it deletes
    // itself, so callers must not touch it after Release.
    if (BusyGet()) {
        Detach();
        ClosingSet(true);
        hide();
        return;
    }
    delete this;
}

std::unique_ptr<TSV_Snapshot> TfrSV_VideoWindowAxis::LiveSnapshotGet()
{
    // Null while pictures are not arriving or the stream is reconnecting.
    if (!m_camera || !CapturingPossible())
        return nullptr;
    return m_camera->StreamSnapshotGet();
}

void TfrSV_VideoWindowAxis::MediaControlStatusChange(int newStatus, int oldStatus)
{
    if (!m_camera)
        return;
    // Fires only on the change into playing, and only while recording with motion detection set on
    // but the detector off.
    if (m_camera->ActiveGet() && !(oldStatus & sbPlaying) && (newStatus & sbPlaying)
        && m_camera->SettingsWrapperGet().MDL_Enabled() && !m_camera->MotionDetectorGet().EnabledGet())
        m_camera->MotionDetectorGet().EnabledSet(true);
    // Capture is reported only when recording was started and pictures are arriving.
    CapturingChanged(*m_camera, actRecStart->isChecked() && CapturingPossible());
}
