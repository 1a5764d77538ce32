#include "Platform/Registry/Registry.h"

#include "Platform/Registry/RegistryStoreFile.h"

#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QStringDecoder>
#include <QVariant>

#include <cerrno>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Inside QSettings every value name starts with this mark and no key name does, so a value and a
// subkey of the same name never meet (QSettings::remove of a key would take both).
constexpr QChar ValueMark = u'.';

// The store file keeps the kind of each value in its text, as a .reg file does:
//   [Section\Subkey]
//   "Name"="text"  "Count"=dword:0000000c  "Blob"=hex:01,ff  "Time"=double:39156.5
const QString DwordPrefix = QStringLiteral("dword:");
const QString HexPrefix = QStringLiteral("hex:");
const QString DoublePrefix = QStringLiteral("double:");

QString NameEncode(const QString &name, bool key)
{
    QString result;
    result.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c == u'%' || c == u'/' || c == u'\\' || c.unicode() < 0x20 || (key && i == 0 && c == ValueMark))
            result += QString::asprintf("%%%02X", c.unicode());
        else
            result += c;
    }
    return result;
}

QString NameDecode(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        bool ok = false;
        const ushort code = text.at(i) == u'%' ? text.mid(i + 1, 2).toUShort(&ok, 16) : 0;
        if (ok && i + 2 < text.size()) {
            result += QChar(code);
            i += 2;
        } else {
            result += text.at(i);
        }
    }
    return result;
}

QString Quote(const QString &text)
{
    QString result = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': result += QStringLiteral("\\\\"); break;
        case '"': result += QStringLiteral("\\\""); break;
        case '\r': result += QStringLiteral("\\r"); break;
        case '\n': result += QStringLiteral("\\n"); break;
        case '\t': result += QStringLiteral("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                result += QString::asprintf("\\x%02X", c.unicode());
            else
                result += c;
        }
    }
    return result + u'"';
}

// Reads a quoted text starting at line[pos] == '"'; pos ends after the closing quote. closed tells
// whether there was one.
QString Unquote(const QString &line, qsizetype &pos, bool *closed = nullptr)
{
    QString result;
    if (closed)
        *closed = false;
    for (++pos; pos < line.size(); ++pos) {
        QChar c = line.at(pos);
        if (c == u'"') {
            ++pos;
            if (closed)
                *closed = true;
            break;
        }
        if (c == u'\\' && pos + 1 < line.size()) {
            c = line.at(++pos);
            switch (c.unicode()) {
            case 'r': c = u'\r'; break;
            case 'n': c = u'\n'; break;
            case 't': c = u'\t'; break;
            case 'x':
                c = QChar(line.mid(pos + 1, 2).toUShort(nullptr, 16));
                pos += 2;
                break;
            default: break;
            }
        }
        result += c;
    }
    return result;
}

QString ValueText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
        return DwordPrefix + QString::asprintf("%08x", static_cast<quint32>(value.toInt()));
    case QMetaType::QByteArray:
        return HexPrefix + QString::fromLatin1(value.toByteArray().toHex(','));
    case QMetaType::Double:
        return DoublePrefix + QString::number(value.toDouble(), 'g', 17);
    default:
        return Quote(value.toString());
    }
}

bool IsHex(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0x7f || !isxdigit(c.unicode()))
            return false;
    }
    return true;
}

// A value's text as written by ValueText; ok is cleared when the text has a kind's prefix or
// quote but does not parse as that kind.
QVariant ValueParse(const QString &text, bool &ok)
{
    ok = true;
    if (text.startsWith(u'"')) {
        qsizetype pos = 0;
        const QString value = Unquote(text, pos, &ok);
        ok = ok && pos == text.size();
        return value;
    }
    if (text.startsWith(DwordPrefix)) {
        const QStringView digits = QStringView(text).mid(DwordPrefix.size());
        ok = !digits.isEmpty() && digits.size() <= 8 && IsHex(digits);
        return static_cast<int>(digits.toUInt(nullptr, 16));
    }
    if (text.startsWith(HexPrefix)) {
        const QString bytes = text.mid(HexPrefix.size());
        for (const QString &pair : bytes.split(u',', Qt::SkipEmptyParts))
            ok = ok && pair.size() == 2 && IsHex(pair);
        return QByteArray::fromHex(bytes.toLatin1());
    }
    if (text.startsWith(DoublePrefix))
        return text.mid(DoublePrefix.size()).toDouble(&ok);
    // Text written by hand without quotes stays a string.
    return text;
}

