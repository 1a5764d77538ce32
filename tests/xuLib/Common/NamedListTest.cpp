/*
 * Exercises the named list family, with integer, string, pointer and object values over either a
 * sorted array or an AVL tree. It covers name ordering and lookups, duplicate refusal and batches
 * between UpdateBegin and UpdateEnd that defer sorting and OnChange. It also covers defaults for
 * missing names, what the tree backing refuses, exact error texts, array growth, Assign rules,
 * object ownership and thread-safe locking. Errors are compared as one "class: message" string, so
 * each case checks both the text and which exception class was thrown.
 */
#include "xuLib/Common/NamedList.h"

#include "tests/support/CountingObject.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>
#include <thread>
#include <vector>

namespace {

// Runs f and returns the thrown Exception's class name and message joined by ": ", or "no error"
// when f returns normally.
template <typename F>
QString errorOf(F &&f)
{
    try {
        f();
    } catch (const Exception &e) {
        return e.className() + QStringLiteral(": ") + e.message();
    }
    return QStringLiteral("no error");
}

// The array backing (false) and the tree backing (true), so the loops run each check against both.
const bool Backings[] = {false, true};

} // namespace

TEST(NamedList, KeepsNamesSortedByItsComparison)
{
    struct Case
    {
        bool caseSensitive;
        QStringList added;
        QStringList expected;
    };
    // The case-sensitive row is plain ASCII order: digits, then uppercase, then '_' (0x5F), then
    // lowercase. The case-insensitive row behaves as if letters were uppercased first, so "_x"
    // lands after "b" ('_' 0x5F is above 'Z' 0x5A), and "a1" precedes "a_" ('1' 0x31 is below
    // '_'). The empty row checks that an empty list gives no names.
    const Case cases[] = {
        {true, {"b", "B", "a", "_x", "A", "1"}, {"1", "A", "B", "_x", "a", "b"}},
        {false, {"b", "_x", "A", "a1", "B2", "1", "a_"}, {"1", "A", "a1", "a_", "b", "B2", "_x"}},
        {false, {}, {}},
    };
    for (const Case &c : cases) {
        for (bool tree : Backings) {
            TNamedIntegerList list(c.caseSensitive, std::nullopt, tree);
            // Each value is its add position, so the later lookups prove every name kept its own
            // value through sorting.
            for (int i = 0; i < c.added.size(); ++i)
                list.Add(c.added[i], i);
            EXPECT_EQ(list.NamesGet(), c.expected) << "tree " << tree;
            EXPECT_EQ(list.Count(), c.expected.size());
            for (int i = 0; i < c.added.size(); ++i)
                EXPECT_EQ(list.ValueGet(c.added[i]), i);
        }
    }
}

TEST(NamedList, ArrayIndexesFollowTheOrder)
{
    TNamedStringList list(false);
    // On the array backing, Add returns the sorted index: "m" gets 0, "z" gets 1, and "A" gets 0
    // because it sorts ahead of "m".
    EXPECT_EQ(list.Add(QStringLiteral("m"), QStringLiteral("1")), 0);
    EXPECT_EQ(list.Add(QStringLiteral("z"), QStringLiteral("2")), 1);
    EXPECT_EQ(list.Add(QStringLiteral("A"), QStringLiteral("3")), 0);
    EXPECT_EQ(list.IndexOf(QStringLiteral("Z")), 2);
    EXPECT_EQ(list.IndexOf(QStringLiteral("q")), -1);
    int index = -1;
    // A failed Find still reports where the name would go: "n" belongs between "m" (1) and "z"
    // (2), so index becomes 2.
    EXPECT_FALSE(list.Find(QStringLiteral("n"), index));
    EXPECT_EQ(index, 2);
    EXPECT_TRUE(list.Find(QStringLiteral("M"), index));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(list.NameGet(1), QStringLiteral("m"));
    EXPECT_EQ(list.ValueByIndexGet(0), QStringLiteral("3"));
    list.Delete(0);
    EXPECT_EQ(list.NamesGet(), QStringList({"m", "z"}));
    // After deleting "A" the names are "m" and "z", so "tree" is inserted between them at index 1.
    EXPECT_EQ(list.Add(QStringLiteral("tree"), QString()), 1);
    TNamedStringList tree(false, NSL_NO_DEFAULT, true);
    // The tree backing has no positions, so Add returns -1.
    EXPECT_EQ(tree.Add(QStringLiteral("a"), QStringLiteral("1")), -1);
}

