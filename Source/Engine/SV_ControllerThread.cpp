#include "Source/Engine/SV_ControllerThread.h"

#include "Source/Base/SV_Logger.h"
#include "Source/Engine/SV_Queue.h"
#include "Source/Engine/SV_SaveFailures.h"
#include "Source/Footage/SV_Catalogue.h"
#include "xuLib/Common/SysUtilsExt.h"

#include <QScopeGuard>

#include <chrono>
#include <thread>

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

void TSV_ControllerThread::Drain(TCondition expired, TCondition upstreamEnded)
{
    m_expired = std::move(expired);
    m_upstreamEnded = std::move(upstreamEnded);
    m_draining.store(true, std::memory_order_release);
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
    while (!Terminated() && !Drained()) {
        try {
            try {
                switch (m_queue.NotEmptyEvent().WaitFor(Draining() ? DrainWaitTimeout : WaitTimeout)) {
                case wrSignaled:
                    ItemProcess();
                    break;
                case wrTimeout:
                case wrAbandoned:
                    break;
                case wrFailed:
                    Win32ErrorRaise(QStringLiteral("SV_Controller"), QStringLiteral("TSV_ControllerThread.Execute"),
                                    QStringLiteral("WaitFor"));
                }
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

TSV_QueueWriter::TSV_QueueWriter(TSV_SnapshotImageQueue &queue, TSV_Catalogue &catalogue, TSV_SaveFailures &failures,
                                 TClock clock, const TDurableCalls *durableCalls)
    : TSV_ControllerThread(queue), m_queue(queue), m_catalogue(catalogue), m_failures(failures), m_clock(std::move(clock)),
      m_batch(TNewFileBatch::HelpersPooled, durableCalls)
{
    if (!m_clock)
        m_clock = [] {
            return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count());
        };
    m_batch.NameNextSet(&TSV_Catalogue::ImagePathNext);
    m_images.reserve(BatchMax);
    m_targets.reserve(BatchMax);
    m_entries.reserve(BatchMax);
}

TSV_QueueWriter::~TSV_QueueWriter()
{
    Stop();
    FailureCountsLog();
}

void TSV_QueueWriter::ItemProcess()
{
    // The images are freed and the batch's temporaries removed in every case.
    const auto done = qScopeGuard([this] {
        m_images.clear();
        m_batch.Clear();
    });
    const bool draining = Draining();
    const int batchMax = draining ? DrainBatchMax : BatchMax;
    if (!draining && m_queue.Count() < BatchMax)
        std::this_thread::sleep_until(m_commitStart + std::chrono::milliseconds(CommitIntervalMs));
    m_commitStart = std::chrono::steady_clock::now();
    // This worker is the queue's only consumer: what it counts is there to pop.
    while (int(m_images.size()) < batchMax && m_queue.Count() > 0)
        m_images.push_back(m_queue.Pop());
    m_targets.resize(m_images.size());
    m_entries.assign(m_images.size(), -1);
    for (std::size_t i = 0; i < m_images.size(); ++i) {
        TSV_SnapshotImage &image = *m_images[i];
        try {
            m_targets[i] = m_catalogue.SnapshotTargetGet(image);
            const TSV_SnapshotTarget &target = m_targets[i];
            m_entries[i] = image.BatchAdd(m_batch, target.below, target.path, target.watermark, target.watermarkText,
                                          target.belowMake);
        } catch (const Exception &error) {
            ItemFailed(image, m_catalogue.Root(), error.message());
        }
    }
    m_batch.Commit();
    for (std::size_t i = 0; i < m_images.size(); ++i) {
        const int entry = m_entries[i];
        if (entry < 0)
            continue;
        TSV_SnapshotImage &image = *m_images[i];
        const TSV_SnapshotTarget &target = m_targets[i];
        if (const int error = m_batch.ErrorGet(entry)) {
            ItemFailed(image, target.below,
                       TSV_Catalogue::SnapshotSaveErrorText(target.below, error, m_batch.FolderErrorGet(entry),
                                                            m_batch.StepGet(entry)));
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
            ExceptionHandle(error);
        }
    }
    // The fault has ended: its counts are told now, with the state's "works again".
    if (m_saveFailed && !m_failures.FailedAny()) {
        m_saveFailed = false;
        FailureCountsLog();
    }
}

void TSV_QueueWriter::ItemFailed(const TSV_SnapshotImage &image, const QString &folder, const QString &text)
{
    m_saveFailed = true;
    m_failures.Failed(image.CameraNumber(), folder, text, image.Manual());
    ExceptionHandle(Exception(text));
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
    const qint64 now = m_clock();
    const auto [entry, added] = m_failureLogs.try_emplace(error.message());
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

int SnapshotQueuesDrain(TSV_QueueProcessor &processor, TSV_QueueWriter &writer, TSV_SnapshotQueue &snapshots,
                        TSV_SnapshotImageQueue &images, const TSV_ControllerThread::TCondition &expired)
{
    // The close may wait on a slow disk: the log says why.
    if (const int queued = snapshots.Count() + images.Count(); queued > 0)
        Log(GlobalLogger(), QStringLiteral("Closing: saving %1 queued snapshots").arg(queued), lmtMessage);
    processor.Drain(expired);
    writer.Drain(expired, [&processor] { return processor.Finished(); });
    processor.WaitFor();
    writer.WaitFor();
    const int left = snapshots.Count() + images.Count();
    if (left > 0)
        Log(GlobalLogger(), QStringLiteral("%1 snapshots taken before the close were not saved").arg(left), lmtError);
    return left;
}
