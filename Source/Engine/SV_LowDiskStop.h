#pragma once

// The stop of recording for lack of free space on the footage drive. It keeps which cameras the
// free-space rule stopped, so that only those start again once the space is back, and whether the
// stop lasts. The main window's free-space check drives it: Stopped while the free space is below
// the minimum, Resume once it is ResumeMarginMB above it again. A camera that starts while the
// stop lasts (the user's start) or goes away is forgotten: a camera the user keeps stopped stays
// stopped. The beginning and the end of a stop are logged once each. Main thread only; it never
// starts or stops a camera itself, and only compares the cameras it is given.

#include <QList>
#include <QString>

class ISV_CaptureCamera;

class TSV_LowDiskStop
{
public:
    // Megabytes above the minimum that must be free before the stopped cameras start again, so
    // that the pictures they then take do not stop them at the next check; small enough that a
    // small footage disk emptied again is above it.
    static constexpr int ResumeMarginMB = 10;

    bool Active() const { return m_active; }
    // The rule stopped these cameras (the ones that ran) because the drive of root has less than
    // minimumMB free: the stop begins, or goes on with them too.
    void Stopped(const QList<ISV_CaptureCamera *> &cameras, const QString &root, int minimumMB);
    // Whether the rule stopped the camera and it has not started since.
    bool Contains(const ISV_CaptureCamera *camera) const { return m_cameras.contains(camera); }
    void Forget(const ISV_CaptureCamera *camera);
    // The stop ends: the cameras to start again. Nothing while no stop lasts.
    QList<const ISV_CaptureCamera *> Resume();
    // What the user is told while the stop lasts.
    QString ReasonGet() const;

private:
    bool m_active = false;
    QList<const ISV_CaptureCamera *> m_cameras;
    QString m_root;
    int m_minimumMB = 0;
};
