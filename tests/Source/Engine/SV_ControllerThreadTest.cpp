#include "Source/Engine/SV_ControllerThread.h"

#include "Source/Base/SV_Settings.h"
#include "Source/Engine/SV_Queue.h"
#include "Source/Footage/SV_Catalogue.h"
#include "tests/Source/Engine/CameraTestSupport.h"
#include "tests/support/DeadlockGuard.h"
#include "tests/support/EventWait.h"
#include "tests/support/FootageTree.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

const TDateTime Taken = DateTimeEncode(QDate(2024, 1, 31), QTime(7, 5));

// A snapshot of camera 3 taken `index` seconds after Taken: a small frame, or none when the
// snapshot is to fail its encoding.
std::unique_ptr<TSV_Snapshot> SnapshotMake(int index, bool manual = false, bool withFrame = true)
{
    auto snapshot = std::make_unique<TSV_Snapshot>(3, Taken + index / 86400.0);
    if (withFrame)
        snapshot->Bitmap().SizeSet(16, 16);
    snapshot->ManualSet(manual);
    return snapshot;
}

std::unique_ptr<TSV_SnapshotImage> ImageMake(int index)
{
    TSV_Snapshot snapshot(3, Taken + index / 86400.0);
    snapshot.LoadFromVariant(QVariant(FootageTree::tinyJpeg()));
    return std::make_unique<TSV_SnapshotImage>(snapshot);
}

// A worker whose items throw what the test lines up, one per item.
class ThrowingWorker final : public TSV_ControllerThread
{
public:
    explicit ThrowingWorker(TSV_SnapshotQueue &queue) : TSV_ControllerThread(queue), m_queue(queue) {}
    ~ThrowingWorker() override { Stop(); }

    std::mutex lock;
    std::vector<std::function<void()>> throws; // taken in order
    std::vector<QString> handled;              // what ExceptionHandle got
    std::atomic<int> popped{0};

protected:
    void ItemProcess() override
    {
        m_queue.Pop();
        std::function<void()> thrower;
        {
            std::lock_guard guard(lock);
            const int index = popped++;
            thrower = throws.at(std::size_t(index));
        }
        thrower();
    }
    void ExceptionHandle(const Exception &error) override
    {
        std::lock_guard guard(lock);
        handled.push_back(error.message());
    }

private:
    TSV_SnapshotQueue &m_queue;
};

} // namespace

TEST(TSV_ControllerThread, AWorkerSurvivesAnyThrownObjectAndFreesWhatItTook)
{
    TSV_SnapshotQueue queue(nullptr);
    ThrowingWorker worker(queue);
    worker.throws = {
        [] { throw Exception(QStringLiteral("bad frame")); },
        [] { throw std::runtime_error("runtime"); },
        [] { throw 42; },
        [] {},
    };
    worker.Start();
    for (int i = 0; i < 4; ++i)
        queue.SnapshotPush(SnapshotMake(i));
    ASSERT_TRUE(EventWait::Until([&] { return worker.popped.load() == 4; }));
    std::lock_guard guard(worker.lock);
    ASSERT_EQ(worker.handled.size(), 3u);
    EXPECT_EQ(worker.handled.at(0), QStringLiteral("bad frame"));
    EXPECT_EQ(worker.handled.at(1), QStringLiteral("runtime"));
    EXPECT_FALSE(worker.Finished());
}

