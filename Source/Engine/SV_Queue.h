#pragma once

#include "Source/Footage/SV_Snapshot.h"
#include "xuLib/Common/KernelObjects.h"

#include <QString>

#include <deque>
#include <memory>

class TSV_Settings;

// A bounded first-in, first-out queue of snapshots between the capture engine's threads. Every
// operation takes the queue's recursive lock. A pushed item belongs to the queue; `Pop` hands it to
// the caller, and an item dropped at the push or left at destruction is freed by the queue.
//
// Push rule: a manual snapshot goes to the head without a capacity check (the newest manual one
// comes out first); any other item is freed when the queue is full, else appended. The manual-reset
// "not empty" event is signalled exactly while the queue holds items or a wake-up waits for the
// consuming thread.
class TSV_Queue
{
public:
    // The largest capacity a stored value can give.
    static constexpr int CapacityMax = 134217727;

    virtual ~TSV_Queue();

    TSV_Queue(const TSV_Queue &) = delete;
    TSV_Queue &operator=(const TSV_Queue &) = delete;

    // Takes the snapshot; it may be freed at once (full queue).
    void SnapshotPush(std::unique_ptr<TSV_Snapshot> snapshot);

    int Count();
    bool IsFull();
    int Capacity() const { return m_capacity; }
    // The consuming thread waits on it.
    TEvent &NotEmptyEvent() { return m_notEmpty; }
    // Wakes the consuming thread without an item, so that it looks at its own state again.
    void ConsumerWake();
    // Takes a wake-up of ConsumerWake (consuming thread): whether one was waiting.
    bool ConsumerWakeTake();

    const QString &Name() const { return m_name; }
    void NameSet(const QString &name) { m_name = name; }

protected:
    explicit TSV_Queue(int capacity);

    // The integer setting of section "General", clamped to 0..CapacityMax. A negative, unreadable
    // or out-of-range value is logged; a negative or unreadable one gives the default.
    static int CapacityRead(TSV_Settings *settings, const QString &name, int defaultValue);

    // The push rule; kinds may convert an item before it meets the base rule.
    virtual void ItemPush(std::unique_ptr<TSV_SnapshotCommon> item);

    // The head item, left in the queue. An empty queue raises EListError.
    TSV_SnapshotCommon *PeekItem();
    // Removes the head item and hands it over. An empty queue raises EListError.
    std::unique_ptr<TSV_SnapshotCommon> PopItem();

    TCriticalSection &Lock() { return m_lock; }

private:
    TCriticalSection m_lock;
    TEvent m_notEmpty;
    std::deque<std::unique_ptr<TSV_SnapshotCommon>> m_items;
    bool m_consumerWake = false;
    const int m_capacity;
    QString m_name;
};

// The queue of captured snapshots ("SnapshotQueueCapacity", default 50).
class TSV_SnapshotQueue : public TSV_Queue
{
public:
    // Without a settings store the capacity is the default.
    explicit TSV_SnapshotQueue(TSV_Settings *settings);

    TSV_Snapshot *Peek();
    std::unique_ptr<TSV_Snapshot> Pop();
};

// The queue of JPEG snapshot images ("SnapshotImageQueueCapacity", default 250). A snapshot pushed
// into it is encoded on the pushing thread; one that would be dropped is freed before encoding.
class TSV_SnapshotImageQueue : public TSV_Queue
{
public:
    // Without a settings store the capacity is the default.
    explicit TSV_SnapshotImageQueue(TSV_Settings *settings);

    // Takes the image; it may be freed at once (full queue).
    void ImagePush(std::unique_ptr<TSV_SnapshotImage> image);
    TSV_SnapshotImage *Peek();
    std::unique_ptr<TSV_SnapshotImage> Pop();

protected:
    // Encodes a snapshot into an image and queues that; the snapshot is freed in every case, and
    // an encoding failure reaches the pusher with nothing queued.
    void ItemPush(std::unique_ptr<TSV_SnapshotCommon> item) override;
};
