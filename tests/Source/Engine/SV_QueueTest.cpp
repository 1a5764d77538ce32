/*
 * Tests the snapshot queue and the snapshot-image queue. Capacity comes from the General settings
 * section, with defaults, a cap and logged warnings. When a queue is full, timer snapshots are
 * dropped while manual ones still enter. Manual items come out newest first, ahead of timer items
 * in arrival order. A manual-reset NotEmpty event follows the count, together with a consumer
 * wake-up flag. The tests also cover errors on empty reads, JPEG encoding on push, and a
 * producer-consumer run. Freeing is observed through tracked subclasses that record their camera
 * number in a shared set when destroyed.
 */
#include "Source/Engine/SV_Queue.h"

#include "Source/Base/SV_Logger.h"
#include "Source/Base/SV_Settings.h"
#include "tests/support/DeadlockGuard.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <functional>
#include <thread>

namespace {

// Records the ids of the freed items.
using FreedSet = std::set<int>;

// A snapshot whose destruction is recorded; the camera number is its id.
class TrackedSnapshot : public TSV_Snapshot
{
public:
    // The camera number is the id, and the capture time is a fixed noon moment with id % 1000
    // milliseconds. A 16 × 8 bitmap is given unless withFrame is false; the frameless snapshots
    // are the ones encoding rejects below.
    TrackedSnapshot(int id, bool manual, FreedSet &freed, bool withFrame = true)
        : TSV_Snapshot(id, DateTimeEncode(QDate(2024, 2, 29), QTime(12, 0, 0, id % 1000))), m_freed(freed)
    {
        ManualSet(manual);
        if (withFrame)
            Bitmap().SizeSet(16, 8);
    }
    // Records the camera number when freed, whoever frees the item: the queue on a drop or at
    // destruction, or the caller that popped it.
    ~TrackedSnapshot() override { m_freed.insert(CameraNumber()); }

private:
    // The set must outlive the item, which is why each queue is declared after its FreedSet.
    FreedSet &m_freed;
};

class TrackedImage : public TSV_SnapshotImage
{
public:
    // Built from a snapshot through TSV_SnapshotImage's constructor, and records its own
    // destruction the same way.
    TrackedImage(TSV_Snapshot &snapshot, FreedSet &freed) : TSV_SnapshotImage(snapshot), m_freed(freed) {}
    ~TrackedImage() override { m_freed.insert(CameraNumber()); }

private:
    FreedSet &m_freed;
};

std::unique_ptr<TSV_Snapshot> snapshot(int id, bool manual, FreedSet &freed, bool withFrame = true)
{
    return std::make_unique<TrackedSnapshot>(id, manual, freed, withFrame);
}

// The source snapshot reports to a throwaway set and is freed on return, so only the image appears
// in freed.
std::unique_ptr<TSV_SnapshotImage> image(int id, bool manual, FreedSet &freed)
{
    FreedSet ignored;
    TrackedSnapshot source(id, manual, ignored);
    return std::make_unique<TrackedImage>(source, freed);
}

// A zero timeout makes this a check of the NotEmpty event that does not block.
bool signalled(TSV_Queue &queue)
{
    return queue.NotEmptyEvent().WaitFor(0) == wrSignaled;
}

// A store whose General\<name> holds the value; an empty text writes nothing.
void capacityStore(TSV_Settings &settings, const QString &name, const QString &value, bool asInteger)
{
    // With nothing written the key stays absent, so the queue's default applies.
    if (value.isEmpty())
        return;
    // Integers and strings test both forms the store can hold; 2147483647, -2147483648 and lots go
    // in as text.
    if (asInteger)
        settings.WriteInteger(SV_General::Section, name, value.toInt());
    else
        settings.WriteString(SV_General::Section, name, value);
}

QList<int> popAll(TSV_SnapshotQueue &queue)
{
    QList<int> ids;
    // Each popped item is freed as soon as its number is read, so it shows up in freed.
    while (queue.Count() > 0)
        ids.append(queue.Pop()->CameraNumber());
    return ids;
}

} // namespace

