#pragma once

#include <QString>

// A USB stick as the system reaches it through FUSE: a FAT32 file system in a sparse image file
// (mkfs.vfat), mounted read-write by fusefat at a folder of the test's. Such a mount refuses
// permissions (chmod answers ENOSYS) and has neither renames that never replace nor hard links.
// Unmounted when it goes: nothing may hold a file open there by then.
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

private:
    QString m_root;
    QString m_unavailable;
    bool m_mounted = false;
};