// The store file's text as QSettings keys. False when the text is damaged: not UTF-8, a line that
// is neither blank, a ";" comment, a [section] nor a "name"=value, a value that does not parse as
// its kind, or text that yields no value at all.
bool StoreParse(const QByteArray &bytes, QSettings::SettingsMap &map)
{
    map.clear();
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    bool damaged = decoder.hasError() || bytes.contains('\0');
    QString group;
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[')) {
            const qsizetype end = line.lastIndexOf(u']');
            damaged = damaged || end != line.size() - 1;
            group = line.mid(1, end > 0 ? end - 1 : -1).replace(u'\\', u'/');
            continue;
        }
        qsizetype pos = 0;
        bool closed = false;
        const QString name = line.startsWith(u'"') ? Unquote(line, pos, &closed) : QString();
        if (!closed || pos >= line.size() || line.at(pos) != u'=') {
            damaged = true;
            continue;
        }
        bool ok = false;
        const QVariant value = ValueParse(line.mid(pos + 1), ok);
        if (!ok) {
            damaged = true;
            continue;
        }
        const QString key = ValueMark + NameEncode(name, false);
        map.insert(group.isEmpty() ? key : group + u'/' + key, value);
    }
    return !damaged && (map.isEmpty() == text.trimmed().isEmpty());
}

bool StoreRead(QIODevice &device, QSettings::SettingsMap &map)
{
    return StoreParse(device.readAll(), map);
}

QByteArray StoreText(const QSettings::SettingsMap &map)
{
    QMap<QString, QString> sections;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const qsizetype slash = it.key().lastIndexOf(u'/');
        const QString group = slash < 0 ? QString() : it.key().left(slash);
        QString name = it.key().mid(slash + 1);
        if (name.startsWith(ValueMark))
            name.remove(0, 1);
        sections[group] += Quote(NameDecode(name)) + u'=' + ValueText(it.value()) + u'\n';
    }
    QString text;
    for (auto it = sections.cbegin(); it != sections.cend(); ++it) {
        if (!it.key().isEmpty())
            text += u'[' + QString(it.key()).replace(u'/', u'\\') + QStringLiteral("]\n");
        text += it.value() + u'\n';
    }
    return text.toUtf8();
}

bool StoreWrite(QIODevice &device, const QSettings::SettingsMap &map)
{
    const QByteArray bytes = StoreText(map);
    return device.write(bytes) == bytes.size();
}

QSettings::Format StoreFormat()
{
    static const QSettings::Format format = QSettings::registerFormat(QStringLiteral("ini"), StoreRead, StoreWrite,
                                                                      Qt::CaseInsensitive);
    return format;
}

QString SystemText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Modification time in milliseconds (what QSettings compares), -1 when the file is missing.
qint64 ModifiedMs(const QString &fileName)
{
    struct stat info;
    if (::stat(QFile::encodeName(fileName).constData(), &info) != 0)
        return -1;
    return qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
}

// Makes the rename that replaced the store file durable: syncs the folder of the file its name
// finally stands for (the store may be kept as a link). A file system that cannot sync a folder
// (EINVAL) keeps the rename as well as it can.
bool StoreFolderSync(const QString &fileName)
{
    const QString target = QFileInfo(fileName).canonicalFilePath();
    const QByteArray folder = QFile::encodeName(QFileInfo(target.isEmpty() ? fileName : target).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return synced;
}

const QStringList &StoreRootPath()
{
    static const QStringList path = RegistryStoreRoot.split(u'\\', Qt::SkipEmptyParts);
    return path;
}

QString PathText(const QStringList &path)
{
    return u'\\' + path.join(u'\\');
}

// QSettings has no empty group: begin one only below the root.
class GroupScope
{
public:
    GroupScope(QSettings &settings, const QString &group) : m_settings(settings), m_active(!group.isEmpty())
    {
        if (m_active)
            m_settings.beginGroup(group);
    }
    ~GroupScope()
    {
        if (m_active)
            m_settings.endGroup();
    }

private:
    QSettings &m_settings;
    bool m_active;
};

} // namespace

