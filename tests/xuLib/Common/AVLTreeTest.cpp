/*
 * Tests TAVLTree through its public calls: key order after adds and deletes, the texts of its
 * errors, string comparison, stopping an enumeration, data pointers that stay put, freeing of
 * owned values, and locking in thread-safe mode. Expected key sequences come from range, and
 * actual ones from keysOf, which enumerates the tree. errorOf turns a thrown EAVLTreeError into
 * its message, so each error case is a plain comparison of texts.
 */
#include "xuLib/Common/AVLTree.h"

#include "tests/support/CountingObject.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace {


// Enumerate visits keys in order and goes on while the callback returns true. std::get throws if a
// key is not a qint64.
std::vector<qint64> keysOf(TAVLTree &tree, bool descending = false)
{
    std::vector<qint64> keys;
    tree.Enumerate(descending, [&keys](const TAVLTreeValue &key, TAVLTreeValue *) {
        keys.push_back(std::get<qint64>(key));
        return true;
    });
    return keys;
}

// Both ends are included, and the sign of step picks the test: range(999, 1, -2) gives 999, 997 …
// 1. step must not be zero.
std::vector<qint64> range(qint64 first, qint64 last, qint64 step)
{
    std::vector<qint64> values;
    for (qint64 v = first; step > 0 ? v <= last : v >= last; v += step)
        values.push_back(v);
    return values;
}

// A comparison result the tree rejects, as the "Invalid Key Compare Result" texts below expect.
int badCompare(const TAVLTreeValue &, const TAVLTreeValue &, void *)
{
    return 2;
}

// Returns "no error" when f returns normally; exceptions other than EAVLTreeError pass through.
template <typename F>
QString errorOf(F &&f)
{
    try {
        f();
    } catch (const EAVLTreeError &e) {
        return e.message();
    }
    return QStringLiteral("no error");
}

} // namespace


TEST(AVLTree, KeepsKeyOrderThroughInsertionsAndRemovals)
{
    // Keys 1 to 1000 in several insertion orders, then every even key removed.
    std::vector<qint64> interleaved;
    // Interleaved gives 1, 1000, 2, 999 … 500, 501.
    for (qint64 k = 1; k <= 500; ++k) {
        interleaved.push_back(k);
        interleaved.push_back(1001 - k);
    }
    std::vector<qint64> scattered;
    // 7919 shares no factor with 1000, so k * 7919 mod 1000 hits each of 0 to 999 once, and adding
    // 1 gives every key 1 to 1000 once. k = 1 gives 920 and k = 2 gives 839.
    for (qint64 k = 0; k < 1000; ++k)
        scattered.push_back((k * 7919) % 1000 + 1);
    const std::vector<std::vector<qint64>> orders = {range(1, 1000, 1), range(1000, 1, -1), interleaved, scattered};
    for (const auto &order : orders) {
        TAVLTree tree(AVLTreeIntegerRoutines(), AVLTreeIntegerRoutines());
        for (qint64 key : order)
            tree.Add(key, key * 10);
        ASSERT_EQ(tree.Count(), 1000);
        for (qint64 key = 2; key <= 1000; key += 2)
            tree.Delete(key);
        EXPECT_EQ(tree.Count(), 500);
        EXPECT_EQ(keysOf(tree), range(1, 999, 2));
        EXPECT_EQ(keysOf(tree, true), range(999, 1, -2));
        // Key 501 is odd, so it survives with the value 501 * 10.
        EXPECT_EQ(std::get<qint64>(*tree.ValueGet(qint64(501))), 5010);
        EXPECT_FALSE(tree.Exists(qint64(500)));
    }
}

