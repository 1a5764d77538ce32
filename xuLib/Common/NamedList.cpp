/*
 * Keeps values unique by name, either in a vector kept sorted by name and searched by binary
 * search, or in an AVL tree that keeps its own order; index-based methods throw when the tree is
 * used. The value is a variant whose kind check, copying and release come from virtual hooks in
 * each subclass: integers and raw pointers are only copied, strings are emptied, and the object
 * list owns and deletes its objects. Every change runs inside an update count; while an outer
 * UpdateBegin is open, array adds are appended unsorted and checked for duplicates through a set
 * of name keys, and the outermost end sorts and calls OnChange. Thread-safe locking uses the
 * tree's lock, so it needs the tree.
 */
#include "xuLib/Common/NamedList.h"

#include "Platform/Runtime/StringCompare.h"
#include "xuLib/Common/StreamerBase.h"

#include <algorithm>
#include <typeinfo>

namespace {

// Each kind is compared directly with value.index(), so it must equal the position of its
// alternative in TNamedListValue.
enum ValueKind : std::size_t { IntegerKind = 0, PointerKind = 1, ObjectKind = 2, StringKind = 3 };

// Comparing as integers gives a total order even for pointers into unrelated objects, where
// comparing the pointers with < is unspecified.
int compareAddresses(const void *a, const void *b)
{
    const auto x = reinterpret_cast<quintptr>(a);
    const auto y = reinterpret_cast<quintptr>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

const void *addressOf(const TNamedListValue &value)
{
    // Object values are read as TStreamableObject pointers and every other kind as void pointers;
    // std::get throws bad_variant_access for an integer or string.
    if (value.index() == ObjectKind)
        return std::get<TStreamableObject *>(value);
    return std::get<void *>(value);
}

} // namespace

// Holds a thread-safe list's lock for one operation.
class TNamedList::ListLock
{
public:
    // Only a thread-safe list locks, and it locks through its tree, which the constructor makes
    // sure exists in that mode.
    explicit ListLock(const TNamedList &list) : m_tree(list.m_threadSafe ? list.m_tree.get() : nullptr)
    {
        if (m_tree)
            m_tree->Lock();
    }
    ~ListLock()
    {
        if (m_tree)
            m_tree->Unlock();
    }
    ListLock(const ListLock &) = delete;
    ListLock &operator=(const ListLock &) = delete;

private:
    TAVLTree *m_tree;
};

// Runs an operation inside its own update; a failing operation leaves the update without an event.
class TNamedList::UpdateScope
{
public:
    explicit UpdateScope(TNamedList &list) : m_list(list) { m_list.UpdateBegin(); }
    // On an exception the destructor still leaves the update, so a batch begun here is sorted and
    // the count drops back, but OnChange does not run.
    ~UpdateScope()
    {
        if (!m_completed)
            m_list.updateLeave(false);
    }
    UpdateScope(const UpdateScope &) = delete;
    UpdateScope &operator=(const UpdateScope &) = delete;
    void complete()
    {
        m_completed = true;
        m_list.UpdateEnd();
    }

private:
    TNamedList &m_list;
    bool m_completed = false;
};

TNamedList::TNamedList(bool caseSensitive, std::optional<TNamedListValue> defaultValue, bool useAVLTree,
                       bool threadSafe)
    : m_caseSensitive(caseSensitive), m_threadSafe(threadSafe), m_default(std::move(defaultValue))
{
    if (threadSafe && !useAVLTree)
        throw ENamedListError(QStringLiteral("Create: ThreadSafeLocking is supported only with AVLTree"));
    if (useAVLTree) {
        TAVLTreeRoutines dataRoutines;
        dataRoutines.Copy = treeDataCopy;
        dataRoutines.Finalize = treeDataFinalize;
        dataRoutines.Initialize = treeDataInitialize;
        // The list passes itself as the routines' context, which the static tree data functions
        // below cast back to reach the virtual value hooks.
        m_tree = std::make_unique<TAVLTree>(AVLTreeStringRoutines(caseSensitive), dataRoutines, threadSafe,
                                            nullptr, this);
    }
}

TNamedList::~TNamedList() = default;

void TNamedList::treeDataInitialize(TAVLTreeValue &item, void *list)
{
    static_cast<TNamedList *>(list)->ValueInitialize(item);
}

void TNamedList::treeDataCopy(const TAVLTreeValue &source, TAVLTreeValue &destination, void *list)
{
    static_cast<TNamedList *>(list)->ValueCopy(source, destination);
}

void TNamedList::treeDataFinalize(TAVLTreeValue &item, void *list)
{
    static_cast<TNamedList *>(list)->ValueFinalize(item);
}

int TNamedList::compareNames(const QString &a, const QString &b) const
{
    return m_caseSensitive ? CompareStr(a, b) : CompareText(a, b);
}

// Folds only ASCII a to z, by subtracting 32 ("abc" becomes "ABC"); the key serves the batch
// duplicate set.
QString TNamedList::nameKey(const QString &name) const
{
    if (m_caseSensitive)
        return name;
    QString key = name;
    for (QChar &c : key) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    }
    return key;
}

