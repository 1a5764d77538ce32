#include "xuLib/Common/DurableFiles.h"

#include "xuLib/Common/FileSystemExt.h"
#include "tests/support/DurableCallsRecorder.h"
#include "tests/support/TemporaryNames.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"
#include "tests/support/WarningCapture.h"
#include "xuLib/Common/SysUtilsExt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Kind = DurableCallsRecorder::Kind;
using Call = DurableCallsRecorder::Call;

QStringList entryNames(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

struct stat StatOf(const QString &path)
{
    struct stat st{};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << qPrintable(path);
    return st;
}

// A folder on a second file system (the RAM-backed /dev/shm), removed at the end of the test.
class OtherDiskFolder
{
public:
    OtherDiskFolder()
    {
        QByteArray pattern("/dev/shm/kivo-durable-XXXXXX");
        if (::mkdtemp(pattern.data()))
            m_path = QFile::decodeName(pattern);
    }
    ~OtherDiskFolder()
    {
        if (!m_path.isEmpty())
            QDir(m_path).removeRecursively();
    }
    const QString &Path() const { return m_path; }

private:
    QString m_path;
};

// The position of the first recorded call of the kind for the file or folder, or -1.
int PositionOf(const std::vector<Call> &calls, Kind kind, const struct stat &st)
{
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].kind == kind && calls[i].device == st.st_dev && calls[i].inode == st.st_ino)
            return int(i);
    }
    return -1;
}

int CountOf(const std::vector<Call> &calls, Kind kind, const struct stat &st)
{
    return int(std::count_if(calls.begin(), calls.end(), [&](const Call &call) {
        return call.kind == kind && call.device == st.st_dev && call.inode == st.st_ino;
    }));
}

} // namespace

// A new name below a kept folder follows no link below it: a link in place of a folder stops the
// write and nothing lands outside; a link or a file in place of the file stays as it is and the
// write raises; the kept folder itself may be a link; missing folders are made.
TEST(DurableFiles, ANewFileBelowAFolderFollowsNoLink)
{
    const QString root = TestEnvironment::newFolder(QStringLiteral("kept"));
    const QString outside = TestEnvironment::newFolder(QStringLiteral("outside"));
    StringToFile("precious", outside + QStringLiteral("/file.jpg"));
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/20240101")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/20240102/10/00")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/file.jpg"), root + QStringLiteral("/20240102/10/00/shot.jpg")));
    const QString viaLink = TestEnvironment::newFolder(QStringLiteral("via")) + QStringLiteral("/root");
    ASSERT_TRUE(QFile::link(root, viaLink));

    EXPECT_FALSE(ForceDirectoriesBelow(root, root + QStringLiteral("/20240101/10/00")));
    EXPECT_TRUE(ErrorOf([&] { NewFileBelowWrite("shot", root, root + QStringLiteral("/20240101/10/00/shot.jpg")); })
                    .startsWith(QStringLiteral("NewFileBelowWrite(): Can not write file")));
    EXPECT_EQ(entryNames(outside), QStringList{QStringLiteral("file.jpg")});

    const QString minute = root + QStringLiteral("/20240102/10/00");
    StringToFile("stored", minute + QStringLiteral("/kept.jpg"));
    for (const QString &taken : {minute + QStringLiteral("/shot.jpg"), minute + QStringLiteral("/kept.jpg")})
        EXPECT_TRUE(ErrorOf([&] { NewFileBelowWrite("shot", root, taken); }).endsWith(SystemErrorMessageGet(EEXIST)));
    EXPECT_TRUE(QFileInfo(minute + QStringLiteral("/shot.jpg")).isSymLink());
    EXPECT_EQ(entryNames(minute), (QStringList{QStringLiteral("kept.jpg"), QStringLiteral("shot.jpg")}));
    EXPECT_EQ(FileRead(outside + QStringLiteral("/file.jpg")), QByteArray("precious"));
    EXPECT_EQ(FileRead(minute + QStringLiteral("/kept.jpg")), QByteArray("stored"));

    NewFileBelowWrite("made", viaLink, viaLink + QStringLiteral("/20240103/11/59/new.jpg"));
    EXPECT_EQ(FileRead(root + QStringLiteral("/20240103/11/59/new.jpg")), QByteArray("made"));
    EXPECT_EQ(entryNames(root + QStringLiteral("/20240103/11/59")), QStringList{QStringLiteral("new.jpg")});
    EXPECT_TRUE(ForceDirectoriesBelow(root, root + QStringLiteral("/20240104/00")));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/20240104/00")).isDir());

    for (const QString &stray : {QStringLiteral("/elsewhere/x.jpg"), root + QStringLiteral("/../x.jpg"), root})
        EXPECT_EQ(ErrorOf([&] { NewFileBelowWrite("x", root, stray); }),
                  QStringLiteral("NewFileBelowWrite(): %1 is no file below %2").arg(stray, root));
}

