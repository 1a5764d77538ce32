/*
 * Keeps key/value settings in one text file, addressed by backslash paths that must lie under
 * RegistryStoreRoot. Reads use an immutable TRegistryView that all objects in the process share,
 * reused while its file version is current. A write applies TreeChange functions to a fresh copy
 * of the file's tree under TRegistryWriteLock, then writes the whole text back.
 * TRegistryWriteScope collects one thread's changes per store and writes them when the outermost
 * scope ends or Commit is called. TRegistryIniFile maps sections to subkeys of a root key and
 * makes the root current again after each call.
 */
#include "Platform/Registry/Registry.h"

#include "Platform/Registry/RegistryName.h"
#include "Platform/Registry/RegistryStoreFile.h"
#include "Platform/Registry/RegistryText.h"
#include "Platform/Registry/RegistryTree.h"

#include <QDir>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QVariant>

#include <vector>

// One version of the store as reads see it: the file version it was read from or written to, and
// its values (with what a write scope collected on top of them).
struct TRegistryView
{
    // The file version behind the view; its IsCurrent decides whether the view may be reused.
    std::shared_ptr<const TRegistryStoreVersion> file;
    TRegistryTree tree;
};

namespace {

using TreeChange = std::function<void(TRegistryTree &)>;

// The store root split into key names once; Resolve checks every path against it.
const QStringList &StoreRootPath()
{
    static const QStringList path = RegistryStoreRoot.split(u'\\', Qt::SkipEmptyParts);
    return path;
}

QString PathText(const QStringList &path)
{
    // Builds an absolute key text: {"A","B"} gives "\A\B".
    return u'\\' + path.join(u'\\');
}

// The latest version of the store this process read or wrote, shared by its objects. One store is
// remembered: a version keeps its file open.
QMutex g_viewLock;
QString g_viewFileName;
std::shared_ptr<const TRegistryView> g_view;

QMutex g_damagedLock;
QStringList g_damagedKept;

std::shared_ptr<const TRegistryView> ViewRemembered(const QString &fileName)
{
    QMutexLocker guard(&g_viewLock);
    // Null for another file name, so one store's view never answers for another.
    return g_viewFileName == fileName ? g_view : nullptr;
}

void ViewRemember(const QString &fileName, const std::shared_ptr<const TRegistryView> &view)
{
    QMutexLocker guard(&g_viewLock);
    g_viewFileName = fileName;
    g_view = view;
}

// The store as its file holds it now. A damaged file is read again under the write lock and, when
// it is still damaged, kept aside with what could be read put in its place; then the file is read
// again in full, since that is what every program now writes onto.
std::shared_ptr<const TRegistryView> ViewRead(const QString &fileName)
{
    // The remembered view is reused while its file version is still current; otherwise the file is
    // read anew.
    if (std::shared_ptr<const TRegistryView> remembered = ViewRemembered(fileName); remembered && remembered->file->IsCurrent())
        return remembered;
    auto view = std::make_shared<TRegistryView>();
    QByteArray bytes;
    view->file = TRegistryStoreVersion::Read(fileName, bytes);
    if (!RegistryTextParse(bytes, view->tree)) {
        // A failed parse is acted on only under the write lock. Without the lock, this call takes
        // it and reads again, so the damage is judged after any writer has finished. The nested
        // call already holds the lock, so it goes only one level deep.
        if (!TRegistryWriteLock::Held(fileName)) {
            const TRegistryWriteLock lock(fileName);
            return ViewRead(fileName);
        }
        // Passed the text of what did parse; returns the kept copy's name, which
        // RegistryDamagedStoresTake later hands out.
        const QString kept = RegistryStoreDamagedKeep(fileName, RegistryTextMake(view->tree));
        qWarning("The settings file \"%s\" could not be read; it is kept as \"%s\"", qUtf8Printable(fileName),
                 qUtf8Printable(kept));
        {
            QMutexLocker guard(&g_damagedLock);
            g_damagedKept += kept;
        }
        view = std::make_shared<TRegistryView>();
        view->file = TRegistryStoreVersion::Read(fileName, bytes);
        // The parse result is not checked again here.
        RegistryTextParse(bytes, view->tree);
    }
    ViewRemember(fileName, view);
    return view;
}

// Under the write lock: applies the changes onto what the file holds and writes it.
std::shared_ptr<const TRegistryView> ChangesWrite(const QString &fileName, const std::vector<TreeChange> &changes)
{
    // The lock spans the read and the write. Changes are replayed onto what the file holds now,
    // not onto this thread's older view, so another program's newer values are not overwritten.
    const TRegistryWriteLock lock(fileName);
    auto view = std::make_shared<TRegistryView>();
    view->tree = ViewRead(fileName)->tree;
    for (const TreeChange &change : changes)
        change(view->tree);
    view->file = TRegistryStoreVersion::Write(fileName, RegistryTextMake(view->tree));
    // Remembered, so later reads in this process skip the file while this version stays current.
    ViewRemember(fileName, view);
    return view;
}

// What the write scopes of this thread collected for one store.
struct ScopeState
{
    // How many TRegistryWriteScope objects of this thread are open on the store; at 0 the entry is
    // removed.
    int depth = 0;
    // The view with the collected changes applied; reads inside the scope see it.
    std::shared_ptr<const TRegistryView> view;  // null until the first read or write
    // Kept as functions so they can be replayed onto the file's then-current tree at commit.
    std::vector<TreeChange> changes;
};

// Per thread, so one thread's scope never collects another thread's writes.
thread_local QHash<QString, ScopeState> t_scopes;

ScopeState *ScopeOf(const QString &fileName)
{
    const auto it = t_scopes.find(fileName);
    return it == t_scopes.end() ? nullptr : &it.value();
}

void ScopeCommit(const QString &fileName)
{
    ScopeState *scope = ScopeOf(fileName);
    if (scope == nullptr || scope->changes.empty())
        return;
    // After writing, the scope's view is the written version, and the emptied list makes a
    // repeated commit do nothing.
    scope->view = ChangesWrite(fileName, scope->changes);
    scope->changes.clear();
}

// ScopeCommit on a caller's request: the failure says what was lost.
void ScopeCommitRequested(const QString &fileName)
{
    try {
        ScopeCommit(fileName);
    } catch (const ERegistryException &e) {
        throw ERegistryException(QStringLiteral("Failed to save the settings: ") + e.message());
    }
}

} // namespace

