#pragma once

// Files that must survive a crash, written the one way that keeps a name whole: the content goes to
// a hidden temporary name beside the file, its data is synced, and only then does it take the name
// by a rename. A replacement file serves one file that is meant to be replaced; NewFileBelowWrite a
// new file below a folder the program keeps, and a batch (group commit) the snapshot writer's files:
// a new file never replaces anything.
//
// A temporary's name carries the program's mark and the run that made it:
//   "." + name + ".~kivo-" + machine + "-" + boot + "-" + process + "-" + started + "-" + random
// machine: the first 8 hex digits of the machine id (/etc/machine-id, or D-Bus's copy), which tells
// machines sharing one folder apart; boot: the first 10 hex digits of the system's boot id
// (/proc/sys/kernel/random/boot_id); either is zeros when it cannot be read; process: the process
// id; started: the process's start in clock ticks after boot (/proc/<pid>/stat), which tells a
// reused process id apart; random: base-36 digits. All lower case, TemporaryNameExtraMax
// characters at most besides the name (pid_max allows 7 digits, started 20, random 7). An older
// version's mark has no machine and 16 digits of the boot id. TemporaryNameParse reads either
// back, and TemporaryRunEnded tells
// from it alone, never from a clock, whether the run that made it is gone; a name without the mark
// (another program's, or an unmarked temporary of an early version) is no temporary of these
// writers.
//
// Durability comes from each file's own data and its folder only: nothing here syncs a whole file
// system, so other programs' dirty data is never forced to disk with ours and their write-back
// errors never fail our files; a batch that spans file systems is durable on each of them.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <sys/types.h>

// The system calls that make written files durable, as the batch makes them; tests record them.
struct TDurableCalls
{
    // Starts the write-back of a file's data without waiting for it.
    std::function<void(int fd)> writeBackStart;
    // Waits until a file's data (and what is needed to read it back) is on the disk; -1 with errno.
    std::function<int(int fd)> dataSync;
    // Renames without replacing anything; -1 with errno (EEXIST: the name is taken; EINVAL: the
    // file system cannot rename so).
    std::function<int(int fromFolderFd, const char *from, int toFolderFd, const char *to)> rename;
    // Gives a file a second name, never replacing one; -1 with errno (EEXIST: the name is taken;
    // EPERM, EOPNOTSUPP or ENOSYS: the file system has no links).
    std::function<int(int fromFolderFd, const char *from, int toFolderFd, const char *to)> link;
    // Makes the names in a folder durable; -1 with errno.
    std::function<int(int folderFd)> folderSync;
};
// The real calls: sync_file_range, fdatasync, renameat2 without replacing, linkat and fsync.
const TDurableCalls &DurableCallsSystem();

// Renames a file without replacing anything, the first way the file system allows: a rename that
// never replaces; a link and an unlink of the old name; or, where it has neither (FAT and exFAT
// through FUSE), a placeholder: the name is taken first by a new file of our own (created only
// where nothing is, PlaceholderTextBuild its content), then the file is renamed over it. One with
// its content is removed by the start-up recovery. A kill between the placeholder's creation and
// its content leaves an empty file, which tells no run: the recovery removes it only to give its
// name to the whole picture an ended run was renaming there (an empty file is never a picture).
// The renames go through calls (null: the system's). 0, or -1 with errno set (EEXIST: the name is
// taken).
int DurableRename(int fromFolderFd, const char *from, int toFolderFd, const char *to,
                  const TDurableCalls *calls = nullptr);

// New content for a name in an open folder: written under a hidden temporary name beside it and
// renamed into place on commit, which replaces the name itself (a link of that name included);
// dropped when not committed. errno tells the cause of a failure.
class TReplacementFile
{
public:
    // Takes the folder descriptor. syncFolder: the rename is made durable too, by the folder sync of
    // calls (null: the system's).
    TReplacementFile(int folderFd, const QByteArray &name, bool syncFolder, const TDurableCalls *calls = nullptr);
    ~TReplacementFile();
    TReplacementFile(const TReplacementFile &) = delete;
    TReplacementFile &operator=(const TReplacementFile &) = delete;

