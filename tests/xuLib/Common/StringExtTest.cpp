#include "xuLib/Common/StringExt.h"

#include "Platform/Runtime/Exception.h"
#include "tests/support/TestHelpers.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <vector>

TEST(StringExt, RangeChecksRaiseTheirTexts)
{
    struct Case
    {
        int length, from, count;
        const char *error;
        bool result;
        int countOut;
    };
    // A count of -1 means "to the end": from 2 in length 5 yields count 3. A zero count or an
    // empty range returns false without raising, while a start outside the string, a count below
    // -1, or a start plus count past the length (3 + 3 > 5) raise.
    const Case cases[] = {
        {5, 0, -1, nullptr, true, 5},
        {5, 2, -1, nullptr, true, 3},
        {5, 2, 0, nullptr, false, 0},
        {0, 0, -1, nullptr, false, 0},
        {5, 0, -2, "X(): ACount should be either -1 or >= 0", false, 0},
        {5, 5, -1, "X(): Invalid AIndex parameter (ALength: 5, AIndex: 5)", false, 0},
        {5, -1, 1, "X(): Invalid AIndex parameter (ALength: 5, AIndex: -1)", false, 0},
        {5, 3, 3, "X(): Result is not within passed range (ALength: 5, AFrom: 3, ACount: 3)", false, 0},
    };
    for (const Case &c : cases) {
        // RangeFromCountCheck rewrites the count in place, so each row starts from a fresh copy.
        int count = c.count;
        bool result = false;
        const QString error = ErrorOf([&] { result = RangeFromCountCheck(QStringLiteral("X()"), c.length, c.from, count); });
        SCOPED_TRACE(testing::Message() << c.length << "/" << c.from << "/" << c.count);
        if (c.error) {
            EXPECT_EQ(error, QString::fromLatin1(c.error));
        } else {
            EXPECT_EQ(error, QStringLiteral("<none>"));
            EXPECT_EQ(result, c.result);
            EXPECT_EQ(count, c.countOut);
        }
    }
    // Index 3 in length 3 is out of range; with the last argument false it returns false instead
    // of raising.
    EXPECT_FALSE(IndexCheck(QStringLiteral("X"), 3, 3, false));

    int count = -1, start = 0, step = 0;
    // For length 5 from 1 walked backward with count -1, the expected outputs are 4 elements,
    // start 3 and step -1.
    EXPECT_TRUE(RangeIterate(QStringLiteral("X"), 5, 1, true, count, start, step));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(start, 3);
    EXPECT_EQ(step, -1);
}