TEST(AVLTree, ReportsErrorsWithItsTexts)
{
    TAVLTree tree(AVLTreeIntegerRoutines(), AVLTreeIntegerRoutines());
    tree.Add(qint64(1), qint64(1));
    TAVLTreeRoutines bad;
    bad.Compare = badCompare;
    TAVLTree badTree(bad, AVLTreeIntegerRoutines());
    TAVLTreeValue *data = nullptr;

    // Each operation runs on its own and is paired with the exact text expected.
    const std::vector<std::pair<std::function<void()>, QString>> cases = {
        {[&] { tree.Add(qint64(1), qint64(2)); }, QStringLiteral("Insert: Key already exists")},
        {[&] { tree.Delete(qint64(2)); }, QStringLiteral("Delete: Key does not exist")},
        {[&] { tree.ValueGet(qint64(2)); }, QStringLiteral("TAVLTree.ValueGet: Key does not exist")},
        {[&] { tree.Lock(); }, QStringLiteral("Tree is created without UseThreadSafeLocking flag")},
        {[&] { tree.Unlock(); }, QStringLiteral("Tree is created without UseThreadSafeLocking flag")},
        {[&] { TAVLTree created{TAVLTreeRoutines{}, TAVLTreeRoutines{}}; },
         QStringLiteral("Create: Key Compare Function not assigned")},
        {[&] {
             // The second Add has to compare with the first key, which is where the bad result
             // comes up.
             badTree.Add(qint64(1), qint64(1));
             badTree.Add(qint64(2), qint64(2));
         },
         QStringLiteral("Insert: Invalid Key Compare Result")},
        {[&] { badTree.Delete(qint64(1)); }, QStringLiteral("Delete: Invalid Key Compare Result")},
        {[&] { badTree.FindP(qint64(1), data); }, QStringLiteral("FindP: Invalid Key Compare Result")},
    };
    // The cases run in list order; the badTree Delete and FindP cases find key 1 in badTree.
    for (const auto &[operation, text] : cases)
        EXPECT_EQ(errorOf(operation), text);
    // A failed operation leaves the tree as it was.
    EXPECT_EQ(tree.Count(), 1);
    EXPECT_EQ(std::get<qint64>(*tree.ValueGet(qint64(1))), 1);
}

TEST(AVLTree, StringKeysFollowTheirComparison)
{
    struct Case
    {
        bool caseSensitive;
        QStringList keys;
        QStringList expected;
    };
    // Case-sensitive order follows character codes ('A' 65, 'B' 66, '_' 95, 'a' 97). The
    // case-insensitive expectation puts "_" after the letters and "c1" after its prefix "C".
    const Case cases[] = {
        {true, {"b", "B", "a", "_", "A"}, {"A", "B", "_", "a", "b"}},
        {false, {"b", "_", "A", "c1", "C"}, {"A", "b", "C", "c1", "_"}},
    };
    for (const Case &c : cases) {
        TAVLTree tree(AVLTreeStringRoutines(c.caseSensitive), AVLTreeIntegerRoutines());
        for (const QString &key : c.keys)
            tree.Add(key, qint64(0));
        QStringList keys;
        tree.Enumerate(false, [&keys](const TAVLTreeValue &key, TAVLTreeValue *) {
            keys.append(std::get<QString>(key));
            return true;
        });
        EXPECT_EQ(keys, c.expected);
    }
    TAVLTree insensitive(AVLTreeStringRoutines(false), AVLTreeIntegerRoutines());
    insensitive.Add(QStringLiteral("Alpha"), qint64(1));
    EXPECT_TRUE(insensitive.Exists(QStringLiteral("ALPHA")));
    EXPECT_EQ(errorOf([&] { insensitive.Add(QStringLiteral("alpha"), qint64(2)); }),
              QStringLiteral("Insert: Key already exists"));
}

TEST(AVLTree, EnumerationStopsWhenTheCallbackSaysSo)
{
    TAVLTree tree(AVLTreeIntegerRoutines(), AVLTreeIntegerRoutines());
    for (qint64 key = 1; key <= 10; ++key)
        tree.Add(key, key);
    std::vector<qint64> seen;
    // Descending order, and the callback returns false once three keys have been seen.
    tree.Enumerate(true, [&seen](const TAVLTreeValue &key, TAVLTreeValue *) {
        seen.push_back(std::get<qint64>(key));
        return seen.size() < 3;
    });
    EXPECT_EQ(seen, (std::vector<qint64>{10, 9, 8}));
}