void TNamedList::treeIncompatible() const
{
    if (m_tree)
        throw ENamedListError(QStringLiteral("Method is not compatible with AVLTree"));
}

void TNamedList::indexCheck(int index) const
{
    if (index < 0 || index >= int(m_items.size()))
        throw ENamedListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

void TNamedList::ValueKindCheck(const TNamedListValue &value, std::size_t kindIndex) const
{
    if (value.index() != kindIndex)
        throw ENamedListError(QStringLiteral("%1.ValueCopy: value of another kind").arg(ClassName()));
}

// A lower-bound search: index ends at the first name not below the sought one, the insertion point
// on a miss. Example with [A, C, E] and "D": middle 1 (C) moves low to 2, middle 2 (E) moves high
// to 1, giving index 2 and false; for "C" the match sets low to 1 and high to 0, giving index 1
// and true.
bool TNamedList::findInternal(const QString &name, int &index) const
{
    int low = 0;
    int high = int(m_items.size()) - 1;
    bool found = false;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const int result = compareNames(m_items[middle].Name, name);
        if (result < 0) {
            low = middle + 1;
        } else {
            high = middle - 1;
            if (result == 0) {
                found = true;
                low = middle;
            }
        }
    }
    index = low;
    return found;
}

// While a batch is pending the array may be unsorted, so the search is linear then.
int TNamedList::indexOfInternal(const QString &name) const
{
    if (m_sortPending) {
        for (int i = 0; i < int(m_items.size()); ++i) {
            if (compareNames(m_items[i].Name, name) == 0)
                return i;
        }
        return -1;
    }
    int index = 0;
    return findInternal(name, index) ? index : -1;
}

// Grows only when full: by 4 at 8 or less, by 16 at 64 or less, then by a quarter, so 8 becomes
// 12, 12 becomes 28 and 80 becomes 100.
void TNamedList::grow()
{
    if (int(m_items.size()) < m_capacity)
        return;
    const int delta = m_capacity > 64 ? m_capacity / 4 : (m_capacity > 8 ? 16 : 4);
    m_capacity += delta;
    m_items.reserve(m_capacity);
}

