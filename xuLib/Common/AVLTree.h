#pragma once

#include "Platform/Runtime/Exception.h"
#include "xuLib/Common/StreamableObject.h"

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <variant>

class TStreamerBase;

KIVO_DECLARE_EXCEPTION(EAVLTreeError, Exception);

// One key or data item of a tree: an integer, an address, an object or a string.
using TAVLTreeValue = std::variant<qint64, void *, TStreamableObject *, QString>;

// Returns -1 when the node's key is smaller than the key sought, 0 when equal, 1 when greater.
using TAVLTreeCompare = int (*)(const TAVLTreeValue &nodeKey, const TAVLTreeValue &key, void *userData);
using TAVLTreeCopy = void (*)(const TAVLTreeValue &source, TAVLTreeValue &destination, void *userData);
using TAVLTreeFinalize = void (*)(TAVLTreeValue &item, void *userData);
using TAVLTreeInitialize = void (*)(TAVLTreeValue &item, void *userData);
using TAVLTreeStream = void (*)(TStreamerBase &streamer, const QString &elementName, TAVLTreeValue &item);

// How a tree handles its keys or its data. Only the key compare routine is required: a missing copy
// routine copies the value itself, a missing initialise or finalise routine does nothing.
struct TAVLTreeRoutines
{
    TAVLTreeCompare Compare = nullptr;
    TAVLTreeCopy Copy = nullptr;
    TAVLTreeFinalize Finalize = nullptr;
    TAVLTreeInitialize Initialize = nullptr;
    TAVLTreeStream Stream = nullptr;
};

// Ready-made routine sets: signed integer keys or data, string keys (ordinal or ASCII
// case-insensitive), and owned objects as data (finalising frees the object).
TAVLTreeRoutines AVLTreeIntegerRoutines();
TAVLTreeRoutines AVLTreeStringRoutines(bool caseSensitive);
TAVLTreeRoutines AVLTreeOwnedObjectRoutines();

// Balanced binary tree of key and data pairs, kept in key order. Created thread-safe, it has a
// recursive lock that its own operations take and that callers of FindP/ValueGet must hold.
class TAVLTree
{
public:
    using TEnumerateCallback = std::function<bool(const TAVLTreeValue &key, TAVLTreeValue *data)>;

    TAVLTree(const TAVLTreeRoutines &keyRoutines, const TAVLTreeRoutines &dataRoutines, bool threadSafe = false,
             void *keyUserData = nullptr, void *dataUserData = nullptr);
    ~TAVLTree();
    TAVLTree(const TAVLTree &) = delete;
    TAVLTree &operator=(const TAVLTree &) = delete;

    void Add(const TAVLTreeValue &key, const TAVLTreeValue &data);
    void Delete(const TAVLTreeValue &key);
    void Clear();
    int Count() const;
    bool Exists(const TAVLTreeValue &key);
    // The stored data of a key; the pointer stays valid until that item is deleted.
    bool FindP(const TAVLTreeValue &key, TAVLTreeValue *&data);
    TAVLTreeValue *ValueGet(const TAVLTreeValue &key);
    // Visits the items in key order (descending when asked) until the callback returns false.
    void Enumerate(bool descending, const TEnumerateCallback &callback);

    void Lock();
    void Unlock();

    bool ThreadSafe() const { return m_threadSafe; }
    const TAVLTreeRoutines &KeyRoutines() const { return m_keyRoutines; }
    const TAVLTreeRoutines &DataRoutines() const { return m_dataRoutines; }

private:
    struct Node;
    class Guard;

    int compare(const TAVLTreeValue &nodeKey, const TAVLTreeValue &key, const char *operation) const;
    Node *insert(Node *node, Node *fresh);
    Node *remove(Node *node, const TAVLTreeValue &key, Node *&removed);
    static Node *detachMax(Node *node, Node *&max);
    static int heightOf(const Node *node);
    static Node *rotateLeft(Node *node);
    static Node *rotateRight(Node *node);
    static Node *rebalance(Node *node);
    void nodeFree(Node *node);
    void subtreeFree(Node *node);
    bool enumerate(Node *node, bool descending, const TEnumerateCallback &callback);

    TAVLTreeRoutines m_keyRoutines;
    TAVLTreeRoutines m_dataRoutines;
    void *m_keyUserData;
    void *m_dataUserData;
    bool m_threadSafe;
    mutable std::recursive_mutex m_mutex;
    std::atomic<std::thread::id> m_owner;
    int m_lockDepth = 0;
    int m_count = 0;
    Node *m_root = nullptr;
};
