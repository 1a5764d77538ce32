#pragma once

// Whether snapshots can be saved: the writer thread reports each save's outcome per camera, and the
// main window reads the state on its own timer to show it in the panes, a warning and the tray. A
// camera fails once its first failure since its last successful save is SustainedMs old: found by
// the next failed save or by the main window's one-second Check, so a single failure with no save
// after it shows too. A manual snapshot that cannot be saved fails its camera at once, and only a
// manual snapshot of that camera saved later clears that; a timed save clears the timed failure.
// A camera joining the failing ones and each new reason are logged once, naming every failing
// camera; the end of the failures is logged once. A camera that is not recording is never failing:
// its stop clears its failures, and the saves still queued of it fail unseen until it records again
// (the writer logs their loss).
// Owned by the controller; the writer never waits on the main thread: both sides take the unit's own
// lock for a few field copies only.

#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <utility>

class TSV_SaveFailures
{
public:
    // Milliseconds of a monotonic clock; replaced in tests.
    using TClock = std::function<qint64()>;

    static constexpr qint64 SustainedMs = 5000;

    struct TState
    {
        // The cameras whose saves fail, by number in ascending order; none while saving works.
        QList<int> cameras;
        // The folder the last failure of a failing camera concerned, and what the user is told of it.
        QString folder;
        QString text;

        bool Failing() const { return !cameras.isEmpty(); }
    };

    explicit TSV_SaveFailures(TClock clock = {});

    // Before the writer runs, or from a test while it idles.
    void ClockSet(TClock clock);

    // Writer thread. manual: the snapshot was taken by the user.
    void Failed(int cameraNumber, const QString &folder, const QString &text, bool manual = false);
    void Succeeded(int cameraNumber, bool manual = false);

    // Main thread: the camera started or stopped recording.
    void CameraCapturingSet(int cameraNumber, bool capturing);

    // Main thread, once a second: fails the cameras whose first failure is SustainedMs old.
    void Check();

    // Any thread.
    TState StateGet() const;
    // Goes up at each change of the state: the main window reads the state only then.
    quint64 ChangeCountGet() const { return m_changes.load(); }
    // Whether a failed save is not yet followed by a successful one of its camera and kind, failing
    // or not yet (any thread).
    bool FailedAny() const;
    // Failed calls so far (tests wait for them).
    int FailureCountGet() const { return m_failures.load(); }

private:
    struct TFailure
    {
        qint64 since = 0;
        // Failing: older than SustainedMs, or a manual snapshot's.
        bool sustained = false;
        QString folder;
        QString text;
        // Orders the failures: the state tells the latest reason.
        quint64 order = 0;
    };
    // A camera's timed and manual saves fail and clear apart.
    using TKey = std::pair<int, bool>;

    // With the lock held: marks the failures that are old enough, then publishes and logs the state.
    void StateUpdate();
    void ChangeLog();

    mutable std::mutex m_lock;
    TClock m_clock;
    // The failures since the last successful save, by camera and kind.
    std::map<TKey, TFailure> m_failing;
    // The cameras stopped since they last recorded.
    std::set<int> m_stopped;
    quint64 m_order = 0;
    TState m_state;
    QString m_loggedText;
    QList<int> m_loggedCameras;
    std::atomic<quint64> m_changes{0};
    std::atomic<int> m_failures{0};
};