// Inside a batch (update count 2 or more) the item is appended and the sort waits for the batch's
// end; the batch still refuses a name that is already there.
int TNamedList::addInternal(const QString &name, const TNamedListValue &value)
{
    if (m_tree) {
        // A tree list keeps no positions, so -1 is returned for the index.
        m_tree->Add(name, value);
        return -1;
    }
    const bool batch = m_updateCount >= 2;
    int index = 0;
    QString key;
    if (batch) {
        // The key set is rebuilt from the items already present only at the first batch add after
        // updateLeave dropped it.
        if (!m_batchNamesValid) {
            m_batchNames.clear();
            for (const TNamedListItem &item : m_items)
                m_batchNames.insert(nameKey(item.Name));
            m_batchNamesValid = true;
        }
        key = nameKey(name);
        if (m_batchNames.contains(key))
            throw ENamedListError(QStringLiteral("AddInternal: Item \"%1\" already exists").arg(name));
        index = int(m_items.size());
    } else if (findInternal(name, index)) {
        throw ENamedListError(QStringLiteral("AddInternal: Item \"%1\" already exists").arg(name));
    }
    TNamedListItem item{name, {}};
    // The value is initialised before the copy and released if the copy raises, for example on a
    // value of another kind, so nothing is left half made.
    ValueInitialize(item.Value);
    try {
        ValueCopy(value, item.Value);
    } catch (...) {
        ValueFinalize(item.Value);
        throw;
    }
    grow();
    m_items.insert(m_items.begin() + index, std::move(item));
    if (batch)
        m_batchNames.insert(key);
    return index;
}

// A replaced value is released, so an owning list frees the object it no longer holds.
void TNamedList::replace(TNamedListValue &stored, const TNamedListValue &value)
{
    TNamedListValue old = stored;
    ValueCopy(value, stored);
    // Releasing only a changed value keeps an object list from deleting the very object it is
    // being given again.
    if (!(old == stored))
        ValueFinalize(old);
}

int TNamedList::Add(const QString &name, const TNamedListValue &value)
{
    // The lock is taken before the update begins, so the update count and the items change under
    // the same lock.
    ListLock lock(*this);
    UpdateScope update(*this);
    const int index = addInternal(name, value);
    update.complete();
    return index;
}

void TNamedList::deleteInternal(int index, bool valueFinalize)
{
    TNamedListItem &item = m_items[index];
    if (valueFinalize)
        ValueFinalize(item.Value);
    // Dropping the key keeps the batch set in step, so a name deleted inside a batch can be added
    // again.
    if (m_batchNamesValid)
        m_batchNames.remove(nameKey(item.Name));
    m_items.erase(m_items.begin() + index);
}

void TNamedList::Delete(int index, bool valueFinalize)
{
    // No lock is needed: only tree lists can be thread-safe, and this method refuses trees.
    treeIncompatible();
    indexCheck(index);
    UpdateScope update(*this);
    deleteInternal(index, valueFinalize);
    update.complete();
}

bool TNamedList::DeleteByName(const QString &name, bool valueFinalize)
{
    ListLock lock(*this);
    UpdateScope update(*this);
    if (m_tree) {
        if (!valueFinalize)
            throw ENamedListError(QStringLiteral("Delete: AValueFinalize can not be False when using AVLTree"));
        m_tree->Delete(name);
    } else {
        const int index = indexOfInternal(name);
        if (index < 0) {
            // A missing name still completes the update, so an outermost call runs OnChange
            // although nothing changed.
            update.complete();
            return false;
        }
        deleteInternal(index, valueFinalize);
    }
    update.complete();
    return true;
}

void TNamedList::ValuesVisit(const std::function<void(TNamedListValue &)> &visit)
{
    if (m_tree) {
        // Values are visited in place, so the visitor changes what is stored; no lock is taken
        // here.
        m_tree->Enumerate(false, [&visit](const TAVLTreeValue &, TAVLTreeValue *data) {
            visit(*data);
            return true;
        });
        return;
    }
    for (TNamedListItem &item : m_items)
        visit(item.Value);
}

// Subclass destructors call this, because once their part is destroyed the base could no longer
// reach their ValueFinalize.
void TNamedList::ItemsFree()
{
    if (m_tree) {
        m_tree->Clear();
        return;
    }
    for (TNamedListItem &item : m_items)
        ValueFinalize(item.Value);
    m_items.clear();
    m_batchNames.clear();
}

void TNamedList::Clear()
{
    ListLock lock(*this);
    UpdateScope update(*this);
    clearInternal();
    update.complete();
}