TEST(NamedList, RefusesDuplicateNames)
{
    struct Case
    {
        bool caseSensitive;
        bool tree;
        QString duplicate;
        QString error;
    };
    // The array backing reports the duplicate name as it was given. The tree backing reports an
    // EAVLTreeError without the name.
    const Case cases[] = {
        {false, false, "alpha", "ENamedListError: AddInternal: Item \"alpha\" already exists"},
        {false, false, "ALPHA", "ENamedListError: AddInternal: Item \"ALPHA\" already exists"},
        {true, false, "Alpha", "ENamedListError: AddInternal: Item \"Alpha\" already exists"},
        {false, true, "alpha", "EAVLTreeError: Insert: Key already exists"},
    };
    for (const Case &c : cases) {
        TNamedIntegerList list(c.caseSensitive, std::nullopt, c.tree);
        list.Add(QStringLiteral("Alpha"), 1);
        EXPECT_EQ(list.ValueGet(c.caseSensitive ? QStringLiteral("Alpha") : QStringLiteral("ALPHA")), 1);
        EXPECT_EQ(errorOf([&] { list.Add(c.duplicate, 2); }), c.error);
        // A refused Add leaves both the count and the first value untouched.
        EXPECT_EQ(list.Count(), 1);
        EXPECT_EQ(list.ValueGet(QStringLiteral("Alpha")), 1);
    }
    // With case-sensitive names "Alpha" and "alpha" are distinct, and the uppercase one sorts
    // first.
    TNamedIntegerList sensitive(true);
    sensitive.Add(QStringLiteral("Alpha"), 1);
    sensitive.Add(QStringLiteral("alpha"), 2);
    EXPECT_EQ(sensitive.NamesGet(), QStringList({"Alpha", "alpha"}));
}

TEST(NamedList, BatchSortsOnceAtTheEndAndStillRefusesDuplicates)
{
    struct Case
    {
        bool caseSensitive;
        QStringList added;
        QStringList expected;
        QStringList refused;
    };
    // Duplicates are still caught while the list is unsorted, for example the second "b" in the
    // first row. In the third row a case-sensitive "B" is a new name and sorts ahead of "a".
    const Case cases[] = {
        {true, {"b", "a", "b"}, {"a", "b"}, {"b"}},
        {false, {"b", "a", "B", "c", "A"}, {"a", "b", "c"}, {"B", "A"}},
        {true, {"b", "a", "B"}, {"B", "a", "b"}, {}},
        {false, {"x", "m", "d"}, {"d", "m", "x"}, {}},
    };
    for (const Case &c : cases) {
        TNamedIntegerList list(c.caseSensitive);
        int changes = 0;
        // Counts notifications and checks that each one names this list as the sender.
        list.OnChange = [&changes, &list](TNamedList *sender) {
            EXPECT_EQ(sender, &list);
            ++changes;
        };
        list.UpdateBegin();
        QStringList refused;
        for (int i = 0; i < c.added.size(); ++i) {
            try {
                list.Add(c.added[i], i);
            } catch (const ENamedListError &e) {
                EXPECT_EQ(e.message(), QStringLiteral("AddInternal: Item \"%1\" already exists").arg(c.added[i]));
                refused.append(c.added[i]);
            }
        }
        // No notification fires inside the batch, and exactly one fires at UpdateEnd.
        EXPECT_EQ(changes, 0);
        list.UpdateEnd();
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(refused, c.refused);
        EXPECT_EQ(list.NamesGet(), c.expected);
        // The first value stays with a refused name.
        EXPECT_EQ(list.ValueGet(c.expected.first()), int(c.added.indexOf(c.expected.first())));
    }
}

