/*
 * Tests the archiving path. TSV_FolderArchiver copies the snapshots of the period a catalogue
 * walks into a destination folder, TSV_CDArchiver builds the disc layout, and TSV_DiscMaster
 * stages that layout, optionally erases, and writes it to a recorder. The walk runs off the main
 * thread while OnProgress and the master's events run on it, and the catalogue doubles check this;
 * SteppedCatalogue also ties each entry to the main thread having served the progress before it.
 * Footage gives a tree with known bytes that is compared file by file after each run. DiscRun
 * collects the master's events as strings, so a run is checked by its sequence of events.
 */
#include "Source/Footage/SV_Archiver.h"

#include "Source/Base/SV_Logger.h"
#include "Source/Base/SV_ServiceURLs.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Footage/SV_ArchiveDescription.h"
#include "Source/Footage/SV_Catalogue.h"
#include "tests/support/DeadlockGuard.h"
#include "tests/support/DiscImageReader.h"
#include "tests/support/EventWait.h"
#include "tests/support/FatStick.h"
#include "tests/support/FootageTree.h"
#include "tests/support/PseudoDisc.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"
#include "xuLib/Common/SysUtilsExt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Deterministic bytes from a seed: seed 1 starts 31, 38, 45 and wraps within char. Different seeds
// give different contents, so a swapped file shows up in byte comparisons.
QByteArray Pattern(int size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(seed * 31 + i * 7);
    return bytes;
}

// Makes the parent folders first, so a path can point into folders that do not exist yet.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

QDateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int msec = 0)
{
    return FootageTree::at(year, month, day, hour, minute, second, msec);
}

// A footage tree of one period: its snapshots (relative path -> bytes) and some files that are no
// snapshots (a motion log, a note, an upper-case extension).
struct Footage
{
    // Five snapshots, each sized snapshotSize plus 100 per seed. By default that is 3000 to 3400
    // bytes, 16,000 in total. The last one falls on 1 Feb, so the period spans two day folders.
    explicit Footage(int snapshotSize = 3000)
        : tree(TestEnvironment::newFolder(QStringLiteral("footage")) + QStringLiteral("/Kivo Rizi Footage")),
          root(tree.root())
    {
        const struct
        {
            int camera;
            QDateTime time;
        } shots[] = {
            {1, at(2024, 1, 31, 7, 5, 12, 345)}, {2, at(2024, 1, 31, 7, 5, 13)}, {1, at(2024, 1, 31, 7, 6)},
            {1, at(2024, 1, 31, 8, 0, 59, 999)}, {3, at(2024, 2, 1, 23, 59, 59, 1)},
        };
        int seed = 0;
        for (const auto &shot : shots) {
            const QByteArray bytes = Pattern(snapshotSize + seed * 100, seed);
            ++seed;
            // Keys are paths relative to the root, the same form in which DiscImageReader::Tree is
            // compared against them.
            snapshots.insert(QDir(root).relativeFilePath(tree.add(shot.camera, shot.time, bytes)), bytes);
            total += bytes.size();
        }
        // The motion log, the note and the upper-case .JPG are not snapshots, and the archive
        // tests expect none of them at the destination.
        tree.motionLogAdd(3, QDate(2024, 1, 31), {{QTime(7, 5), 40}});
        tree.foreignAdd(QStringLiteral("20240131/07/05/notes.txt"), "note");
        tree.foreignAdd(QStringLiteral("20240131/07/05/001-20240131070514000.JPG"), "upper");
    }

    // Prefixed(QString()) gives the folder layout; the disc tests pass a folder name so that the
    // snapshots sit one level down.
    QMap<QString, QByteArray> Prefixed(const QString &prefix) const
    {
        QMap<QString, QByteArray> tree;
        for (auto it = snapshots.begin(); it != snapshots.end(); ++it)
            tree.insert(prefix + it.key(), it.value());
        return tree;
    }

    FootageTree tree;
    QString root;
    QMap<QString, QByteArray> snapshots;
    qint64 total = 0;
};

// The catalogue's period walk over a folder: files first, then sub-folders, each in name order;
// then the extra files.
class FolderCatalogue : public ISV_ArchiveCatalogue
{
public:
    // When destroyed is given, it is set on destruction so a test can see when the last shared
    // owner lets go.
    explicit FolderCatalogue(const QString &root, bool *destroyed = nullptr) : m_root(root), m_destroyed(destroyed) {}
    ~FolderCatalogue() override
    {
        if (m_destroyed)
            *m_destroyed = true;
    }
    QString RootGet() const override { return m_root; }
    // The dates are ignored: every file under the root counts as the period. A false from entry
    // ends the walk, including the extra files.
    void PeriodWalk(TDateTime, TDateTime, const TEntryEvent &entry) override
    {
        // Recorded on every walk; tests read it afterwards to prove the walk ran off the main
        // thread.
        walkedOnMainThread = TThread::IsMainThread();
        if (!Walk(m_root, entry))
            return;
        for (const QString &file : std::as_const(extra))
            if (!entry(file, false))
                return;
    }