TEST(TSV_Queue, CapacityFromTheSettingsStore)
{
    // Logs to a file in a fresh folder, so the warnings can be read back.
    const QString folder = TestEnvironment::newFolder("program");
    LogProgramFileSet(folder + QStringLiteral("/Kivo"));
    GlobalLoggerCreate();
    // The defaults are 50 snapshots and 250 images, and 0 is kept. Values above 134217727 are
    // capped to it with a warning. Negative values fall back to the defaults with a warning, and
    // text that is not a number falls back without one.
    const struct
    {
        const char *stored;
        bool asInteger;
        int snapshotCapacity;
        int imageCapacity;
        bool logged;
    } cases[] = {
        {"", true, 50, 250, false},
        {"0", true, 0, 0, false},
        {"7", true, 7, 7, false},
        {"134217727", true, 134217727, 134217727, false},
        {"134217728", true, 134217727, 134217727, true},
        {"2147483647", false, 134217727, 134217727, true},
        {"-1", true, 50, 250, true},
        {"-2147483648", false, 50, 250, true},
        {"lots", false, 50, 250, false},
    };
    // The log file grows across cases, so this holds the number of lines seen so far.
    int logLines = 0;
    for (const auto &c : cases) {
        TSV_Settings settings;
        settings.EraseSection(SV_General::Section);
        const QString stored = QString::fromLatin1(c.stored);
        capacityStore(settings, SV_General::SnapshotQueueCapacity, stored, c.asInteger);
        capacityStore(settings, SV_General::SnapshotImageQueueCapacity, stored, c.asInteger);
        EXPECT_EQ(TSV_SnapshotQueue(&settings).Capacity(), c.snapshotCapacity) << c.stored;
        EXPECT_EQ(TSV_SnapshotImageQueue(&settings).Capacity(), c.imageCapacity) << c.stored;

        // Waits for pending log writes before the file is read.
        EXPECT_TRUE(LogWritesWait(60000)) << c.stored;
        QFile log(GlobalLogFileNameGet());
        const QStringList lines = log.open(QIODevice::ReadOnly)
                                      ? QString::fromUtf8(log.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)
                                      : QStringList();
        // A logged case adds two lines: the first, for the snapshot queue, quotes the stored text,
        // and the second is for the image queue.
        EXPECT_EQ(lines.size(), logLines + (c.logged ? 2 : 0)) << c.stored;
        if (c.logged) {
            EXPECT_TRUE(lines.at(logLines).contains(QStringLiteral("WN: General\\SnapshotQueueCapacity value ") + stored))
                << lines.at(logLines).toStdString();
            EXPECT_TRUE(lines.at(logLines + 1).contains(QStringLiteral("General\\SnapshotImageQueueCapacity")))
                << lines.at(logLines + 1).toStdString();
        }
        logLines = int(lines.size());
    }
    GlobalLoggerFree();

    // Without settings, both queues use their defaults.
    EXPECT_EQ(TSV_SnapshotQueue(nullptr).Capacity(), 50);
    EXPECT_EQ(TSV_SnapshotImageQueue(nullptr).Capacity(), 250);
}

TEST(TSV_SnapshotQueue, CapacityZeroQueuesOnlyManualSnapshots)
{
    TSV_Settings settings;
    settings.WriteInteger(SV_General::Section, SV_General::SnapshotQueueCapacity, 0);
    FreedSet freed; // outlives the queue
    TSV_SnapshotQueue queue(&settings);
    // Capacity 0 is full from the start: a timer snapshot is freed at once and never sets the
    // event, but a manual one still enters.
    EXPECT_TRUE(queue.IsFull());
    queue.SnapshotPush(snapshot(1, false, freed));
    EXPECT_EQ(freed, FreedSet{1});
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_FALSE(signalled(queue));

    queue.SnapshotPush(snapshot(2, true, freed));
    EXPECT_EQ(queue.Count(), 1);
    EXPECT_TRUE(signalled(queue));
    EXPECT_EQ(queue.Pop()->CameraNumber(), 2);
    EXPECT_FALSE(signalled(queue));
}