    // mode < 0: the creation default.
    bool Open(int mode);
    int Handle() const { return m_fd; }
    bool Write(const char *data, qint64 size);
    // Syncs the file, renames it into place and, when asked, syncs the folder. True once the file
    // took the name: a folder that cannot be synced then only puts a warning in the log (the old
    // content is gone, so the name cannot be given back).
    bool Commit();

private:
    int m_folderFd;
    QByteArray m_name;
    bool m_syncFolder;
    const TDurableCalls &m_calls;
    QByteArray m_temp;
    int m_fd = -1;
};

// A replacement for the name at path, in its folder as the path reaches it.
TReplacementFile ReplacementFileAt(const QByteArray &path, bool syncFolder, const TDurableCalls *calls = nullptr);

// The same for a path below a folder the program keeps (the footage root): the folders below it
// are made without following a symbolic link (false for one in the way); the folder itself, and
// the path to it, may be links.
bool ForceDirectoriesBelow(const QString &folder, const QString &path);
// Writes a file that takes a new name below a folder the program keeps, following no symbolic link
// below that folder, as a batch of one (below): missing folders are made as ForceDirectoriesBelow
// does, and the file is durable under its name when this returns. A taken name (a link included)
// is left as it is and the write raises, as any failure does.
void NewFileBelowWrite(const QByteArray &text, const QString &folder, const QString &file);

// New files below folders the program keeps, made durable together (group commit). Each file is
// written under a hidden temporary name as NewFileBelowWrite writes it. The commit starts the
// write-back of every file, syncs each file's data (with helper threads alongside when the batch
// is large enough), renames each synced file into place without replacing anything, and syncs
// each folder that got a name (and the parent of each folder the batch made) once: when Commit
// returns, a file without an error is durable under its name. The folder a file lies below is
// made only when asked (else a missing one fails with ENOENT); the folders between it and the file
// are made, following no symbolic link. Temporaries not committed are removed. One thread at a
// time; the helpers live as long as the batch and only ever sync the batch's own files.
//
// A taken name is never replaced: the file moves on to the path the name-taken call gives (below
// the same folder; its folders are made and synced as above), at most NameMovesMax times, and
// fails with EEXIST when none is free or no call is set. A folder whose sync fails takes back the
// names this commit gave in it, or in a folder the batch made in it or below (each file goes back
// to its temporary, removed at the clear), and those files fail with the sync's error: a file is
// either stored and durable or failed, never both. Only a name that cannot be taken back (the disk refuses the rename too) stays: its file
// counts as stored, FolderSyncErrorGet tells the sync's error, and it is not durable.
//
// A commit whose hurry condition holds (HurrySet; a close) works in rounds instead: each round syncs
// the data of at most one helpers' round of files (the helpers and the calling thread, one file
// each), renames them into place and syncs their folders as above, and only then does the next
// round start; a commit under way when the condition comes to hold takes no more files into its
// group, and the files it has taken end its first round. So a slow disk gets files durable under
// their names steadily, a round at a time. The rules above hold per round; a folder whose sync
// failed is not synced again in the commit, and the later rounds' files that concern it fail too.
//
// A commit with a stop condition (StopSet) starts no sync once it holds: a file not durable under
// its name by then is left (LeftGet) where it lies, under its temporary name (or, when the stop came
// between its rename and its folder's sync, under its name) for the next start's recovery, and the
// clear does not remove it; the files of the rounds before stay stored.
class TNewFileBatch
{
public:
    // The helpers the snapshot writer's batch keeps.
    static constexpr int HelpersPooled = 3;
    // The helpers join in from this many written files on (fewer finish at the first journal commit).
    static constexpr int HelpersFrom = 4;
    // How often one file moves on from a taken name.
    static constexpr int NameMovesMax = 1000;
    // The path a new file takes when the one given is taken; empty for none. Never throws.
    using TNameNext = QString (*)(const QString &taken);
    // What a failed file could not do: be written (its folders, its temporary, its data), take its
    // name, or have a folder it got its name in synced.
    enum class TStep { Write, Name, FolderSync };

