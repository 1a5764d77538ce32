#include "xuLib/Common/MountPoints.h"

#include <QDir>

#include <gtest/gtest.h>

// A path lies on the longest mount point that is the path or one of its parents, by name alone.
TEST(MountPoints, APathLiesOnTheDeepestMountPointAboveIt)
{
    const QByteArray table = "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
                             "1 0 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
                             "40 1 8:17 / /media/stick rw - fuseblk /dev/sdb1 rw\n"
                             "41 1 8:33 / /media/stick\\040two rw - exfat /dev/sdc1 rw\n"
                             "damaged line\n";
    const struct
    {
        const char *path;
        const char *mountPoint;
    } cases[] = {
        {"/media/stick", "/media/stick"},
        {"/media/stick/Snapshots/", "/media/stick"},
        {"/media/stick/../stick/Snapshots", "/media/stick"},
        {"/media/sticky/Snapshots", "/"},
        {"/media/stick two/Footage", "/media/stick two"},
        {"/proc/self", "/proc"},
        {"/home/user", "/"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MountPointFind(QString::fromUtf8(c.path), table), QString::fromUtf8(c.mountPoint)) << c.path;
    EXPECT_EQ(MountPointFind(QStringLiteral("/media/stick"), QByteArray()), QStringLiteral("/"));
}

// This process's own table knows the folders it runs in; /proc is a file system of its own.
TEST(MountPoints, TheProcessTableIsRead)
{
    EXPECT_EQ(MountPointOf(QStringLiteral("/proc/self/status")), QStringLiteral("/proc"));
    EXPECT_TRUE(QDir::current().absolutePath().startsWith(MountPointOf(QStringLiteral("."))));
}
