#pragma once

#include "Source/Engine/SV_CaptureCamera.h"
#include "Source/Engine/SV_SnapshotLossLog.h"
#include "xuLib/Common/Timers.h"

#include <QString>

#include <functional>
#include <memory>

class TSV_CameraCaptureManager;
class TSV_IPCameraCaptureManager;
class TSV_CameraSettingsWrapper;
class TSV_Queue;

// A camera's capture timer: a precise timer whose tick takes a snapshot of the camera and pushes it
// into the timer's queue while the camera's capture manager says the camera is capturing. A USB
// camera's timer ticks on the main thread, a network camera's on the timer's own thread. The
// recording timer feeds the snapshot queue; the upload timer (key suffix "_U") feeds the upload
// queue. Each ticks at the interval of its mode: 0 continuous ("Interval"), 1 on motion
// ("MD_Interval"). The camera's capture manager owns its timers; the queue is the controller's.
//
// Stored values are the camera's own: a mode other than 0 or 1 reads as 0, an interval that is no
// number, below 1 ms or above 2147483647 ms reads as its default (each out-of-range value is logged
// to the program log). A tick that throws is logged by the precise timer and the timer keeps ticking.
class TSV_CameraCaptureTimerBase
{
public:
    static constexpr int ModeContinuous = 0;
    static constexpr int ModeOnMotion = 1;

    // What the skip handler is told: a snapshot skipped because the queue was full, a tick that
    // skipped none, or the end of the camera's losses (LossesTell).
    enum class TSkip { Skipped, Ticked, Ended };
    // Returns how many skips the camera's losses count now: a skip that the handler counts elsewhere
    // or holds for now is not counted, until the handler hands it back (at a later call; at Ended it
    // hands back every skip it still holds).
    using TSkipHandler = std::function<qint64(TSkip)>;

    virtual ~TSV_CameraCaptureTimerBase();

    TSV_CameraCaptureTimerBase(const TSV_CameraCaptureTimerBase &) = delete;
    TSV_CameraCaptureTimerBase &operator=(const TSV_CameraCaptureTimerBase &) = delete;

    virtual TSV_CameraSettingsWrapper &SettingsWrapperGet() = 0;
    // Nothing when unchanged; else stores the mode, writes "Mode"+suffix and re-arms. A mode other
    // than 0 or 1 raises ERangeError.
    virtual void ModeSet(int mode);
    // Nothing when unchanged; else stores the interval of mode `index` (0 or 1, else ERangeError),
    // writes "Interval"+suffix or "MD_Interval"+suffix and re-arms.
    virtual void IntervalSet(int index, qint64 milliseconds);
    // Whether the next snapshot is marked for an e-mail alert.
    virtual bool EmailAlertWanted() = 0;
    virtual bool CanCapture() = 0;
    // Sets the timer's period to the interval of the current mode.
    virtual void TimerArm();
    // The tick: captures one snapshot when the timer has a queue, `CanCapture` holds and the queue
    // is not full (a full queue skips the tick without taking a snapshot), and tells the skip
    // handler. Snapshots lost so (those the skip handler counts as the camera's) and by CaptureOne
    // finding no frame are counted and logged at most once a minute (LossesGet), also while the
    // camera does not capture (LossesTell).
    virtual void OnTimer();
    // A new snapshot, or null.
    virtual std::unique_ptr<TSV_Snapshot> SnapshotGet() = 0;
    // Mode 0 and the default intervals; an upload timer is switched off.
    virtual void DefaultsLoad();
    // The stored mode and intervals; an upload timer is then switched on or off by the program value
    // General\"Enabled_U" (read from a store of its own; any failure reads false).
    virtual void Load();
    // Takes a snapshot, marks it when `EmailAlertWanted`, and pushes it into the queue; no
    // snapshot (no fresh frame) counts as a loss.
    virtual void CaptureOne();

    int Mode() const { return m_mode; }
    qint64 IntervalGet(int index) const;
    qint64 DefaultIntervalGet(int index) const;
    bool Upload() const { return m_upload; }
    const QString &KeySuffix() const { return m_suffix; }

