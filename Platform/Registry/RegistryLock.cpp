/*
 * Implements the store's named locks as exclusive flocks on per-name lock files, plus the
 * per-thread bookkeeping that keeps one thread from taking the write lock twice. TRegistryLock
 * opens or creates "<store>.<name>.lock", waits for the flock, and counts the locks other than
 * "write" per thread. TRegistryWriteLock checks a thread-local list of stores and takes the real
 * lock only when this thread holds none for that store. Nested holders only add an entry, so the
 * first one owns the flock.
 */
#include "Platform/Registry/RegistryLock.h"

#include "Platform/Registry/Registry.h"
#include "Platform/Registry/RegistryStoreFile.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QString WriteLockName = QStringLiteral("write");

thread_local int t_otherLocks = 0;
// The stores whose write lock this thread holds, once for each TRegistryWriteLock.
thread_local QStringList t_writeLocked;

QString SystemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

TRegistryLock::TRegistryLock(const QString &name, const QString &storeFileName) : m_write(name == WriteLockName)
{
    const QString fileName = storeFileName + u'.' + name + QStringLiteral(".lock");
    RegistryStoreFolderEnsure(storeFileName);
    m_fd = ::open(QFile::encodeName(fileName).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0)
        throw ERegistryException(QStringLiteral("Can't open the lock file \"%1\": %2").arg(fileName, SystemText(errno)));
    // flock waits, and a signal can cut the wait short with EINTR, so it is retried; any other
    // failure closes the descriptor before raising.
    while (::flock(m_fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            const QString text = SystemText(errno);
            ::close(m_fd);
            throw ERegistryException(QStringLiteral("Can't lock \"%1\": %2").arg(fileName, text));
        }
    }
    if (!m_write)
        ++t_otherLocks;
}

TRegistryLock::TRegistryLock(const QString &name) : TRegistryLock(name, TRegistry::StoreFileName())
{
}

TRegistryLock::~TRegistryLock()
{
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    if (!m_write)
        --t_otherLocks;
}

int TRegistryLock::OtherLocksHeld()
{
    return t_otherLocks;
}

TRegistryWriteLock::TRegistryWriteLock(const QString &storeFileName) : m_fileName(storeFileName)
{
    if (!Held(storeFileName))
        m_lock.emplace(WriteLockName, storeFileName);
    // Added even when no lock was taken, so each TRegistryWriteLock removes one entry and Held
    // stays true until every holder for the store on this thread has ended.
    t_writeLocked += storeFileName;
}

TRegistryWriteLock::~TRegistryWriteLock()
{
    t_writeLocked.removeOne(m_fileName);
}

bool TRegistryWriteLock::Held(const QString &storeFileName)
{
    return t_writeLocked.contains(storeFileName);
}
