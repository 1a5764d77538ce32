#pragma once

// The controller's workers on the back half of a snapshot's road: each drains one queue on a thread
// of its own, waking on the queue's "not empty" event, which also wakes it when it is told to end or
// to drain (an idle worker does not wake otherwise). The processor turns snapshots into JPEG images
// for the image queue; the writer hands images to the footage store. A worker frees every item it takes out, also when handling it
// fails, and survives anything thrown: the failure goes to `ExceptionHandle` and the loop goes on.
// A worker told to drain (an orderly close) goes on until its queue is empty and nothing more can
// come, or until its bound has run out; it finishes the item under way (the writer: it starts no
// sync past the bound and leaves what its batch under way has not made durable on the disk for the
// next start), and leaves what is still queued to its owner to count.
//
// Owned by the controller, which starts each worker after making it and terminates and joins all of
// them before it frees the queues, the catalogue's e-mail sink or anything else a worker touches;
// the one exception is a worker still in a call to the disk past the close's bound, which is given
// up (TThread::GiveUp) instead: it is kept for the process's life and touches nothing but itself
// from then on. Workers never wait on the main thread. Outside input: none (items come from the
// capture timers).

#include "Platform/Threads/Thread.h"
#include "Platform/Runtime/Exception.h"
#include "Source/Footage/SV_Catalogue.h"
#include "xuLib/Common/DurableFiles.h"
#include "xuLib/Common/LoggerExt.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class TSV_Queue;
class TSV_SaveFailures;
class TSV_SnapshotImage;
class TSV_SnapshotImageQueue;
class TSV_SnapshotQueue;

// What an orderly close did with the snapshots it had to store (those queued, and the writer's
// batch under way): stored while it lasted; left on the disk not durable, under their temporary
// names, for the next start's recovery; and never written (still queued at its end, or not written
// by the bound). A failed save is logged as it happens and counted in none of these.
struct TSV_CloseCounts
{
    int stored = 0;
    int left = 0;
    int unwritten = 0;

    bool Any() const { return stored > 0 || left > 0 || unwritten > 0; }
    // "3 snapshots stored, 16 left for the next start to recover, 17 never written".
    QString CountsText() const;
    // The log line: "Closing: " and the counts.
    QString Text() const;
    // An error when any was never written, a warning when any was left, else a message.
    TLogMessageType LogType() const;
};

class TSV_ControllerThread : public TThread
{
public:
    // The longest wait on the queue's event while draining, so that the end comes soon after the
    // upstream worker's.
    static constexpr quint32 DrainWaitTimeout = 20;

    // Called on the worker's thread while it drains.
    using TCondition = std::function<bool()>;

    ~TSV_ControllerThread() override;

    // Lets the worker end once its queue is empty and `upstreamEnded` holds (no item comes any more;
    // none: at once), or once `expired` holds (called from any thread; once it holds it keeps
    // holding). Main thread, once, before the worker is waited for.
    void Drain(TCondition expired, TCondition upstreamEnded = {});

protected:
    // The queue outlives the worker.
    explicit TSV_ControllerThread(TSV_Queue &queue);

    // Waits on the queue's event and handles one item per signal until terminated.
    void Execute() override;
    void TerminatedSet() override;
    // Handles one item of the queue (the queue may be empty by now).
    virtual void ItemProcess() = 0;
    // A failure of one wait or item; nothing here.
    virtual void ExceptionHandle(const Exception &error);
    // Terminates the worker and waits for it: the final kinds call it in their destructors.
    void Stop();
    bool Draining() const { return m_draining.load(std::memory_order_acquire); }
    // Draining and the bound has run out.
    bool Expired() const { return Draining() && m_expired(); }

private:
    bool Drained();

    TSV_Queue &m_queue;
    TCondition m_expired;
    TCondition m_upstreamEnded;
    std::atomic<bool> m_draining{false};
};

// Snapshot queue -> image queue. A snapshot other than a manual one waits at the head of its queue
// while the image queue is full; a manual one passes and goes to the head of the image queue.
class TSV_QueueProcessor final : public TSV_ControllerThread
{
public:
    // The pause before a held-back snapshot is looked at again (its event stays signalled).
    static constexpr int HoldBackPauseMs = 10;

    // Both queues outlive the worker.
    TSV_QueueProcessor(TSV_SnapshotQueue &queue, TSV_SnapshotImageQueue &imageQueue);
    ~TSV_QueueProcessor() override;

protected:
    void ItemProcess() override;

private:
    TSV_SnapshotQueue &m_queue;
    TSV_SnapshotImageQueue &m_imageQueue;
};