TEST(TSV_QueueProcessor, AFullImageQueueHoldsTimerSnapshotsWhileAManualOnePasses)
{
    TSV_Settings settings;
    settings.WriteInteger(SV_General::Section, SV_General::SnapshotImageQueueCapacity, 2);
    TSV_SnapshotQueue snapshots(&settings);
    TSV_SnapshotImageQueue images(&settings);
    TSV_QueueProcessor processor(snapshots, images);
    processor.Start();

    for (int i = 0; i < 3; ++i)
        snapshots.SnapshotPush(SnapshotMake(i));
    ASSERT_TRUE(EventWait::Until([&] { return images.Count() == 2; }));
    EventWait::For(200);
    EXPECT_EQ(images.Count(), 2);
    ASSERT_EQ(snapshots.Count(), 1);
    EXPECT_EQ(snapshots.Peek()->CaptureTime(), Taken + 2 / 86400.0);

    snapshots.SnapshotPush(SnapshotMake(9, true));
    ASSERT_TRUE(EventWait::Until([&] { return images.Count() == 3; }));
    EXPECT_TRUE(images.Peek()->Manual());
    EXPECT_EQ(images.Peek()->CaptureTime(), Taken + 9 / 86400.0);
    EXPECT_EQ(snapshots.Count(), 1);

    // Room again: the held snapshot follows (it leaves its queue before its image is pushed).
    images.Pop();
    images.Pop();
    ASSERT_TRUE(EventWait::Until([&] { return images.Count() == 2; }));
    EXPECT_EQ(snapshots.Count(), 0);
    images.Pop();
    EXPECT_EQ(images.Peek()->CaptureTime(), Taken + 2 / 86400.0);
}

TEST(TSV_QueueProcessor, ASnapshotThatFailsToEncodeIsDroppedAndTheNextPasses)
{
    TSV_SnapshotQueue snapshots(nullptr);
    TSV_SnapshotImageQueue images(nullptr);
    TSV_QueueProcessor processor(snapshots, images);
    processor.Start();
    snapshots.SnapshotPush(SnapshotMake(0, false, false));
    snapshots.SnapshotPush(SnapshotMake(1));
    ASSERT_TRUE(EventWait::Until([&] { return images.Count() == 1; }));
    EXPECT_EQ(images.Peek()->CaptureTime(), Taken + 1 / 86400.0);
    EXPECT_EQ(snapshots.Count(), 0);
}

TEST(TSV_QueueWriter, FailedSavesAreLoggedAtMostOnceAMinuteWithTheirCount)
{
    ProgramLog log;
    // A root below a plain file: no folder can be made there.
    const QString blocker = FileWrite(TestEnvironment::newFolder(QStringLiteral("footage")) + QStringLiteral("/file"), "x");
    TSV_Catalogue catalogue(nullptr);
    catalogue.RootValueSet(blocker + QStringLiteral("/root"));
    TSV_SnapshotImageQueue images(nullptr);
    std::atomic<qint64> now{5000};
    std::atomic<int> reads{0};
    TSV_QueueWriter writer(images, catalogue, [&] {
        ++reads;
        return now.load();
    });
    writer.Start();

    const QString failure = QStringLiteral("Er: Snapshot save failed: Error creating Catalogue directory: ");
    const auto lines = [&] {
        int count = 0;
        for (const QString &line : log.Text().split(QStringLiteral("\r\n")))
            count += line.contains(failure) ? 1 : 0;
        return count;
    };
    for (int i = 0; i < 3; ++i)
        images.ImagePush(ImageMake(i));
    ASSERT_TRUE(EventWait::Until([&] { return reads.load() == 3; }));
    EXPECT_EQ(lines(), 1) << log.Text().toStdString();

    now += TSV_QueueWriter::FailureLogIntervalMs - 1;
    images.ImagePush(ImageMake(3));
    ASSERT_TRUE(EventWait::Until([&] { return reads.load() == 4; }));
    EXPECT_EQ(lines(), 1);

    now += 1;
    images.ImagePush(ImageMake(4));
    // The clock is read before the line is written: wait for the line itself.
    ASSERT_TRUE(EventWait::Until([&] { return lines() >= 2; })) << log.Text().toStdString();
    EXPECT_EQ(reads.load(), 5);
    EXPECT_EQ(lines(), 2);
    EXPECT_TRUE(log.Text().contains(QStringLiteral(" (3 more failed since the last report)"))) << log.Text().toStdString();
    EXPECT_EQ(images.Count(), 0);
}
