#pragma once

// The screenshot programs' sandbox: HOME and the XDG folders point into a temporary folder, so a
// program's settings and caches never touch the developer's own.

#include <QByteArray>
#include <QTemporaryDir>

inline void ShotsSandboxEnter(const QTemporaryDir &sandbox)
{
    const QByteArray root = sandbox.path().toLocal8Bit();
    qputenv("HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_CACHE_HOME", root + "/cache");
}