// ---------------------------------------------------------------------------------------------

namespace {

QMutex g_damagedLock;
QStringList g_damagedKept;
// Write locks this thread holds on the store (a second flock of the process would wait forever).
thread_local int t_writeLocks = 0;

struct WriteLockCount
{
    WriteLockCount() { ++t_writeLocks; }
    ~WriteLockCount() { --t_writeLocks; }
};

// Keeps the store file aside when it is damaged, under the write lock.
void DamagedKeep(const QString &fileName)
{
    std::optional<TRegistryLock> lock;
    if (t_writeLocks == 0)
        lock.emplace(QStringLiteral("write"), fileName);
    // Another object or program may have kept it meanwhile: only what is damaged now counts.
    QFile file(fileName);
    QSettings::SettingsMap values;
    if (!file.open(QIODevice::ReadOnly) || StoreParse(file.readAll(), values))
        return;
    file.close();
    // What could be read stays in the store.
    const QString kept = RegistryStoreDamagedKeep(fileName, StoreText(values));
    qWarning("The settings file \"%s\" could not be read; it is kept as \"%s\"", qUtf8Printable(fileName),
             qUtf8Printable(kept));
    QMutexLocker guard(&g_damagedLock);
    g_damagedKept += kept;
}

} // namespace

QStringList RegistryDamagedStoresTake()
{
    QMutexLocker guard(&g_damagedLock);
    return std::exchange(g_damagedKept, QStringList());
}

TRegistry::TRegistry() : m_fileName(StoreFileName())
{
    RegistryStoreFileEnsure(m_fileName);
    Reopen();
    if (m_settings->status() == QSettings::FormatError) {
        DamagedKeep(m_fileName);
        Reopen();
    }
}

TRegistry::~TRegistry() = default;

QString TRegistry::StoreFileName()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Xarn/Kivo.ini");
}

QString TRegistry::CurrentPath() const
{
    return m_path.isEmpty() ? QString() : PathText(m_path);
}

QStringList TRegistry::Resolve(const QString &key) const
{
    QStringList path = key.startsWith(u'\\') ? QStringList() : m_path;
    path += key.split(u'\\', Qt::SkipEmptyParts);
    const QStringList &root = StoreRootPath();
    bool inside = path.size() >= root.size();
    for (qsizetype i = 0; inside && i < root.size(); ++i)
        inside = path.at(i).compare(root.at(i), Qt::CaseInsensitive) == 0;
    if (!inside)
        throw ERegistryException(QStringLiteral("Key \"%1\" is outside the settings store").arg(PathText(path)));
    return path;
}

namespace {

// The stored spelling of a name that equals the given one apart from letter case, else the given one.
QString StoredSpelling(const QStringList &stored, const QString &name)
{
    for (const QString &candidate : stored) {
        if (candidate.compare(name, Qt::CaseInsensitive) == 0)
            return candidate;
    }
    return name;
}

} // namespace

QString TRegistry::GroupOf(const QStringList &path)
{
    QString group;
    for (qsizetype i = StoreRootPath().size(); i < path.size(); ++i) {
        QStringList children;
        {
            GroupScope scope(*m_settings, group);
            children = m_settings->childGroups();
        }
        const QString part = StoredSpelling(children, NameEncode(path.at(i), true));
        group = group.isEmpty() ? part : group + u'/' + part;
    }
    return group;
}

QString TRegistry::ValueKey(const QString &name)
{
    const QString group = GroupOf(Resolve(QString()));
    QStringList names;
    {
        GroupScope scope(*m_settings, group);
        names = m_settings->childKeys();
    }
    const QString key = StoredSpelling(names, ValueMark + NameEncode(name, false));
    return group.isEmpty() ? key : group + u'/' + key;
}

void TRegistry::Reopen()
{
    m_settings = std::make_unique<QSettings>(m_fileName, StoreFormat());
}

