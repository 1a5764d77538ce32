#pragma once

// Which mounted file system a path lies on, found from the mount table alone: nothing on the path's
// own disk is asked (a disk that does not answer holds no caller here). Symbolic links in the path are
// not followed, so a path reached through a link counts as lying where its name says.

#include <QByteArray>
#include <QString>

// The mount point of the file system the absolute path lies on, by the table in the format of
// /proc/self/mountinfo: the longest mount point that is the path or one of its parents; "/" when none
// is. A relative path is taken from the current folder.
QString MountPointFind(const QString &path, const QByteArray &mountInfo);
// The same by this process's mount table; reading it asks no disk.
QString MountPointOf(const QString &path);
