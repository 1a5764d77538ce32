#include "xuLib/Common/DurableFiles.h"

#include "xuLib/Common/FileSystemExt.h"
#include "xuLib/Common/SysUtilsExt.h"

#include "Platform/Runtime/Exception.h"
#include "Platform/Runtime/Lifelong.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char TemporaryMark[] = ".~kivo-";
constexpr char PlaceholderMark[] = ".~kivo-placeholder\n";
// The boot id's digits a run keeps, an older mark's, and a mark's.
constexpr int BootDigits = 16;
constexpr int MarkBootDigits = 10;
constexpr int MachineDigits = 8;

QByteArray nativeName(const QString &path)
{
    return QFile::encodeName(path);
}

bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(std::min<qint64>(size, 1 << 20)));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// Creates a new temporary for name in the open folder; -1 with errno set.
int temporaryCreate(int folderFd, const QByteArray &name, QByteArray &temp)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = TemporaryNameBuild(name, TemporaryRunOwn(), QRandomGenerator::global()->generate());
        const int fd =
            ::openat(folderFd, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Takes the free name to with a placeholder of this run, then renames from over it. -1 with errno
// set (EEXIST: the name is taken).
int placeholderRename(int fromFd, const char *from, int toFd, const char *to)
{
    const int fd = ::openat(toFd, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    const QByteArray text = PlaceholderTextBuild(to, TemporaryRunOwn());
    const bool written = writeAll(fd, text.constData(), text.size());
    const bool closed = ::close(fd) == 0;
    if (written && closed && ::renameat(fromFd, from, toFd, to) == 0)
        return 0;
    // The placeholder was made here and nobody else renames over it: it goes.
    const int error = errno;
    ::unlinkat(toFd, to, 0);
    errno = error;
    return -1;
}

// A folder that cannot be synced (EINVAL: the file system does not sync folders) keeps its names as
// well as it can.
bool folderSynced(int result)
{
    return result == 0 || errno == EINVAL;
}

// The names leading from folder to path ("/"-separated, none empty, "." or ".."); false when path
// does not lie below folder (equal: no names).
bool namesBelow(const QString &folder, const QString &path, QStringList &names)
{
    names.clear();
    if (PathBackslashRemove(path) == PathBackslashRemove(folder))
        return true;
    const QString base = PathBackslashAdd(folder);
    if (folder.isEmpty() || !path.startsWith(base))
        return false;
    names = PathBackslashRemove(path.mid(base.size())).split(u'/');
    return !names.contains(QString()) && !names.contains(QStringLiteral(".")) && !names.contains(QStringLiteral(".."));
}

// Opens the folder name inside the open folder fd, made when missing, following no link. made
// tells whether it was made here. -1 with errno set on failure.
int childFolderOpen(int fd, const QString &name, bool &made)
{
    const QByteArray native = nativeName(name);
    const auto open = [&] { return ::openat(fd, native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); };
    made = false;
    int child = open();
    if (child < 0 && errno == ENOENT) {
        made = ::mkdirat(fd, native.constData(), 0777) == 0;
        if (made || errno == EEXIST)
            child = open();
    }
    return child;
}

// Closes fd, keeping errno.
void closeKeepingError(int fd)
{
    const int error = errno;
    ::close(fd);
    errno = error;
}

// Opens the folder that names lead to below folder, following no link below it; missing folders
// are made (the folder itself as ForceDirectories does). -1 with errno set on failure: ELOOP or
// ENOTDIR for a link or a file in the way.
int folderBelowOpen(const QString &folder, const QStringList &names)
{
    if (!ForceDirectories(folder))
        return -1;
    int fd = ::open(nativeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (qsizetype i = 0; fd >= 0 && i < names.size(); ++i) {
        bool made = false;
        const int child = childFolderOpen(fd, names.at(i), made);
        closeKeepingError(fd);
        fd = child;
    }
    return fd;
}

// Reads a small file whole; false with errno set.
bool smallFileRead(const char *path, QByteArray &content)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[1024];
    ssize_t got;
    do {
        got = ::read(fd, buffer, sizeof buffer);
    } while (got < 0 && errno == EINTR);
    closeKeepingError(fd);
    if (got < 0)
        return false;
    content = QByteArray(buffer, got);
    return true;
}

// The start of the process in clock ticks after boot, field 22 of /proc/<pid>/stat (the second
// field, the command, may hold blanks and parentheses). 0 on success, else the error code (EIO for
// a line it cannot read).
int processStartRead(qint64 process, quint64 &started)
{
    QByteArray stat;
    if (!smallFileRead(QByteArray("/proc/" + QByteArray::number(process) + "/stat").constData(), stat))
        return errno;
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return EIO;
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    // A process that has exited and waits to be reaped (its end is already told to whoever watches
    // for it) has ended.
    if (!fields.isEmpty() && (fields[0] == "Z" || fields[0] == "X"))
        return ESRCH;
    // The fields after the command start at field 3.
    constexpr int StartField = 22 - 3;
    bool ok = false;
    started = fields.size() > StartField ? fields[StartField].toULongLong(&ok) : 0;
    return ok ? 0 : EIO;
}

bool lowerHex(const QByteArray &text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A decimal number without a sign or a leading zero, as QByteArray::number writes it.
bool decimal(const QByteArray &text, quint64 &value)
{
    bool ok = false;
    value = text.toULongLong(&ok);
    return ok && text == QByteArray::number(value);
}

} // namespace

const TDurableCalls &DurableCallsSystem()
{
    // A writer given up at the close may return into them during the exit.
    static const TLifelong<TDurableCalls> calls(TDurableCalls{
        [](int fd) { ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); },
        [](int fd) { return ::fdatasync(fd); },
        [](int fromFd, const char *from, int toFd, const char *to) {
            return ::renameat2(fromFd, from, toFd, to, RENAME_NOREPLACE);
        },
        [](int fromFd, const char *from, int toFd, const char *to) { return ::linkat(fromFd, from, toFd, to, 0); },
        [](int folderFd) { return ::fsync(folderFd); },
    });
    return *calls;
}

int DurableRename(int fromFolderFd, const char *from, int toFolderFd, const char *to, const TDurableCalls *calls)
{
    const TDurableCalls &use = calls ? *calls : DurableCallsSystem();
    if (use.rename(fromFolderFd, from, toFolderFd, to) == 0)
        return 0;
    if (errno != EINVAL)
        return -1;
    // A link fails on a taken name just as well.
    if (use.link(fromFolderFd, from, toFolderFd, to) == 0) {
        ::unlinkat(fromFolderFd, from, 0);
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
        return -1;
    return placeholderRename(fromFolderFd, from, toFolderFd, to);
}

TReplacementFile::TReplacementFile(int folderFd, const QByteArray &name, bool syncFolder, const TDurableCalls *calls)
    : m_folderFd(folderFd), m_name(name), m_syncFolder(syncFolder), m_calls(calls ? *calls : DurableCallsSystem())
{
}

TReplacementFile::~TReplacementFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_temp.isEmpty())
        ::unlinkat(m_folderFd, m_temp.constData(), 0);
    if (m_folderFd >= 0)
        ::close(m_folderFd);
}

