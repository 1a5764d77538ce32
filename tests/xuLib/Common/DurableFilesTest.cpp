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
// that made it, and tells the name it stands for; another program's hidden names, and the unmarked
// ones of an earlier version, are no temporaries of the writers. Every writer makes the marked name
// of this run.
TEST(DurableFiles, ATemporaryNameCarriesTheMarkAndTheRunThatMadeIt)
{
    const TTemporaryRun run{"0123456789abcdef", 4321, 987654};
    const QString marked = QStringLiteral(".001-20240101100000000.jpg.~kivo-0123456789abcdef-4321-987654-k3x9");
    EXPECT_EQ(QFile::decodeName(TemporaryNameBuild("001-20240101100000000.jpg", run, 938205)), marked);
    const struct
    {
        QString name;
        QString target;
    } cases[] = {
        {marked, QStringLiteral("001-20240101100000000.jpg")},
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
    TTemporaryName parsed;
    ASSERT_TRUE(TemporaryNameParse(marked, parsed));
    EXPECT_EQ(parsed.run.boot, run.boot);
    EXPECT_EQ(parsed.run.process, run.process);
    EXPECT_EQ(parsed.run.started, run.started);

    // What the writers leave while they own their files.
    const QString folder = TestEnvironment::newFolder(QStringLiteral("writers"));
    TReplacementFile replacement = ReplacementFileAt(QFile::encodeName(folder + QStringLiteral("/settings.ini")), false);
    ASSERT_TRUE(replacement.Open(-1));
    TNewFileBatch batch;
    ASSERT_EQ(batch.ErrorGet(batch.Add(folder, folder + QStringLiteral("/album/shot.jpg"), "shot")), 0);
    const TTemporaryRun &own = TemporaryRunOwn();
    EXPECT_EQ(own.boot.size(), 16);
    EXPECT_EQ(own.process, qint64(::getpid()));
    for (const auto &[inFolder, target] : {std::pair{folder, QStringLiteral("settings.ini")},
                                           std::pair{folder + QStringLiteral("/album"), QStringLiteral("shot.jpg")}}) {
        const QStringList names = entryNames(inFolder).filter(QStringLiteral(".~"));
        ASSERT_EQ(names.size(), 1) << qPrintable(inFolder);
        TTemporaryName made;
        ASSERT_TRUE(TemporaryNameParse(names.front(), made)) << qPrintable(names.front());
        EXPECT_EQ(made.target, target);
        EXPECT_EQ(made.run.boot, own.boot);
        EXPECT_EQ(made.run.process, own.process);
        EXPECT_EQ(made.run.started, own.started);
        EXPECT_LE(names.front().size() - target.size(), TemporaryNameExtraMax);
    }
    // The longest run and random digits there are: a name of NewFileNameBytesMax still fits.
    const TTemporaryRun longest{"ffffffffffffffff", std::numeric_limits<pid_t>::max(),
                                std::numeric_limits<quint64>::max()};
    const QByteArray name(NewFileNameBytesMax, 'n');
    EXPECT_EQ(TemporaryNameBuild(name, longest, std::numeric_limits<quint32>::max()).size(), NAME_MAX);
}

// A run has ended when its boot is not this one, or its process id names no process, or names a
// process that started at another time; this process and its parent run on.
TEST(DurableFiles, ARunHasEndedOnlyWhenItsBootOrItsProcessIsGone)
{
    TTemporaryRun beyondProcessIds = TemporaryNames::Running();
    beyondProcessIds.process = FileRead(QStringLiteral("/proc/sys/kernel/pid_max")).trimmed().toLongLong() + 1;
    const struct
    {
        const char *what;
        TTemporaryRun run;
        bool ended;
    } cases[] = {
        {"this process", TemporaryNames::Running(), false},
        {"the parent process", TemporaryNames::RunningParent(), false},
        {"a reused process id", TemporaryNames::EndedProcessIdReused(), true},
        {"an earlier boot", TemporaryNames::EndedEarlierBoot(), true},
        {"a process id no process can have", beyondProcessIds, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TemporaryRunEnded(c.run), c.ended) << c.what;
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
    const TTemporaryRun run{"0123456789abcdef", 4321, 987654};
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
    EXPECT_EQ(read.boot, run.boot);
    EXPECT_EQ(read.process, run.process);
    EXPECT_EQ(read.started, run.started);
    ::close(fd);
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