void TRegistry::SnapshotBegin()
{
    if (m_snapshotDepth++ == 0)
        m_snapshotRead = false;
}

void TRegistry::SnapshotEnd()
{
    --m_snapshotDepth;
}

void TRegistry::Refresh()
{
    if (m_snapshotDepth > 0 && m_snapshotRead)
        return;
    m_snapshotRead = m_snapshotDepth > 0;
    m_settings->sync();
    if (m_settings->status() == QSettings::FormatError) {
        DamagedKeep(m_fileName);
        Reopen();
        m_settings->sync();
    }
    if (m_settings->status() != QSettings::NoError) {
        Reopen();
        throw ERegistryException(QStringLiteral("Can't read the settings file \"%1\"").arg(m_fileName));
    }
}

void TRegistry::Change(const std::function<void()> &change, const QString &failure)
{
    TRegistryLock lock(QStringLiteral("write"), m_fileName);
    const WriteLockCount counted;
    const qint64 before = ModifiedMs(m_fileName);
    m_snapshotRead = false;
    Refresh();
    change();
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError || !StoreFolderSync(m_fileName)) {
        Reopen();
        throw ERegistryException(failure);
    }
    // Readers notice a new version by its size and its time in milliseconds: a rewrite of the
    // same size within the same clock tick would go unseen, so the time always moves on.
    const qint64 after = ModifiedMs(m_fileName);
    if (before >= 0 && after >= 0 && after <= before) {
        const qint64 next = before + 1;
        const timespec times[2] = {{0, UTIME_OMIT}, {time_t(next / 1000), long(next % 1000) * 1000000}};
        ::utimensat(AT_FDCWD, QFile::encodeName(m_fileName).constData(), times, 0);
    }
    ::chmod(QFile::encodeName(m_fileName).constData(), 0600);
}

bool TRegistry::OpenKey(const QString &key, bool canCreate)
{
    const QStringList path = Resolve(key);
    if (!canCreate && !KeyExists(PathText(path)))
        return false;
    m_path = path;
    return true;
}

void TRegistry::CloseKey()
{
    m_path.clear();
}

bool TRegistry::KeyExists(const QString &key)
{
    Refresh();
    const QString group = GroupOf(Resolve(key));
    if (group.isEmpty())
        return true;
    GroupScope scope(*m_settings, group);
    return !m_settings->allKeys().isEmpty();
}

bool TRegistry::DeleteKey(const QString &key)
{
    const QStringList path = Resolve(key);
    if (path.size() == StoreRootPath().size() || !KeyExists(key))
        return false;
    Change([&] { m_settings->remove(GroupOf(path)); }, QStringLiteral("Failed to delete key '%1'").arg(key));
    return true;
}

void TRegistry::GetKeyNames(QStringList &names)
{
    Refresh();
    const QString group = GroupOf(Resolve(QString()));
    GroupScope scope(*m_settings, group);
    names.clear();
    for (const QString &name : m_settings->childGroups())
        names += NameDecode(name);
}

void TRegistry::GetValueNames(QStringList &names)
{
    Refresh();
    const QString group = GroupOf(Resolve(QString()));
    GroupScope scope(*m_settings, group);
    names.clear();
    for (const QString &name : m_settings->childKeys()) {
        if (name.startsWith(ValueMark))
            names += NameDecode(name.mid(1));
    }
}

bool TRegistry::ValueExists(const QString &name)
{
    Refresh();
    const QString key = ValueKey(name);
    return m_settings->contains(key);
}

TRegDataType TRegistry::GetDataType(const QString &name)
{
    Refresh();
    const QString key = ValueKey(name);
    switch (m_settings->value(key).typeId()) {
    case QMetaType::QString: return TRegDataType::rdString;
    case QMetaType::Int: return TRegDataType::rdInteger;
    case QMetaType::QByteArray: return TRegDataType::rdBinary;
    case QMetaType::Double: return TRegDataType::rdDouble;
    default: return TRegDataType::rdUnknown;
    }
}

bool TRegistry::DeleteValue(const QString &name)
{
    if (!ValueExists(name))
        return false;
    Change([&] { m_settings->remove(ValueKey(name)); }, QStringLiteral("Failed to delete value '%1'").arg(name));
    return true;
}