TEST(NamedList, BatchAllowsReaddingADeletedNameAndSearchesLinearly)
{
    TNamedIntegerList list(false);
    list.Add(QStringLiteral("k"), 1);
    list.UpdateBegin();
    list.Add(QStringLiteral("z"), 2);
    list.Add(QStringLiteral("a"), 3);
    // During a batch the items stay in insertion order ("k", "z", "a"), so IndexOf finds "a" at 2
    // and not at its sorted place.
    EXPECT_EQ(list.IndexOf(QStringLiteral("A")), 2);
    EXPECT_EQ(list.ValueGet(QStringLiteral("Z")), 2);
    list.ValueSet(QStringLiteral("a"), 4);
    // A name deleted in the batch can be added again before the batch ends.
    EXPECT_TRUE(list.DeleteByName(QStringLiteral("K")));
    list.Add(QStringLiteral("k"), 5);
    list.UpdateBegin();
    int index = 0;
    // Find is refused while any update is open, whereas IndexOf and ValueGet above still work.
    EXPECT_EQ(errorOf([&] { list.Find(QStringLiteral("a"), index); }),
              QStringLiteral("ENamedListError: Find: can't execute during update"));
    list.UpdateEnd();
    list.UpdateEnd();
    // Once every UpdateBegin has its UpdateEnd, the names are sorted again and the values set
    // during the batch remain.
    EXPECT_EQ(list.NamesGet(), QStringList({"a", "k", "z"}));
    EXPECT_EQ(list.ValueGet(QStringLiteral("a")), 4);
    EXPECT_EQ(list.ValueGet(QStringLiteral("k")), 5);
    // An UpdateEnd beyond the matching count throws.
    EXPECT_EQ(errorOf([&] { list.UpdateEnd(); }),
              QStringLiteral("ENamedListError: UpdateEnd: has no coresponding UpdateBegin"));
}

TEST(NamedList, EveryChangeOutsideABatchFiresOnChange)
{
    // The empty default lets ValueSet add a missing name, which is why ValueSet on "b" counts as a
    // change.
    TNamedStringList list(true, QString());
    int changes = 0;
    list.OnChange = [&changes](TNamedList *) { ++changes; };
    // Adding, setting a new name, replacing a value, deleting by index, deleting by name and
    // clearing each raise exactly one notification.
    const std::vector<std::function<void()>> operations = {
        [&] { list.Add(QStringLiteral("a"), QStringLiteral("1")); },
        [&] { list.ValueSet(QStringLiteral("b"), QStringLiteral("2")); },
        [&] { list.ValueSet(QStringLiteral("b"), QStringLiteral("3")); },
        [&] { list.Delete(0); },
        [&] { list.DeleteByName(QStringLiteral("b")); },
        [&] { list.Clear(); },
    };
    for (std::size_t i = 0; i < operations.size(); ++i) {
        operations[i]();
        EXPECT_EQ(changes, int(i) + 1);
    }
}

TEST(NamedList, MissingNamesGiveTheDefaultOrTheNotFoundError)
{
    // Without a default, a missing name throws. With any default, including an empty string or a
    // tree-backed list, the default is returned.
    TNamedStringList noDefault(false);
    EXPECT_EQ(errorOf([&] { noDefault.ValueGet(QStringLiteral("gone")); }),
              QStringLiteral("ENamedListError: Item \"gone\" does not exist"));
    TNamedStringList emptyDefault(false, QString());
    EXPECT_EQ(emptyDefault.ValueGet(QStringLiteral("gone")), QString());
    TNamedStringList treeDefault(false, QStringLiteral("none"), true);
    EXPECT_EQ(treeDefault.ValueGet(QStringLiteral("gone")), QStringLiteral("none"));
    TNamedIntegerList integers(false, 7);
    EXPECT_EQ(integers.ValueGet(QStringLiteral("gone")), 7);
    qint32 value = 0;
    // ValueTryGet reports a missing name as false instead of returning the default.
    EXPECT_FALSE(integers.ValueTryGet(QStringLiteral("gone"), value));
    integers.ValueSet(QStringLiteral("here"), 3);
    EXPECT_TRUE(integers.ValueTryGet(QStringLiteral("HERE"), value));
    EXPECT_EQ(value, 3);
    try {
        noDefault.ValueGet(QStringLiteral("x"));
        FAIL();
    } catch (const ECustomException &e) {
        EXPECT_EQ(e.errorCode(), -1);
    }
}

