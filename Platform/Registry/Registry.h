#pragma once

#include "Platform/Runtime/Exception.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QSettings;
class QVariant;

KIVO_DECLARE_EXCEPTION(ERegistryException, Exception);

// The per-user registry stand-in: one file, $XDG_CONFIG_HOME/Xarn/Kivo.ini (mode 0600), holds the
// tree below RegistryStoreRoot. Keys are sections, names are values; both compare case-insensitively.
// Every write goes to the file at once, and every read sees what any other object or process wrote.
// A key exists while it or one of its subkeys holds a value.
inline const QString RegistryStoreRoot = QStringLiteral("\\Software\\Xarn\\Kivo");

enum class TRegDataType { rdUnknown, rdString, rdInteger, rdBinary, rdDouble };

class TRegistry
{
public:
    TRegistry();
    ~TRegistry();
    TRegistry(const TRegistry &) = delete;
    TRegistry &operator=(const TRegistry &) = delete;

    // The store file: $XDG_CONFIG_HOME/Xarn/Kivo.ini, with ~/.config when the variable is unset.
    static QString StoreFileName();

    // The current key as an absolute path ("\Software\Xarn\Kivo\General"); empty after CloseKey.
    QString CurrentPath() const;
    // Makes a key current: a path starting with "\" is absolute, any other is relative to the
    // current key. Without canCreate a missing key is not opened (false). A key outside the
    // store raises.
    bool OpenKey(const QString &key, bool canCreate);
    void CloseKey();
    bool KeyExists(const QString &key);
    // Removes the key with all its values and subkeys; false when it did not exist.
    bool DeleteKey(const QString &key);

    // Subkeys and values of the current key.
    void GetKeyNames(QStringList &names);
    void GetValueNames(QStringList &names);
    bool ValueExists(const QString &name);
    TRegDataType GetDataType(const QString &name);
    bool DeleteValue(const QString &name);

    // Between SnapshotBegin and SnapshotEnd (nested in pairs) reads see the version of the file
    // that the first of them found, so a scan over many values reads the file once.
    void SnapshotBegin();
    void SnapshotEnd();

    // Typed values of the current key. A missing string reads empty; other missing values and
    // values of another kind raise.
    QString ReadString(const QString &name);
    void WriteString(const QString &name, const QString &value);
    int ReadInteger(const QString &name);
    void WriteInteger(const QString &name, int value);
    QByteArray ReadBinaryData(const QString &name);
    void WriteBinaryData(const QString &name, const QByteArray &data);
    double ReadFloat(const QString &name);
    void WriteFloat(const QString &name, double value);

private:
    // The QSettings group or key of a path or value name, in the stored spelling.
    QString GroupOf(const QStringList &path);
    QString ValueKey(const QString &name);
    QStringList Resolve(const QString &key) const;
    void Refresh();
    QVariant Read(const QString &name, int type);
    void Write(const QString &name, const QVariant &value);
    // Applies a change and writes the file under the store's write lock; failure raises.
    void Change(const std::function<void()> &change, const QString &failure);
    void Reopen();

    QString m_fileName;
    QStringList m_path;
    std::unique_ptr<QSettings> m_settings;
    int m_snapshotDepth = 0;
    bool m_snapshotRead = false;
};

// Exclusive access to the store across objects, threads and processes, held for the object's
// life: a lock file "<store file>.<name>.lock" locked with flock, so a crashed holder frees it.
class TRegistryLock
{
public:
    explicit TRegistryLock(const QString &name, const QString &storeFileName = TRegistry::StoreFileName());
    ~TRegistryLock();
    TRegistryLock(const TRegistryLock &) = delete;
    TRegistryLock &operator=(const TRegistryLock &) = delete;

private:
    int m_fd = -1;
};

// The ini-file interface over one key of the store: sections are its subkeys, names their values.
// Dates and times are doubles of days since 1899-12-30.
class TRegistryIniFile
{
public:
    explicit TRegistryIniFile(const QString &rootKey);
    virtual ~TRegistryIniFile();
    TRegistryIniFile(const TRegistryIniFile &) = delete;
    TRegistryIniFile &operator=(const TRegistryIniFile &) = delete;

    const QString &RootKey() const { return m_rootKey; }
    // The registry object; its current key is the root between operations.
    TRegistry &RegIniFile() { return m_registry; }

    virtual QString ReadString(const QString &section, const QString &name, const QString &defaultValue);
    virtual void WriteString(const QString &section, const QString &name, const QString &value);
    // A string value is parsed as a decimal integer (no integer: the default); an existing string
    // value is rewritten as decimal text, any other as an integer.
    virtual int ReadInteger(const QString &section, const QString &name, int defaultValue);
    virtual void WriteInteger(const QString &section, const QString &name, int value);
    // Stored as the strings "0" and "1"; read as an integer, non-zero is true.
    virtual bool ReadBool(const QString &section, const QString &name, bool defaultValue);
    virtual void WriteBool(const QString &section, const QString &name, bool value);
    virtual double ReadDate(const QString &section, const QString &name, double defaultValue);
    virtual double ReadDateTime(const QString &section, const QString &name, double defaultValue);
    virtual double ReadFloat(const QString &section, const QString &name, double defaultValue);
    virtual double ReadTime(const QString &section, const QString &name, double defaultValue);
    virtual void WriteDate(const QString &section, const QString &name, double value);
    virtual void WriteDateTime(const QString &section, const QString &name, double value);
    virtual void WriteFloat(const QString &section, const QString &name, double value);
    virtual void WriteTime(const QString &section, const QString &name, double value);
    virtual void ReadSection(const QString &section, QStringList &names);
    virtual void ReadSections(QStringList &sections);
    // One "name=value" line per string value of the section.
    virtual void ReadSectionValues(const QString &section, QStringList &lines);
    virtual void EraseSection(const QString &section);
    virtual void DeleteKey(const QString &section, const QString &name);
    // Every write is in the file already; nothing is pending.
    virtual void UpdateFile();

    bool SectionExists(const QString &section);
    bool ValueExists(const QString &section, const QString &name);

private:
    bool SectionOpen(const QString &section, bool create);
    double ReadDouble(const QString &section, const QString &name, double defaultValue);
    void WriteDouble(const QString &section, const QString &name, double value);

    QString m_rootKey;
    TRegistry m_registry;
};
