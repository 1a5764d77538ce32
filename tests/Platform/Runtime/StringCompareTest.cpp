/*
 * Checks CompareStr, which orders by the characters as they are, against CompareText, which first
 * folds only a-z onto A-Z; both must return exactly -1, 0 or 1.
 */
#include "Platform/Runtime/StringCompare.h"

#include <gtest/gtest.h>

TEST(StringCompare, OrdinalAndAsciiFoldedOrder)
{
    struct Case
    {
        const char *a;
        const char *b;
        int compareStr;
        int compareText;
    };
    // For example, "_" is 0x5F and "a" is 0x61, so CompareStr gives -1, but folded "a" is 0x41, so
    // CompareText gives 1.
    const Case cases[] = {
        {"abc", "abc", 0, 0},
        {"abc", "ABC", 1, 0},
        {"a", "B", 1, -1},
        {"_", "a", -1, 1},  // only a-z fold, onto A-Z: "_" sorts after the letters
        {"_", "Z", 1, 1},
        {"1", "a", -1, -1}, // digits before letters
        {"ab", "abc", -1, -1},
        {"abc", "ab", 1, 1},
        {"", "", 0, 0},
        {"", "a", -1, -1},
        {"\xc3\xa4", "\xc3\x84", 1, 1}, // no folding beyond ASCII
    };
    for (const Case &c : cases) {
        const QString a = QString::fromUtf8(c.a);
        const QString b = QString::fromUtf8(c.b);
        EXPECT_EQ(CompareStr(a, b), c.compareStr) << c.a << " vs " << c.b;
        EXPECT_EQ(CompareText(a, b), c.compareText) << c.a << " vs " << c.b;
    }
}