// A batch's files reach their names only at the commit, each with head and tail; the folder they
// lie below is made only when asked, the folders under it always, never through a link; what is not
// committed leaves nothing behind.
TEST(DurableFiles, ANewFileBatchPlacesItsFilesOnlyAtTheCommit)
{
    for (const int helpers : {0, TNewFileBatch::HelpersPooled}) {
        SCOPED_TRACE(helpers);
        const QString root = TestEnvironment::newFolder(QStringLiteral("batch"));
        const QString gone = root + QStringLiteral("/gone");
        const QString outside = TestEnvironment::newFolder(QStringLiteral("outside"));
        ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/link")));
        TNewFileBatch batch(helpers);
        const int first = batch.Add(root, root + QStringLiteral("/a/b/one.jpg"), "head", "tail");
        const int second = batch.Add(root, root + QStringLiteral("/a/b/two.jpg"), "two");
        const int missing = batch.Add(gone, gone + QStringLiteral("/x.jpg"), "x");
        const int linked = batch.Add(root, root + QStringLiteral("/link/x.jpg"), "x");
        const int made = batch.Add(root + QStringLiteral("/own"), root + QStringLiteral("/own/y.jpg"), "y", {}, true);
        EXPECT_EQ(entryNames(root + QStringLiteral("/a/b")).size(), 2);
        EXPECT_FALSE(QFile::exists(root + QStringLiteral("/a/b/one.jpg")));
        batch.Commit();
        EXPECT_EQ(batch.ErrorGet(first), 0);
        EXPECT_EQ(batch.ErrorGet(second), 0);
        EXPECT_EQ(batch.ErrorGet(made), 0);
        EXPECT_EQ(batch.ErrorGet(missing), ENOENT);
        EXPECT_TRUE(batch.FolderErrorGet(missing));
        EXPECT_NE(batch.ErrorGet(linked), 0);
        EXPECT_FALSE(batch.FolderErrorGet(linked));
        EXPECT_EQ(FileRead(root + QStringLiteral("/a/b/one.jpg")), QByteArray("headtail"));
        EXPECT_EQ(FileRead(root + QStringLiteral("/a/b/two.jpg")), QByteArray("two"));
        EXPECT_EQ(FileRead(root + QStringLiteral("/own/y.jpg")), QByteArray("y"));
        EXPECT_FALSE(QFileInfo::exists(gone));
        EXPECT_TRUE(entryNames(outside).isEmpty());
        batch.Clear();
        EXPECT_EQ(entryNames(root + QStringLiteral("/a/b")), (QStringList{"one.jpg", "two.jpg"}));

        batch.Add(root, root + QStringLiteral("/a/b/dropped.jpg"), "dropped");
        batch.Clear();
        EXPECT_EQ(entryNames(root + QStringLiteral("/a/b")), (QStringList{"one.jpg", "two.jpg"}));
    }
}

