/*
 * Shows a network camera's stream in a pane and, with pan/tilt/zoom on, sends the camera commands
 * from the mouse. CameraSet installs handlers on the camera: active change, can-capture, stream
 * status, picture arrival and snapshot. Detach removes them and gives back the handlers it had
 * chained. Status changes are queued to the pane's thread and kept in m_status. Picture arrivals
 * wake ViewCheck only while the view is shown (m_picturesWanted). ViewCheck repaints through
 * ViewPaint at most once per PaintIntervalMs, and TMediaView decodes the newest picture during
 * that paint. The record-on-motion action is reused as the pan/tilt/zoom switch.
 */
#include "Source/Forms/Cameras/SV_VideoWindowAxis.h"

#include "Source/Base/SV_Logger.h"
#include "Source/Engine/SV_IPCameraAddress.h"
#include "Source/Engine/SV_IPCameraPTZ.h"
#include "Source/Engine/SV_IPCameras.h"
#include "Source/Engine/SV_Queue.h"
#include "Source/Footage/SV_Snapshot.h"
#include "Source/Forms/Cameras/SV_IPCameraPropertiesDialog.h"
#include "Source/Forms/Cameras/SV_TimeTableDialog.h"
#include "Source/Media/JpegImage.h"
#include "Source/Resources/SV_Resources.h"
#include "xuLib/GUI/Common/FormsExt.h"
#include "xuLib/GUI/Common/GraphicsExt.h"
#include "xuLib/GUI/Common/HintsExt.h"
#include "xuLib/GUI/Common/ShellAPIExt.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// One wheel notch, and the relative zoom it asks for.
constexpr int WheelNotch = 120;
// Relative zoom sent per whole notch: a 240 wheel delta gives two steps and "rzoom=200".
constexpr int ZoomPerStep = 100;
// The area zoom factor (in hundredths) the camera takes at most.
constexpr int AreaZoomMax = 9999;

// Pictures arrive and the stream is not reconnecting.
bool PicturesCome(int status)
{
    // A stream that is playing but also has sbConnecting set counts as not delivering pictures.
    return (status & TfrSV_VideoWindowAxis::sbPlaying) && !(status & TfrSV_VideoWindowAxis::sbConnecting);
}

} // namespace