TEST(TSV_SnapshotQueue, FullQueueDropsTimerSnapshots)
{
    TSV_Settings settings;
    settings.WriteInteger(SV_General::Section, SV_General::SnapshotQueueCapacity, 3);
    FreedSet freed; // outlives the queue
    TSV_SnapshotQueue queue(&settings);
    for (int id = 1; id <= 3; ++id)
        queue.SnapshotPush(snapshot(id, false, freed));
    EXPECT_TRUE(queue.IsFull());

    // A timer snapshot pushed to a full queue is freed, not queued.
    queue.SnapshotPush(snapshot(4, false, freed));
    EXPECT_EQ(freed, FreedSet{4});
    EXPECT_EQ(queue.Count(), 3);
    EXPECT_TRUE(signalled(queue)) << "a dropped push leaves the event as it was";

    // Manual snapshots go past the capacity and ahead of the timer ones, so the order is 5, then
    // 1, 2, 3.
    queue.SnapshotPush(snapshot(5, true, freed));
    EXPECT_EQ(queue.Count(), 4);
    EXPECT_EQ(freed, FreedSet{4});
    EXPECT_EQ(popAll(queue), (QList<int>{5, 1, 2, 3}));
}

TEST(TSV_SnapshotQueue, ManualSnapshotsNewestFirstAheadOfTimerSnapshots)
{
    FreedSet freed; // outlives the queue
    TSV_SnapshotQueue queue(nullptr);
    const struct
    {
        int id;
        bool manual;
    } pushes[] = {{1, false}, {2, false}, {3, true}, {4, false}, {5, true}, {6, false}};
    for (const auto &p : pushes)
        queue.SnapshotPush(snapshot(p.id, p.manual, freed));
    EXPECT_EQ(queue.Peek()->CameraNumber(), 5);
    EXPECT_EQ(queue.Count(), 6) << "Peek leaves the item";
    EXPECT_EQ(popAll(queue), (QList<int>{5, 3, 1, 2, 4, 6}));
    EXPECT_EQ(freed, (FreedSet{1, 2, 3, 4, 5, 6})) << "the taker frees what it popped";
}

TEST(TSV_SnapshotQueue, NotEmptyEventFollowsTheCount)
{
    FreedSet freed; // outlives the queue
    TSV_SnapshotQueue queue(nullptr);
    // Manual reset: the event stays set while items remain and clears only when the last one is
    // popped.
    EXPECT_TRUE(queue.NotEmptyEvent().ManualReset());
    EXPECT_FALSE(signalled(queue));
    queue.SnapshotPush(snapshot(1, false, freed));
    EXPECT_TRUE(signalled(queue));
    EXPECT_TRUE(signalled(queue)) << "manual reset: a wait leaves it set";
    queue.SnapshotPush(snapshot(2, true, freed));
    queue.Pop();
    EXPECT_TRUE(signalled(queue)) << "an item is left";
    queue.Pop();
    EXPECT_FALSE(signalled(queue));
    queue.SnapshotPush(snapshot(3, true, freed));
    EXPECT_TRUE(signalled(queue));
}