// The hidden name a file is written under before its rename carries the writers' mark and the run
// that made it, its machine included, and tells the name it stands for; an older version's mark,
// without the machine, is read too. Another program's hidden names, and the unmarked ones of an
// early version, are no temporaries of the writers. Every writer makes the marked name of this run.
TEST(DurableFiles, ATemporaryNameCarriesTheMarkAndTheRunThatMadeIt)
{
    const TTemporaryRun run{"0123456789abcdef", 4321, 987654, "3d1219c7"};
    const QString marked = QStringLiteral(".001-20240101100000000.jpg.~kivo-3d1219c7-0123456789-4321-987654-k3x9");
    EXPECT_EQ(QFile::decodeName(TemporaryNameBuild("001-20240101100000000.jpg", run, 938205)), marked);
    const QString olderMark = QStringLiteral(".001-20240101100000000.jpg.~kivo-0123456789abcdef-4321-987654-k3x9");
    const struct
    {
        QString name;
        QString target;
    } cases[] = {
        {marked, QStringLiteral("001-20240101100000000.jpg")},
        {olderMark, QStringLiteral("001-20240101100000000.jpg")},
        {QStringLiteral(".a.~kivo-00000000-0000000000-1-0-0"), QStringLiteral("a")},
        {QStringLiteral(".a.~kivo-3d1219c7-0123456789abcdef-1-0-0"), QString()},
        {QStringLiteral(".a.~kivo-3d1219c-0123456789-1-0-0"), QString()},
        {QStringLiteral(".a.~kivo-3D1219C7-0123456789-1-0-0"), QString()},
        {QStringLiteral(".a.~kivo--0123456789-1-0-0"), QString()},
        {QStringLiteral(".a.~kivo-3d1219c7-0123456789-1-0"), QString()},
        {QStringLiteral(".a.~kivo-0123456789abcdef-1-0-0"), QStringLiteral("a")},
        {QStringLiteral(".x.jpg.~3fa2b1c0"), QString()},
        {QStringLiteral(".x.jpg.~old"), QString()},
        {QStringLiteral(".x.jpg.~1~"), QString()},
        {QStringLiteral("x.jpg.~1~"), QString()},
        {QStringLiteral(".001-20240101100000000.jpg.~k3x9"), QString()},
        {QStringLiteral("a.~kivo-0123456789abcdef-1-0-0"), QString()},
        {QStringLiteral("..~kivo-0123456789abcdef-1-0-0"), QString()},
        {QStringLiteral(".a.~kivo-0123456789ABCDEF-1-0-0"), QString()},
        {QStringLiteral(".a.~kivo-0123456789abcde-1-0-0"), QString()},
        {QStringLiteral(".a.~kivo-0123456789abcdef-0-0-0"), QString()},
        {QStringLiteral(".a.~kivo-0123456789abcdef-01-0-0"), QString()},
        {QStringLiteral(".a.~kivo-0123456789abcdef-+1-0-0"), QString()},
        {QStringLiteral(".a.~kivo-0123456789abcdef-99999999999-0-0"), QString()},
        {QStringLiteral(".a.~kivo-0123456789abcdef-1-0"), QString()},
        {QStringLiteral(".a.~kivo-0123456789abcdef-1-0-0-0"), QString()},
        {QStringLiteral(".a.~kivo-0123456789abcdef-1-0-K3"), QString()},
        {QStringLiteral(".a.~kivo-0123456789abcdef-1-0-"), QString()},
        {QStringLiteral(".notes"), QString()},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TemporaryFileTarget(c.name), c.target) << qPrintable(c.name);
        TTemporaryName parsed;
        EXPECT_EQ(TemporaryNameParse(c.name, parsed), !c.target.isEmpty()) << qPrintable(c.name);
    }
    const struct
    {
        QString name;
        TTemporaryRun run;
    } runs[] = {
        {marked, {"0123456789", 4321, 987654, "3d1219c7", false}},
        {olderMark, {"0123456789abcdef", 4321, 987654, "", true}},
        {QStringLiteral(".a.~kivo-00000000-0000000000-1-0-0"), {"", 1, 0, "", false}},
        {QStringLiteral(".a.~kivo-0000000000000000-1-0-0"), {"", 1, 0, "", true}},
    };
    for (const auto &r : runs) {
        TTemporaryName parsed;
        ASSERT_TRUE(TemporaryNameParse(r.name, parsed)) << qPrintable(r.name);
        EXPECT_EQ(parsed.run.boot, r.run.boot) << qPrintable(r.name);
        EXPECT_EQ(parsed.run.process, r.run.process) << qPrintable(r.name);
        EXPECT_EQ(parsed.run.started, r.run.started) << qPrintable(r.name);
        EXPECT_EQ(parsed.run.machine, r.run.machine) << qPrintable(r.name);
        EXPECT_EQ(parsed.run.older, r.run.older) << qPrintable(r.name);
    }

    // What the writers leave while they own their files.
    const QString folder = TestEnvironment::newFolder(QStringLiteral("writers"));
    TReplacementFile replacement = ReplacementFileAt(QFile::encodeName(folder + QStringLiteral("/settings.ini")), false);
    ASSERT_TRUE(replacement.Open(-1));
    TNewFileBatch batch;
    ASSERT_EQ(batch.ErrorGet(batch.Add(folder, folder + QStringLiteral("/album/shot.jpg"), "shot")), 0);
    const TTemporaryRun &own = TemporaryRunOwn();
    EXPECT_EQ(own.boot.size(), 16);
    EXPECT_EQ(own.machine, FileRead(QStringLiteral("/etc/machine-id")).left(8));
    EXPECT_EQ(own.process, qint64(::getpid()));
    for (const auto &[inFolder, target] : {std::pair{folder, QStringLiteral("settings.ini")},
                                           std::pair{folder + QStringLiteral("/album"), QStringLiteral("shot.jpg")}}) {
        const QStringList names = entryNames(inFolder).filter(QStringLiteral(".~"));
        ASSERT_EQ(names.size(), 1) << qPrintable(inFolder);
        TTemporaryName made;
        ASSERT_TRUE(TemporaryNameParse(names.front(), made)) << qPrintable(names.front());
        EXPECT_EQ(made.target, target);
        EXPECT_EQ(made.run.boot, own.boot.left(10));
        EXPECT_EQ(made.run.machine, own.machine);
        EXPECT_EQ(made.run.process, own.process);
        EXPECT_EQ(made.run.started, own.started);
        EXPECT_LE(names.front().size() - target.size(), TemporaryNameExtraMax);
    }
    // The longest run and random digits there are: a name of NewFileNameBytesMax still fits.
    // pid_max is at most 2^22: a process id has 7 digits at most.
    const TTemporaryRun longest{"ffffffffffffffff", 9'999'999, std::numeric_limits<quint64>::max(), "ffffffff"};
    const QByteArray name(NewFileNameBytesMax, 'n');
    EXPECT_EQ(TemporaryNameBuild(name, longest, std::numeric_limits<quint32>::max()).size(), NAME_MAX);
}