QStringList RegistryDamagedStoresTake()
{
    QMutexLocker guard(&g_damagedLock);
    // Hands out the list and empties it, so each kept file is reported once.
    return std::exchange(g_damagedKept, QStringList());
}

TRegistry::TRegistry() : m_fileName(StoreFileName())
{
    RegistryStoreFileEnsure(m_fileName);
    // The first read runs under the write lock, so a damaged file is dealt with at once instead of
    // after retaking the lock.
    const TRegistryWriteLock lock(m_fileName);
    Refresh();
}

TRegistry::~TRegistry() = default;

QString TRegistry::StoreFileName()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME is used only when set and absolute; otherwise ~/.config.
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
    // A key that starts with a backslash is absolute; any other key is relative to the open key.
    QStringList path = key.startsWith(u'\\') ? QStringList() : m_path;
    path += key.split(u'\\', Qt::SkipEmptyParts);
    const QStringList &root = StoreRootPath();
    // Case-insensitive prefix check: with root "\A\B", "\a\b\C" passes but "\A" raises.
    bool inside = path.size() >= root.size();
    for (qsizetype i = 0; inside && i < root.size(); ++i)
        inside = path.at(i).compare(root.at(i), Qt::CaseInsensitive) == 0;
    if (!inside)
        throw ERegistryException(QStringLiteral("Key \"%1\" is outside the settings store").arg(PathText(path)));
    return path;
}

QStringList TRegistry::KeyPath(const QString &key) const
{
    // The path inside the tree; empty means the store root itself.
    return Resolve(key).mid(StoreRootPath().size());
}

void TRegistry::SnapshotBegin()
{
    // Only the outermost SnapshotBegin clears the flag, so the first Refresh inside reads and
    // later ones keep that view.
    if (m_snapshotDepth++ == 0)
        m_snapshotRead = false;
}

void TRegistry::SnapshotEnd()
{
    --m_snapshotDepth;
}

