/*
 * Runs one network camera. The constructor builds its settings, capture manager and MJPEG reader
 * and routes the reader's status and picture callbacks through handler slots guarded by a lock.
 * StreamUpdate starts or stops the reader as the active flag and the pane's play request change.
 * Snapshots for the recording timer come from the reader's current picture. A decoder checks that
 * picture and caches its last verdict, so a picture the pane already decoded is not decoded again.
 * Pictures that do not decode are counted and logged at most once a minute. A timer drives
 * StreamStateCheck, which logs each change of stream state once.
 */
#include "Source/Engine/SV_IPCameraBase.h"

#include "Source/Base/SV_Logger.h"
#include "Source/Engine/SV_IPCameraAddress.h"
#include "Source/Engine/SV_IPCameras.h"
#include "Source/Engine/SV_Queue.h"

#include <chrono>

namespace {

// Dropped pictures are logged at most this often, with their count.
constexpr qint64 DropLogIntervalMs = 60 * 1000;

} // namespace

// Members start in declaration order, so m_cameraNumber reads settings that already exist and the
// manager is built over them.
TSV_IPCameraBase::TSV_IPCameraBase(const QString &key, TSV_IPCameras &list, TSV_Settings &settings,
                                   const TOptions &options)
    : m_list(list),
      m_key(key),
      m_cameraSettings(key, SV_Camera::TypeNetwork, &settings),
      m_cameraNumber(m_cameraSettings.IndexGet()),
      m_wrapper(SV_Camera::NameNetworkDefault, &m_cameraSettings),
      m_options(options),
      m_reader(options.reader),
      m_manager(std::make_unique<TSV_IPCameraCaptureManager>(*this, m_cameraSettings))
{
    m_manager->CanCaptureHandlerSet([this](ISV_CaptureCamera &) { return StreamCapturingPossible(); });
    // Default snapshot source; GetSnapshotHandlerSet can swap it, and callers reach it only
    // through SnapshotGet.
    m_onGetSnapshot = [this](TSV_IPCameraBase &) { return StreamSnapshotGet(); };
    // The reader calls these on its own thread. The lock keeps a handler from being replaced while
    // a call is running.
    m_reader.setStatusHandler([this](int status) {
        const std::lock_guard lock(m_streamHandlersLock);
        if (m_onStreamStatus)
            m_onStreamStatus(status);
    });
    m_reader.setPictureHandler([this] {
        const std::lock_guard lock(m_streamHandlersLock);
        if (m_onStreamPicture)
            m_onStreamPicture();
    });
    m_stateTimer.setInterval(m_options.stateCheckIntervalMs);
    // The timer itself is the connection's context, so the connection ends with the timer.
    QObject::connect(&m_stateTimer, &QTimer::timeout, &m_stateTimer, [this] { StreamStateCheck(); });
    Load();
}

TSV_IPCameraBase::~TSV_IPCameraBase()
{
    // The timers tick on their own threads: a running tick ends before anything it reads goes.
    m_manager->TimersStop();
    // Waiting for the reader's and the receivers' threads serves main-thread calls, which may reach
    // this camera's manager: it goes last.
    m_stateTimer.stop();
    m_reader.stop();
    m_detector.reset();
    m_manager.reset();
}

void TSV_IPCameraBase::Load()
{
    m_wrapper.Load();
    m_manager->Load();
}

QString TSV_IPCameraBase::ListKeyGet() const
{
    return m_wrapper.Name() + u'_' + m_key;
}

void TSV_IPCameraBase::ActiveSet(bool on)
{
    // Returning early keeps a repeated call from asking the handler again or restarting the
    // stream.
    if (on == m_active)
        return;
    m_active = on;
    // An unset handler counts as allowed. When it refuses, the manager, the timer and the stored
    // flag are left untouched, and only m_active is reset.
    if (!m_onActiveChange || m_onActiveChange(*this, on)) {
        m_manager->Update();
        m_manager->CaptureTimerGet().EnabledSet(on);
        m_wrapper.ActiveSet(on);
    } else {
        m_active = false;
        m_onActiveChange(*this, false);
    }
    // Both run in either branch, so a refused activation leaves the reader running only if the
    // pane plays it.
    StreamUpdate();
    MotionDetectorUpdate();
}