bool TReplacementFile::Open(int mode)
{
    if (m_folderFd < 0)
        return false;
    QByteArray temp;
    const int fd = temporaryCreate(m_folderFd, m_name, temp);
    if (fd < 0)
        return false;
    m_fd = fd;
    m_temp = temp;
    return mode < 0 || ::fchmod(fd, mode_t(mode)) == 0;
}

bool TReplacementFile::Write(const char *data, qint64 size)
{
    return writeAll(m_fd, data, size);
}

bool TReplacementFile::Commit()
{
    if (::fsync(m_fd) != 0)
        return false;
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 || ::renameat(m_folderFd, m_temp.constData(), m_folderFd, m_name.constData()) != 0)
        return false;
    m_temp.clear();
    if (m_syncFolder && !folderSynced(m_calls.folderSync(m_folderFd))) {
        const int error = errno;
        qWarning("\"%s\" is written, but its folder could not be synced: %s", m_name.constData(),
                 qUtf8Printable(SystemErrorMessageGet(error)));
    }
    return true;
}

TReplacementFile ReplacementFileAt(const QByteArray &path, bool syncFolder, const TDurableCalls *calls)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : path.left(slash + 1);
    return TReplacementFile(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), path.mid(slash + 1),
                            syncFolder, calls);
}

