#pragma once

// Whether snapshots can be saved: the writer thread reports each save's outcome per camera, and the
// main window reads the state on its own timer to show it in the panes, a warning and the tray. A
// camera fails once its first failure since its last successful save is SustainedMs old: found by
// the next failed save or by the main window's one-second Check, so a single failure with no save
// after it shows too. A manual snapshot that cannot be saved fails its camera at once, and only a
// manual snapshot of that camera saved later clears that; a timed save clears the timed failure.
// A camera joining the failing ones and each new reason are logged once, naming every failing
// camera; the end of the failures is logged once. A failed save's reason is its system error on its
// folder when it has one: the texts of the save's steps for the same error there are one reason.
// A camera that is not recording is never failing: its stop clears its failures, and the saves
// still queued of it fail unseen until it records again (the writer logs their loss).
//
// Two more causes fail cameras while they last. A disk that does not answer: a call to the disk
// (the writer's, a free-space query) that has neither returned nor had an answer for DiskAnswerMs,
// found by Check, fails every recording camera when it concerns the footage, or the one camera whose
// manual snapshot it writes; it ends when the call returns, the disk answers one of its calls, or
// its owner abandons it (nothing writes there any more), and that end is logged once with how long
// the disk was silent and the snapshots skipped meanwhile (since its last answer).
//
// Each skip is counted once in the log. One made while a call that holds up its camera is under
// way is held: if the call falls silent, its silence counts it; if the disk answers the call first,
// the call returns, or the camera stops, it is handed back to the camera's own loss lines
// (SkipsHandBack). One made while no call holds up its camera is the camera's own at once.
//
// A disk slower than the cameras: a recording camera that skipped a snapshot for a full queue, not
// while a silent disk holds it up, fails at once, until it has skipped none for SkipWindowMs; its
// text counts the snapshots skipped in that window and changes with the count, which neither logs
// again nor counts as a new reason (the state tells it apart: `skipping`). Any other reason is told
// before that one.
//
// Owned by the controller; the writer never waits on the main thread: every side takes the unit's
// own lock for a few field copies only, never across a call to the disk.

#include <QList>
#include <QString>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

class TSV_SaveFailures
{
public:
    // Milliseconds of a monotonic clock; replaced in tests.
    using TClock = std::function<qint64()>;

    static constexpr qint64 SustainedMs = 5000;
    static constexpr qint64 DiskAnswerMs = 10000;
    static constexpr qint64 SkipWindowMs = 60000;
    // A call to the disk that every recording camera waits on (the footage's).
    static constexpr int AllCameras = -1;

    struct TState
    {
        // The cameras whose saves fail, by number in ascending order; none while saving works.
        QList<int> cameras;
        // The folder the last failure of a failing camera concerned, and what the user is told of it.
        QString folder;
        QString text;
        // The failing cameras only skip snapshots for a full queue: the text tells how many, and
        // changes with the count.
        bool skipping = false;
        // No recording camera's pictures are stored: each fails its timed saves, or the footage's
        // disk does not answer.
        bool storedNone = false;

        bool Failing() const { return !cameras.isEmpty(); }
    };

    explicit TSV_SaveFailures(TClock clock = {});
    // A silence still under way is logged as over with what it counted: nothing writes any more.
    ~TSV_SaveFailures();
    TSV_SaveFailures(const TSV_SaveFailures &) = delete;
    TSV_SaveFailures &operator=(const TSV_SaveFailures &) = delete;

    // Before the writer runs, or from a test while it idles.
    void ClockSet(TClock clock);

    // Writer thread. manual: the snapshot was taken by the user; error: the system error (errno) the
    // text tells, 0 when none.
    void Failed(int cameraNumber, const QString &folder, const QString &text, bool manual = false, int error = 0);
    void Succeeded(int cameraNumber, bool manual = false);

    // Main thread: the camera started or stopped recording (a camera that goes stops).
    void CameraCapturingSet(int cameraNumber, bool capturing);

    // Any thread: a call to the disk that holds folder begins, for every recording camera
    // (AllCameras) or for a manual snapshot of the camera given; the number to tell its answers and
    // its end by. Allocates nothing once as many calls were under way at a time before.
    int DiskCallBegin(const QString &folder, int cameraNumber = AllCameras);
    // Any thread: the disk answered one of the call's calls, and it goes on.
    void DiskCallAnswered(int call);
    // Any thread: the call has returned.
    void DiskCallEnd(int call);
    // Main thread: the call's owner has given it up and nothing writes to its folder any more; it
    // ends as if it had returned, and a silence it showed is logged as over for that reason.
    void DiskCallAbandon(int call);
    // Any thread: whether the call (under way) was found silent by a Check.
    bool DiskCallSilent(int call) const;
    // Main thread, before Check: a call to the footage's disk that its owner tells only as under way
    // on a folder since a time (sinceMs, on any clock; -1: none under way), as a free-space query's
    // worker does. It counts as a call of its own from the first follow that sees it under way until
    // one sees it no more; one on a folder that is not `root` (the footage root in use) then ends as
    // abandoned (DiskCallAbandon): the user chose another root.
    void DiskCallFollow(const QString &folder, qint64 sinceMs, const QString &root);