TEST(StringExt, ArraysInsertFindAndSort)
{
    TAOS a = ArrayToAOS({QStringLiteral("b"), QStringLiteral("d")});
    // Insert returns the new element's index; index -1 appends, so f lands at 3 after a, b and d.
    EXPECT_EQ(AOS_Insert(a, QStringLiteral("a"), 0), 0);
    EXPECT_EQ(AOS_Insert(a, QStringLiteral("f"), -1), 3);
    EXPECT_EQ(AOS_Add(a, QStringLiteral("g")), 4);
    EXPECT_EQ(a, (TAOS{"a", "b", "d", "f", "g"}));
    // Index 9 is beyond the four-element array and raises instead of padding.
    EXPECT_EQ(ErrorOf([&] { AOS_Insert(a, QStringLiteral("x"), 9); }),
              QStringLiteral("AOS_Insert(): array index out of bounds (9)"));

    struct Case
    {
        const char *value;
        bool sorted, caseInsensitive;
        bool found;
        int index;
    };
    // Sorted searches return the insertion point when absent: c would go at 2, z at 5 past the
    // end. Case-sensitive D is not found and would sort first, at 0, while ignoring case finds d
    // at 2. Unsorted misses return -1.
    const Case cases[] = {
        {"d", true, false, true, 2},  {"c", true, false, false, 2}, {"z", true, false, false, 5},
        {"D", true, true, true, 2},   {"D", true, false, false, 0}, {"f", false, false, true, 3},
        {"c", false, false, false, -1},
    };
    for (const Case &c : cases) {
        int index = 99;
        SCOPED_TRACE(c.value);
        EXPECT_EQ(AOS_Find3(a, QString::fromLatin1(c.value), 0, -1, c.sorted, c.caseInsensitive, index), c.found);
        EXPECT_EQ(index, c.index);
    }
    int index = 99;
    // A count of 0 searches nothing; the sorted miss reports the start index 2 as the insertion
    // point.
    EXPECT_FALSE(AOS_Find3(a, QStringLiteral("b"), 2, 0, true, false, index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(AOS_Find3(TAOS{}, QStringLiteral("b"), 0, -1, false, false, index));
    EXPECT_EQ(index, -1);
    EXPECT_EQ(AOS_IndexOf(a, QStringLiteral("g"), 1), 4);

    const TAOI numbers = {1, 3, 3, 7};
    // With duplicates the first 3 is reported, at 1; 5 would be inserted at 3, before 7.
    EXPECT_TRUE(AOI_Find2(numbers, 3, 0, -1, true, index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(AOI_Find2(numbers, 5, 0, -1, true, index));
    EXPECT_EQ(index, 3);
    EXPECT_EQ(AOI_IndexOf(numbers, 7), 3);
    EXPECT_EQ(AOI_IndexOf(numbers, 8), -1);

    const TAOS unsorted = {"z", "c", "B", "a", "y"};
    // Only the three elements from index 1 are sorted, so z and y stay. Case-sensitive order puts
    // B before a; ignoring case gives a, B, c.
    EXPECT_EQ(AOS_Sort2(unsorted, 1, 3), (TAOS{"z", "B", "a", "c", "y"}));
    EXPECT_EQ(AOS_Sort2(unsorted, 1, 3, true), (TAOS{"z", "a", "B", "c", "y"}));
    // From 4 with count 2 would end past the five elements.
    EXPECT_EQ(ErrorOf([&] { AOS_Sort2(unsorted, 4, 2); }),
              QStringLiteral("AOS_Sort2(): Result is not within passed range (ALength: 5, AFrom: 4, ACount: 2)"));
}

TEST(StringExt, ArraysProcessSubArraysAndJoin)
{
    TAOS a = {" a ", "b", " c"};
    // With the backward flag and count 2, only the last two elements get the prefix; the first
    // stays as it was.
    AOS_ElementPrefixAdd(a, QStringLiteral(">"), 0, true, 2);
    EXPECT_EQ(a, (TAOS{" a ", ">b", "> c"}));
    AOS_Trim(a);
    EXPECT_EQ(a, (TAOS{"a", ">b", "> c"}));
    // From 1 with count 1 upper-cases only the middle element.
    AOS_ElementsProcess(a, [](const QString &s) { return s.toUpper(); }, 1, false, 1);
    EXPECT_EQ(a, (TAOS{"a", ">B", "> c"}));

    const TAOS items = {" a", "b ", "c"};
    // Counting back two elements from the end gives c then b, each trimmed and wrapped by the
    // template, in which <~S~> stands for the element.
    EXPECT_EQ(AOS_SubArrayGet2(items, 0, true, QStringLiteral("[<~S~>]"), true, 2), (TAOS{"[c]", "[b]"}));
    // Without further arguments everything from index 1 to the end is returned untrimmed.
    EXPECT_EQ(AOS_SubArrayGet2(items, 1), (TAOS{"b ", "c"}));

    struct Case
    {
        TAOS array;
        int count, from;
        const char *elementTemplate;
        bool backward, trim, trailing;
        const char *expected;
    };
    // The trailing flag appends one more delimiter; backward with trim gives b,a; the template
    // wraps each of the two elements taken from index 1; an empty array stays empty even with the
    // trailing flag.
    const Case cases[] = {
        {{"a", "b"}, -1, 0, "", false, false, false, "a,b"},
        {{"a", "b"}, -1, 0, "", false, false, true, "a,b,"},
        {{"a", " b "}, -1, 0, "", true, true, false, "b,a"},
        {{"a", "b", "c"}, 2, 1, "'<~S~>'", false, false, false, "'b','c'"},
        {{}, -1, 0, "", false, false, true, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AOSToSectionString(c.array, QStringLiteral(","), c.count, c.from,
                                     QString::fromLatin1(c.elementTemplate), c.backward, c.trim, c.trailing),
                  QString::fromLatin1(c.expected));
}

TEST(StringExt, ItemsSortByCallbacksReadsAndWritesEachItemOnce)
{
    for (const bool cache : {false, true}) {
        std::vector<int> items = {5, 3, 9, 1, 7, 3, 8, 0, 4};
        int gets = 0;
        int puts = 0;
        // Sorts the seven items at indexes 1 to 7 only through the get and put callbacks, which
        // copy one int-sized element into or out of a buffer; items 0 and 8 (5 and 4) are left in
        // place.
        ItemsSortByCallbacks(
            1, 7, [&](int i, void *buffer) { ++gets; *static_cast<int *>(buffer) = items[i]; },
            [&](int i, const void *buffer) { ++puts; items[i] = *static_cast<const int *>(buffer); },
            [](const void *a, const void *b) { return *static_cast<const int *>(a) - *static_cast<const int *>(b); },
            sizeof(int), cache);
        EXPECT_EQ(items, (std::vector<int>{5, 0, 1, 3, 3, 7, 8, 9, 4}));
        // Each of the seven positions is written at most once; with caching each is also read
        // exactly once.
        EXPECT_LE(puts, 7);
        if (cache) {
            EXPECT_EQ(gets, 7);
        }
    }
}

TEST(StringExt, SectionStrings)
{
    struct Case
    {
        const char *text;
        bool trailing, trim, quoted;
        TAOS expected;
    };
    // A final delimiter yields an empty last section unless the trailing flag drops it. With
    // quoting, delimiters inside quotes are kept, a doubled quote stands for one quote, empty
    // sections between quoted ones survive, and an unclosed quote runs to the end of the text.
    const Case cases[] = {
        {"a,b,", false, false, false, {"a", "b", ""}},
        {"a,b,", true, false, false, {"a", "b"}},
        {"", false, false, false, {}},
        {",", true, false, false, {""}},
        {" a , b", false, true, false, {"a", "b"}},
        {"a,\"b,c\",d", false, false, true, {"a", "b,c", "d"}},
        {"\"x\"\"y\",z", false, false, true, {"x\"y", "z"}},
        {"\"x\",\"y\"", false, false, true, {"x", "y"}},
        {"\"x\",,\"y\"", false, false, true, {"x", "", "y"}},
        {"a,,\"y\"", false, false, true, {"a", "", "y"}},
        {"\"x\",", false, false, true, {"x", ""}},
        {"\"x\",", true, false, true, {"x"}},
        {"\"x\",a,", true, false, true, {"x", "a"}},
        {"a,\"open", false, false, true, {"a", "open"}},
        {"a,b", false, false, true, {"a", "b"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SectionStringToAOS(QString::fromLatin1(c.text), QStringLiteral(","), c.trailing, c.trim, c.quoted),
                  c.expected);
    }
    // Multi-character delimiters are matched whole.
    EXPECT_EQ(SectionStringToAOS(QStringLiteral("a::b"), QStringLiteral("::")), (TAOS{"a", "b"}));

    // A quote inside an unquoted section is invalid; the message doubles the single quote taken
    // from the input.
    EXPECT_EQ(ErrorOf([] { SectionStringToAOS(QStringLiteral("a'b\"c\""), QStringLiteral(","), false, false, true); }),
              QStringLiteral("SectionStringToAOS(): Invalid string: 'a''b\"c\"'"));
    // Text after a closing quote, before the next delimiter, is also invalid.
    EXPECT_EQ(ErrorOf([] { SectionStringToAOS(QStringLiteral("\"a\"b"), QStringLiteral(","), false, false, true); }),
              QStringLiteral("SectionStringToAOS(): Invalid string: '\"a\"b'"));
    EXPECT_EQ(ErrorOf([] { SectionStringToAOS(QStringLiteral("a"), QString()); }),
              QStringLiteral("SectionStringToAOS(): Empty delimiter passed"));

    EXPECT_EQ(SectionString_Count(QStringLiteral("a,b,"), QStringLiteral(",")), 3);
    EXPECT_EQ(SectionString_Count(QStringLiteral("a,b,"), QStringLiteral(","), true), 2);
    // Delimiters do not overlap: "aaaa" holds two "aa", giving three empty sections, while empty
    // text has none.
    EXPECT_EQ(SectionString_Count(QStringLiteral("aaaa"), QStringLiteral("aa")), 3);
    EXPECT_EQ(SectionString_Count(QString(), QStringLiteral(",")), 0);
    EXPECT_EQ(ErrorOf([] { SectionString_Count(QStringLiteral("a"), QString()); }),
              QStringLiteral("SectionString_Count(): Empty delimiter passed"));
}

TEST(StringExt, TextLinesAndNameValueArrays)
{
    EXPECT_EQ(TextLinesPrefixAdd(QStringLiteral("a\r\nb"), QStringLiteral("  ")), QStringLiteral("  a\r\n  b"));
    // A trailing line break does not start a new prefixed line.
    EXPECT_EQ(TextLinesPrefixAdd(QStringLiteral("a\r\n"), QStringLiteral("  ")), QStringLiteral("  a\r\n"));
    EXPECT_EQ(TextLinesPrefixAdd(QString(), QStringLiteral("  ")), QString());

    TAOS values;
    // Name-value arrays are flat, name then value, so their count is half the length and odd
    // lengths raise.
    ValuesAOS_Add(values, QStringLiteral("a b"), QStringLiteral("1&2"));
    ValuesAOS_Add(values, QStringLiteral("c"), QStringLiteral("3"));
    EXPECT_EQ(ValuesAOS_Count(values), 2);
    EXPECT_EQ(ValuesAOSToSectionString(values, QStringLiteral(";"), QStringLiteral(":")), QStringLiteral("a b:1&2;c:3"));
    // Values-string output URL-encodes both parts: the space becomes + and & becomes %26.
    EXPECT_EQ(ValuesAOSToValuesString(values), QStringLiteral("a+b=1%262&c=3"));
    EXPECT_EQ(ErrorOf([] { ValuesAOS_Count(TAOS{"x"}); }), QStringLiteral("Length of ValuesAOS should be divisible by 2"));

    struct Case
    {
        const char *text, *name, *expected;
    };
    // Names match whole and case-sensitively, so ab is not b and A is not a; the value runs to the
    // next pair delimiter and may itself contain =, and a name with no value yields an empty
    // string.
    const Case cases[] = {
        {"a=1&b=2", "b", "2"}, {"a=1&b=2", "a", "1"}, {"a=1&ab=2", "b", ""},
        {"a=1&b=", "b", ""},   {"a=1", "A", ""},       {"a=x=y&b", "a", "x=y"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ValuesStringValueGet(QString::fromLatin1(c.text), QString::fromLatin1(c.name), QStringLiteral("&"),
                                       QStringLiteral("=")),
                  QString::fromLatin1(c.expected))
            << c.text << " " << c.name;
    EXPECT_EQ(ErrorOf([] { ValuesStringValueGet(QStringLiteral("a"), QStringLiteral("a"), QString(), QStringLiteral("=")); }),
              QStringLiteral("ValuesStringValueGet(): Empty delimiter passed"));
}

TEST(StringExt, PosExAndPosB)
{
    const TCharSet blanks(" ,");
    struct Case
    {
        const char *sub, *text;
        int from;
        bool wholeWord;
        int count;
        int posEx, posB;
    };
    // Positions are 1-based and 0 means not found. PosB searches from the end, and the abcd and
    // abc rows show its start and count measured back from the end: start 2 skips the last
    // character so the match at 5 no longer fits, and count 4 limits each search to four
    // characters. Whole-word rows use space and comma as word boundaries, so abc and concat do not
    // count.
    const Case cases[] = {
        {"#", "a#b#c#", 1, false, -1, 2, 6},
        {"ab", "xxabxxab", 1, false, -1, 3, 7},
        {"abcd", "abcdabcd", 1, false, -1, 1, 5},
        {"abcd", "abcdabcd", 2, false, -1, 5, 1},
        {"ab", "ab abc ab,", 1, true, -1, 1, 8},
        {"ab", "xab ab", 1, true, -1, 5, 5},
        {"cat", "concat", 1, true, -1, 0, 0},
        {"cat", "concat", 1, false, -1, 4, 4},
        {"abc", "abcabc", 1, false, 4, 1, 4},
        {"zz", "abc", 1, false, -1, 0, 0},
        {"", "abc", 1, false, -1, 0, 0},
        {"a", "", 1, false, -1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.sub << " in " << c.text << " from " << c.from);
        EXPECT_EQ(PosEx(QString::fromLatin1(c.sub), QString::fromLatin1(c.text), c.from, blanks, c.wholeWord, c.count),
                  c.posEx);
        EXPECT_EQ(PosB(QString::fromLatin1(c.sub), QString::fromLatin1(c.text), c.from, blanks, c.wholeWord, c.count),
                  c.posB);
    }
    // PosFrom returns 0 when the start is past the end, while PosEx raises; its message reports
    // the zero-based index 4 for the start 5.
    EXPECT_EQ(PosFrom(QStringLiteral("a"), QStringLiteral("abca"), 2), 4);
    EXPECT_EQ(PosFrom(QStringLiteral("a"), QStringLiteral("abca"), 9), 0);
    EXPECT_EQ(ErrorOf([] { PosEx(QStringLiteral("a"), QStringLiteral("abc"), 5); }),
              QStringLiteral("PosEx: Invalid AIndex parameter (ALength: 3, AIndex: 4)"));

    // Skip-table and direct scans must agree with a plain search.
    QRandomGenerator random(7);
    // A fixed seed and a three-letter alphabet keep the runs repeatable and make repeated and
    // overlapping matches common.
    for (int round = 0; round < 300; ++round) {
        QString text;
        for (int i = int(random.bounded(40)); i > 0; --i)
            text += QChar(u'a' + random.bounded(3));
        QString sub;
        for (int i = 1 + int(random.bounded(5)); i > 0; --i)
            sub += QChar(u'a' + random.bounded(3));
        ASSERT_EQ(PosEx(sub, text), text.indexOf(sub) + 1) << qPrintable(sub) << " " << qPrintable(text);
        ASSERT_EQ(PosB(sub, text), text.lastIndexOf(sub) + 1) << qPrintable(sub) << " " << qPrintable(text);
    }
}

TEST(StringExt, SubStringCountAndReplaceMultiple)
{
    const TCharSet blanks(" ");
    // Matches do not overlap, so aaaa holds aa twice.
    EXPECT_EQ(StringSubStringCount(QStringLiteral("aaaa"), QStringLiteral("aa")), 2);
    // Ignoring case and requiring whole words counts Ab, ab and aB but not abc; case-sensitive
    // without word checks counts ab and the start of abc.
    EXPECT_EQ(StringSubStringCount(QStringLiteral("Ab ab aB abc"), QStringLiteral("ab"), true, true, blanks), 3);
    EXPECT_EQ(StringSubStringCount(QStringLiteral("Ab ab aB abc"), QStringLiteral("ab"), false, false, blanks), 2);
    EXPECT_EQ(StringSubStringCount(QStringLiteral("ab ab ab"), QStringLiteral("ab"), false, false, blanks, 5, 1), 2);

    struct Case
    {
        const char *text;
        TAOS pairs;
        TReplaceFlags options;
        int count, from;
        const char *expected;
    };
    // Without rfReplaceAll each pair replaces only its first match. The earliest match in the text
    // wins, and the first-listed pair wins a tie at one position. Replaced text is never
    // rescanned, so a to aa doubles the string. Count 2 from 2 changes only the middle two
    // characters, and a match overlapping an earlier replacement, like ba in abab, is skipped.
    const Case cases[] = {
        {"a-b-a-b", {"a", "1", "b", "2"}, rfReplaceAll, -1, 1, "1-2-1-2"},
        {"a-b-a-b", {"a", "1", "b", "2"}, {}, -1, 1, "1-2-a-b"},
        {"abc", {"bc", "X", "ab", "Y"}, rfReplaceAll, -1, 1, "Yc"},
        {"abc", {"ab", "Y", "a", "Z"}, rfReplaceAll, -1, 1, "Yc"},
        {"ABab", {"ab", "x"}, rfReplaceAll | rfIgnoreCase, -1, 1, "xx"},
        {"ABab", {"ab", "x"}, rfReplaceAll, -1, 1, "ABx"},
        {"aaaa", {"a", "b"}, rfReplaceAll, 2, 2, "abba"},
        {"aaaa", {"a", "aa"}, rfReplaceAll, -1, 1, "aaaaaaaa"},
        {"abab", {"ba", "X", "ab", "Y"}, {}, -1, 1, "Yab"},
        {"abc", {}, rfReplaceAll, -1, 1, "abc"},
        {"", {"a", "b"}, rfReplaceAll, -1, 1, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StringReplaceMultiple(QString::fromLatin1(c.text), c.pairs, c.options, c.count, c.from),
                  QString::fromLatin1(c.expected))
            << c.text;
    // An odd number of entries leaves a search string without a replacement and raises.
    EXPECT_EQ(ErrorOf([] { StringReplaceMultiple(QStringLiteral("abc"), TAOS{"a"}, rfReplaceAll); }),
              QStringLiteral("Length of StringRepalceMultiple2.ValuesList should be divisible by 2"));
}

TEST(StringExt, ComparisonAndAffixes)
{
    struct Case
    {
        const char *a, *b;
        bool caseInsensitive;
        int expected;
    };
    // Results are -1, 0 or 1; case-sensitive order puts A before a, and a longer string with the
    // same start sorts after the shorter.
    const Case cases[] = {
        {"a", "b", false, -1}, {"b", "a", false, 1},  {"ab", "a", false, 1}, {"A", "a", false, -1},
        {"A", "a", true, 0},   {"_", "a", true, 1},   {"", "", false, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StrCompare(QString::fromLatin1(c.a), QString::fromLatin1(c.b), c.caseInsensitive), c.expected)
            << c.a << " " << c.b;

    // An empty prefix always matches; the true argument makes the check ignore case.
    EXPECT_TRUE(StrBeginsWith(QStringLiteral("Hello"), QString()));
    EXPECT_TRUE(StrBeginsWith(QStringLiteral("Hello"), QStringLiteral("he"), true));
    EXPECT_FALSE(StrBeginsWith(QStringLiteral("Hello"), QStringLiteral("he")));
    EXPECT_TRUE(StrEndsWith(QStringLiteral("Hello"), QStringLiteral("LO"), true));
    QString rest;
    EXPECT_TRUE(StrPrefixRemoved(QStringLiteral("http://x"), QStringLiteral("HTTP://"), true, rest));
    EXPECT_EQ(rest, QStringLiteral("x"));
    // On failure the output holds the unchanged input.
    EXPECT_FALSE(StrSuffixRemoved(QStringLiteral("a.jpg"), QStringLiteral(".png"), false, rest));
    EXPECT_EQ(rest, QStringLiteral("a.jpg"));
    EXPECT_EQ(StrPrefixEnsure(QStringLiteral("x"), QStringLiteral("/")), QStringLiteral("/x"));
    EXPECT_EQ(StrSuffixEnsure(QStringLiteral("x/"), QStringLiteral("/")), QStringLiteral("x/"));
    EXPECT_EQ(StrLastCharRemove(QStringLiteral("a/"), u'/'), QStringLiteral("a"));
    EXPECT_EQ(StrLastCharRemove(QStringLiteral("a"), u'/'), QStringLiteral("a"));
    EXPECT_EQ(StrReverse(QStringLiteral("abc")), QStringLiteral("cba"));

    QString left, right;
    EXPECT_TRUE(StrSplitAt(QStringLiteral("a=b=c"), QStringLiteral("="), left, false, right));
    EXPECT_EQ(left, QStringLiteral("a"));
    EXPECT_EQ(right, QStringLiteral("b=c"));
    // When the delimiter is absent the whole text goes to the right part and the left part is
    // cleared.
    EXPECT_FALSE(StrSplitAt(QStringLiteral("abc"), QStringLiteral("="), left, true, right));
    EXPECT_EQ(left, QString());
    EXPECT_EQ(right, QStringLiteral("abc"));
    QString same = QStringLiteral("k:v");
    // The input may also be passed as one of the outputs.
    EXPECT_TRUE(StrSplitAt(same, QStringLiteral(":"), same, false, right));
    EXPECT_EQ(same, QStringLiteral("k"));
    EXPECT_EQ(right, QStringLiteral("v"));
}

TEST(StringExt, TagsReplace)
{
    struct Case
    {
        const char *text;
        TAOS values;
        const char *expected;
    };
    // Tags are case-sensitive; unknown, empty or unclosed tags stay as written. Inserted values
    // are not scanned again, so the <~B~> put in for A survives while the literal <~B~> becomes 2.
    // In <~<~A~> the inner tag is the one replaced. A pair with an empty name is accepted
    // alongside others, and an empty value removes the tag.
    const Case cases[] = {
        {"Hi <~Name~>, see <~Link~>", {"Name", "Ann"}, "Hi Ann, see <~Link~>"},
        {"<~A~><~B~>", {"A", "<~B~>", "B", "2"}, "<~B~>2"},
        {"<~a~>", {"A", "x"}, "<~a~>"},
        {"<~~> <~A~>", {"A", "x"}, "<~~> x"},
        {"<~A", {"A", "x"}, "<~A"},
        {"<~A~", {"A", "x"}, "<~A~"},
        {"<~<~A~>", {"A", "x"}, "<~x"},
        {"<~A~>", {"", "y", "A", "x"}, "x"},
        {"<~A~>", {"A", ""}, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TagsReplace(QString::fromLatin1(c.text), c.values), QString::fromLatin1(c.expected)) << c.text;
    EXPECT_EQ(TagReplace(QStringLiteral("[<~S~>]"), QStringLiteral("S"), QStringLiteral("v")), QStringLiteral("[v]"));

    EXPECT_EQ(ErrorOf([] { TagsReplace(QStringLiteral("<~A~>"), TAOS{"A"}); }),
              QStringLiteral("Length of TagsReplace.ValuesList should be divisible by 2"));
    // Duplicate names raise, listing every pair joined by carriage returns.
    EXPECT_EQ(ErrorOf([] { TagsReplace(QStringLiteral("<~A~>"), TAOS{"A", "1", "B", "2", "A", "3"}); }),
              QStringLiteral("TagsReplace(): Duplicate tag name \"A\"\r\nA=1\rB=2\rA=3"));
}

TEST(StringExt, EmailAddressCheck)
{
    const QString label30(30, u'a');
    const QString label64(64, u'a');
    struct Case
    {
        QString address;
        QString error; // empty: valid
    };
    // The mailbox is the text before the first @, so a second @ lands in the domain; a mailbox of
    // 65 characters and a domain label of 64 are rejected. A domain without a dot is refused as a
    // bare top-level domain.
    const Case cases[] = {
        {"john.smith@example.com", ""},
        {"john.smith+alerts@example.com", ""},
        {"user2024@mail.example.co.uk", ""},
        {"a_b-c@x-y.org", ""},
        {"x@" + label30 + ".com", ""},
        {"x@" + label30 + ".info", ""},
        {"x@" + label64 + ".com", "\"" + label64 + "\" is not a valid second level domain"},
        {"-john@example.com", "\"-john\" is not a valid Mail Box name"},
        {"john-@example.com", "\"john-\" is not a valid Mail Box name"},
        {"john..smith@example.com", "\"john..smith\" is not a valid Mail Box name"},
        {".john@example.com", "\".john\" is not a valid Mail Box name"},
        {"jo hn@example.com", "\"jo hn\" is not a valid Mail Box name"},
        {"@example.com", "\"\" is not a valid Mail Box name"},
        {"example.com", "\"\" is not a valid Mail Box name"},
        {QString(65, u'a') + "@example.com", "\"" + QString(65, u'a') + "\" is not a valid Mail Box name"},
        {"john@", "No Domain specified"},
        {"john@example.c_m", "\"c_m\" is not a valid top level domain"},
        {"john@example.", "\"\" is not a valid top level domain"},
        {"john@example.-com", "\"-com\" is not a valid top level domain"},
        {"john@localhost", "Top level domains are not allowed"},
        {"john@-example.com", "\"-example\" is not a valid second level domain"},
        {"john@b@c.com", "\"b@c\" is not a valid second level domain"},
        {"john@mail..example.com", "\"\" is not a valid domain name"},
        {"john@bad_host.example.com", "\"bad_host\" is not a valid domain name"},
    };
    for (const Case &c : cases) {
        // Starts non-empty so the check must clear the message on success.
        QString error = QStringLiteral("stale");
        const bool valid = EmailAddressCheck(c.address, error);
        EXPECT_EQ(valid, c.error.isEmpty()) << qPrintable(c.address);
        EXPECT_EQ(error, c.error) << qPrintable(c.address);
    }
}

TEST(StringExt, ChecksAndConversions)
{
    struct NameCase
    {
        const char *text;
        bool ok;
    };
    // Empty names and names holding slash, backslash, colon, asterisk, question mark, double
    // quote, angle brackets or bar fail; dots and spaces are allowed.
    for (const NameCase &c : {NameCase{"Garden", true}, NameCase{"", false}, NameCase{"a/b", false},
                              NameCase{"a\\b", false}, NameCase{"a:b", false}, NameCase{"a*", false},
                              NameCase{"a?", false}, NameCase{"\"a\"", false}, NameCase{"<a>", false},
                              NameCase{"a|b", false}, NameCase{"a.b c", true}})
        EXPECT_EQ(FileNameCharsCheck(QString::fromLatin1(c.text)), c.ok) << c.text;

    // Accepted values are trimmed and case-insensitive; -1 counts as true, but 2 and partial words
    // such as tru do not.
    for (const char *t : {"ON", "1", "-1", "true", " T ", "yes", "Y", "Checked"})
        EXPECT_TRUE(StrToBoolean(QString::fromLatin1(t))) << t;
    for (const char *t : {"", "0", "off", "false", "no", "2", "tru"})
        EXPECT_FALSE(StrToBoolean(QString::fromLatin1(t))) << t;

    EXPECT_TRUE(StrIsInteger(QStringLiteral("-42")));
    // A $ prefix marks hexadecimal; a value beyond the 32-bit range is not an integer.
    EXPECT_TRUE(StrIsInteger(QStringLiteral("$1F")));
    EXPECT_FALSE(StrIsInteger(QStringLiteral("4.2")));
    EXPECT_FALSE(StrIsInteger(QStringLiteral("99999999999")));
    EXPECT_TRUE(StrIsFloat(QStringLiteral("4.25")));
    EXPECT_TRUE(StrIsFloat(QStringLiteral("-1e3")));
    // Only a dot is taken as the decimal separator.
    EXPECT_FALSE(StrIsFloat(QStringLiteral("4,25")));
    EXPECT_FALSE(StrIsFloat(QStringLiteral("x")));
}

TEST(StringExt, URLEncodeIsByteExact)
{
    struct Case
    {
        QString text;
        const char *expected;
    };
    // Letters, digits and the listed punctuation pass unchanged; space becomes + and everything
    // else is percent-encoded with upper-case hex, control characters included. The last two rows
    // fix the exact bytes produced for characters outside ASCII.
    const Case cases[] = {
        {"abcXYZ019", "abcXYZ019"},
        {"!$'()*-.@_", "!$'()*-.@_"},
        {"a b&c", "a+b%26c"},
        {"/?=#%+,:;~\"<>", "%2F%3F%3D%23%25%2B%2C%3A%3B%7E%22%3C%3E"},
        {QString(QChar(0)) + "\t\r\n", "%00%09%0D%0A"},
        {QString::fromUtf8("é€"), "%E9%80"},
        {QString::fromUtf8("a中"), "a%E4%B8%AD"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(URLEncode(c.text), QString::fromLatin1(c.expected)) << c.expected;
    // The byte-array overload encodes raw bytes, so 0xFF stays a single encoded byte.
    EXPECT_EQ(URLEncode(QByteArray("\xff x", 3)), QByteArray("%FF+x"));
}

TEST(StringExt, SmallHelpers)
{
    EXPECT_EQ(SymbolString(u'-', 3), QStringLiteral("---"));
    EXPECT_EQ(SymbolString(u'-', 0), QString());
    EXPECT_EQ(ErrorOf([] { SymbolString(u'-', -1); }), QStringLiteral("SymbolString(): Invalid ACount parameter"));

    const TCharSet set("ca,");
    // The set comes back as a string in character order, whatever order it was built from.
    EXPECT_EQ(CharSetToStr(set), QStringLiteral(",ac"));
    EXPECT_EQ(StrCharsReplace(QStringLiteral("a,b,c"), set, u'_'), QStringLiteral("__b__"));
    EXPECT_EQ(StrCharReplace(QStringLiteral("a.b.c"), u'.', u'/'), QStringLiteral("a/b/c"));
    // Leading and trailing spaces are removed, each word is lower-cased after its first letter,
    // and a comma also starts a new word.
    EXPECT_EQ(StrCapitalizeWords(QStringLiteral("  hELLO wORLD,again x1 ")), QStringLiteral("Hello World,Again X1"));

    const QString random = RandomString(200, u'a', u'f');
    EXPECT_EQ(random.size(), 200);
    // Bounds are inclusive: every character must fall in a to f.
    for (QChar c : random)
        EXPECT_TRUE(c >= u'a' && c <= u'f');
    EXPECT_EQ(ErrorOf([] { RandomString(1, u'z', u'a'); }), QStringLiteral("RandomString(): Invalid character range"));

    EXPECT_EQ(IfThenStr(true, QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("a"));
    EXPECT_EQ(IfThenInt(false, 1, 2), 2);
    EXPECT_EQ(IfThenFloat(false, 1.5, 2.5), 2.5);
    // True only when every bit of the second mask is set in the first: 0x3 lacks bit 0x4.
    EXPECT_TRUE(FlagsAreSet(0x7, 0x5));
    EXPECT_FALSE(FlagsAreSet(0x3, 0x5));
    QString text = QStringLiteral("a");
    // StrAppend returns the string by reference, so further appends chain onto it.
    StrAppend(text, QStringLiteral("b")) += u'c';
    EXPECT_EQ(text, QStringLiteral("abc"));
    // An empty byte array gives a null pointer instead of an empty C string.
    EXPECT_EQ(StrToPCharOrNil(QByteArray()), nullptr);
    const QByteArray bytes("x");
    EXPECT_STREQ(StrToPCharOrNil(bytes), "x");
    EXPECT_EQ(VarByteArrayToStr(QVariant(QByteArray("\x01\x02", 2))), QByteArray("\x01\x02", 2));
    // A variant that holds no byte array raises.
    EXPECT_NE(ErrorOf([] { VarByteArrayToStr(QVariant(5)); }), QStringLiteral("<none>"));
}
