#pragma once

#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <sys/types.h>

// A USB stick as the system reaches it through FUSE: a FAT32 file system in a sparse image file
// (mkfs.vfat), mounted read-write by fusefat at a folder of the test's. Such a mount refuses
// permissions (chmod answers ENOSYS) and has neither renames that never replace nor hard links.
// Stop() holds its FUSE daemon (SIGSTOP), as a stick or share that stops answering: every call that
// reaches the file system then sleeps in the kernel until Continue(). Unmounted when it goes (a held
// daemon is let go first): nothing may hold a file open there by then.
//
// As an exFAT stick (mkfs.exfat, mounted by mount.exfat-fuse through a loop device, so only for
// root), the files it holds can be opened again for writing, which fusefat refuses: a log grows there.
//
//   FatStick stick;
//   if (!stick.Unavailable().isEmpty())
//       GTEST_SKIP() << stick.Unavailable().toStdString();
class FatStick
{
public:
    enum class FileSystem { Fat32, ExFat };

    explicit FatStick(int megabytes = 64, FileSystem fileSystem = FileSystem::Fat32);
    ~FatStick();
    FatStick(const FatStick &) = delete;
    FatStick &operator=(const FatStick &) = delete;

    // Empty once mounted; else why it is not (no /dev/fuse, a tool missing, the mount refused).
    const QString &Unavailable() const { return m_unavailable; }
    // The mounted file system's root folder.
    const QString &Root() const { return m_root; }

    // Holds and lets go the daemon; false when it cannot be found or signalled.
    bool Stop();
    bool Continue();
    // Ends the daemon (SIGKILL), held or not, as a stick pulled out: from then on every call to the
    // file system fails with ENOTCONN. False when it cannot be found or signalled.
    bool Kill();
    // The threads of this process that sleep in a call a FUSE daemon has not answered: on a held
    // stick, the calls it holds (the kernel answers some from its caches without the daemon).
    static int CallsWaiting();
    // Whether the thread of this process (its task id) sleeps in such a call.
    static bool CallWaiting(pid_t thread);

private:
    // The exFAT stick's loop device and its mount; what is unavailable, or empty.
    QString ExFatMount(const QString &image);

    QString m_root;
    // The exFAT stick's, freed when it goes.
    QString m_loopDevice;
    pid_t m_daemon = 0;
    bool m_stopped = false;
    QString m_unavailable;
    bool m_mounted = false;
};

// Holds a stick's daemon from its making until Release or its end, and lets it go after `seconds`
// at the latest from a thread of its own: a fault that leaves the test's own thread sleeping on the
// stick then fails the test instead of hanging it.
class FatStickHold
{
public:
    FatStickHold(FatStick &stick, int seconds);
    ~FatStickHold();
    FatStickHold(const FatStickHold &) = delete;
    FatStickHold &operator=(const FatStickHold &) = delete;

    // Whether the daemon was held.
    bool Held() const { return m_held; }
    // Lets the daemon go now; false when the bound had let it go already.
    bool Release();

private:
    FatStick &m_stick;
    bool m_held;
    std::mutex m_lock;
    std::condition_variable m_released;
    bool m_releasing = false;
    bool m_expired = false;
    std::thread m_watcher;
};
