/*
 * Implements the bounded snapshot queues. Pushes, peeks and pops all run under the queue's
 * recursive lock. The manual-reset not-empty event is set when the first item arrives or a wake-up
 * is posted, and it is reset only when the queue is empty and no wake-up is pending. CapacityRead
 * turns a setting into a capacity before the base constructor runs. The image queue overrides the
 * push so that a snapshot is encoded into an image before the base rule applies, and it checks
 * fullness first so that a dropped snapshot costs no encoding.
 */
#include "Source/Engine/SV_Queue.h"

#include "Source/Base/SV_Logger.h"
#include "Source/Base/SV_Settings.h"

#include <mutex>
#include <utility>

namespace {

[[noreturn]] void EmptyQueueRaise()
{
    // Raised with index -1, like a list read out of bounds; peek and pop both raise it on an empty
    // queue.
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(-1));
}

// The warning names the setting under section General, what went wrong and the capacity actually
// used.
void CapacityWarn(const QString &name, const QString &problem, int used)
{
    Log(GlobalLogger(),
        QStringLiteral("%1\\%2 %3; the queue capacity is %4").arg(SV_General::Section, name, problem, QString::number(used)),
        lmtWarning);
}

} // namespace

TSV_Queue::TSV_Queue(int capacity) : m_capacity(capacity)
{
    // Manual reset keeps the event signalled while items wait, so one pop does not hide the
    // remaining items from the consumer.
    m_notEmpty.ManualResetSet(true);
    m_notEmpty.HandleGet();
}

TSV_Queue::~TSV_Queue() = default;

int TSV_Queue::CapacityRead(TSV_Settings *settings, const QString &name, int defaultValue)
{
    if (!settings)
        return defaultValue;
    int value = defaultValue;
    try {
        value = settings->ReadInteger(SV_General::Section, name, defaultValue);
    } catch (const Exception &error) {
        // An unreadable value falls back to the default, and the warning carries the read error's
        // text.
        CapacityWarn(name, QStringLiteral("cannot be read (%1)").arg(error.message()), defaultValue);
        return defaultValue;
    }
    if (value < 0) {
        CapacityWarn(name, QStringLiteral("value %1 is negative").arg(value), defaultValue);
        return defaultValue;
    }
    // Example: a stored 200000000 logs a warning and gives CapacityMax, 134217727.
    if (value > CapacityMax) {
        CapacityWarn(name, QStringLiteral("value %1 is above %2").arg(value).arg(CapacityMax), CapacityMax);
        return CapacityMax;
    }
    return value;
}

void TSV_Queue::SnapshotPush(std::unique_ptr<TSV_Snapshot> snapshot)
{
    ItemPush(std::move(snapshot));
}

int TSV_Queue::Count()
{
    std::lock_guard lock(m_lock);
    return int(m_items.size());
}

bool TSV_Queue::IsFull()
{
    std::lock_guard lock(m_lock);
    // Count takes the same lock again; the lock is recursive, so this nested take does not block.
    return Count() >= m_capacity;
}

void TSV_Queue::ItemPush(std::unique_ptr<TSV_SnapshotCommon> item)
{
    std::lock_guard lock(m_lock);
    // IsFull below re-enters the held recursive lock, so the check and the append form one step
    // for other threads.
    if (item->Manual())
        m_items.push_front(std::move(item));
    else if (IsFull())
        return; // dropped: the item is freed here
    else
        m_items.push_back(std::move(item));
    // Only the step from empty to one item signals, because later pushes find the event already
    // set; a dropped item returns before this point.
    if (m_items.size() == 1)
        m_notEmpty.SetEvent();
}

TSV_SnapshotCommon *TSV_Queue::PeekItem()
{
    std::lock_guard lock(m_lock);
    if (m_items.empty())
        EmptyQueueRaise();
    return m_items.front().get();
}

std::unique_ptr<TSV_SnapshotCommon> TSV_Queue::PopItem()
{
    std::lock_guard lock(m_lock);
    if (m_items.empty())
        EmptyQueueRaise();
    std::unique_ptr<TSV_SnapshotCommon> item = std::move(m_items.front());
    m_items.pop_front();
    // A pending ConsumerWake keeps the event set after the last item leaves, so the consumer still
    // wakes and sees the wake-up.
    if (m_items.empty() && !m_consumerWake)
        m_notEmpty.ResetEvent();
    return item;
}

void TSV_Queue::ConsumerWake()
{
    std::lock_guard lock(m_lock);
    m_consumerWake = true;
    m_notEmpty.SetEvent();
}

bool TSV_Queue::ConsumerWakeTake()
{
    std::lock_guard lock(m_lock);
    // Clears the flag and reports whether it was set; the event stays signalled while items
    // remain.
    if (!std::exchange(m_consumerWake, false))
        return false;
    if (m_items.empty())
        m_notEmpty.ResetEvent();
    return true;
}

TSV_SnapshotQueue::TSV_SnapshotQueue(TSV_Settings *settings)
    : TSV_Queue(CapacityRead(settings, SV_General::SnapshotQueueCapacity, SV_General::SnapshotQueueCapacityDefault))
{
}

TSV_Snapshot *TSV_SnapshotQueue::Peek()
{
    // Only snapshots get in (SnapshotPush is the one way in).
    return static_cast<TSV_Snapshot *>(PeekItem());
}

std::unique_ptr<TSV_Snapshot> TSV_SnapshotQueue::Pop()
{
    // The released pointer is re-wrapped as the derived type, which holds because SnapshotPush is
    // the only way in.
    return std::unique_ptr<TSV_Snapshot>(static_cast<TSV_Snapshot *>(PopItem().release()));
}

TSV_SnapshotImageQueue::TSV_SnapshotImageQueue(TSV_Settings *settings)
    : TSV_Queue(CapacityRead(settings, SV_General::SnapshotImageQueueCapacity,
                             SV_General::SnapshotImageQueueCapacityDefault))
{
}

void TSV_SnapshotImageQueue::ImagePush(std::unique_ptr<TSV_SnapshotImage> image)
{
    TSV_Queue::ItemPush(std::move(image));
}

TSV_SnapshotImage *TSV_SnapshotImageQueue::Peek()
{
    // Snapshots are converted at the push, so only images get in.
    return static_cast<TSV_SnapshotImage *>(PeekItem());
}

std::unique_ptr<TSV_SnapshotImage> TSV_SnapshotImageQueue::Pop()
{
    return std::unique_ptr<TSV_SnapshotImage>(static_cast<TSV_SnapshotImage *>(PopItem().release()));
}

void TSV_SnapshotImageQueue::ItemPush(std::unique_ptr<TSV_SnapshotCommon> item)
{
    // Items that are already images go straight to the base rule.
    auto *snapshot = dynamic_cast<TSV_Snapshot *>(item.get());
    if (!snapshot) {
        TSV_Queue::ItemPush(std::move(item));
        return;
    }
    // A full queue would drop the image: spend no encoding on it.
    if (!snapshot->Manual() && IsFull())
        return;
    // ImagePush calls the base rule, not this override, so there is no recursion. `item` still
    // owns the snapshot and frees it when this call returns, whether the encoding succeeds or
    // throws.
    ImagePush(std::make_unique<TSV_SnapshotImage>(*snapshot));
}