// Decodes the newest picture only when a repaint needs it and it or the view's size changed since
// the last one, into one reused frame at the size it is painted; while the stream fails it shows why over
// the picture area. With pan/tilt/zoom on it turns clicks, drags and the wheel into commands.
class TfrSV_VideoWindowAxis::TMediaView : public QWidget
{
public:
    // A child of the pane; it reads the pane's camera, menu and pan/tilt/zoom flag directly
    // through m_pane.
    explicit TMediaView(TfrSV_VideoWindowAxis &pane) : QWidget(&pane), m_pane(pane)
    {
        setObjectName(QStringLiteral("MediaControl"));
        // Every paint covers the whole view, with black or the fitted picture, so Qt need not
        // erase it first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // A picture newer than the one painted is waiting.
    bool PictureNew() const
    {
        // No camera means nothing new, so ViewCheck repaints only for a message change.
        if (!m_pane.m_camera)
            return false;
        const QByteArray picture = m_pane.m_camera->StreamReaderGet().currentPicture();
        // Compares buffers, not bytes: m_shown shares the reader's QByteArray data, so the same
        // pointer means the same picture was already painted.
        return !picture.isEmpty() && picture.constData() != m_shown.constData();
    }

    // Takes the camera's state; true when the text shown changes.
    bool MessageUpdate()
    {
        // With no camera the message becomes empty, which hides the band.
        QString text = m_pane.m_camera ? m_pane.m_camera->StreamStateGet().Text() : QString();
        if (text == m_message)
            return false;
        m_message = std::move(text);
        return true;
    }

    const QString &Message() const { return m_message; }
    const QByteArray &PictureShown() const { return m_shown; }

    // Where the picture is painted: the largest rectangle of its shape, centred; all of the view
    // before the first picture.
    QRect PictureRect() const { return RectFitAspect(QSize(m_frame.width, m_frame.height), rect()); }

    // Called on release and when pan/tilt/zoom is toggled, so a half-made rectangle never outlives
    // the mode.
    void DragCancel()
    {
        m_dragging = false;
        m_drag = QRect();
        update();
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        // Tells the pane whether arriving pictures should wake a check; hidden, they are ignored.
        m_pane.ViewShownSet(true);
        QWidget::showEvent(event);
    }

    void hideEvent(QHideEvent *event) override
    {
        m_pane.ViewShownSet(false);
        QWidget::hideEvent(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const qreal ratio = devicePixelRatio();
        if (m_pane.m_camera) {
            const QByteArray picture = m_pane.m_camera->StreamReaderGet().currentPicture();
            // Decodes only for a new picture or a resized view, so repaints for a message change
            // or a drag rectangle reuse m_frame.
            if (!picture.isEmpty() && (picture.constData() != m_shown.constData() || size() != m_shownIn)) {
                m_shown = picture;
                m_shownIn = size();
                // The target is in device pixels, so the decoder produces physical resolution. A
                // 400x300 view at ratio 2 gives 800x600, and a 1280x720 picture is fitted to
                // 800x450.
                const QRect area(QPoint(), size() * ratio);
                const auto fit = [&area](QSize picture) { return RectFitAspect(picture, area).size(); };
                m_pane.m_camera->StreamPictureDecode(picture, m_frame, fit);
            }
        }
        if (m_frame.Empty()) {
            painter.fillRect(rect(), Qt::black);
        } else {
            // Four bytes a pixel as the decoder wrote them, painted without a conversion: copied at
            // the size they are painted, or enlarged by this one draw where the decoder's picture is
            // smaller than the view.
            QImage image(m_frame.pixels.data(), m_frame.width, m_frame.height, m_frame.Stride(), QImage::Format_RGB32);
            // Marks the image's ratio so it is drawn at logical size rather than doubled on
            // high-density screens.
            image.setDevicePixelRatio(ratio);
            ImageDrawFitted(painter, rect(), image, palette().color(backgroundRole()));
        }
        // The message is painted over the picture, so the last frame stays visible behind the
        // reason the stream fails.
        if (!m_message.isEmpty())
            MessagePaint(painter);
        if (m_dragging && !m_drag.isEmpty()) {
            painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
            // Shrunk by one pixel so the one-pixel pen stays inside the rectangle's right and
            // bottom edges.
            painter.drawRect(m_drag.adjusted(0, 0, -1, -1));
        }
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::RightButton) {
            // The context menu opens whether or not pan/tilt/zoom is on.
            m_pane.pmnVideo->popup(event->globalPosition().toPoint());
        } else if (event->button() == Qt::LeftButton && m_pane.m_ptzEnabled) {
            // A left press starts a drag only in pan/tilt/zoom mode; otherwise the base handling
            // alone runs.
            m_dragging = true;
            m_dragStart = event->position().toPoint();
            m_drag = QRect();
        }
        QWidget::mousePressEvent(event);
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (m_dragging) {
            m_drag = DragArea(event->position().toPoint());
            update();
        }
        QWidget::mouseMoveEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && m_dragging) {
            const QPoint end = event->position().toPoint();
            // Movement shorter than the platform's drag distance counts as a click.
            const bool click = (end - m_dragStart).manhattanLength() < QApplication::startDragDistance();
            const QRect area = DragArea(end);
            // The rectangle is cleared and repainted before the command is sent, so it disappears
            // even when sending fails.
            DragCancel();
            GuardedCall([&] {
                // A click inside the picture centres there; a real drag zooms into its area. A
                // click outside the picture leaves only the area branch, whose clipped area is
                // normally empty.
                if (click && PictureRect().contains(m_dragStart))
                    m_pane.PTZCentre(m_dragStart);
                else if (!area.isEmpty())
                    m_pane.PTZAreaZoom(area);
            });
        }
        QWidget::mouseReleaseEvent(event);
    }