    // Switches the timer on (armed first) or off; an upload timer also writes "UTEnabled" as
    // "True" or "False" each time.
    void EnabledSet(bool on);
    bool Enabled() const { return m_timer->Active(); }
    // No tick after this; the timer's thread ends without being waited for, a tick running on it is
    // (TPreciseTimer::Stop).
    void TimerStop();
    // Not owned; without a queue the timer captures nothing.
    TSV_Queue *QueueGet() const { return m_queue; }
    void QueueSet(TSV_Queue *queue) { m_queue = queue; }
    // Called on the tick's thread at each tick, and by LossesTell (also at the timer's end: what it
    // uses outlives the timer, or it is reset before); without one every skip is the camera's loss.
    // Set on the tick's thread or before the timer first ticks.
    void SkippedHandlerSet(TSkipHandler handler) { m_onSkipped = std::move(handler); }
    const TPreciseTimer &Timer() const { return *m_timer; }
    const TSV_SnapshotLossLog &LossesGet() const { return m_losses; }
    // Logs the losses not logged yet (with the skips the handler hands back at Ended), whenever the
    // last line was: the camera stops, goes or Kivo closes (switching the timer off, stopping or
    // freeing it does so too).
    void LossesTell();

protected:
    // Armed with the default interval of mode 0 and not running. An upload timer takes the suffix
    // "_U" and ticks by default every 60000 ms in mode 0. The tick runs on the main thread, or with
    // `TSignalThread::Own` on the timer's thread.
    TSV_CameraCaptureTimerBase(bool upload, TSignalThread tickThread);

    static void ModeCheck(int mode);
    void ModeStore(int mode) { m_mode = quint8(mode); }
    void ModeWrite();
    void PeriodApply(qint64 milliseconds);

private:
    qint64 &IntervalAt(int index);
    int StoredModeRead(const QString &text);
    qint64 StoredIntervalRead(const QString &name, const QString &text, int index);
    void StoredValueWarn(const QString &name, const QString &problem);
    static void LossLog(const QString &line);

    std::unique_ptr<TPreciseTimer> m_timer;
    TSV_Queue *m_queue = nullptr;
    TSkipHandler m_onSkipped;
    TSV_SnapshotLossLog m_losses;
    qint64 m_defaultIntervals[2];
    quint8 m_mode = ModeContinuous;
    qint64 m_intervals[2];
    QString m_suffix;
    bool m_upload;
};

// A USB camera's recording timer. It never ticks faster than the camera delivers frames: while the
// graph runs, its period is at least the camera's frame duration. Mode, interval, tick and capture
// run under the camera's lock. Captures while the manager is capturing and the frame skipper has
// passed; marks a snapshot for an e-mail alert while the camera's alerts are on, the e-mail sender
// is enabled and the e-mail-alert detector sees motion. Switching to mode 1 switches the camera's
// e-mail alerts off and updates the manager.
class TSV_CameraCaptureTimer : public TSV_CameraCaptureTimerBase
{
public:
    // The manager and its camera outlive the timer.
    explicit TSV_CameraCaptureTimer(TSV_CameraCaptureManager &manager);

    TSV_CameraSettingsWrapper &SettingsWrapperGet() override;
    void ModeSet(int mode) override;
    void IntervalSet(int index, qint64 milliseconds) override;
    bool EmailAlertWanted() override;
    bool CanCapture() override;
    void TimerArm() override;
    void OnTimer() override;
    std::unique_ptr<TSV_Snapshot> SnapshotGet() override;
    void CaptureOne() override;

protected:
    TSV_CameraCaptureTimer(TSV_CameraCaptureManager &manager, bool upload);

private:
    TSV_CameraCaptureManager &m_manager;
    ISV_USBCaptureCamera &m_camera;
};

// A USB camera's upload timer.
class TSV_CameraCaptureUploadTimer final : public TSV_CameraCaptureTimer
{
public:
    explicit TSV_CameraCaptureUploadTimer(TSV_CameraCaptureManager &manager);
};

// A network camera's recording timer: captures while the manager is capturing; its snapshots are
// never marked for e-mail alerts. It ticks on its own thread: the manager's answer, the camera's
// snapshot and the queue may be asked from there.
class TSV_IPCameraCaptureTimer : public TSV_CameraCaptureTimerBase
{
public:
    // The manager and its camera outlive the timer.
    explicit TSV_IPCameraCaptureTimer(TSV_IPCameraCaptureManager &manager);
    // Stops the timer first: a tick on its thread calls this kind's overrides.
    ~TSV_IPCameraCaptureTimer() override;

    TSV_CameraSettingsWrapper &SettingsWrapperGet() override;
    bool EmailAlertWanted() override;
    bool CanCapture() override;
    std::unique_ptr<TSV_Snapshot> SnapshotGet() override;

protected:
    TSV_IPCameraCaptureTimer(TSV_IPCameraCaptureManager &manager, bool upload);

private:
    TSV_IPCameraCaptureManager &m_manager;
};

// A network camera's upload timer (given no queue, it captures nothing).
class TSV_IPCameraCaptureUploadTimer final : public TSV_IPCameraCaptureTimer
{
public:
    explicit TSV_IPCameraCaptureUploadTimer(TSV_IPCameraCaptureManager &manager);
};