void TRegistry::Refresh()
{
    // Inside a snapshot, one read fixes the view, so a run of reads sees one version of the store.
    if (m_snapshotDepth > 0 && m_snapshotRead)
        return;
    m_snapshotRead = m_snapshotDepth > 0;
    // Inside a write scope, reads see the scope's view, uncommitted changes included.
    if (ScopeState *scope = ScopeOf(m_fileName)) {
        if (!scope->view)
            scope->view = ViewRead(m_fileName);
        m_view = scope->view;
        return;
    }
    m_view = ViewRead(m_fileName);
}

const TRegistryTree &TRegistry::Tree()
{
    Refresh();
    return m_view->tree;
}

void TRegistry::Change(const TreeChange &change, const QString &failure)
{
    try {
        ScopeState *scope = ScopeOf(m_fileName);
        // With no other TRegistryLock held, the change is applied to a copy and queued. With one
        // held, it is queued and written at once.
        if (scope && TRegistryLock::OtherLocksHeld() == 0) {
            if (!scope->view)
                scope->view = ViewRead(m_fileName);
            // Copied because views are shared and const; changing this one would alter what other
            // objects read.
            auto view = std::make_shared<TRegistryView>(*scope->view);
            change(view->tree);
            scope->changes.push_back(change);
            scope->view = view;
        } else if (scope) {
            scope->changes.push_back(change);
            try {
                ScopeCommit(m_fileName);
            } catch (const ERegistryException &) {
                // Only the failed change is dropped, so it is not retried when the scope ends;
                // earlier queued changes stay.
                scope->changes.pop_back();
                throw;
            }
        } else {
            ChangesWrite(m_fileName, {change});
        }
    } catch (const ERegistryException &e) {
        throw ERegistryException(failure + QStringLiteral(": ") + e.message());
    }
    // Cleared so that the following Refresh loads the new version, even inside a snapshot.
    m_snapshotRead = false;
    Refresh();
}

bool TRegistry::OpenKey(const QString &key, bool canCreate)
{
    const QStringList path = Resolve(key);
    // canCreate only skips the existence check; nothing is written here.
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
    const QStringList path = KeyPath(key);
    // An empty path is the store root, which always counts as existing.
    return path.isEmpty() || Tree().KeyExists(path);
}

bool TRegistry::DeleteKey(const QString &key)
{
    const QStringList path = KeyPath(key);
    // The store root itself is never deleted.
    if (path.isEmpty() || !KeyExists(key))
        return false;
    Change([path](TRegistryTree &tree) { tree.RemoveKey(path); },
           QStringLiteral("Failed to delete key '%1'").arg(key));
    return true;
}

void TRegistry::GetKeyNames(QStringList &names)
{
    const QStringList path = KeyPath(QString());
    names = Tree().KeyNames(path);
}

void TRegistry::GetValueNames(QStringList &names)
{
    const QStringList path = KeyPath(QString());
    names = Tree().ValueNames(path);
}

bool TRegistry::ValueExists(const QString &name)
{
    const QStringList path = KeyPath(QString());
    return Tree().Value(path, name) != nullptr;
}

TRegDataType TRegistry::GetDataType(const QString &name)
{
    const QStringList path = KeyPath(QString());
    const QVariant *value = Tree().Value(path, name);
    // A missing value, or any type other than these four, gives rdUnknown.
    switch (value ? value->typeId() : QMetaType::UnknownType) {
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
    const QStringList path = KeyPath(QString());
    Change([path, name](TRegistryTree &tree) { tree.RemoveValue(path, name); },
           QStringLiteral("Failed to delete value '%1'").arg(name));
    return true;
}

QVariant TRegistry::Read(const QString &name, int type)
{
    const QStringList path = KeyPath(QString());
    const QVariant *value = Tree().Value(path, name);
    if (!value)
        throw ERegistryException(QStringLiteral("Failed to get data for '%1'").arg(name));
    // The stored type must match exactly: a number kept as text raises for ReadInteger.
    if (value->typeId() != type)
        throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(name));
    return *value;
}

