#pragma once

#include "Platform/Registry/RegistryLock.h"
#include "Platform/Runtime/Exception.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QVariant;
class TRegistryTree;
struct TRegistryView;

KIVO_DECLARE_EXCEPTION(ERegistryException, Exception);

// The per-user registry stand-in: one file, $XDG_CONFIG_HOME/Xarn/Kivo.ini (mode 0600), holds the
// tree below RegistryStoreRoot. Keys are sections, names are values; both compare case-insensitively.
// Every write goes to the file at once (outside a TRegistryWriteScope), and every read sees what any
// other object or process wrote. A key exists while it or one of its subkeys holds a value.
// The first read of an object, and the keeping aside of a damaged file, happen under the store's
// write lock; after a damaged file was kept aside (by this or another program) the store is read
// again in full, and a write is made onto what the file holds at that moment, so no program writes
// over values it has not read. Whatever a write function takes reads back the same, or the write
// raises (text that is not valid Unicode).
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
    // The store file of this object.
    const QString &FileName() const { return m_fileName; }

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
    // The path of a key below the store's root; raises for a key outside the store.
    QStringList Resolve(const QString &key) const;
    QStringList KeyPath(const QString &key) const;
    const TRegistryTree &Tree();
    void Refresh();
    QVariant Read(const QString &name, int type);
    void Write(const QString &name, const QVariant &value);
    // Applies a change to the store: at once, onto what the file holds under the store's write
    // lock, or collected by this thread's write scope. Failure raises.
    void Change(const std::function<void(TRegistryTree &)> &change, const QString &failure);

    QString m_fileName;
    QStringList m_path;
    std::shared_ptr<const TRegistryView> m_view;
    int m_snapshotDepth = 0;
    bool m_snapshotRead = false;
};

// Collects the writes this thread makes to the store while it lives and writes them to the file
// in one go when it ends: under the store's write lock, onto what the file then holds. Reads of
// this thread see the store as the scope first read it, with the collected writes; other threads
// and programs see the writes when the scope ends. A write made while this thread holds a TRegistryLock goes through at once, with
// everything collected before it. Scopes nest; the outermost one writes. Outside a scope every
// write is in the file when it returns, so a program that dies loses only what a scope collected.
class TRegistryWriteScope
{
public:
    explicit TRegistryWriteScope(const QString &storeFileName = TRegistry::StoreFileName());
    // Writes what is left; a failure here is logged (call Commit to see it raised).
    ~TRegistryWriteScope();
    TRegistryWriteScope(const TRegistryWriteScope &) = delete;
    TRegistryWriteScope &operator=(const TRegistryWriteScope &) = delete;

    // Writes what was collected so far; raises as a write does.
    void Commit();

private:
    QString m_fileName;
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
    // Writes what this thread's write scope collected for the store (outside a scope every write is
    // in the file already); raises as a write does.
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