void TSV_IPCameraBase::NameSet(const QString &name)
{
    m_list.Rename(*this, name);
}

TSV_MotionDetectorAxis &TSV_IPCameraBase::MotionDetectorGet()
{
    // Built with the address current now; MotionDetectorUpdate sets the address again on each
    // enable.
    if (!m_detector) {
        m_detector = std::make_unique<TSV_MotionDetectorAxis>(m_wrapper.URL(), m_wrapper.Port());
        m_detector->CameraNumberSet(m_cameraNumber);
    }
    return *m_detector;
}

std::unique_ptr<TSV_Snapshot> TSV_IPCameraBase::SnapshotGet()
{
    // Holding the lock while the handler runs is what lets GetSnapshotHandlerSet promise that a
    // replaced handler is no longer running.
    const std::lock_guard lock(m_getSnapshotLock);
    return m_onGetSnapshot ? m_onGetSnapshot(*this) : nullptr;
}

void TSV_IPCameraBase::GetSnapshotHandlerSet(TGetSnapshotEvent handler)
{
    const std::lock_guard lock(m_getSnapshotLock);
    // The swap moves the old handler into the parameter, which is destroyed only after the lock is
    // released.
    std::swap(m_onGetSnapshot, handler);
}

void TSV_IPCameraBase::SnapshotQueueSet(TSV_Queue *queue)
{
    m_queue = queue;
    m_manager->CaptureTimerGet().QueueSet(queue);
}

TSV_Queue &TSV_IPCameraBase::SnapshotQueueGet()
{
    if (!m_queue)
        throw Exception(QStringLiteral("Network camera snapshot queue is not assigned"));
    return *m_queue;
}

QString TSV_IPCameraBase::VideoURLGet()
{
    const QString url = IPCameraURLMake(m_wrapper.URL(), m_wrapper.Port(), SV_IPCameraPath::Video);
    const QString parameters = m_list.AxisURLParamsGet();
    // With AxisURLParams "fps=5", the URL ends "/mjpg/video.mjpg?fps=5".
    return parameters.isEmpty() ? url : url + u'?' + parameters;
}

QString TSV_IPCameraBase::PTZURLGet()
{
    return IPCameraURLMake(m_wrapper.URL(), m_wrapper.Port(), SV_IPCameraPath::PTZ);
}

QString TSV_IPCameraBase::SettingsPageURLGet()
{
    return IPCameraURLMake(m_wrapper.URL(), m_wrapper.Port(), SV_IPCameraPath::SettingsPage);
}

bool TSV_IPCameraBase::SameAddress(const QString &url1, int port1, const QString &url2, int port2)
{
    return url1.compare(url2, Qt::CaseInsensitive) == 0 && port1 == port2;
}

void TSV_IPCameraBase::StreamPlay()
{
    m_streamPlay = true;
    StreamUpdate();
}

void TSV_IPCameraBase::StreamStop()
{
    m_streamPlay = false;
    StreamUpdate();
}

void TSV_IPCameraBase::StreamStatusHandlerSet(MjpegReader::StatusHandler handler)
{
    const std::lock_guard lock(m_streamHandlersLock);
    m_onStreamStatus = std::move(handler);
}

void TSV_IPCameraBase::StreamPictureHandlerSet(MjpegReader::PictureHandler handler)
{
    const std::lock_guard lock(m_streamHandlersLock);
    m_onStreamPicture = std::move(handler);
}

