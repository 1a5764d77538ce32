#pragma once

// What the registry tests put in the store file and read back: the store file's bytes, the damaged copies kept beside it
// and every string value of the store.

#include "Platform/Registry/Registry.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

// Replaces the store file with exactly these bytes, as another program or an editor would.
inline void StoreFileWrite(const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(TRegistry::StoreFileName()).absolutePath());
    QFile file(TRegistry::StoreFileName());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

inline QByteArray StoreFileRead()
{
    QFile file(TRegistry::StoreFileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QStringList DamagedFilesBesideTheStore()
{
    return QDir(QFileInfo(TRegistry::StoreFileName()).absolutePath())
        .entryList({QStringLiteral("Kivo.ini.damaged-*")}, QDir::Files | QDir::Hidden);
}

// Every string value below a key as "Key\Subkey|Name=text", sorted.
inline QStringList StringValues(TRegistry &registry, const QString &key = RegistryStoreRoot)
{
    QStringList lines;
    if (!registry.OpenKey(key, false))
        return lines;
    QStringList names;
    registry.GetValueNames(names);
    for (const QString &name : std::as_const(names)) {
        if (registry.GetDataType(name) == TRegDataType::rdString)
            lines += key.mid(RegistryStoreRoot.size()) + u'|' + name + u'=' + registry.ReadString(name);
    }
    QStringList subkeys;
    registry.GetKeyNames(subkeys);
    for (const QString &subkey : std::as_const(subkeys))
        lines += StringValues(registry, key + u'\\' + subkey);
    lines.sort();
    return lines;
}
