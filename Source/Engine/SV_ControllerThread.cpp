#include "Source/Engine/SV_ControllerThread.h"

#include "Source/Base/SV_Logger.h"
#include "Source/Engine/SV_Queue.h"
#include "Source/Engine/SV_SaveFailures.h"
#include "Source/Footage/SV_Catalogue.h"
#include "xuLib/Common/FileSystemExt.h"
#include "xuLib/Common/SysUtilsExt.h"

#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>


QString TSV_CloseCounts::CountsText() const
{
    return QStringLiteral("%1 snapshots stored, %2 left for the next start to recover, %3 never written")
        .arg(stored)
        .arg(left)
        .arg(unwritten);
}

QString TSV_CloseCounts::Text() const
{
    return QStringLiteral("Closing: ") + CountsText();
}

TLogMessageType TSV_CloseCounts::LogType() const
{
    return unwritten > 0 ? lmtError : left > 0 ? lmtWarning : lmtMessage;
}

TSV_ControllerThread::TSV_ControllerThread(TSV_Queue &queue) : m_queue(queue) {}

TSV_ControllerThread::~TSV_ControllerThread()
{
    Stop();
}

void TSV_ControllerThread::Stop()
{
    Terminate();
    WaitFor();
}

void TSV_ControllerThread::TerminatedSet()
{
    m_queue.ConsumerWake();
}

void TSV_ControllerThread::Drain(TCondition expired, TCondition upstreamEnded)
{
    m_expired = std::move(expired);
    m_upstreamEnded = std::move(upstreamEnded);
    m_draining.store(true, std::memory_order_release);
    m_queue.ConsumerWake();
}

bool TSV_ControllerThread::Drained()
{
    if (!Draining())
        return false;
    if (m_expired())
        return true;
    // The upstream's last item is queued before it ends: the queue is looked at after it.
    return (!m_upstreamEnded || m_upstreamEnded()) && m_queue.Count() == 0;
}

void TSV_ControllerThread::ExceptionHandle(const Exception &) {}

void TSV_ControllerThread::Execute()
{
    while (!Terminated()) {
        try {
            try {
                bool signaled = false;
                {
                    const TOutside outside(*this);
                    if (!outside || Drained())
                        break;
                    switch (m_queue.NotEmptyEvent().WaitFor(Draining() ? DrainWaitTimeout : TEvent::Infinite)) {
                    case wrSignaled:
                        // A wake-up without an item only has the loop look at its state again.
                        signaled = !m_queue.ConsumerWakeTake() || m_queue.Count() > 0;
                        break;
                    case wrTimeout:
                    case wrAbandoned:
                        break;
                    case wrFailed:
                        Win32ErrorRaise(QStringLiteral("SV_Controller"), QStringLiteral("TSV_ControllerThread.Execute"),
                                        QStringLiteral("WaitFor"));
                    }
                }
                if (signaled)
                    ItemProcess();
            } catch (const Exception &error) {
                ExceptionHandle(error);
            } catch (...) {
                ExceptionHandle(Exception(ExceptionMessage(std::current_exception())));
            }
        } catch (...) {
            // A handler that fails has nowhere left to report to; the worker goes on.
        }
    }
}

TSV_QueueProcessor::TSV_QueueProcessor(TSV_SnapshotQueue &queue, TSV_SnapshotImageQueue &imageQueue)
    : TSV_ControllerThread(queue), m_queue(queue), m_imageQueue(imageQueue)
{
}

TSV_QueueProcessor::~TSV_QueueProcessor()
{
    Stop();
}

void TSV_QueueProcessor::ItemProcess()
{
    // This worker is the queue's only consumer, and the event is signalled only while the queue
    // holds items: the head it peeks is the one it pops, unless a manual snapshot overtook it.
    if (!m_queue.Peek()->Manual() && m_imageQueue.IsFull()) {
        // The snapshot stays and keeps the event signalled: pause instead of spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(HoldBackPauseMs));
        return;
    }
    const std::unique_ptr<TSV_Snapshot> snapshot = m_queue.Pop();
    m_imageQueue.ImagePush(std::make_unique<TSV_SnapshotImage>(*snapshot));
}

namespace {

// The calls, each followed by `answered` once it returned (errno kept).
TDurableCalls AnsweredCalls(const TDurableCalls &calls, const std::function<void()> &answered)
{
    const auto told = [answered](int result) {
        const int error = errno;
        answered();
        errno = error;
        return result;
    };
    return {
        [&calls, answered](int fd) {
            calls.writeBackStart(fd);
            answered();
        },
        [&calls, told](int fd) { return told(calls.dataSync(fd)); },
        [&calls, told](int fromFolderFd, const char *from, int toFolderFd, const char *to) {
            return told(calls.rename(fromFolderFd, from, toFolderFd, to));
        },
        [&calls, told](int fromFolderFd, const char *from, int toFolderFd, const char *to) {
            return told(calls.link(fromFolderFd, from, toFolderFd, to));
        },
        [&calls, told](int folderFd) { return told(calls.folderSync(folderFd)); },
    };
}

} // namespace