    void wheelEvent(QWheelEvent *event) override
    {
        if (!m_pane.m_ptzEnabled) {
            QWidget::wheelEvent(event);
            return;
        }
        // Keeps the remainder between events, so fine-grained wheels add up. Three deltas of 40
        // give one step on the third, and -130 gives -1 step with -10 left over, since C++
        // division truncates toward zero.
        m_wheelRest += event->angleDelta().y();
        const int steps = m_wheelRest / WheelNotch;
        m_wheelRest %= WheelNotch;
        if (steps != 0)
            GuardedCall([&] { m_pane.PTZZoom(steps); });
        // Accepted even when no whole step was reached, so the parent does not scroll on a partial
        // notch.
        event->accept();
    }

private:
    // The text on a dark band across the middle, so that it reads over any picture.
    void MessagePaint(QPainter &painter)
    {
        // Eight pixels of side margin for the wrapped text.
        const QRect area = rect().adjusted(8, 0, -8, 0);
        const int flags = Qt::AlignCenter | Qt::TextWordWrap;
        const QRect needed = painter.fontMetrics().boundingRect(area, flags, m_message);
        // The band spans the full width and adds six pixels above and below the measured text.
        const QRect band(0, needed.top() - 6, width(), needed.height() + 12);
        painter.fillRect(band, QColor(0, 0, 0, 170));
        painter.setPen(Qt::white);
        painter.drawText(area, flags, m_message);
    }

    // The rectangle between the drag's start and the point, within the picture.
    QRect DragArea(QPoint end) const
    {
        // Normalises a drag made in any direction. Clipping to PictureRect keeps zoom areas off
        // the letterbox bars.
        const QPoint topLeft(std::min(m_dragStart.x(), end.x()), std::min(m_dragStart.y(), end.y()));
        const QSize size(std::abs(end.x() - m_dragStart.x()), std::abs(end.y() - m_dragStart.y()));
        return QRect(topLeft, size) & PictureRect();
    }

    TfrSV_VideoWindowAxis &m_pane;
    QByteArray m_shown;
    QSize m_shownIn; // the view's size when the picture shown was decoded
    TBGRXFrame m_frame;
    QString m_message;
    bool m_dragging = false;
    QPoint m_dragStart;
    QRect m_drag;
    int m_wheelRest = 0;
};

// m_pictureWake runs ViewCheck when a picture-arrival handler signals it.
TfrSV_VideoWindowAxis::TfrSV_VideoWindowAxis(QWidget *parent)
    : TfrSV_VideoWindowCommon(parent), m_urlOpen(&URLOpen), m_pictureWake([this] { ViewCheck(); })
{
    setObjectName(QStringLiteral("frSV_VideoWindowAxis"));
    m_view = new TMediaView(*this);
    MediaControl = m_view;
    PictureControlAdd(MediaControl);
    ClickSourceAdd(MediaControl);
    // Hidden until PreviewSet turns the stream on; the logo shows meanwhile.
    MediaControl->hide();
    actMotionDataGenerate = new QAction(this);
    actMotionDataGenerate->setObjectName(QStringLiteral("actMotionDataGenerate"));
    actMotionDataGenerate->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    addAction(actMotionDataGenerate);
    // The state timer polls at the paint interval while pictures are wanted but not arriving;
    // StateTimerUpdate starts and stops it.
    m_stateTimer.setInterval(PaintIntervalMs);
    connect(&m_stateTimer, &QTimer::timeout, this, [this] { ViewCheck(); });
    m_paintDelay.setSingleShot(true);
    m_paintDelay.setTimerType(Qt::PreciseTimer);
    // The delayed paint checks visibility again, since the view may have been hidden or covered
    // while waiting.
    connect(&m_paintDelay, &QTimer::timeout, this, [this] {
        if (!ViewShown())
            return;
        m_painted.start();
        MediaControl->repaint();
    });
    ImagesLoad();
    // No camera yet, so the start/stop control starts off.
    StartStopControlSet(false);
}

TfrSV_VideoWindowAxis::~TfrSV_VideoWindowAxis()
{
    // Set first, so that a can-capture query reaching the pane during teardown answers false.
    m_destroying = true;
    Detach();
}

