/*
 * Implements a height-balanced binary search tree of key and data values, each handled through a
 * routine set (compare, copy, initialise, finalise, stream), plus three ready-made sets. Add,
 * Delete, Clear and Enumerate hold the lock through Guard when the tree is thread-safe. insert and
 * remove descend recursively and rebalance each node on the way back up. FindP and ValueGet take
 * no lock but demand that the calling thread already own it. Nodes leave the tree only through
 * nodeFree, so both finalise routines run for each of them.
 */
#include "xuLib/Common/AVLTree.h"

#include "Platform/Runtime/StringCompare.h"
#include "xuLib/Common/StreamerBase.h"

#include <algorithm>

namespace {

int integerCompare(const TAVLTreeValue &nodeKey, const TAVLTreeValue &key, void *)
{
    const qint64 a = std::get<qint64>(nodeKey);
    const qint64 b = std::get<qint64>(key);
    // Comparing rather than subtracting keeps the result within -1..1 and cannot overflow for keys
    // at opposite ends of the 64-bit range.
    return a < b ? -1 : (a > b ? 1 : 0);
}

int stringCompareStr(const TAVLTreeValue &nodeKey, const TAVLTreeValue &key, void *)
{
    return CompareStr(std::get<QString>(nodeKey), std::get<QString>(key));
}

int stringCompareText(const TAVLTreeValue &nodeKey, const TAVLTreeValue &key, void *)
{
    return CompareText(std::get<QString>(nodeKey), std::get<QString>(key));
}

void stringInitialize(TAVLTreeValue &item, void *)
{
    item = QString();
}

void objectInitialize(TAVLTreeValue &item, void *)
{
    item = static_cast<TStreamableObject *>(nullptr);
}

void objectFinalize(TAVLTreeValue &item, void *)
{
    delete std::get<TStreamableObject *>(item);
    item = static_cast<TStreamableObject *>(nullptr);
}

void integerStream(TStreamerBase &streamer, const QString &elementName, TAVLTreeValue &item)
{
    // The streamer takes a 32-bit integer, so the value passes through qint32 and is stored back
    // as qint64 after reading or writing.
    qint32 value = qint32(std::get<qint64>(item));
    streamer.IntegerStream(elementName, value, true, 0);
    item = qint64(value);
}

void stringStream(TStreamerBase &streamer, const QString &elementName, TAVLTreeValue &item)
{
    streamer.StringStream(elementName, std::get<QString>(item), true);
}

} // namespace

TAVLTreeRoutines AVLTreeIntegerRoutines()
{
    TAVLTreeRoutines routines;
    routines.Compare = integerCompare;
    routines.Stream = integerStream;
    return routines;
}

TAVLTreeRoutines AVLTreeStringRoutines(bool caseSensitive)
{
    TAVLTreeRoutines routines;
    routines.Compare = caseSensitive ? stringCompareStr : stringCompareText;
    // Finalising resets the key or data to an empty string, the same as initialising does.
    routines.Finalize = stringInitialize;
    routines.Initialize = stringInitialize;
    routines.Stream = stringStream;
    return routines;
}

TAVLTreeRoutines AVLTreeOwnedObjectRoutines()
{
    TAVLTreeRoutines routines;
    routines.Finalize = objectFinalize;
    routines.Initialize = objectInitialize;
    return routines;
}

struct TAVLTree::Node
{
    TAVLTreeValue key;
    TAVLTreeValue data;
    Node *left = nullptr;
    Node *right = nullptr;
    // A leaf has height 1 and heightOf gives 0 for a missing child, so a node's height is one more
    // than its taller child's.
    int height = 1;
};

// Holds the tree's lock for one operation when the tree is thread-safe.
class TAVLTree::Guard
{
public:
    // Lock throws on a tree that is not thread-safe, so the guard takes the lock only when the
    // flag is set and does nothing otherwise.
    explicit Guard(TAVLTree &tree) : m_tree(tree.m_threadSafe ? &tree : nullptr)
    {
        if (m_tree)
            m_tree->Lock();
    }
    ~Guard()
    {
        if (m_tree)
            m_tree->Unlock();
    }
    Guard(const Guard &) = delete;
    Guard &operator=(const Guard &) = delete;

private:
    TAVLTree *m_tree;
};

TAVLTree::TAVLTree(const TAVLTreeRoutines &keyRoutines, const TAVLTreeRoutines &dataRoutines, bool threadSafe,
                   void *keyUserData, void *dataUserData)
    : m_keyRoutines(keyRoutines), m_dataRoutines(dataRoutines), m_keyUserData(keyUserData),
      m_dataUserData(dataUserData), m_threadSafe(threadSafe)
{
    // Every operation that places or finds a key calls the compare routine, so a tree without one
    // is refused at once.
    if (!m_keyRoutines.Compare)
        throw EAVLTreeError(QStringLiteral("Create: Key Compare Function not assigned"));
}

