/*
 * Tests CallStackGet when no map file resolves addresses. Each line is "$", the address in
 * upper-case hex with two digits per pointer byte, then ": <Unknown>". The tests check the skip
 * and limit arguments, and that the first line is the caller's return address.
 */
#include "xuLib/Common/CallStack.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

// On 64-bit builds the pattern wants 16 hex digits.
const QRegularExpression UnresolvedLine(
    QStringLiteral("^\\$[0-9A-F]{%1}: <Unknown>$").arg(int(sizeof(void *) * 2)));

// noinline keeps a frame of its own, so the return address recorded here is a real address in the
// test.
__attribute__((noinline)) QStringList stackBelowHelper(void **helperReturn)
{
    *helperReturn = __builtin_return_address(0);
    return CallStackGet(1, true);
}

} // namespace

TEST(CallStack, WithoutMapFileOnlyTheFirstUnresolvedLineStays)
{
    const QStringList lines = CallStackGet(0, false, 0, true, true, true);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(UnresolvedLine.match(lines.first()).hasMatch()) << lines.first().toStdString();
}

TEST(CallStack, UnresolvedTailSkipAndLimit)
{
    const QStringList all = CallStackGet(0, true);
    ASSERT_GT(all.size(), 2);
    for (const QString &line : all)
        EXPECT_TRUE(UnresolvedLine.match(line).hasMatch()) << line.toStdString();
    EXPECT_EQ(CallStackGet(1, true), all.mid(1));
    EXPECT_EQ(CallStackGet(0, true, 2).size(), 2);
    EXPECT_TRUE(CallStackGet(100000, true).isEmpty());
}

TEST(CallStack, FirstLineIsTheCallersReturnAddress)
{
    void *helperReturn = nullptr;
    const QStringList lines = stackBelowHelper(&helperReturn);
    ASSERT_FALSE(lines.isEmpty());
    // Zero-padded to the pointer's width and upper-cased to match CallStackGet's lines.
    const QString expected = QStringLiteral("%1").arg(quintptr(helperReturn), int(sizeof(void *) * 2), 16, QLatin1Char('0'));
    EXPECT_EQ(lines.first(), QLatin1Char('$') + expected.toUpper() + QStringLiteral(": <Unknown>"));
}
