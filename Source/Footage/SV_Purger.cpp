/*
 * Lists and deletes footage older than the retention interval. Run starts a prepare thread that
 * opens the root's day and hour folders without following links. It measures those before the
 * cutoff into the shared list under m_listLock and deletes the writer's leftovers in kept folders.
 * PrepareDone then asks for confirmation and starts an execute thread. That thread deletes each
 * listed folder and fires the start, progress, end or error events through Synchronize. A shared
 * m_freed flag lets threads and handlers notice that the purger was destroyed, and threads the
 * disk holds are given up instead of waited for.
 */
#include "Source/Footage/SV_Purger.h"

#include "Source/Base/SV_Logger.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Footage/SV_CatalogueCommon.h"
#include "xuLib/Common/DurableFiles.h"
#include "xuLib/Common/FileSystemExt.h"
#include "xuLib/Common/LoggerExt.h"
#include "xuLib/Common/SysUtilsExt.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

// An open folder descriptor, closed with the object.
class FolderFd
{
public:
    // Takes the descriptor as returned by open; a negative one from a failed open is kept but
    // never closed.
    explicit FolderFd(int fd) : m_fd(fd) {}
    ~FolderFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Not copyable, so each descriptor is closed exactly once.
    FolderFd(const FolderFd &) = delete;
    FolderFd &operator=(const FolderFd &) = delete;

