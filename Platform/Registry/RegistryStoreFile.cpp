/*
 * Handles the store as a file on disk: creating its folder and file with private modes, keeping a
 * damaged file aside, and reading and writing whole versions of it. A write and the damaged-file
 * replacement both fill a sibling "<target>.new", fsync it and rename it over the store, so the
 * name always refers to a complete file. The folder is then synced through a call that tests can
 * replace. TRegistryStoreVersion records the device, inode, size and times of the file it read or
 * wrote, and keeps that file open, so IsCurrent can tell whether another writer replaced it since.
 */
#include "Platform/Registry/RegistryStoreFile.h"

#include "Platform/Registry/Registry.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString SystemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// "Can't create" for a path that is missing, "Can't open" for one that exists.
[[noreturn]] void Raise(const QString &what, const QString &path, bool exists, int error)
{
    throw ERegistryException(QStringLiteral("Can't %1 the settings %2 \"%3\": %4")
                                 .arg(exists ? QStringLiteral("open") : QStringLiteral("create"), what, path,
                                      SystemText(error)));
}

bool Exists(const QByteArray &path)
{
    // lstat: a link whose target is missing still counts as existing, so the error says "open"
    // rather than "create".
    struct stat info;
    return ::lstat(path.constData(), &info) == 0;
}

bool WriteAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    // Loops because write may take fewer bytes than asked; EINTR retries, and a zero or failed
    // write returns false.
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

std::atomic<TRegistryFolderSync> g_folderSync{nullptr};

bool FolderSync(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const TRegistryFolderSync sync = g_folderSync.load();
    // EINVAL counts as synced, since it means the folder does not support fsync; errno is saved
    // across close so callers report the sync's error.
    const bool synced = (sync ? sync(fd) : ::fsync(fd)) == 0 || errno == EINVAL;
    const int error = errno;
    ::close(fd);
    errno = error;
    return synced;
}

qint64 Nanoseconds(const timespec &time)
{
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

} // namespace

void RegistryFolderSyncSet(TRegistryFolderSync sync)
{
    g_folderSync.store(sync);
}

void RegistryStoreFolderEnsure(const QString &fileName)
{
    const QString folder = QFileInfo(fileName).absolutePath();
    const QByteArray path = QFile::encodeName(folder);
    struct stat info;
    // stat follows links, so a link to a folder is accepted; anything else under that name raises
    // with ENOTDIR.
    if (::stat(path.constData(), &info) == 0) {
        if (!S_ISDIR(info.st_mode))
            Raise(QStringLiteral("folder"), folder, true, ENOTDIR);
        return;
    }
    if (errno != ENOENT)
        Raise(QStringLiteral("folder"), folder, Exists(path), errno);
    // Parents are made first, recursively, up to the first one that exists; EEXIST means another
    // process made the folder meanwhile.
    RegistryStoreFolderEnsure(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        Raise(QStringLiteral("folder"), folder, false, errno);
}

void RegistryStoreFileEnsure(const QString &fileName)
{
    RegistryStoreFolderEnsure(fileName);
    const QByteArray path = QFile::encodeName(fileName);
    const bool existed = Exists(path);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        Raise(QStringLiteral("file"), fileName, existed, errno);
    // The mode given to open is masked by the umask, so a new file gets 0600 explicitly; an
    // existing file keeps its mode.
    if (!existed)
        ::fchmod(fd, 0600);
    ::close(fd);
}

QString RegistryStoreDamagedName(const QString &fileName, const QDateTime &time)
{
    return fileName + QStringLiteral(".damaged-") + QLocale::c().toString(time, QStringLiteral("yyyyMMddHHmmss"));
}

QString RegistryStoreDamagedKeep(const QString &fileName, const QByteArray &text)
{
    // canonicalFilePath resolves links and is empty when the file is missing; the plain name is
    // used then.
    const QString canonical = QFileInfo(fileName).canonicalFilePath();
    const QString target = canonical.isEmpty() ? fileName : canonical;
    const QString folder = QFileInfo(target).absolutePath();
    const QByteArray targetPath = QFile::encodeName(target);
    const auto failure = [&](int error) {
        return ERegistryException(QStringLiteral("Can't keep the damaged settings file \"%1\": %2")
                                      .arg(fileName, SystemText(error)));
    };

    // The damaged bytes get a second name first, so the store's name never stands for nothing.
    const QString base = RegistryStoreDamagedName(target, QDateTime::currentDateTime());
    QString kept = base;
    // link gives the damaged file a second name without copying; taken names are followed by
    // base-2 up to base-99, after which any failure raises.
    for (int n = 2; ::link(targetPath.constData(), QFile::encodeName(kept).constData()) != 0; ++n) {
        if (errno != EEXIST || n > 99)
            throw failure(errno);
        kept = base + u'-' + QString::number(n);
    }
    const QByteArray temporary = targetPath + ".new";
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // The extra name is removed again, so the store is left with only its original file.
    if (fd < 0) {
        const int error = errno;
        ::unlink(QFile::encodeName(kept).constData());
        throw failure(error);
    }
    const bool written = WriteAll(fd, text) && ::fchmod(fd, 0600) == 0 && ::fsync(fd) == 0;
    const int writeError = errno;
    ::close(fd);
    // rename replaces the store in one step; on failure both the temporary file and the kept link
    // are removed.
    if (!written || ::rename(temporary.constData(), targetPath.constData()) != 0) {
        const int error = written ? errno : writeError;
        ::unlink(temporary.constData());
        ::unlink(QFile::encodeName(kept).constData());
        throw failure(error);
    }
    // Makes both the kept name and the rename last on disk.
    FolderSync(folder);
    return kept;
}

// Takes ownership of fd; the destructor closes it.
TRegistryStoreVersion::TRegistryStoreVersion(const QString &fileName, int fd) : m_fileName(fileName), m_fd(fd)
{
    struct stat info;
    if (::fstat(fd, &info) == 0) {
        m_device = info.st_dev;
        m_inode = info.st_ino;
        m_size = info.st_size;
        m_modifiedNs = Nanoseconds(info.st_mtim);
        m_changedNs = Nanoseconds(info.st_ctim);
    }
}

TRegistryStoreVersion::~TRegistryStoreVersion()
{
    ::close(m_fd);
}

bool TRegistryStoreVersion::IsCurrent() const
{
    struct stat info;
    // All five must match; the change time also moves on when a file is rewritten in place with
    // the same size and modification time.
    return ::stat(QFile::encodeName(m_fileName).constData(), &info) == 0 && info.st_dev == m_device
           && info.st_ino == m_inode && info.st_size == m_size && Nanoseconds(info.st_mtim) == m_modifiedNs
           && Nanoseconds(info.st_ctim) == m_changedNs;
}

std::shared_ptr<const TRegistryStoreVersion> TRegistryStoreVersion::Read(const QString &fileName, QByteArray &bytes)
{
    const auto failure = [&](int error) {
        return ERegistryException(
            QStringLiteral("Can't read the settings file \"%1\": %2").arg(fileName, SystemText(error)));
    };
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw failure(errno);
    // Made before the read: a change during the read then makes the version outdated.
    std::shared_ptr<const TRegistryStoreVersion> version(new TRegistryStoreVersion(fileName, fd));
    bytes.clear();
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // A throw drops version, whose destructor closes fd.
        if (got < 0)
            throw failure(errno);
        if (got == 0)
            return version;
        bytes.append(buffer, got);
    }
}

