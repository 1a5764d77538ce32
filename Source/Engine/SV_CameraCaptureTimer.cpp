/*
 * Drives periodic snapshot capture for a camera. A precise timer calls OnTimer, which asks the
 * subclass whether capture is allowed and skips the tick when the queue is full; otherwise
 * CaptureOne gets a snapshot through SnapshotGet and pushes it into the queue. The base holds the
 * mode and the two per-mode intervals, and each change is written to the camera's settings under
 * the key suffix and re-arms the timer through the overridable TimerArm. Losses gather in
 * m_losses, shaped by the optional skip handler, and are logged by Due on ticks and by LossesTell
 * when the timer is switched off, stopped or destroyed.
 */
#include "Source/Engine/SV_CameraCaptureTimer.h"

#include "Source/Base/SV_Logger.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Engine/SV_CameraCaptureManager.h"
#include "Source/Engine/SV_Queue.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace {

constexpr qint64 IntervalMax = std::numeric_limits<qint32>::max();

[[noreturn]] void RangeErrorRaise()
{
    throw ERangeError(QStringLiteral("Range check error"));
}

void IndexCheck(int index)
{
    // Only 0 (continuous) and 1 (on motion) index the interval arrays; anything else throws before
    // an array is touched.
    if (index < 0 || index > 1)
        RangeErrorRaise();
}