// Image queue -> footage store. Each wake takes what the queue holds (BatchMax at most, gathered for up to
// CommitIntervalMs after the last commit; while draining DrainBatchMax at most, not gathered) and commits
// it as one batch: every file is written under a temporary name, each file's own data is synced (on
// whatever file system it lies), each reaches its name, each folder that got a name is synced, and only
// then does a snapshot count as saved and go on (the e-mail alert decision of
// `TSV_Catalogue::SnapshotSaved` follows). The dated folders are made below the root, the root never.
// Stored footage is never replaced: a taken name moves on to the next free millisecond
// (`TSV_Catalogue::ImagePathNext`), and the snapshot goes on with the path it took. A folder that cannot be
// synced fails its snapshots (their names are taken back); one stored all the same (the name could not be
// taken back) counts as saved, is logged and not handed on. Each outcome goes to the save failure state,
// which the main window shows; a failed save loses its image, and the failures are also logged to the
// program log, the first at once and then at most one line a minute, which counts the failures it stands
// for; the counts not yet told are logged when the last failing save is followed by a successful one, and
// when the writer goes. Once the close has begun (CloseBegin, or the drain) a batch commits in rounds of one
// helpers' round of files each (TNewFileBatch::HurrySet), the batch under way too, so that on a slow disk
// files reach their names steadily while the bound lasts. Once a drain's bound has run out the writer
// takes and writes no image and starts no sync: the files of its batch under way that are not durable by
// then stay on the disk (under their temporary names) for the next start's recovery, neither failed nor
// handed on; those of its earlier rounds are stored.
//
// A disk that stops answering holds the writer in a call that it cannot report from: so while it writes and
// commits a batch (until its clear), the writer tells the failure state of a call to the disk for each
// folder the batch writes to (TSV_SaveFailures::DiskCallBegin: for every recording camera, and for the camera
// of each manual snapshot), and of an answer each time a file is written or a write-back, sync, rename or
// link returns, on its own thread or a helper's; the state finds the disk silent on the main thread's check.
// Once given up (TThread::GiveUp, as the close does; GiveUpHeld when a footage folder changed while the
// disk held it, which also abandons its calls in the state) it tells the state nothing more.
class TSV_QueueWriter final : public TSV_ControllerThread
{
public:
    // What a writer given up held: the counts of its batch under way (CloseCountsGet), and the
    // folders it wrote to: footage roots, and manual-snapshot folders (the parents of its albums).
    struct TGivenUp
    {
        TSV_CloseCounts counts;
        QStringList roots;
        QStringList snapshots;
    };

    // Milliseconds of a monotonic clock; replaced in tests.
    using TClock = std::function<qint64()>;

    static constexpr qint64 FailureLogIntervalMs = 60000;
    static constexpr int BatchMax = 64;
    // Images gather this long after a commit starts before the next one (unless BatchMax are
    // waiting): the syncs of a batch share the file system's journal commits, which costs less than
    // a commit per file (measured on ext4: about a quarter of the CPU per file at 8 files).
    static constexpr int CommitIntervalMs = 200;
    // While draining: smaller batches are handed on sooner (on a disk that takes 1.5 s per file sync,
    // 16 files take 4 rounds of about 1.5 s each with the batch's helpers).
    static constexpr int DrainBatchMax = 16;

    // What became of the snapshots since the drain began (see TSV_CloseCounts; any thread): the
    // batch under way counts as if the process ended now (its files stored so far as stored, its
    // other written files as left, the rest as not written); what the queues hold is not counted here.
    TSV_CloseCounts CloseCountsGet() const;
    // The close has begun (any thread; the drain counts as its beginning too): the batch under way
    // and every later one reach their names a helpers' round of files at a time, so that a slow disk
    // stores some steadily instead of spending the close's bound on one batch's syncs.
    void CloseBegin();

    // Main thread: whether a batch under way waits on a disk that the failure state found silent
    // (its calls have not answered for TSV_SaveFailures::DiskAnswerMs) and writes to a folder that
    // `gone` holds for. Never waits on the disk.
    bool HeldOn(const std::function<bool(const QString &folder)> &gone);
    // Main thread: gives the writer up (TThread::GiveUp): it is kept for the process's life, its
    // batch's files not durable stay where they lie for the next start's recovery, and the failure
    // state's calls it had under way are abandoned. Returns what it held.
    static TGivenUp GiveUpHeld(std::unique_ptr<TSV_QueueWriter> writer);