    QStringList extra;
    bool walkedOnMainThread = true;

private:
    // Files come before sub-folders. Each folder is reported with true and then walked, and a
    // false from any entry unwinds the whole recursion.
    static bool Walk(const QString &folder, const TEntryEvent &entry)
    {
        const QDir dir(folder);
        for (const QString &name : dir.entryList(QDir::Files, QDir::Name))
            if (!entry(folder + u'/' + name, false))
                return false;
        for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            if (!entry(folder + u'/' + name, true) || !Walk(folder + u'/' + name, entry))
                return false;
        return true;
    }

    QString m_root;
    bool *m_destroyed;
};

// Hands the files of a folder to the walk one at a time, each only once the main thread has
// served what the one before queued (its progress), and counts what it handed out.
class SteppedCatalogue : public ISV_ArchiveCatalogue
{
public:
    explicit SteppedCatalogue(const QString &root) : m_root(root) {}
    QString RootGet() const override { return m_root; }
    // For each file it counts the file, hands it over and records the answer. Unless told to stop,
    // it then blocks until the main thread has served everything queued so far, so the next entry
    // comes only after the previous progress has run.
    void PeriodWalk(TDateTime, TDateTime, const TEntryEvent &entry) override
    {
        for (const QString &name : QDir(m_root).entryList(QDir::Files, QDir::Name)) {
            ++handedOut;
            const bool going = entry(m_root + u'/' + name, false);
            {
                // The answer counter is guarded because AnswersWait reads it from the main thread.
                std::lock_guard lock(m_lock);
                ++m_answers;
            }
            m_answered.notify_all();
            if (!going)
                return;
            // The main thread serves its calls in order: this returns once the progress has run.
            TThread::Synchronize(nullptr, [] {});
        }
    }

    // Waits, without serving main-thread calls, until the walk has the answers for count entries.
    bool AnswersWait(int count)
    {
        std::unique_lock lock(m_lock);
        // Returns false if ten seconds pass without enough answers.
        return m_answered.wait_for(lock, std::chrono::seconds(10), [&] { return m_answers >= count; });
    }

    // Atomic because the worker increments it while the test reads it once Execute returns.
    std::atomic<int> handedOut{0};

private:
    QString m_root;
    std::mutex m_lock;
    std::condition_variable m_answered;
    int m_answers = 0;
};

// Writes a 5000-byte file with seed 9 in its own folder; tests expect exactly Pattern(5000, 9) as
// the player at the destination.
QString PlayerMake()
{
    const QString path = TestEnvironment::newFolder(QStringLiteral("program")) + QStringLiteral("/KivoPlayer");
    WriteFile(path, Pattern(5000, 9));
    return path;
}

// The expected descriptions with no cameras. A folder archive's root is the archive folder itself,
// while a disc's root points into the footage folder on the disc.
const QByteArray EmptyFolderDescription = "[Cameras]\r\n\r\n\r\n[Catalogue]\r\nRoot=.";
const QByteArray EmptyDiscDescription = "[Cameras]\r\n\r\n\r\n[Catalogue]\r\nRoot=.\\Kivo Rizi Footage";
const QByteArray Autorun = "[autorun]\r\nOpen=KivoPlayer.exe";

// Runs a disc master to its end and logs its events.
struct DiscRun
{
    DiscRun(const Footage &footage, const QString &recorder, bool withPlayer)
    {
        // The catalogue walks the footage root, and ownership of the archiver passes to the
        // master.
        auto archiver = std::make_unique<TSV_CDArchiver>(std::make_shared<FolderCatalogue>(footage.root));
        archiver->WithPlayer = withPlayer;
        archiver->PlayerPath = PlayerMake();
        master = std::make_unique<TSV_DiscMaster>(std::move(archiver));
        master->RecorderPath = recorder;
        // Set to the footage total, which the staging progress must report back unchanged.
        master->ExpectedSize = footage.total;
        master->OnErase = [this](TSV_DiscMaster *) { events += QStringLiteral("erase"); };
        master->OnStagingProgress = [this](TSV_DiscMaster *, qint64 expected, qint64 staged) {
            // Asserted inside the event, so any staging progress raised off the main thread fails
            // the test.
            EXPECT_TRUE(TThread::IsMainThread());
            lastStaged = staged;
            expectedSeen = expected;
        };
        master->OnBurnComplete = [this](TSV_DiscMaster *, bool success) {
            events += QStringLiteral("complete %1").arg(success);
        };
        master->OnError = [this](TSV_DiscMaster *, const QString &text) { events += QStringLiteral("error ") + text; };
    }
    void Run()
    {
        // Start begins the run and WaitFor blocks until it ends; the guard fails the test if that
        // takes too long.
        DeadlockGuard guard(60, "disc master");
        master->Start();
        master->WaitFor();
    }

    std::unique_ptr<TSV_DiscMaster> master;
    QStringList events;
    qint64 lastStaged = -1;
    qint64 expectedSeen = -1;
};