// Safe to repeat: the pane-side reset runs each time, and camera-side work only while a camera is
// set.
void TfrSV_VideoWindowAxis::Detach()
{
    MediaControl->hide();
    LogoVisibleSet(true);
    m_ptz.reset();
    if (!m_camera)
        return;
    // Handlers are removed before stopping, so no status or picture callback reaches a pane that
    // is being detached.
    m_camera->StreamPictureHandlerSet(nullptr);
    m_camera->StreamStatusHandlerSet(nullptr);
    m_camera->StreamStop();
    // Gives the camera back the snapshot and can-capture handlers that were in place before
    // CameraSet replaced them.
    m_camera->GetSnapshotHandlerSet(std::move(m_getSnapshotChained));
    m_camera->CaptureManagerGet().CanCaptureHandlerSet(std::move(m_canCaptureChained));
    m_activeLink.Detach();
    CaptureManagerDetach();
    // The dialog forgets the camera before the camera may go.
    if (ISV_CameraPropertiesDialog *dialog = PropertiesDialogFind())
        dialog->CameraSet(nullptr);
    m_camera = nullptr;
}

void TfrSV_VideoWindowAxis::CameraSet(TSV_IPCameraBase &camera)
{
    // Reassigning the same camera does nothing; a different one is detached first so handlers
    // never point at two cameras.
    if (m_camera == &camera)
        return;
    Detach();
    m_camera = &camera;
    StreamSourceRead();
    m_activeLink.Attach(
        [&camera](TSV_IPCameraBase::TActiveChangeEvent handler) {
            return camera.ActiveChangeHandlerExchange(std::move(handler));
        },
        [this](TSV_IPCameraBase &, bool active) { return ActiveChanged(active); }, true);
    TSV_IPCameraCaptureManager &manager = camera.CaptureManagerGet();
    CaptureManagerAttach(manager);
    // The capture manager asks the pane whether capturing can work, and the answer comes from the
    // stream status.
    m_canCaptureChained = manager.CanCaptureHandlerExchange([this](ISV_CaptureCamera &) { return CameraCapturingEnsure(); });
    // Seeded from the reader, so the first queued change is compared with the real previous
    // status.
    m_status = camera.StreamReaderGet().status();
    camera.StreamStatusHandlerSet([this](int status) {
        // Queued with the pane as context, so the change is handled on the pane's thread whatever
        // thread the reader calls from; std::exchange passes the old status along.
        QMetaObject::invokeMethod(
            this, [this, status] { MediaControlStatusChange(status, std::exchange(m_status, status)); },
            Qt::QueuedConnection);
    });
    camera.StreamPictureHandlerSet([this] {
        // Pictures arriving while the view is hidden wake nothing.
        if (m_picturesWanted.load(std::memory_order_relaxed))
            m_pictureWake.Signal();
    });
    StateTimerUpdate();
    CapturingChanged(camera, manager.CapturingGet());
    manager.TimeTableCheck();
    ActionsEnable(true);
    FlagsLoad();
    StartStopControlSet(camera.ActiveGet());
    // Kept so Detach can restore it; the pane's own handler answers with a live snapshot.
    m_getSnapshotChained = camera.GetSnapshotHandlerGet();
    camera.GetSnapshotHandlerSet([this](TSV_IPCameraBase &) { return LiveSnapshotGet(); });
    HeaderRefresh();
}

TSV_IPCameraBase &TfrSV_VideoWindowAxis::CameraGet()
{
    // Callers that need a camera get an exception rather than a null dereference.
    if (!m_camera)
        throw Exception(QStringLiteral("Camera is not assigned"));
    return *m_camera;
}

int TfrSV_VideoWindowAxis::StatusGet() const
{
    // 0 without a camera, so PicturesCome and CapturingPossible are false.
    return m_camera ? m_camera->StreamReaderGet().status() : 0;
}

QString TfrSV_VideoWindowAxis::MessageGet() const
{
    return m_view->Message();
}

