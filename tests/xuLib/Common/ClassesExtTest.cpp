/*
 * Tests the sort, string-removal and string-slicing helpers. sorted() wraps each name in a Named
 * record tagged with its input position. It sorts pointers to those records with AOP_Sort2 through
 * compareNames, then renders "name#tag". Each expectation therefore shows both the order and which
 * of two equal keys ended where. Bad arguments are checked through the exact messages that ErrorOf
 * reports.
 */
#include "xuLib/Common/ClassesExt.h"

#include "Platform/Runtime/Exception.h"
#include "Platform/Runtime/StringCompare.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Pairs a text with its input position, so equal keys can still be told apart in the output.
struct Named
{
    QString name;
    int tag;
};

// Has the three-pointer shape AOP_Sort2 takes for a comparator; the third argument is not used
// here.
int compareNames(void *item, void *pivot, void *)
{
    return CompareText(static_cast<Named *>(item)->name, static_cast<Named *>(pivot)->name);
}

// Sorts the names (tagged by their input position) and returns "name#tag" in the resulting order.
QStringList sorted(const QStringList &names, int start = 0, int count = -1)
{
    // Every record is pushed before any address is taken, because a later push_back could
    // reallocate the vector and leave the pointers dangling.
    std::vector<Named> storage;
    for (int i = 0; i < names.size(); ++i)
        storage.push_back({names[i], i});
    QList<void *> items;
    for (Named &n : storage)
        items.append(&n);
    // A count of -1 means up to the end of the list, so sorted({"d","c","b","a"}, 2) sorts only
    // positions 2 and 3 and gives d, c, a, b.
    AOP_Sort2(items, compareNames, start, count);
    QStringList result;
    for (void *item : items)
        result.append(QStringLiteral("%1#%2").arg(static_cast<Named *>(item)->name).arg(static_cast<Named *>(item)->tag));
    return result;
}

} // namespace

TEST(ClassesExt, SortOrdersNamesWithAsciiFolding)
{
    struct Case
    {
        QStringList input;
        QStringList expected;
    };
    // The expected orders fit a comparison made after folding letters to upper case: '_' (0x5F)
    // sorts after 'Z' (0x5A), so "_b" comes last, and '1' (0x31) sorts before '_', so "A1"
    // precedes "a_".
    const Case cases[] = {
        {{"q", "P", "R"}, {"P#1", "q#0", "R#2"}},
        {{"_b", "a", "B", "a_", "A1", "10", "Z"}, {"10#5", "a#1", "A1#4", "a_#3", "B#2", "Z#6", "_b#0"}},
        {{"Name", "name2", "NAME1"}, {"Name#0", "NAME1#2", "name2#1"}},
        // Equal keys end where this quicksort leaves them: not a stable order.
        {{"x", "X", "x"}, {"x#2", "X#1", "x#0"}},
        {{"b", "B", "a", "A"}, {"a#2", "A#3", "b#0", "B#1"}},
        {{}, {}},
        {{"only"}, {"only#0"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sorted(c.input), c.expected) << c.input.join(QLatin1Char(',')).toStdString();
}

TEST(ClassesExt, SortWorksOnARangeAndChecksIt)
{
    // Start 1 with count 2 sorts only "c" and "b". "d" and "a" keep their places.
    EXPECT_EQ(sorted({"d", "c", "b", "a"}, 1, 2), QStringList({"d#0", "b#2", "c#1", "a#3"}));
    EXPECT_EQ(sorted({"d", "c", "b", "a"}, 2), QStringList({"d#0", "c#1", "a#3", "b#2"}));
    // A count of 0 is allowed and leaves the list untouched.
    EXPECT_EQ(sorted({"d", "c", "b"}, 1, 0), QStringList({"d#0", "c#1", "b#2"}));

    QList<void *> items(3, nullptr);
    const std::pair<std::function<void()>, QString> cases[] = {
        {[&] { AOP_Sort2(items, nullptr); }, QStringLiteral("AOP_Sort2(): ACompareFunc is not assigned")},
        {[&] { AOP_Sort2(items, compareNames, 5); },
         QStringLiteral("AOP_Sort2(): Invalid AIndex parameter (ALength: 3, AIndex: 5)")},
        {[&] { AOP_Sort2(items, compareNames, 0, -2); },
         QStringLiteral("AOP_Sort2(): ACount should be either -1 or >= 0")},
        {[&] { AOP_Sort2(items, compareNames, 1, 5); },
         QStringLiteral("AOP_Sort2(): Result is not within passed range (ALength: 3, AFrom: 1, ACount: 5)")},
    };
    for (const auto &[operation, text] : cases)
        EXPECT_EQ(ErrorOf(operation), text);
}

TEST(ClassesExt, StringsRemoveAll)
{
    struct Case
    {
        QStringList strings;
        QString text;
        bool firstOnly;
        QStringList expected;
        bool changed;
    };
    // The return value tells whether anything was removed. With firstOnly set, only the earliest
    // match goes. Matching is case-sensitive, so "X" survives a removal of "x".
    const Case cases[] = {
        {{"x", "y", "x"}, "x", false, {"y"}, true},
        {{"x", "y", "x"}, "x", true, {"y", "x"}, true},
        {{"x", "y", "x"}, "z", false, {"x", "y", "x"}, false},
        {{"x", "x"}, "x", false, {}, true},
        {{"X", "y"}, "x", false, {"X", "y"}, false},
    };
    for (const Case &c : cases) {
        // The function edits the list in place, so each case works on its own copy.
        QStringList strings = c.strings;
        EXPECT_EQ(StringsRemoveAll(strings, c.text, c.firstOnly), c.changed);
        EXPECT_EQ(strings, c.expected);
    }
}

TEST(ClassesExt, StringsToAOSAndSectionString)
{
    const QStringList abcd = {"a", "b", "c", "d"};
    struct Case
    {
        int start;
        int count;
        bool reverse;
        QStringList expected;
    };
    // With reverse set, the start counts from the end. {1, -1, true} skips "d" and then walks back
    // through c, b, a. {0, 2, true} takes "d" and "c".
    const Case cases[] = {
        {0, -1, false, {"a", "b", "c", "d"}},
        {1, 2, false, {"b", "c"}},
        {0, 2, true, {"d", "c"}},
        {1, -1, true, {"c", "b", "a"}},
        {3, 0, false, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StringsToAOS(abcd, c.start, c.count, c.reverse), c.expected);
    EXPECT_EQ(StringsToAOS(QStringList()), QStringList());
    // A start equal to the length is rejected, even on a four-item list.
    EXPECT_EQ(ErrorOf([&] { StringsToAOS(abcd, 4); }),
              QStringLiteral("StringsToAOS(): Invalid AIndex parameter (ALength: 4, AIndex: 4)"));
    // Start 2 plus count 3 reaches past the four items, so the range check fails.
    EXPECT_EQ(ErrorOf([&] { StringsToAOS(abcd, 2, 3, true); }),
              QStringLiteral("StringsToAOS(): Result is not within passed range (ALength: 4, AFrom: 2, ACount: 3)"));

    EXPECT_EQ(StringsToSectionString({"a", "b"}, QStringLiteral(",")), QStringLiteral("a,b"));
    // An empty list joins to an empty string, not to a lone separator.
    EXPECT_EQ(StringsToSectionString({}, QStringLiteral(",")), QString());
}