TEST(AVLTree, DataPointerSurvivesRemovalOfOtherItems)
{
    TAVLTree tree(AVLTreeIntegerRoutines(), AVLTreeIntegerRoutines());
    for (qint64 key = 1; key <= 100; ++key)
        tree.Add(key, key * 2);
    TAVLTreeValue *data = nullptr;
    // data points at the value stored inside the tree for key 40.
    ASSERT_TRUE(tree.FindP(qint64(40), data));
    // Removing nodes with two children (whose predecessor may be 40) must not move 40's data.
    for (qint64 key = 41; key <= 100; ++key)
        tree.Delete(key);
    for (qint64 key = 1; key < 40; ++key)
        tree.Delete(key);
    // After 99 removals the same pointer still reads 40 * 2.
    EXPECT_EQ(std::get<qint64>(*data), 80);
    TAVLTreeValue *again = nullptr;
    ASSERT_TRUE(tree.FindP(qint64(40), again));
    EXPECT_EQ(again, data);
}

TEST(AVLTree, OwnedObjectsAreFreedWithTheirItems)
{
    int alive = 0;
    {
        // The counter follows how many objects are alive; destroying the tree at the end of the
        // block frees the last two.
        TAVLTree tree(AVLTreeIntegerRoutines(), AVLTreeOwnedObjectRoutines());
        for (qint64 key = 1; key <= 5; ++key)
            tree.Add(key, static_cast<TStreamableObject *>(new CountingObject(alive)));
        EXPECT_EQ(alive, 5);
        tree.Delete(qint64(3));
        EXPECT_EQ(alive, 4);
        tree.Clear();
        EXPECT_EQ(alive, 0);
        EXPECT_EQ(tree.Count(), 0);
        tree.Add(qint64(1), static_cast<TStreamableObject *>(new CountingObject(alive)));
        tree.Add(qint64(2), static_cast<TStreamableObject *>(new CountingObject(alive)));
    }
    EXPECT_EQ(alive, 0);
}

TEST(AVLTree, ThreadSafeTreeRequiresTheLockForFindP)
{
    // The third argument turns on thread-safe mode, in which FindP and ValueGet need the lock but
    // Exists does not.
    TAVLTree tree(AVLTreeIntegerRoutines(), AVLTreeIntegerRoutines(), true);
    tree.Add(qint64(1), qint64(11));
    TAVLTreeValue *data = nullptr;
    const QString notLocked = QStringLiteral("FindP: Tree should be locked to perform this operation in thread safe mode");
    EXPECT_EQ(errorOf([&] { tree.FindP(qint64(1), data); }), notLocked);
    EXPECT_EQ(errorOf([&] { tree.ValueGet(qint64(1)); }), notLocked);
    EXPECT_TRUE(tree.Exists(qint64(1)));

    // The lock is taken twice, so one Unlock still leaves it held and FindP works.
    tree.Lock();
    tree.Lock();
    EXPECT_EQ(std::get<qint64>(*tree.ValueGet(qint64(1))), 11);
    tree.Unlock();
    EXPECT_TRUE(tree.FindP(qint64(1), data));
    tree.Unlock();

    // Another thread holding the lock does not let this one read through FindP.
    std::promise<void> locked;
    std::promise<void> release;
    // The promises make the holder take the lock before this thread tries FindP, and keep holding
    // it until release is set.
    std::thread holder([&] {
        tree.Lock();
        locked.set_value();
        release.get_future().wait();
        tree.Unlock();
    });
    locked.get_future().wait();
    EXPECT_EQ(errorOf([&] { tree.FindP(qint64(1), data); }), notLocked);
    release.set_value();
    holder.join();
}

TEST(AVLTree, ThreadSafeTreeTakesConcurrentAdds)
{
    TAVLTree tree(AVLTreeIntegerRoutines(), AVLTreeIntegerRoutines(), true);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Thread t adds t, t + 4, t + 8 … so the four key sets do not overlap and together cover 0
        // to 999.
        threads.emplace_back([&tree, t] {
            for (qint64 k = 0; k < 250; ++k)
                tree.Add(k * 4 + t, k);
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(tree.Count(), 1000);
    EXPECT_EQ(keysOf(tree), range(0, 999, 1));
}