TSV_QueueWriter::TSV_QueueWriter(TSV_SnapshotImageQueue &queue, TSV_Catalogue &catalogue, TSV_SaveFailures &failures,
                                 TClock clock, const TDurableCalls *durableCalls)
    : TSV_ControllerThread(queue), m_queue(queue), m_catalogue(catalogue), m_failures(failures), m_clock(std::move(clock)),
      m_durableCalls(AnsweredCalls(durableCalls ? *durableCalls : DurableCallsSystem(), [this] { DiskAnswered(); })),
      m_batch(TNewFileBatch::HelpersPooled, &m_durableCalls)
{
    if (!m_clock)
        m_clock = [] {
            return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count());
        };
    m_batch.NameNextSet(&TSV_Catalogue::ImagePathNext);
    // Past the close's bound no sync starts: what is not durable by then stays for the next start.
    m_batch.StopSet([this] { return GivenUp() || Expired(); });
    // Once the close has begun, files reach their names a helpers' round at a time.
    m_batch.HurrySet([this] { return m_closeBegun.load(std::memory_order_acquire) || Draining(); });
    m_images.reserve(BatchMax);
    m_targets.reserve(BatchMax);
    m_entries.reserve(BatchMax);
    m_addFailures.reserve(BatchMax);
    m_diskCalls.reserve(BatchMax);
}

TSV_QueueWriter::~TSV_QueueWriter()
{
    Stop();
    FailureCountsLog();
}

void TSV_QueueWriter::CloseBegin()
{
    m_closeBegun.store(true, std::memory_order_release);
}

TSV_CloseCounts TSV_QueueWriter::CloseCountsGet() const
{
    const std::lock_guard lock(m_countsLock);
    TSV_CloseCounts counts = m_closeCounts;
    // The batch's counter is read only while its files are in hand: they are counted here until
    // the batch's outcome is.
    if (m_inHandWritten > 0) {
        const int stored = m_batch.StoredCount();
        counts.stored += stored;
        counts.left += m_inHandWritten - stored;
    }
    counts.unwritten += m_inHandUnwritten;
    return counts;
}

void TSV_QueueWriter::ItemProcess()
{
    // The images are freed and the batch's temporaries removed (but those left for the next start)
    // in every case.
    const auto done = qScopeGuard([this] {
        m_images.clear();
        m_batch.Clear();
        DiskCallsEnd();
    });
    const bool draining = Draining();
    const int batchMax = draining ? DrainBatchMax : BatchMax;
    bool gather = false;
    {
        const TOutside outside(*this);
        if (!outside)
            return;
        gather = !draining && m_queue.Count() < BatchMax;
    }
    if (gather)
        std::this_thread::sleep_until(m_commitStart + std::chrono::milliseconds(CommitIntervalMs));
    m_commitStart = std::chrono::steady_clock::now();
    {
        const TOutside outside(*this);
        // Past the bound no image is taken any more.
        if (!outside || Expired())
            return;
        // This worker is the queue's only consumer: what it counts is there to pop.
        while (int(m_images.size()) < batchMax && m_queue.Count() > 0)
            m_images.push_back(m_queue.Pop());
        {
            const std::lock_guard lock(m_countsLock);
            m_inHandUnwritten = int(m_images.size());
        }
        m_targets.resize(m_images.size());
        m_entries.assign(m_images.size(), -1);
        m_addFailures.assign(m_images.size(), QString());
        for (std::size_t i = 0; i < m_images.size(); ++i) {
            try {
                m_targets[i] = m_catalogue.SnapshotTargetGet(*m_images[i]);
            } catch (const Exception &error) {
                m_addFailures[i] = error.message();
            }
        }
        DiskCallsBegin();
    }
    // The files are written and made durable without the lock: a call to the disk may hold them.
    for (std::size_t i = 0; i < m_images.size(); ++i) {
        if (m_addFailures[i].isEmpty()) {
            // Past the bound nothing more is written.
            if (GivenUp() || Expired())
                break;
            const TSV_SnapshotTarget &target = m_targets[i];
            try {
                m_entries[i] = m_images[i]->BatchAdd(m_batch, target.below, target.path, target.watermark,
                                                     target.watermarkText, target.belowMake);
            } catch (const Exception &error) {
                m_addFailures[i] = error.message();
            }
            DiskAnswered();
        }
        const std::lock_guard lock(m_countsLock);
        --m_inHandUnwritten;
        if (m_entries[i] >= 0 && m_batch.ErrorGet(m_entries[i]) == 0)
            ++m_inHandWritten;
    }
    m_batch.Commit();
    DiskAnswered();
    const TOutside outside(*this);
    // Given up: nothing is handed on, and the counts stay as they were told.
    if (!outside)
        return;
    // Counted before anything is handed on, so that a stored file never counts as left.
    {
        const std::lock_guard lock(m_countsLock);
        for (const int entry : m_entries) {
            if (entry < 0)
                continue;
            if (m_batch.LeftGet(entry))
                ++m_closeCounts.left;
            else if (m_batch.ErrorGet(entry) == 0 && Draining())
                ++m_closeCounts.stored;
        }
        m_closeCounts.unwritten += m_inHandUnwritten;
        m_inHandWritten = 0;
        m_inHandUnwritten = 0;
    }
    for (std::size_t i = 0; i < m_images.size(); ++i) {
        TSV_SnapshotImage &image = *m_images[i];
        if (!m_addFailures[i].isEmpty()) {
            ItemFailed(image, m_catalogue.Root(), m_addFailures[i]);
            continue;
        }
        const int entry = m_entries[i];
        // Not written, or left for the next start, by the bound.
        if (entry < 0 || m_batch.LeftGet(entry))
            continue;
        const TSV_SnapshotTarget &target = m_targets[i];
        if (const int error = m_batch.ErrorGet(entry)) {
            ItemFailed(image, target.below,
                       TSV_Catalogue::SnapshotSaveErrorText(target.below, error, m_batch.FolderErrorGet(entry),
                                                            m_batch.StepGet(entry)),
                       error);
            continue;
        }
        m_failures.Succeeded(image.CameraNumber(), image.Manual());
        const QString &path = m_batch.PathGet(entry);
        if (const int error = m_batch.FolderSyncErrorGet(entry)) {
            // Not durable: not handed on.
            Log(GlobalLogger(), TSV_Catalogue::SnapshotUnsyncedText(path, error), lmtWarning);
            continue;
        }
        try {
            m_catalogue.SnapshotSaved(&image, path);
        } catch (const Exception &error) {
            FailureLog(error.message());
        }
    }
    // The fault has ended: its counts are told now, with the state's "works again".
    if (m_saveFailed && !m_failures.FailedAny()) {
        m_saveFailed = false;
        FailureCountsLog();
    }
}