TEST(NamedList, DeleteByNameDependsOnTheBacking)
{
    TNamedIntegerList array(false);
    array.Add(QStringLiteral("a"), 1);
    // On the array backing, DeleteByName answers false for a missing name.
    EXPECT_FALSE(array.DeleteByName(QStringLiteral("b")));
    EXPECT_TRUE(array.DeleteByName(QStringLiteral("A")));
    EXPECT_EQ(array.Count(), 0);

    TNamedIntegerList tree(false, std::nullopt, true);
    tree.Add(QStringLiteral("a"), 1);
    // The tree backing throws for a missing name, and it refuses a delete that keeps the value
    // alive.
    EXPECT_EQ(errorOf([&] { tree.DeleteByName(QStringLiteral("b")); }),
              QStringLiteral("EAVLTreeError: Delete: Key does not exist"));
    EXPECT_EQ(errorOf([&] { tree.DeleteByName(QStringLiteral("a"), false); }),
              QStringLiteral("ENamedListError: Delete: AValueFinalize can not be False when using AVLTree"));
    EXPECT_TRUE(tree.DeleteByName(QStringLiteral("A")));
    EXPECT_EQ(tree.Count(), 0);
}

TEST(NamedList, TreeBackedListRefusesIndexOperations)
{
    TNamedIntegerList list(false, std::nullopt, true);
    list.Add(QStringLiteral("a"), 1);
    int index = 0;
    const QString incompatible = QStringLiteral("ENamedListError: Method is not compatible with AVLTree");
    // Every index-based method throws on the tree backing, and Sort has its own text, while name
    // lookups such as Exists still work.
    const std::vector<std::pair<std::function<void()>, QString>> cases = {
        {[&] { list.Find(QStringLiteral("a"), index); }, incompatible},
        {[&] { list.IndexOf(QStringLiteral("a")); }, incompatible},
        {[&] { list.Delete(0); }, incompatible},
        {[&] { list.CapacitySet(10); }, incompatible},
        {[&] { list.NameGet(0); }, incompatible},
        {[&] { list.ValueByIndexGet(0); }, incompatible},
        {[&] { list.ValueByIndexSet(0, 2); }, incompatible},
        {[&] { list.Sort(); }, QStringLiteral("ENamedListError: Sort: when AVLTree is used items are always sorted")},
    };
    for (const auto &[operation, text] : cases)
        EXPECT_EQ(errorOf(operation), text);
    EXPECT_TRUE(list.Exists(QStringLiteral("A")));
}

TEST(NamedList, ReportsBadIndexesCapacitiesAndCreation)
{
    TNamedIntegerList list(true);
    list.Add(QStringLiteral("a"), 1);
    list.Add(QStringLiteral("b"), 2);
    // Indexes are checked against the count on both sides. Capacity may not drop below the count,
    // and Lock needs the thread-safe flag.
    const std::vector<std::pair<std::function<void()>, QString>> cases = {
        {[&] { list.Delete(2); }, QStringLiteral("ENamedListError: List index out of bounds (2)")},
        {[&] { list.NameGet(-1); }, QStringLiteral("ENamedListError: List index out of bounds (-1)")},
        {[&] { list.ValueByIndexGet(5); }, QStringLiteral("ENamedListError: List index out of bounds (5)")},
        {[&] { list.ValueByIndexSet(2, 0); }, QStringLiteral("ENamedListError: List index out of bounds (2)")},
        {[&] { list.CapacitySet(1); }, QStringLiteral("ENamedListError: CapacitySet: Capacity < Count")},
        {[&] { list.Lock(); }, QStringLiteral("ENamedListError: List is created without UseThreadSafeLocking flag")},
        {[&] { TNamedIntegerList unsafe(true, std::nullopt, false, true); },
         QStringLiteral("ENamedListError: Create: ThreadSafeLocking is supported only with AVLTree")},
        {[&] { list.ValuesClear(); }, QStringLiteral("ENotImplemented: TNamedIntegerList.ValuesClear not implemented")},
        {[&] { list.TNamedList::Add(QStringLiteral("c"), QStringLiteral("text")); },
         QStringLiteral("ENamedListError: TNamedIntegerList.ValueCopy: value of another kind")},
    };
    for (const auto &[operation, text] : cases)
        EXPECT_EQ(errorOf(operation), text);
    EXPECT_EQ(list.NamesGet(), QStringList({"a", "b"}));
}