// General\Enabled_U from a store of its own.
bool UploadEnabledRead()
{
    // Uses a TSV_Settings of its own, not the camera's store; any std::exception while reading is
    // swallowed and reads as disabled.
    try {
        TSV_Settings settings;
        return settings.ReadBool(SV_General::Section, SV_General::Enabled_U, SV_General::Enabled_UDefault);
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

// TSV_CameraCaptureTimerBase

TSV_CameraCaptureTimerBase::TSV_CameraCaptureTimerBase(bool upload, TSignalThread tickThread)
    : m_timer(std::make_unique<TPreciseTimer>(tickThread)),
      m_defaultIntervals{upload ? SV_Camera::Interval_UDefault : SV_Camera::IntervalDefault,
                         upload ? SV_Camera::MD_Interval_UDefault : SV_Camera::MD_IntervalDefault},
      m_intervals{m_defaultIntervals[0], m_defaultIntervals[1]},
      m_suffix(upload ? QStringLiteral("_U") : QString()),
      m_upload(upload)
{
    // The callback captures this; the destructor clears it before freeing the timer, so no late
    // tick calls back into this object.
    m_timer->OnTimerSet([this](TWaitableThread *) { OnTimer(); });
    // Uses PeriodApply rather than TimerArm, because during construction a derived TimerArm would
    // not run anyway; the period starts as mode 0's default.
    PeriodApply(m_intervals[m_mode]);
}

TSV_CameraCaptureTimerBase::~TSV_CameraCaptureTimerBase()
{
    // Freeing the precise timer stops its thread and closes the timer, which disarms it.
    m_timer->OnTimerSet({});
    m_timer.reset();
    // Runs after the timer is gone, so no tick can add a loss after this final report; the skip
    // handler is still asked with Ended.
    LossesTell();
}

void TSV_CameraCaptureTimerBase::TimerStop()
{
    m_timer->Stop();
    LossesTell();
}

void TSV_CameraCaptureTimerBase::LossesTell()
{
    // Without a handler, nothing is handed back (0); otherwise the skips it still holds are added
    // to the pending losses before the line is built.
    LossLog(m_losses.Pending(m_onSkipped ? m_onSkipped(TSkip::Ended) : 0));
}

void TSV_CameraCaptureTimerBase::ModeCheck(int mode)
{
    if (mode != ModeContinuous && mode != ModeOnMotion)
        RangeErrorRaise();
}

void TSV_CameraCaptureTimerBase::ModeSet(int mode)
{
    ModeCheck(mode);
    if (mode == m_mode)
        return;
    ModeStore(mode);
    ModeWrite();
    TimerArm();
}

void TSV_CameraCaptureTimerBase::ModeWrite()
{
    SettingsWrapperGet().CameraSettings()->IntegerWrite(SV_Camera::Mode + m_suffix, m_mode);
}

qint64 &TSV_CameraCaptureTimerBase::IntervalAt(int index)
{
    IndexCheck(index);
    return m_intervals[index];
}

qint64 TSV_CameraCaptureTimerBase::IntervalGet(int index) const
{
    IndexCheck(index);
    return m_intervals[index];
}

qint64 TSV_CameraCaptureTimerBase::DefaultIntervalGet(int index) const
{
    IndexCheck(index);
    return m_defaultIntervals[index];
}

void TSV_CameraCaptureTimerBase::IntervalSet(int index, qint64 milliseconds)
{
    qint64 &interval = IntervalAt(index);
    if (milliseconds == interval)
        return;
    interval = milliseconds;
    // Index 0 writes Interval and index 1 writes MD_Interval, each with the suffix, e.g.
    // MD_Interval_U for an upload timer. Re-arming when the other mode's interval changed leaves
    // the period as it was.
    SettingsWrapperGet().CameraSettings()->IntegerWrite((index == 0 ? SV_Camera::Interval : SV_Camera::MD_Interval) + m_suffix,
                                                        milliseconds);
    TimerArm();
}

void TSV_CameraCaptureTimerBase::TimerArm()
{
    PeriodApply(m_intervals[m_mode]);
}

void TSV_CameraCaptureTimerBase::PeriodApply(qint64 milliseconds)
{
    m_timer->PeriodSet(milliseconds);
}

void TSV_CameraCaptureTimerBase::OnTimer()
{
    bool skipped = false;
    // Without a queue, or while CanCapture fails, the tick still reports Ticked, so held skips can
    // be handed back and due losses logged.
    if (m_queue && CanCapture()) {
        skipped = m_queue->IsFull();
        if (!skipped)
            CaptureOne();
    }
    // A skip that the handler counts elsewhere (a silent disk's end) or holds is not the camera's
    // loss, or not yet.
    const qint64 own = m_onSkipped ? m_onSkipped(skipped ? TSkip::Skipped : TSkip::Ticked) : qint64(skipped);
    const QString name = SettingsWrapperGet().NameShared();
    if (skipped || own > 0)
        LossLog(m_losses.Lost(TSV_SnapshotLossLog::TLoss::QueueFull, name, own));
    // Due runs on every tick and yields a line only when one is due; LossLog drops empty lines.
    LossLog(m_losses.Due(name));
}

void TSV_CameraCaptureTimerBase::LossLog(const QString &line)
{
    if (!line.isEmpty())
        Log(GlobalLogger(), line, lmtWarning);
}

void TSV_CameraCaptureTimerBase::CaptureOne()
{
    if (!m_queue)
        return;
    std::unique_ptr<TSV_Snapshot> snapshot = SnapshotGet();
    // A null snapshot means no fresh frame; it is recorded as NoFreshFrame and nothing is pushed.
    if (!snapshot) {
        LossLog(m_losses.Lost(TSV_SnapshotLossLog::TLoss::NoFreshFrame, SettingsWrapperGet().NameShared()));
        return;
    }
    if (EmailAlertWanted())
        snapshot->EmailAlertSet(true);
    m_queue->SnapshotPush(std::move(snapshot));
}

void TSV_CameraCaptureTimerBase::DefaultsLoad()
{
    // Each setter writes only on change, so values already at their defaults are not rewritten;
    // the mode goes first so the later re-arms use mode 0.
    ModeSet(ModeContinuous);
    IntervalSet(0, m_defaultIntervals[0]);
    IntervalSet(1, m_defaultIntervals[1]);
    if (m_upload)
        EnabledSet(false);
}

void TSV_CameraCaptureTimerBase::Load()
{
    const TSV_CameraValueList &values = SettingsWrapperGet().CameraSettings()->ValuesGet();
    const QString modeName = SV_Camera::Mode + m_suffix;
    // A missing or non-numeric entry yields mode 0 or the default interval without a warning; only
    // out-of-range numbers are logged.
    ModeSet(StoredModeRead(values.Value(modeName)));
    const QString intervalName = SV_Camera::Interval + m_suffix;
    const QString motionIntervalName = SV_Camera::MD_Interval + m_suffix;
    IntervalSet(0, StoredIntervalRead(intervalName, values.Value(intervalName), 0));
    IntervalSet(1, StoredIntervalRead(motionIntervalName, values.Value(motionIntervalName), 1));
    if (m_upload)
        EnabledSet(UploadEnabledRead());
}

int TSV_CameraCaptureTimerBase::StoredModeRead(const QString &text)
{
    bool number = false;
    const int mode = text.toInt(&number);
    if (!number)
        return ModeContinuous;
    if (mode != ModeContinuous && mode != ModeOnMotion) {
        StoredValueWarn(SV_Camera::Mode + m_suffix,
                        QStringLiteral("value %1 is not a capture mode; the mode is %2")
                                                     .arg(text, QString::number(ModeContinuous)));
        return ModeContinuous;
    }
    return mode;
}

qint64 TSV_CameraCaptureTimerBase::StoredIntervalRead(const QString &name, const QString &text, int index)
{
    const qint64 fallback = m_defaultIntervals[index];
    bool number = false;
    const qint64 interval = text.toLongLong(&number);
    if (!number)
        return fallback;
    // Example: 0 or -5 warn and return the default; 2147483648 exceeds IntervalMax and does the
    // same; 1 and 2147483647 pass.
    if (interval < 1) {
        StoredValueWarn(name, QStringLiteral("value %1 is below 1 ms; the interval is %2 ms")
                                  .arg(text, QString::number(fallback)));
        return fallback;
    }
    if (interval > IntervalMax) {
        StoredValueWarn(name, QStringLiteral("value %1 is above %2 ms; the interval is %3 ms")
                                  .arg(text, QString::number(IntervalMax), QString::number(fallback)));
        return fallback;
    }
    return interval;
}

void TSV_CameraCaptureTimerBase::StoredValueWarn(const QString &name, const QString &problem)
{
    TSV_CameraSettings &cameraSettings = *SettingsWrapperGet().CameraSettings();
    Log(GlobalLogger(),
        QStringLiteral("%1\\%2 %3").arg(TSV_Settings::CameraKeyPath(cameraSettings.IndexGet()), name, problem),
        lmtWarning);
}

void TSV_CameraCaptureTimerBase::EnabledSet(bool on)
{
    // Arming before activation means the first period already reflects the current mode and, for a
    // USB camera, its frame duration.
    if (on)
        TimerArm();
    m_timer->ActiveSet(on);
    if (!on)
        LossesTell();
    // Only upload timers store the switch, under UTEnabled without the suffix; recording timers
    // write nothing here.
    if (m_upload)
        SettingsWrapperGet().CameraSettings()->BoolWrite(SV_Camera::UTEnabled, on);
}

// TSV_CameraCaptureTimer

TSV_CameraCaptureTimer::TSV_CameraCaptureTimer(TSV_CameraCaptureManager &manager)
    : TSV_CameraCaptureTimer(manager, false)
{
}

TSV_CameraCaptureTimer::TSV_CameraCaptureTimer(TSV_CameraCaptureManager &manager, bool upload)
    : TSV_CameraCaptureTimerBase(upload, TSignalThread::Main), m_manager(manager), m_camera(manager.CameraGet())
{
}

TSV_CameraSettingsWrapper &TSV_CameraCaptureTimer::SettingsWrapperGet()
{
    return m_camera.SettingsWrapperGet();
}

void TSV_CameraCaptureTimer::ModeSet(int mode)
{
    std::lock_guard lock(m_camera);
    ModeCheck(mode);
    if (mode == Mode())
        return;
    ModeStore(mode);
    // Recording on motion and e-mail alerts exclude each other.
    if (mode == ModeOnMotion)
        m_camera.EmailAlertsEnabledSet(false);
    // This calls the USB override, so the frame-duration floor applies to the new mode's interval.
    TimerArm();
    m_manager.Update();
    ModeWrite();
}

void TSV_CameraCaptureTimer::IntervalSet(int index, qint64 milliseconds)
{
    // The base IntervalSet calls this class's TimerArm, which takes the same lock again while it
    // is held.
    std::lock_guard lock(m_camera);
    TSV_CameraCaptureTimerBase::IntervalSet(index, milliseconds);
}

bool TSV_CameraCaptureTimer::EmailAlertWanted()
{
    return m_camera.EmailAlertsEnabled() && m_camera.EmailSenderEnabled() && m_camera.EmailAlertMotionDetected();
}

bool TSV_CameraCaptureTimer::CanCapture()
{
    return m_manager.CapturingGet() && m_camera.FrameSkipperPassed();
}

void TSV_CameraCaptureTimer::TimerArm()
{
    std::lock_guard lock(m_camera);
    qint64 period = IntervalGet(Mode());
    // Frame durations are in 100-ns units. Example: a 10 ms interval at duration 333333 gives
    // llround(33.3333) = 33, so the period becomes 33 ms; a 1000 ms interval stays 1000. While the
    // graph is stopped, the interval is used as is.
    if (m_camera.GraphRunning())
        period = std::max(period, qint64(std::llround(double(m_camera.FrameDurationGet()) / 10000.0)));
    PeriodApply(period);
}

void TSV_CameraCaptureTimer::OnTimer()
{
    // CaptureOne, reached from the base OnTimer, locks the camera again inside this lock.
    std::lock_guard lock(m_camera);
    TSV_CameraCaptureTimerBase::OnTimer();
}

std::unique_ptr<TSV_Snapshot> TSV_CameraCaptureTimer::SnapshotGet()
{
    return m_camera.SnapshotGet();
}

void TSV_CameraCaptureTimer::CaptureOne()
{
    std::lock_guard lock(m_camera);
    TSV_CameraCaptureTimerBase::CaptureOne();
}

TSV_CameraCaptureUploadTimer::TSV_CameraCaptureUploadTimer(TSV_CameraCaptureManager &manager)
    : TSV_CameraCaptureTimer(manager, true)
{
}

// TSV_IPCameraCaptureTimer

TSV_IPCameraCaptureTimer::TSV_IPCameraCaptureTimer(TSV_IPCameraCaptureManager &manager)
    : TSV_IPCameraCaptureTimer(manager, false)
{
}

TSV_IPCameraCaptureTimer::TSV_IPCameraCaptureTimer(TSV_IPCameraCaptureManager &manager, bool upload)
    : TSV_CameraCaptureTimerBase(upload, TSignalThread::Own), m_manager(manager)
{
}

TSV_IPCameraCaptureTimer::~TSV_IPCameraCaptureTimer()
{
    // Stops ticks on the timer's own thread before this class's members go; the base destructor
    // later frees the timer and reports losses.
    TimerStop();
}

TSV_CameraSettingsWrapper &TSV_IPCameraCaptureTimer::SettingsWrapperGet()
{
    return m_manager.CameraGet().SettingsWrapperGet();
}

bool TSV_IPCameraCaptureTimer::EmailAlertWanted()
{
    return false;
}

bool TSV_IPCameraCaptureTimer::CanCapture()
{
    return m_manager.CapturingGet();
}

std::unique_ptr<TSV_Snapshot> TSV_IPCameraCaptureTimer::SnapshotGet()
{
    return m_manager.CameraGet().SnapshotGet();
}

TSV_IPCameraCaptureUploadTimer::TSV_IPCameraCaptureUploadTimer(TSV_IPCameraCaptureManager &manager)
    : TSV_IPCameraCaptureTimer(manager, true)
{
}