bool ForceDirectoriesBelow(const QString &folder, const QString &path)
{
    QStringList names;
    if (!namesBelow(folder, path, names))
        return false;
    const int fd = folderBelowOpen(folder, names);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

void NewFileBelowWrite(const QByteArray &text, const QString &folder, const QString &file)
{
    QStringList names;
    if (!namesBelow(folder, file, names) || names.isEmpty())
        throw Exception(QStringLiteral("NewFileBelowWrite(): %1 is no file below %2").arg(file, folder));
    TNewFileBatch batch;
    const int entry = batch.Add(folder, file, text, {}, true);
    batch.Commit();
    if (const int error = batch.ErrorGet(entry))
        throw Exception(
            QStringLiteral("NewFileBelowWrite(): Can not write file \"%1\". %2").arg(file, SystemErrorMessageGet(error)));
}

TNewFileBatch::TNewFileBatch(int helpers, const TDurableCalls *calls) : m_calls(calls ? *calls : DurableCallsSystem())
{
    for (int i = 0; i < helpers; ++i)
        m_helpers.emplace_back([this] { HelperRun(); });
}

TNewFileBatch::~TNewFileBatch()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread &helper : m_helpers)
        helper.join();
    Clear();
}

int TNewFileBatch::FolderGet(const QString &folder, const QStringList &names, bool folderMake, bool &folderError)
{
    const QString key = folder + u'\n' + names.join(u'/');
    for (std::size_t i = 0; i < m_folders.size(); ++i) {
        if (m_folders[i].key == key)
            return int(i);
    }
    folderError = false;
    if (folderMake && !ForceDirectories(folder)) {
        folderError = true;
        return -1;
    }
    int fd = ::open(nativeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        folderError = true;
        return -1;
    }
    const std::size_t parents = m_folders.size();
    for (const QString &part : names) {
        bool made = false;
        const int child = childFolderOpen(fd, part, made);
        if (child >= 0 && made) {
            // The new folder's own name must be durable too: its parent is synced at the commit.
            FolderAdd(QString(), fd, true);
        } else {
            closeKeepingError(fd);
        }
        fd = child;
        if (fd < 0)
            return -1;
    }
    FolderAdd(key, fd, false);
    const int index = int(m_folders.size()) - 1;
    for (std::size_t i = parents; i < std::size_t(index); ++i)
        m_folders[i].serves = index;
    return index;
}

void TNewFileBatch::FolderAdd(const QString &key, int fd, bool changed)
{
    struct stat st{};
    ::fstat(fd, &st);
    m_folders.push_back({key, fd, st.st_dev, st.st_ino, changed, false, 0, -1});
}

int TNewFileBatch::Add(const QString &folder, const QString &file, const QByteArray &head, const QByteArray &tail,
                       bool folderMake)
{
    m_entries.emplace_back();
    Entry &entry = m_entries.back();
    const auto fail = [this, &entry] {
        entry.error = errno != 0 ? errno : EIO;
        return int(&entry - m_entries.data());
    };
    QStringList names;
    if (!namesBelow(folder, file, names) || names.isEmpty()) {
        errno = EINVAL;
        return fail();
    }
    entry.name = nativeName(names.takeLast());
    entry.below = folder;
    entry.path = file;
    entry.folder = FolderGet(folder, names, folderMake, entry.folderError);
    if (entry.folder < 0)
        return fail();
    entry.fd = temporaryCreate(m_folders[std::size_t(entry.folder)].fd, entry.name, entry.temp);
    if (entry.fd < 0) {
        entry.temp.clear();
        return fail();
    }
    if (!writeAll(entry.fd, head.constData(), head.size()) || !writeAll(entry.fd, tail.constData(), tail.size()))
        return fail();
    return int(m_entries.size()) - 1;
}

void TNewFileBatch::DataSyncRun()
{
    // A group round takes no file once the commit hurries: the files handed out so far end it.
    while (!(m_grouped && Hurried())) {
        const int i = m_next++;
        if (i >= m_roundEnd)
            break;
        Entry &entry = m_entries[std::size_t(i)];
        if (entry.error != 0 || entry.fd < 0)
            continue;
        if (Stopped())
            Leave(entry);
        else if (m_calls.dataSync(entry.fd) != 0)
            entry.error = errno;
    }
}

