#pragma once

#include "xuLib/Common/DurableFiles.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

// Durable-write calls that go to the system's and are recorded in the order they were made, with
// the file or folder each one concerned (device and inode), from any thread. A device (or the
// folder at a path) can be made to fail its data syncs or folder syncs with an error, as a disk with a
// write-back error would, and to refuse renames that never replace and links.
class DurableCallsRecorder
{
public:
    enum class Kind { WriteBackStart, DataSync, Rename, FolderSync };

    struct Call
    {
        Kind kind;
        dev_t device;
        // The file (write-back, data sync, rename) or folder (folder sync).
        ino_t inode;
        // The folder a rename gives the name in.
        ino_t folder = 0;
    };

    DurableCallsRecorder()
    {
        const TDurableCalls &system = DurableCallsSystem();
        m_calls.writeBackStart = [this, &system](int fd) {
            Record(Kind::WriteBackStart, fd);
            system.writeBackStart(fd);
        };
        m_calls.dataSync = [this, &system](int fd) {
            const struct stat st = Record(Kind::DataSync, fd);
            return Failing(st.st_dev, m_dataSyncFailure) ? -1 : system.dataSync(fd);
        };
        m_calls.rename = [this, &system](int fromFd, const char *from, int toFd, const char *to) {
            struct stat file{}, folder{};
            ::fstatat(fromFd, from, &file, AT_SYMLINK_NOFOLLOW);
            ::fstat(toFd, &folder);
            {
                const std::lock_guard lock(m_lock);
                m_taken.push_back({Kind::Rename, file.st_dev, file.st_ino, folder.st_ino});
            }
            if (!TemporaryFileTarget(QFile::decodeName(to)).isEmpty() && Failing(file.st_dev, m_takeBackFailure))
                return -1;
            if (Failing(file.st_dev, m_renameRefusal))
                return -1;
            return system.rename(fromFd, from, toFd, to);
        };
        m_calls.link = [this, &system](int fromFd, const char *from, int toFd, const char *to) {
            struct stat file{};
            ::fstatat(fromFd, from, &file, AT_SYMLINK_NOFOLLOW);
            return Failing(file.st_dev, m_linkRefusal) ? -1 : system.link(fromFd, from, toFd, to);
        };
        m_calls.folderSync = [this, &system](int folderFd) {
            const struct stat st = Record(Kind::FolderSync, folderFd);
            return Failing(st.st_dev, m_folderSyncFailure) || FailingAt(st, m_folderSyncFailureAt)
                       ? -1
                       : system.folderSync(folderFd);
        };
    }

    const TDurableCalls *Calls() const { return &m_calls; }

    std::vector<Call> Taken()
    {
        const std::lock_guard lock(m_lock);
        return m_taken;
    }

    void DataSyncFailOn(dev_t device, int error) { FailureSet(m_dataSyncFailure, device, error); }
    void FolderSyncFailOn(dev_t device, int error) { FailureSet(m_folderSyncFailure, device, error); }
    // The syncs of the folder at path (as it is when synced, made later or not) fail.
    void FolderSyncFailAt(const QString &path, int error)
    {
        const std::lock_guard lock(m_lock);
        m_folderSyncFailureAt = {QFile::encodeName(path), error};
    }
    // A rename that never replaces fails with EINVAL and a link with EPERM, as on FAT or exFAT through
    // FUSE; or with the errors given.
    void NoReplaceRefuseOn(dev_t device, int renameError = EINVAL, int linkError = EPERM)
    {
        FailureSet(m_renameRefusal, device, renameError);
        FailureSet(m_linkRefusal, device, linkError);
    }
    // Renames of a file back to a temporary name fail, as on a disk turned read-only.
    void TakeBackFailOn(dev_t device, int error) { FailureSet(m_takeBackFailure, device, error); }

private:
    struct Failure
    {
        bool set = false;
        dev_t device = 0;
        int error = 0;
    };
    struct FailureAt
    {
        QByteArray path;
        int error = 0;
    };

    struct stat Record(Kind kind, int fd)
    {
        struct stat st{};
        ::fstat(fd, &st);
        const std::lock_guard lock(m_lock);
        m_taken.push_back({kind, st.st_dev, st.st_ino});
        return st;
    }

    bool FailingAt(const struct stat &st, const FailureAt &failure)
    {
        const std::lock_guard lock(m_lock);
        struct stat at{};
        if (failure.path.isEmpty() || ::stat(failure.path.constData(), &at) != 0 || at.st_dev != st.st_dev ||
            at.st_ino != st.st_ino)
            return false;
        errno = failure.error;
        return true;
    }

    bool Failing(dev_t device, const Failure &failure)
    {
        const std::lock_guard lock(m_lock);
        if (!failure.set || failure.device != device)
            return false;
        errno = failure.error;
        return true;
    }

    void FailureSet(Failure &failure, dev_t device, int error)
    {
        const std::lock_guard lock(m_lock);
        failure = {true, device, error};
    }

    TDurableCalls m_calls;
    std::mutex m_lock;
    std::vector<Call> m_taken;
    Failure m_dataSyncFailure;
    Failure m_folderSyncFailure;
    FailureAt m_folderSyncFailureAt;
    Failure m_takeBackFailure;
    Failure m_renameRefusal;
    Failure m_linkRefusal;
};