void TNamedList::clearInternal()
{
    ItemsFree();
    if (!m_tree) {
        // The array memory is given back and the capacity reset, so growth starts again from 4.
        m_items.shrink_to_fit();
        m_capacity = 0;
    }
}

int TNamedList::Count() const
{
    return m_tree ? m_tree->Count() : int(m_items.size());
}

bool TNamedList::Exists(const QString &name) const
{
    if (m_tree)
        return m_tree->Exists(name);
    return indexOfInternal(name) >= 0;
}

int TNamedList::IndexOf(const QString &name) const
{
    treeIncompatible();
    return indexOfInternal(name);
}

bool TNamedList::Find(const QString &name, int &index) const
{
    treeIncompatible();
    // Inside a batch the array may be unsorted and a binary search could miss, so Find refuses; on
    // a miss index is the insertion point.
    if (m_updateCount >= 2)
        throw ENamedListError(QStringLiteral("Find: can't execute during update"));
    return findInternal(name, index);
}

QString TNamedList::NameGet(int index) const
{
    treeIncompatible();
    indexCheck(index);
    return m_items[index].Name;
}

QStringList TNamedList::NamesGet() const
{
    QStringList names;
    if (m_tree) {
        m_tree->Enumerate(false, [&names](const TAVLTreeValue &key, TAVLTreeValue *) {
            names.append(std::get<QString>(key));
            return true;
        });
        return names;
    }
    names.reserve(qsizetype(m_items.size()));
    for (const TNamedListItem &item : m_items)
        names.append(item.Name);
    return names;
}

bool TNamedList::ValueTryGet(const QString &name, TNamedListValue &value) const
{
    ListLock lock(*this);
    if (m_tree) {
        TAVLTreeValue *data = nullptr;
        if (!m_tree->FindP(name, data))
            return false;
        // A copy of the stored value is taken while the lock is held.
        value = *data;
        return true;
    }
    const int index = indexOfInternal(name);
    if (index < 0)
        return false;
    value = m_items[index].Value;
    return true;
}

TNamedListValue TNamedList::ValueGet(const QString &name) const
{
    TNamedListValue value;
    if (ValueTryGet(name, value))
        return value;
    // The default is used only after a failed lookup; without one, a missing name raises.
    if (m_default)
        return *m_default;
    throw ENamedListError(QStringLiteral("Item \"%1\" does not exist").arg(name));
}

void TNamedList::ValueSet(const QString &name, const TNamedListValue &value)
{
    ListLock lock(*this);
    UpdateScope update(*this);
    if (m_tree) {
        TAVLTreeValue *data = nullptr;
        // An existing value is replaced in place; a new name is added, in an array at its sorted
        // place or, in a batch, at the end.
        if (m_tree->FindP(name, data))
            replace(*data, value);
        else
            addInternal(name, value);
    } else {
        const int index = indexOfInternal(name);
        if (index >= 0)
            replace(m_items[index].Value, value);
        else
            addInternal(name, value);
    }
    update.complete();
}

TNamedListValue TNamedList::ValueByIndexGet(int index) const
{
    treeIncompatible();
    indexCheck(index);
    return m_items[index].Value;
}

void TNamedList::ValueByIndexSet(int index, const TNamedListValue &value)
{
    treeIncompatible();
    indexCheck(index);
    // No update is started here, so setting by index never calls OnChange.
    replace(m_items[index].Value, value);
}

void TNamedList::Assign(const TNamedList &source)
{
    if (&source == this)
        return;
    // Equal dynamic types give both lists the same value hooks; the storages may differ, since
    // each item goes through addInternal and ValueCopy.
    if (typeid(source) != typeid(*this))
        throw ENamedListError(QStringLiteral("Assign: Class types are different"));
    ListLock lock(*this);
    UpdateScope update(*this);
    clearInternal();
    if (source.m_tree) {
        source.m_tree->Enumerate(false, [this](const TAVLTreeValue &key, TAVLTreeValue *data) {
            addInternal(std::get<QString>(key), *data);
            return true;
        });
    } else {
        if (!m_tree)
            CapacitySet(int(source.m_items.size()));
        for (const TNamedListItem &item : source.m_items)
            addInternal(item.Name, item.Value);
    }
    update.complete();
}