// A run of this machine has ended when its boot is not this one, or its process id names no
// process, or names a process that started at another time; this process and its parent run on.
// A run of another machine sharing the folder, or of an unknown machine or boot, runs on whatever
// its boot and process, and so does an older mark's (which names no machine) unless it is of this
// boot. Each run is judged as its temporary's name tells it.
TEST(DurableFiles, ARunHasEndedOnlyWhenItIsThisMachinesAndItsBootOrItsProcessIsGone)
{
    using namespace TemporaryNames;
    TTemporaryRun beyondProcessIds = Running();
    beyondProcessIds.process = FileRead(QStringLiteral("/proc/sys/kernel/pid_max")).trimmed().toLongLong() + 1;
    // A child that has exited and is not reaped yet: its end is told, its entry in /proc stays.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(0);
    const auto reap = qScopeGuard([child] { ::waitpid(child, nullptr, 0); });
    siginfo_t exited{};
    ASSERT_EQ(::waitid(P_PID, id_t(child), &exited, WEXITED | WNOWAIT), 0);
    const TTemporaryRun exitedNotReaped = RunOfProcess(child);
    const auto unknown = [](TTemporaryRun run, QByteArray TTemporaryRun::*field) {
        (run.*field).clear();
        return run;
    };
    const struct
    {
        const char *what;
        TTemporaryRun run;
        bool ended;
    } cases[] = {
        {"this process", Running(), false},
        {"the parent process", RunningParent(), false},
        {"a reused process id", EndedProcessIdReused(), true},
        {"an earlier boot", EndedEarlierBoot(), true},
        {"a process id no process can have", beyondProcessIds, true},
        {"a process that exited and is not reaped yet", exitedNotReaped, true},
        {"another machine's earlier boot", OtherMachine(EndedEarlierBoot()), false},
        {"another machine's process of a boot id like this one", OtherMachine(beyondProcessIds), false},
        {"another machine's reused process id", OtherMachine(EndedProcessIdReused()), false},
        {"an unknown machine's earlier boot", unknown(EndedEarlierBoot(), &TTemporaryRun::machine), false},
        {"an unknown boot of this machine", unknown(beyondProcessIds, &TTemporaryRun::boot), false},
        {"an older mark of an earlier boot", Older(EndedEarlierBoot()), false},
        {"an older mark of an unknown boot", Older(unknown(beyondProcessIds, &TTemporaryRun::boot)), false},
        {"an older mark of this process", Older(Running()), false},
        {"an older mark of this boot with a reused process id", Older(EndedProcessIdReused()), true},
        {"an older mark of this boot with a process id no process can have", Older(beyondProcessIds), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = c.run.older ? OfOlder(QStringLiteral("a.jpg"), c.run) : Of(QStringLiteral("a.jpg"), c.run);
        TTemporaryName parsed;
        ASSERT_TRUE(TemporaryNameParse(name, parsed)) << qPrintable(name);
        EXPECT_EQ(TemporaryRunEnded(parsed.run), c.ended) << qPrintable(name);
    }
}

// A batch spread over two file systems and several folders: every file's write-back is started
// before the first data sync, each file's own data is synced before any file takes its name (so a
// disk that was never synced holds no new name), and each folder that got a name is synced once,
// after its last rename, before the commit returns. Nothing else is synced.
TEST(DurableFiles, EachFileSystemOfAMixedBatchIsSyncedBeforeItsRenamesAndEachFolderAfter)
{
    const OtherDiskFolder other;
    ASSERT_FALSE(other.Path().isEmpty());
    const QString root = TestEnvironment::newFolder(QStringLiteral("mixed"));
    if (StatOf(root).st_dev == StatOf(other.Path()).st_dev)
        GTEST_SKIP() << "the sandbox and /dev/shm lie on one file system";
    const QStringList files = {
        other.Path() + QStringLiteral("/Snapshots/album/manual.jpg"), root + QStringLiteral("/20240131/07/05/001.jpg"),
        root + QStringLiteral("/20240131/07/05/002.jpg"),         root + QStringLiteral("/20240131/07/06/003.jpg"),
        other.Path() + QStringLiteral("/Snapshots/album/second.jpg"), root + QStringLiteral("/20240131/07/06/004.jpg"),
    };
    for (const int helpers : {0, TNewFileBatch::HelpersPooled}) {
        SCOPED_TRACE(helpers);
        DurableCallsRecorder recorder;
        TNewFileBatch batch(helpers, recorder.Calls());
        for (const QString &file : files) {
            const bool manual = file.startsWith(other.Path());
            const QString below = manual ? other.Path() + QStringLiteral("/Snapshots/album") : root;
            ASSERT_EQ(batch.ErrorGet(batch.Add(below, file, "jpeg", {}, manual)), 0);
        }
        batch.Commit();
        const std::vector<Call> calls = recorder.Taken();
        std::set<std::pair<dev_t, ino_t>> folders;
        int firstRename = int(calls.size());
        for (int i = 0; i < batch.Count(); ++i) {
            ASSERT_EQ(batch.ErrorGet(i), 0);
            const struct stat file = StatOf(files[i]);
            const struct stat folder = StatOf(ParentFolderGet(files[i]));
            folders.insert({folder.st_dev, folder.st_ino});
            const int rename = PositionOf(calls, Kind::Rename, file);
            ASSERT_GE(rename, 0) << qPrintable(files[i]);
            firstRename = std::min(firstRename, rename);
            EXPECT_EQ(CountOf(calls, Kind::DataSync, file), 1) << qPrintable(files[i]);
            EXPECT_EQ(CountOf(calls, Kind::FolderSync, folder), 1) << qPrintable(files[i]);
            // The folder is synced after the last rename into it.
            for (std::size_t c = 0; c < calls.size(); ++c) {
                if (calls[c].kind == Kind::Rename && calls[c].device == folder.st_dev &&
                    calls[c].folder == folder.st_ino) {
                    EXPECT_GT(PositionOf(calls, Kind::FolderSync, folder), int(c)) << qPrintable(files[i]);
                }
            }
        }
        int firstSync = int(calls.size());
        for (std::size_t c = 0; c < calls.size(); ++c) {
            if (calls[c].kind == Kind::DataSync) {
                firstSync = std::min(firstSync, int(c));
                EXPECT_LT(int(c), firstRename) << "a data sync after a rename";
            }
            if (calls[c].kind == Kind::WriteBackStart) {
                EXPECT_LT(int(c), firstSync) << "a write-back started after the first sync";
            }
        }
        // The three folders the files went to, and, in the first round, the parents of the folders
        // made for them; nothing else.
        EXPECT_EQ(folders.size(), 3u);
        std::set<std::pair<dev_t, ino_t>> parents;
        for (const char *parent : {"", "/20240131", "/20240131/07"}) {
            const struct stat st = StatOf(root + QLatin1String(parent));
            parents.insert({st.st_dev, st.st_ino});
            EXPECT_EQ(CountOf(calls, Kind::FolderSync, st), helpers == 0 ? 1 : 0) << parent;
        }
        for (const Call &call : calls) {
            if (call.kind == Kind::FolderSync) {
                EXPECT_TRUE(folders.count({call.device, call.inode}) || parents.count({call.device, call.inode}));
            }
        }
        batch.Clear();
        for (const QString &file : files)
            ASSERT_TRUE(QFile::remove(file));
    }
}

// The folders a batch makes are made durable with the files: the parent of each new folder is
// synced, from the first folder made below the kept one down to the file's own folder.
TEST(DurableFiles, TheParentOfEachFolderABatchMakesIsSynced)
{
    const QString root = TestEnvironment::newFolder(QStringLiteral("made"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/20240131")));
    DurableCallsRecorder recorder;
    TNewFileBatch batch(0, recorder.Calls());
    const int entry = batch.Add(root, root + QStringLiteral("/20240131/07/05/001.jpg"), "jpeg");
    batch.Commit();
    ASSERT_EQ(batch.ErrorGet(entry), 0);
    const std::vector<Call> calls = recorder.Taken();
    EXPECT_EQ(CountOf(calls, Kind::FolderSync, StatOf(root)), 0);
    for (const char *folder : {"/20240131", "/20240131/07", "/20240131/07/05"})
        EXPECT_EQ(CountOf(calls, Kind::FolderSync, StatOf(root + QLatin1String(folder))), 1) << folder;
}

// A failed sync of any folder the batch changed fails every file below it, not only the files in
// it: the parent of each folder made holds the new folder's name. A folder it did not change is
// not synced.
TEST(DurableFiles, AFailedSyncOfAFolderTheBatchMadeOrChangedFailsTheFilesBelowIt)
{
    const struct
    {
        const char *failing;
        bool synced;
    } cases[] = {
        {"", false},
        {"/20240131", true},
        {"/20240131/07", true},
        {"/20240131/07/05", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.failing);
        const QString root = TestEnvironment::newFolder(QStringLiteral("below"));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/20240131")));
        DurableCallsRecorder recorder;
        recorder.FolderSyncFailAt(root + QLatin1String(c.failing), EIO);
        TNewFileBatch batch(0, recorder.Calls());
        const QString files[] = {root + QStringLiteral("/20240131/07/05/001.jpg"),
                                 root + QStringLiteral("/20240131/07/05/002.jpg")};
        for (const QString &file : files)
            batch.Add(root, file, "jpeg");
        batch.Commit();
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(batch.ErrorGet(i), c.synced ? EIO : 0) << qPrintable(files[i]);
            EXPECT_EQ(batch.FolderSyncErrorGet(i), 0);
            EXPECT_EQ(QFile::exists(files[i]), !c.synced) << qPrintable(files[i]);
        }
        batch.Clear();
        EXPECT_EQ(entryNames(root + QStringLiteral("/20240131/07/05")).size(), c.synced ? 0 : 2);
    }
}

// A disk whose data sync fails fails only the files on it, and none of them takes its name: its
// temporaries go at the clear. A folder whose sync fails takes back the names renamed into it
// (they may not survive a crash) and fails their files, so no file is both stored and failed;
// where the disk refuses to give a name back, the file stands and counts as stored, with the
// folder's error told apart.
TEST(DurableFiles, ASyncFailureFailsOnlyTheFilesItConcerns)
{
    const OtherDiskFolder other;
    ASSERT_FALSE(other.Path().isEmpty());
    const QString root = TestEnvironment::newFolder(QStringLiteral("failing"));
    if (StatOf(root).st_dev == StatOf(other.Path()).st_dev)
        GTEST_SKIP() << "the sandbox and /dev/shm lie on one file system";
    enum class Failing { DataSync, FolderSync, FolderSyncAndTakeBack, FolderSyncWithoutNoReplace };
    for (const Failing failing : {Failing::DataSync, Failing::FolderSync, Failing::FolderSyncAndTakeBack,
                                  Failing::FolderSyncWithoutNoReplace}) {
        SCOPED_TRACE(int(failing));
        const bool stands = failing == Failing::FolderSyncAndTakeBack;
        DurableCallsRecorder recorder;
        const dev_t device = StatOf(other.Path()).st_dev;
        if (failing == Failing::DataSync)
            recorder.DataSyncFailOn(device, EIO);
        else
            recorder.FolderSyncFailOn(device, EIO);
        if (stands)
            recorder.TakeBackFailOn(device, EROFS);
        if (failing == Failing::FolderSyncWithoutNoReplace)
            recorder.NoReplaceRefuseOn(device);
        TNewFileBatch batch(TNewFileBatch::HelpersPooled, recorder.Calls());
        const QString otherFile = other.Path() + QStringLiteral("/f%1.jpg");
        const QString ownFile = root + QStringLiteral("/f%1.jpg");
        for (int i = 0; i < 4; ++i) {
            batch.Add(other.Path(), otherFile.arg(i), "jpeg");
            batch.Add(root, ownFile.arg(i), "jpeg");
        }
        batch.Commit();
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(batch.ErrorGet(2 * i), stands ? 0 : EIO);
            EXPECT_EQ(batch.FolderSyncErrorGet(2 * i), stands ? EIO : 0);
            EXPECT_EQ(batch.ErrorGet(2 * i + 1), 0);
            EXPECT_EQ(batch.FolderSyncErrorGet(2 * i + 1), 0);
            EXPECT_EQ(QFile::exists(otherFile.arg(i)), stands);
            EXPECT_EQ(FileRead(ownFile.arg(i)), QByteArray("jpeg"));
        }
        batch.Clear();
        EXPECT_EQ(entryNames(other.Path()).size(), stands ? 4 : 0);
        EXPECT_EQ(entryNames(root).size(), 4);
        QDir(other.Path()).removeRecursively();
        QDir().mkpath(other.Path());
        QDir(root).removeRecursively();
        QDir().mkpath(root);
    }
}

// A commit whose stop holds starts no sync from then on: every file not durable under its name by
// then is left on the disk, under its temporary name or, when the stop came after the renames,
// under its name, and the clear removes none of them.
TEST(DurableFiles, ACommitThatStopsStartsNoSyncAndLeavesItsFilesOnTheDisk)
{
    enum class Stop { AtOnce, AfterTwoDataSyncs, AfterTheRenames };
    const struct
    {
        Stop stop;
        int helpers;
        int dataSyncs;
        bool named;
    } cases[] = {
        {Stop::AtOnce, TNewFileBatch::HelpersPooled, 0, false},
        {Stop::AfterTwoDataSyncs, 0, 2, false},
        {Stop::AfterTheRenames, TNewFileBatch::HelpersPooled, 6, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.stop));
        const QString root = TestEnvironment::newFolder(QStringLiteral("stopped"));
        DurableCallsRecorder recorder;
        const auto count = [&](Kind kind) {
            const std::vector<Call> calls = recorder.Taken();
            return std::count_if(calls.begin(), calls.end(), [kind](const Call &call) { return call.kind == kind; });
        };
        TNewFileBatch batch(c.helpers, recorder.Calls());
        batch.StopSet([&, stop = c.stop] {
            switch (stop) {
            case Stop::AtOnce:
                return true;
            case Stop::AfterTwoDataSyncs:
                return count(Kind::DataSync) >= 2;
            case Stop::AfterTheRenames:
                return count(Kind::Rename) > 0;
            }
            return true;
        });
        const QString file = root + QStringLiteral("/%1.jpg");
        for (int i = 0; i < 6; ++i)
            batch.Add(root, file.arg(i), "jpeg");
        batch.Commit();
        EXPECT_EQ(count(Kind::DataSync), c.dataSyncs);
        EXPECT_EQ(count(Kind::FolderSync), 0);
        for (int i = 0; i < 6; ++i) {
            EXPECT_TRUE(batch.LeftGet(i)) << i;
            EXPECT_EQ(batch.ErrorGet(i), ECANCELED) << i;
        }
        batch.Clear();
        const QStringList names = entryNames(root);
        ASSERT_EQ(names.size(), 6) << qPrintable(names.join(u' '));
        for (const QString &name : names) {
            EXPECT_EQ(TemporaryFileTarget(name).isEmpty(), c.named) << qPrintable(name);
            EXPECT_EQ(FileRead(root + u'/' + name), QByteArray("jpeg"));
        }
    }
}