TAVLTree::~TAVLTree()
{
    subtreeFree(m_root);
}

int TAVLTree::compare(const TAVLTreeValue &nodeKey, const TAVLTreeValue &key, const char *operation) const
{
    const int result = m_keyRoutines.Compare(nodeKey, key, m_keyUserData);
    // A routine that returns a difference, such as 5, is rejected here with a message naming the
    // operation, for example "Insert: Invalid Key Compare Result".
    if (result < -1 || result > 1)
        throw EAVLTreeError(QStringLiteral("%1: Invalid Key Compare Result").arg(QLatin1String(operation)));
    return result;
}

int TAVLTree::heightOf(const Node *node)
{
    return node ? node->height : 0;
}

TAVLTree::Node *TAVLTree::rotateLeft(Node *node)
{
    Node *pivot = node->right;
    node->right = pivot->left;
    pivot->left = node;
    node->height = 1 + std::max(heightOf(node->left), heightOf(node->right));
    pivot->height = 1 + std::max(heightOf(pivot->left), heightOf(pivot->right));
    return pivot;
}

TAVLTree::Node *TAVLTree::rotateRight(Node *node)
{
    Node *pivot = node->left;
    node->left = pivot->right;
    pivot->right = node;
    node->height = 1 + std::max(heightOf(node->left), heightOf(node->right));
    pivot->height = 1 + std::max(heightOf(pivot->left), heightOf(pivot->right));
    return pivot;
}

TAVLTree::Node *TAVLTree::rebalance(Node *node)
{
    node->height = 1 + std::max(heightOf(node->left), heightOf(node->right));
    const int balance = heightOf(node->left) - heightOf(node->right);
    if (balance > 1) {
        // A left-heavy node whose extra height lies in its left child's right subtree needs a
        // double rotation. For example, inserting 3, 1, 2 leaves 3 with balance 2 and 1 with only
        // a right child, so 1 is rotated left, then 3 right, and 2 becomes the root.
        if (heightOf(node->left->left) < heightOf(node->left->right))
            node->left = rotateLeft(node->left);
        return rotateRight(node);
    }
    if (balance < -1) {
        // This is the mirror case: inserting 1, 2, 3 leaves 1 with balance -2 and 2's right
        // subtree taller, so one left rotation makes 2 the root.
        if (heightOf(node->right->right) < heightOf(node->right->left))
            node->right = rotateRight(node->right);
        return rotateLeft(node);
    }
    return node;
}

// The search only descends; the tree changes on the way back up, so a failed compare changes nothing.
TAVLTree::Node *TAVLTree::insert(Node *node, Node *fresh)
{
    if (!node)
        return fresh;
    // -1 means the node's key is smaller, so the fresh node belongs on the right; an equal key
    // throws, and Add then frees the fresh node.
    switch (compare(node->key, fresh->key, "Insert")) {
    case -1:
        node->right = insert(node->right, fresh);
        break;
    case 1:
        node->left = insert(node->left, fresh);
        break;
    default:
        throw EAVLTreeError(QStringLiteral("Insert: Key already exists"));
    }
    return rebalance(node);
}

TAVLTree::Node *TAVLTree::detachMax(Node *node, Node *&max)
{
    // The rightmost node is the subtree's maximum; its left subtree takes its place, and each
    // ancestor is rebalanced on the way back up.
    if (!node->right) {
        max = node;
        return node->left;
    }
    node->right = detachMax(node->right, max);
    return rebalance(node);
}

// A node with two children is replaced by its in-order predecessor; nodes are relinked rather than
// their contents swapped, so pointers into other items' data stay valid.
TAVLTree::Node *TAVLTree::remove(Node *node, const TAVLTreeValue &key, Node *&removed)
{
    if (!node)
        throw EAVLTreeError(QStringLiteral("Delete: Key does not exist"));
    switch (compare(node->key, key, "Delete")) {
    case -1:
        node->right = remove(node->right, key, removed);
        return rebalance(node);
    case 1:
        node->left = remove(node->left, key, removed);
        return rebalance(node);
    default:
        break;
    }
    removed = node;
    if (!node->left || !node->right)
        return node->left ? node->left : node->right;
    Node *predecessor = nullptr;
    Node *left = detachMax(node->left, predecessor);
    // The predecessor takes over both of the removed node's subtrees, the left one already without
    // the predecessor.
    predecessor->left = left;
    predecessor->right = node->right;
    return rebalance(predecessor);
}