bool TSV_IPCameraBase::StreamCapturingPossible() const
{
    const int status = m_reader.status();
    // A reader that is reconnecting while still holding an old picture gives false.
    return (status & MjpegReader::StatusPictures) && !(status & MjpegReader::StatusConnecting);
}

std::unique_ptr<TSV_Snapshot> TSV_IPCameraBase::StreamSnapshotGet()
{
    const QByteArray jpeg = m_reader.currentPicture();
    if (jpeg.isEmpty())
        return nullptr;
    QSize size;
    {
        // Serialises use of the decoder between a timer thread here and the pane's
        // StreamPictureDecode.
        const std::lock_guard lock(m_checkLock);
        const TJPEGDecoder::TVerdict &verdict = PictureCheck(jpeg);
        if (!verdict.Decodes()) {
            PictureDrop(verdict.Text);
            return nullptr;
        }
        // The size is copied out so the lock is released before the snapshot is built.
        size = verdict.Size;
    }
    auto snapshot = std::make_unique<TSV_Snapshot>(m_cameraNumber, DateTimeNow());
    snapshot->LoadDecoded(jpeg, size);
    return snapshot;
}

TJPEGDecoder::TVerdict TSV_IPCameraBase::StreamPictureDecode(const QByteArray &picture, TBGRXFrame &frame,
                                                              const TJPEGDecoder::TFit &fit)
{
    const std::lock_guard lock(m_checkLock);
    const TJPEGDecoder::TVerdict verdict = m_decoder.DecodeFitted(picture, frame, fit);
    // Recording the verdict against these bytes lets a later PictureCheck of the same shared
    // buffer reuse it.
    PictureVerdictSet(picture, verdict);
    return verdict;
}

const TJPEGDecoder::TVerdict &TSV_IPCameraBase::PictureCheck(const QByteArray &picture)
{
    // The reader hands out the same shared bytes until the next picture comes.
    if (picture.constData() != m_checkedPicture.constData() || picture.size() != m_checkedPicture.size())
        PictureVerdictSet(picture, m_decoder.Decode(picture, m_checkFrame));
    return m_checkedVerdict;
}

void TSV_IPCameraBase::PictureVerdictSet(const QByteArray &picture, const TJPEGDecoder::TVerdict &verdict)
{
    // Keeping a reference keeps the buffer alive, so no later picture can reuse its address and
    // look already checked.
    m_checkedPicture = picture;
    m_checkedVerdict = verdict;
}

void TSV_IPCameraBase::PictureDrop(const QString &reason)
{
    // Runs under m_checkLock. The total only grows; the unlogged count resets at each log.
    ++m_dropsTotal;
    ++m_dropsUnlogged;
    m_dropReason = reason;
    const qint64 now = Now();
    // Drops at 0 s, 10 s and 70 s log at 0 s; 10 s is only counted; 70 s logs "2 pictures".
    if (!m_dropsLogged || now - m_dropsLoggedAt >= DropLogIntervalMs)
        DropsLog(now);
}

void TSV_IPCameraBase::DropsLog(qint64 now)
{
    const QString text = m_dropsLogged
        ? QStringLiteral("Network camera %1: %2 pictures not stored in the last minute, they do not decode (%3)")
              .arg(m_wrapper.NameShared(), QString::number(m_dropsUnlogged), m_dropReason)
        : QStringLiteral("Network camera %1: a picture was not stored, it does not decode (%2); "
                         "further ones are counted once a minute")
              .arg(m_wrapper.NameShared(), m_dropReason);
    Log(GlobalLogger(), text, lmtWarning);
    m_dropsLogged = true;
    m_dropsLoggedAt = now;
    m_dropsUnlogged = 0;
}