void TNewFileBatch::Leave(Entry &entry)
{
    entry.left = true;
    entry.error = ECANCELED;
}

void TNewFileBatch::HelperRun()
{
    quint64 round = 0;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stop || m_round != round; });
            if (m_stop)
                return;
            round = m_round;
        }
        DataSyncRun();
        {
            const std::lock_guard lock(m_mutex);
            --m_helpersBusy;
        }
        m_done.notify_one();
    }
}

void TNewFileBatch::Commit()
{
    const auto written = [](const Entry &entry) { return entry.error == 0 && entry.fd >= 0; };
    // Every file's write-back is under way before the first sync waits for it.
    int count = 0;
    for (const Entry &entry : m_entries) {
        if (written(entry)) {
            if (!Stopped())
                m_calls.writeBackStart(entry.fd);
            ++count;
        }
    }
    const bool helped = count >= HelpersFrom && !m_helpers.empty();
    const int roundMax = int(m_helpers.size()) + 1;
    for (Folder &folder : m_folders)
        folder.error = 0;
    // One round takes the whole batch; once the commit hurries, each round takes the files one
    // helpers' round syncs, and they are durable under their names before the next round starts.
    int begin = 0;
    while (begin < int(m_entries.size())) {
        int end = int(m_entries.size());
        m_grouped = !Hurried();
        if (!m_grouped) {
            end = begin;
            for (int files = 0; end < int(m_entries.size()) && files < roundMax; ++end) {
                if (written(m_entries[std::size_t(end)]))
                    ++files;
            }
        }
        m_next = begin;
        m_roundEnd = end;
        if (helped) {
            {
                const std::lock_guard lock(m_mutex);
                m_helpersBusy = int(m_helpers.size());
                ++m_round;
            }
            m_wake.notify_all();
            DataSyncRun();
            std::unique_lock lock(m_mutex);
            m_done.wait(lock, [this] { return m_helpersBusy == 0; });
        } else {
            DataSyncRun();
        }
        // A group round that hurried ends with the files handed out.
        end = std::min(end, m_next.load());
        NamesPlace(begin, end);
        FoldersSync(begin, end);
        begin = end;
    }
}

void TNewFileBatch::NamesPlace(int begin, int end)
{
    // Only files whose data is durable take their names, and none once the commit stopped.
    const bool stopped = Stopped();
    for (int i = begin; i < end; ++i) {
        Entry &entry = m_entries[std::size_t(i)];
        if (entry.error != 0 || entry.fd < 0)
            continue;
        if (stopped) {
            Leave(entry);
            continue;
        }
        const int fd = entry.fd;
        entry.fd = -1;
        if (::close(fd) != 0) {
            entry.error = errno;
            continue;
        }
        entry.error = NamePlace(entry);
        if (entry.error != 0) {
            entry.step = TStep::Name;
            continue;
        }
        entry.placed = true;
        m_folders[std::size_t(entry.folder)].changed = true;
    }
}

void TNewFileBatch::FoldersSync(int begin, int end)
{
    // Each changed folder once; a file counts as saved only when its name is durable too.
    for (Folder &folder : m_folders)
        folder.synced = false;
    for (std::size_t i = 0; i < m_folders.size(); ++i) {
        Folder &folder = m_folders[i];
        if (!folder.changed)
            continue;
        folder.changed = false;
        // One folder open twice (the parent of two folders made) is synced once a round, and one
        // whose sync failed in this commit is not synced again: its error stands.
        const auto known = std::find_if(m_folders.begin(), m_folders.end(), [&](const Folder &other) {
            return (other.synced || other.error != 0) && other.device == folder.device && other.inode == folder.inode;
        });
        if (known != m_folders.end()) {
            folder.error = known->error;
        } else if (Stopped()) {
            // Its names of this round are not durable: their files stay as they are, counted as left.
            for (int e = begin; e < end; ++e) {
                Entry &entry = m_entries[std::size_t(e)];
                if (entry.folder == int(i) && entry.placed)
                    Leave(entry);
            }
            continue;
        } else {
            folder.error = folderSynced(m_calls.folderSync(folder.fd)) ? 0 : errno;
        }
        folder.synced = true;
    }
    // A name whose folder, or a folder made on the way to it, failed its sync may not survive a
    // crash: it goes back to its temporary and its file fails.
    for (int e = begin; e < end; ++e) {
        Entry &entry = m_entries[std::size_t(e)];
        if (!entry.placed || entry.error != 0)
            continue;
        int error = 0;
        for (std::size_t i = 0; i < m_folders.size(); ++i) {
            if (m_folders[i].error != 0 && (int(i) == entry.folder || m_folders[i].serves == entry.folder))
                error = m_folders[i].error;
        }
        if (error == 0) {
            ++m_stored;
            continue;
        }
        const int fd = m_folders[std::size_t(entry.folder)].fd;
        if (DurableRename(fd, entry.name.constData(), fd, entry.temp.constData(), &m_calls) == 0) {
            entry.placed = false;
            entry.error = error;
            entry.step = TStep::FolderSync;
        } else {
            entry.syncError = error;
            ++m_stored;
        }
    }
}