    // calls: null for the system's.
    explicit TNewFileBatch(int helpers = 0, const TDurableCalls *calls = nullptr);
    ~TNewFileBatch();
    TNewFileBatch(const TNewFileBatch &) = delete;
    TNewFileBatch &operator=(const TNewFileBatch &) = delete;

    // Writes head then tail for the file below folder (made first when folderMake, as
    // ForceDirectories makes it); the index of the entry. A failure is kept as the entry's error.
    int Add(const QString &folder, const QString &file, const QByteArray &head, const QByteArray &tail = {},
            bool folderMake = false);
    // Makes the written files durable under their names; a file that fails keeps its error.
    void Commit();
    // Where a file goes when its name is taken; null (the default): it fails with EEXIST.
    void NameNextSet(TNameNext next) { m_nameNext = next; }
    // Checked before each sync of a commit, also on the helpers' threads; once it holds it keeps
    // holding. Set while no commit runs.
    void StopSet(std::function<bool()> stopped) { m_stopped = std::move(stopped); }
    // Checked before each round and before each data sync of a group, also on the helpers' threads;
    // once it holds it keeps holding. Set while no commit runs.
    void HurrySet(std::function<bool()> hurried) { m_hurried = std::move(hurried); }
    // Closes what the batch holds and forgets its entries.
    void Clear();

    int Count() const { return int(m_entries.size()); }
    // The files stored under their names so far, also while a commit runs (any thread); 0 after
    // the clear.
    int StoredCount() const { return m_stored.load(); }
    // 0 once the file is stored under its name (after Commit); else the system's error code
    // (ECANCELED for a file left by the stop).
    int ErrorGet(int index) const { return m_entries[std::size_t(index)].error; }
    // The commit stopped before the file was durable under its name: it stays on the disk.
    bool LeftGet(int index) const { return m_entries[std::size_t(index)].left; }
    // The path the file was added under, or the free one it moved to at the commit.
    const QString &PathGet(int index) const { return m_entries[std::size_t(index)].path; }
    // A stored file whose folder could not be synced (its name could not be taken back): the
    // sync's error; else 0.
    int FolderSyncErrorGet(int index) const { return m_entries[std::size_t(index)].syncError; }
    // The failure happened at the folder the file lies below (it is missing, or cannot be entered).
    bool FolderErrorGet(int index) const { return m_entries[std::size_t(index)].folderError; }
    // The step a failed file failed at.
    TStep StepGet(int index) const { return m_entries[std::size_t(index)].step; }

private:
    struct Entry
    {
        int folder = -1; // index in m_folders
        int fd = -1;
        QByteArray temp;
        QByteArray name;
        // The folder it lies below and its path, as added or as moved on from a taken name.
        QString below;
        QString path;
        int error = 0;
        int syncError = 0;
        bool folderError = false;
        TStep step = TStep::Write;
        // Renamed from its temporary to its name by the running commit.
        bool placed = false;
        // Not durable when the commit stopped; kept on the disk.
        bool left = false;
    };
    struct Folder
    {
        QString key;
        int fd = -1;
        // Which folder it is: one folder may be open twice (the parent of two folders made).
        dev_t device = 0;
        ino_t inode = 0;
        // A name in it changed (a file renamed into it, or a folder made in it) and is not synced.
        bool changed = false;
        // Synced by the running round; the outcome of its sync in the running commit (0 or the
        // error of the sync that failed).
        bool synced = false;
        int error = 0;
        // Made or changed on the way to the folder of this index (a parent of a folder made): its
        // failed sync fails the files there too.
        int serves = -1;
    };
    // The index of the open folder of a path's folders, opened once per batch; -1 with errno set.
    int FolderGet(const QString &folder, const QStringList &names, bool folderMake, bool &folderError);
    void FolderAdd(const QString &key, int fd, bool changed);
    // Renames a synced entry's temporary to its name, or to the next free one; 0 or the error.
    int NamePlace(Entry &entry);
    // Syncs the data of written entries handed out by m_next until the round's end (a group round:
    // or until the commit hurries).
    void DataSyncRun();
    // The round's steps after the data syncs, for the entries from begin to end.
    void NamesPlace(int begin, int end);
    void FoldersSync(int begin, int end);
    bool Stopped() const { return m_stopped && m_stopped(); }
    bool Hurried() const { return m_hurried && m_hurried(); }
    // The entry stays on the disk as it is.
    static void Leave(Entry &entry);
    void HelperRun();