void TSV_QueueWriter::DiskCallsBegin()
{
    for (std::size_t i = 0; i < m_images.size(); ++i) {
        if (!m_addFailures[i].isEmpty())
            continue;
        const QString &folder = m_targets[i].below;
        const auto camera = [this](std::size_t image) {
            return m_images[image]->Manual() ? m_images[image]->CameraNumber() : TSV_SaveFailures::AllCameras;
        };
        bool begun = false;
        for (std::size_t j = 0; j < i && !begun; ++j)
            begun = m_addFailures[j].isEmpty() && m_targets[j].below == folder && camera(j) == camera(i);
        if (begun)
            continue;
        const std::lock_guard lock(m_diskLock);
        m_diskCalls.push_back({m_failures.DiskCallBegin(folder, camera(i)), folder, m_targets[i].belowMake});
    }
}

void TSV_QueueWriter::DiskAnswered()
{
    const TOutside outside(*this);
    if (!outside)
        return;
    for (const TDiskCall &call : m_diskCalls)
        m_failures.DiskCallAnswered(call.call);
}

void TSV_QueueWriter::DiskCallsEnd()
{
    // Given up, the calls stay as they are: the one who gave it up abandons them.
    const TOutside outside(*this);
    if (!outside)
        return;
    const std::lock_guard lock(m_diskLock);
    for (const TDiskCall &call : m_diskCalls)
        m_failures.DiskCallEnd(call.call);
    m_diskCalls.clear();
}

bool TSV_QueueWriter::HeldOn(const std::function<bool(const QString &folder)> &gone)
{
    // Not the outside lock: an idle worker holds that while it waits for an item.
    const std::lock_guard lock(m_diskLock);
    const auto silent = [this](const TDiskCall &call) { return m_failures.DiskCallSilent(call.call); };
    const auto toGone = [&gone](const TDiskCall &call) { return gone(call.below); };
    return std::any_of(m_diskCalls.begin(), m_diskCalls.end(), silent) &&
        std::any_of(m_diskCalls.begin(), m_diskCalls.end(), toGone);
}