// A commit that hurries (a close) gets its files durable under their names a helpers' round at a
// time: each round's data syncs, then its renames, then its folder's sync, before the next round's
// first sync; so a stop after two rounds leaves only the rest, a commit under way when the hurry
// comes switches to rounds, and a folder sync that fails fails its round and the later ones, never
// the files stored before.
TEST(DurableFiles, ACommitThatHurriesStoresItsFilesRoundByRound)
{
    enum class Case { HurriedStopsAfterTwoRounds, HurriesAfterTwoDataSyncs, SecondFolderSyncFails };
    constexpr int Files = 16;
    constexpr int Round = TNewFileBatch::HelpersPooled + 1;
    const struct
    {
        Case name;
        int stored;
        int left;
    } cases[] = {
        {Case::HurriedStopsAfterTwoRounds, 2 * Round, Files - 2 * Round},
        {Case::HurriesAfterTwoDataSyncs, Files, 0},
        {Case::SecondFolderSyncFails, Round, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.name));
        const QString root = TestEnvironment::newFolder(QStringLiteral("rounds"));
        DurableCallsRecorder recorder;
        const auto count = [&](Kind kind) {
            const std::vector<Call> calls = recorder.Taken();
            return int(std::count_if(calls.begin(), calls.end(), [kind](const Call &call) { return call.kind == kind; }));
        };
        TDurableCalls calls = *recorder.Calls();
        // What each folder sync finds: the files under their names and the data syncs made.
        std::vector<std::pair<int, int>> atFolderSyncs;
        const QString file = root + QStringLiteral("/%1.jpg");
        calls.folderSync = [&](int fd) {
            int named = 0;
            for (int i = 0; i < Files; ++i)
                named += QFile::exists(file.arg(i)) ? 1 : 0;
            atFolderSyncs.emplace_back(named, count(Kind::DataSync));
            if (c.name == Case::SecondFolderSyncFails && atFolderSyncs.size() == 2) {
                errno = EIO;
                return -1;
            }
            return recorder.Calls()->folderSync(fd);
        };
        TNewFileBatch batch(TNewFileBatch::HelpersPooled, &calls);
        batch.HurrySet([&, name = c.name] { return name != Case::HurriesAfterTwoDataSyncs || count(Kind::DataSync) >= 2; });
        if (c.name == Case::HurriedStopsAfterTwoRounds)
            batch.StopSet([&] { return atFolderSyncs.size() >= 2; });
        for (int i = 0; i < Files; ++i)
            batch.Add(root, file.arg(i), "jpeg");
        batch.Commit();

        // Rounds: each folder sync comes after its round's renames and before the next round's
        // first data sync.
        ASSERT_GE(atFolderSyncs.size(), 2u);
        int before = 0;
        for (std::size_t round = 0; round < atFolderSyncs.size(); ++round) {
            const auto [named, synced] = atFolderSyncs[round];
            EXPECT_EQ(named, synced) << round;
            EXPECT_GT(synced, before) << round;
            // The first round of a commit that hurried late holds the files its group had taken.
            if (round > 0 || c.name != Case::HurriesAfterTwoDataSyncs) {
                EXPECT_LE(synced - before, Round) << round;
            }
            before = synced;
        }
        EXPECT_LT(atFolderSyncs[0].second, Files);
        // No data sync once the commit stopped.
        EXPECT_EQ(count(Kind::DataSync), c.left > 0 ? c.stored : Files);
        for (int i = 0; i < Files; ++i) {
            const bool stored = i < c.stored;
            EXPECT_EQ(batch.ErrorGet(i), stored ? 0 : c.left > 0 ? ECANCELED : EIO) << i;
            EXPECT_EQ(batch.LeftGet(i), !stored && c.left > 0) << i;
            if (batch.ErrorGet(i) == EIO) {
                EXPECT_EQ(batch.StepGet(i), TNewFileBatch::TStep::FolderSync) << i;
            }
        }
        EXPECT_EQ(batch.StoredCount(), c.stored);
        batch.Clear();
        int named = 0;
        int temporaries = 0;
        for (const QString &name : entryNames(root)) {
            EXPECT_EQ(FileRead(root + u'/' + name), QByteArray("jpeg"));
            if (TemporaryFileTarget(name).isEmpty())
                ++named;
            else
                ++temporaries;
        }
        EXPECT_EQ(named, c.stored);
        EXPECT_EQ(temporaries, c.left);
    }
}