int TNewFileBatch::NamePlace(Entry &entry)
{
    const int from = m_folders[std::size_t(entry.folder)].fd;
    if (DurableRename(from, entry.temp.constData(), from, entry.name.constData(), &m_calls) == 0)
        return 0;
    int error = errno;
    QString taken = entry.path;
    for (int move = 0; error == EEXIST && m_nameNext && move < NameMovesMax; ++move) {
        const QString path = m_nameNext(taken);
        QStringList names;
        if (path.isEmpty() || !namesBelow(entry.below, path, names) || names.isEmpty())
            break;
        const QByteArray name = nativeName(names.takeLast());
        bool folderError = false;
        const int folder = FolderGet(entry.below, names, false, folderError);
        if (folder < 0)
            return errno;
        const int to = m_folders[std::size_t(folder)].fd;
        if (DurableRename(from, entry.temp.constData(), to, name.constData(), &m_calls) == 0) {
            entry.folder = folder;
            entry.name = name;
            entry.path = path;
            return 0;
        }
        error = errno;
        taken = path;
    }
    return error;
}

void TNewFileBatch::Clear()
{
    for (Entry &entry : m_entries) {
        if (entry.fd >= 0)
            ::close(entry.fd);
        if (!entry.temp.isEmpty() && entry.folder >= 0 && !entry.placed && !entry.left)
            ::unlinkat(m_folders[std::size_t(entry.folder)].fd, entry.temp.constData(), 0);
    }
    m_entries.clear();
    m_stored = 0;
    for (const Folder &folder : m_folders)
        ::close(folder.fd);
    m_folders.clear();
}

const TTemporaryRun &TemporaryRunOwn()
{
    // A writer or recovery given up at the close may still read it during the exit.
    static const TLifelong<TTemporaryRun> own([] {
        TTemporaryRun run;
        run.process = ::getpid();
        QByteArray boot;
        if (smallFileRead("/proc/sys/kernel/random/boot_id", boot)) {
            boot = boot.trimmed().replace('-', QByteArray()).left(BootDigits);
            if (boot.size() == BootDigits && lowerHex(boot))
                run.boot = boot;
        }
        if (processStartRead(run.process, run.started) != 0)
            run.boot.clear();
        for (const char *path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
            QByteArray machine;
            if (!smallFileRead(path, machine))
                continue;
            machine = machine.trimmed().left(MachineDigits);
            if (machine.size() == MachineDigits && lowerHex(machine) && machine != QByteArray(MachineDigits, '0'))
                run.machine = machine;
            break;
        }
        return run;
    }());
    return *own;
}

QByteArray TemporaryNameBuild(const QByteArray &name, const TTemporaryRun &run, quint32 random)
{
    const auto digits = [](const QByteArray &known, int count) {
        return known.size() >= count ? known.left(count) : QByteArray(count, '0');
    };
    return '.' + name + TemporaryMark + digits(run.machine, MachineDigits) + '-' + digits(run.boot, MarkBootDigits) +
           '-' + QByteArray::number(run.process) + '-' + QByteArray::number(run.started) + '-' +
           QByteArray::number(random, 36);
}