    const TDurableCalls &m_calls;
    TNameNext m_nameNext = nullptr;
    std::function<bool()> m_stopped;
    std::function<bool()> m_hurried;
    std::vector<Entry> m_entries;
    std::vector<Folder> m_folders;

    std::vector<std::thread> m_helpers;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    quint64 m_round = 0;
    int m_helpersBusy = 0;
    bool m_stop = false;
    std::atomic<int> m_next{0};
    // The running round's: the entry it ends before, and whether it is a group (the whole rest).
    int m_roundEnd = 0;
    bool m_grouped = true;
    std::atomic<int> m_stored{0};
};

// The run of a process that makes temporaries.
struct TTemporaryRun
{
    // The boot id's leading lower-case hex digits: 16 in this process's run and in an older mark,
    // 10 in a mark; empty when unknown (zeros in a mark).
    QByteArray boot;
    qint64 process = 0;
    quint64 started = 0;
    // The machine id's first 8 lower-case hex digits; empty when unknown (zeros in a mark) and in
    // an older mark.
    QByteArray machine;
    // Read from an older mark, which names no machine.
    bool older = false;
};

// The most bytes a temporary name adds to the name it stands for: a new file's name longer than
// NewFileNameBytesMax cannot be written.
constexpr int TemporaryNameExtraMax = 64;
constexpr int NewFileNameBytesMax = 255 - TemporaryNameExtraMax;

// This process's run, read once.
const TTemporaryRun &TemporaryRunOwn();

// A temporary name for name made by the run: the mark, the run and the random digits.
QByteArray TemporaryNameBuild(const QByteArray &name, const TTemporaryRun &run, quint32 random);

// What a temporary name of the writers above tells.
struct TTemporaryName
{
    // The name it stands for.
    QString target;
    TTemporaryRun run;
};

// False for a name without the mark or with a malformed run.
bool TemporaryNameParse(const QString &name, TTemporaryName &parsed);

// The name a temporary of the writers above stands for, or empty for any other name.
QString TemporaryFileTarget(const QString &name);

// The content of a placeholder the run takes name with: the placeholders' mark on a line, then a
// temporary name for name of the run (random digits 0), so that it tells the name it stands on and
// the run that made it.
QByteArray PlaceholderTextBuild(const QByteArray &name, const TTemporaryRun &run);

// True when the file name in the open folder (a regular file, never a link) is a placeholder that
// a run made for that name; run tells which.
bool PlaceholderRead(int folderFd, const QByteArray &name, TTemporaryRun &run);

// True only when the run has provably ended: it is this machine's and belongs to another boot, or
// on this boot no process has its id, or the process of that id started at another time. A run of
// another machine (one shared folder), or whose machine or boot is unknown, counts as running: the
// machine that made it deals with its files. So does a process that cannot be seen (another
// user's, with /proc hidden) or read, and every run while this process's own machine or boot is
// unknown. An older mark names no machine: its run is judged only when it is of this boot (no
// other machine has it), else counts as running.
bool TemporaryRunEnded(const TTemporaryRun &run);

// Gives a temporary in folderFd a name in toFolderFd (the same folder or another on its file system)
// when that name is free: the temporary's data is synced, then it is renamed without replacing
// anything. No folder is synced. stop (when set) is asked once the data is synced: when it holds,
// nothing is renamed. 0 on success, EEXIST when the name is taken, ECANCELED when stopped (the
// temporary stays in both), else the system's error code.
int TemporaryFileKeep(int folderFd, const QByteArray &temp, int toFolderFd, const QByteArray &name,
                      const std::function<bool()> &stop = {});