void TNamedList::CapacitySet(int capacity)
{
    treeIncompatible();
    if (capacity < int(m_items.size()))
        throw ENamedListError(QStringLiteral("CapacitySet: Capacity < Count"));
    m_capacity = capacity;
    m_items.reserve(capacity);
}

void TNamedList::ValueStreamProcessCustomInternal(TStreamerBase &, const QString &, TNamedListValue &)
{
    throw ENotImplemented(ClassName() + QStringLiteral(".ValueStreamProcessCustomInternal"));
}

void TNamedList::StreamProcessCustomInternal(TStreamerBase &streamer)
{
    // The base object's fields come first, then an "Items" element with a Count and one "Item<n>"
    // element per entry holding its Name and Value.
    TStreamableObject::StreamProcessCustomInternal(streamer);
    ListLock lock(*this);
    const QString items = QStringLiteral("Items");
    streamer.ElementBegin(items);
    streamer.ElementEnter(items);
    qint32 count = Count();
    streamer.CountStream(QStringLiteral("Count"), count);
    const auto itemStream = [this, &streamer](int index, QString &name, TNamedListValue &value) {
        const QString element = QStringLiteral("Item") + QString::number(index);
        streamer.ElementBegin(element);
        streamer.ElementEnter(element);
        streamer.StringStream(QStringLiteral("Name"), name, true);
        ValueStreamProcessCustomInternal(streamer, QStringLiteral("Value"), value);
        streamer.ElementLeave();
        streamer.ElementEnd(element);
    };
    if (streamer.IsSaving()) {
        int index = 0;
        if (m_tree) {
            m_tree->Enumerate(false, [&](const TAVLTreeValue &key, TAVLTreeValue *data) {
                QString name = std::get<QString>(key);
                itemStream(index++, name, *data);
                return true;
            });
        } else {
            for (TNamedListItem &item : m_items) {
                QString name = item.Name;
                itemStream(index++, name, item.Value);
            }
        }
    } else {
        // Every item starts with its name's 4-byte length.
        streamer.ItemCountCheck(count, 4);
        // The update keeps the count at 1 or more, so every Add below is a batch add: items are
        // appended and sorted once at the end.
        UpdateScope update(*this);
        clearInternal();
        if (!m_tree)
            CapacitySet(count);
        for (int i = 0; i < count; ++i) {
            QString name;
            TNamedListValue value;
            // TreeDataInitialize gives the temporary to read into: for the object list a new
            // object from the factory, elsewhere the plain initial value.
            TreeDataInitialize(value);
            try {
                itemStream(i, name, value);
                Add(name, value);
            } catch (...) {
                // Not added: the list never owned what the temporary holds.
                ValueFinalize(value);
                throw;
            }
            // Add has copied the value, so the temporary is released; for the object list this
            // does nothing, as the list now holds the object.
            TreeDataFinalize(value);
        }
        update.complete();
    }
    streamer.ElementLeave();
    streamer.ElementEnd(items);
}

void TNamedList::ValuesClear()
{
    throw ENotImplemented(ClassName() + QStringLiteral(".ValuesClear"));
}

int TNamedList::ValueCompare(const TNamedListValue &, const TNamedListValue &) const
{
    throw ENotImplemented(ClassName() + QStringLiteral(".ValueCompare"));
}

void TNamedList::TreeDataFinalize(TNamedListValue &value)
{
    ValueFinalize(value);
}

void TNamedList::TreeDataInitialize(TNamedListValue &value)
{
    ValueInitialize(value);
}

void TNamedList::sortItems()
{
    // std::sort is not stable, which does not matter as names are unique.
    std::sort(m_items.begin(), m_items.end(), [this](const TNamedListItem &a, const TNamedListItem &b) {
        return compareNames(a.Name, b.Name) < 0;
    });
}

