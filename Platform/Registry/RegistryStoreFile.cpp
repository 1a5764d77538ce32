#include "Platform/Registry/RegistryStoreFile.h"

#include "Platform/Registry/Registry.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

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
    struct stat info;
    return ::lstat(path.constData(), &info) == 0;
}

bool WriteAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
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

bool FolderSync(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return synced;
}

} // namespace

void RegistryStoreFolderEnsure(const QString &fileName)
{
    const QString folder = QFileInfo(fileName).absolutePath();
    const QByteArray path = QFile::encodeName(folder);
    struct stat info;
    if (::stat(path.constData(), &info) == 0) {
        if (!S_ISDIR(info.st_mode))
            Raise(QStringLiteral("folder"), folder, true, ENOTDIR);
        return;
    }
    if (errno != ENOENT)
        Raise(QStringLiteral("folder"), folder, Exists(path), errno);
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
    for (int n = 2; ::link(targetPath.constData(), QFile::encodeName(kept).constData()) != 0; ++n) {
        if (errno != EEXIST || n > 99)
            throw failure(errno);
        kept = base + u'-' + QString::number(n);
    }
    const QByteArray temporary = targetPath + ".new";
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        ::unlink(QFile::encodeName(kept).constData());
        throw failure(error);
    }
    const bool written = WriteAll(fd, text) && ::fchmod(fd, 0600) == 0 && ::fsync(fd) == 0;
    const int writeError = errno;
    ::close(fd);
    if (!written || ::rename(temporary.constData(), targetPath.constData()) != 0) {
        const int error = written ? errno : writeError;
        ::unlink(temporary.constData());
        ::unlink(QFile::encodeName(kept).constData());
        throw failure(error);
    }
    FolderSync(folder);
    return kept;
}
