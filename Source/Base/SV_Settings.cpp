/*
 * Wraps the registry-backed ini store so that each overridden read or write holds the store's
 * recursive mutex, and adds camera records kept as four-digit numbered subkeys under the camera
 * section. Camera lookups scan those subkeys inside a registry snapshot and match the stored ID
 * value. Creation scans again under a cross-process registry lock and takes the number after the
 * largest one seen. Camera operations move the registry's current key to a subkey, and a scope
 * guard reopens the root when they end. TSV_CameraSettings resolves the index on every call and
 * caches one full read; TSV_CameraSettingsWrapper keeps a few properties in fields and writes each
 * change through.
 */
#include "Source/Base/SV_Settings.h"

#include "xuLib/Common/StringExt.h"

#include <QMutexLocker>
#include <QtDebug>

#include <algorithm>
#include <exception>

namespace {

// The stored forms of booleans. BoolWrite and CameraDelete write these texts, and the readers turn
// them back into booleans with StrToBoolean.
const QString TrueText = QStringLiteral("True");
const QString FalseText = QStringLiteral("False");

// Only names of exactly four decimal digits count as cameras, e.g. "0007"; "7" and "00a7" are
// skipped. Other subkeys under the section therefore never show up as cameras or raise the largest
// index.
bool IsCameraKey(const QString &name)
{
    return name.size() == 4 && std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Makes the store's root current again when a camera operation ends, also when it raises.
class RootGuard
{
public:
    explicit RootGuard(TSV_Settings &settings) : m_settings(settings) {}
    // Camera methods leave the registry's current key on a camera subkey; without this the store
    // would stay there after they return or throw. With true the root is created if it is missing.
    ~RootGuard() { m_settings.RegIniFileGet().OpenKey(m_settings.RootKey(), true); }

private:
    TSV_Settings &m_settings;
};

// A scan over the camera subkeys reads one version of the store.
class ScanSnapshot
{
public:
    // Begin and end are paired by scope, so an early return or an exception inside a scan still
    // ends the snapshot.
    explicit ScanSnapshot(TRegistry &registry) : m_registry(registry) { m_registry.SnapshotBegin(); }
    ~ScanSnapshot() { m_registry.SnapshotEnd(); }

private:
    TRegistry &m_registry;
};

} // namespace

// Linear search; with duplicate names the first one in stored order wins.
int TSV_CameraValueList::IndexOf(const QString &name) const
{
    for (int i = 0; i < Count(); ++i) {
        if (Name(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// A missing name and a stored empty value both give an empty string; Contains tells them apart.
QString TSV_CameraValueList::Value(const QString &name) const
{
    const int index = IndexOf(name);
    return index < 0 ? QString() : Value(index);
}

// ---------------------------------------------------------------------------------------------

TSV_Settings::TSV_Settings(const QString &rootKey) : TRegistryIniFile(rootKey)
{
}

// Every override below only takes m_lock around the base call. The mutex is recursive, so a caller
// that already holds it through Lock() can still use these.
QString TSV_Settings::ReadString(const QString &section, const QString &name, const QString &defaultValue)
{
    QMutexLocker locker(&m_lock);
    return TRegistryIniFile::ReadString(section, name, defaultValue);
}

void TSV_Settings::WriteString(const QString &section, const QString &name, const QString &value)
{
    QMutexLocker locker(&m_lock);
    TRegistryIniFile::WriteString(section, name, value);
}

int TSV_Settings::ReadInteger(const QString &section, const QString &name, int defaultValue)
{
    QMutexLocker locker(&m_lock);
    return TRegistryIniFile::ReadInteger(section, name, defaultValue);
}

void TSV_Settings::WriteInteger(const QString &section, const QString &name, int value)
{
    QMutexLocker locker(&m_lock);
    TRegistryIniFile::WriteInteger(section, name, value);
}

double TSV_Settings::ReadDate(const QString &section, const QString &name, double defaultValue)
{
    QMutexLocker locker(&m_lock);
    return TRegistryIniFile::ReadDate(section, name, defaultValue);
}

double TSV_Settings::ReadDateTime(const QString &section, const QString &name, double defaultValue)
{
    QMutexLocker locker(&m_lock);
    return TRegistryIniFile::ReadDateTime(section, name, defaultValue);
}

double TSV_Settings::ReadFloat(const QString &section, const QString &name, double defaultValue)
{
    QMutexLocker locker(&m_lock);
    return TRegistryIniFile::ReadFloat(section, name, defaultValue);
}

double TSV_Settings::ReadTime(const QString &section, const QString &name, double defaultValue)
{
    QMutexLocker locker(&m_lock);
    return TRegistryIniFile::ReadTime(section, name, defaultValue);
}

void TSV_Settings::WriteDate(const QString &section, const QString &name, double value)
{
    QMutexLocker locker(&m_lock);
    TRegistryIniFile::WriteDate(section, name, value);
}

void TSV_Settings::WriteDateTime(const QString &section, const QString &name, double value)
{
    QMutexLocker locker(&m_lock);
    TRegistryIniFile::WriteDateTime(section, name, value);
}

void TSV_Settings::WriteFloat(const QString &section, const QString &name, double value)
{
    QMutexLocker locker(&m_lock);
    TRegistryIniFile::WriteFloat(section, name, value);
}

void TSV_Settings::WriteTime(const QString &section, const QString &name, double value)
{
    QMutexLocker locker(&m_lock);
    TRegistryIniFile::WriteTime(section, name, value);
}

void TSV_Settings::ReadSection(const QString &section, QStringList &names)
{
    QMutexLocker locker(&m_lock);
    TRegistryIniFile::ReadSection(section, names);
}

void TSV_Settings::ReadSections(QStringList &sections)
{
    QMutexLocker locker(&m_lock);
    TRegistryIniFile::ReadSections(sections);
}

void TSV_Settings::ReadSectionValues(const QString &section, QStringList &lines)
{
    QMutexLocker locker(&m_lock);
    TRegistryIniFile::ReadSectionValues(section, lines);
}

void TSV_Settings::EraseSection(const QString &section)
{
    QMutexLocker locker(&m_lock);
    TRegistryIniFile::EraseSection(section);
}

void TSV_Settings::DeleteKey(const QString &section, const QString &name)
{
    QMutexLocker locker(&m_lock);
    TRegistryIniFile::DeleteKey(section, name);
}

QString TSV_Settings::CameraKeyFormat(int index)
{
    // Width and precision 4 pad with zeros, so 7 gives "0007" and 42 gives "0042", which matches
    // IsCameraKey.
    return QString::asprintf("%*.*u", 4, 4, unsigned(index));
}

QString TSV_Settings::CameraKeyPath(int index)
{
    // The path is relative to the root; callers put RootKey() and a backslash in front of it.
    return SV_Camera::Section + u'\\' + CameraKeyFormat(index);
}

QStringList TSV_Settings::CameraKeysGet()
{
    RootGuard guard(*this);
    QStringList keys;
    TRegistry &registry = RegIniFileGet();
    // With false a missing section is not created and the list stays empty.
    if (registry.OpenKey(RootKey() + u'\\' + SV_Camera::Section, false))
        registry.GetKeyNames(keys);
    keys.removeIf([](const QString &key) { return !IsCameraKey(key); });
    return keys;
}

// Returns the index of the first subkey whose ID matches. On a match largest covers only the keys
// seen so far, which is enough because callers use it only when nothing matched.
int TSV_Settings::CameraScan(const QString &identifier, int &largest)
{
    // With no camera keys largest stays -1, so the first camera created gets index 0.
    largest = -1;
    RootGuard guard(*this);
    TRegistry &registry = RegIniFileGet();
    ScanSnapshot snapshot(registry);
    for (const QString &key : CameraKeysGet()) {
        const int index = key.toInt();
        // Keys that fail to open still count toward largest, so their numbers are never handed out
        // again.
        largest = std::max(largest, index);
        if (!registry.OpenKey(RootKey() + u'\\' + SV_Camera::Section + u'\\' + key, false)) {
            qWarning().noquote() << QStringLiteral("Failed to open key for camera ") + key;
            continue;
        }
        // An exact, case-sensitive comparison.
        if (registry.ReadString(SV_Camera::ID) == identifier)
            return index;
    }
    return -1;
}

int TSV_Settings::CameraIndexGet(const QString &identifier, int type, bool create)
{
    QMutexLocker locker(&m_lock);
    int largest = -1;
    // The first scan runs without the cross-process lock, so a lookup of a known camera does not
    // wait for it.
    int index = CameraScan(identifier, largest);
    if (index >= 0 || !create)
        return index;
    // Find-or-create again under the store's camera lock, so two stores or processes adding
    // cameras at once never share an index.
    TRegistryLock allocation(SV_Camera::Section);
    // Another store or process may have added the camera between the first scan and taking the
    // lock.
    index = CameraScan(identifier, largest);
    if (index >= 0)
        return index;
    // Gaps are not reused: with keys 0000, 0001 and 0005, largest is 5 and the new camera gets 6.
    index = largest + 1;
    if (index > SV_Camera::IndexMax)
        throw ESV_Settings(QStringLiteral("Can't add camera \"%1\": camera numbers above %2 are not available")
                               .arg(identifier, QString::number(SV_Camera::IndexMax)));
    RootGuard guard(*this);
    TRegistry &registry = RegIniFileGet();
    registry.OpenKey(RootKey() + u'\\' + CameraKeyPath(index), true);
    registry.WriteString(SV_Camera::ID, identifier);
    // The type is stored as decimal text; the type filter in CameraValuesByKeyRead parses it back.
    registry.WriteString(SV_Camera::Type, QString::number(type));
    return index;
}

bool TSV_Settings::CameraKeyOpen(int index)
{
    QMutexLocker locker(&m_lock);
    // There is no RootGuard here, so the subkey stays current for the caller's direct registry
    // calls.
    return RegIniFileGet().OpenKey(RootKey() + u'\\' + CameraKeyPath(index), true);
}

int TSV_Settings::CameraValuesRead(const QString &identifier, int type, TSV_CameraValueList &list)
{
    QMutexLocker locker(&m_lock);
    // Create is true, so reading the values of an unknown camera registers it and the call always
    // yields an index.
    const int index = CameraIndexGet(identifier, type, true);
    RootGuard guard(*this);
    TRegistry &registry = RegIniFileGet();
    ScanSnapshot snapshot(registry);
    // The list is cleared even when the subkey fails to open, so a failure gives an empty list
    // together with a valid index.
    list.Clear();
    if (registry.OpenKey(RootKey() + u'\\' + CameraKeyPath(index), false)) {
        QStringList names;
        registry.GetValueNames(names);
        for (const QString &name : std::as_const(names))
            list.Add(name, registry.ReadString(name));
    }
    return index;
}

QString TSV_Settings::CameraValueRead(int index, const QString &name)
{
    QMutexLocker locker(&m_lock);
    RootGuard guard(*this);
    TRegistry &registry = RegIniFileGet();
    // With false an unused index creates no subkey.
    if (!registry.OpenKey(RootKey() + u'\\' + CameraKeyPath(index), false))
        return QString();
    return registry.ReadString(name);
}

void TSV_Settings::CameraValueWrite(int index, const QString &name, const QString &text)
{
    QMutexLocker locker(&m_lock);
    RootGuard guard(*this);
    TRegistry &registry = RegIniFileGet();
    // With true, writing to an unused index creates a subkey that has no ID. Later scans count
    // that subkey toward the largest index.
    if (registry.OpenKey(RootKey() + u'\\' + CameraKeyPath(index), true))
        registry.WriteString(name, text);
}

void TSV_Settings::CameraDelete(const QString &identifier, int type)
{
    QMutexLocker locker(&m_lock);
    // Deletion only sets the Deleted value. The subkey and its index stay, so later lookups still
    // find the camera; an unknown identifier is created first.
    CameraValueWrite(CameraIndexGet(identifier, type, true), SV_Camera::Deleted, TrueText);
}

bool TSV_Settings::CameraIsDeleted(const QString &identifier)
{
    QMutexLocker locker(&m_lock);
    // With create false the type argument plays no part, and an unknown camera reads as not
    // deleted.
    const int index = CameraIndexGet(identifier, 0, false);
    return index >= 0 && StrToBoolean(CameraValueRead(index, SV_Camera::Deleted));
}

void TSV_Settings::CameraIDsRead(QStringList &list, const QList<int> &types)
{
    CameraValuesByKeyRead(SV_Camera::ID, list, types);
}

void TSV_Settings::CameraNamesRead(QStringList &list, const QList<int> &types)
{
    CameraValuesByKeyRead(SV_Camera::Name, list, types);
}

void TSV_Settings::CameraValuesByKeyRead(const QString &valueName, QStringList &list, const QList<int> &types)
{
    QMutexLocker locker(&m_lock);
    RootGuard guard(*this);
    TRegistry &registry = RegIniFileGet();
    ScanSnapshot snapshot(registry);
    list.clear();
    for (const QString &key : CameraKeysGet()) {
        if (!registry.OpenKey(RootKey() + u'\\' + SV_Camera::Section + u'\\' + key, false))
            continue;
        // Whenever types is non-empty, a Type that is not a number or lies outside 0 to 7 drops
        // the camera from the list.
        if (!types.isEmpty()) {
            bool ok = false;
            const int type = registry.ReadString(SV_Camera::Type).toInt(&ok);
            if (!ok || type < 0 || type > 7 || !types.contains(type))
                continue;
        }
        // For example "0003=Front door"; a camera without the value gives "0003=".
        list += key + u'=' + registry.ReadString(valueName);
    }
}

// ---------------------------------------------------------------------------------------------

TSV_CameraSettings::TSV_CameraSettings(const QString &identifier, int type, TSV_Settings *settings)
    : m_identifier(identifier), m_type(type), m_settings(settings)
{
}

int TSV_CameraSettings::IndexGet()
{
    // No index is cached, so each call scans the store again.
    return m_settings->CameraIndexGet(m_identifier, m_type, true);
}

const TSV_CameraValueList &TSV_CameraSettings::ValuesGet()
{
    if (!m_values) {
        // The list is filled before it is stored in m_values. If CameraValuesRead throws, m_values
        // stays null and the next call tries again.
        auto values = std::make_unique<TSV_CameraValueList>();
        m_settings->CameraValuesRead(m_identifier, m_type, *values);
        m_values = std::move(values);
    }
    return *m_values;
}

QString TSV_CameraSettings::ValueRead(const QString &name)
{
    return m_settings->CameraValueRead(IndexGet(), name);
}

void TSV_CameraSettings::ValueWrite(const QString &name, const QString &text)
{
    m_settings->CameraValueWrite(IndexGet(), name, text);
}

void TSV_CameraSettings::StringWrite(const QString &name, const QString &text)
{
    ValueWrite(name, text);
}

void TSV_CameraSettings::IntegerWrite(const QString &name, qint64 value)
{
    ValueWrite(name, QString::number(value));
}

void TSV_CameraSettings::BoolWrite(const QString &name, bool value)
{
    ValueWrite(name, value ? TrueText : FalseText);
}

// ---------------------------------------------------------------------------------------------

TSV_CameraSettingsWrapper::TSV_CameraSettingsWrapper(const QString &defaultName, TSV_CameraSettings *cameraSettings)
    : m_defaultName(defaultName), m_cameraSettings(cameraSettings)
{
}

TSV_CameraSettingsWrapper::~TSV_CameraSettingsWrapper() = default;

void TSV_CameraSettingsWrapper::DefaultsLoad()
{
    // Each setter except ActiveSet writes to the store, so loading defaults creates the camera's
    // subkey.
    DeletedSet(false);
    ActiveSet(false);
    LocationSet(QString());
    MotionLogEnabledSet(false);
}

void TSV_CameraSettingsWrapper::Load()
{
    const TSV_CameraValueList &values = m_cameraSettings->ValuesGet();
    {
        const std::lock_guard lock(m_nameLock);
        // Contains is tested so that a stored empty name stays empty instead of falling back to
        // the default name.
        m_name = values.Contains(SV_Camera::Name) ? values.Value(SV_Camera::Name) : m_defaultName;
    }
    m_location = values.Value(SV_Camera::Location);
    // Active is not read from the store; every load marks the camera active.
    m_active = true;
    m_deleted = StrToBoolean(values.Value(SV_Camera::Deleted));
    m_mdlEnabled = StrToBoolean(values.Value(SV_Camera::MDL_Enabled));
}

void TSV_CameraSettingsWrapper::DeletedSet(bool value)
{
    m_deleted = value;
    // The field changes before the store write, so it keeps the new value even when the write
    // throws.
    m_cameraSettings->BoolWrite(SV_Camera::Deleted, value);
}

void TSV_CameraSettingsWrapper::LocationSet(const QString &value)
{
    m_location = value;
    m_cameraSettings->StringWrite(SV_Camera::Location, value);
}

void TSV_CameraSettingsWrapper::MotionLogEnabledSet(bool value)
{
    m_mdlEnabled = value;
    m_cameraSettings->BoolWrite(SV_Camera::MDL_Enabled, value);
}

QString TSV_CameraSettingsWrapper::NameShared() const
{
    const std::lock_guard lock(m_nameLock);
    return m_name;
}

void TSV_CameraSettingsWrapper::NameSet(const QString &value)
{
    {
        // Only the field is guarded; the store write below runs outside the lock, so NameShared
        // callers do not wait on the registry.
        const std::lock_guard lock(m_nameLock);
        m_name = value;
    }
    m_cameraSettings->StringWrite(SV_Camera::Name, value);
}

void TSV_CameraSettingsWrapper::VisibleSet(bool value)
{
    m_visible = value;
    m_cameraSettings->BoolWrite(SV_Camera::Visible, value);
}

// ---------------------------------------------------------------------------------------------

TSV_ConfigurableObject::~TSV_ConfigurableObject() = default;

// The base has no fields, so both hooks do nothing.
void TSV_ConfigurableObject::DefaultsLoad()
{
}

void TSV_ConfigurableObject::Load()
{
}

// ---------------------------------------------------------------------------------------------

int AppFlagsRead(TSV_Settings &settings)
{
    try {
        const int flags = settings.ReadInteger(SV_General::Section, SV_General::AppFlags, SV_General::AppFlagsDefault);
        // A negative stored value reads as the default too, e.g. -1 gives AppFlagsDefault.
        return flags < 0 ? SV_General::AppFlagsDefault : flags;
    } catch (const std::exception &) {
        return SV_General::AppFlagsDefault;
    }
}

void AppFlagsWrite(TSV_Settings &settings, int flags)
{
    settings.WriteInteger(SV_General::Section, SV_General::AppFlags, flags);
}

bool UseSkinRead(const QString &rootKey)
{
    try {
        // A fresh store on the given key is opened just for this read; errors from opening it also
        // give the default.
        TSV_Settings settings(rootKey);
        return settings.ReadBool(SV_General::Section, SV_General::UseSkin, SV_General::UseSkinDefault);
    } catch (const std::exception &) {
        return SV_General::UseSkinDefault;
    }
}

void UseSkinWrite(bool value)
{
    // Uses the default root key; failures are not caught and reach the caller.
    TSV_Settings settings;
    settings.WriteBool(SV_General::Section, SV_General::UseSkin, value);
}

QString AxisURLParamsRead()
{
    try {
        // Errors from opening the store or reading the value both give an empty string.
        TSV_Settings settings;
        return settings.ReadString(SV_General::Section, SV_General::AxisURLParams, QString());
    } catch (const std::exception &) {
        return QString();
    }
}
