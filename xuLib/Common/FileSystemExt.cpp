/*
 * POSIX file-system helpers for the rest of the program: path strings, folder listing, enumeration
 * and sizes, deletion that never follows links, locked opens with retries, and whole-file reads
 * and writes. entriesList reads one folder, sorted, and feeds enumerate and folderSizeAdd. Copies
 * go through copyReplacing, which writes a TReplacementFile so the destination name only ever
 * holds a whole file; FileCopyTry uses it, and FileMoveEx uses it when rename crosses file
 * systems. lockedOpen serves FileOpenEx, FileToStringTry and BufToFile. BufToFile holds the old
 * file's exclusive lock until its replacement has committed under the same name.
 */
#include "xuLib/Common/FileSystemExt.h"

#include "xuLib/Common/DurableFiles.h"

#include "xuLib/Common/ModulesExt.h"
#include "xuLib/Common/SysUtilsExt.h"

#include "Platform/Runtime/Exception.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The only separator this file builds paths with; isSeparator also accepts a backslash when
// splitting paths that are only read.
const QChar kSeparator = QLatin1Char('/');

// Paths become local file-name bytes with QFile::encodeName; QFile::decodeName turns listed names
// back.
QByteArray nativeName(const QString &path)
{
    return QFile::encodeName(path);
}

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// A zero or negative pause does not sleep, so retries then follow each other at once.
void sleepMs(int pause)
{
    if (pause > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
}

// An empty check lets every name pass.
bool checkPasses(const TFileAccessCheck &check, const QString &name)
{
    return !check || check(name);
}

// The parent by "/" only, for creating folder chains.
QString posixParent(const QString &path)
{
    // Only the last "/" counts, and a trailing one is not dropped: "/a/b" gives "/a", "/a" gives
    // "/", "a" gives an empty string, which stops ForceDirectories' recursion.
    const qsizetype slash = path.lastIndexOf(kSeparator);
    if (slash < 0)
        return {};
    return slash == 0 ? QString(kSeparator) : path.left(slash);
}

TDateTime toDateTime(const timespec &time, bool localTime)
{
    return FileTimeToDateTime(time, !localTime);
}

// Glob match with "*" and "?", case-sensitive.
bool maskMatches(QStringView name, QStringView mask)
{
    // A greedy match that backtracks. It remembers the last "*" and where in the name it started,
    // and on a mismatch lets that star swallow one more character. For "ab.txt" against "*.txt",
    // the star first takes nothing; "a" and then "b" fail against ".", so the star grows to "ab"
    // and the rest matches. An empty mask matches only an empty name.
    qsizetype n = 0, m = 0, starMask = -1, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == QLatin1Char('?') || mask[m] == name[n])) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == QLatin1Char('*')) {
            starMask = m++;
            starName = n;
        } else if (starMask >= 0) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Stars left at the mask's end match the empty rest of the name.
    while (m < mask.size() && mask[m] == QLatin1Char('*'))
        ++m;
    return m == mask.size();
}

QStringList masksSplit(const QString &masks)
{
    // Masks are separated by "|", and empty ones are dropped. "*.*" becomes "*" because
    // maskMatches needs a literal dot, so names without one would otherwise be missed.
    QStringList result = masks.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    for (QString &mask : result) {
        if (mask == QLatin1String("*.*"))
            mask = QStringLiteral("*");
    }
    return result;
}

// One listed name. rec holds the name, size, modification time and attribute flags.
struct Entry
{
    TSearchRec rec;
    bool isFolder = false; // a folder, possibly reached through a link
};