    // The queue, the catalogue and the failure state outlive the worker; so do the calls that make
    // the files durable (null: the system's).
    TSV_QueueWriter(TSV_SnapshotImageQueue &queue, TSV_Catalogue &catalogue, TSV_SaveFailures &failures,
                    TClock clock = {}, const TDurableCalls *durableCalls = nullptr);
    ~TSV_QueueWriter() override;

protected:
    void ItemProcess() override;
    void ExceptionHandle(const Exception &error) override;

private:
    // These run with the outside lock held (FailureCountsLog also in the destructor).
    // error: the system error the text tells, 0 when none.
    void ItemFailed(const TSV_SnapshotImage &image, const QString &folder, const QString &text, int error = 0);
    static QString FailureLine(const QString &reason, int unlogged);
    // Logs the failure, or counts it for a later line.
    void FailureLog(const QString &text);
    // Logs the counts of every reason not yet told and forgets the reasons.
    void FailureCountsLog();
    // With the outside lock held: the batch's calls to the disk begin.
    void DiskCallsBegin();
    // The disk answered (any thread of the batch); the calls to the disk ended.
    void DiskAnswered();
    void DiskCallsEnd();

    TSV_SnapshotImageQueue &m_queue;
    TSV_Catalogue &m_catalogue;
    TSV_SaveFailures &m_failures;
    TClock m_clock;
    // Worker thread only; kept between batches so that a batch allocates nothing they hold.
    std::vector<std::unique_ptr<TSV_SnapshotImage>> m_images;
    std::vector<TSV_SnapshotTarget> m_targets;
    std::vector<int> m_entries;
    // The text of a failure to add an image to the batch, logged with the outcomes.
    std::vector<QString> m_addFailures;
    // The batch's calls to the disk in the failure state and the folders they concern (an album:
    // a manual snapshot's folder outside the root); set before its commit, which its helpers read
    // the calls in, and changed only with the outside lock and m_diskLock held (the main thread
    // reads them with m_diskLock: the outside lock is held while the worker idles). Never held
    // across a call to the disk.
    mutable std::mutex m_diskLock;
    struct TDiskCall
    {
        int call = -1;
        QString below;
        bool album = false;
    };
    std::vector<TDiskCall> m_diskCalls;
    // The calls that make files durable, each telling its answer.
    const TDurableCalls m_durableCalls;
    TNewFileBatch m_batch;
    std::chrono::steady_clock::time_point m_commitStart;
    // Each reason's failures are logged at most once a FailureLogIntervalMs with the count of its
    // repeats; reasons not logged within the interval are dropped after their count is told.
    struct TFailureLog
    {
        qint64 loggedAt = 0;
        int unlogged = 0;
    };
    std::map<QString, TFailureLog> m_failureLogs;
    // A save failed since the failure state last had no failing save.
    bool m_saveFailed = false;
    // The counts of CloseCountsGet: the drain's so far, and the batch under way's images written
    // and not (yet) written.
    mutable std::mutex m_countsLock;
    TSV_CloseCounts m_closeCounts;
    int m_inHandWritten = 0;
    int m_inHandUnwritten = 0;
    std::atomic<bool> m_closeBegun{false};
};

// The longest a close waits for the writer once its bound has run out: a sync under way then (on a
// slow disk) may end, one that does not return (a network share whose server went away) is given up.
constexpr int SnapshotQueuesGiveUpMs = 1000;

// Tells the counts a close came to; the default logs them in one line when any is not 0
// (CloseCountsLog).
using TCloseCountsTell = std::function<void(const TSV_CloseCounts &counts)>;
void CloseCountsLog(const TSV_CloseCounts &counts);

// An orderly close (main thread, capture stopped): the processor and the writer go on until what the
// two queues hold is stored or `expired` holds, the writer ending after the processor; meanwhile
// their synchronised calls are served. A writer that has not ended giveUpMs after `expired` first
// held is given up (TThread::GiveUp; `writer` is then null; the failure state tells its calls' silence
// when it goes). The log tells how many
// snapshots were queued when the drain began (when any were); the counts returned go to `tell`
// (none: CloseCountsLog). The processor has ended on return, and the writer unless given up.
TSV_CloseCounts SnapshotQueuesDrain(TSV_QueueProcessor &processor, std::unique_ptr<TSV_QueueWriter> &writer,
                                    TSV_SnapshotQueue &snapshots, TSV_SnapshotImageQueue &images,
                                    const TSV_ControllerThread::TCondition &expired,
                                    int giveUpMs = SnapshotQueuesGiveUpMs, const TCloseCountsTell &tell = {});

// The counts as they stand: the writer's, and what the queues hold as not written. Any thread.
TSV_CloseCounts SnapshotQueuesCloseCounts(const TSV_QueueWriter &writer, TSV_SnapshotQueue &snapshots,
                                          TSV_SnapshotImageQueue &images);