qint64 TSV_IPCameraBase::Now() const
{
    // The test clock wins when set; a steady clock keeps wall-clock changes from moving the
    // interval.
    if (m_options.clock)
        return m_options.clock();
    return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

TSV_IPCameraStreamState TSV_IPCameraBase::StreamStateGet() const
{
    QString pictureFault;
    {
        const std::lock_guard lock(m_checkLock);
        // Reports a fault only when some picture was checked and its verdict failed.
        if (!m_checkedPicture.isNull() && !m_checkedVerdict.Decodes())
            pictureFault = m_checkedVerdict.Text;
    }
    return IPCameraStreamStateMake(m_reader.status(), m_reader.condition(), pictureFault, m_addressError);
}

int TSV_IPCameraBase::StreamDropCountGet() const
{
    const std::lock_guard lock(m_checkLock);
    return m_dropsTotal;
}

void TSV_IPCameraBase::StreamStateCheck()
{
    {
        const std::lock_guard lock(m_checkLock);
        // Flushes a pending count even when no further drop comes. A lone drop 10 s after a log is
        // reported at the first tick 60 s after that log.
        if (m_dropsUnlogged > 0) {
            const qint64 now = Now();
            if (now - m_dropsLoggedAt >= DropLogIntervalMs)
                DropsLog(now);
        }
    }
    const TSV_IPCameraStreamState state = StreamStateGet();
    using TKind = TSV_IPCameraStreamState::TKind;
    // Idle and connecting states are never logged.
    if (state.Kind == TKind::Idle || state.Kind == TKind::Connecting) {
        // Not a recovery: a fault after a restart is told again.
        if (state.Kind == TKind::Idle)
            m_loggedState = state;
        return;
    }
    if (state.SameAs(m_loggedState)) {
        // Keeps the highest try count so the recovery message can report it.
        m_loggedState.FailedTries = qMax(m_loggedState.FailedTries, state.FailedTries);
        return;
    }
    QString text;
    if (state.FailedGet()) {
        text = QStringLiteral("Network camera %1: %2").arg(m_wrapper.Name(), state.Reason);
        if (!state.Detail.isEmpty() && !state.Reason.contains(state.Detail))
            text += QStringLiteral(" (%1)").arg(state.Detail);
    } else if (m_loggedState.FailedGet()) {
        text = QStringLiteral("Network camera %1: pictures again").arg(m_wrapper.Name());
        if (m_loggedState.FailedTries > 0)
            text += QStringLiteral(" after %1 failed tries").arg(m_loggedState.FailedTries);
    }
    if (!text.isEmpty())
        Log(GlobalLogger(), text, state.FailedGet() ? lmtWarning : lmtMessage);
    // Stored even when nothing was logged, so the next comparison is made against it.
    m_loggedState = state;
}

void TSV_IPCameraBase::StreamUpdate()
{
    // The check that follows records Idle, so a fault after a later restart is logged again.
    if (!m_active && !m_streamPlay) {
        m_reader.stop();
        m_stateTimer.stop();
        m_addressError.clear();
        StreamStateCheck();
        return;
    }
    QByteArray url;
    m_addressError.clear();
    // An invalid address leaves the URL empty; the reason reaches the state through
    // m_addressError.
    try {
        url = VideoURLGet().toUtf8();
    } catch (const ESV_IPCameraAddress &error) {
        m_addressError = error.message();
    }
    m_reader.setSource(url, m_wrapper.UserName(), m_wrapper.Password());
    m_reader.play();
    m_stateTimer.start();
    // Checking at once logs the new state without waiting for the first tick.
    StreamStateCheck();
}

void TSV_IPCameraBase::MotionDetectorUpdate()
{
    const bool enabled = m_active && m_wrapper.MDL_Enabled();
    // Avoids making a detector only to disable it.
    if (!enabled && !m_detector)
        return;
    TSV_MotionDetectorAxis &detector = MotionDetectorGet();
    // The address and credentials are refreshed only when enabling.
    if (enabled) {
        detector.AddressSet(m_wrapper.URL(), m_wrapper.Port());
        detector.CredentialsSet(m_wrapper.UserName(), m_wrapper.Password());
    }
    detector.EnabledSet(enabled);
}