    int fd() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

// The root itself may be a link the user chose; everything below it is opened without following
// links.
int RootOpen(const QString &root)
{
    // Returns -1 with errno set on failure; O_DIRECTORY makes a root that is a file fail with
    // ENOTDIR.
    return ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int SubFolderOpen(int parentFd, const QString &name)
{
    // O_NOFOLLOW makes a link fail with ELOOP and O_DIRECTORY makes a file fail with ENOTDIR.
    // NotAFolderError treats both as no footage folder.
    return ::openat(parentFd, QFile::encodeName(name).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// A folder that vanished or was replaced by a link or a file is no footage folder.
bool NotAFolderError(int error)
{
    return error == ENOENT || error == ELOOP || error == ENOTDIR;
}

struct Entry
{
    QString name;
    bool folder = false;
    bool file = false; // a regular file
    qint64 size = 0;
    time_t modified = 0;
};

// The entries of an open folder in ascending name order, examined without following links: a link
// is neither a folder nor a file. An unreadable folder lists nothing.
using FolderReader = std::unique_ptr<DIR, int (*)(DIR *)>;

// Reads the entries of an open folder through a descriptor of its own; null when that fails.
FolderReader FolderRead(int fd)
{
    // The deleter is closedir, which also closes the duplicated descriptor the stream owns.
    FolderReader reader(nullptr, &::closedir);
    // fdopendir takes over the descriptor it is given, so a duplicate is handed to it. The
    // caller's fd stays open for the fstatat, openat and unlinkat calls made relative to it.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return reader;
    reader.reset(::fdopendir(copy));
    // When fdopendir fails, no stream owns the copy, so it is closed here.
    if (!reader)
        ::close(copy);
    return reader;
}

QList<Entry> EntriesList(int fd)
{
    QList<Entry> entries;
    const FolderReader reader = FolderRead(fd);
    if (!reader)
        return entries;
    DIR *const dir = reader.get();
    // readdir returns null both at the end and on a read error, so a read error ends the listing
    // with the entries read so far.
    while (const dirent *item = ::readdir(dir)) {
        if (::strcmp(item->d_name, ".") == 0 || ::strcmp(item->d_name, "..") == 0)
            continue;
        struct stat status;
        // An entry that vanished between readdir and fstatat is skipped.
        if (::fstatat(fd, item->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        Entry entry;
        entry.name = QFile::decodeName(item->d_name);
        entry.folder = S_ISDIR(status.st_mode);
        entry.file = S_ISREG(status.st_mode);
        entry.size = status.st_size;
        entry.modified = status.st_mtim.tv_sec;
        entries.append(entry);
    }
    // Sorted by name. For fixed-width digit names such as days and hours, that is also time order,
    // so items are listed and deleted oldest first.
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.name < b.name; });
    return entries;
}

// "N.mdl" with the camera number in plain decimal (0 to 999, no leading zeros).
bool IsMotionLogName(const QString &name)
{
    if (!name.endsWith(QLatin1String(".mdl")))
        return false;
    // digits is the length before ".mdl". "7.mdl" and "0.mdl" pass; "07.mdl", "1000.mdl" and
    // ".mdl" fail.
    const qsizetype digits = name.size() - 4;
    if (digits < 1 || digits > 3 || (digits > 1 && name[0] == u'0'))
        return false;
    for (qsizetype i = 0; i < digits; ++i)
        if (name[i] < u'0' || name[i] > u'9')
            return false;
    return true;
}

// A snapshot file whose own day, hour and minute (stamp "YYYYMMDDhhmm") are its folders'.
bool IsSnapshotOf(const QString &name, const QString &stamp)
{
    // Characters 4 to 15 of the 25-character name must equal the 12-character stamp built from the
    // day, hour and minute folder names, for example "20240506" + "14" + "30".
    return name.size() == 25 && QStringView(name).mid(4, 12) == stamp && TSV_CatalogueBase::IsImageFileName(name);
}

// What a crash left of a snapshot being written: the writer's hidden temporary file for a snapshot
// of this minute, untouched for a minute (a younger one may still be in the making).
bool IsSnapshotLeftover(const Entry &entry, const QString &stamp)
{
    // TemporaryFileTarget gives the name the hidden file would become. The age test uses whole
    // seconds: the file must be modified more than 60 seconds before now.
    return entry.name.startsWith(u'.') && IsSnapshotOf(TemporaryFileTarget(entry.name), stamp)
        && entry.modified < ::time(nullptr) - 60;
}

// A file that goes with its day folder (level 0) or minute folder (level 2).
bool IsFootageFile(const Entry &entry, int level, const QString &stamp)
{
    if (!entry.file)
        return false;
    // Hour folders (level 1) hold no footage files of their own; only levels 0 and 2 can match.
    if (level == 0)
        return IsMotionLogName(entry.name);
    return level == 2 && (IsSnapshotOf(entry.name, stamp) || IsSnapshotLeftover(entry, stamp));
}

[[noreturn]] void DeleteErrorRaise(const QString &path, int error)
{
    // The exception ends the execute thread's loop and reaches its catch, which logs it and fires
    // the error event.
    throw Exception(QStringLiteral("Cannot delete %1: %2").arg(path, SystemErrorMessageGet(error)));
}

// Measures or removes the footage below a day or hour folder: the snapshot files of its minute
// folders and the motion logs of a day, then every layout folder left empty. Foreign entries and
// links stay, and so do the folders that hold them.
class LayoutWalk
{
public:
    // With remove false it only measures (prepare thread); with remove true it also deletes
    // (execute thread). The thread is used for DiskAnswered and Terminated checks.
    LayoutWalk(bool remove, const TSV_PurgerThread &thread) : m_remove(remove), m_thread(thread) {}

    // Whether the folder held footage or nothing at all.
    bool Walk(int parentFd, const QString &path, const QString &name, int level, const QString &stamp)
    {
        // Levels are 0 day, 1 hour, 2 minute. When removing, a folder that vanished or became a
        // link or file is passed over; any other open error raises.
        const FolderFd folder(SubFolderOpen(parentFd, name));
        if (!folder.valid()) {
            if (m_remove && !NotAFolderError(errno))
                DeleteErrorRaise(path, errno);
            return false;
        }
        const QList<Entry> entries = EntriesList(folder.fd());
        // An empty folder counts as footage, so an empty day is listed and removed. A folder
        // holding only foreign entries returns false.
        bool footage = entries.isEmpty();
        for (const Entry &entry : entries) {
            m_thread.DiskAnswered();
            // On termination it returns at once, so this folder is not removed and the bytes
            // counted so far are partial.
            if (m_thread.Terminated())
                return footage;
            const QString entryPath = path + u'/' + entry.name;
            if (entry.folder) {
                // Walk comes first in the expression, so the recursion is never short-circuited by
                // footage already found. Names not valid for the next level are foreign and stay.
                if (level < 2 && TSV_CatalogueBase::FolderNameIsValid(entry.name, level + 1))
                    footage = Walk(folder.fd(), entryPath, entry.name, level + 1, stamp + entry.name) || footage;
            } else if (IsFootageFile(entry, level, stamp)) {
                footage = true;
                // Counted before unlinking, so a file that is gone by then (ENOENT) is still in
                // the total.
                m_bytes += entry.size;
                if (m_remove && ::unlinkat(folder.fd(), QFile::encodeName(entry.name).constData(), 0) != 0 &&
                    errno != ENOENT)
                    DeleteErrorRaise(entryPath, errno);
            }
        }
        // Removes this folder through its parent's descriptor. ENOTEMPTY or EEXIST means foreign
        // entries or links remain, so the folder stays; ENOENT means it is already gone.
        if (m_remove && ::unlinkat(parentFd, QFile::encodeName(name).constData(), AT_REMOVEDIR) != 0 &&
            errno != ENOTEMPTY && errno != EEXIST && errno != ENOENT)
            DeleteErrorRaise(path, errno);
        return footage;
    }

    // Sum in bytes of the footage files seen across the whole recursion.
    qint64 Bytes() const { return m_bytes; }

private:
    bool m_remove;
    const TSV_PurgerThread &m_thread;
    qint64 m_bytes = 0;
};

// Deletes the snapshot writer's leftovers (see IsSnapshotLeftover) below a kept day (level 0) or
// hour folder (level 1), links not followed. Only hidden entries of minute folders are examined
// beyond their names, so the walk costs one folder read per folder. Folders stay, even empty, as
// everything else does: the footage there is kept. A leftover that cannot be deleted is tried
// again by the next run.
void LeftoversSweep(int parentFd, const QString &name, int level, const QString &stamp, const TSV_PurgerThread &thread)
{
    const FolderFd folder(SubFolderOpen(parentFd, name));
    if (!folder.valid())
        return;
    const FolderReader reader = FolderRead(folder.fd());
    if (!reader)
        return;
    while (const dirent *item = ::readdir(reader.get())) {
        thread.DiskAnswered();
        if (thread.Terminated())
            return;
        // Levels 0 and 1 look only at visible subfolders; level 2 looks only at hidden entries,
        // the only place leftovers can be.
        const bool hidden = item->d_name[0] == '.';
        if (level == 2 && !hidden)
            continue;
        if (hidden && (level < 2 || ::strcmp(item->d_name, ".") == 0 || ::strcmp(item->d_name, "..") == 0))
            continue;
        struct stat status;
        // d_type lets most entries be skipped without a stat: levels 0 and 1 want directories,
        // level 2 wants regular files. DT_UNKNOWN falls through to fstatat.
        if (item->d_type != DT_UNKNOWN && item->d_type != (level < 2 ? DT_DIR : DT_REG))
            continue;
        // fstatat without following links checks the type and gives the modification time used for
        // the age test.
        if (::fstatat(folder.fd(), item->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        Entry entry;
        entry.name = QFile::decodeName(item->d_name);
        if (level < 2) {
            if (S_ISDIR(status.st_mode) && TSV_CatalogueBase::FolderNameIsValid(entry.name, level + 1))
                LeftoversSweep(folder.fd(), entry.name, level + 1, stamp + entry.name, thread);
            continue;
        }
        entry.file = S_ISREG(status.st_mode);
        entry.modified = status.st_mtim.tv_sec;
        if (entry.file && IsSnapshotLeftover(entry, stamp))
            ::unlinkat(folder.fd(), item->d_name, 0);
    }
}

// Example: "20240506" becomes 6 May 2024.
QDate DayNameDate(const QString &name)
{
    return QDate(name.left(4).toInt(), name.mid(4, 2).toInt(), name.mid(6, 2).toInt());
}

// A month counts as 30 days.
int DaysPerUnit(TSV_Purger_IntervalUnit unit)
{
    switch (unit) {
    case cpiuMonth: return 30;
    case cpiuWeek: return 7;
    default: return 1;
    }
}

TSV_Purger_IntervalUnit UnitFromInteger(int value)
{
    // A stored value outside cpiuMonth to cpiuDay falls back to the default unit.
    return value >= cpiuMonth && value <= cpiuDay ? TSV_Purger_IntervalUnit(value)
                                                   : TSV_Purger_IntervalUnit(SV_Purge::IntervalUnitDefault);
}

} // namespace

// Threads

TSV_PurgerThread::TSV_PurgerThread(TSV_Purger *purger) : m_purger(purger), m_freed(purger->m_freed) {}

// Asks the work to stop and waits for it before the members go.
TSV_PurgerThread::~TSV_PurgerThread()
{
    Terminate();
    WaitFor();
}

// Lowers only this thread to the weakest scheduling priority, 19, since gettid names the calling
// thread.
void TSV_PurgerThread::Execute()
{
    ::setpriority(PRIO_PROCESS, ::gettid(), 19);
    // Not for a thread freed during one of its handlers: its object is gone then.
    const struct DiskIdle
    {
        // The destructor marks the silence idle however Work ends, including by an exception.
        TSV_DiskSilence &silence;
        ~DiskIdle()
        {
            if (!TThread::ObjectFreed())
                silence.Idle();
        }
    } idle{m_silence};
    Work();
}

bool TSV_PurgerThread::PurgerGone() const
{
    // True once the owner has given this thread up, or once the purger's destructor has set the
    // shared flag.
    return GivenUp() || *m_freed;
}

// Captures the root and cutoff when constructed, then resets the shared list under its lock, so
// the list always belongs to m_root.
TSV_PurgerPrepareThread::TSV_PurgerPrepareThread(TSV_Purger *purger)
    : TSV_PurgerThread(purger), m_root(purger->Catalogue()->Root())
{
    purger->CutoffCompute(m_cutoffDate, m_cutoffHour);
    std::lock_guard lock(purger->m_listLock);
    purger->m_listRoot = m_root;
    purger->m_items.clear();
    purger->m_totalSize = 0;
}

void TSV_PurgerPrepareThread::Work()
{
    // Records the root as the folder asked about before the first disk call, so a root open that
    // hangs is seen.
    DiskAsking(m_root);
    const FolderFd root(RootOpen(m_root));
    // An unopenable root leaves the list empty, and PrepareDone ends the run.
    if (!root.valid())
        return;
    // Measures a folder; one holding neither footage nor anything else is not listed.
    const auto add = [this](int parentFd, const QString &name, const QString &day, const QString &hour) {
        LayoutWalk walk(false, *this);
        const QString path = m_root + u'/' + day + (hour.isEmpty() ? QString() : u'/' + hour);
        // Nothing is listed for a folder holding only foreign entries, or when termination cut the
        // walk and left the size partial.
        if (!walk.Walk(parentFd, path, name, hour.isEmpty() ? 0 : 1, day + hour) || Terminated())
            return;
        const TOutside outside(*this);
        if (outside)
            Purger()->ItemAdd({day, hour}, walk.Bytes());
    };
    QString boundary;
    QStringList keptDays;
    for (const Entry &entry : EntriesList(root.fd())) {
        DiskAnswered();
        if (Terminated())
            return;
        // Stray names ("notes", "20240230") are passed over; the scan goes on.
        if (!entry.folder || !TSV_CatalogueBase::FolderNameIsValid(entry.name, 0))
            continue;
        // Example: with a one-week interval at 10:25 on 13 May 2024, the cutoff is 6 May, hour 10.
        // Day 20240505 is listed whole; hours 00 to 09 of 20240506 are listed; hour 10 onward and
        // later days are kept and swept of leftovers.
        const QDate date = DayNameDate(entry.name);
        if (date < m_cutoffDate)
            add(root.fd(), entry.name, entry.name, QString());
        else if (date == m_cutoffDate)
            boundary = entry.name;
        else
            keptDays.append(entry.name);
    }
    if (!boundary.isEmpty() && !Terminated()) {
        const FolderFd day(SubFolderOpen(root.fd(), boundary));
        for (const Entry &entry : day.valid() ? EntriesList(day.fd()) : QList<Entry>()) {
            DiskAnswered();
            if (Terminated())
                return;
            if (!entry.folder || !TSV_CatalogueBase::FolderNameIsValid(entry.name, 1))
                continue;
            // Hour names are compared to the cutoff hour as integers.
            if (entry.name.toInt() < m_cutoffHour)
                add(day.fd(), entry.name, boundary, entry.name);
            else
                LeftoversSweep(day.fd(), entry.name, 1, boundary + entry.name, *this);
        }
    }
    // What a crash left in the kept footage goes now, whatever becomes of the listed folders.
    for (const QString &name : keptDays) {
        DiskAnswered();
        if (Terminated())
            return;
        LeftoversSweep(root.fd(), name, 0, name, *this);
    }
}

// Returns false when the purger is gone, either before the handler or after it; callers then stop
// working at once.
bool TSV_PurgerExecuteThread::Fire(TCatalogueEvent TSV_Purger::*event)
{
    if (PurgerGone())
        return false;
    bool there = false;
    // Run on the main thread, where the purger goes: it is looked at only there.
    Synchronize([purger = Purger(), freed = Purger()->m_freed, event, &there] {
        if (*freed)
            return;
        if (const TCatalogueEvent handler = purger->*event)
            handler(purger->Catalogue());
        // Set only when the purger survived the handler.
        there = !*freed;
    });
    return there;
}

// Runs in order: start event, snapshot of the list, root opened, each item deleted with a progress
// event, list cleared, end event. Any exception is logged and fires the error event.
void TSV_PurgerExecuteThread::Work()
{
    TSV_Purger *purger = Purger();
    // The running flag is cleared however the deleting ends, unless the purger is gone: a handler
    // freed it (and this thread with it), or it gave this thread up.
    struct RunningClear
    {
        TSV_PurgerExecuteThread &thread;
        TSV_Purger *purger;
        ~RunningClear()
        {
            if (TThread::ObjectFreed())
                return;
            const TOutside outside(thread);
            if (outside && !thread.PurgerGone())
                purger->m_running = false;
        }
    } runningClear{*this, purger};
    try {
        if (!Fire(&TSV_Purger::m_onStart))
            return;
        QString rootPath;
        QList<TSV_Purger::Item> items;
        {
            const TOutside outside(*this);
            if (!outside || PurgerGone())
                return;
            // Copies the root and items under the lock, so deletion works on a snapshot while the
            // list stays readable.
            std::lock_guard lock(purger->m_listLock);
            rootPath = purger->m_listRoot;
            items = purger->m_items;
        }
        DiskAsking(rootPath);
        const FolderFd root(RootOpen(rootPath));
        if (!root.valid())
            throw Exception(QStringLiteral("Cannot open %1: %2").arg(rootPath, SystemErrorMessageGet(errno)));
        for (const TSV_Purger::Item &item : items) {
            DiskAnswered();
            if (Terminated())
                return;
            LayoutWalk walk(true, *this);
            const QString dayPath = rootPath + u'/' + item.day;
            // A day item removes the whole day folder. An hour item first opens its day; a day
            // that vanished or is not a folder is passed over.
            if (item.hour.isEmpty()) {
                walk.Walk(root.fd(), dayPath, item.day, 0, item.day);
            } else {
                const FolderFd day(SubFolderOpen(root.fd(), item.day));
                if (day.valid())
                    walk.Walk(day.fd(), dayPath + u'/' + item.hour, item.hour, 1, item.day + item.hour);
                else if (!NotAFolderError(errno))
                    DeleteErrorRaise(dayPath, errno);
            }
            if (!Fire(&TSV_Purger::m_onProgress))
                return;
        }
        {
            const TOutside outside(*this);
            if (!outside || PurgerGone())
                return;
            // The list is cleared before the end event, so handlers see an empty list.
            purger->ListClear();
        }
        Fire(&TSV_Purger::m_onEnd);
    } catch (...) {
        // When the thread object itself was freed, nothing of it or of the purger is touched.
        if (TThread::ObjectFreed())
            return;
        {
            const TOutside outside(*this);
            if (!outside || PurgerGone())
                return;
            Log(GlobalLogger(),
                QStringLiteral("Error in TSV_Purger: %1").arg(ExceptionMessage(std::current_exception())), lmtError);
        }
        Fire(&TSV_Purger::m_onError);
    }
}

// Purger

TSV_Purger::TSV_Purger(TSV_CatalogueBase *catalogue, TSV_Settings *settings)
    : m_catalogue(catalogue), m_settings(settings)
{
    // Both timers stay off until enabling or a run arms them; the start timer waits
    // StartTimerInterval.
    m_checkTimer.EnabledSet(false);
    m_checkTimer.OnTimerSet([this](TWinTimer *) { PurgeTimer(); });
    m_startTimer.EnabledSet(false);
    m_startTimer.IntervalSet(StartTimerInterval);
    m_startTimer.OnTimerSet([this](TWinTimer *) { StartTimerTick(); });
    m_freeSpaceQuery.OnAnsweredSet([this] { FreeSpaceAnswered(); });
    // Load comes last, after the timer and query handlers are set, because EnabledSet(true) arms
    // the start timer.
    Load();
}

TSV_Purger::~TSV_Purger()
{
    *m_freed = true;
    m_checkTimer.EnabledSet(false);
    m_startTimer.EnabledSet(false);
    // Both end before either is freed: a thread's work lives in its most derived part, gone
    // once that part's destructor has run. One that the disk holds past the bound is given up.
    TThread *const threads[] = {m_prepareThread.get(), m_executeThread.get()};
    for (TThread *thread : threads)
        if (thread)
            thread->Terminate();
    // Both threads share one deadline, so the whole wait is bounded by ThreadsEndMs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ThreadsEndMs);
    if (m_prepareThread && !m_prepareThread->WaitUntil(deadline))
        TThread::GiveUp(std::move(m_prepareThread));
    if (m_executeThread && !m_executeThread->WaitUntil(deadline))
        TThread::GiveUp(std::move(m_executeThread));
    // Threads not given up have ended by now and are freed here.
    m_prepareThread.reset();
    m_executeThread.reset();
    m_retired.WaitForAll();
}

std::unique_ptr<ISV_CataloguePurger> TSV_Purger::Create(TSV_Catalogue &catalogue)
{
    return std::make_unique<TSV_Purger>(&catalogue, catalogue.Settings());
}

TSV_Purger *TSV_Purger::Of(const TSV_Catalogue &catalogue)
{
    // Null when the catalogue has no purger or its purger is not a TSV_Purger.
    return dynamic_cast<TSV_Purger *>(catalogue.Purger());
}

void TSV_Purger::Load()
{
    // Without settings, the member defaults stay.
    if (!m_settings)
        return;
    namespace K = SV_Purge;
    CheckIntervalSet(m_settings->ReadInteger(K::Section, K::CheckInterval, K::CheckIntervalDefault));
    IntervalSet(m_settings->ReadInteger(K::Section, K::Interval, K::IntervalDefault),
                UnitFromInteger(m_settings->ReadInteger(K::Section, K::IntervalUnit, K::IntervalUnitDefault)),
                m_settings->ReadBool(K::Section, K::Enabled, K::EnabledDefault));
    ConfirmSet(m_settings->ReadBool(K::Section, K::Confirm, K::ConfirmDefault));
    // Assigned directly; nothing is written back to the settings.
    m_diskFreeSpaceMin = m_settings->ReadInteger(K::Section, K::DiskFreeSpaceMin, K::DiskFreeSpaceMinDefault);
}

void TSV_Purger::DefaultsLoad()
{
    IntervalSet(SV_Purge::IntervalDefault, TSV_Purger_IntervalUnit(SV_Purge::IntervalUnitDefault),
                SV_Purge::EnabledDefault);
    ConfirmSet(SV_Purge::ConfirmDefault);
    m_diskFreeSpaceMin = SV_Purge::DiskFreeSpaceMinDefault;
}

void TSV_Purger::CheckIntervalSet(int milliseconds)
{
    // An unchanged value writes nothing; the setters below follow the same rule.
    if (milliseconds == m_checkInterval)
        return;
    m_checkInterval = milliseconds;
    m_checkTimer.IntervalSet(milliseconds);
    if (m_settings)
        m_settings->WriteInteger(SV_Purge::Section, SV_Purge::CheckInterval, milliseconds);
}

void TSV_Purger::IntervalValueSet(int value)
{
    if (value == m_interval)
        return;
    m_interval = value;
    if (m_settings)
        m_settings->WriteInteger(SV_Purge::Section, SV_Purge::Interval, value);
}

void TSV_Purger::IntervalUnitSet(TSV_Purger_IntervalUnit unit)
{
    if (unit == m_intervalUnit)
        return;
    m_intervalUnit = unit;
    if (m_settings)
        m_settings->WriteInteger(SV_Purge::Section, SV_Purge::IntervalUnit, int(unit));
}

void TSV_Purger::ConfirmSet(bool value)
{
    if (value == m_confirm)
        return;
    m_confirm = value;
    if (m_settings)
        m_settings->WriteBool(SV_Purge::Section, SV_Purge::Confirm, value);
}

void TSV_Purger::EnabledSet(bool value)
{
    if (value == m_enabled)
        return;
    m_enabled = value;
    if (m_settings)
        m_settings->WriteBool(SV_Purge::Section, SV_Purge::Enabled, value);
    // Enabling arms the start timer. Disabling leaves it running, and StartTimerTick then returns
    // on !m_enabled.
    if (value)
        m_startTimer.EnabledSet(true);
}

void TSV_Purger::IntervalSet(int value, TSV_Purger_IntervalUnit unit, bool enabled)
{
    IntervalValueSet(value);
    IntervalUnitSet(unit);
    EnabledSet(enabled);
}

TDateTime TSV_Purger::DateLastRunGet() const
{
    // Throws when settings are missing; Run reaches this call only for an unforced run.
    if (!m_settings)
        throw Exception(TypeNameGet(typeid(*m_catalogue)) + QStringLiteral(".DateLastRunGet: not Assigned(Settings)"));
    return m_settings->ReadDateTime(SV_Purge::Section, SV_Purge::DateLastRun, SV_Purge::DateLastRunDefault);
}

void TSV_Purger::DateLastRunSet(TDateTime value)
{
    if (m_settings)
        m_settings->WriteDateTime(SV_Purge::Section, SV_Purge::DateLastRun, value);
}

void TSV_Purger::CutoffCompute(QDate &date, int &hour) const
{
    const QDateTime now = Now();
    // An age below one unit would reach into the current hour and beyond: it counts as one.
    const qint64 days = qint64(std::max(m_interval, 1)) * DaysPerUnit(m_intervalUnit);
    date = now.date().addDays(-days);
    hour = now.time().hour();
}

QDateTime TSV_Purger::Now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

TDateTime TSV_Purger::CutoffGet() const
{
    QDate date;
    int hour;
    CutoffCompute(date, hour);
    // Encoded at the start of the cutoff hour.
    return DateTimeEncode(date, QTime(hour, 0));
}

QString TSV_Purger::IntervalTextGet() const
{
    QString unit;
    switch (m_intervalUnit) {
    case cpiuMonth: unit = QStringLiteral("month"); break;
    case cpiuWeek: unit = QStringLiteral("week"); break;
    default: unit = QStringLiteral("day"); break;
    }
    // Plural only above 1: "1 day", "3 weeks", "0 month".
    return QString::number(m_interval) + u' ' + unit + (m_interval > 1 ? QStringLiteral("s") : QString());
}

QString TSV_Purger::DateToText(TDateTime time)
{
    const QTime clock = DateTimeTime(time);
    // 12-hour clock: hour 0 shows as 12 and hour 13 as 1, so 00:05 gives "12:05 AM" and 13:40
    // gives "01:40 PM".
    const int hour = clock.hour() % 12 == 0 ? 12 : clock.hour() % 12;
    return FormatDateTimePrecise(QStringLiteral("mm/dd/yyyy"), time) + u' ' +
           QStringLiteral("%1").arg(hour, 2, 10, QChar(u'0')) + TimeSeparator() +
           QStringLiteral("%1").arg(clock.minute(), 2, 10, QChar(u'0')) +
           (clock.hour() < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

qint64 TSV_Purger::FreeSpaceOfFolder(const QString &folder)
{
    struct statvfs status;
    if (::statvfs(QFile::encodeName(folder).constData(), &status) != 0)
        return -qint64(errno);
    // Blocks free to unprivileged users times the fragment size. A failure returns minus errno, as
    // TProvider requires.
    return qint64(status.f_bavail) * qint64(status.f_frsize);
}

void TSV_Purger::FreeSpaceProviderSet(TFreeSpaceProvider provider)
{
    // A null provider restores the statvfs-based default.
    m_freeSpaceQuery.ProviderSet(provider ? std::move(provider) : TFreeSpaceProvider(&FreeSpaceOfFolder));
}

quint64 TSV_Purger::FreeSpaceAsk()
{
    // With no minimum set, nothing is asked and 0 is returned, meaning no answer number.
    if (m_diskFreeSpaceMin <= 0)
        return 0;
    return m_freeSpaceQuery.Ask(m_catalogue->Root());
}

void TSV_Purger::FreeSpaceAnswered()
{
    const TSV_FreeSpaceQuery::TAnswer &answer = m_freeSpaceQuery.Latest();
    const QString failure = answer.bytes < 0 ? SystemErrorMessageGet(int(-answer.bytes)) : QString();
    // Logs only changes of failure for the current root, so a lasting failure is logged once and
    // its recovery once. Answers for a root no longer current are not logged.
    if (answer.folder == m_catalogue->Root() && failure != m_freeSpaceFailure) {
        if (failure.isEmpty())
            Log(GlobalLogger(), QStringLiteral("Free space of \"%1\" can be queried again").arg(answer.folder), lmtMessage);
        else
            Log(GlobalLogger(), QStringLiteral("Free space of \"%1\" cannot be queried: %2").arg(answer.folder, failure),
                lmtWarning);
        m_freeSpaceFailure = failure;
    }
    // The handler is copied, so it may be replaced while it runs.
    if (const std::function<void()> handler = m_onFreeSpaceAnswered)
        handler();
}

bool TSV_Purger::DiskFreeSpaceEnough(int marginMB) const
{
    if (m_diskFreeSpaceMin <= 0)
        return true;
    const TSV_FreeSpaceQuery::TAnswer &answer = m_freeSpaceQuery.Latest();
    // An unknown answer, an answer for another root or a failed query counts as enough, so
    // decisions never wait on the disk.
    if (!answer.Known() || answer.folder != m_catalogue->Root() || answer.bytes < 0)
        return true;
    // Example: 5 GiB free is 5120 MiB, which against a minimum of 5000 plus a margin of 100 gives
    // true.
    return answer.bytes / 1048576 >= qint64(m_diskFreeSpaceMin) + marginMB;
}

int TSV_Purger::DeleteListCount() const
{
    std::lock_guard lock(m_listLock);
    return int(m_items.size());
}

QStringList TSV_Purger::DeleteList() const
{
    std::lock_guard lock(m_listLock);
    QStringList list;
    for (const Item &item : m_items)
        list.append(ItemPath(item));
    return list;
}

QString TSV_Purger::ItemPath(const Item &item) const
{
    // Joins to m_listRoot, the root at preparation time, not the catalogue's current root.
    return PathJoin(m_listRoot, item.hour.isEmpty() ? item.day : item.day + u'/' + item.hour);
}

void TSV_Purger::ItemAdd(const Item &item, qint64 bytes)
{
    std::lock_guard lock(m_listLock);
    m_items.append(item);
    m_totalSize += bytes;
}

void TSV_Purger::ListClear()
{
    std::lock_guard lock(m_listLock);
    m_items.clear();
    m_totalSize = 0;
}

void TSV_Purger::Run(bool force)
{
    // Ignored while a run is under way; an unforced run also needs the purger enabled.
    if (m_running || (!force && !m_enabled))
        return;
    m_force = force;
    const QDate today = Now().date();
    // An unforced run happens at most once a day. PrepareDone stamps the date when it finds items
    // to delete.
    if (!force && today <= DateTimeDate(DateLastRunGet())) {
        m_running = false;
        return;
    }
    if (m_onBeforePurge)
        m_onBeforePurge(m_catalogue);
    m_running = true;
    m_aborted = false;
    // A thread may still be ending inside a handler of its own (a message box of the last run):
    // it is kept aside, never waited for here.
    if (m_prepareThread)
        m_retired.Start(std::move(m_prepareThread));
    if (m_executeThread)
        m_retired.Start(std::move(m_executeThread));
    // If the thread cannot be created, the running flag is cleared and the error goes on to the
    // timer's handler.
    try {
        m_prepareThread = std::make_unique<TSV_PurgerPrepareThread>(this);
    } catch (...) {
        m_running = false;
        throw;
    }
    m_prepareThread->OnTerminateSet([this](TThread *) { PrepareDone(); });
    m_prepareThread->Start();
}

void TSV_Purger::Abort()
{
    // Only preparation can be aborted. PrepareDone then clears the list, resets the last-run date
    // so the next check runs again, and rearms the start timer.
    if (m_prepareThread && !m_prepareThread->Finished()) {
        m_aborted = true;
        m_prepareThread->Terminate();
    }
}

void TSV_Purger::Stop()
{
    if (!m_running)
        return;
    // Checked before the threads end, so the log says whether the disk was holding them.
    const QString silent = DiskWaitCheck();
    Log(GlobalLogger(),
        silent.isEmpty() ? QStringLiteral("Purging stopped by the user")
                         : QStringLiteral("Purging stopped by the user: the disk of \"%1\" does not answer").arg(silent),
        lmtWarning);
    // One that the disk holds is not waited for.
    const auto end = [](auto &thread) {
        if (!thread)
            return;
        thread->Terminate();
        // A finished thread is freed now; one still held is given up so this call does not wait.
        if (thread->Finished())
            thread.reset();
        else
            TThread::GiveUp(std::move(thread));
    };
    end(m_prepareThread);
    end(m_executeThread);
    // Cleared so that the next silence of a new run is logged anew.
    m_diskWaitLogged.clear();
    m_aborted = false;
    m_running = false;
    ListClear();
    if (const TCatalogueEvent handler = m_onEnd)
        handler(m_catalogue);
}

QString TSV_Purger::DiskWaitCheck()
{
    // The execute thread is preferred, since it exists only after preparation ended.
    const TSV_PurgerThread *thread = m_executeThread ? static_cast<const TSV_PurgerThread *>(m_executeThread.get())
                                                     : m_prepareThread.get();
    const bool silent = m_running && thread && thread->Silence().NotAnswering();
    const QString folder = silent ? thread->Silence().Folder() : QString();
    // Logs transitions only: "" to "/footage" logs waiting, and back to "" logs that the disk
    // answers again.
    if (folder != m_diskWaitLogged) {
        if (folder.isEmpty())
            Log(GlobalLogger(), QStringLiteral("Purging: the disk of \"%1\" answers again").arg(m_diskWaitLogged), lmtMessage);
        else
            Log(GlobalLogger(), QStringLiteral("Purging waits: the disk of \"%1\" does not answer").arg(folder), lmtWarning);
        m_diskWaitLogged = folder;
    }
    return folder;
}

void TSV_Purger::PrepareDone()
{
    // The handlers may free the purger (a confirmation box runs the event loop): they are called
    // through copies, and nothing of the purger is touched once it is gone.
    const std::shared_ptr<std::atomic<bool>> freed = m_freed;
    // No prepare thread means Stop already ended this run.
    if (!m_prepareThread || *freed)
        return;
    TSV_CatalogueBase *const catalogue = m_catalogue;
    try {
        if (m_aborted) {
            ListClear();
            // Resets the last-run date to 0, so an aborted run does not count as today's.
            DateLastRunSet(0);
            if (m_enabled)
                m_startTimer.EnabledSet(true);
        } else if (DeleteListCount() > 0) {
            // The date is stamped before confirmation, so a declined run still counts for today.
            DateLastRunSet(DateTimeEncode(Now().date()));
            if (const TCatalogueEvent prepared = m_onPrepared)
                prepared(catalogue);
            if (*freed)
                return;
            bool confirmed = true;
            if (m_confirm) {
                const TConfirmEvent confirm = m_onConfirm;
                // With no confirm handler set, the purge counts as declined.
                confirmed = confirm && confirm(catalogue, m_force);
                if (*freed)
                    return;
            }
            if (!confirmed) {
                // Declined: nothing is deleted and the run ends.
                ListClear();
                m_running = false;
                if (const TCatalogueEvent end = m_onEnd)
                    end(catalogue);
                return;
            }
            m_executeThread = std::make_unique<TSV_PurgerExecuteThread>(this);
            m_executeThread->Start();
            return;
        }
    } catch (...) {
        if (!*freed)
            m_running = false;
        throw;
    }
    // Reached when nothing was listed or after an abort: the run ends, and the prepared event
    // still fires.
    m_running = false;
    if (const TCatalogueEvent prepared = m_onPrepared)
        prepared(catalogue);
}

void TSV_Purger::StartTimerTick()
{
    if (!m_enabled)
        return;
    // The start timer fires once. After it, the check timer takes over, on success and on error
    // alike.
    m_startTimer.EnabledSet(false);
    try {
        Run(false);
    } catch (...) {
        m_checkTimer.EnabledSet(true);
        Log(GlobalLogger(),
            QStringLiteral("Error in TSV_Purger StartTimer: %1").arg(TThread::ExceptionMessage(std::current_exception())),
            lmtError);
        throw;
    }
    m_checkTimer.EnabledSet(true);
}

void TSV_Purger::PurgeTimer()
{
    // Off while Run works and back on in both paths; errors are logged and rethrown.
    m_checkTimer.EnabledSet(false);
    try {
        Run(false);
    } catch (...) {
        m_checkTimer.EnabledSet(true);
        Log(GlobalLogger(),
            QStringLiteral("Error in TSV_Purger PurgeTimer: %1").arg(TThread::ExceptionMessage(std::current_exception())),
            lmtError);
        throw;
    }
    m_checkTimer.EnabledSet(true);
}