void TNamedList::Sort()
{
    if (m_tree)
        throw ENamedListError(QStringLiteral("Sort: when AVLTree is used items are always sorted"));
    sortItems();
}

void TNamedList::UpdateBegin()
{
    // Only the second level marks the sort pending, since a lone operation's own UpdateScope stays
    // at 1.
    ++m_updateCount;
    if (m_updateCount >= 2 && !m_tree)
        m_sortPending = true;
}

void TNamedList::UpdateEnd()
{
    if (m_updateCount == 0)
        throw ENamedListError(QStringLiteral("UpdateEnd: has no coresponding UpdateBegin"));
    updateLeave(true);
}

void TNamedList::updateLeave(bool completed)
{
    // Only the outermost leave sorts, drops the batch key set and, for a completed update, calls
    // OnChange; inner leaves only count down.
    if (--m_updateCount > 0)
        return;
    if (m_sortPending) {
        sortItems();
        m_sortPending = false;
    }
    m_batchNames.clear();
    m_batchNamesValid = false;
    if (completed && OnChange)
        OnChange(this);
}

void TNamedList::Lock()
{
    // These public locks exist only in thread-safe mode, where the tree holds the lock.
    if (!m_threadSafe)
        throw ENamedListError(QStringLiteral("List is created without UseThreadSafeLocking flag"));
    m_tree->Lock();
}

void TNamedList::Unlock()
{
    if (!m_threadSafe)
        throw ENamedListError(QStringLiteral("List is created without UseThreadSafeLocking flag"));
    m_tree->Unlock();
}

// TNamedIntegerList

TNamedIntegerList::TNamedIntegerList(bool caseSensitive, std::optional<qint32> defaultValue, bool useAVLTree,
                                     bool threadSafe)
    : TNamedList(caseSensitive,
                 defaultValue ? std::optional<TNamedListValue>(qint64(*defaultValue)) : std::nullopt, useAVLTree,
                 threadSafe)
{
}

// Called here so that this class's ValueFinalize is the one used while the object is still of this
// type.
TNamedIntegerList::~TNamedIntegerList()
{
    ItemsFree();
}

int TNamedIntegerList::Add(const QString &name, qint32 value)
{
    // Values are stored as qint64 while this interface takes qint32, which every getter casts
    // back.
    return TNamedList::Add(name, qint64(value));
}

qint32 TNamedIntegerList::ValueGet(const QString &name) const
{
    return qint32(std::get<qint64>(TNamedList::ValueGet(name)));
}

void TNamedIntegerList::ValueSet(const QString &name, qint32 value)
{
    TNamedList::ValueSet(name, qint64(value));
}

bool TNamedIntegerList::ValueTryGet(const QString &name, qint32 &value) const
{
    TNamedListValue stored;
    if (!TNamedList::ValueTryGet(name, stored))
        return false;
    value = qint32(std::get<qint64>(stored));
    return true;
}

qint32 TNamedIntegerList::ValueByIndexGet(int index) const
{
    return qint32(std::get<qint64>(TNamedList::ValueByIndexGet(index)));
}

void TNamedIntegerList::ValueByIndexSet(int index, qint32 value)
{
    TNamedList::ValueByIndexSet(index, qint64(value));
}

