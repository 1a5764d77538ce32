#pragma once

// Whether snapshots can be saved: the writer thread reports each save's outcome per camera, and the
// main window reads the state on its own timer to show it in the panes, a warning and the tray. A
// camera fails when a save of it fails SustainedMs or more after its first failure since its last
// successful save; its next successful save clears it. Each change between "saving works" and "saving fails" (and a new
// reason while failing) is logged once. Owned by the controller; the writer never waits on the main
// thread: both sides take the unit's own lock for a few field copies only.

#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>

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
        // The folder the last failure concerned, and what the user is told of it.
        QString folder;
        QString text;

        bool Failing() const { return !cameras.isEmpty(); }
    };

    explicit TSV_SaveFailures(TClock clock = {});

    // Before the writer runs, or from a test while it idles.
    void ClockSet(TClock clock);

    // Writer thread.
    void Failed(int cameraNumber, const QString &folder, const QString &text);
    void Succeeded(int cameraNumber);

    // Any thread.
    TState StateGet() const;
    // Goes up at each change of the state: the main window reads the state only then.
    quint64 ChangeCountGet() const { return m_changes.load(); }
    // Failed calls so far (tests wait for them).
    int FailureCountGet() const { return m_failures.load(); }

private:
    // With the lock held: logs a change between working and failing, or a new reason.
    void ChangeLog();

    mutable std::mutex m_lock;
    TClock m_clock;
    // The first failure of each camera since its last successful save.
    std::map<int, qint64> m_failingSince;
    TState m_state;
    QString m_loggedText;
    std::atomic<quint64> m_changes{0};
    std::atomic<int> m_failures{0};
};
