#pragma once

#include "xuLib/Common/AVLTree.h"
#include "xuLib/Common/SysUtilsExt.h"
#include "xuLib/Common/StreamableObject.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ENamedListError : public ECustomException
{
public:
    explicit ENamedListError(const QString &message) : ECustomException(message, -1) {}
    QString className() const override { return QStringLiteral("ENamedListError"); }
};

// The value of one item; its kind is fixed by the list (integer, address, object or string).
using TNamedListValue = TAVLTreeValue;

struct TNamedListItem
{
    QString Name;
    TNamedListValue Value;
};

// A name-keyed map, always sorted by name (ordinal or ASCII case-insensitive), held in an array or,
// when created so, in a TAVLTree; only a tree-backed list can be made thread-safe. Names are unique.
// Between UpdateBegin and UpdateEnd items are appended and sorted once at the end.
class TNamedList : public TStreamableObject
{
public:
    using TChangeEvent = std::function<void(TNamedList *sender)>;

    TNamedList(bool caseSensitive, std::optional<TNamedListValue> defaultValue, bool useAVLTree, bool threadSafe);
    ~TNamedList() override;
    TNamedList(const TNamedList &) = delete;
    TNamedList &operator=(const TNamedList &) = delete;

    QString ClassName() const override = 0;

    // Index of the new item, -1 in a tree-backed list.
    int Add(const QString &name, const TNamedListValue &value);
    void Delete(int index, bool valueFinalize = true);
    bool DeleteByName(const QString &name, bool valueFinalize = true);
    void Clear();
    int Count() const;
    bool Exists(const QString &name) const;
    int IndexOf(const QString &name) const;
    // Whether the name is there, and the index where it is or would be inserted.
    bool Find(const QString &name, int &index) const;
    QString NameGet(int index) const;
    QStringList NamesGet() const;

    TNamedListValue ValueGet(const QString &name) const;
    void ValueSet(const QString &name, const TNamedListValue &value);
    bool ValueTryGet(const QString &name, TNamedListValue &value) const;
    TNamedListValue ValueByIndexGet(int index) const;
    void ValueByIndexSet(int index, const TNamedListValue &value);

    virtual void Assign(const TNamedList &source);
    virtual void CapacitySet(int capacity);
    int Capacity() const { return m_capacity; }
    virtual void ValuesClear();
    void Sort();
    void UpdateBegin();
    void UpdateEnd();
    void Lock();
    void Unlock();

    bool CaseSensitive() const { return m_caseSensitive; }
    bool UsesAVLTree() const { return m_tree != nullptr; }
    bool ThreadSafe() const { return m_threadSafe; }

    TChangeEvent OnChange;

    virtual int ValueCompare(const TNamedListValue &a, const TNamedListValue &b) const;
    virtual void ValueCopy(const TNamedListValue &source, TNamedListValue &destination) = 0;
    virtual void ValueFinalize(TNamedListValue &value) = 0;
    virtual void ValueInitialize(TNamedListValue &value) = 0;
    // The temporary a loader reads one value into.
    virtual void TreeDataFinalize(TNamedListValue &value);
    virtual void TreeDataInitialize(TNamedListValue &value);

    // Streams one value under the name; the base raises ENotImplemented.
    virtual void ValueStreamProcessCustomInternal(TStreamerBase &streamer, const QString &name,
                                                  TNamedListValue &value);

protected:
    // The items: their count, then each name and value. Loading replaces the content.
    void StreamProcessCustomInternal(TStreamerBase &streamer) override;
    // Frees every item without events; each kind's destructor calls it while its value routines
    // are still its own.
    void ItemsFree();
    // Raises a clear error when a value of another kind is handed in.
    void ValueKindCheck(const TNamedListValue &value, std::size_t kindIndex) const;
    // Visits every stored value in name order.
    void ValuesVisit(const std::function<void(TNamedListValue &)> &visit);

private:
    class ListLock;
    class UpdateScope;

    int compareNames(const QString &a, const QString &b) const;
    QString nameKey(const QString &name) const;
    bool findInternal(const QString &name, int &index) const;
    int indexOfInternal(const QString &name) const;
    int addInternal(const QString &name, const TNamedListValue &value);
    void deleteInternal(int index, bool valueFinalize);
    void clearInternal();
    void replace(TNamedListValue &stored, const TNamedListValue &value);
    void grow();
    void indexCheck(int index) const;
    void treeIncompatible() const;
    void sortItems();
    void updateLeave(bool completed);

    static void treeDataInitialize(TAVLTreeValue &item, void *list);
    static void treeDataCopy(const TAVLTreeValue &source, TAVLTreeValue &destination, void *list);
    static void treeDataFinalize(TAVLTreeValue &item, void *list);

    bool m_caseSensitive;
    bool m_threadSafe;
    std::optional<TNamedListValue> m_default;
    std::vector<TNamedListItem> m_items;
    int m_capacity = 0;
    int m_updateCount = 0;
    bool m_sortPending = false;
    // Names (folded when case-insensitive) of the items while a batch appends unchecked.
    QSet<QString> m_batchNames;
    bool m_batchNamesValid = false;
    std::unique_ptr<TAVLTree> m_tree;
};