int TNamedIntegerList::ValueCompare(const TNamedListValue &a, const TNamedListValue &b) const
{
    const qint64 x = std::get<qint64>(a);
    const qint64 y = std::get<qint64>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

void TNamedIntegerList::ValueCopy(const TNamedListValue &source, TNamedListValue &destination)
{
    // Any value other than an integer raises, so the list never holds a mixed kind.
    ValueKindCheck(source, IntegerKind);
    destination = source;
}

void TNamedIntegerList::ValueFinalize(TNamedListValue &)
{
}

void TNamedIntegerList::ValueInitialize(TNamedListValue &value)
{
    value = qint64(0);
}

void TNamedIntegerList::ValueStreamProcessCustomInternal(TStreamerBase &streamer, const QString &name,
                                                         TNamedListValue &value)
{
    qint32 number = qint32(std::get<qint64>(value));
    streamer.IntegerStream(name, number, true, 0);
    value = qint64(number);
}

// TNamedPointerList

TNamedPointerList::TNamedPointerList(bool caseSensitive, std::optional<void *> defaultValue, bool useAVLTree,
                                     bool threadSafe)
    : TNamedPointerList(caseSensitive,
                        defaultValue ? std::optional<TNamedListValue>(*defaultValue) : std::nullopt, useAVLTree,
                        threadSafe, PointerKind)
{
}

// The kind index lets the object list reuse this class while its copies check for object pointers
// instead.
TNamedPointerList::TNamedPointerList(bool caseSensitive, std::optional<TNamedListValue> defaultValue,
                                     bool useAVLTree, bool threadSafe, std::size_t kindIndex)
    : TNamedList(caseSensitive, std::move(defaultValue), useAVLTree, threadSafe), m_kindIndex(kindIndex)
{
}

TNamedPointerList::~TNamedPointerList()
{
    ItemsFree();
}

int TNamedPointerList::Add(const QString &name, void *value)
{
    return TNamedList::Add(name, value);
}

void *TNamedPointerList::ValueGet(const QString &name) const
{
    return std::get<void *>(TNamedList::ValueGet(name));
}

void TNamedPointerList::ValueSet(const QString &name, void *value)
{
    TNamedList::ValueSet(name, value);
}

bool TNamedPointerList::ValueTryGet(const QString &name, void *&value) const
{
    TNamedListValue stored;
    if (!TNamedList::ValueTryGet(name, stored))
        return false;
    value = std::get<void *>(stored);
    return true;
}

void *TNamedPointerList::ValueByIndexGet(int index) const
{
    return std::get<void *>(TNamedList::ValueByIndexGet(index));
}

void TNamedPointerList::ValueByIndexSet(int index, void *value)
{
    TNamedList::ValueByIndexSet(index, value);
}

int TNamedPointerList::ValueCompare(const TNamedListValue &a, const TNamedListValue &b) const
{
    return compareAddresses(addressOf(a), addressOf(b));
}

void TNamedPointerList::ValueCopy(const TNamedListValue &source, TNamedListValue &destination)
{
    ValueKindCheck(source, m_kindIndex);
    destination = source;
}

// Pointers are not owned, so releasing one does nothing.
void TNamedPointerList::ValueFinalize(TNamedListValue &)
{
}

void TNamedPointerList::ValueInitialize(TNamedListValue &value)
{
    value = static_cast<void *>(nullptr);
}

// TNamedObjectList

TNamedObjectList::TNamedObjectList(bool caseSensitive, std::optional<TStreamableObject *> defaultValue,
                                   bool useAVLTree, bool threadSafe)
    : TNamedPointerList(caseSensitive,
                        defaultValue ? std::optional<TNamedListValue>(*defaultValue) : std::nullopt, useAVLTree,
                        threadSafe, ObjectKind)
{
}

TNamedObjectList::~TNamedObjectList()
{
    ItemsFree();
}

int TNamedObjectList::Add(const QString &name, TStreamableObject *value)
{
    return TNamedList::Add(name, value);
}

TStreamableObject *TNamedObjectList::ValueGet(const QString &name) const
{
    return std::get<TStreamableObject *>(TNamedList::ValueGet(name));
}

void TNamedObjectList::ValueSet(const QString &name, TStreamableObject *value)
{
    TNamedList::ValueSet(name, value);
}

bool TNamedObjectList::ValueTryGet(const QString &name, TStreamableObject *&value) const
{
    TNamedListValue stored;
    if (!TNamedList::ValueTryGet(name, stored))
        return false;
    value = std::get<TStreamableObject *>(stored);
    return true;
}

TStreamableObject *TNamedObjectList::ValueByIndexGet(int index) const
{
    return std::get<TStreamableObject *>(TNamedList::ValueByIndexGet(index));
}

void TNamedObjectList::ValueByIndexSet(int index, TStreamableObject *value)
{
    TNamedList::ValueByIndexSet(index, value);
}

void TNamedObjectList::Assign(const TNamedList &source)
{
    if (&source == this)
        return;
    // Releasing a value deletes its object, so sharing pointers would let two lists delete the
    // same object.
    throw ENamedListError(QStringLiteral("Assign: objects owned by a list can not be shared with another list"));
}

void TNamedObjectList::ValueFinalize(TNamedListValue &value)
{
    // The list owns its objects: releasing a value deletes the object and leaves null behind.
    delete std::get<TStreamableObject *>(value);
    value = static_cast<TStreamableObject *>(nullptr);
}

void TNamedObjectList::ValueInitialize(TNamedListValue &value)
{
    value = static_cast<TStreamableObject *>(nullptr);
}

// Loading hands the object to the list through Add, so the temporary must not delete it.
void TNamedObjectList::TreeDataFinalize(TNamedListValue &)
{
}

void TNamedObjectList::TreeDataInitialize(TNamedListValue &value)
{
    // Without a factory, loading reads into a null object pointer.
    value = m_itemFactory ? m_itemFactory() : static_cast<TStreamableObject *>(nullptr);
}

void TNamedObjectList::ValueStreamProcessCustomInternal(TStreamerBase &streamer, const QString &name,
                                                        TNamedListValue &value)
{
    streamer.ObjectStream(name, std::get<TStreamableObject *>(value), true);
}

// TNamedStringList

TNamedStringList::TNamedStringList(bool caseSensitive, const QString &defaultString, bool useAVLTree,
                                   bool threadSafe)
    : TNamedList(caseSensitive,
                 defaultString == NSL_NO_DEFAULT ? std::nullopt : std::optional<TNamedListValue>(defaultString),
                 useAVLTree, threadSafe)
{
}

TNamedStringList::~TNamedStringList()
{
    ItemsFree();
}

int TNamedStringList::Add(const QString &name, const QString &value)
{
    return TNamedList::Add(name, value);
}

QString TNamedStringList::ValueGet(const QString &name) const
{
    return std::get<QString>(TNamedList::ValueGet(name));
}

void TNamedStringList::ValueSet(const QString &name, const QString &value)
{
    TNamedList::ValueSet(name, value);
}

bool TNamedStringList::ValueTryGet(const QString &name, QString &value) const
{
    TNamedListValue stored;
    if (!TNamedList::ValueTryGet(name, stored))
        return false;
    value = std::get<QString>(stored);
    return true;
}

QString TNamedStringList::ValueByIndexGet(int index) const
{
    return std::get<QString>(TNamedList::ValueByIndexGet(index));
}

void TNamedStringList::ValueByIndexSet(int index, const QString &value)
{
    TNamedList::ValueByIndexSet(index, value);
}

void TNamedStringList::ValuesClear()
{
    // Values are emptied in place, with no update and no OnChange.
    ValuesVisit([](TNamedListValue &value) { value = QString(); });
}

int TNamedStringList::ValueCompare(const TNamedListValue &a, const TNamedListValue &b) const
{
    return CompareStr(std::get<QString>(a), std::get<QString>(b));
}

void TNamedStringList::ValueCopy(const TNamedListValue &source, TNamedListValue &destination)
{
    ValueKindCheck(source, StringKind);
    destination = source;
}

void TNamedStringList::ValueFinalize(TNamedListValue &value)
{
    // Releasing a string only empties it.
    value = QString();
}

void TNamedStringList::ValueInitialize(TNamedListValue &value)
{
    value = QString();
}

void TNamedStringList::ValueStreamProcessCustomInternal(TStreamerBase &streamer, const QString &name,
                                                        TNamedListValue &value)
{
    streamer.StringStream(name, std::get<QString>(value), true);
}