bool TemporaryNameParse(const QString &name, TTemporaryName &parsed)
{
    const qsizetype mark = name.lastIndexOf(QLatin1String(TemporaryMark));
    if (!name.startsWith(u'.') || mark < 2)
        return false;
    QList<QByteArray> fields = name.mid(mark + qsizetype(sizeof TemporaryMark) - 1).toLatin1().split('-');
    // An older mark has no machine.
    const bool older = fields.size() == 4;
    if (older)
        fields.prepend(QByteArray());
    if (fields.size() != 5)
        return false;
    const QByteArray &machine = fields[0];
    const QByteArray &boot = fields[1];
    quint64 process = 0;
    quint64 started = 0;
    bool randomOk = false;
    const quint64 random = fields[4].toULongLong(&randomOk, 36);
    if ((older ? !machine.isEmpty() : machine.size() != MachineDigits || !lowerHex(machine)) ||
        boot.size() != (older ? BootDigits : MarkBootDigits) || !lowerHex(boot) || !decimal(fields[2], process) ||
        process == 0 || process > quint64(std::numeric_limits<pid_t>::max()) || !decimal(fields[3], started) ||
        !randomOk || fields[4] != QByteArray::number(random, 36) || random > std::numeric_limits<quint32>::max())
        return false;
    // Zeros: the run could not read it.
    const auto known = [](const QByteArray &digits) {
        return digits.count('0') == digits.size() ? QByteArray() : digits;
    };
    parsed.target = name.mid(1, mark - 1);
    parsed.run = {known(boot), qint64(process), started, known(machine), older};
    return true;
}

QString TemporaryFileTarget(const QString &name)
{
    TTemporaryName parsed;
    return TemporaryNameParse(name, parsed) ? parsed.target : QString();
}

bool TemporaryRunEnded(const TTemporaryRun &run)
{
    const TTemporaryRun &own = TemporaryRunOwn();
    if (own.boot.isEmpty() || own.machine.isEmpty() || run.boot.isEmpty())
        return false;
    const bool bootOwn = own.boot.startsWith(run.boot);
    // An older mark names no machine: only a run of this boot is surely this machine's.
    if (run.older && !bootOwn)
        return false;
    if (!run.older && run.machine != own.machine)
        return false;
    if (!bootOwn)
        return true;
    if (run.process <= 0 || run.process > std::numeric_limits<pid_t>::max())
        return false;
    quint64 started = 0;
    const int read = processStartRead(run.process, started);
    if (read == 0)
        return started != run.started;
    if (read == ESRCH)
        return true;
    // No entry in /proc: gone, unless the process is there but hidden from this user.
    return read == ENOENT && ::kill(pid_t(run.process), 0) != 0 && errno == ESRCH;
}

int TemporaryFileKeep(int folderFd, const QByteArray &temp, int toFolderFd, const QByteArray &name,
                      const std::function<bool()> &stop)
{
    const int fd = ::openat(folderFd, temp.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int synced = ::fdatasync(fd);
    closeKeepingError(fd);
    if (synced != 0)
        return errno;
    // The sync may have been held by the disk for long.
    if (stop && stop())
        return ECANCELED;
    return DurableRename(folderFd, temp.constData(), toFolderFd, name.constData()) == 0 ? 0 : errno;
}

QByteArray PlaceholderTextBuild(const QByteArray &name, const TTemporaryRun &run)
{
    return PlaceholderMark + TemporaryNameBuild(name, run, 0);
}

bool PlaceholderRead(int folderFd, const QByteArray &name, TTemporaryRun &run)
{
    const int fd = ::openat(folderFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The mark, a temporary name of at most NAME_MAX bytes, and nothing else.
    constexpr int SizeMax = int(sizeof PlaceholderMark) - 1 + NAME_MAX;
    char buffer[SizeMax + 1];
    struct stat st{};
    ssize_t got = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= SizeMax) {
        do {
            got = ::read(fd, buffer, sizeof buffer);
        } while (got < 0 && errno == EINTR);
    }
    ::close(fd);
    const QByteArray text = got > 0 ? QByteArray(buffer, got) : QByteArray();
    TTemporaryName parsed;
    if (!text.startsWith(PlaceholderMark) ||
        !TemporaryNameParse(QFile::decodeName(text.mid(qsizetype(sizeof PlaceholderMark) - 1)), parsed) ||
        parsed.target != QFile::decodeName(name))
        return false;
    run = parsed.run;
    return true;
}