class TNamedIntegerList : public TNamedList
{
public:
    explicit TNamedIntegerList(bool caseSensitive, std::optional<qint32> defaultValue = std::nullopt,
                               bool useAVLTree = false, bool threadSafe = false);
    ~TNamedIntegerList() override;
    QString ClassName() const override { return QStringLiteral("TNamedIntegerList"); }

    int Add(const QString &name, qint32 value);
    qint32 ValueGet(const QString &name) const;
    void ValueSet(const QString &name, qint32 value);
    bool ValueTryGet(const QString &name, qint32 &value) const;
    qint32 ValueByIndexGet(int index) const;
    void ValueByIndexSet(int index, qint32 value);

    int ValueCompare(const TNamedListValue &a, const TNamedListValue &b) const override;
    void ValueCopy(const TNamedListValue &source, TNamedListValue &destination) override;
    void ValueFinalize(TNamedListValue &value) override;
    void ValueInitialize(TNamedListValue &value) override;
    void ValueStreamProcessCustomInternal(TStreamerBase &streamer, const QString &name,
                                          TNamedListValue &value) override;
};

class TNamedPointerList : public TNamedList
{
public:
    explicit TNamedPointerList(bool caseSensitive, std::optional<void *> defaultValue = std::nullopt,
                               bool useAVLTree = false, bool threadSafe = false);
    ~TNamedPointerList() override;
    QString ClassName() const override { return QStringLiteral("TNamedPointerList"); }

    int Add(const QString &name, void *value);
    void *ValueGet(const QString &name) const;
    void ValueSet(const QString &name, void *value);
    bool ValueTryGet(const QString &name, void *&value) const;
    void *ValueByIndexGet(int index) const;
    void ValueByIndexSet(int index, void *value);

    int ValueCompare(const TNamedListValue &a, const TNamedListValue &b) const override;
    void ValueCopy(const TNamedListValue &source, TNamedListValue &destination) override;
    void ValueFinalize(TNamedListValue &value) override;
    void ValueInitialize(TNamedListValue &value) override;

protected:
    TNamedPointerList(bool caseSensitive, std::optional<TNamedListValue> defaultValue, bool useAVLTree,
                      bool threadSafe, std::size_t kindIndex);

private:
    std::size_t m_kindIndex;
};

// Owns its objects: deleting, clearing or replacing an item frees its object, unless a delete is
// asked not to finalise the value.
class TNamedObjectList : public TNamedPointerList
{
public:
    using TItemFactory = std::function<TStreamableObject *()>;

    explicit TNamedObjectList(bool caseSensitive, std::optional<TStreamableObject *> defaultValue = std::nullopt,
                              bool useAVLTree = false, bool threadSafe = false);
    ~TNamedObjectList() override;
    QString ClassName() const override { return QStringLiteral("TNamedObjectList"); }

    int Add(const QString &name, TStreamableObject *value);
    TStreamableObject *ValueGet(const QString &name) const;
    void ValueSet(const QString &name, TStreamableObject *value);
    bool ValueTryGet(const QString &name, TStreamableObject *&value) const;
    TStreamableObject *ValueByIndexGet(int index) const;
    void ValueByIndexSet(int index, TStreamableObject *value);

    // Two lists can not own the same objects.
    void Assign(const TNamedList &source) override;

    // Makes the objects a loader reads items into; without it a loaded value has no object.
    void ItemFactorySet(TItemFactory factory) { m_itemFactory = std::move(factory); }

    void ValueFinalize(TNamedListValue &value) override;
    void ValueInitialize(TNamedListValue &value) override;
    // A loaded object passes to the list, so releasing the temporary leaves it alive.
    void TreeDataFinalize(TNamedListValue &value) override;
    void TreeDataInitialize(TNamedListValue &value) override;
    void ValueStreamProcessCustomInternal(TStreamerBase &streamer, const QString &name,
                                          TNamedListValue &value) override;

private:
    TItemFactory m_itemFactory;
};

// Default string meaning "no default": missing names raise the not-found error.
inline const QString NSL_NO_DEFAULT = QStringLiteral("#NSL_NO_DEFAULT#");

class TNamedStringList : public TNamedList
{
public:
    explicit TNamedStringList(bool caseSensitive, const QString &defaultString = NSL_NO_DEFAULT,
                              bool useAVLTree = false, bool threadSafe = false);
    ~TNamedStringList() override;
    QString ClassName() const override { return QStringLiteral("TNamedStringList"); }

    int Add(const QString &name, const QString &value);
    QString ValueGet(const QString &name) const;
    void ValueSet(const QString &name, const QString &value);
    bool ValueTryGet(const QString &name, QString &value) const;
    QString ValueByIndexGet(int index) const;
    void ValueByIndexSet(int index, const QString &value);

    void ValuesClear() override;

    int ValueCompare(const TNamedListValue &a, const TNamedListValue &b) const override;
    void ValueCopy(const TNamedListValue &source, TNamedListValue &destination) override;
    void ValueFinalize(TNamedListValue &value) override;
    void ValueInitialize(TNamedListValue &value) override;
    void ValueStreamProcessCustomInternal(TStreamerBase &streamer, const QString &name,
                                          TNamedListValue &value) override;
};