TSV_QueueWriter::TGivenUp TSV_QueueWriter::GiveUpHeld(std::unique_ptr<TSV_QueueWriter> writer)
{
    TSV_QueueWriter &held = *writer;
    TGivenUp givenUp;
    // Taken before, as the close takes them: the batch under way as if the process ended now.
    givenUp.counts = held.CloseCountsGet();
    // From here on the writer touches nothing outside itself: its calls and folders stay as they are.
    TThread::GiveUp(std::move(writer));
    const std::lock_guard lock(held.m_diskLock);
    for (const TDiskCall &call : held.m_diskCalls) {
        held.m_failures.DiskCallAbandon(call.call);
        const QString below = PathBackslashRemove(call.below);
        if (call.album)
            givenUp.snapshots.append(PathBackslashRemove(ParentFolderGet(below)));
        else
            givenUp.roots.append(below);
    }
    givenUp.roots.removeDuplicates();
    givenUp.snapshots.removeDuplicates();
    return givenUp;
}

void TSV_QueueWriter::ItemFailed(const TSV_SnapshotImage &image, const QString &folder, const QString &text,
                                 int error)
{
    m_saveFailed = true;
    m_failures.Failed(image.CameraNumber(), folder, text, image.Manual(), error);
    FailureLog(text);
}

QString TSV_QueueWriter::FailureLine(const QString &reason, int unlogged)
{
    QString text = QStringLiteral("Snapshot save failed: ") + reason;
    if (unlogged > 0)
        text += QStringLiteral(" (%1 more failed since the last report)").arg(unlogged);
    return text;
}

void TSV_QueueWriter::FailureCountsLog()
{
    for (const auto &[reason, log] : m_failureLogs) {
        if (log.unlogged > 0)
            Log(GlobalLogger(), FailureLine(reason, log.unlogged), lmtError);
    }
    m_failureLogs.clear();
}

void TSV_QueueWriter::ExceptionHandle(const Exception &error)
{
    const TOutside outside(*this);
    if (outside)
        FailureLog(error.message());
}

void TSV_QueueWriter::FailureLog(const QString &text)
{
    const qint64 now = m_clock();
    const auto [entry, added] = m_failureLogs.try_emplace(text);
    if (!added && now - entry->second.loggedAt < FailureLogIntervalMs) {
        ++entry->second.unlogged;
        return;
    }
    Log(GlobalLogger(), FailureLine(entry->first, entry->second.unlogged), lmtError);
    entry->second = {now, 0};
    // Other reasons whose interval is over are closed with their own count.
    for (auto other = m_failureLogs.begin(); other != m_failureLogs.end();) {
        if (other == entry || now - other->second.loggedAt < FailureLogIntervalMs) {
            ++other;
            continue;
        }
        if (other->second.unlogged > 0)
            Log(GlobalLogger(), FailureLine(other->first, other->second.unlogged), lmtError);
        other = m_failureLogs.erase(other);
    }
}

TSV_CloseCounts SnapshotQueuesCloseCounts(const TSV_QueueWriter &writer, TSV_SnapshotQueue &snapshots,
                                          TSV_SnapshotImageQueue &images)
{
    TSV_CloseCounts counts = writer.CloseCountsGet();
    counts.unwritten += snapshots.Count() + images.Count();
    return counts;
}

void CloseCountsLog(const TSV_CloseCounts &counts)
{
    if (counts.Any())
        Log(GlobalLogger(), counts.Text(), counts.LogType());
}

TSV_CloseCounts SnapshotQueuesDrain(TSV_QueueProcessor &processor, std::unique_ptr<TSV_QueueWriter> &writer,
                                    TSV_SnapshotQueue &snapshots, TSV_SnapshotImageQueue &images,
                                    const TSV_ControllerThread::TCondition &expired, int giveUpMs,
                                    const TCloseCountsTell &tell)
{
    // The close may wait on a slow disk: the log says why.
    if (const int queued = snapshots.Count() + images.Count(); queued > 0)
        Log(GlobalLogger(), QStringLiteral("Closing: saving %1 queued snapshots").arg(queued), lmtMessage);
    processor.Drain(expired);
    writer->Drain(expired, [&processor] { return processor.Finished(); });
    processor.WaitFor();
    // Past the bound the writer starts no sync and ends soon, unless a call to the disk holds it.
    std::optional<std::chrono::steady_clock::time_point> giveUpAt;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (!giveUpAt && expired())
            giveUpAt = now + std::chrono::milliseconds(giveUpMs);
        if (giveUpAt && now >= *giveUpAt)
            break;
        if (writer->WaitUntil(giveUpAt ? *giveUpAt
                                       : now + std::chrono::milliseconds(TSV_ControllerThread::DrainWaitTimeout)))
            break;
    }
    const TSV_CloseCounts counts = SnapshotQueuesCloseCounts(*writer, snapshots, images);
    if (!writer->Finished()) {
        Log(GlobalLogger(),
            QStringLiteral("Closing: the disk has not answered for %1 ms past the bound; the snapshot writer is given up")
                .arg(giveUpMs),
            lmtWarning);
        TThread::GiveUp(std::move(writer));
    }
    if (tell)
        tell(counts);
    else
        CloseCountsLog(counts);
    return counts;
}