// Leaves three camera entries in the settings. The description tests expect them as 0000=Front
// door, an empty 0001 and 0002=old, in index order.
void CamerasMake()
{
    TSV_Settings settings;
    settings.CameraValueWrite(settings.CameraIndexGet(QStringLiteral("usb-front"), 0, true), QStringLiteral("Name"),
                              QStringLiteral("Front door"));
    // A camera with no name is still listed, with an empty value.
    settings.CameraIndexGet(QStringLiteral("http://cam"), 1, true);
    settings.CameraDelete(QStringLiteral("usb-old"), 0);
    settings.CameraValueWrite(settings.CameraIndexGet(QStringLiteral("usb-old"), 0, false), QStringLiteral("Name"),
                              QStringLiteral("old"));
}

} // namespace

TEST(SV_Archiver, Texts)
{
    const struct
    {
        QString root, path, relative;
    } paths[] = {
        {"/a/Footage", "/a/Footage/20240131/07/05/x.jpg", "20240131/07/05/x.jpg"},
        {"/a/Footage/", "/a/Footage/20240131/x.jpg", "20240131/x.jpg"},
        {"/a/Footage", "/a/Footage2/20240131/x.jpg", ""},
        {"/a/Footage", "/a/Footage/../b/x.jpg", ""},
        {"/a/Footage", "/a/Footage", ""},
        {"", "/a/x.jpg", ""},
    };
    // A root given with or without a trailing slash works. A sibling whose name only starts with
    // the root's text, a path that leaves through "..", the root itself and an empty root all give
    // empty text.
    for (const auto &c : paths)
        EXPECT_EQ(ArchiveRelativePathGet(c.root, c.path), c.relative) << qPrintable(c.path);

    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const struct
    {
        qint64 bytes;
        const char *text;
    } sizes[] = {{0, "0 MB"}, {1000, "0 MB"}, {1048576, "1.0 MB"}, {1294467072, "1,234.5 MB"}};
    // 1,294,467,072 bytes are 1234.5 times 1,048,576 and are shown with the locale's grouping. A
    // size that rounds to zero shows as "0 MB" without a decimal.
    for (const auto &c : sizes)
        EXPECT_EQ(ArchiveSizeTextGet(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
    // Restored so that later tests format in the C locale again.
    QLocale::setDefault(QLocale::c());

    const struct
    {
        int seconds;
        const char *text;
    } times[] = {{3725, "1 hour 2 minutes 5 seconds "}, {0, "0 seconds"}, {60, "1 minute "}, {7201, "2 hours 1 second "}};
    // 3725 seconds is 1 hour, 2 minutes and 5 seconds. Every unit shown ends with a space and
    // units of zero are left out, but zero alone gives "0 seconds" with no trailing space.
    for (const auto &c : times)
        EXPECT_EQ(ArchiveTimeTextGet(c.seconds), QString::fromLatin1(c.text)) << c.seconds;

    // 15,360,000 bytes at speed 10 take 10 seconds, which fits 153,600 bytes per second for each
    // unit of speed. Speed 0 gives 0 rather than an estimate.
    EXPECT_EQ(ArchiveBurnSecondsGet(15360000, 10), 10);
    EXPECT_EQ(ArchiveBurnSecondsGet(15360000, 0), 0) << "no speed, no estimate";
}

TEST(SV_Archiver, PlayerIsTheProgramBesideTheMainProgram)
{
    TSV_FolderArchiver archiver(std::make_shared<FolderCatalogue>(QStringLiteral("/nowhere")));
    // The default player path is the player's file name in the folder of the running program.
    EXPECT_EQ(archiver.PlayerPath, PathJoin(ProgramFolderGet(), SV_PlayerProgramFile));
    EXPECT_EQ(PathLastNameGet(UpdaterCommandLineBuild(QStringLiteral("/opt/kivo/Kivo"), false, false).at(0)),
              SV_UpdaterProgramFile);
}

TEST(SV_Archiver, DescriptionListsEveryCameraSorted)
{
    auto catalogue = std::make_shared<FolderCatalogue>(QStringLiteral("/nowhere"));
    TSV_FolderArchiver folder(catalogue);
    TSV_CDArchiver disc(catalogue);
    // Before any camera is stored, both descriptions have an empty camera section and differ only
    // in Root.
    EXPECT_EQ(folder.DescriptionGet().toUtf8(), EmptyFolderDescription);
    EXPECT_EQ(disc.DescriptionGet().toUtf8(), EmptyDiscDescription);
    // Cameras stored after the archivers were built still appear, so the description is taken from
    // the settings each time it is built.
    CamerasMake();
    EXPECT_EQ(folder.DescriptionGet(),
              QStringLiteral("[Cameras]\r\n0000=Front door\r\n0001=\r\n0002=old\r\n\r\n\r\n[Catalogue]\r\nRoot=."));
}

// A name stored with control characters (before names refused them) stays as it is in the settings
// and reaches the description cleaned, so the player reads the archive's own root.
TEST(SV_Archiver, DescriptionDropsControlCharactersOfStoredNames)
{
    TSV_Settings settings;
    // Mixes CR LF, a tab and DEL into the name, so written raw it would open a second [Catalogue]
    // section.
    const QString forged = QStringLiteral("Front\r\n[Catalogue]\r\nRoot=..\t\x7F");
    settings.CameraValueWrite(settings.CameraIndexGet(QStringLiteral("usb-front"), 0, true), QStringLiteral("Name"), forged);
    EXPECT_EQ(settings.CameraValueRead(settings.CameraIndexGet(QStringLiteral("usb-front"), 0, false), QStringLiteral("Name")),
              forged);
    TSV_FolderArchiver folder(std::make_shared<FolderCatalogue>(QStringLiteral("/nowhere")));
    const QString text = folder.DescriptionGet();
    // The header text survives but is joined onto the camera's line, so it starts no section.
    EXPECT_EQ(text, QStringLiteral("[Cameras]\r\n0000=Front[Catalogue]Root=..\r\n\r\n\r\n[Catalogue]\r\nRoot=."));
    QString root;
    // The description parser still finds the real Root "." here.
    ASSERT_TRUE(TSV_ArchiveDescription::ValueFind(text.toUtf8(), QStringLiteral("Catalogue"), QStringLiteral("Root"), root));
    EXPECT_EQ(root, QStringLiteral("."));
}

TEST(TSV_FolderArchiver, PeriodWithPlayerMatchesByteForByte)
{
    Footage footage;
    auto catalogue = std::make_shared<FolderCatalogue>(footage.root);
    // A sibling folder whose name starts with the root's text is no part of the footage.
    catalogue->extra += footage.root + QStringLiteral("2/20240131/07/05/001-20240131070512345.jpg");
    // Written so that the entry points at a real file; copying it would add an unexpected entry to
    // the destination tree.
    WriteFile(catalogue->extra[0], "outside");
    CamerasMake();
    const QString destination = TestEnvironment::newFolder(QStringLiteral("archive"));
    TSV_FolderArchiver archiver(catalogue);
    archiver.DestinationFolder = destination;
    archiver.WithPlayer = true;
    archiver.PlayerPath = PlayerMake();
    qint64 progressed = 0;
    // Each progress call carries the bytes of one copied snapshot, so their sum must equal the
    // footage total of 16,000 bytes.
    archiver.OnProgress = [&](TSV_Archiver *sender, qint64 size) {
        EXPECT_EQ(sender, &archiver);
        EXPECT_TRUE(TThread::IsMainThread());
        progressed += size;
        return true;
    };
    archiver.Execute();
    // The walk ran on a worker while Execute waited on the main thread, where progress was served.
    EXPECT_FALSE(catalogue->walkedOnMainThread);
    EXPECT_EQ(progressed, footage.total);

    QMap<QString, QByteArray> expected = footage.Prefixed(QString());
    expected.insert(QStringLiteral("KivoPlayer.exe"), Pattern(5000, 9));
    expected.insert(QStringLiteral("sorvoarc.ini"),
                    "[Cameras]\r\n0000=Front door\r\n0001=\r\n0002=old\r\n\r\n\r\n[Catalogue]\r\nRoot=.");
    // Only snapshots, the player under its fixed name and the description arrive. The note, the
    // motion log, the upper-case .JPG and the outside file are left out.
    EXPECT_EQ(DiscImageReader::Tree(destination), expected);
}

TEST(TSV_FolderArchiver, WithoutPlayerOnlyFootage)
{
    Footage footage;
    // A disabled player, and an enabled player whose file does not exist, both give footage alone,
    // and the missing player raises nothing.
    for (const bool playerMissing : {false, true}) {
        const QString destination = TestEnvironment::newFolder(QStringLiteral("archive"));
        TSV_FolderArchiver archiver(std::make_shared<FolderCatalogue>(footage.root));
        archiver.DestinationFolder = destination;
        archiver.WithPlayer = playerMissing;
        archiver.PlayerPath = playerMissing ? destination + QStringLiteral("/none") : PlayerMake();
        archiver.Execute();
        EXPECT_EQ(DiscImageReader::Tree(destination), footage.Prefixed(QString())) << playerMissing;
    }
}

TEST(TSV_FolderArchiver, EmptyPeriodWritesExactDescription)
{
    const QString root = TestEnvironment::newFolder(QStringLiteral("empty"));
    // The destination does not exist yet; Execute creates it.
    const QString destination = TestEnvironment::newFolder(QStringLiteral("archive")) + QStringLiteral("/new");
    TSV_FolderArchiver archiver(std::make_shared<FolderCatalogue>(root));
    archiver.DestinationFolder = destination;
    archiver.WithPlayer = true;
    archiver.PlayerPath = PlayerMake();
    archiver.Execute();
    EXPECT_EQ(DiscImageReader::Tree(destination),
              (QMap<QString, QByteArray>{{QStringLiteral("KivoPlayer.exe"), Pattern(5000, 9)},
                                         {QStringLiteral("sorvoarc.ini"), EmptyFolderDescription}}));
}

TEST(TSV_FolderArchiver, CancelKeepsWhatWasCopied)
{
    Footage footage;
    const QString destination = TestEnvironment::newFolder(QStringLiteral("archive"));
    TSV_FolderArchiver archiver(std::make_shared<FolderCatalogue>(footage.root));
    archiver.DestinationFolder = destination;
    int calls = 0;
    // Returning false asks the archiver to stop after the first copied snapshot.
    archiver.OnProgress = [&](TSV_Archiver *, qint64) {
        ++calls;
        return false;
    };
    archiver.Execute();
    EXPECT_EQ(calls, 1) << "no progress after the answer to stop";
    const QMap<QString, QByteArray> copied = DiscImageReader::Tree(destination);
    EXPECT_FALSE(copied.isEmpty());
    // Whatever was copied stays and is whole, byte for byte equal to its source.
    for (auto it = copied.begin(); it != copied.end(); ++it)
        EXPECT_EQ(it.value(), footage.snapshots.value(it.key())) << qPrintable(it.key());
}

TEST(TSV_FolderArchiver, CancelEndsTheWalkAtItsNextEntry)
{
    FootageTree tree(TestEnvironment::newFolder(QStringLiteral("footage")));
    const QString minute = ParentFolderGet(tree.pathOf(1, at(2024, 1, 31, 7, 5)));
    // Forty snapshots in one minute folder, which SteppedCatalogue hands out one file at a time.
    for (int second = 0; second < 40; ++second)
        tree.add(1, at(2024, 1, 31, 7, 5, second));
    auto catalogue = std::make_shared<SteppedCatalogue>(minute);
    const QString destination = TestEnvironment::newFolder(QStringLiteral("archive"));
    TSV_FolderArchiver archiver(catalogue);
    archiver.DestinationFolder = destination;
    int calls = 0;
    archiver.OnProgress = [&](TSV_Archiver *, qint64 size) {
        ++calls;
        EXPECT_EQ(size, FootageTree::tinyJpeg().size());
        // The answer comes between two entries: the walk has gone on from the first already.
        EXPECT_TRUE(catalogue->AnswersWait(1));
        return false;
    };
    archiver.Execute();
    // Two entries are handed out but only one file is copied: the stop answered on the main thread
    // turns the second entry down.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(catalogue->handedOut.load(), 2) << "the walk goes on after the answer to stop";
    EXPECT_EQ(DiscImageReader::Tree(destination).size(), 1);
}

TEST(TSV_FolderArchiver, FailingTargetRaisesAndLeavesSourceUntouched)
{
    Footage footage;
    const QString destination = TestEnvironment::newFolder(QStringLiteral("archive"));
    // A plain file where the 20240201 day folder must be created makes the copy of the 1 Feb
    // snapshot fail.
    WriteFile(destination + QStringLiteral("/20240201"), "a file where a day folder should go");
    TSV_FolderArchiver archiver(std::make_shared<FolderCatalogue>(footage.root));
    archiver.DestinationFolder = destination;
    EXPECT_THROW(archiver.Execute(), Exception);
    const QMap<QString, QByteArray> source = DiscImageReader::Tree(footage.root);
    for (auto it = footage.snapshots.begin(); it != footage.snapshots.end(); ++it)
        EXPECT_EQ(source.value(it.key()), it.value());
    // The four 31 Jan snapshots are walked before 20240201, and they stay copied.
    EXPECT_EQ(DiscImageReader::Tree(destination + QStringLiteral("/20240131")).size(), 4) << "copied files stay";
}

// Archiving onto a FAT stick reached through FUSE, which refuses permissions: every picture of the
// period and the player arrive whole in their dated folders.
TEST(TSV_FolderArchiver, ArchivesOntoAStickThatRefusesPermissions)
{
    FatStick stick;
    // Skipped, with the reason printed, when the machine cannot provide such a stick.
    if (!stick.Unavailable().isEmpty())
        GTEST_SKIP() << stick.Unavailable().toStdString();
    Footage footage;
    CamerasMake();
    TSV_FolderArchiver archiver(std::make_shared<FolderCatalogue>(footage.root));
    archiver.DestinationFolder = stick.Root() + QStringLiteral("/Archive");
    archiver.WithPlayer = true;
    archiver.PlayerPath = PlayerMake();
    EXPECT_NO_THROW(archiver.Execute());
    QMap<QString, QByteArray> expected = footage.Prefixed(QString());
    expected.insert(QStringLiteral("KivoPlayer.exe"), Pattern(5000, 9));
    expected.insert(QStringLiteral("sorvoarc.ini"),
                    "[Cameras]\r\n0000=Front door\r\n0001=\r\n0002=old\r\n\r\n\r\n[Catalogue]\r\nRoot=.");
    EXPECT_EQ(DiscImageReader::Tree(archiver.DestinationFolder), expected);
}

// A copy that fails ends the archive with a text for the user (what failed, where, why, how much
// was archived; no function of the code), a line in the log, and none of the folders it made for
// the file that failed: the dated folders of the pictures copied before stay with them.
TEST(TSV_FolderArchiver, AFailedCopyIsToldAndLoggedAndLeavesNoEmptyFolderOfItsOwn)
{
    const QString program = TestEnvironment::newFolder(QStringLiteral("program"));
    // The log needs a program path to place its file. It is reset at the end so that later tests
    // start without one.
    LogProgramFileSet(program + QStringLiteral("/Kivo"));
    GlobalLoggerCreate();
    // The first two pictures fit below the file size limit, the third does not.
    Footage footage(1000);
    const QString big = QStringLiteral("20240131/07/06/001-20240131070600000.jpg");
    // Overwrites the third snapshot (07:06, camera 1) with 20,000 bytes, over the 8192-byte limit
    // set below, while the two 07:05 snapshots of 1000 and 1100 bytes fit.
    WriteFile(footage.root + u'/' + big, Pattern(20000, 2));
    const QString destination = TestEnvironment::newFolder(QStringLiteral("archive"));
    TSV_FolderArchiver archiver(std::make_shared<FolderCatalogue>(footage.root));
    archiver.DestinationFolder = destination;
    QString failure;
    {
        // The limit holds only within this block, so the log and the checks after it can write
        // freely.
        FileSizeLimit limit(8192);
        try {
            archiver.Execute();
        } catch (const Exception &error) {
            failure = error.message();
        }
    }
    // Two pictures are archived: the walk copies the 07:05 files before it reaches the 07:06
    // folder, and stops there before the 08:00 and 1 Feb snapshots.
    const QString expected = QStringLiteral("Archiving stopped. The picture \"%1\" could not be copied to \"%2\": %3.\n"
                                            "The 2 pictures archived before stay in the folder.")
                                 .arg(big, destination, SystemErrorMessageGet(EFBIG));
    EXPECT_EQ(failure.toStdString(), expected.toStdString());
    // Waits for the log writes before reading the file; otherwise the line may not be there yet.
    EXPECT_TRUE(LogWritesWait(60000));
    QFile log(GlobalLogFileNameGet());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    GlobalLoggerFree();
    LogProgramFileSet(QString());
    EXPECT_TRUE(logged.contains(big) && logged.contains(SystemErrorMessageGet(EFBIG))) << logged.toStdString();
    // The 07/06 folder made for the failed file is gone, while the dated folders above the copied
    // pictures remain.
    const QStringList left = QStringList(FootageTree::entries(destination).values());
    EXPECT_EQ(QSet<QString>(left.begin(), left.end()), (QSet<QString>{QStringLiteral("20240131/"), QStringLiteral("20240131/07/"), QStringLiteral("20240131/07/05/"),
                                   QStringLiteral("20240131/07/05/001-20240131070512345.jpg"),
                                   QStringLiteral("20240131/07/05/002-20240131070513000.jpg")}))
        << left.join(u' ').toStdString();
}

TEST(TSV_FolderArchiver, NoDestinationRaisesAndCopiesNothing)
{
    Footage footage;
    TSV_FolderArchiver archiver(std::make_shared<FolderCatalogue>(footage.root));
    archiver.WithPlayer = true;
    archiver.PlayerPath = PlayerMake();
    int progress = 0;
    archiver.OnProgress = [&](TSV_Archiver *, qint64) {
        ++progress;
        return true;
    };
    try {
        archiver.Execute();
        ADD_FAILURE() << "no exception";
    } catch (const Exception &e) {
        // The missing destination is reported before any copy, so no progress is reported either.
        EXPECT_EQ(e.message(), QStringLiteral("No destination folder is set for the archive"));
    }
    EXPECT_EQ(progress, 0);
}

TEST(TSV_FolderArchiver, CatalogueOutlivesTheCallersReference)
{
    Footage footage;
    bool destroyed = false;
    auto catalogue = std::make_shared<FolderCatalogue>(footage.root, &destroyed);
    {
        TSV_FolderArchiver archiver(catalogue);
        archiver.DestinationFolder = TestEnvironment::newFolder(QStringLiteral("archive"));
        archiver.OnProgress = [&](TSV_Archiver *, qint64) {
            // Dropping the test's only outside reference in mid-run must not destroy the
            // catalogue, because the archiver holds its own.
            catalogue.reset();
            EXPECT_FALSE(destroyed);
            return true;
        };
        archiver.Execute();
        EXPECT_FALSE(destroyed);
    }
    // Destroyed only once the archiver leaves scope.
    EXPECT_TRUE(destroyed);
}

TEST(TSV_FolderArchiver, ArchivesThePeriodTheCatalogueWalks)
{
    FootageTree tree(TestEnvironment::newFolder(QStringLiteral("footage")));
    // Cameras 1 and 2 across midnight, from 23:58 to 00:01:30, at :00 and :30 of each minute, as
    // the expected set below shows.
    tree.fill({1, 2}, at(2024, 1, 31, 23, 58), at(2024, 2, 1, 0, 1, 30), 30000);
    tree.motionLogAdd(1, QDate(2024, 2, 1), {{QTime(0, 0), 10}});
    auto catalogue = std::make_shared<TSV_Catalogue>(nullptr);
    catalogue->RootSet(tree.root());
    const QString destination = TestEnvironment::newFolder(QStringLiteral("archive"));
    TSV_FolderArchiver archiver(std::make_shared<TSV_ArchiveCatalogueAdapter>(catalogue));
    // The adapter keeps the catalogue alive after the test lets go of it.
    catalogue.reset();
    archiver.DestinationFolder = destination;
    // The walk is exact to the minute: 23:59 and 00:00 whole.
    archiver.DateFrom = DateTimeEncode(QDate(2024, 1, 31), QTime(23, 59, 40));
    archiver.DateTo = DateTimeEncode(QDate(2024, 2, 1), QTime(0, 0, 10));
    archiver.Execute();

    // Two minutes, two seconds each and two cameras give eight snapshots; the motion log is not
    // among them.
    QMap<QString, QByteArray> expected;
    for (const QDateTime &minute : {at(2024, 1, 31, 23, 59), at(2024, 2, 1, 0, 0)})
        for (const int second : {0, 30})
            for (const int camera : {1, 2})
                expected.insert(QDir(tree.root()).relativeFilePath(tree.pathOf(camera, minute.addSecs(second))),
                                FootageTree::tinyJpeg());
    EXPECT_EQ(DiscImageReader::Tree(destination), expected);
}

TEST(TSV_CDArchiver, StagesEachSnapshotWhenTheWalkReachesIt)
{
    FootageTree tree(TestEnvironment::newFolder(QStringLiteral("footage")));
    tree.fill({1}, at(2024, 1, 31, 7, 0), at(2024, 1, 31, 7, 3), 60000);
    auto catalogue = std::make_shared<TSV_Catalogue>(nullptr);
    catalogue->RootSet(tree.root());
    TSV_CDArchiver archiver(std::make_shared<TSV_ArchiveCatalogueAdapter>(catalogue));
    const QString gone = tree.pathOf(1, at(2024, 1, 31, 7, 2));
    QString added;
    // The files change only once, during the first progress call, which the empty added guards.
    archiver.OnProgress = [&](TSV_Archiver *, qint64) {
        // While the walk is at the first minute, a later snapshot goes and another one comes.
        if (added.isEmpty()) {
            EXPECT_TRUE(QFile::remove(gone));
            added = tree.add(2, at(2024, 1, 31, 7, 3, 30));
        }
        return true;
    };
    std::unique_ptr<TImapiStorage> storage;
    ASSERT_NO_THROW(storage = archiver.StorageBuild());
    const TImapiStorage *minutes = storage->Find(QStringLiteral("Kivo Rizi Footage"))->Find(QStringLiteral("20240131"))
                                       ->Find(QStringLiteral("07"));
    ASSERT_NE(minutes, nullptr);
    // Four files sit under hour 07: camera 1 at 7:00, 7:01 and 7:03, plus camera 2 at 7:03:30. The
    // 7:02 file was removed before the walk reached it, so each file is staged when reached, not
    // listed up front.
    EXPECT_EQ(minutes->FileCount(), 4);
    EXPECT_NE(minutes->Find(QStringLiteral("03"))->Find(FootageTree::fileName(2, at(2024, 1, 31, 7, 3, 30))), nullptr);
}

TEST(TSV_DiscMaster, BurnsThePeriodWithPlayer)
{
    Footage footage;
    PseudoDisc drive;
    DiscRun run(footage, drive.Path(), true);
    run.Run();
    // A plain burn raises only the successful completion, with no erase and no error.
    EXPECT_EQ(run.events, QStringList{QStringLiteral("complete 1")});
    EXPECT_EQ(run.master->State(), TSV_DiscMaster::dmsCompleted);
    EXPECT_EQ(run.lastStaged, footage.total);
    EXPECT_EQ(run.expectedSeen, footage.total);
    EXPECT_EQ(run.master->EstimatedSeconds(), 0) << "the pseudo-drive reports no speed";

    // On the disc the footage sits under its own folder, next to the player, the description and
    // the autorun file.
    QMap<QString, QByteArray> expected = footage.Prefixed(QStringLiteral("Kivo Rizi Footage/"));
    expected.insert(QStringLiteral("KivoPlayer.exe"), Pattern(5000, 9));
    expected.insert(QStringLiteral("sorvoarc.ini"), EmptyDiscDescription);
    expected.insert(QStringLiteral("autorun.inf"), Autorun);
    EXPECT_EQ(drive.Tree(), expected);
}

TEST(TSV_DiscMaster, WithoutPlayerOnlyFootage)
{
    Footage footage;
    PseudoDisc drive;
    DiscRun run(footage, drive.Path(), false);
    run.Run();
    EXPECT_EQ(drive.Tree(), footage.Prefixed(QStringLiteral("Kivo Rizi Footage/")));
}

TEST(TSV_DiscMaster, ErasesOnlyAWrittenMedium)
{
    Footage footage;
    for (const bool written : {false, true}) {
        PseudoDisc drive;
        // A non-empty image file makes the pseudo medium count as written.
        if (written)
            WriteFile(drive.pseudo.ImageFile, Pattern(100000, 4));
        DiscRun run(footage, drive.Path(), false);
        // Erase is asked for in both rounds, but the erase event appears only when the medium was
        // written.
        run.master->Erase = true;
        run.Run();
        const QStringList expected = written ? QStringList{QStringLiteral("erase"), QStringLiteral("complete 1")}
                                             : QStringList{QStringLiteral("complete 1")};
        EXPECT_EQ(run.events, expected);
        EXPECT_EQ(drive.Tree(), footage.Prefixed(QStringLiteral("Kivo Rizi Footage/")));
    }
}

TEST(TSV_DiscMaster, CancelMidWriteStopsCleanly)
{
    // 700,000-byte snapshots make the write long enough to cancel after its first block.
    Footage footage(700000);
    PseudoDisc drive(0, 2000);
    DiscRun run(footage, drive.Path(), false);
    int blocks = 0;
    run.master->OnBlockProgress = [&](TSV_DiscMaster *, int done, int) { blocks = qMax(blocks, done); };
    run.master->OnQueryCancel = [&](TSV_DiscMaster *sender, bool &cancel) {
        // Cancel is requested only once writing has reported a block, so it lands mid-write and
        // not during staging.
        cancel = sender->State() == TSV_DiscMaster::dmsWriting && blocks > 0;
    };
    run.Run();
    // The failed completion comes first, then the cancel error, and the master returns to idle.
    EXPECT_EQ(run.events, (QStringList{QStringLiteral("complete 0"), QStringLiteral("error Operation cancelled")}));
    EXPECT_TRUE(run.master->Cancelled());
    EXPECT_FALSE(run.master->Success());
    EXPECT_EQ(run.master->State(), TSV_DiscMaster::dmsIdle);
    EXPECT_GT(blocks, 0);
}

TEST(TSV_DiscMaster, FullDiscReportsErrorAndLeavesSource)
{
    // Footage of 1,001,000 bytes (200,000 to 200,400 per snapshot), burned so that the disc runs
    // full.
    Footage footage(200000);
    PseudoDisc drive(300 * 1024);
    DiscRun run(footage, drive.Path(), false);
    run.Run();
    EXPECT_EQ(run.events, (QStringList{QStringLiteral("complete 0"),
                                       QStringLiteral("error The disc cannot hold any more data")}));
    EXPECT_EQ(run.master->ErrorText(), QStringLiteral("The disc cannot hold any more data"));
    // A failed burn leaves no image file, and the source stays byte for byte.
    EXPECT_FALSE(QFileInfo::exists(drive.pseudo.ImageFile));
    const QMap<QString, QByteArray> source = DiscImageReader::Tree(footage.root);
    for (auto it = footage.snapshots.begin(); it != footage.snapshots.end(); ++it)
        EXPECT_EQ(source.value(it.key()), it.value());
}

TEST(TSV_DiscMaster, StagingAbortReachesOnErrorAndWritesNothing)
{
    Footage footage;
    PseudoDisc drive;
    DiscRun run(footage, drive.Path(), false);
    run.master->OnStagingProgress = [](TSV_DiscMaster *, qint64, qint64 staged) {
        // An exception from a staging event ends the run through OnError alone, with no completion
        // event.
        if (staged > 0)
            throw EAbort(QStringLiteral("Operation aborted"));
    };
    run.Run();
    EXPECT_EQ(run.events, QStringList{QStringLiteral("error Operation aborted")});
    EXPECT_FALSE(QFileInfo::exists(drive.pseudo.ImageFile));

    // A recorder path that does not exist is reported as no recorder having been selected.
    DiscRun missing(footage, QStringLiteral("stdio:/no/such/drive.iso"), false);
    missing.Run();
    EXPECT_EQ(missing.events, QStringList{QStringLiteral("error A disc recorder has not been selected")});
}

// The owner may free the master from inside one of its events, whether staging, writing or
// reporting an error: nothing hangs, and the worker touches nothing of it afterwards
// (AddressSanitizer), not even while the failed burn unwinds.
TEST(TSV_DiscMaster, FreedByItsOwnEvent)
{
    const char *const cases[] = {"staging", "writing", "error"};
    for (const char *event : cases) {
        SCOPED_TRACE(event);
        Footage footage;
        PseudoDisc drive;
        DiscRun run(footage, drive.Path(), false);
        // Resets the owning pointer, which destroys the master from inside its own event.
        const auto release = [&run] { run.master.reset(); };
        const QString which = QString::fromLatin1(event);
        if (which == QLatin1String("staging")) {
            run.master->OnStagingProgress = [release](TSV_DiscMaster *, qint64, qint64 staged) {
                if (staged > 0)
                    release();
            };
        } else if (which == QLatin1String("writing")) {
            run.master->OnBlockProgress = [release](TSV_DiscMaster *, int, int) { release(); };
        } else {
            run.master->OnStagingProgress = [](TSV_DiscMaster *, qint64, qint64 staged) {
                if (staged > 0)
                    throw EAbort(QStringLiteral("Operation aborted"));
            };
            run.master->OnError = [&run, release](TSV_DiscMaster *, const QString &text) {
                run.events += QStringLiteral("error ") + text;
                release();
            };
        }
        DeadlockGuard guard(60, "disc master freed by its own event");
        run.master->Start();
        // WaitFor is not used because the master may be freed mid-run; instead the test waits
        // until an event has cleared the pointer.
        ASSERT_TRUE(EventWait::Until([&] { return run.master == nullptr; }));
        // A short extra wait lets the worker finish unwinding after the free, where
        // AddressSanitizer would catch any later access.
        EventWait::For(50);
        // Only the error case logs an event; freeing the master during staging or writing ends the
        // run with none.
        EXPECT_EQ(run.events, which == QLatin1String("error") ? QStringList{QStringLiteral("error Operation aborted")}
                                                               : QStringList{});
    }
}