namespace {

// Name-taken calls of the tests' own layout, "<root>/<folder>/<file>.jpg" with numbers.
QString NextFileOf(const QString &taken)
{
    const QFileInfo info(taken);
    return info.path() + u'/' + QString::number(info.baseName().toInt() + 1) + QStringLiteral(".jpg");
}

QString NextFolderOf(const QString &taken)
{
    const QFileInfo info(taken);
    const QFileInfo folder(info.path());
    return folder.path() + u'/' + QString::number(folder.fileName().toInt() + 1) + u'/' + info.fileName();
}

void BatchNeverReplacesATakenName(bool refusing)
{
    const struct
    {
        const char *name;
        TNewFileBatch::TNameNext next;
        bool link;
        const char *stored;
    } cases[] = {
        {"no name-taken call", nullptr, false, nullptr},
        {"the next free file", &NextFileOf, false, "/1/3.jpg"},
        {"over a link", &NextFileOf, true, "/1/3.jpg"},
        {"in the next folder", &NextFolderOf, false, "/2/1.jpg"},
    };
    const QString outside = TestEnvironment::newFolder(QStringLiteral("outside"));
    StringToFile("precious", outside + QStringLiteral("/file.jpg"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString root = TestEnvironment::newFolder(QStringLiteral("taken"));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/1")));
        if (c.link)
            ASSERT_TRUE(QFile::link(outside + QStringLiteral("/file.jpg"), root + QStringLiteral("/1/1.jpg")));
        else
            StringToFile("first", root + QStringLiteral("/1/1.jpg"));
        StringToFile("second", root + QStringLiteral("/1/2.jpg"));
        DurableCallsRecorder recorder;
        if (refusing)
            recorder.NoReplaceRefuseOn(StatOf(root).st_dev);
        TNewFileBatch batch(0, recorder.Calls());
        batch.NameNextSet(c.next);
        const int entry = batch.Add(root, root + QStringLiteral("/1/1.jpg"), "new");
        batch.Commit();
        EXPECT_EQ(FileRead(root + QStringLiteral("/1/1.jpg")), c.link ? QByteArray("precious") : QByteArray("first"));
        EXPECT_EQ(QFileInfo(root + QStringLiteral("/1/1.jpg")).isSymLink(), c.link);
        EXPECT_EQ(FileRead(root + QStringLiteral("/1/2.jpg")), QByteArray("second"));
        EXPECT_EQ(FileRead(outside + QStringLiteral("/file.jpg")), QByteArray("precious"));
        if (c.stored) {
            const QString stored = root + QLatin1String(c.stored);
            EXPECT_EQ(batch.ErrorGet(entry), 0);
            EXPECT_EQ(batch.PathGet(entry), stored);
            EXPECT_EQ(FileRead(stored), QByteArray("new"));
            const std::vector<Call> calls = recorder.Taken();
            EXPECT_EQ(CountOf(calls, Kind::FolderSync, StatOf(ParentFolderGet(stored))), 1);
            EXPECT_EQ(CountOf(calls, Kind::FolderSync, StatOf(root)), c.next == &NextFolderOf ? 1 : 0);
        } else {
            EXPECT_EQ(batch.ErrorGet(entry), EEXIST);
        }
        batch.Clear();
        EXPECT_EQ(entryNames(root + QStringLiteral("/1")).size(), c.next == &NextFileOf ? 3 : 2);
        if (c.next == &NextFolderOf) {
            EXPECT_EQ(entryNames(root + QStringLiteral("/2")), QStringList{QStringLiteral("1.jpg")});
        }
    }
}

} // namespace

// A batch never replaces a taken name, a file's or a link's: the old one keeps its bytes, and the
// new file moves on to the next name the name-taken call gives, also in a folder still to be made
// (made and synced with its parent), or fails with EEXIST without a call. No temporary stays. The
// same on a file system that refuses renames that never replace and has no links (FAT or exFAT
// through FUSE): the name is taken by a placeholder first, and none stays either.
TEST(DurableFiles, ABatchNeverReplacesATakenName)
{
    for (const bool refusing : {false, true}) {
        SCOPED_TRACE(refusing ? "no rename without replacing, no links" : "the system's calls");
        BatchNeverReplacesATakenName(refusing);
    }
}

// A placeholder is known by its content, which names the name it stands on and the run that made
// it: the same bytes under another name, an empty file, more bytes, a link or a folder are none.
TEST(DurableFiles, APlaceholderIsKnownByItsContentAndItsName)
{
    const QString folder = TestEnvironment::newFolder(QStringLiteral("placeholders"));
    const TTemporaryRun run{"0123456789abcdef", 4321, 987654, "fedcba98"};
    const QByteArray text = PlaceholderTextBuild("001.jpg", run);
    StringToFile(text, folder + QStringLiteral("/001.jpg"));
    StringToFile(text, folder + QStringLiteral("/002.jpg"));
    StringToFile(QByteArray(), folder + QStringLiteral("/empty.jpg"));
    StringToFile(PlaceholderTextBuild("longer.jpg", run) + "x", folder + QStringLiteral("/longer.jpg"));
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/001.jpg"), folder + QStringLiteral("/link.jpg")));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/folder.jpg")));
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (const char *name : {"002.jpg", "empty.jpg", "longer.jpg", "link.jpg", "folder.jpg", "missing.jpg"}) {
        TTemporaryRun read;
        EXPECT_FALSE(PlaceholderRead(fd, name, read)) << name;
    }
    TTemporaryRun read;
    EXPECT_TRUE(PlaceholderRead(fd, "001.jpg", read));
    // A mark keeps the boot id's first 10 digits.
    EXPECT_EQ(read.boot, run.boot.left(10));
    EXPECT_EQ(read.machine, run.machine);
    EXPECT_EQ(read.process, run.process);
    EXPECT_EQ(read.started, run.started);
    ::close(fd);
}