TEST(TSV_SnapshotQueue, AConsumerWakeSignalsUntilTakenAndKeepsItemsSignalled)
{
    FreedSet freed;
    TSV_SnapshotQueue queue(nullptr);
    // No wake-up is pending at first.
    EXPECT_FALSE(queue.ConsumerWakeTake());

    // A wake-up sets the event even with no item and stays until ConsumerWakeTake takes it; that
    // call returns true once and clears the event if nothing is queued.
    queue.ConsumerWake();
    EXPECT_TRUE(signalled(queue)) << "an empty queue wakes its consumer";
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_TRUE(queue.ConsumerWakeTake());
    EXPECT_FALSE(signalled(queue));
    EXPECT_FALSE(queue.ConsumerWakeTake()) << "taken once";

    queue.SnapshotPush(snapshot(1, false, freed));
    queue.ConsumerWake();
    EXPECT_TRUE(queue.ConsumerWakeTake());
    EXPECT_TRUE(signalled(queue)) << "the item keeps the event set";
    queue.Pop();
    EXPECT_FALSE(signalled(queue));

    // Wake, push, pop: the pending wake-up keeps the event set after the last item leaves.
    queue.ConsumerWake();
    queue.SnapshotPush(snapshot(2, false, freed));
    queue.Pop();
    EXPECT_TRUE(signalled(queue)) << "popping the last item leaves a waiting wake-up signalled";
    EXPECT_TRUE(queue.ConsumerWakeTake());
    EXPECT_FALSE(signalled(queue));
}

TEST(TSV_SnapshotQueue, EmptyQueueRaisesListError)
{
    TSV_SnapshotQueue queue(nullptr);
    // Peek and Pop on an empty queue both throw EListError with this message and leave the event
    // clear.
    for (const auto &call : {std::function<void()>([&] { queue.Peek(); }), std::function<void()>([&] { queue.Pop(); })}) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const EListError &error) {
            EXPECT_EQ(error.message(), QStringLiteral("List index out of bounds (-1)"));
        }
    }
    EXPECT_FALSE(signalled(queue));
}

TEST(TSV_SnapshotQueue, DestroyFreesTheQueuedItems)
{
    FreedSet freed;
    {
        TSV_SnapshotQueue queue(nullptr);
        queue.SnapshotPush(snapshot(1, false, freed));
        queue.SnapshotPush(snapshot(2, true, freed));
        EXPECT_TRUE(freed.empty());
    }
    EXPECT_EQ(freed, (FreedSet{1, 2}));
}

TEST(TSV_SnapshotQueue, OneProducerOneConsumer)
{
    // Fails the test after 60 s, instead of hanging, if the producer and consumer block each
    // other.
    DeadlockGuard guard(60, "snapshot queue producer and consumer");
    FreedSet freed; // outlives the queue
    TSV_SnapshotQueue queue(nullptr);
    constexpr int total = 2000;
    // The producer waits while the queue, at its default capacity of 50, is full, so no timer
    // snapshot is dropped and all 2000 arrive.
    std::thread producer([&] {
        for (int id = 0; id < total; ++id) {
            while (queue.IsFull())
                std::this_thread::yield();
            queue.SnapshotPush(snapshot(id, false, freed, false));
        }
    });
    QList<int> received;
    while (received.size() < total) {
        // Waits at most 5 s for an item; a timeout fails the test.
        ASSERT_NE(queue.NotEmptyEvent().WaitFor(5000), wrTimeout);
        std::unique_ptr<TSV_Snapshot> item = queue.Pop();
        received.append(item->CameraNumber());
    }
    producer.join();
    EXPECT_EQ(received.size(), total);
    // Timer snapshots come out in the order they were pushed.
    for (int i = 0; i < total; ++i)
        ASSERT_EQ(received[i], i);
    EXPECT_FALSE(signalled(queue));
}

