// The Kivo program started as a separate process, in this test's own message folder.
#include "Platform/Messages/WindowMessages.h"
#include "Platform/Registry/Registry.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Base/SV_SettingsKeys.h"
#include "Source/Footage/SV_Snapshot.h"
#include "xuLib/Common/DateTimeExt.h"
#include "xuLib/Common/DurableFiles.h"
#include "xuLib/Common/FileSystemExt.h"

#include "tests/Source/KivoProcess.h"
#include "tests/Source/Media/JpegFixtures.h"
#include "tests/support/AnswerProbes.h"
#include "tests/support/EventServing.h"
#include "tests/support/FatStick.h"
#include "tests/support/FootageTree.h"
#include "tests/support/TemporaryNames.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"
#include "tests/support/ThreadStates.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <functional>

#include <csignal>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using WindowMessages::TSendResult;

namespace {

void KivoStart(QProcess &process)
{
    FirstRunDone();
    process.setProgram(QStringLiteral(KIVO_PROGRAM_FILE));
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    ASSERT_TRUE(process.waitForStarted());
}

// The close request, then the end. A sanitized program's close and exit on a loaded machine may
// take minutes: the bound only ends a wait that would not end.
void KivoCloseAndCheckExit(QProcess &process)
{
    EXPECT_EQ(WindowMessages::MessageSend(KivoMainClass, WM_CLOSEREQUEST, 60000), TSendResult::Handled);
    ASSERT_TRUE(process.waitForFinished(180000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}

} // namespace

TEST(Kivo, SecondInstanceTellsTheFirstToShowAndEnds)
{
    // This test stands in for the first instance.
    MessageWindow first;
    ASSERT_TRUE(first.listen(KivoMainClass));
    QList<int> received;
    first.OnMessage = [&](int message) { received << message; };

    QProcess second;
    KivoStart(second);
    ASSERT_TRUE(EventServing::ServeUntil([&] { return second.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(received, QList<int>({WM_SHOWINSTANCE}));
}

TEST(Kivo, StartedTwiceLeavesOneInstance)
{
    QProcess first;
    KivoStart(first);
    ASSERT_TRUE(KivoWaitUp());

    QProcess second;
    KivoStart(second);
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    KivoCloseAndCheckExit(first);
}

TEST(Kivo, StaleSocketOfKilledInstanceDoesNotStopTheNextStart)
{
    QProcess killed;
    KivoStart(killed);
    ASSERT_TRUE(KivoWaitUp());
    killed.kill();
    ASSERT_TRUE(killed.waitForFinished(60000));
    ASSERT_TRUE(QFileInfo::exists(WindowMessages::FolderGet() + QLatin1Char('/') + KivoMainClass));

    QProcess next;
    KivoStart(next);
    ASSERT_TRUE(KivoWaitUp());
    KivoCloseAndCheckExit(next);
}

// Started without a runtime folder (su, sudo, cron), Kivo keeps its windows in the user's cache
// folder: a folder that another user made first in the shared temp folder, where they once were,
// stops no start.
TEST(Kivo, StartsWithoutARuntimeFolderWhateverAnotherUserMadeInTheTempFolder)
{
    const ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    // Only root can give a folder to another user; others check the start alone.
    if (::geteuid() == 0) {
        const QByteArray taken = QFile::encodeName(QDir::tempPath() + QStringLiteral("/kivo-0"));
        ASSERT_EQ(::mkdir(taken.constData(), 0700), 0);
        ASSERT_EQ(::chown(taken.constData(), 65534, 65534), 0);
    }
    QProcess kivo;
    KivoStart(kivo);
    ASSERT_TRUE(KivoWaitUp());
    EXPECT_TRUE(QFileInfo::exists(qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/kivo/") + KivoMainClass));
    KivoCloseAndCheckExit(kivo);
}

TEST(Kivo, WithoutDisplaySaysSo)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(name);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProgram(QStringLiteral(KIVO_PROGRAM_FILE));
    process.start();
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardError().contains("Kivo needs a display"));
}

TEST(Kivo, RecordsFromATestCameraUnderXvfbAndEndsCleanlyOnTheCloseRequest)
{
    const QString root = FirstRunDone();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("KIVO_TEST_CAMERAS"), QStringLiteral("1"));
    environment.remove(QStringLiteral("KIVO_TEST_CAMERA_PATTERN"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral("xvfb-run"), {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x1024x24"),
                                               QStringLiteral(KIVO_PROGRAM_FILE)});
    ASSERT_TRUE(process.waitForStarted());
    ASSERT_TRUE(KivoWaitUp());

    // Snapshots of the camera in the dated layout.
    const QRegularExpression snapshot(QStringLiteral("^\\d{8}/\\d{2}/\\d{2}/\\d{3}-\\d{17}\\.jpg$"));
    const auto snapshots = [&] {
        int count = 0;
        for (QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            count += snapshot.match(QDir(root).relativeFilePath(it.next())).hasMatch();
        return count;
    };
    EXPECT_TRUE(EventServing::ServeUntil([&] { return snapshots() >= 3; }, 60000));
    KivoCloseAndCheckExit(process);
}

namespace {

// The footage disk's data syncs go through SlowDataSync.c, set by the caller's KIVO_TEST_FDATASYNC_*.
QProcessEnvironment SlowDataSyncEnvironment(QProcessEnvironment environment = OffscreenEnvironment())
{
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KIVO_SLOW_DATA_SYNC_FILE));
    // The preloaded library comes before the sanitizer's runtime.
    SanitizerOptionAdd(environment, QStringLiteral("verify_asan_link_order=0"));
    return environment;
}

// Two recording test cameras on a slow disk: each data sync takes the delay first.
QProcessEnvironment SlowDiskEnvironment(int delayMs)
{
    QProcessEnvironment environment = SlowDataSyncEnvironment(TwoCamerasEnvironment());
    environment.insert(QStringLiteral("KIVO_TEST_FDATASYNC_DELAY_MS"), QString::number(delayMs));
    return environment;
}

// Waits until a camera found its queue full: both queues are full.
bool QueuesFullWait(const PrivateKivo &kivo)
{
    const QRegularExpression queueFull(QStringLiteral("[1-9]\\d* found the queue full"));
    return EventServing::ServeUntil([&] { return !kivo.LogLines().filter(queueFull).isEmpty(); }, 120000);
}

// Waits until a camera skipped a snapshot because the queues are full while the disk held the
// writer's call, before the disk was found silent: the skip shows at once as a disk too slow (the
// camera's own lines leave out what the silence counts).
bool SkipWhileHeldWait(const PrivateKivo &kivo)
{
    const QRegularExpression slow(QStringLiteral("Saving snapshots fails \\(camera [\\d, ]+\\): Disk too slow"));
    return EventServing::ServeUntil([&] { return !kivo.LogLines().filter(slow).isEmpty(); }, 120000);
}

} // namespace

TEST(Kivo, ASettingsFileThatCannotBeUsedIsLoggedAndShownBeforeKivoEnds)
{
    // Root passes by file modes: the program then runs without that power.
    const QStringList withoutOverride = ::geteuid() == 0
        ? QStringList{QStringLiteral("setpriv"), QStringLiteral("--bounding-set=-dac_override,-dac_read_search"),
                      QStringLiteral("--")}
        : QStringList();
    struct Case
    {
        const char *name;
        std::function<void(const QString &file)> make;
        QStringList prefix;
        QString error;  // %1 the store file, %2 its folder
    };
    const Case cases[] = {
        {"read-only file", [](const QString &file) { QFile::setPermissions(file, QFile::ReadOwner); }, withoutOverride,
         QStringLiteral("Can't open the settings file \"%1\": Permission denied")},
        {"file is a folder",
         [](const QString &file) {
             QFile::remove(file);
             QDir().mkpath(file);
         },
         {}, QStringLiteral("Can't open the settings file \"%1\": Is a directory")},
        {"folder is a file",
         [](const QString &file) {
             const QString folder = QFileInfo(file).absolutePath();
             QDir(folder).removeRecursively();
             QFile(folder).open(QIODevice::WriteOnly);
         },
         {}, QStringLiteral("Can't open the settings folder \"%2\": Not a directory")},
    };
    for (const Case &c : cases) {
        TestEnvironment::nextTest();
        FirstRunDone();
        const QString file = TRegistry::StoreFileName();
        c.make(file);
        PrivateKivo kivo;
        kivo.Start(OffscreenEnvironment(), c.prefix);
        const QString error = QString(c.error).replace(QStringLiteral("%1"), file).replace(QStringLiteral("%2"), QFileInfo(file).absolutePath());
        // Logged, then shown in a box that waits for the user.
        EXPECT_TRUE(EventServing::ServeUntil([&] { return kivo.LogHas(QStringLiteral("Er: ") + error); }, 120000))
            << c.name;
        EXPECT_EQ(kivo.process.state(), QProcess::Running) << c.name;
        kivo.Signal(SIGTERM);
        EXPECT_EQ(kivo.Finish(), 1) << c.name;
    }
}

TEST(Kivo, ADamagedSettingsFileIsKeptAndToldBeforeTheFirstRunQuestion)
{
    QByteArray random(2048, '\0');
    for (int i = 0; i < random.size(); ++i)
        random[i] = char((i * 7919 + 13) % 251);
    FileWrite(TRegistry::StoreFileName(), random);
    PrivateKivo kivo;
    kivo.Start(OffscreenEnvironment());
    ASSERT_TRUE(EventServing::ServeUntil([&] { return kivo.LogHas(QStringLiteral("could not be read; it is kept as")); },
                                         120000));
    const QStringList kept = QDir(QFileInfo(TRegistry::StoreFileName()).absolutePath())
                                 .entryList({QStringLiteral("Kivo.ini.damaged-*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(FileRead(QFileInfo(TRegistry::StoreFileName()).absolutePath() + u'/' + kept[0]), random);
    EXPECT_EQ(kivo.process.state(), QProcess::Running);
    kivo.Signal(SIGTERM);
    EXPECT_EQ(kivo.Finish(), 0);
}

TEST(Kivo, WithoutCaptureDevicesTheMediaFrameworkNeverStarts)
{
    if (!QDir(QStringLiteral("/dev")).entryList({QStringLiteral("video*")}, QDir::System).isEmpty())
        GTEST_SKIP() << "This machine has video devices.";
    FirstRunDone();
    QProcessEnvironment environment = OffscreenEnvironment();
    // The framework's first start writes its registry under the cache folder: this test's own.
    environment.remove(QStringLiteral("GST_REGISTRY"));
    environment.remove(QStringLiteral("GST_REGISTRY_1_0"));
    const QString registry = environment.value(QStringLiteral("XDG_CACHE_HOME")) + QStringLiteral("/gstreamer-1.0");
    ASSERT_FALSE(environment.value(QStringLiteral("XDG_CACHE_HOME")).isEmpty());
    QDir(registry).removeRecursively();
    PrivateKivo kivo;
    kivo.Start(environment);
    ASSERT_TRUE(KivoWaitUp());
    EXPECT_FALSE(QFileInfo::exists(registry)) << "started with no camera that needs it";
    kivo.Signal(SIGTERM);
    EXPECT_EQ(kivo.Finish(), 0);
}

// The OpenGL driver (on a machine without a graphics card, a software one that maps a compiler of
// tens of megabytes) loads with the first web page, not at each start.
TEST(Kivo, OnADisplayTheStartLoadsNoOpenGLDriver)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed.";
    FirstRunDone();
    QProcessEnvironment environment = OffscreenEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    PrivateKivo kivo;
    kivo.Start(environment, {QStringLiteral("xvfb-run"), QStringLiteral("-a"), QStringLiteral("-s"),
                             QStringLiteral("-screen 0 1280x1024x24")});
    ASSERT_TRUE(KivoWaitUp());
    const qint64 pid = kivo.ProgramProcessId();
    ASSERT_GT(pid, 0);
    const QStringList drivers = QString::fromUtf8(FileRead(QStringLiteral("/proc/%1/maps").arg(pid)))
                                    .split(u'\n')
                                    .filter(QRegularExpression(QStringLiteral("libGLX_|libEGL_|_dri\\.so|libLLVM")));
    EXPECT_TRUE(drivers.isEmpty()) << drivers.join(u'\n').toStdString();
    ::kill(pid_t(pid), SIGTERM);
    EXPECT_EQ(kivo.Finish(), 0);
}

TEST(Kivo, SIGTERMWhileCamerasRecordClosesAsTheCloseRequestDoes)
{
    const QString root = FirstRunDone();
    PrivateKivo kivo;
    kivo.Start(TwoCamerasEnvironment());
    ASSERT_TRUE(KivoWaitUp());
    const auto snapshots = [&] { return JpegFilesCount(root); };
    ASSERT_TRUE(EventServing::ServeUntil([&] { return snapshots() >= 3; }, 120000));

    kivo.Signal(SIGTERM);
    EXPECT_EQ(kivo.Finish(), 0);
    const QStringList log = kivo.LogLines();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.filter(QStringLiteral("SIGTERM received: closing")).size(), 1);
    // The close went through to the log's close.
    EXPECT_TRUE(log.last().contains(QStringLiteral(": Log closed ("))) << log.last().toStdString();
}

// The footage root on a stick whose FUSE daemon stops while two cameras record, so that every
// call that reaches the stick sleeps in the kernel: the main window answers its messages all the
// while, over several of its one-second ticks and past the free-space query's bound. Once the
// stick answers again Kivo closes as usual.
TEST(Kivo, TheWindowAnswersWhileTheFootageDiskHoldsEveryCall)
{
    FatStick stick(512);
    if (!stick.Unavailable().isEmpty())
        GTEST_SKIP() << "no FUSE FAT stick: " << stick.Unavailable().toStdString();
    const QString root = stick.Root() + QStringLiteral("/Footage");
    ASSERT_TRUE(QDir().mkpath(root));
    FirstRunDone();
    TSV_Settings().WriteString(SV_Catalogue::Section, SV_Catalogue::Root, root);
    PrivateKivo kivo;
    kivo.Start(TwoCamerasEnvironment());
    ASSERT_TRUE(KivoWaitUp());
    ASSERT_TRUE(EventServing::ServeUntil([&] { return JpegFilesCount(root) >= 4; }, 120000))
        << kivo.LogLines().join(u'\n').toStdString();

    {
        // Nothing here touches the stick while it is held.
        FatStickHold hold(stick, 120);
        ASSERT_TRUE(hold.Held());
        // Paced at four a second, so that the probes span the window's ticks. A window that waits
        // on the stick never answers while it is held; one that a loaded machine keeps waiting for
        // the processor answers late: the bound only ends a wait that would not end. What the
        // window's threads were doing when the first probe went unanswered comes with the failure.
        const AnswerProbes answers = AnswersProbe(
            [] { return WindowMessages::MessageSend(KivoMainClass, WM_SHOWINSTANCE, 5000) == TSendResult::Handled; },
            2 * 5000 + 2000, [&] { return ThreadStatesText(kivo.ProgramProcessId()); });
        EXPECT_EQ(answers.answered, answers.probes)
            << "the slowest answer took " << answers.slowestMs << " ms\n" << answers.unansweredNote.toStdString();
        RecordProperty("SlowestAnswerMs", int(answers.slowestMs));
        // Shown while it lasts, and its end told once the stick answers.
        EXPECT_TRUE(EventServing::ServeUntil(
            [&] { return kivo.LogHas(QStringLiteral("\": the disk does not answer")); }, 100000))
            << kivo.LogLines().join(u'\n').toStdString();
        EXPECT_TRUE(hold.Release());
    }
    EXPECT_TRUE(EventServing::ServeUntil([&] { return kivo.LogHas(QStringLiteral("answers again after")); }, 120000))
        << kivo.LogLines().join(u'\n').toStdString();

    KivoCloseAndCheckExit(kivo.process);
    const QStringList log = kivo.LogLines();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.last().contains(QStringLiteral(": Log closed ("))) << log.join(u'\n').toStdString();
}

// SIGTERM on a slow disk (each data sync takes 1.5 s) while the disk keeps up with less than the two
// cameras take: capture stops, and what the queues held is stored before Kivo ends.
TEST(Kivo, SIGTERMOnASlowDiskStoresWhatWasQueuedBeforeKivoEnds)
{
    const QString root = FirstRunDone();
    {
        TSV_Settings settings;
        settings.WriteInteger(SV_General::Section, SV_General::SnapshotQueueCapacity, 4);
        settings.WriteInteger(SV_General::Section, SV_General::SnapshotImageQueueCapacity, 4);
    }
    PrivateKivo kivo;
    kivo.Start(SlowDiskEnvironment(1500));
    ASSERT_TRUE(KivoWaitUp());
    const auto snapshots = [&] { return JpegFilesCount(root); };
    ASSERT_TRUE(QueuesFullWait(kivo)) << kivo.LogLines().join(u'\n').toStdString();
    const int stored = snapshots();

    kivo.Signal(SIGTERM);
    EXPECT_EQ(kivo.Finish(), 0);
    const QStringList log = kivo.LogLines();
    const QRegularExpression saving(QStringLiteral("Closing: saving (\\d+) queued snapshots"));
    const QStringList savingLines = log.filter(saving);
    ASSERT_EQ(savingLines.size(), 1) << log.join(u'\n').toStdString();
    const int queued = saving.match(savingLines.first()).captured(1).toInt();
    EXPECT_GT(queued, 0);
    EXPECT_GE(snapshots(), stored + queued);
    EXPECT_TRUE(log.filter(QStringLiteral("not saved")).isEmpty()) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log.last().contains(QStringLiteral(": Log closed ("))) << log.last().toStdString();
}

namespace {

// The temporaries a save left below the folder.
int TemporaryFilesCount(const QString &root)
{
    int count = 0;
    for (QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
        count += TemporaryFileTarget(QFileInfo(it.next()).fileName()).isEmpty() ? 0 : 1;
    return count;
}

} // namespace

// SIGTERM while the footage disk has stopped answering (no data sync returns, as on a network share
// whose server went away) and both queues are full: Kivo does not wait for the disk past its close's
// bound, logs in one line what it stored, left for the next start and never wrote, and ends; a
// second SIGTERM while it waits ends it at once with the same line. The next start recovers every
// picture it left.
TEST(Kivo, ACloseOnADiskThatStopsAnsweringEndsAndTheNextStartRecoversWhatItLeft)
{
    const QRegularExpression countsLine(
        QStringLiteral("Closing: (\\d+) snapshots stored, (\\d+) left for the next start to recover, (\\d+) never written"));
    for (const bool signalledAgain : {false, true}) {
        SCOPED_TRACE(signalledAgain);
        TestEnvironment::nextTest();
        const QString root = FirstRunDone();
        {
            TSV_Settings settings;
            settings.WriteInteger(SV_General::Section, SV_General::SnapshotQueueCapacity, 4);
            settings.WriteInteger(SV_General::Section, SV_General::SnapshotImageQueueCapacity, 4);
        }
        QProcessEnvironment environment = SlowDataSyncEnvironment(TwoCamerasEnvironment());
        environment.insert(QStringLiteral("KIVO_TEST_FDATASYNC_HANG_AFTER"), QStringLiteral("0"));
        PrivateKivo kivo;
        kivo.Start(environment);
        ASSERT_TRUE(KivoWaitUp());
        // A camera that finds its queue full: both queues are full behind the held writer.
        ASSERT_TRUE(SkipWhileHeldWait(kivo)) << kivo.LogLines().join(u'\n').toStdString();

        kivo.Signal(SIGTERM);
        if (signalledAgain) {
            ASSERT_TRUE(EventServing::ServeUntil([&] { return kivo.LogHas(QStringLiteral("Closing: saving")); }, 120000))
                << kivo.LogLines().join(u'\n').toStdString();
            kivo.Signal(SIGTERM);
            EXPECT_EQ(kivo.Finish(), -1);
        } else {
            EXPECT_EQ(kivo.Finish(), 0);
        }
        const QStringList log = kivo.LogLines();
        const QStringList counted = log.filter(countsLine);
        ASSERT_EQ(counted.size(), 1) << log.join(u'\n').toStdString();
        const QRegularExpressionMatch counts = countsLine.match(counted.first());
        EXPECT_EQ(counts.captured(1).toInt(), 0);
        const int left = counts.captured(2).toInt();
        EXPECT_GT(left, 0);
        EXPECT_GT(counts.captured(3).toInt(), 0);
        EXPECT_EQ(TemporaryFilesCount(root), left);
        EXPECT_EQ(JpegFilesCount(root), 0);
        int pictures = left;
        if (!signalledAgain) {
            EXPECT_TRUE(log.last().contains(QStringLiteral(": Log closed ("))) << log.last().toStdString();

            // A start while the disk still does not answer: its recovery of what was left hangs in
            // a sync, and its close gives the recovery up at the bound instead of waiting for it.
            PrivateKivo stuck;
            stuck.Start(environment);
            ASSERT_TRUE(KivoWaitUp());
            ASSERT_TRUE(SkipWhileHeldWait(stuck)) << stuck.LogLines().join(u'\n').toStdString();
            stuck.Signal(SIGTERM);
            EXPECT_EQ(stuck.Finish(), 0);
            const QStringList stuckLog = stuck.LogLines();
            EXPECT_EQ(stuckLog.filter(QStringLiteral("Closing: the recovery of interrupted saves waits for the disk")).size(), 1)
                << stuckLog.join(u'\n').toStdString();
            EXPECT_TRUE(stuckLog.last().contains(QStringLiteral(": Log closed ("))) << stuckLog.last().toStdString();
            const QRegularExpressionMatch stuckCounts = countsLine.match(stuckLog.filter(countsLine).value(0));
            ASSERT_TRUE(stuckCounts.hasMatch()) << stuckLog.join(u'\n').toStdString();
            pictures += stuckCounts.captured(2).toInt();
        }

        PrivateKivo next;
        next.Start(OffscreenEnvironment());
        ASSERT_TRUE(KivoWaitUp());
        EXPECT_TRUE(EventServing::ServeUntil([&] { return TemporaryFilesCount(root) == 0 && JpegFilesCount(root) == pictures; },
                                             120000))
            << TemporaryFilesCount(root) << " temporaries, " << JpegFilesCount(root) << " pictures";
        next.Signal(SIGTERM);
        EXPECT_EQ(next.Finish(), 0);
    }
}

// A start whose recovery of interrupted saves is held in a data sync by the disk, closed at once:
// the close gives the recovery up at its bound, and the held sync returns only during the exit,
// after the program's exit handlers have run. The recovery does nothing more then: each temporary
// stays as it was, under its own name, and Kivo ends cleanly (a sanitizer's report would end it
// with another code); the next start recovers them.
TEST(Kivo, ARecoveryGivenUpAtTheCloseDoesNothingMoreWhenTheDiskAnswersDuringTheExit)
{
    const QString root = FirstRunDone();
    FootageTree tree(root);
    // Footage is saved with its trailer: a picture without one would be removed, not kept.
    const QByteArray jpeg = JpegFixtures::Picture(64, 48);
    TSV_Watermark trailer;
    trailer.TextSet(QStringLiteral("door"));
    const QByteArray picture = jpeg + trailer.TrailerBuild(jpeg);
    const QDateTime minute = FootageTree::at(2024, 1, 31, 7, 5);
    const QString minuteFolder = ParentFolderGet(tree.pathOf(1, minute));
    QMap<QString, QByteArray> temporaries;
    for (int second = 0; second < 3; ++second) {
        const QString name = PathLastNameGet(tree.pathOf(1, minute.addSecs(second)));
        temporaries.insert(TemporaryNames::Of(name, TemporaryNames::EndedEarlierBoot()), picture);
        FileWrite(minuteFolder + u'/' + temporaries.lastKey(), picture);
    }
    const QString report = TestEnvironment::newFolder(QStringLiteral("disk")) + QStringLiteral("/syncs");
    QProcessEnvironment environment = SlowDataSyncEnvironment();
    environment.insert(QStringLiteral("KIVO_TEST_FDATASYNC_HANG_AFTER"), QStringLiteral("0"));
    environment.insert(QStringLiteral("KIVO_TEST_FDATASYNC_RELEASE_AT_EXIT"), QStringLiteral("1"));
    environment.insert(QStringLiteral("KIVO_TEST_FDATASYNC_REPORT"), report);
    PrivateKivo kivo;
    kivo.Start(environment);
    ASSERT_TRUE(KivoWaitUp());
    ASSERT_TRUE(EventServing::ServeUntil([&] { return QFileInfo::exists(report); }, 120000))
        << kivo.LogLines().join(u'\n').toStdString();

    kivo.Signal(SIGTERM);
    EXPECT_EQ(kivo.Finish(), 0);
    EXPECT_EQ(QString::fromLatin1(FileRead(report)).split(u'\n', Qt::SkipEmptyParts),
              QStringList({QStringLiteral("held"), QStringLiteral("released"), QStringLiteral("rested")}));
    const QStringList log = kivo.LogLines();
    EXPECT_EQ(log.filter(QStringLiteral("Closing: the recovery of interrupted saves waits for the disk")).size(), 1)
        << log.join(u'\n').toStdString();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.last().contains(QStringLiteral(": Log closed ("))) << log.last().toStdString();
    QMap<QString, QByteArray> found;
    for (const QString &entry : FootageTree::entries(minuteFolder))
        found.insert(entry, FileRead(minuteFolder + u'/' + entry));
    EXPECT_EQ(found, temporaries);

    PrivateKivo next;
    next.Start(OffscreenEnvironment());
    ASSERT_TRUE(KivoWaitUp());
    EXPECT_TRUE(EventServing::ServeUntil([&] { return TemporaryFilesCount(root) == 0 && JpegFilesCount(root) == 3; },
                                         120000))
        << TemporaryFilesCount(root) << " temporaries, " << JpegFilesCount(root) << " pictures";
    next.Signal(SIGTERM);
    EXPECT_EQ(next.Finish(), 0);
}

namespace {

// The time a log line begins with.
QDateTime LogLineTime(const QString &line)
{
    return QDateTime::fromString(line.left(19), QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

// The whole pictures below the folder (from a JPEG file's first marker to its last), under picture
// names and under the writer's temporary names.
struct WholePictures
{
    int named = 0;
    int temporary = 0;
};

WholePictures WholePicturesIn(const QString &root)
{
    WholePictures pictures;
    for (QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        const QByteArray bytes = FileRead(path);
        if (!bytes.startsWith("\xff\xd8") || !bytes.contains("\xff\xd9"))
            continue;
        if (!TemporaryFileTarget(it.fileName()).isEmpty())
            ++pictures.temporary;
        else if (path.endsWith(QLatin1String(".jpg")))
            ++pictures.named;
    }
    return pictures;
}

} // namespace

// Two test cameras record onto a FUSE stick whose daemon then stops answering, as a stick or share
// that hangs: every call on it sleeps in the kernel, the free-space check's (on the main thread while
// the check runs there) and a save's among them. A SIGTERM ends Kivo at the close's bound after the
// signal, whatever its threads wait for; a second one ends it at once. Either way Kivo ends by the
// signal itself (but for a call the stick's daemon had taken, whose thread only the daemon lets go),
// and its log tells the signal, what was stored, left for the next start and never written, in one
// line, and why it ended; the next start, with the stick answering again, stores every whole picture
// that a save left under its temporary name.
TEST(Kivo, ASignalEndsKivoWhileAStickThatStoppedAnsweringHoldsItsThreads)
{
    const QRegularExpression countsLine(
        QStringLiteral("Closing: \\d+ snapshots stored, \\d+ left for the next start to recover, \\d+ never written"));
    const QString closed = QStringLiteral("Log closed");
    const QString bound = QStringLiteral("Er: Closing: not ended 18 s after SIGTERM: ending at once");
    const QString again = QStringLiteral("Er: SIGTERM received again while closing: ending at once");
    for (const bool twice : {false, true}) {
        SCOPED_TRACE(twice ? "SIGTERM twice" : "SIGTERM once");
        TestEnvironment::nextTest();
        // Large enough for Kivo's free-space floor.
        FatStick stick(512);
        if (!stick.Unavailable().isEmpty())
            GTEST_SKIP() << "no FUSE FAT stick: " << stick.Unavailable().toStdString();
        FirstRunDone();
        const QString root = stick.Root() + QStringLiteral("/Footage");
        ASSERT_TRUE(QDir().mkpath(root));
        {
            TSV_Settings settings;
            settings.WriteString(SV_Catalogue::Section, SV_Catalogue::Root, root);
            // Four pictures a second from each camera.
            for (int i = 1; i <= 2; ++i) {
                const int number =
                    settings.CameraIndexGet(QStringLiteral("kivo:test-camera:%1").arg(i), SV_Camera::TypeUSB, true);
                settings.CameraValueWrite(number, SV_Camera::Interval, QStringLiteral("250"));
            }
        }
        PrivateKivo kivo;
        RecordingOnStickStart(kivo, root);
        if (HasFatalFailure())
            return;

        ASSERT_TRUE(stick.Stop());
        // The free-space query and a save sleep on the stick.
        const qint64 pid = kivo.process.processId();
        QList<qint64> calls;
        ASSERT_TRUE(EventServing::ServeUntil(
            [&] {
                calls = CallsAsleepOnFuse(pid);
                return calls.contains(SYS_statfs) && calls.count(SYS_statfs) < calls.size();
            },
            120000))
            << calls.size() << " threads asleep on the stick";
        kivo.Signal(SIGTERM);
        if (twice) {
            // Told at once, also while no thread that sleeps on the stick can take a signal.
            ASSERT_TRUE(EventServing::ServeUntil([&] { return kivo.LogHas(QStringLiteral("SIGTERM received: closing")); }, 120000))
                << kivo.LogLines().join(u'\n').toStdString();
            kivo.Signal(SIGTERM);
        }
        ASSERT_TRUE(EventServing::ServeUntil([&] { return MainThreadEnded(pid); }, 120000))
            << kivo.LogLines().join(u'\n').toStdString();
        const QStringList log = kivo.LogLines();
        const QStringList received = log.filter(QStringLiteral("SIGTERM received: closing"));
        EXPECT_EQ(received.size(), 1) << log.join(u'\n').toStdString();
        EXPECT_EQ(log.filter(countsLine).size(), 1) << log.join(u'\n').toStdString();
        // Once, the close itself ends within its bound, or the signals thread ends the process 18 s
        // after the signal (by the log's own time stamps, to the second); twice, the second ends it.
        const QString ending = log.isEmpty() ? QString() : log.last();
        const bool boundEnded = ending.contains(bound);
        if (twice)
            EXPECT_TRUE(ending.contains(again)) << log.join(u'\n').toStdString();
        else
            EXPECT_TRUE(ending.contains(closed) || boundEnded) << log.join(u'\n').toStdString();
        if (!twice) {
            const qint64 took = LogLineTime(received.value(0)).secsTo(LogLineTime(ending));
            EXPECT_LE(took, 18) << log.join(u'\n').toStdString();
            if (boundEnded) {
                EXPECT_GE(took, 17) << log.join(u'\n').toStdString();
            }
        }

        ASSERT_TRUE(stick.Continue());
        // Ended by the close (exit status 0) or by the signal the test sent, SIGTERM: the bound also
        // ends an exit that is still under way after the close logged its end, as on a loaded machine.
        const int status = kivo.Finish();
        const bool bySignal = status == -1 && kivo.process.exitCode() == SIGTERM;
        if (twice || boundEnded)
            EXPECT_TRUE(bySignal) << status << ", " << kivo.process.exitCode();
        else
            EXPECT_TRUE(status == 0 || bySignal) << status << ", " << kivo.process.exitCode();
        const WholePictures left = WholePicturesIn(root);
        PrivateKivo next;
        next.Start(OffscreenEnvironment());
        ASSERT_TRUE(KivoWaitUp());
        WholePictures now;
        EXPECT_TRUE(EventServing::ServeUntil(
            [&] {
                now = WholePicturesIn(root);
                return TemporaryFilesCount(root) == 0 && now.named == left.named + left.temporary;
            },
            120000))
            << TemporaryFilesCount(root) << " temporaries and " << now.named << " pictures, of " << left.named
            << " pictures and " << left.temporary << " whole temporaries; the log:\n"
            << next.LogLines().join(u'\n').toStdString();
        next.Signal(SIGTERM);
        EXPECT_EQ(next.Finish(), 0);
    }
}

namespace {

// The line that tells the footage disk does not answer.
QRegularExpression SilentDiskLine(const QString &root)
{
    return QRegularExpression(QStringLiteral("Saving snapshots fails \\(camera [\\d, ]+\\): Snapshots cannot be saved in "
                                             "\"%1\": the disk does not answer")
                                  .arg(QRegularExpression::escape(root)));
}

// Waits until a line of the log matches.
bool LogLineWait(const PrivateKivo &kivo, const QRegularExpression &pattern)
{
    return EventServing::ServeUntil([&] { return !kivo.LogLines().filter(pattern).isEmpty(); }, 120000);
}

// Small queues: they fill at once behind a disk that does not keep up.
void SmallQueuesSet()
{
    TSV_Settings settings;
    settings.WriteInteger(SV_General::Section, SV_General::SnapshotQueueCapacity, 4);
    settings.WriteInteger(SV_General::Section, SV_General::SnapshotImageQueueCapacity, 4);
}

// A camera's own line that counts snapshots skipped for a full queue.
QRegularExpression QueueFullLine()
{
    return QRegularExpression(QStringLiteral("Camera \"[^\"]+\": \\d+ snapshot\\(s\\) not taken.*[1-9]\\d* found the queue full"));
}

} // namespace

// The footage disk stops answering while two cameras record (no data sync returns): the log says so
// while they record, not only at the close. A close within the minute of the cameras' skips logs the
// snapshots not logged yet after the close began: all were skipped while the disk held the writer,
// and the silence's line, which the close ends, counts them; no camera's line counts them again.
TEST(Kivo, ADiskThatStopsAnsweringIsLoggedWhileRecordingAndTheCloseCountsTheSkipsNotLoggedYet)
{
    const QString root = FirstRunDone();
    SmallQueuesSet();
    QProcessEnvironment environment = SlowDiskEnvironment(0);
    environment.insert(QStringLiteral("KIVO_TEST_FDATASYNC_HANG_AFTER"), QStringLiteral("0"));
    PrivateKivo kivo;
    kivo.Start(environment);
    ASSERT_TRUE(KivoWaitUp());
    const QRegularExpression silent = SilentDiskLine(root);
    ASSERT_TRUE(LogLineWait(kivo, silent)) << kivo.LogLines().join(u'\n').toStdString();
    ASSERT_TRUE(SkipWhileHeldWait(kivo)) << kivo.LogLines().join(u'\n').toStdString();

    kivo.Signal(SIGTERM);
    EXPECT_EQ(kivo.Finish(), 0);
    const QStringList log = kivo.LogLines();
    const auto at = [&log](const QRegularExpression &pattern) {
        for (qsizetype i = 0; i < log.size(); ++i) {
            if (pattern.match(log[i]).hasMatch())
                return i;
        }
        return qsizetype(-1);
    };
    const qsizetype closing = at(QRegularExpression(QStringLiteral("SIGTERM received: closing")));
    ASSERT_GE(closing, 0) << log.join(u'\n').toStdString();
    EXPECT_EQ(log.filter(silent).size(), 1) << log.join(u'\n').toStdString();
    EXPECT_LT(at(silent), closing);
    const QRegularExpression ended(
        QStringLiteral("The disk of \"%1\" is no longer written to; it did not answer for \\d+ s, and (\\d+) snapshots? "
                       "(was|were) not taken meanwhile")
            .arg(QRegularExpression::escape(root)));
    ASSERT_EQ(log.filter(ended).size(), 1) << log.join(u'\n').toStdString();
    EXPECT_GT(at(ended), closing);
    EXPECT_GT(ended.match(log.filter(ended).first()).captured(1).toInt(), 0);
    EXPECT_TRUE(log.filter(QueueFullLine()).isEmpty()) << log.join(u'\n').toStdString();
}

// The footage disk stops answering for a while (every data sync waits while a file exists): the
// log says so while the cameras record, and once the disk answers again it logs the end with the
// snapshots the cameras skipped meanwhile, also those before the silence was found, which no
// camera's line counts again.
TEST(Kivo, ADiskThatStopsAnsweringForAWhileIsLoggedAndItsEndCountsTheSkippedSnapshots)
{
    const QString root = FirstRunDone();
    SmallQueuesSet();
    const QString held = TestEnvironment::newFolder(QStringLiteral("disk")) + QStringLiteral("/held");
    FileWrite(held, "held");
    QProcessEnvironment environment = SlowDiskEnvironment(0);
    environment.insert(QStringLiteral("KIVO_TEST_FDATASYNC_HOLD_FILE"), held);
    PrivateKivo kivo;
    kivo.Start(environment);
    ASSERT_TRUE(KivoWaitUp());
    const QRegularExpression silent = SilentDiskLine(root);
    ASSERT_TRUE(LogLineWait(kivo, silent)) << kivo.LogLines().join(u'\n').toStdString();
    ASSERT_TRUE(SkipWhileHeldWait(kivo)) << kivo.LogLines().join(u'\n').toStdString();

    ASSERT_TRUE(QFile::remove(held));
    const QRegularExpression answered(
        QStringLiteral("The disk of \"%1\" answers again after \\d+ s; (\\d+) snapshots? (was|were) not taken meanwhile")
            .arg(QRegularExpression::escape(root)));
    ASSERT_TRUE(LogLineWait(kivo, answered)) << kivo.LogLines().join(u'\n').toStdString();
    EXPECT_EQ(kivo.process.state(), QProcess::Running);
    const QStringList log = kivo.LogLines();
    EXPECT_EQ(log.filter(answered).size(), 1) << log.join(u'\n').toStdString();
    EXPECT_GT(answered.match(log.filter(answered).first()).captured(1).toInt(), 0);
    const qsizetype end = log.indexOf(log.filter(answered).first());
    EXPECT_TRUE(log.first(end).filter(QueueFullLine()).isEmpty()) << log.join(u'\n').toStdString();
    kivo.Signal(SIGTERM);
    EXPECT_EQ(kivo.Finish(), 0);
}

// Three cameras at three pictures a second on a disk that takes a second for each data sync:
// the disk answers, but the queue fills and the cameras skip snapshots, which the log tells as a
// disk too slow, with the count of the last minute, and not as a disk that does not answer.
TEST(Kivo, ADiskSlowerThanTheCamerasIsToldAsTooSlow)
{
    const QString root = FirstRunDone();
    SmallQueuesSet();
    QProcessEnvironment environment = SlowDiskEnvironment(1000);
    environment.insert(QStringLiteral("KIVO_TEST_CAMERAS"), QStringLiteral("3"));
    PrivateKivo kivo;
    kivo.Start(environment);
    ASSERT_TRUE(KivoWaitUp());
    const QRegularExpression slow(
        QStringLiteral("Saving snapshots fails \\(camera [\\d, ]+\\): Disk too slow: \\d+ snapshots? not stored in the last minute"));
    ASSERT_TRUE(LogLineWait(kivo, slow)) << kivo.LogLines().join(u'\n').toStdString();
    kivo.Signal(SIGTERM);
    EXPECT_EQ(kivo.Finish(), 0);
    EXPECT_TRUE(kivo.LogLines().filter(SilentDiskLine(root)).isEmpty()) << kivo.LogLines().join(u'\n').toStdString();
}

namespace {

// The log tells the SIGTERM once and ends with the log's close.
void ExpectClosedOnSIGTERM(const PrivateKivo &kivo)
{
    const QStringList log = kivo.LogLines();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.filter(QStringLiteral("SIGTERM received: closing")).size(), 1) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log.last().contains(QStringLiteral(": Log closed ("))) << log.last().toStdString();
}

} // namespace

// Started under nohup (SIGHUP ignored): a SIGHUP leaves Kivo running, and a SIGTERM after it
// still closes in order.
TEST(Kivo, ASignalIgnoredAtTheStartStaysIgnored)
{
    FirstRunDone();
    PrivateKivo kivo;
    kivo.process.setChildProcessModifier([] { std::signal(SIGHUP, SIG_IGN); });
    kivo.Start(OffscreenEnvironment());
    ASSERT_TRUE(KivoWaitUp());
    // The kernel's own record: Kivo left SIGHUP ignored.
    const QByteArray status = FileRead(QStringLiteral("/proc/%1/status").arg(kivo.process.processId()));
    const qsizetype ignored = status.indexOf("SigIgn:");
    ASSERT_GE(ignored, 0);
    const quint64 mask = status.mid(ignored + 7, status.indexOf('\n', ignored) - ignored - 7).trimmed().toULongLong(nullptr, 16);
    EXPECT_TRUE(mask & (quint64(1) << (SIGHUP - 1))) << status.toStdString();
    kivo.Signal(SIGHUP);
    EXPECT_EQ(WindowMessages::MessageSend(KivoMainClass, WM_SHOWINSTANCE, 10000), TSendResult::Handled);
    kivo.Signal(SIGTERM);
    EXPECT_EQ(kivo.Finish(), 0);
    EXPECT_FALSE(kivo.LogHas(QStringLiteral("SIGHUP")));
    ExpectClosedOnSIGTERM(kivo);
}

// A SIGTERM that comes before Kivo could take it (held back here by the mask Kivo inherits, so
// that it is there from the first instant) closes in order once Kivo runs.
TEST(Kivo, ASIGTERMFromTheFirstInstantClosesInOrder)
{
    FirstRunDone();
    PrivateKivo kivo;
    kivo.process.setChildProcessModifier([] {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGTERM);
        ::sigprocmask(SIG_BLOCK, &set, nullptr);
    });
    kivo.Start(OffscreenEnvironment());
    kivo.Signal(SIGTERM);
    EXPECT_EQ(kivo.Finish(), 0);
    ExpectClosedOnSIGTERM(kivo);
}

// A SIGTERM while the first run asks where to keep footage ends Kivo in order and stores no window
// bounds: a window that never showed has none worth keeping.
TEST(Kivo, ASIGTERMDuringTheFirstRunQuestionStoresNoWindowBounds)
{
    TSV_Settings settings;
    settings.WriteDateTime(SV_Upgrade::Section, SV_Upgrade::LastUpgradeCheck, DateTimeNow());
    PrivateKivo kivo;
    kivo.Start(OffscreenEnvironment());
    // The main window's catalogue writes its defaults just before the question.
    ASSERT_TRUE(EventServing::ServeUntil([&] { return FileRead(TRegistry::StoreFileName()).contains("GoToRecentFootage"); },
                                         120000));
    kivo.Signal(SIGTERM);
    EXPECT_EQ(kivo.Finish(), 0);
    ExpectClosedOnSIGTERM(kivo);
    const QString stored = QString::fromUtf8(FileRead(TRegistry::StoreFileName()));
    EXPECT_FALSE(stored.contains(QStringLiteral("frmSV_Main"), Qt::CaseInsensitive)) << stored.toStdString();
}

// A start while Kivo closes on a slow disk (its window and tray icon gone, its queue still being
// stored) waits for that Kivo to end, says so, and then starts as any start does.
TEST(Kivo, AStartWhileKivoClosesWaitsForItAndThenRuns)
{
    FirstRunDone();
    {
        TSV_Settings settings;
        settings.WriteInteger(SV_General::Section, SV_General::SnapshotQueueCapacity, 8);
        settings.WriteInteger(SV_General::Section, SV_General::SnapshotImageQueueCapacity, 8);
    }
    PrivateKivo closing;
    // Each sync takes long enough that the close outlasts the next start's way to its rule.
    closing.Start(SlowDiskEnvironment(6000));
    ASSERT_TRUE(KivoWaitUp());
    ASSERT_TRUE(QueuesFullWait(closing)) << closing.LogLines().join(u'\n').toStdString();
    const qint64 closingProcess = closing.process.processId();
    closing.Signal(SIGTERM);
    ASSERT_TRUE(EventServing::ServeUntil([&] { return closing.LogHas(QStringLiteral("Closing: saving")); }, 120000));

    PrivateKivo next;
    next.Start(OffscreenEnvironment());
    const QString waiting = QStringLiteral("Start: waiting for the closing Kivo Rizi (process %1) to end").arg(closingProcess);
    ASSERT_TRUE(EventServing::ServeUntil([&] { return next.LogHas(waiting) || next.process.state() != QProcess::Running; },
                                         120000));
    ASSERT_EQ(next.process.state(), QProcess::Running) << "the start ended while the other Kivo closed";
    EXPECT_TRUE(next.LogHas(waiting));
    EXPECT_EQ(WindowMessages::ClassLockHolder(KivoMainClass).processId, closingProcess);
    EXPECT_TRUE(WindowMessages::ClassLockHolder(KivoMainClass).closing);

    EXPECT_EQ(closing.Finish(), 0);
    ASSERT_TRUE(KivoWaitUp());
    EXPECT_EQ(next.process.state(), QProcess::Running);
    const WindowMessages::TLockHolder holder = WindowMessages::ClassLockHolder(KivoMainClass);
    EXPECT_EQ(holder.processId, next.process.processId());
    EXPECT_FALSE(holder.closing);
    next.Signal(SIGTERM);
    EXPECT_EQ(next.Finish(), 0);
}

// Another process holds the start-up lock but has no window that answers and tells no close: the
// start names it in a box that waits for the user, and ends with an error.
TEST(Kivo, AHolderOfTheStartLockThatNeitherAnswersNorClosesIsNamedInABox)
{
    FirstRunDone();
    // flock locks belong to the open file: this one stands for a stuck holder, this test's process.
    QFile lock(WindowMessages::FolderGet() + u'/' + KivoMainClass + QStringLiteral(".lock"));
    ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
    ASSERT_EQ(::flock(lock.handle(), LOCK_EX | LOCK_NB), 0);
    const QString name = QString::fromUtf8(FileRead(QStringLiteral("/proc/self/comm"))).trimmed();

    PrivateKivo kivo;
    kivo.Start(OffscreenEnvironment());
    const QString told = QStringLiteral("Er: Kivo Rizi cannot start: another Kivo Rizi (process %1, \"%2\") is running but does "
                                        "not answer.")
                             .arg(::getpid())
                             .arg(name);
    ASSERT_TRUE(EventServing::ServeUntil([&] { return kivo.LogHas(told) || kivo.process.state() != QProcess::Running; },
                                         120000))
        << kivo.LogLines().join(u'\n').toStdString();
    EXPECT_TRUE(kivo.LogHas(told)) << kivo.LogLines().join(u'\n').toStdString();
    // The box waits for the user.
    EXPECT_EQ(kivo.process.state(), QProcess::Running);
    kivo.Signal(SIGTERM);
    EXPECT_EQ(kivo.Finish(), 1);
}