// The folder's entries without "." and "..", in ascending name order.
std::vector<Entry> entriesList(const QString &folder)
{
    std::vector<Entry> entries;
    // A folder that cannot be opened or read yields an empty list, so callers treat it as empty.
    const int fd = ::open(nativeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return entries;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return entries;
    }
    while (const dirent *item = ::readdir(dir)) {
        if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0)
            continue;
        struct stat linkStat, targetStat;
        // A name that vanished between readdir and fstatat is skipped.
        if (::fstatat(fd, item->d_name, &linkStat, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const bool isLink = S_ISLNK(linkStat.st_mode);
        // A link reports its target's type, size and time. A dangling link keeps its own stat, so
        // it is listed as a system file with faSymLink.
        const struct stat &st = isLink && ::fstatat(fd, item->d_name, &targetStat, 0) == 0 ? targetStat : linkStat;
        Entry entry;
        entry.rec.Name = QFile::decodeName(item->d_name);
        entry.isFolder = S_ISDIR(st.st_mode);
        entry.rec.Size = entry.isFolder ? 0 : qint64(st.st_size);
        entry.rec.Time = toDateTime(st.st_mtim, true);
        int attr = 0;
        if (entry.isFolder)
            attr |= faDirectory;
        else if (S_ISREG(st.st_mode))
            attr |= faArchive;
        else
            attr |= faSysFile;
        if (isLink)
            attr |= faSymLink;
        // Read-only depends only on the owner's write bit.
        if (!(st.st_mode & S_IWUSR))
            attr |= faReadOnly;
        if (item->d_name[0] == '.')
            attr |= faHidden;
        entry.rec.Attr = attr;
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    // readdir gives no order. Names are compared by UTF-16 code units, case-sensitively.
    std::sort(entries.begin(), entries.end(),
              [](const Entry &a, const Entry &b) { return a.rec.Name < b.rec.Name; });
    return entries;
}

[[noreturn]] void raise(const QString &message)
{
    throw Exception(message);
}

// Opens with an advisory lock, retrying as FileOpenEx describes.
bool lockedOpen(const QString &file, TFileOpenMode mode, int attempts, bool createIfMissing,
                bool raiseOnFailure, int &handle, int pause)
{
    // Reads take a shared lock and writes an exclusive one, both non-blocking, so a lock held
    // elsewhere counts as a failed attempt rather than a wait.
    const int access = mode == fomRead ? O_RDONLY : mode == fomWrite ? O_WRONLY : O_RDWR;
    const int flags = access | O_CLOEXEC | (createIfMissing ? O_CREAT : 0);
    const int lock = (mode == fomRead ? LOCK_SH : LOCK_EX) | LOCK_NB;
    const QByteArray name = nativeName(file);
    bool first = true;
    bool folderEnsured = false;
    handle = -1;
    do {
        const int fd = ::open(name.constData(), flags, 0666);
        // The open's ENOENT is kept before close can change errno.
        const bool folderMissing = fd < 0 && errno == ENOENT;
        if (fd >= 0) {
            if (::flock(fd, lock) == 0) {
                handle = fd;
                return true;
            }
            ::close(fd);
        }
        // The folder chain is made at most once, on the first missing-folder failure, and
        // folderEnsured grants one more try even when attempts ran out. With attempts 1 and a
        // missing folder, the first open fails, the folders are made, attempts drops to 0, and the
        // second open succeeds. As a do-while, attempts of 0 or less still try once.
        folderEnsured = false;
        if (first && createIfMissing && folderMissing) {
            first = false;
            // Another thread may make the folder meanwhile; either way the open is tried again.
            if (!ForceDirectories(posixParent(QFileInfo(file).absoluteFilePath())))
                break;
            folderEnsured = true;
        }
        --attempts;
        sleepMs(pause);
    } while (folderEnsured || attempts > 0);
    if (raiseOnFailure)
        raise(QStringLiteral("FileLock(): An error ocurred while setting lock for file ") + file);
    return false;
}

// The folder part (with its last "/") and the name of a path.
void pathSplit(const QByteArray &path, QByteArray &folder, QByteArray &name)
{
    // "a/b/c" gives folder "a/b/" and name "c". A path without "/" gives an empty folder and the
    // whole path as name.
    const qsizetype slash = path.lastIndexOf('/');
    folder = slash < 0 ? QByteArray() : path.left(slash + 1);
    name = path.mid(slash + 1);
}

// The file a path finally names: symbolic links followed to the end of their chain, a relative
// target taken from its link's folder. False with errno set for a loop or an unreadable link.
bool linkChainResolve(const QByteArray &path, QByteArray &resolved)
{
    // Follows at most 40 links before ELOOP. A path that lstat cannot reach ends the chain
    // successfully, so a dangling link resolves to its target's path, which a writer can then
    // create. A relative target is joined to its link's folder without normalizing: link "/x/l" to
    // "../y" gives "/x/../y".
    resolved = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st;
        if (::lstat(resolved.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        QByteArray target(qsizetype(PATH_MAX), '\0');
        const ssize_t length = ::readlink(resolved.constData(), target.data(), size_t(target.size()));
        if (length < 0)
            return false;
        target.truncate(qsizetype(length));
        if (!target.startsWith('/')) {
            QByteArray folder, name;
            pathSplit(resolved, folder, name);
            target.prepend(folder);
        }
        resolved = target;
    }
    errno = ELOOP;
    return false;
}

// Notes in the log, once per file system, what copies onto it do not keep.
void copyLossNote(int fd, const QString &destination, const QString &lost, int error)
{
    // The devices already noted are shared by every thread under this mutex, so concurrent copies
    // to one file system log once.
    static std::mutex lock;
    static std::set<dev_t> noted;
    struct stat st{};
    ::fstat(fd, &st);
    {
        const std::lock_guard guard(lock);
        if (!noted.insert(st.st_dev).second)
            return;
    }
    qWarning("Files copied to the disk of \"%s\" keep their data but not their %s: the file system refuses them (%s)",
             qUtf8Printable(ParentFolderGet(destination)), qUtf8Printable(lost),
             qUtf8Printable(SystemErrorMessageGet(error)));
}

// Copies source to a replacement of destination; false with errno set on failure. The data is what
// counts: a file system that refuses the source's permissions or times gets the data alone.
bool copyReplacing(const QString &source, const QString &destination)
{
    // Reads in 64 KiB chunks and retries on EINTR. The replacement is created without a folder
    // sync.
    const int in = ::open(nativeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    bool ok = false;
    struct stat st;
    if (::fstat(in, &st) == 0) {
        TReplacementFile out = ReplacementFileAt(nativeName(destination), false);
        if (out.Open(-1)) {
            std::vector<char> buffer(1 << 16);
            ok = true;
            for (;;) {
                const ssize_t got = ::read(in, buffer.data(), buffer.size());
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0) {
                    ok = got == 0;
                    break;
                }
                if (!out.Write(buffer.data(), got)) {
                    ok = false;
                    break;
                }
            }
            if (ok) {
                QStringList lost;
                int error = 0;
                // Permissions and times are set on the temporary before Commit, so the name takes
                // them with the data. Failing to set them is only noted in the log and does not
                // fail the copy.
                if (::fchmod(out.Handle(), st.st_mode & 07777) != 0) {
                    lost << QStringLiteral("permissions");
                    error = errno;
                }
                const timespec times[2] = {st.st_atim, st.st_mtim};
                if (::futimens(out.Handle(), times) != 0) {
                    lost << QStringLiteral("times");
                    error = errno;
                }
                if (!lost.isEmpty())
                    copyLossNote(out.Handle(), destination, lost.join(QStringLiteral(" and ")), error);
                ok = out.Commit();
            }
        }
    }
    // close may change errno, so the copy's own error is saved and put back for FileCopyTry.
    const int error = errno;
    ::close(in);
    errno = error;
    return ok;
}

// Declared ahead because it and folderEntriesDelete call each other for nested folders.
void folderDeleteAt(int parentFd, const char *name, const QString &path, bool keepFolder,
                    const TFileAccessCheck &check);

// Deletes the entries of an open folder; path ends with "/".
void folderEntriesDelete(int fd, const QString &path, const TFileAccessCheck &check)
{
    // A duplicate goes to fdopendir because closedir closes the descriptor it wraps; fd stays open
    // for fstatat and unlinkat. Names are collected first so the folder is not changed while it is
    // read.
    const int listFd = ::dup(fd);
    DIR *dir = listFd < 0 ? nullptr : ::fdopendir(listFd);
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        return;
    }
    std::vector<QByteArray> names;
    while (const dirent *item = ::readdir(dir)) {
        if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0)
            names.emplace_back(item->d_name);
    }
    ::closedir(dir);
    for (const QByteArray &name : names) {
        const QString full = path + QFile::decodeName(name);
        struct stat st;
        // Without following links: a link to a folder is unlinked like a file, and its target is
        // untouched.
        if (::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            folderDeleteAt(fd, name.constData(), full, false, check);
            continue;
        }
        // A denied file throws and ends the whole deletion; what was already removed stays
        // removed.
        if (!checkPasses(check, full))
            throw ECustomException(QStringLiteral("FolderDeleteEx(): Access denied. File: \"%1\"").arg(full), -1);
        // A file removed meanwhile is not an error.
        if (::unlinkat(fd, name.constData(), 0) != 0 && errno != ENOENT)
            throw ECustomException(QStringLiteral("FolderDeleteEx(): Cannot delete file \"%1\"").arg(full), -1);
    }
}

// Deletes the folder name inside parentFd (AT_FDCWD: a path) without following links.
void folderDeleteAt(int parentFd, const char *name, const QString &path, bool keepFolder,
                    const TFileAccessCheck &check)
{
    // Folders are checked and reported with a trailing "/".
    const QString withSeparator = PathBackslashAdd(path);
    // O_NOFOLLOW makes the open fail on a link, so a linked folder's contents are never emptied;
    // isLink then removes the link itself.
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    bool isLink = false;
    if (fd >= 0) {
        try {
            folderEntriesDelete(fd, withSeparator, check);
        } catch (...) {
            ::close(fd);
            throw;
        }
        ::close(fd);
    } else {
        struct stat st;
        isLink = ::fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
    }
    if (!checkPasses(check, withSeparator))
        raise(QStringLiteral("FolderDeleteEx(): Access denied. Folder: ") + withSeparator);
    // Only the top call can keep its folder; nested folders are always removed.
    if (keepFolder)
        return;
    // ENOENT or ENOTDIR counts as done: the name is gone, or it is not a folder.
    if (::unlinkat(parentFd, name, isLink ? 0 : AT_REMOVEDIR) == 0 || errno == ENOENT || errno == ENOTDIR)
        return;
    const int error = errno;
    raise(QStringLiteral("I/O error %1. %2").arg(error).arg(SystemErrorMessageGet(error)));
}

// Files are reported mask by mask, so a file matching two masks is reported twice. Hidden and
// system files are skipped unless attributes asks for them. Only folders matching a folder mask
// are reported or descended into. A callback returning false ends the whole walk, up through every
// level.
bool enumerate(const QString &folder, const QStringList &fileMasks, int attributes,
               const QStringList &folderMasks, bool files, bool folders, QStringList *list,
               const TFolderEnumCallback &callback, bool recursive)
{
    const QString path = PathBackslashAdd(folder);
    const std::vector<Entry> entries = entriesList(path);
    if (files) {
        const int excluded = ~attributes & (faHidden | faSysFile);
        for (const QString &mask : fileMasks) {
            for (const Entry &entry : entries) {
                if (entry.isFolder || (entry.rec.Attr & excluded) || !maskMatches(entry.rec.Name, mask))
                    continue;
                if (callback && !callback(path, entry.rec, list))
                    return false;
            }
        }
    }
    // Without folder reports or recursion, the folder pass has nothing to do.
    if (!folders && !recursive)
        return true;
    for (const QString &mask : folderMasks) {
        for (const Entry &entry : entries) {
            if (!entry.isFolder || !maskMatches(entry.rec.Name, mask))
                continue;
            if (folders && callback && !callback(path, entry.rec, list))
                return false;
            // Linked folders are not descended into, so a link loop cannot recurse forever.
            if (recursive && !(entry.rec.Attr & faSymLink)
                && !enumerate(path + entry.rec.Name, fileMasks, attributes, folderMasks, files,
                              folders, list, callback, recursive))
                return false;
        }
    }
    return true;
}

// Adds the sizes below path; false when the callback stopped the walk.
bool folderSizeAdd(const QString &folder, const TFolderSizeCallback &callback, qint64 &total)
{
    // Links are skipped entirely, files and folders alike, so linked data is not counted. The
    // callback sees each file after its size was added.
    const QString path = PathBackslashAdd(folder);
    for (const Entry &entry : entriesList(path)) {
        if (entry.rec.Attr & faSymLink)
            continue;
        if (entry.isFolder) {
            if (!folderSizeAdd(path + entry.rec.Name, callback, total))
                return false;
            continue;
        }
        total += entry.rec.Size;
        if (callback && !callback(path, entry.rec))
            return false;
    }
    return true;
}

// st_size is only a reservation hint. Reading from the current offset to end-of-file gives what is
// there even if the file changed size meanwhile; EINTR is retried.
bool readAll(int fd, QByteArray &text)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    text.clear();
    text.reserve(qsizetype(st.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        text.append(buffer, got);
    }
}

} // namespace

