#pragma once

// The store's keys and values in memory, as one version of the file holds them. A path is the list
// of key names below the store's root; key and value names compare case-insensitively and keep the
// spelling they were first stored with. Only keys that hold values are kept: a key exists while it
// or one of its subkeys holds a value. A plain value type: copies are independent.

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

struct TRegistryValue
{
    QString name;
    QVariant value;
};

struct TRegistrySection
{
    QStringList path;
    QMap<QString, TRegistryValue> values;  // by folded name
};

class TRegistryTree
{
public:
    bool KeyExists(const QStringList &path) const;
    // The subkeys of a key that exist, in their stored spelling.
    QStringList KeyNames(const QStringList &path) const;
    QStringList ValueNames(const QStringList &path) const;
    // Null when the value is missing.
    const QVariant *Value(const QStringList &path, const QString &name) const;

    void Set(const QStringList &path, const QString &name, const QVariant &value);
    bool RemoveValue(const QStringList &path, const QString &name);
    // Removes the key with its values and subkeys.
    bool RemoveKey(const QStringList &path);

    // The keys that hold values, ordered by their folded paths (the root's first).
    const QMap<QString, TRegistrySection> &Sections() const { return m_sections; }

private:
    QString StoredKeyName(const QStringList &path, qsizetype depth) const;

    QMap<QString, TRegistrySection> m_sections;  // by folded path
};