    // Any thread (a capture timer's): the camera skipped a snapshot because the queue was full.
    // False when the skip is the camera's own loss; true when a silent disk holds the camera up (the
    // end of the silence counts it) or a call under way does (held until the call falls silent or
    // answers). Allocates nothing once the camera recorded or skipped before.
    bool SnapshotSkipped(int cameraNumber);
    // Any thread (a capture timer's): takes the camera's held skips handed back to it, and with all
    // (the camera stops, goes or Kivo closes) those still held too: the camera's own losses. Takes
    // no lock while no skip is handed back to any camera and all is false.
    qint64 SkipsHandBack(int cameraNumber, bool all);

    // Main thread, once a second: fails the cameras whose first failure is SustainedMs old or whose
    // disk has not answered for DiskAnswerMs, and counts the skipped snapshots again.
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
        int error = 0;
        // Orders the failures: the state tells the latest reason.
        quint64 order = 0;
    };
    // A camera's timed and manual saves fail and clear apart.
    using TKey = std::pair<int, bool>;
    struct TDiskCall
    {
        bool used = false;
        QString folder;
        int camera = AllCameras;
        // Its beginning or its last answer; the snapshots skipped since it was found silent.
        qint64 since = 0;
        qint64 skipped = 0;
        // Not 0 once it has not answered for DiskAnswerMs: orders it among the failures.
        quint64 order = 0;
        // It failed a camera: its end is logged.
        bool shown = false;
    };

    // A camera's skips: held, and handed back.
    struct TSkips
    {
        qint64 held = 0;
        qint64 handedBack = 0;
    };

    // With the lock held: marks the failures that are old enough, then publishes and logs the state.
    void StateUpdate();
    void ChangeLog();
    // How a call's silence ends: one of its calls answered (it goes on), it returned, or its owner
    // gave it up.
    enum class TCallEnd { Answered, Returned, Abandoned };
    void DiskCallReturned(int call, TCallEnd end);
    // With the lock held: the call answered, returned or was abandoned; a silence that failed
    // cameras is logged.
    void DiskSilenceEnd(TDiskCall &call, qint64 now, bool abandoned);
    // Whether the call holds up the camera's snapshots; the silent one found first that does, or null.
    bool Covers(const TDiskCall &call, int cameraNumber) const;
    TDiskCall *StallingCall(int cameraNumber);
    // The call fell silent: the snapshots skipped since its last answer are its own, no slow disk's;
    // the skips held of the cameras it holds up are counted in it.
    void SkipsForget(TDiskCall &call);
    // With the lock held: the call answered, returned or was given up before it was found silent, or
    // the camera stopped: the held skips of the cameras it holds up (or of the camera) are theirs.
    void HeldHandBack(const TDiskCall &call);
    void HeldHandBack(int cameraNumber);
    void HeldHandBack(TSkips &skips);
    qint64 SkippedInWindow(qint64 now) const;

    mutable std::mutex m_lock;
    TClock m_clock;
    // The failures since the last successful save, by camera and kind.
    std::map<TKey, TFailure> m_failing;
    // The cameras stopped since they last recorded, and those recording.
    std::set<int> m_stopped;
    std::set<int> m_recording;
    std::vector<TDiskCall> m_calls;
    // The followed call (main thread only): its number among the calls, -1 while none; its start
    // and folder.
    int m_followedCall = -1;
    qint64 m_followedSinceMs = -1;
    QString m_followedFolder;
    // Per camera, the skips held while a call that holds it up is under way, and those handed back
    // to it (not taken yet; all cameras' in m_handedBack).
    std::map<int, TSkips> m_skips;
    std::atomic<qint64> m_handedBack{0};
    // Each skipping camera's last skip that no silent disk explains;
    // those skips per second of the window and the second before it (by second modulo their count).
    std::map<int, qint64> m_lastSkips;
    static constexpr std::size_t SkipSeconds = std::size_t(SkipWindowMs / 1000) + 1;
    std::array<qint64, SkipSeconds> m_skipSecond{};
    std::array<qint64, SkipSeconds> m_skipCount{};
    quint64 m_order = 0;
    TState m_state;
    // What the state's failure is, without a count that changes while it lasts: the log tells a
    // new one only.
    QString m_cause;
    QString m_loggedCause;
    QList<int> m_loggedCameras;
    std::atomic<quint64> m_changes{0};
    std::atomic<int> m_failures{0};
};