// An empty path stays empty, so PathJoin then gives the bare name.
QString PathBackslashAdd(const QString &path)
{
    if (path.isEmpty() || path.endsWith(kSeparator))
        return path;
    return path + kSeparator;
}

// The root "/" keeps its slash.
QString PathBackslashRemove(const QString &path)
{
    if (path.size() > 1 && path.endsWith(kSeparator))
        return path.left(path.size() - 1);
    return path;
}

QString PathJoin(const QString &folder, const QString &name)
{
    return PathBackslashAdd(folder) + name;
}

// mkdtemp replaces the six X's and creates the folder with mode 0700. The result is empty on
// failure.
QString PrivateTempFolderMake(const QString &prefix)
{
    QByteArray folder = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + prefix + QStringLiteral("XXXXXX"));
    if (!::mkdtemp(folder.data()))
        return QString();
    return QFile::decodeName(folder);
}

// Either separator splits, and one trailing separator is ignored: "/a/b/" gives "b", and "/" gives
// an empty string.
QString PathLastNameGet(const QString &path)
{
    QString name = path;
    if (!name.isEmpty() && isSeparator(name.back()))
        name.chop(1);
    for (qsizetype i = name.size() - 1; i >= 0; --i) {
        if (isSeparator(name[i]))
            return name.mid(i + 1);
    }
    return name;
}

