#pragma once

// The stop of recording for lack of free space on the footage drive. It keeps which cameras the
// free-space rule stopped, so that only those start again once the space is back, and whether the
// stop lasts. The main window's free-space check drives it: Stopped while the free space is below
// the minimum, SpaceEnough at each check where it is not, Resume once SpaceEnough says the space
// has stayed ResumeMarginMB above the minimum for ResumeHoldMs. A camera that starts while the
// stop lasts (the user's start) or goes away is forgotten: a camera the user keeps stopped stays
// stopped. The beginning and the end of a stop are logged once each, and cameras joining a stop
// that lasts with the new count; a stop that begins within FlapWindowMs of the last restart (a
// disk whose free space swings around the minimum) logs nothing of its own but is counted, and
// the count is logged once the run ends: when recording has gone on for FlapWindowMs, when such a
// stop outlasts FlapWindowMs, or when this goes. Main thread only; it never starts or stops a
// camera itself, and only compares the cameras it is given.

#include <QList>
#include <QString>

#include <functional>

class ISV_CaptureCamera;

class TSV_LowDiskStop
{
public:
    // Milliseconds of a monotonic clock.
    using TClock = std::function<qint64()>;

    // Megabytes above the minimum that must be free before the stopped cameras start again, so
    // that the pictures they then take do not stop them at the next check; small enough that a
    // small footage disk emptied again is above it.
    static constexpr int ResumeMarginMB = 10;
    // How long the space must stay back, at every check, before the stopped cameras start again.
    static constexpr qint64 ResumeHoldMs = 10000;
    // A stop that begins this soon after the last restart belongs to a run of swings.
    static constexpr qint64 FlapWindowMs = 60000;

    // clock none: the steady clock.
    explicit TSV_LowDiskStop(TClock clock = TClock());
    // Logs the count of a run of swings not logged yet.
    ~TSV_LowDiskStop();
    TSV_LowDiskStop(const TSV_LowDiskStop &) = delete;
    TSV_LowDiskStop &operator=(const TSV_LowDiskStop &) = delete;

    // For tests: the clock from now on.
    void ClockSet(TClock clock);

    bool Active() const { return m_active; }
    // The rule stopped these cameras (the ones that ran) because the drive of root has less than
    // minimumMB free: the stop begins, or goes on with them too.
    void Stopped(const QList<ISV_CaptureCamera *> &cameras, const QString &root, int minimumMB);
    // A check found enough free space (while a stop lasts: by ResumeMarginMB more). True when a
    // stop lasts and the space has been back at every check since ResumeHoldMs ago: the owner then
    // ends the stop with Resume.
    bool SpaceEnough();
    // The stop that lasts began within FlapWindowMs of the last restart.
    bool Swinging() const { return m_active && m_swingStop; }
    // Whether the rule stopped the camera and it has not started since.
    bool Contains(const ISV_CaptureCamera *camera) const { return m_cameras.contains(camera); }
    void Forget(const ISV_CaptureCamera *camera);
    // The stop ends: the cameras to start again. Nothing while no stop lasts.
    QList<const ISV_CaptureCamera *> Resume();
    // What the user is told while the stop lasts.
    QString ReasonGet() const;

private:
    void BeginLog(int cameraCount) const;
    // The count of the run of swings, once.
    void SwingsLog();

    TClock m_clock;
    bool m_active = false;
    QList<const ISV_CaptureCamera *> m_cameras;
    QString m_root;
    int m_minimumMB = 0;
    // When the stop began, when the space was first back without a check since that found it short
    // (-1: not back), and when recording last went on again (-1: never).
    qint64 m_stopSince = 0;
    qint64 m_backSince = -1;
    qint64 m_resumedAt = -1;
    // Stops of the run of swings that logged nothing of their own; the stop that lasts is one of them.
    int m_swings = 0;
    bool m_swingStop = false;
};