// A temporary kept takes its free name once its data is synced, unless the stop asked then holds
// (the sync may have been held by the disk past a close): then it stays as it is, under its
// temporary name.
TEST(DurableFiles, ATemporaryKeptAfterItsStopHeldTakesNoName)
{
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped);
        const QString folder = TestEnvironment::newFolder(QStringLiteral("kept"));
        const QByteArray temp = TemporaryNameBuild("001.jpg", TemporaryNames::EndedEarlierBoot(), 7);
        StringToFile("picture", folder + u'/' + QFile::decodeName(temp));
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        int asked = 0;
        const auto stop = [&] {
            ++asked;
            return stopped;
        };
        EXPECT_EQ(TemporaryFileKeep(fd, temp, fd, "001.jpg", stop), stopped ? ECANCELED : 0);
        ::close(fd);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(entryNames(folder), QStringList{stopped ? QFile::decodeName(temp) : QStringLiteral("001.jpg")});
        EXPECT_EQ(FileRead(folder + u'/' + entryNames(folder).value(0)), "picture");
    }
}

// A replacement is meant to replace: a folder that cannot be synced after the new content took the
// name leaves the commit successful, with a warning in the log.
TEST(DurableFiles, AReplacementStandsWhenItsFolderCannotBeSynced)
{
    const QString root = TestEnvironment::newFolder(QStringLiteral("replaced"));
    const QString path = root + QStringLiteral("/settings.ini");
    StringToFile("old", path);
    DurableCallsRecorder recorder;
    recorder.FolderSyncFailOn(StatOf(root).st_dev, EIO);
    const WarningCapture warnings;
    {
        TReplacementFile replacement = ReplacementFileAt(QFile::encodeName(path), true, recorder.Calls());
        ASSERT_TRUE(replacement.Open(-1));
        ASSERT_TRUE(replacement.Write("new", 3));
        EXPECT_TRUE(replacement.Commit());
    }
    EXPECT_EQ(FileRead(path), QByteArray("new"));
    EXPECT_EQ(entryNames(root), QStringList{QStringLiteral("settings.ini")});
    EXPECT_TRUE(warnings.contains(QStringLiteral("could not be synced: ") + SystemErrorMessageGet(EIO)));
}