TEST(TSV_SnapshotImageQueue, PushedSnapshotBecomesAnImageOfTheSameKind)
{
    FreedSet freed; // outlives the queue
    TSV_SnapshotImageQueue queue(nullptr);
    for (const bool manual : {false, true}) {
        // Ids 7 and 8 tell the timer run from the manual one.
        std::unique_ptr<TSV_Snapshot> item = snapshot(manual ? 8 : 7, manual, freed);
        item->EmailAlertSet(true);
        item->FileNameSet(QStringLiteral("/footage/Snapshots/x.jpg"));
        const TDateTime time = item->CaptureTime();
        // The snapshot is encoded on push and then freed; the image keeps its manual flag, number,
        // capture time, e-mail flag and file name.
        queue.SnapshotPush(std::move(item));
        EXPECT_TRUE(freed.count(manual ? 8 : 7)) << "the snapshot is freed";

        ASSERT_EQ(queue.Count(), 1);
        EXPECT_TRUE(signalled(queue));
        std::unique_ptr<TSV_SnapshotImage> popped = queue.Pop();
        EXPECT_EQ(popped->Manual(), manual);
        EXPECT_EQ(popped->CameraNumber(), manual ? 8 : 7);
        EXPECT_EQ(popped->CaptureTime(), time);
        EXPECT_TRUE(popped->EmailAlert());
        EXPECT_EQ(popped->FileName(), QStringLiteral("/footage/Snapshots/x.jpg"));
        // FF D8 is the JPEG start-of-image marker.
        EXPECT_TRUE(popped->Bytes().startsWith("\xFF\xD8")) << "JPEG bytes";
        EXPECT_FALSE(signalled(queue));
    }
}

TEST(TSV_SnapshotImageQueue, FullQueueSpendsNoEncoding)
{
    TSV_Settings settings;
    settings.WriteInteger(SV_General::Section, SV_General::SnapshotImageQueueCapacity, 2);
    FreedSet freed; // outlives the queue
    TSV_SnapshotImageQueue queue(&settings);
    // At capacity 2, the third timer image is freed.
    queue.ImagePush(image(1, false, freed));
    queue.ImagePush(image(2, false, freed));
    queue.ImagePush(image(3, false, freed));
    EXPECT_EQ(freed, FreedSet{3});
    ASSERT_TRUE(queue.IsFull());

    // A snapshot without a frame cannot be encoded: no error shows that none was tried.
    EXPECT_NO_THROW(queue.SnapshotPush(snapshot(4, false, freed, false)));
    EXPECT_EQ(freed, (FreedSet{3, 4}));
    EXPECT_EQ(queue.Count(), 2);

    // A manual snapshot and a manual image both enter the full queue; manual items come out newest
    // first, 6 then 5, then 1 and 2.
    queue.SnapshotPush(snapshot(5, true, freed));
    queue.ImagePush(image(6, true, freed));
    EXPECT_EQ(queue.Count(), 4);
    QList<int> order;
    while (queue.Count() > 0)
        order.append(queue.Pop()->CameraNumber());
    EXPECT_EQ(order, (QList<int>{6, 5, 1, 2}));
}

TEST(TSV_SnapshotImageQueue, EncodingFailureFreesTheSnapshot)
{
    FreedSet freed; // outlives the queue
    TSV_SnapshotImageQueue queue(nullptr);
    for (const bool manual : {false, true}) {
        const int id = manual ? 2 : 1;
        // A frameless snapshot fails to encode: the push throws, the snapshot is freed and nothing
        // is queued, whether it is manual or not.
        EXPECT_THROW(queue.SnapshotPush(snapshot(id, manual, freed, false)), Exception);
        EXPECT_TRUE(freed.count(id));
        EXPECT_EQ(queue.Count(), 0);
        EXPECT_FALSE(signalled(queue));
    }
}

TEST(TSV_SnapshotImageQueue, DestroyFreesTheQueuedImages)
{
    FreedSet freed;
    {
        TSV_SnapshotImageQueue queue(nullptr);
        // The name is only stored and read back.
        queue.NameSet(QStringLiteral("Upload"));
        EXPECT_EQ(queue.Name(), QStringLiteral("Upload"));
        // Queued images are freed only when the queue is destroyed.
        queue.ImagePush(image(1, false, freed));
        queue.ImagePush(image(2, true, freed));
        EXPECT_TRUE(freed.empty());
    }
    EXPECT_EQ(freed, (FreedSet{1, 2}));
}
