#include "Source/Engine/SV_ControllerThread.h"

#include "Source/Base/SV_Settings.h"
#include "Source/Engine/SV_Queue.h"
#include "Source/Engine/SV_SaveFailures.h"
#include "Source/Footage/SV_Catalogue.h"
#include "tests/Source/Engine/CameraTestSupport.h"
#include "tests/support/DeadlockGuard.h"
#include "tests/support/DurableCallsRecorder.h"
#include "tests/support/EventWait.h"
#include "tests/support/FootageTree.h"
#include "tests/support/TestHelpers.h"
#include "xuLib/Common/SysUtilsExt.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimeZone>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <ctime>

#include <sys/stat.h>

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

std::unique_ptr<TSV_SnapshotImage> ImageAt(TDateTime time)
{
    TSV_Snapshot snapshot(3, time);
    snapshot.LoadFromVariant(QVariant(FootageTree::tinyJpeg()));
    return std::make_unique<TSV_SnapshotImage>(snapshot);
}

std::unique_ptr<TSV_SnapshotImage> ImageMake(int index)
{
    return ImageAt(Taken + index / 86400.0);
}

// The pictures stored below the root under their names.
int StoredCount(const QString &root)
{
    int stored = 0;
    for (QDirIterator files(root, {QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories); files.hasNext();
         files.next())
        ++stored;
    return stored;
}

// The paths handed to the e-mail alert decision, on the writer thread.
class RecordingSink : public ISV_EmailAlertSink
{
public:
    void SnapshotAlertDecide(TSV_Catalogue &, TSV_SnapshotImageBase &, const QString &path) override
    {
        // Handed on only once the file is in place.
        EXPECT_TRUE(QFile::exists(path));
        std::lock_guard guard(m_lock);
        m_paths.append(path);
    }
    QStringList Paths()
    {
        std::lock_guard guard(m_lock);
        return m_paths;
    }
    int Count() { return int(Paths().size()); }

private:
    std::mutex m_lock;
    QStringList m_paths;
};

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
    TSV_SaveFailures failures;
    std::atomic<qint64> now{5000};
    std::atomic<int> reads{0};
    TSV_QueueWriter writer(images, catalogue, failures, [&] {
        ++reads;
        return now.load();
    });
    writer.Start();

    const QString failure = QStringLiteral("Er: Snapshot save failed: Snapshots cannot be saved in ");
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

// A file system that refuses renames that never replace and has no links (FAT or exFAT through
// FUSE) stores the snapshots; one that refuses a written snapshot its name, or cannot sync its
// folder, fails the save with a text that says which, and where.
TEST(TSV_QueueWriter, ASaveTheFileSystemRefusesSaysWhatWasRefusedAndWhere)
{
    enum Refusal { NoReplaceNorLinks, Rename, Link, FolderSync };
    const struct
    {
        Refusal refusal;
        const char *text;
    } cases[] = {
        {NoReplaceNorLinks, nullptr},
        {Rename, "The file system of \"%1\" refused to give a written snapshot its name: %2"},
        {Link, "The file system of \"%1\" refused to give a written snapshot its name: %2"},
        {FolderSync, "The file system of \"%1\" could not sync the folder of a written snapshot: %2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.refusal));
        ProgramLog log;
        const QString root = TestEnvironment::newFolder(QStringLiteral("footage"));
        TSV_Catalogue catalogue(nullptr);
        catalogue.RootValueSet(root);
        TSV_SnapshotImageQueue images(nullptr);
        TSV_SaveFailures failures;
        DurableCallsRecorder recorder;
        struct stat st{};
        ASSERT_EQ(::stat(QFile::encodeName(root).constData(), &st), 0);
        if (c.refusal == NoReplaceNorLinks)
            recorder.NoReplaceRefuseOn(st.st_dev);
        else if (c.refusal == Rename)
            recorder.NoReplaceRefuseOn(st.st_dev, EPERM);
        else if (c.refusal == Link)
            recorder.NoReplaceRefuseOn(st.st_dev, EINVAL, EIO);
        else
            recorder.FolderSyncFailOn(st.st_dev, EIO);
        TSV_QueueWriter writer(images, catalogue, failures, {}, recorder.Calls());
        writer.Start();
        images.ImagePush(ImageMake(0));
        ASSERT_TRUE(EventWait::Until([&] { return failures.FailureCountGet() == 1 || StoredCount(root) == 1; }));
        writer.Terminate();
        writer.WaitFor();
        if (!c.text) {
            EXPECT_EQ(StoredCount(root), 1);
            EXPECT_EQ(failures.FailureCountGet(), 0);
            continue;
        }
        const int error = c.refusal == Rename ? EPERM : EIO;
        EXPECT_EQ(StoredCount(root), 0);
        EXPECT_TRUE(log.Text().contains(QStringLiteral("Snapshot save failed: ") +
                                        QString::fromLatin1(c.text).arg(root, SystemErrorMessageGet(error))))
            << log.Text().toStdString();
    }
}

// Timed snapshots failing in the footage root and manual ones failing in their own folder: each
// reason is logged at once when new and then once a minute with the count of its own repeats; the
// manual failure fails the camera at once.
TEST(TSV_QueueWriter, EachReasonIsLoggedWithTheCountOfItsOwnFailures)
{
    ProgramLog log;
    const QString folder = TestEnvironment::newFolder(QStringLiteral("footage"));
    const QString rootBlocker = FileWrite(folder + QStringLiteral("/root-file"), "x");
    const QString albumBlocker = FileWrite(folder + QStringLiteral("/album-file"), "x");
    TSV_Catalogue catalogue(nullptr);
    catalogue.RootValueSet(rootBlocker + QStringLiteral("/root"));
    TSV_SnapshotImageQueue images(nullptr);
    std::atomic<qint64> now{5000};
    TSV_SaveFailures failures([&] { return now.load(); });
    std::atomic<int> reads{0};
    TSV_QueueWriter writer(images, catalogue, failures, [&] {
        ++reads;
        return now.load();
    });
    writer.Start();

    const QString timed = QStringLiteral("Snapshot save failed: Snapshots cannot be saved in \"%1\": %2")
                              .arg(rootBlocker + QStringLiteral("/root"), SystemErrorMessageGet(ENOTDIR));
    const QString manual = QStringLiteral("Snapshot save failed: Snapshots cannot be saved in \"%1\": %2")
                               .arg(albumBlocker + QStringLiteral("/album"), SystemErrorMessageGet(EEXIST));
    const auto push = [&](bool manualSnapshot) {
        std::unique_ptr<TSV_SnapshotImage> image = ImageMake(images.Count());
        if (manualSnapshot) {
            image->FileNameSet(albumBlocker + QStringLiteral("/album/manual.jpg"));
            image->ManualSet(true);
        }
        const int before = failures.FailureCountGet();
        const int readsBefore = reads.load();
        images.ImagePush(std::move(image));
        // The writer reads its clock for the log after counting the failure: wait for both, so
        // that the clock is not moved on under a failure still being logged.
        ASSERT_TRUE(EventWait::Until(
            [&] { return failures.FailureCountGet() == before + 1 && reads.load() == readsBefore + 1; }));
    };
    const auto lines = [&] {
        QStringList found;
        for (const QString &line : log.Text().split(QStringLiteral("\r\n"))) {
            const qsizetype start = line.indexOf(QStringLiteral("Snapshot save failed: "));
            if (start >= 0)
                found.append(line.mid(start, line.lastIndexOf(QStringLiteral(" (")) - start));
        }
        return found;
    };

    push(false);
    EXPECT_FALSE(failures.StateGet().Failing());
    push(true);
    EXPECT_EQ(failures.StateGet().cameras, QList<int>{3});
    for (const bool manualSnapshot : {false, true, false})
        push(manualSnapshot);
    now += TSV_QueueWriter::FailureLogIntervalMs;
    push(false);
    EXPECT_TRUE(EventWait::Until([&] { return lines().size() >= 4; })) << log.Text().toStdString();
    const QStringList expected{timed, manual, timed + QStringLiteral(" (2 more failed since the last report)"),
                               manual + QStringLiteral(" (1 more failed since the last report)")};
    // Compared as text: gtest prints a list of QStrings as bytes.
    EXPECT_EQ(lines().join(u'\n').toStdString(), expected.join(u'\n').toStdString());
}

// The footage root replaced by a file, removed (an unmounted disk) or with its day folder blocked:
// the saves fail without the root being made again, the state turns failing once no save has
// succeeded for five seconds, names the folder and the system's reason, is logged once, and clears
// with the next save that succeeds.
TEST(TSV_QueueWriter, SustainedSaveFailuresAreReportedOnceAndClearWhenASaveSucceeds)
{
    enum Fault { RootIsAFile, RootRemoved, DayFolderIsAFile };
    const struct
    {
        Fault fault;
        QString (*error)(const QString &root);
    } cases[] = {
        {RootIsAFile,
         [](const QString &root) {
             return QStringLiteral("Snapshots cannot be saved in \"%1\": %2").arg(root, SystemErrorMessageGet(ENOTDIR));
         }},
        {RootRemoved, [](const QString &root) { return QStringLiteral("The footage folder \"%1\" does not exist").arg(root); }},
        {DayFolderIsAFile,
         [](const QString &root) {
             return QStringLiteral("Snapshots cannot be saved in \"%1\": %2").arg(root, SystemErrorMessageGet(ENOTDIR));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.fault));
        ProgramLog log;
        const QString root = TestEnvironment::newFolder(QStringLiteral("footage")) + QStringLiteral("/root");
        ASSERT_TRUE(QDir().mkpath(root));
        const QString day = root + QStringLiteral("/20240131");
        switch (c.fault) {
        case RootIsAFile:
            ASSERT_TRUE(QDir(root).removeRecursively());
            FileWrite(root, "x");
            break;
        case RootRemoved:
            ASSERT_TRUE(QDir(root).removeRecursively());
            break;
        case DayFolderIsAFile:
            FileWrite(day, "x");
            break;
        }
        TSV_Catalogue catalogue(nullptr);
        catalogue.RootValueSet(root);
        RecordingSink sink;
        catalogue.EmailSenderSet(&sink);
        std::atomic<qint64> now{1000};
        TSV_SaveFailures failures([&] { return now.load(); });
        TSV_SnapshotImageQueue images(nullptr);
        TSV_QueueWriter writer(images, catalogue, failures);
        writer.Start();

        images.ImagePush(ImageMake(0));
        ASSERT_TRUE(EventWait::Until([&] { return failures.FailureCountGet() == 1; }));
        EXPECT_FALSE(failures.StateGet().Failing());
        now += TSV_SaveFailures::SustainedMs - 1;
        images.ImagePush(ImageMake(1));
        ASSERT_TRUE(EventWait::Until([&] { return failures.FailureCountGet() == 2; }));
        EXPECT_FALSE(failures.StateGet().Failing());

        now += 1;
        images.ImagePush(ImageMake(2));
        images.ImagePush(ImageMake(3));
        ASSERT_TRUE(EventWait::Until([&] { return failures.FailureCountGet() == 4; }));
        const TSV_SaveFailures::TState state = failures.StateGet();
        EXPECT_EQ(state.cameras, QList<int>{3});
        EXPECT_EQ(state.folder, root);
        EXPECT_EQ(state.text, c.error(root));
        EXPECT_EQ(log.Text().count(QStringLiteral("Saving snapshots fails (camera 3): ") + c.error(root)), 1)
            << log.Text().toStdString();
        EXPECT_EQ(QFileInfo(root).isDir(), c.fault == DayFolderIsAFile);
        EXPECT_EQ(sink.Count(), 0);

        // Repaired: the next save clears the state.
        QFile::remove(c.fault == DayFolderIsAFile ? day : root);
        ASSERT_TRUE(QDir().mkpath(root));
        const quint64 changes = failures.ChangeCountGet();
        images.ImagePush(ImageMake(4));
        ASSERT_TRUE(EventWait::Until([&] { return failures.ChangeCountGet() > changes; }));
        EXPECT_FALSE(failures.StateGet().Failing());
        // The state clears before the saved snapshot is handed on.
        ASSERT_TRUE(EventWait::Until([&] { return sink.Count() == 1; }));
        EXPECT_TRUE(QFile::exists(sink.Paths().first()));
        EXPECT_EQ(log.Text().count(QStringLiteral("Saving snapshots works again")), 1);
    }
}

// Images queued together are committed together: each reaches its name, and each is handed on to
// the e-mail alert decision after it did, in queue order.
TEST(TSV_QueueWriter, AQueuedBatchIsSavedWholeAndHandedOnInOrder)
{
    const QString root = TestEnvironment::newFolder(QStringLiteral("footage"));
    TSV_Catalogue catalogue(nullptr);
    catalogue.RootValueSet(root);
    RecordingSink sink;
    catalogue.EmailSenderSet(&sink);
    TSV_SaveFailures failures;
    TSV_SnapshotImageQueue images(nullptr);
    for (int i = 0; i < 10; ++i)
        images.ImagePush(ImageMake(i));
    TSV_QueueWriter writer(images, catalogue, failures);
    writer.Start();
    ASSERT_TRUE(EventWait::Until([&] { return sink.Count() == 10; }));
    const QStringList paths = sink.Paths();
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(paths[i].endsWith(QString::asprintf("003-202401310705%02d000.jpg", i)))
            << paths[i].toStdString();
        EXPECT_EQ(FileToString(paths[i]), FootageTree::tinyJpeg());
    }
    EXPECT_EQ(QDir(ParentFolderGet(paths[0])).entryList(QDir::Files | QDir::Hidden).size(), 10);
}

// A snapshot is handed on only when it is durable: its own file's data and the folder that holds its
// name were synced before the e-mail alert decision sees it, also for a manual snapshot on another
// file system in the same batch.
TEST(TSV_QueueWriter, ASnapshotIsHandedOnOnlyOnceItsDataAndItsFolderAreSynced)
{
    const QString root = TestEnvironment::newFolder(QStringLiteral("footage"));
    QByteArray otherDisk("/dev/shm/kivo-writer-XXXXXX");
    ASSERT_TRUE(::mkdtemp(otherDisk.data()));
    const QString snapshots = QFile::decodeName(otherDisk);
    const auto removeSnapshots = qScopeGuard([&] { QDir(snapshots).removeRecursively(); });
    DurableCallsRecorder recorder;
    // What was recorded before each snapshot was handed on, by path.
    class SyncCheckingSink : public ISV_EmailAlertSink
    {
    public:
        explicit SyncCheckingSink(DurableCallsRecorder &recorder) : m_recorder(recorder) {}
        void SnapshotAlertDecide(TSV_Catalogue &, TSV_SnapshotImageBase &, const QString &path) override
        {
            struct stat file{}, folder{};
            ::stat(QFile::encodeName(path).constData(), &file);
            ::stat(QFile::encodeName(ParentFolderGet(path)).constData(), &folder);
            bool dataSynced = false, folderSynced = false;
            for (const DurableCallsRecorder::Call &call : m_recorder.Taken()) {
                dataSynced |= call.kind == DurableCallsRecorder::Kind::DataSync && call.device == file.st_dev &&
                              call.inode == file.st_ino;
                folderSynced |= call.kind == DurableCallsRecorder::Kind::FolderSync && call.device == folder.st_dev &&
                                call.inode == folder.st_ino;
            }
            EXPECT_TRUE(dataSynced) << qPrintable(path);
            EXPECT_TRUE(folderSynced) << qPrintable(path);
            ++handedOn;
        }
        std::atomic<int> handedOn{0};

    private:
        DurableCallsRecorder &m_recorder;
    } sink(recorder);
    TSV_Catalogue catalogue(nullptr);
    catalogue.RootValueSet(root);
    catalogue.EmailSenderSet(&sink);
    TSV_SaveFailures failures;
    TSV_SnapshotImageQueue images(nullptr);
    auto manual = ImageMake(0);
    manual->FileNameSet(snapshots + QStringLiteral("/album/manual.jpg"));
    manual->ManualSet(true);
    images.ImagePush(std::move(manual));
    for (int i = 1; i < 10; ++i)
        images.ImagePush(ImageMake(i));
    TSV_QueueWriter writer(images, catalogue, failures, {}, recorder.Calls());
    writer.Start();
    ASSERT_TRUE(EventWait::Until([&] { return sink.handedOn == 10; }));
    EXPECT_TRUE(QFile::exists(snapshots + QStringLiteral("/album/manual.jpg")));
}

// Pictures whose local names repeat (the hour repeated as daylight-saving time ends in a real time
// zone, and a name already stored) are all kept: the stored file keeps its bytes, and each new
// picture takes the next free millisecond, also in the next minute's folder, and goes on under it.
TEST(TSV_QueueWriter, RepeatedLocalTimesLoseNoPicture)
{
    const bool zoneSet = qEnvironmentVariableIsSet("TZ");
    const QByteArray zone = qgetenv("TZ");
    const auto restore = qScopeGuard([&] {
        if (zoneSet)
            TimeZoneSet(zone.constData());
        else
            qunsetenv("TZ");
        tzset();
    });
    TimeZoneSet("Europe/Berlin");
    // A wall-clock instant as the capture sources turn it into a capture time.
    const auto capturedAt = [](int hour, int minute, int second, int msec) {
        return DateTimeFromQDateTime(
            QDateTime(QDate(2026, 10, 25), QTime(hour, minute, second, msec), QTimeZone::utc()));
    };
    const QString root = TestEnvironment::newFolder(QStringLiteral("footage"));
    const QString stored = root + QStringLiteral("/20261025/02/59/003-20261025025959999.jpg");
    ASSERT_TRUE(QDir().mkpath(ParentFolderGet(stored)));
    FileWrite(stored, "stored before");
    TSV_Catalogue catalogue(nullptr);
    catalogue.RootValueSet(root);
    RecordingSink sink;
    catalogue.EmailSenderSet(&sink);
    TSV_SaveFailures failures;
    TSV_SnapshotImageQueue images(nullptr);
    images.ImagePush(ImageAt(capturedAt(0, 30, 0, 0)));    // 02:30 summer time
    images.ImagePush(ImageAt(capturedAt(1, 30, 0, 0)));    // 02:30 winter time
    images.ImagePush(ImageAt(capturedAt(0, 59, 59, 999))); // 02:59:59.999 summer time, stored before
    TSV_QueueWriter writer(images, catalogue, failures);
    writer.Start();
    ASSERT_TRUE(EventWait::Until([&] { return sink.Count() == 3; }));
    const QStringList expected = {
        root + QStringLiteral("/20261025/02/30/003-20261025023000000.jpg"),
        root + QStringLiteral("/20261025/02/30/003-20261025023000001.jpg"),
        root + QStringLiteral("/20261025/03/00/003-20261025030000000.jpg"),
    };
    EXPECT_EQ(sink.Paths(), expected) << qPrintable(sink.Paths().join(u' '));
    for (const QString &path : expected)
        EXPECT_EQ(FileToString(path), FootageTree::tinyJpeg()) << qPrintable(path);
    EXPECT_EQ(FileToString(stored), QByteArray("stored before"));
    EXPECT_EQ(failures.FailureCountGet(), 0);
}

// A folder that cannot be synced fails its snapshots and leaves none of them under its name, so no
// save is both reported failed and shown stored; where the disk also refuses to give a name back,
// the picture counts as saved, the log says its folder was not synced, and it is not handed on.
TEST(TSV_QueueWriter, AFolderThatCannotBeSyncedGivesEachSnapshotOneOutcome)
{
    for (const bool takeBackFails : {false, true}) {
        SCOPED_TRACE(takeBackFails);
        ProgramLog log;
        const QString root = TestEnvironment::newFolder(QStringLiteral("footage"));
        const QString minute = root + QStringLiteral("/20240131/07/05");
        ASSERT_TRUE(QDir().mkpath(minute));
        struct stat folder{};
        ASSERT_EQ(::stat(QFile::encodeName(root).constData(), &folder), 0);
        DurableCallsRecorder recorder;
        recorder.FolderSyncFailOn(folder.st_dev, EIO);
        if (takeBackFails)
            recorder.TakeBackFailOn(folder.st_dev, EROFS);
        TSV_Catalogue catalogue(nullptr);
        catalogue.RootValueSet(root);
        RecordingSink sink;
        catalogue.EmailSenderSet(&sink);
        TSV_SaveFailures failures;
        TSV_SnapshotImageQueue images(nullptr);
        images.ImagePush(ImageMake(0));
        images.ImagePush(ImageMake(1));
        TSV_QueueWriter writer(images, catalogue, failures, {}, recorder.Calls());
        writer.Start();
        const QStringList names = {QStringLiteral("003-20240131070500000.jpg"), QStringLiteral("003-20240131070501000.jpg")};
        if (takeBackFails) {
            const QString unsynced = QStringLiteral("is saved, but its folder could not be synced: ") + SystemErrorMessageGet(EIO);
            ASSERT_TRUE(EventWait::Until([&] { return log.Text().count(unsynced) == 2; })) << log.Text().toStdString();
            EXPECT_EQ(QDir(minute).entryList(QDir::Files | QDir::Hidden), names);
            EXPECT_EQ(failures.FailureCountGet(), 0);
        } else {
            ASSERT_TRUE(EventWait::Until([&] { return failures.FailureCountGet() == 2; }));
            ASSERT_TRUE(EventWait::Until([&] { return QDir(minute).entryList(QDir::Files | QDir::Hidden).isEmpty(); }));
        }
        writer.Terminate();
        writer.WaitFor();
        EXPECT_EQ(sink.Count(), 0);
    }
}

// A fault's count of failed saves is logged when it ends, with "works again", or when the writer goes
// while it lasts; the next fault's first failure is logged at once.
TEST(TSV_QueueWriter, AFaultsCountIsLoggedWhenItEndsOrWhenTheWriterGoes)
{
    for (const bool repaired : {true, false}) {
        SCOPED_TRACE(repaired);
        ProgramLog log;
        const QString root = TestEnvironment::newFolder(QStringLiteral("footage")) + QStringLiteral("/root");
        FileWrite(root, "x");
        const QString failed = QStringLiteral("Snapshot save failed: Snapshots cannot be saved in \"%1\": %2")
                                   .arg(root, SystemErrorMessageGet(ENOTDIR));
        const QString counted = failed + QStringLiteral(" (2 more failed since the last report)");
        TSV_Catalogue catalogue(nullptr);
        catalogue.RootValueSet(root);
        TSV_SaveFailures failures;
        TSV_SnapshotImageQueue images(nullptr);
        {
            TSV_QueueWriter writer(images, catalogue, failures);
            writer.Start();
            for (int i = 0; i < 3; ++i)
                images.ImagePush(ImageMake(i));
            ASSERT_TRUE(EventWait::Until([&] { return failures.FailureCountGet() == 3; }));
            EXPECT_EQ(log.Text().count(failed), 1) << log.Text().toStdString();
            if (repaired) {
                ASSERT_TRUE(QFile::remove(root));
                ASSERT_TRUE(QDir().mkpath(root));
                images.ImagePush(ImageMake(3));
                ASSERT_TRUE(EventWait::Until([&] { return log.Text().contains(counted); })) << log.Text().toStdString();
                ASSERT_TRUE(QDir(root).removeRecursively());
                FileWrite(root, "x");
                images.ImagePush(ImageMake(4));
                ASSERT_TRUE(EventWait::Until([&] { return failures.FailureCountGet() == 4; }));
                EXPECT_TRUE(EventWait::Until([&] { return log.Text().count(failed) == 3; })) << log.Text().toStdString();
            }
        }
        EXPECT_EQ(log.Text().count(counted), 1) << log.Text().toStdString();
    }
}

// An orderly close: the processor and the writer store everything queued before they end (the
// writer after the processor), or, once the bound has run out, start no sync: the batch under way
// stays on the disk for the next start and the rest stays queued, all counted in the log.
TEST(SnapshotQueuesDrain, StoresWhatIsQueuedOrCountsWhatTheBoundLeft)
{
    for (const bool boundRunsOut : {false, true}) {
        SCOPED_TRACE(boundRunsOut);
        ProgramLog log;
        const QString root = TestEnvironment::newFolder(QStringLiteral("footage"));
        TSV_Catalogue catalogue(nullptr);
        catalogue.RootValueSet(root);
        TSV_SaveFailures failures;
        TSV_SnapshotQueue snapshots(nullptr);
        TSV_SnapshotImageQueue images(nullptr);
        // A slow disk: data syncs wait until the drain has begun.
        std::mutex lock;
        std::condition_variable opened;
        bool open = false;
        std::atomic<int> syncs{0};
        TDurableCalls calls = DurableCallsSystem();
        calls.dataSync = [&](int fd) {
            ++syncs;
            std::unique_lock guard(lock);
            opened.wait(guard, [&] { return open; });
            return DurableCallsSystem().dataSync(fd);
        };
        TSV_QueueProcessor processor(snapshots, images);
        auto writer = std::make_unique<TSV_QueueWriter>(images, catalogue, failures, TSV_QueueWriter::TClock(), &calls);
        processor.Start();
        writer->Start();
        snapshots.SnapshotPush(SnapshotMake(0));
        ASSERT_TRUE(EventWait::Until([&] { return syncs.load() == 1; }));
        for (int i = 1; i <= 20; ++i)
            snapshots.SnapshotPush(SnapshotMake(i));
        // None in the processor's hands when the drain counts what is queued.
        ASSERT_TRUE(EventWait::Until([&] { return images.Count() == 20; }));

        const auto expired = [&] {
            {
                std::lock_guard guard(lock);
                open = true;
            }
            opened.notify_all();
            return boundRunsOut;
        };
        // The writer ends on its own here: the wait for it is long.
        const TSV_CloseCounts counts = SnapshotQueuesDrain(processor, writer, snapshots, images, expired, 600000);
        EXPECT_EQ(counts.stored, boundRunsOut ? 0 : 21);
        EXPECT_EQ(counts.left, boundRunsOut ? 1 : 0);
        EXPECT_EQ(counts.unwritten, boundRunsOut ? 20 : 0);
        EXPECT_TRUE(processor.Finished());
        ASSERT_TRUE(writer);
        EXPECT_TRUE(writer->Finished());
        int stored = 0;
        int temporaries = 0;
        for (QDirIterator files(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); files.hasNext();) {
            const QString name = QFileInfo(files.next()).fileName();
            if (!TemporaryFileTarget(name).isEmpty())
                ++temporaries;
            else if (name.endsWith(QStringLiteral(".jpg")))
                ++stored;
        }
        EXPECT_EQ(stored, boundRunsOut ? 0 : 21);
        EXPECT_EQ(temporaries, boundRunsOut ? 1 : 0);
        EXPECT_EQ(log.Text().count(QStringLiteral("Closing: saving 20 queued snapshots")), 1) << log.Text().toStdString();
        EXPECT_EQ(log.Text().count(counts.Text()), 1) << log.Text().toStdString();
    }
}

namespace {

// A disk that stops answering: each data sync (of a file below `below`, when given) waits until
// released, or until let through one by one. Kept until the process ends, as a writer given up may
// still be in one of its calls.
struct HeldSyncs
{
    explicit HeldSyncs(const QString &below = QString())
    {
        calls = DurableCallsSystem();
        calls.dataSync = [this, below](int fd) {
            if (!below.isEmpty() &&
                !QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget().startsWith(below + u'/'))
                return DurableCallsSystem().dataSync(fd);
            {
                std::unique_lock guard(lock);
                ++held;
                changed.notify_all();
                changed.wait(guard, [this] { return released || passes > 0; });
                if (!released)
                    --passes;
            }
            const int result = DurableCallsSystem().dataSync(fd);
            const std::lock_guard guard(lock);
            ++returned;
            changed.notify_all();
            return result;
        };
    }
    int Held()
    {
        const std::lock_guard guard(lock);
        return held;
    }
    // Lets count syncs, held or to come, return.
    void Pass(int count)
    {
        const std::lock_guard guard(lock);
        passes += count;
        changed.notify_all();
    }
    // Lets every held sync return and waits until each has.
    void Release()
    {
        std::unique_lock guard(lock);
        released = true;
        changed.notify_all();
        changed.wait(guard, [this] { return returned == held; });
    }

    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    int passes = 0;
    int held = 0;
    int returned = 0;
    TDurableCalls calls;
};

// The writer's surroundings on a footage root: the catalogue with its alert sink, the failure state
// on a clock of the test's (camera 3 records) and the image queue.
struct WriterScene
{
    explicit WriterScene(const QString &root)
    {
        catalogue.RootValueSet(root);
        catalogue.EmailSenderSet(&sink);
        failures.CameraCapturingSet(3, true);
    }

    TSV_Catalogue catalogue{nullptr};
    RecordingSink sink;
    std::atomic<qint64> now{0};
    TSV_SaveFailures failures{[this] { return now.load(); }};
    TSV_SnapshotImageQueue images{nullptr};
};

} // namespace

// A writer held by a data sync that does not return: the drain does not wait for it past the bound.
// It gives the writer up and returns while the sync still hangs, with the batch under way counted as
// left for the next start (its files stay under their temporary names) and what is queued as never
// written; once the sync returns, the writer touches none of what its owner freed, starts no other
// sync and removes none of the temporaries.
TEST(SnapshotQueuesDrain, AWriterHeldByTheDiskPastTheBoundIsGivenUp)
{
    static std::list<HeldSyncs> kept;
    HeldSyncs &disk = kept.emplace_back();
    // Last of all: the sync returns once what the writer was given is gone.
    const auto release = qScopeGuard([&] { disk.Release(); });
    ProgramLog log;
    const QString root = TestEnvironment::newFolder(QStringLiteral("footage"));
    TSV_Catalogue catalogue(nullptr);
    catalogue.RootValueSet(root);
    RecordingSink sink;
    catalogue.EmailSenderSet(&sink);
    TSV_SaveFailures failures;
    TSV_SnapshotQueue snapshots(nullptr);
    TSV_SnapshotImageQueue images(nullptr);
    // Taken as one batch, large enough for the batch's helpers.
    for (int i = 0; i < 6; ++i)
        images.ImagePush(ImageMake(i));
    TSV_QueueProcessor processor(snapshots, images);
    auto writer = std::make_unique<TSV_QueueWriter>(images, catalogue, failures, TSV_QueueWriter::TClock(), &disk.calls);
    processor.Start();
    writer->Start();
    ASSERT_TRUE(EventWait::Until([&] { return disk.Held() > 0; }));
    for (int i = 6; i < 16; ++i)
        images.ImagePush(ImageMake(i));
    for (int i = 16; i < 19; ++i)
        snapshots.SnapshotPush(SnapshotMake(i));

    TSV_CloseCounts counts;
    {
        const DeadlockGuard guard(120, "a drain waiting for a writer held by the disk");
        counts = SnapshotQueuesDrain(processor, writer, snapshots, images, [] { return true; }, 0);
    }
    EXPECT_FALSE(writer) << "given up";
    EXPECT_GT(disk.Held(), 0);
    EXPECT_EQ(counts.stored, 0);
    EXPECT_EQ(counts.left, 6);
    EXPECT_EQ(counts.unwritten, 13);
    EXPECT_EQ(log.Text().count(counts.Text()), 1) << log.Text().toStdString();
    EXPECT_EQ(log.Text().count(QStringLiteral("the snapshot writer is given up")), 1) << log.Text().toStdString();
    QStringList names;
    for (QDirIterator files(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); files.hasNext();)
        names.append(QFileInfo(files.next()).fileName());
    ASSERT_EQ(names.size(), 6) << qPrintable(names.join(u' '));
    for (const QString &name : names)
        EXPECT_FALSE(TemporaryFileTarget(name).isEmpty()) << qPrintable(name);
    EXPECT_EQ(sink.Count(), 0);
}

// Once the close has begun (the controller's close, or the drain), the batch under way stores its
// files a round of syncs at a time: on a disk that lets one round through and then stops answering,
// the bound ends with that round stored and counted, and only the rest of the batch left for the
// next start.
TEST(SnapshotQueuesDrain, WhatTheBatchUnderWaySyncedBeforeTheBoundIsStored)
{
    constexpr int Files = 16;
    constexpr int Round = TNewFileBatch::HelpersPooled + 1;
    for (const bool closeBegun : {false, true}) {
        SCOPED_TRACE(closeBegun);
        static std::list<HeldSyncs> kept;
        HeldSyncs &disk = kept.emplace_back();
        const auto release = qScopeGuard([&] { disk.Release(); });
        ProgramLog log;
        const QString root = TestEnvironment::newFolder(QStringLiteral("footage"));
        TSV_Catalogue catalogue(nullptr);
        catalogue.RootValueSet(root);
        TSV_SaveFailures failures;
        TSV_SnapshotQueue snapshots(nullptr);
        TSV_SnapshotImageQueue images(nullptr);
        // One batch, every file's data sync under way or waiting when the close begins.
        for (int i = 0; i < Files; ++i)
            images.ImagePush(ImageMake(i));
        TSV_QueueProcessor processor(snapshots, images);
        auto writer = std::make_unique<TSV_QueueWriter>(images, catalogue, failures, TSV_QueueWriter::TClock(), &disk.calls);
        processor.Start();
        writer->Start();
        ASSERT_TRUE(EventWait::Until([&] { return disk.Held() == Round; }));
        if (closeBegun) {
            writer->CloseBegin();
            disk.Pass(Round);
        }
        // The drain lets the first round through (from the main thread, once the writer drains);
        // the bound runs out once a sync beyond that round has begun.
        const std::thread::id main = std::this_thread::get_id();
        bool passed = closeBegun;
        const auto expired = [&] {
            if (!passed && std::this_thread::get_id() == main) {
                passed = true;
                disk.Pass(Round);
            }
            return disk.Held() > Round;
        };
        TSV_CloseCounts counts;
        {
            const DeadlockGuard guard(120, "a drain waiting for a writer held by the disk");
            counts = SnapshotQueuesDrain(processor, writer, snapshots, images, expired, 0);
        }
        EXPECT_FALSE(writer) << "given up";
        EXPECT_EQ(counts.stored, Round);
        EXPECT_EQ(counts.left, Files - Round);
        EXPECT_EQ(counts.unwritten, 0);
        EXPECT_EQ(log.Text().count(counts.Text()), 1) << log.Text().toStdString();
        EXPECT_EQ(StoredCount(root), Round);
        int temporaries = 0;
        for (QDirIterator files(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); files.hasNext();)
            temporaries += TemporaryFileTarget(QFileInfo(files.next()).fileName()).isEmpty() ? 0 : 1;
        EXPECT_EQ(temporaries, Files - Round);
    }
}

// A disk that stops answering in the middle of a batch: the writer cannot report from inside the
// sync, but its call to the disk is in the failure state, whose check finds it silent ten seconds
// after its last answer and fails the recording camera; the first sync that returns (on any of the
// batch's threads) ends that, the end is logged with the snapshots skipped meanwhile, and every
// picture is stored once the disk answers again.
TEST(TSV_QueueWriter, ADiskThatStopsAnsweringIsShownWhileTheWriterWaitsOnIt)
{
    ProgramLog log;
    HeldSyncs disk;
    const QString root = TestEnvironment::newFolder(QStringLiteral("footage"));
    WriterScene scene(root);
    std::atomic<qint64> &now = scene.now;
    TSV_SaveFailures &failures = scene.failures;
    TSV_SnapshotImageQueue &images = scene.images;
    RecordingSink &sink = scene.sink;
    TSV_QueueWriter writer(images, scene.catalogue, failures, TSV_QueueWriter::TClock(), &disk.calls);
    const auto release = qScopeGuard([&] { disk.Release(); });
    // One batch, large enough for the batch's helpers.
    for (int i = 0; i < 6; ++i)
        images.ImagePush(ImageMake(i));
    writer.Start();
    ASSERT_TRUE(EventWait::Until([&] { return disk.Held() > 0; }));

    now += TSV_SaveFailures::DiskAnswerMs - 1;
    failures.Check();
    EXPECT_FALSE(failures.StateGet().Failing());
    now += 1;
    failures.Check();
    const QString silent = QStringLiteral("Snapshots cannot be saved in \"%1\": the disk does not answer").arg(root);
    EXPECT_EQ(failures.StateGet().cameras, QList<int>{3});
    EXPECT_EQ(failures.StateGet().text, silent);
    EXPECT_EQ(log.Text().count(QStringLiteral("Saving snapshots fails (camera 3): ") + silent), 1) << log.Text().toStdString();
    failures.SnapshotSkipped(3);
    failures.SnapshotSkipped(3);

    now += 5000;
    disk.Pass(1);
    ASSERT_TRUE(EventWait::Until([&] { return !failures.StateGet().Failing(); }));
    EXPECT_EQ(log.Text().count(QStringLiteral("The disk of \"%1\" answers again after 15 s; 2 snapshots were not taken meanwhile")
                                   .arg(root)),
              1)
        << log.Text().toStdString();
    disk.Release();
    ASSERT_TRUE(EventWait::Until([&] { return sink.Count() == 6; }));
    EXPECT_EQ(StoredCount(root), 6);
    failures.Check();
    EXPECT_FALSE(failures.StateGet().Failing());
    EXPECT_EQ(log.Text().count(QStringLiteral("Saving snapshots works again")), 1) << log.Text().toStdString();
}

// The user chose another footage root while the writer waited on the old one's silent disk: the
// writer is given up as the close gives it up (its calls in the failure state abandoned, so the old
// disk's failure no longer shows, and its batch left on that disk for the next start), and a new
// writer on the same queue stores the next snapshots in the new root while the old call still hangs.
TEST(TSV_QueueWriter, AWriterHeldOnAFolderNoLongerInUseIsGivenUpAndANewOneSavesElsewhere)
{
    ProgramLog log;
    const QString oldRoot = TestEnvironment::newFolder(QStringLiteral("old"));
    const QString newRoot = TestEnvironment::newFolder(QStringLiteral("new"));
    static std::list<HeldSyncs> kept;
    HeldSyncs &disk = kept.emplace_back(oldRoot);
    const auto release = qScopeGuard([&] { disk.Release(); });
    WriterScene scene(oldRoot);
    TSV_Catalogue &catalogue = scene.catalogue;
    std::atomic<qint64> &now = scene.now;
    TSV_SaveFailures &failures = scene.failures;
    TSV_SnapshotImageQueue &images = scene.images;
    RecordingSink &sink = scene.sink;
    auto writer = std::make_unique<TSV_QueueWriter>(images, catalogue, failures, TSV_QueueWriter::TClock(), &disk.calls);
    for (int i = 0; i < 6; ++i)
        images.ImagePush(ImageMake(i));
    writer->Start();
    ASSERT_TRUE(EventWait::Until([&] { return disk.Held() > 0; }));
    const auto gone = [&](const QString &folder) { return PathBackslashRemove(folder) != PathBackslashRemove(catalogue.Root()); };
    // Not silent yet, then silent but still the root in use: the writer is kept.
    EXPECT_FALSE(writer->HeldOn(gone));
    now += TSV_SaveFailures::DiskAnswerMs;
    failures.Check();
    ASSERT_TRUE(failures.StateGet().Failing());
    EXPECT_FALSE(writer->HeldOn(gone));

    catalogue.RootValueSet(newRoot);
    ASSERT_TRUE(writer->HeldOn(gone));
    const TSV_QueueWriter::TGivenUp held = TSV_QueueWriter::GiveUpHeld(std::move(writer));
    EXPECT_EQ(held.roots, QStringList{oldRoot});
    EXPECT_EQ(held.snapshots, QStringList());
    EXPECT_EQ(held.counts.stored, 0);
    EXPECT_EQ(held.counts.left + held.counts.unwritten, 6);
    EXPECT_FALSE(failures.StateGet().Failing());
    EXPECT_EQ(log.Text().count(QStringLiteral("The disk of \"%1\" is no longer written to; it did not answer for 10 s").arg(oldRoot)), 1)
        << log.Text().toStdString();
    EXPECT_EQ(log.Text().count(QStringLiteral("Saving snapshots works again")), 1) << log.Text().toStdString();

    TSV_QueueWriter next(images, catalogue, failures, TSV_QueueWriter::TClock(), &disk.calls);
    next.Start();
    for (int i = 6; i < 10; ++i)
        images.ImagePush(ImageMake(i));
    ASSERT_TRUE(EventWait::Until([&] { return sink.Count() == 4; }));
    EXPECT_EQ(StoredCount(newRoot), 4);
    EXPECT_GT(disk.Held(), 0);
    EXPECT_EQ(StoredCount(oldRoot), 0);
    failures.Check();
    EXPECT_FALSE(failures.StateGet().Failing());
}
