#pragma once

// A FAT file system in a sparse image file (large enough for Kivo's free-space floor), mounted
// through FUSE (fusefat, read-write) for the life of this object: a USB stick as Kivo meets it, with neither renames that never replace nor links.
// Mounting needs /dev/fuse, the tools (mkfs.vfat of dosfstools, fusefat, fusermount) and the right
// to mount; where one is missing, Path is empty and Reason says what. Unmounted at destruction:
// nothing may hold a file open there by then.

#include <QString>

class FuseFatDisk
{
public:
    explicit FuseFatDisk(int megabytes = 512);
    ~FuseFatDisk();
    FuseFatDisk(const FuseFatDisk &) = delete;
    FuseFatDisk &operator=(const FuseFatDisk &) = delete;

    // The mounted file system's top folder; empty when it could not be mounted.
    const QString &Path() const { return m_path; }
    const QString &Reason() const { return m_reason; }

private:
    QString m_path;
    QString m_reason;
};
