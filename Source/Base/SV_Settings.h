#pragma once

#include "Platform/Registry/Registry.h"
#include "Source/Base/SV_SettingsKeys.h"

#include <QList>
#include <QPair>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

KIVO_DECLARE_EXCEPTION(ESV_Settings, Exception);

// Name/value pairs in stored order; names compare case-insensitively and a missing name reads empty.
class TSV_CameraValueList
{
public:
    void Clear() { m_items.clear(); }
    void Add(const QString &name, const QString &value) { m_items.append({name, value}); }
    int Count() const { return int(m_items.size()); }
    const QString &Name(int index) const { return m_items.at(index).first; }
    const QString &Value(int index) const { return m_items.at(index).second; }
    int IndexOf(const QString &name) const;
    bool Contains(const QString &name) const { return IndexOf(name) >= 0; }
    QString Value(const QString &name) const;

private:
    QList<QPair<QString, QString>> m_items;
};

// The product's settings store: an ini-file view of the registry key SV_RootKey (the player's build
// passes SV_PlayerRootKey). No singleton: any number of stores may be open on the same key, in this
// and other processes; each serialises its own accesses and sees the others' writes at once.
class TSV_Settings : public TRegistryIniFile
{
public:
    explicit TSV_Settings(const QString &rootKey = SV_RootKey);

    QString ReadString(const QString &section, const QString &name, const QString &defaultValue) override;
    void WriteString(const QString &section, const QString &name, const QString &value) override;
    int ReadInteger(const QString &section, const QString &name, int defaultValue) override;
    void WriteInteger(const QString &section, const QString &name, int value) override;
    double ReadDate(const QString &section, const QString &name, double defaultValue) override;
    double ReadDateTime(const QString &section, const QString &name, double defaultValue) override;
    double ReadFloat(const QString &section, const QString &name, double defaultValue) override;
    double ReadTime(const QString &section, const QString &name, double defaultValue) override;
    void WriteDate(const QString &section, const QString &name, double value) override;
    void WriteDateTime(const QString &section, const QString &name, double value) override;
    void WriteFloat(const QString &section, const QString &name, double value) override;
    void WriteTime(const QString &section, const QString &name, double value) override;
    void ReadSection(const QString &section, QStringList &names) override;
    void ReadSections(QStringList &sections) override;
    void ReadSectionValues(const QString &section, QStringList &lines) override;
    void EraseSection(const QString &section) override;
    void DeleteKey(const QString &section, const QString &name) override;

    // For callers that work on the registry object directly.
    void Lock() { m_lock.lock(); }
    void Unlock() { m_lock.unlock(); }
    TRegistry &RegIniFileGet() { return RegIniFile(); }

    // Index of the camera whose "ID" equals identifier (case-sensitive); -1 when there is none and
    // create is false. With create a missing camera gets the next index after the largest in use,
    // atomically across stores and processes; an index beyond 999 is refused with ESV_Settings.
    int CameraIndexGet(const QString &identifier, int type, bool create);
    static QString CameraKeyFormat(int index);
    static QString CameraKeyPath(int index);
    // Makes the camera's subkey current (the caller makes the root current again).
    bool CameraKeyOpen(int index);
    // Finds or creates the camera and fills list with all its values; returns the index.
    int CameraValuesRead(const QString &identifier, int type, TSV_CameraValueList &list);
    // A value of an unused index reads empty and creates nothing.
    QString CameraValueRead(int index, const QString &name);
    void CameraValueWrite(int index, const QString &name, const QString &text);
    void CameraDelete(const QString &identifier, int type);
    bool CameraIsDeleted(const QString &identifier);
    // One "NNNN=value" line per camera whose "Type" is in types (empty: every camera).
    void CameraIDsRead(QStringList &list, const QList<int> &types);
    void CameraNamesRead(QStringList &list, const QList<int> &types);
    void CameraValuesByKeyRead(const QString &valueName, QStringList &list, const QList<int> &types);

private:
    // The four-digit subkeys of Cameras.
    QStringList CameraKeysGet();
    int CameraScan(const QString &identifier, int &largest);