std::shared_ptr<const TRegistryStoreVersion> TRegistryStoreVersion::Write(const QString &fileName,
                                                                          const QByteArray &bytes)
{
    const QString canonical = QFileInfo(fileName).canonicalFilePath();
    const QByteArray target = QFile::encodeName(canonical.isEmpty() ? fileName : canonical);
    const QByteArray temporary = target + ".new";
    const auto failure = [&](int error) {
        return ERegistryException(
            QStringLiteral("Can't write the settings file \"%1\": %2").arg(fileName, SystemText(error)));
    };
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw failure(errno);
    // Other programs may tell versions apart by size and modification time alone: the time always
    // moves on, also when the clock has not.
    struct stat previous;
    struct stat written;
    bool ok = WriteAll(fd, bytes) && ::fchmod(fd, 0600) == 0 && ::fstat(fd, &written) == 0;
    // Compared in whole milliseconds: with the previous file at 5.0034 s and the new one at 5.0031
    // s, 5003 <= 5003 holds, so the new time becomes 5.004 s, one millisecond past the previous.
    if (ok && ::stat(target.constData(), &previous) == 0
        && Nanoseconds(written.st_mtim) / 1000000 <= Nanoseconds(previous.st_mtim) / 1000000) {
        const qint64 next = (Nanoseconds(previous.st_mtim) / 1000000 + 1) * 1000000;
        // UTIME_OMIT leaves the access time alone; only the modification time is set.
        const timespec times[2] = {{0, UTIME_OMIT}, {time_t(next / 1000000000), long(next % 1000000000)}};
        ok = ::futimens(fd, times) == 0;
    }
    // fsync comes before rename so the store's name never refers to bytes not yet on disk.
    ok = ok && ::fsync(fd) == 0 && ::rename(temporary.constData(), target.constData()) == 0;
    if (!ok) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.constData());
        throw failure(error);
    }
    // The new file holds the name and the old one is gone: it is written, whatever the folder does.
    const QString folder = QFileInfo(QFile::decodeName(target)).absolutePath();
    if (!FolderSync(folder)) {
        const int error = errno;
        qWarning("The settings file \"%s\" is written, but its folder \"%s\" could not be synced: %s",
                 qUtf8Printable(fileName), qUtf8Printable(folder), qUtf8Printable(SystemText(error)));
    }
    // fd stays open and passes to the version, which closes it.
    return std::shared_ptr<const TRegistryStoreVersion>(new TRegistryStoreVersion(fileName, fd));
}