TEST(NamedList, ArrayGrowsInTheListSteps)
{
    // Below 9 by 4, below 65 by 16, then by a quarter.
    const std::pair<int, int> cases[] = {{1, 4}, {4, 4}, {5, 8}, {9, 12}, {13, 28}, {61, 76}, {77, 95}};
    for (const auto &[items, capacity] : cases) {
        TNamedIntegerList list(true);
        for (int i = 0; i < items; ++i)
            list.Add(QString::number(i), i);
        // For 61 items the capacity steps through 4, 8, 12, 28, 44, 60 and 76. For 77 items, a
        // quarter of 76 (19) more gives 95.
        EXPECT_EQ(list.Capacity(), capacity) << items << " items";
    }
    TNamedIntegerList list(true);
    // A capacity set in advance is kept while the items fit into it.
    list.CapacitySet(100);
    list.Add(QStringLiteral("a"), 1);
    EXPECT_EQ(list.Capacity(), 100);
}

TEST(NamedList, AssignCopiesItemsOfTheSameClass)
{
    for (bool sourceTree : Backings) {
        for (bool targetTree : Backings) {
            TNamedStringList source(false, NSL_NO_DEFAULT, sourceTree);
            source.Add(QStringLiteral("b"), QStringLiteral("2"));
            source.Add(QStringLiteral("a"), QStringLiteral("1"));
            TNamedStringList target(false, NSL_NO_DEFAULT, targetTree);
            target.Add(QStringLiteral("old"), QStringLiteral("0"));
            // Assign replaces the target's items ("old" disappears) whatever the two backings are,
            // and the result is in sorted order.
            target.Assign(source);
            EXPECT_EQ(target.NamesGet(), QStringList({"a", "b"}));
            EXPECT_EQ(target.ValueGet(QStringLiteral("b")), QStringLiteral("2"));
            // Assigning a list to itself leaves its items as they were.
            target.Assign(target);
            EXPECT_EQ(target.Count(), 2);
        }
    }
    TNamedStringList strings(false);
    TNamedIntegerList integers(false);
    // Lists of different value kinds cannot be assigned to one another.
    EXPECT_EQ(errorOf([&] { strings.Assign(integers); }),
              QStringLiteral("ENamedListError: Assign: Class types are different"));
}

TEST(NamedList, StringListValuesAndComparisons)
{
    for (bool tree : Backings) {
        TNamedStringList list(true, NSL_NO_DEFAULT, tree);
        list.Add(QStringLiteral("a"), QStringLiteral("x"));
        list.Add(QStringLiteral("b"), QStringLiteral("y"));
        // ValuesClear empties every string value but keeps the names and the count.
        list.ValuesClear();
        EXPECT_EQ(list.ValueGet(QStringLiteral("a")), QString());
        EXPECT_EQ(list.ValueGet(QStringLiteral("b")), QString());
        EXPECT_EQ(list.Count(), 2);
        // String values compare by character code here: 'B' (0x42) comes before 'a' (0x61), giving
        // -1.
        EXPECT_EQ(list.ValueCompare(QStringLiteral("B"), QStringLiteral("a")), -1);
    }
    TNamedIntegerList integers(true);
    // Integers compare as signed numbers and pointers by address. &cells[1] is above &cells[0],
    // giving 1.
    EXPECT_EQ(integers.ValueCompare(qint64(-5), qint64(3)), -1);
    TNamedPointerList pointers(true);
    int cells[2] = {};
    EXPECT_EQ(pointers.ValueCompare(static_cast<void *>(&cells[1]), static_cast<void *>(&cells[0])), 1);
    pointers.Add(QStringLiteral("p"), &cells[0]);
    EXPECT_EQ(pointers.ValueGet(QStringLiteral("p")), &cells[0]);
}

TEST(NamedList, ObjectListOwnsItsObjects)
{
    for (bool tree : Backings) {
        int alive = 0;
        {
            TNamedObjectList list(false, std::nullopt, tree);
            for (const char *name : {"a", "b", "c", "d"})
                list.Add(QString::fromLatin1(name), new CountingObject(alive));
            EXPECT_EQ(alive, 4);
            // The object list deletes the object held by a name when that name is removed.
            list.DeleteByName(QStringLiteral("a"));
            EXPECT_EQ(alive, 3);
            // Replacing a value frees the object it held; setting the same object again keeps it.
            list.ValueSet(QStringLiteral("b"), new CountingObject(alive));
            EXPECT_EQ(alive, 3);
            TStreamableObject *same = list.ValueGet(QStringLiteral("b"));
            // "B" finds "b" case-insensitively, and setting the object it already holds must not
            // free it.
            list.ValueSet(QStringLiteral("B"), same);
            EXPECT_EQ(alive, 3);
            // Index-based replacing and deleting exist only on the array backing.
            if (!tree) {
                list.ValueByIndexSet(0, new CountingObject(alive));
                EXPECT_EQ(alive, 3);
                list.Delete(0);
                EXPECT_EQ(alive, 2);
            }
            list.Clear();
            EXPECT_EQ(alive, 0);
            // This object is left in the list on purpose: the list's destructor must free it,
            // which the final check confirms.
            list.Add(QStringLiteral("kept"), new CountingObject(alive));
        }
        EXPECT_EQ(alive, 0) << "tree " << tree;
    }
}