    QRecursiveMutex m_lock;
};

// The settings of one camera, found or created by its identifier.
class TSV_CameraSettings
{
public:
    TSV_CameraSettings(const QString &identifier, int type, TSV_Settings *settings);

    const QString &Identifier() const { return m_identifier; }
    int Type() const { return m_type; }
    TSV_Settings *Settings() const { return m_settings; }

    // Creates the camera's subkey on first use.
    int IndexGet();
    // All values as read by the first call; later writes leave it as it was.
    const TSV_CameraValueList &ValuesGet();
    // One value, always from the store.
    QString ValueRead(const QString &name);
    void ValueWrite(const QString &name, const QString &text);
    void StringWrite(const QString &name, const QString &text);
    void IntegerWrite(const QString &name, qint64 value);
    // "True" or "False".
    void BoolWrite(const QString &name, bool value);

private:
    QString m_identifier;
    int m_type;
    TSV_Settings *m_settings;
    std::unique_ptr<TSV_CameraValueList> m_values;
};

// The properties every camera has.
class TSV_CameraSettingsWrapper
{
public:
    TSV_CameraSettingsWrapper(const QString &defaultName, TSV_CameraSettings *cameraSettings);
    virtual ~TSV_CameraSettingsWrapper();

    virtual void DefaultsLoad();
    virtual void Load();

    TSV_CameraSettings *CameraSettings() const { return m_cameraSettings; }
    const QString &DefaultName() const { return m_defaultName; }
    bool Active() const { return m_active; }
    void ActiveSet(bool value) { m_active = value; }
    bool Deleted() const { return m_deleted; }
    void DeletedSet(bool value);
    const QString &Location() const { return m_location; }
    void LocationSet(const QString &value);
    bool MDL_Enabled() const { return m_mdlEnabled; }
    void MotionLogEnabledSet(bool value);
    // Main thread; the name is set there only.
    const QString &Name() const { return m_name; }
    // The name, from any thread.
    QString NameShared() const;
    void NameSet(const QString &value);
    bool Visible() const { return m_visible; }
    void VisibleSet(bool value);

private:
    QString m_defaultName;
    TSV_CameraSettings *m_cameraSettings;
    bool m_active = false;
    bool m_deleted = false;
    QString m_location;
    bool m_mdlEnabled = false;
    // Written under the lock, read under it off the main thread.
    mutable std::mutex m_nameLock;
    QString m_name;
    bool m_visible = true;
};

// Base of every object that loads its own section through a store.
class TSV_ConfigurableObject
{
public:
    explicit TSV_ConfigurableObject(TSV_Settings *settings) : m_settings(settings) {}
    virtual ~TSV_ConfigurableObject();

    // Puts the default values into the fields.
    virtual void DefaultsLoad();
    // Reads the fields from the store.
    virtual void Load();

    TSV_Settings *Settings() const { return m_settings; }

private:
    TSV_Settings *m_settings;
};

// Integers used as bit sets ("AppFlags", the camera value "VWFlags").
constexpr int FlagInclude(int flags, int mask) { return flags | mask; }
constexpr int FlagExclude(int flags, int mask) { return flags & ~mask; }
constexpr int FlagSet(int flags, int mask, bool set) { return set ? FlagInclude(flags, mask) : FlagExclude(flags, mask); }
constexpr bool FlagsContain(int flags, int mask) { return (flags & mask) == mask; }
constexpr bool FlagIsSet(int flags, int mask) { return FlagsContain(flags, mask); }

// General\AppFlags of the store's key (the main program's, or the player's own); a value that is
// negative, no number or unreadable reads as the default.
int AppFlagsRead(TSV_Settings &settings);
void AppFlagsWrite(TSV_Settings &settings, int flags);

// General\UseSkin of the store on the key; any failure reads true.
bool UseSkinRead(const QString &rootKey = SV_RootKey);
void UseSkinWrite(bool value);
// General\AxisURLParams; any failure reads empty.
QString AxisURLParamsRead();