QVariant TRegistry::Read(const QString &name, int type)
{
    Refresh();
    const QString key = ValueKey(name);
    const QVariant value = m_settings->value(key);
    if (!value.isValid())
        throw ERegistryException(QStringLiteral("Failed to get data for '%1'").arg(name));
    if (value.typeId() != type)
        throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(name));
    return value;
}

void TRegistry::Write(const QString &name, const QVariant &value)
{
    Resolve(QString());
    Change([&] { m_settings->setValue(ValueKey(name), value); }, QStringLiteral("Failed to set data for '%1'").arg(name));
}

QString TRegistry::ReadString(const QString &name)
{
    return ValueExists(name) ? Read(name, QMetaType::QString).toString() : QString();
}

void TRegistry::WriteString(const QString &name, const QString &value)
{
    Write(name, value);
}

int TRegistry::ReadInteger(const QString &name)
{
    return Read(name, QMetaType::Int).toInt();
}

void TRegistry::WriteInteger(const QString &name, int value)
{
    Write(name, value);
}

QByteArray TRegistry::ReadBinaryData(const QString &name)
{
    return Read(name, QMetaType::QByteArray).toByteArray();
}

void TRegistry::WriteBinaryData(const QString &name, const QByteArray &data)
{
    Write(name, data);
}

double TRegistry::ReadFloat(const QString &name)
{
    return Read(name, QMetaType::Double).toDouble();
}

void TRegistry::WriteFloat(const QString &name, double value)
{
    Write(name, value);
}

// ---------------------------------------------------------------------------------------------

TRegistryLock::TRegistryLock(const QString &name, const QString &storeFileName)
{
    const QString fileName = storeFileName + u'.' + name + QStringLiteral(".lock");
    RegistryStoreFolderEnsure(storeFileName);
    m_fd = ::open(QFile::encodeName(fileName).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0)
        throw ERegistryException(QStringLiteral("Can't open the lock file \"%1\": %2").arg(fileName, SystemText()));
    while (::flock(m_fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            const QString text = SystemText();
            ::close(m_fd);
            throw ERegistryException(QStringLiteral("Can't lock \"%1\": %2").arg(fileName, text));
        }
    }
}

TRegistryLock::~TRegistryLock()
{
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
}

// ---------------------------------------------------------------------------------------------

namespace {

// Makes the root current again when an operation on a section ends, also when it raises.
class RootRestore
{
public:
    RootRestore(TRegistry &registry, const QString &root) : m_registry(registry), m_root(root) {}
    ~RootRestore() { m_registry.OpenKey(m_root, true); }

private:
    TRegistry &m_registry;
    const QString &m_root;
};

} // namespace

TRegistryIniFile::TRegistryIniFile(const QString &rootKey) : m_rootKey(rootKey)
{
    m_registry.OpenKey(m_rootKey, true);
}

TRegistryIniFile::~TRegistryIniFile() = default;

bool TRegistryIniFile::SectionOpen(const QString &section, bool create)
{
    return m_registry.OpenKey(section.isEmpty() ? m_rootKey : m_rootKey + u'\\' + section, create);
}

QString TRegistryIniFile::ReadString(const QString &section, const QString &name, const QString &defaultValue)
{
    RootRestore restore(m_registry, m_rootKey);
    if (!SectionOpen(section, false) || !m_registry.ValueExists(name))
        return defaultValue;
    return m_registry.ReadString(name);
}

void TRegistryIniFile::WriteString(const QString &section, const QString &name, const QString &value)
{
    RootRestore restore(m_registry, m_rootKey);
    SectionOpen(section, true);
    m_registry.WriteString(name, value);
}

int TRegistryIniFile::ReadInteger(const QString &section, const QString &name, int defaultValue)
{
    RootRestore restore(m_registry, m_rootKey);
    if (!SectionOpen(section, false))
        return defaultValue;
    switch (m_registry.GetDataType(name)) {
    case TRegDataType::rdUnknown:
        return defaultValue;
    case TRegDataType::rdString: {
        bool ok = false;
        const int value = m_registry.ReadString(name).toInt(&ok, 10);
        return ok ? value : defaultValue;
    }
    default:
        return m_registry.ReadInteger(name);
    }
}