void TAVLTree::nodeFree(Node *node)
{
    if (m_keyRoutines.Finalize)
        m_keyRoutines.Finalize(node->key, m_keyUserData);
    if (m_dataRoutines.Finalize)
        m_dataRoutines.Finalize(node->data, m_dataUserData);
    delete node;
}

void TAVLTree::subtreeFree(Node *node)
{
    if (!node)
        return;
    subtreeFree(node->left);
    subtreeFree(node->right);
    nodeFree(node);
}

void TAVLTree::Add(const TAVLTreeValue &key, const TAVLTreeValue &data)
{
    Guard guard(*this);
    Node *fresh = new Node;
    try {
        if (m_keyRoutines.Initialize)
            m_keyRoutines.Initialize(fresh->key, m_keyUserData);
        if (m_keyRoutines.Copy)
            m_keyRoutines.Copy(key, fresh->key, m_keyUserData);
        else
            fresh->key = key;
        if (m_dataRoutines.Initialize)
            m_dataRoutines.Initialize(fresh->data, m_dataUserData);
        if (m_dataRoutines.Copy)
            m_dataRoutines.Copy(data, fresh->data, m_dataUserData);
        else
            fresh->data = data;
        m_root = insert(m_root, fresh);
    } catch (...) {
        // A throwing initialise, copy or compare, including a duplicate key, lands here. Both
        // finalise routines run on whatever the fresh node holds, and the count is not raised.
        // With owned-object data and no copy routine, what the node holds is the object that was
        // passed in.
        nodeFree(fresh);
        throw;
    }
    ++m_count;
}

void TAVLTree::Delete(const TAVLTreeValue &key)
{
    Guard guard(*this);
    Node *removed = nullptr;
    m_root = remove(m_root, key, removed);
    --m_count;
    nodeFree(removed);
}

void TAVLTree::Clear()
{
    Guard guard(*this);
    Node *root = m_root;
    m_root = nullptr;
    m_count = 0;
    subtreeFree(root);
}

int TAVLTree::Count() const
{
    if (!m_threadSafe)
        return m_count;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_count;
}

bool TAVLTree::Exists(const TAVLTreeValue &key)
{
    Guard guard(*this);
    TAVLTreeValue *data = nullptr;
    return FindP(key, data);
}

bool TAVLTree::FindP(const TAVLTreeValue &key, TAVLTreeValue *&data)
{
    // In thread-safe mode the calling thread must already own the lock through Lock or a Guard;
    // m_owner names that thread only while the lock depth is above zero.
    if (m_threadSafe && m_owner.load() != std::this_thread::get_id())
        throw EAVLTreeError(
            QStringLiteral("FindP: Tree should be locked to perform this operation in thread safe mode"));
    Node *node = m_root;
    while (node) {
        switch (compare(node->key, key, "FindP")) {
        case -1:
            node = node->right;
            break;
        case 1:
            node = node->left;
            break;
        default:
            data = &node->data;
            return true;
        }
    }
    return false;
}

TAVLTreeValue *TAVLTree::ValueGet(const TAVLTreeValue &key)
{
    TAVLTreeValue *data = nullptr;
    // ValueGet takes no lock itself, so in thread-safe mode the caller must hold it, as FindP
    // demands.
    if (!FindP(key, data))
        throw EAVLTreeError(QStringLiteral("TAVLTree.ValueGet: Key does not exist"));
    return data;
}

bool TAVLTree::enumerate(Node *node, bool descending, const TEnumerateCallback &callback)
{
    if (!node)
        return true;
    Node *first = descending ? node->right : node->left;
    Node *second = descending ? node->left : node->right;
    // The && chain stops as soon as the callback returns false, and that false passes up through
    // every level, so no later node is visited.
    return enumerate(first, descending, callback) && callback(node->key, &node->data)
           && enumerate(second, descending, callback);
}

void TAVLTree::Enumerate(bool descending, const TEnumerateCallback &callback)
{
    Guard guard(*this);
    enumerate(m_root, descending, callback);
}

void TAVLTree::Lock()
{
    if (!m_threadSafe)
        throw EAVLTreeError(QStringLiteral("Tree is created without UseThreadSafeLocking flag"));
    m_mutex.lock();
    // The lock is recursive: only the first level records the owning thread, and Unlock clears the
    // owner only when the depth returns to zero, before it releases the mutex.
    if (m_lockDepth++ == 0)
        m_owner.store(std::this_thread::get_id());
}

void TAVLTree::Unlock()
{
    if (!m_threadSafe)
        throw EAVLTreeError(QStringLiteral("Tree is created without UseThreadSafeLocking flag"));
    if (--m_lockDepth == 0)
        m_owner.store(std::thread::id());
    m_mutex.unlock();
}
