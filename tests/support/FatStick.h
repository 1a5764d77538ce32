#pragma once

#include <QString>

#include <sys/types.h>

// A USB stick as the system reaches it through FUSE: a FAT32 file system in a sparse image file
// (mkfs.vfat), mounted read-write by fusefat at a folder of the test's. Such a mount refuses
// permissions (chmod answers ENOSYS) and has neither renames that never replace nor hard links.
// Stop() holds its FUSE daemon (SIGSTOP), as a stick or share that stops answering: every call that
// reaches the file system then sleeps in the kernel until Continue(). Unmounted when it goes (a held
// daemon is let go first): nothing may hold a file open there by then.
//
//   FatStick stick;
//   if (!stick.Unavailable().isEmpty())
//       GTEST_SKIP() << stick.Unavailable().toStdString();
class FatStick
{
public:
    explicit FatStick(int megabytes = 64);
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

private:
    QString m_root;
    pid_t m_daemon = 0;
    bool m_stopped = false;
    QString m_unavailable;
    bool m_mounted = false;
};