// "/a/b" gives "/a" and "/a" gives "/". A path without a separator is returned as it is: "a" gives
// "a".
QString ParentFolderGet(const QString &path)
{
    QString name = path;
    if (name.size() > 1 && isSeparator(name.back()))
        name.chop(1);
    for (qsizetype i = name.size() - 1; i >= 0; --i) {
        if (isSeparator(name[i]))
            return i == 0 ? name.left(1) : name.left(i);
    }
    return name;
}

// stat follows links, so a link to a folder counts as a folder.
bool FolderExists(const QString &path)
{
    struct stat st;
    return !path.isEmpty() && ::stat(nativeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An empty path raises instead of returning false. Parents are made first, recursively, with mode
// 0777 less the umask. EEXIST is accepted only when the name is now a folder, for example one
// another process just made.
bool ForceDirectories(const QString &folder)
{
    if (folder.isEmpty())
        raise(QStringLiteral("ForceDirectories(): Unable to create directory"));
    const QString name = PathBackslashRemove(folder);
    if (name == kSeparator || FolderExists(name))
        return true;
    const QString parent = posixParent(name);
    if (!parent.isEmpty() && !ForceDirectories(parent))
        return false;
    return ::mkdir(nativeName(name).constData(), 0777) == 0 || (errno == EEXIST && FolderExists(name));
}

void FileCopyEx(const QString &source, const QString &destination,
                const TFileAccessCheck &destinationCheck, const TFileAccessCheck &sourceCheck)
{
    // Only the strings are compared.
    if (source == destination)
        raise(QStringLiteral("Cannot copy ") + source
              + QStringLiteral(": The source and destination filenames are the same"));
    if (!checkPasses(sourceCheck, source))
        raise(QStringLiteral("FileCopyEx(): Access denied. File: ") + source);
    // The destination check runs only when something already has that name.
    if (QFileInfo::exists(destination) && !checkPasses(destinationCheck, destination))
        raise(QStringLiteral("FileCopyEx(): Access denied. File: ") + destination);
    if (const int error = FileCopyTry(source, destination))
        raise(QStringLiteral("FileCopyEx(): Can not copy file \"%1\". %2").arg(source, SystemErrorMessageGet(error)));
}

int FileCopyTry(const QString &source, const QString &destination)
{
    // Returns 0 or the copy's errno, and EIO when a failure left errno at 0.
    return copyReplacing(source, destination) ? 0 : errno != 0 ? errno : EIO;
}

void FileMoveEx(const QString &source, const QString &destination,
                const TFileAccessCheck &destinationCheck, const TFileAccessCheck &sourceCheck,
                const TFileAccessCheck &sourceExistingCheck)
{
    if (source == destination)
        raise(QStringLiteral("Cannot move ") + source
              + QStringLiteral(": The source and destination filenames are the same"));
    if (!checkPasses(sourceCheck, source))
        raise(QStringLiteral("FileMoveEx(): Access denied. File: ") + source);
    const QByteArray from = nativeName(source);
    const QByteArray to = nativeName(destination);
    struct stat st;
    // lstat, so the checks judge a link itself, not its target.
    if (::lstat(from.constData(), &st) == 0 && !checkPasses(sourceExistingCheck, source))
        raise(QStringLiteral("FileMoveEx(): Access denied. File: ") + source);
    if (::lstat(to.constData(), &st) == 0 && !checkPasses(destinationCheck, destination))
        raise(QStringLiteral("FileMoveEx(): Access denied. File: ") + destination);
    // rename replaces the destination in one step; across file systems the file is copied first.
    bool moved = ::rename(from.constData(), to.constData()) == 0;
    // The copy fallback covers only regular files. The copy commits first and the source is
    // unlinked afterward; if that unlink fails, the copy stays and the move still raises.
    if (!moved && errno == EXDEV && ::lstat(from.constData(), &st) == 0 && S_ISREG(st.st_mode))
        moved = copyReplacing(source, destination) && ::unlink(from.constData()) == 0;
    if (!moved) {
        const int error = errno;
        raise(QStringLiteral("FileMoveEx(): Can not move file \"%1\". %2").arg(source, SystemErrorMessageGet(error)));
    }
}

void FileDeleteEx(const QString &file, const TFileAccessCheck &check)
{
    if (!checkPasses(check, file))
        raise(QStringLiteral("FileDeleteEx(): Access denied. File: ") + file);
    const QByteArray name = nativeName(file);
    struct stat st;
    // A missing file is no error.
    if (::lstat(name.constData(), &st) != 0)
        return;
    // Removing a name needs no write permission on the file itself, so attributes stay as they are.
    if (::unlink(name.constData()) != 0 && errno != ENOENT)
        raise(QStringLiteral("FileDeleteEx(): Can not delete file ") + file);
}

void FolderDeleteEx(const QString &folder, bool keepFolder, const TFileAccessCheck &check)
{
    if (folder.isEmpty())
        raise(QStringLiteral("FolderDeleteEx(): Source directory was not specified"));
    const QString path = PathBackslashRemove(folder);
    // From the current folder. When the folder itself is a link, the link is removed and its
    // target kept; with keepFolder, nothing is done.
    folderDeleteAt(AT_FDCWD, nativeName(path).constData(), path, keepFolder, check);
}

bool FolderEnumerate(const QString &folder, const QString &fileMasks, int attributes,
                     const QString &folderMasks, bool files, bool folders, QStringList *list,
                     const TFolderEnumCallback &callback, bool recursive)
{
    // faDirectory is dropped because attributes only serves to admit hidden and system files.
    return enumerate(folder, masksSplit(fileMasks), attributes & ~faDirectory, masksSplit(folderMasks),
                     files, folders, list, callback, recursive);
}

void FolderFilesList(const QString &folder, const QString &fileMasks, int attributes,
                     const QString &folderMasks, bool files, bool folders, QStringList &list,
                     bool recursive)
{
    FolderEnumerate(
        folder, fileMasks, attributes, folderMasks, files, folders, &list,
        [](const QString &path, const TSearchRec &rec, QStringList *names) {
            // Folders get a trailing "/" in the list.
            names->append(path + rec.Name + ((rec.Attr & faDirectory) ? QString(kSeparator) : QString()));
            return true;
        },
        recursive);
}

qint64 FolderSizeGet(const QString &folder, const TFolderSizeCallback &callback)
{
    qint64 total = 0;
    // A stop from the callback is not reported; the sizes added until then are returned.
    folderSizeAdd(folder, callback, total);
    return total;
}

bool FileTimesGet(const QString &file, TDateTime &creation, TDateTime &lastAccess,
                  TDateTime &lastWrite, bool localTime)
{
    // Birth time is asked for but not every file system gives it; then creation reports the last
    // write.
    struct statx st;
    if (::statx(AT_FDCWD, nativeName(file).constData(), 0, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
        return false;
    const auto toTimespec = [](const statx_timestamp &t) { return timespec{time_t(t.tv_sec), long(t.tv_nsec)}; };
    lastAccess = toDateTime(toTimespec(st.stx_atime), localTime);
    lastWrite = toDateTime(toTimespec(st.stx_mtime), localTime);
    creation = (st.stx_mask & STATX_BTIME) ? toDateTime(toTimespec(st.stx_btime), localTime) : lastWrite;
    return true;
}

bool FileOpenEx(const QString &file, TFileOpenMode mode, int attempts, bool createIfMissing,
                bool raiseOnFailure, int &handle, int pause)
{
    return lockedOpen(file, mode, attempts, createIfMissing, raiseOnFailure, handle, pause);
}

QByteArray FileToString(const QString &file, int attempts, int pause)
{
    QByteArray text;
    if (!FileToStringTry(file, attempts, pause, text))
        raise(QStringLiteral("FileToString(): Failed for %1").arg(file));
    return text;
}

// Uses a shared lock, does not create the file and never raises. On any failure the text is empty.
bool FileToStringTry(const QString &file, int attempts, int pause, QByteArray &text)
{
    text.clear();
    int fd = -1;
    if (!lockedOpen(file, fomRead, attempts, false, false, fd, pause))
        return false;
    const bool ok = readAll(fd, text);
    ::close(fd);
    if (!ok)
        text.clear();
    return ok;
}

void BufToFile(const void *buffer, qint64 size, const QString &file, qint64 offset, bool truncate,
               bool clearAttributes, int attempts, int pause, bool alwaysWrite)
{
    const QString writeError = QStringLiteral("BufToFile(): Error writing file %1").arg(file);
    // A file kept as a link stays one: its target is replaced.
    QByteArray name;
    // Links are followed to their final target so that the target is replaced and the link itself
    // stays.
    if (!linkChainResolve(nativeName(file), name))
        raise(writeError);
    const char *data = static_cast<const char *>(buffer);
    struct stat st;
    const bool exists = ::stat(name.constData(), &st) == 0;
    // clearAttributes adds the owner's write bit to an existing regular file.
    if (clearAttributes && exists && S_ISREG(st.st_mode))
        ::chmod(name.constData(), (st.st_mode & 07777) | S_IWUSR);

    // Equal content is left untouched: only for offset 0, an existing regular file of the same
    // size and identical bytes. Truncation cannot matter then. The comparison read raises when its
    // lock cannot be had.
    if (!alwaysWrite && offset == 0 && exists && S_ISREG(st.st_mode) && qint64(st.st_size) == size) {
        int fd = -1;
        lockedOpen(file, fomRead, attempts, false, true, fd, pause);
        QByteArray current;
        const bool read = readAll(fd, current);
        ::close(fd);
        if (!read || current.size() != size)
            raise(QStringLiteral("BufToFile(): Error reading file %1 (BytesRead <> FileSize)").arg(file));
        if (std::memcmp(current.constData(), data, size_t(size)) == 0)
            return;
    }

    // Hold the old file's lock while its replacement is made, so other writers and readers wait.
    int lockFd = -1;
    // An existing file keeps its exclusive lock for the whole rewrite, and failing to get it
    // raises. For a new file, the resolved target's folders are made.
    if (exists) {
        lockedOpen(file, fomReadWrite, attempts, false, true, lockFd, pause);
    } else if (!ForceDirectories(posixParent(QFileInfo(QFile::decodeName(name)).absoluteFilePath()))) {
        raise(QStringLiteral("FileLock(): An error ocurred while setting lock for file ") + file);
    }
    // Closes the lock on every exit, raises included, so the lock lasts until after Commit.
    struct Closer
    {
        int fd;
        ~Closer()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } closer{lockFd};

    qint64 oldSize = 0;
    if (lockFd >= 0) {
        if (::fstat(lockFd, &st) != 0)
            raise(QStringLiteral("BufToFile(): GetFileSize failed for %1").arg(file));
        oldSize = qint64(st.st_size);
    }
    // The replacement takes the old file's permissions; a new file gets the creation default (-1).
    const int mode = lockFd >= 0 ? int(st.st_mode & 07777) : -1;
    TReplacementFile replacement = ReplacementFileAt(name, true);
    if (!replacement.Open(mode))
        raise(writeError);
    // The buffer alone is the new content when it starts at 0 and either truncation is asked for
    // or it covers the old size.
    if (offset == 0 && (truncate || oldSize <= size)) {
        if (!replacement.Write(data, size))
            raise(writeError);
    } else {
        // Part of the old content stays: the new content is the old one with the buffer laid over.
        QByteArray content;
        if (lockFd >= 0 && (::lseek(lockFd, 0, SEEK_SET) != 0 || !readAll(lockFd, content)))
            raise(writeError);
        // For example, old size 10, offset 4, size 3: bytes 4 to 6 change and 10 bytes stay, or 7
        // with truncate. Offset 12 on a 10-byte file zero-fills up to 15 bytes. A new file starts
        // empty, so everything before offset is zeros.
        const qint64 end = offset + size;
        content.resize(qsizetype(truncate || content.size() < end ? end : content.size()), '\0');
        std::memcpy(content.data() + offset, data, size_t(size));
        if (!replacement.Write(content.constData(), content.size()))
            raise(writeError);
    }
    if (!replacement.Commit())
        raise(writeError);
}

void StringToFile(const QByteArray &text, const QString &file, bool clearAttributes, int attempts,
                  int pause, bool alwaysWrite)
{
    // The whole text, from offset 0, truncating.
    BufToFile(text.constData(), text.size(), file, 0, true, clearAttributes, attempts, pause, alwaysWrite);
}

QString ProgramFolderGet()
{
    const QString program = ModuleFileNameGet();
    return posixParent(program);
}

QString UserDataFolderGet()
{
    // XDG_DATA_HOME counts only when it is absolute; otherwise ~/.local/share is used.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (!base.startsWith(kSeparator))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return PathJoin(base, QStringLiteral("Xarn/Kivo"));
}

QString BesideProgramFolderFor(const QString &programFolder)
{
    // Writable means a file can be created there (this also covers read-only mounts).
    if (FolderExists(programFolder)) {
        // A file created with O_EXCL under the pid and base-36 random digits proves the folder
        // writable, read-only mounts included, without touching an existing name. It is removed at
        // once.
        const QByteArray probe = nativeName(PathJoin(
            programFolder, QStringLiteral(".kivo-write-probe-%1-%2")
                               .arg(::getpid())
                               .arg(QRandomGenerator::global()->generate(), 0, 36)));
        const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.constData());
            return programFolder;
        }
    }
    // The user data folder is only named here, not created.
    return UserDataFolderGet();
}

QString BesideProgramFolderGet()
{
    return BesideProgramFolderFor(ProgramFolderGet());
}

QString BesideProgramPathGet(const QString &name)
{
    return PathJoin(BesideProgramFolderGet(), name);
}