void TRegistryIniFile::WriteInteger(const QString &section, const QString &name, int value)
{
    RootRestore restore(m_registry, m_rootKey);
    SectionOpen(section, true);
    if (m_registry.GetDataType(name) == TRegDataType::rdString)
        m_registry.WriteString(name, QString::number(value));
    else
        m_registry.WriteInteger(name, value);
}

bool TRegistryIniFile::ReadBool(const QString &section, const QString &name, bool defaultValue)
{
    return ReadInteger(section, name, defaultValue ? 1 : 0) != 0;
}

void TRegistryIniFile::WriteBool(const QString &section, const QString &name, bool value)
{
    WriteString(section, name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

double TRegistryIniFile::ReadDouble(const QString &section, const QString &name, double defaultValue)
{
    RootRestore restore(m_registry, m_rootKey);
    if (!SectionOpen(section, false) || !m_registry.ValueExists(name))
        return defaultValue;
    return m_registry.ReadFloat(name);
}

void TRegistryIniFile::WriteDouble(const QString &section, const QString &name, double value)
{
    RootRestore restore(m_registry, m_rootKey);
    SectionOpen(section, true);
    m_registry.WriteFloat(name, value);
}

double TRegistryIniFile::ReadDate(const QString &section, const QString &name, double defaultValue)
{
    return ReadDouble(section, name, defaultValue);
}

double TRegistryIniFile::ReadDateTime(const QString &section, const QString &name, double defaultValue)
{
    return ReadDouble(section, name, defaultValue);
}

double TRegistryIniFile::ReadFloat(const QString &section, const QString &name, double defaultValue)
{
    return ReadDouble(section, name, defaultValue);
}

double TRegistryIniFile::ReadTime(const QString &section, const QString &name, double defaultValue)
{
    return ReadDouble(section, name, defaultValue);
}

void TRegistryIniFile::WriteDate(const QString &section, const QString &name, double value)
{
    WriteDouble(section, name, value);
}

void TRegistryIniFile::WriteDateTime(const QString &section, const QString &name, double value)
{
    WriteDouble(section, name, value);
}

void TRegistryIniFile::WriteFloat(const QString &section, const QString &name, double value)
{
    WriteDouble(section, name, value);
}

void TRegistryIniFile::WriteTime(const QString &section, const QString &name, double value)
{
    WriteDouble(section, name, value);
}

void TRegistryIniFile::ReadSection(const QString &section, QStringList &names)
{
    RootRestore restore(m_registry, m_rootKey);
    names.clear();
    if (SectionOpen(section, false))
        m_registry.GetValueNames(names);
}

void TRegistryIniFile::ReadSections(QStringList &sections)
{
    RootRestore restore(m_registry, m_rootKey);
    SectionOpen(QString(), true);
    m_registry.GetKeyNames(sections);
}

void TRegistryIniFile::ReadSectionValues(const QString &section, QStringList &lines)
{
    RootRestore restore(m_registry, m_rootKey);
    lines.clear();
    if (!SectionOpen(section, false))
        return;
    QStringList names;
    m_registry.GetValueNames(names);
    for (const QString &name : std::as_const(names))
        lines += name + u'=' + m_registry.ReadString(name);
}

void TRegistryIniFile::EraseSection(const QString &section)
{
    RootRestore restore(m_registry, m_rootKey);
    m_registry.DeleteKey(m_rootKey + u'\\' + section);
}

void TRegistryIniFile::DeleteKey(const QString &section, const QString &name)
{
    RootRestore restore(m_registry, m_rootKey);
    if (SectionOpen(section, false))
        m_registry.DeleteValue(name);
}

void TRegistryIniFile::UpdateFile()
{
}

bool TRegistryIniFile::SectionExists(const QString &section)
{
    RootRestore restore(m_registry, m_rootKey);
    return SectionOpen(section, false);
}

bool TRegistryIniFile::ValueExists(const QString &section, const QString &name)
{
    RootRestore restore(m_registry, m_rootKey);
    return SectionOpen(section, false) && m_registry.ValueExists(name);
}