TEST(NamedList, ObjectListDeleteWithoutFinalizeKeepsTheObject)
{
    int alive = 0;
    TNamedObjectList list(true);
    auto *first = new CountingObject(alive);
    auto *second = new CountingObject(alive);
    list.Add(QStringLiteral("a"), first);
    list.Add(QStringLiteral("b"), second);
    // Passing false detaches the object without freeing it, so the caller owns it again and must
    // delete it.
    EXPECT_TRUE(list.DeleteByName(QStringLiteral("a"), false));
    list.Delete(0, false);
    EXPECT_EQ(alive, 2);
    EXPECT_EQ(list.Count(), 0);
    delete first;
    delete second;
    EXPECT_EQ(alive, 0);
}

TEST(NamedList, ObjectListsDoNotShareObjects)
{
    int alive = 0;
    TNamedObjectList source(false);
    source.Add(QStringLiteral("a"), new CountingObject(alive));
    TNamedObjectList target(false);
    // Assign between object lists is refused because both lists would then own the same objects,
    // and the target stays empty.
    EXPECT_EQ(errorOf([&] { target.Assign(source); }),
              QStringLiteral("ENamedListError: Assign: objects owned by a list can not be shared with another list"));
    EXPECT_EQ(target.Count(), 0);
    // Assigning a list to itself shares nothing, so it passes and the source's object stays alive.
    target.Assign(target);
    EXPECT_EQ(alive, 1);
}

// A loader reads each item into a temporary from TreeDataInitialize and adds it; releasing the
// temporary must leave the added object to the list.
TEST(NamedList, ObjectListLoadsIntoObjectsFromItsFactory)
{
    int alive = 0;
    TNamedObjectList list(false);
    TNamedListValue temporary;
    list.TreeDataInitialize(temporary);
    // Without a factory the temporary is left as a null object.
    EXPECT_EQ(std::get<TStreamableObject *>(temporary), nullptr);

    list.ItemFactorySet([&alive] { return new CountingObject(alive); });
    list.UpdateBegin();
    for (const char *name : {"b", "a"}) {
        list.TreeDataInitialize(temporary);
        ASSERT_NE(std::get<TStreamableObject *>(temporary), nullptr);
        // The object comes from the factory and is added through the base Add. TreeDataFinalize on
        // the temporary must not free it, since two objects stay alive afterwards.
        list.TNamedList::Add(QString::fromLatin1(name), temporary);
        list.TreeDataFinalize(temporary);
    }
    list.UpdateEnd();
    EXPECT_EQ(alive, 2);
    EXPECT_EQ(list.NamesGet(), QStringList({"a", "b"}));
    EXPECT_NE(list.ValueGet(QStringLiteral("a")), list.ValueGet(QStringLiteral("b")));
    list.Clear();
    EXPECT_EQ(alive, 0);
}

TEST(NamedList, ThreadSafeListSerialisesWriters)
{
    // Case-insensitive, no default, tree-backed and thread-safe, because only the tree backing
    // accepts the locking flag.
    TNamedIntegerList list(false, std::nullopt, true, true);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&list, t] {
            for (int i = 0; i < 100; ++i) {
                list.ValueSet(QStringLiteral("t%1-%2").arg(t).arg(i), i);
                list.ValueSet(QStringLiteral("shared"), i);
                list.ValueGet(QStringLiteral("shared"));
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    // Each thread adds 100 names of its own, and all of them also write "shared", so 4 × 100 + 1 =
    // 401.
    EXPECT_EQ(list.Count(), 401);
    list.Lock();
    // Lock and Unlock bracket a read, and "T3-99" still finds "t3-99" case-insensitively.
    EXPECT_EQ(list.ValueGet(QStringLiteral("T3-99")), 99);
    list.Unlock();
}