QByteArray TfrSV_VideoWindowAxis::PictureShownGet() const
{
    return m_view->PictureShown();
}

bool TfrSV_VideoWindowAxis::CapturingPossible() const
{
    return PicturesCome(StatusGet());
}

// Called through the capture manager's handler, so exceptions are logged and turned into false
// instead of propagating.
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
    // Opens the camera's settings page address through m_urlOpen.
    m_urlOpen(CameraGet().SettingsPageURLGet(), this, true);
}

TSV_CameraCaptureManagerBase *TfrSV_VideoWindowAxis::CaptureManagerGet()
{
    return m_camera ? &m_camera->CaptureManagerGet() : nullptr;
}

void TfrSV_VideoWindowAxis::CapturingChanged(ISV_CaptureCamera &camera, bool capturing)
{
    // The recording mark passes through RecordingMarkFilter, so it shows only while pictures
    // actually come.
    TfrSV_VideoWindowCommon::CapturingChanged(camera, RecordingMarkFilter(capturing));
}

void TfrSV_VideoWindowAxis::CameraDelete()
{
    // The reference is taken before Detach clears m_camera.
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

void TfrSV_VideoWindowAxis::StreamSourceRead()
{
    // An address error leaves an empty URL rather than failing the read; the credentials are still
    // taken.
    TSV_IPCameraSettingsWrapper &wrapper = m_camera->SettingsWrapperGet();
    try {
        m_mediaURL = m_camera->VideoURLGet();
    } catch (const ESV_IPCameraAddress &) {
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
    // The old source is kept so the stream restarts only when the address or credentials really
    // changed.
    const QString userName = m_mediaUserName;
    const QString password = m_mediaPassword;
    const QString url = m_mediaURL;
    StreamSourceRead();
    if (url == m_mediaURL && userName == m_mediaUserName && password == m_mediaPassword)
        return;
    // Played again, the reader takes the camera's new source (a change while it plays reconnects).
    if (actPreview->isChecked() && !PreviewSet(false))
        m_camera->StreamStop();
    // Turning preview back on plays the stream from the newly read source.
    PreviewSet(actPreview->isChecked());
}

bool TfrSV_VideoWindowAxis::RecordingMarkFilter(bool value)
{
    // Requires both the base condition and a stream delivering pictures.
    return TfrSV_VideoWindowCommon::RecordingMarkFilter(value) && CapturingPossible();
}

std::unique_ptr<ISV_CameraPropertiesDialog> TfrSV_VideoWindowAxis::PropertiesDialogCreate()
{
    return std::make_unique<TfrmSV_IPCameraPropertiesDialog>(this);
}

void TfrSV_VideoWindowAxis::RecordingSet(bool on)
{
    CameraGet().ActiveSet(on);
}

void TfrSV_VideoWindowAxis::RecordOnMotionToggle()
{
    // The commands go to the camera beside the stream, which plays on undisturbed.
    m_ptzEnabled = !m_ptzEnabled;
    // The reused record-on-motion action shows the pan/tilt/zoom state, and the cursor signals
    // that clicks now move the camera.
    actRecordOnMotion->setChecked(m_ptzEnabled);
    m_view->DragCancel();
    MediaControl->setCursor(m_ptzEnabled ? Qt::CrossCursor : Qt::ArrowCursor);
}

void TfrSV_VideoWindowAxis::PTZCentre(QPoint point)
{
    // Coordinates are sent relative to the picture rectangle with its size. With the picture at
    // x=50 and 400 wide, a click at x=250 sends center=200 and imagewidth=400.
    const QRect picture = m_view->PictureRect();
    PTZSend(QStringLiteral("center=%1,%2&imagewidth=%3&imageheight=%4")
                .arg(point.x() - picture.x())
                .arg(point.y() - picture.y())
                .arg(picture.width())
                .arg(picture.height()));
}

void TfrSV_VideoWindowAxis::PTZAreaZoom(const QRect &area)
{
    if (area.isEmpty())
        return;
    const QRect picture = m_view->PictureRect();
    // The zoom that makes the area fill the picture, in hundredths.
    const double factor = std::min(double(picture.width()) / area.width(), double(picture.height()) / area.height());
    // Hundredths, clamped to 100..9999. A 800x450 picture and a 200x150 area give min(4, 3) = 3,
    // so zoom 300.
    const int zoom = std::clamp(int(std::lround(factor * 100)), 100, AreaZoomMax);
    // Sends the area's centre relative to the picture: an area at x=250 and 200 wide, in a picture
    // at x=50, gives 300.
    PTZSend(QStringLiteral("areazoom=%1,%2,%3&imagewidth=%4&imageheight=%5")
                .arg(area.x() - picture.x() + area.width() / 2)
                .arg(area.y() - picture.y() + area.height() / 2)
                .arg(zoom)
                .arg(picture.width())
                .arg(picture.height()));
}

void TfrSV_VideoWindowAxis::PTZZoom(int steps)
{
    PTZSend(QStringLiteral("rzoom=%1").arg(steps * ZoomPerStep));
}

void TfrSV_VideoWindowAxis::PTZSend(const QString &query)
{
    // Commands are dropped unless a camera is set and pan/tilt/zoom is on.
    if (!m_camera || !m_ptzEnabled)
        return;
    QString url;
    try {
        url = m_camera->PTZURLGet();
    } catch (const ESV_IPCameraAddress &error) {
        // An unusable address only logs a warning; the stream is unaffected.
        Log(GlobalLogger(), QStringLiteral("Network camera %1: %2").arg(m_camera->NameGet(), error.message()), lmtWarning);
        return;
    }
    // The sender is made on first command and discarded by Detach.
    if (!m_ptz)
        m_ptz = std::make_unique<TSV_IPCameraPTZ>();
    const TSV_IPCameraSettingsWrapper &wrapper = m_camera->SettingsWrapperGet();
    m_ptz->Send(url, query, wrapper.UserName(), wrapper.Password());
}

TSV_SnapshotQueue &TfrSV_VideoWindowAxis::SnapshotQueueGet()
{
    // A reference dynamic_cast throws std::bad_cast if the camera's queue is another type.
    return dynamic_cast<TSV_SnapshotQueue &>(CameraGet().SnapshotQueueGet());
}

// Turns the record-on-motion controls into the pan/tilt/zoom switch and hides the email alert
// controls.
void TfrSV_VideoWindowAxis::ImagesLoad()
{
    TfrSV_VideoWindowCommon::ImagesLoad();
    TPngImageCollection pictures;
    PngResourceToCollection(pictures, QStringLiteral("PTZ16"));
    const QIcon icon(QPixmap::fromImage(pictures.value(0)));
    actRecordOnMotion->setIcon(icon);
    actRecordOnMotion->setText(QStringLiteral("Enable PTZ Controls"));
    HintSet(actRecordOnMotion, QStringLiteral("PTZ Controls On/Off"));
    sbtnRecordOnMotion->setIcon(icon);
    sbtnRecordOnMotion->setText(QString());
    HintSet(sbtnRecordOnMotion, QStringLiteral("PTZ Controls On/Off"));
    miRecordOnMotion->setText(actRecordOnMotion->text());
    actEmailAlert->setVisible(false);
    miEmailAlert->setVisible(false);
    sbtnEmailAlert->hide();
}

bool TfrSV_VideoWindowAxis::ActiveChanged(bool active)
{
    // Preview is switched on early and switched back off below if the activation is refused.
    if (active)
        PreviewFlagSet(true);
    // Shown, the stream must play (connected without a picture yet counts); hidden, a source must be set.
    const int status = StatusGet();
    // Deactivation is always allowed. A visible pane needs a playing or connecting stream; a
    // hidden one needs only sbReady.
    bool allowed = !active;
    if (active && m_camera)
        allowed = isVisible() ? (status & (sbPlaying | sbConnecting)) != 0 || m_camera->StreamReaderGet().playing()
                              : (status & sbReady) != 0;
    bool answer = false;
    if (allowed)
        answer = TfrSV_VideoWindowCommon::ActiveChanged(active);
    if (!answer && active)
        PreviewFlagSet(false);
    if (m_camera)
        CapturingChanged(*m_camera, answer);
    return answer;
}

bool TfrSV_VideoWindowAxis::ActiveChangedChained(bool active)
{
    // Passes the change on to the handler that was installed before the pane's; with no camera it
    // agrees.
    return m_camera ? m_activeLink.Next(*m_camera, active) : true;
}

bool TfrSV_VideoWindowAxis::PreviewSet(bool on)
{
    if (!m_camera)
        return false;
    if (!on) {
        // Preview cannot be stopped while the camera is active, since recording needs the stream.
        if (m_camera->ActiveGet())
            return false;
        MediaControl->hide();
        LogoVisibleSet(true);
        m_camera->StreamStop();
        return true;
    }
    MediaControl->show();
    LogoVisibleSet(false);
    m_camera->StreamPlay();
    return true;
}

void TfrSV_VideoWindowAxis::Release()
{
    // Handlers are removed and chained ones restored before the base release finishes.
    Detach();
    ReleaseEnd();
}

std::unique_ptr<TSV_Snapshot> TfrSV_VideoWindowAxis::LiveSnapshotGet()
{
    // No snapshot unless pictures are currently coming.
    if (!m_camera || !CapturingPossible())
        return nullptr;
    return m_camera->StreamSnapshotGet();
}

void TfrSV_VideoWindowAxis::MediaControlStatusChange(int newStatus, int oldStatus)
{
    StateTimerUpdate();
    if (!m_camera)
        return;
    // When an active camera's stream starts playing with motion detection set in its settings, the
    // detector is switched on if it is off.
    if (m_camera->ActiveGet() && !(oldStatus & sbPlaying) && (newStatus & sbPlaying)
        && m_camera->SettingsWrapperGet().MDL_Enabled() && !m_camera->MotionDetectorGet().EnabledGet())
        m_camera->MotionDetectorGet().EnabledSet(true);
    // Whether pictures come changes whether the camera captures: told through the manager, so that
    // the camera list and the main window hear it as well as this pane, whoever subscribed first.
    m_camera->CaptureManagerGet().CapturingChangedTell();
}

bool TfrSV_VideoWindowAxis::ViewShown() const
{
    // Counts as shown only when visible, the window is not minimised and some part is not covered.
    return MediaControl->isVisible() && !window()->isMinimized() && !MediaControl->visibleRegion().isEmpty();
}

void TfrSV_VideoWindowAxis::ViewShownSet(bool shown)
{
    // Atomic because the picture handler reads it; relaxed is enough since it only gates a
    // wake-up.
    m_picturesWanted.store(shown, std::memory_order_relaxed);
    if (!shown)
        m_paintDelay.stop();
    StateTimerUpdate();
}

void TfrSV_VideoWindowAxis::ViewCheck()
{
    if (!ViewShown())
        return;
    // Taken before the || so the message state is refreshed on every check, even when a new
    // picture would repaint anyway.
    const bool messageChanged = m_view->MessageUpdate();
    if (messageChanged || m_view->PictureNew())
        ViewPaint();
}

void TfrSV_VideoWindowAxis::ViewPaint()
{
    // A delayed paint is already due and will paint the newest state.
    if (m_paintDelay.isActive())
        return;
    // Without a previous paint it paints at once. With an interval of 40 ms and 15 ms elapsed, it
    // waits 25 ms.
    const qint64 wait = m_painted.isValid() ? PaintIntervalMs - m_painted.elapsed() : 0;
    if (wait > 0) {
        m_paintDelay.start(int(wait));
        return;
    }
    m_painted.start();
    MediaControl->repaint();
}

void TfrSV_VideoWindowAxis::StateTimerUpdate()
{
    // Polling runs only while pictures are wanted but not coming, so the status message keeps
    // updating; once pictures come, their arrival drives the checks.
    if (m_picturesWanted.load(std::memory_order_relaxed) && !PicturesCome(m_status))
        m_stateTimer.start();
    else
        m_stateTimer.stop();
}