void TRegistry::Write(const QString &name, const QVariant &value)
{
    const QStringList path = KeyPath(QString());
    const QString failure = QStringLiteral("Failed to set data for '%1'").arg(name);
    try {
        // Every key name, the value name and any text are checked before anything is changed, so
        // bad text fails with a message naming the part at fault.
        for (const QString &key : path)
            RegistryTextCheck(key, QStringLiteral("the key name '%1'").arg(key));
        RegistryTextCheck(name, QStringLiteral("the value name '%1'").arg(name));
        if (value.typeId() == QMetaType::QString)
            RegistryTextCheck(value.toString(), QStringLiteral("the text of '%1'").arg(name));
    } catch (const ERegistryException &e) {
        throw ERegistryException(failure + QStringLiteral(": ") + e.message());
    }
    Change([path, name, value](TRegistryTree &tree) { tree.Set(path, name, value); }, failure);
}

QString TRegistry::ReadString(const QString &name)
{
    // A missing value gives an empty string instead of raising; a value of another type still
    // raises.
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

TRegistryWriteScope::TRegistryWriteScope(const QString &storeFileName) : m_fileName(storeFileName)
{
    // operator[] creates the entry when the first scope opens.
    ++t_scopes[m_fileName].depth;
}

TRegistryWriteScope::~TRegistryWriteScope()
{
    // Only the outermost scope writes. A failure is logged, not raised, since raising from a
    // destructor would end the program.
    if (t_scopes[m_fileName].depth == 1) {
        try {
            ScopeCommit(m_fileName);
        } catch (const ERegistryException &e) {
            qWarning("%s", qUtf8Printable(e.message()));
        }
    }
    // Removing the entry drops any changes a failed commit left unwritten.
    if (--t_scopes[m_fileName].depth == 0)
        t_scopes.remove(m_fileName);
}

void TRegistryWriteScope::Commit()
{
    ScopeCommitRequested(m_fileName);
}

// ---------------------------------------------------------------------------------------------

namespace {

// Makes the root current again when an operation on a section ends, also when it raises.
class RootRestore
{
public:
    RootRestore(TRegistry &registry, const QString &root) : m_registry(registry), m_root(root) {}
    // OpenKey with canCreate true does no existence check.
    ~RootRestore() { m_registry.OpenKey(m_root, true); }

private:
    TRegistry &m_registry;
    // A reference: the owner's string must outlive this object.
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
    // An empty section means the root key itself.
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
    // Text is read as decimal ("42" gives 42, "4x" the default). Binary and double values reach
    // ReadInteger, which raises for them.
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
    // A value stored as text stays text, so the stored type does not change.
    if (m_registry.GetDataType(name) == TRegDataType::rdString)
        m_registry.WriteString(name, QString::number(value));
    else
        m_registry.WriteInteger(name, value);
}

bool TRegistryIniFile::ReadBool(const QString &section, const QString &name, bool defaultValue)
{
    // Any nonzero integer reads as true.
    return ReadInteger(section, name, defaultValue ? 1 : 0) != 0;
}

void TRegistryIniFile::WriteBool(const QString &section, const QString &name, bool value)
{
    // Written as text; ReadInteger reads it back through its text branch.
    WriteString(section, name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

double TRegistryIniFile::ReadDouble(const QString &section, const QString &name, double defaultValue)
{
    RootRestore restore(m_registry, m_rootKey);
    // ReadFloat raises when the value exists but is not a double.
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
    // ReadString raises for any value that is not text.
    for (const QString &name : std::as_const(names))
        lines += name + u'=' + m_registry.ReadString(name);
}

void TRegistryIniFile::EraseSection(const QString &section)
{
    RootRestore restore(m_registry, m_rootKey);
    // A missing section makes DeleteKey return false; nothing is written.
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
    // Writes what this thread's scope has collected for the store; outside a scope, nothing is
    // written.
    ScopeCommitRequested(m_registry.FileName());
}

bool TRegistryIniFile::SectionExists(const QString &section)
{
    RootRestore restore(m_registry, m_rootKey);
    // Only checks existence; nothing is created.
    return SectionOpen(section, false);
}

bool TRegistryIniFile::ValueExists(const QString &section, const QString &name)
{
    RootRestore restore(m_registry, m_rootKey);
    return SectionOpen(section, false) && m_registry.ValueExists(name);
}
