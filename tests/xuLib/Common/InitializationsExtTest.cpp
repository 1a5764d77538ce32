/*
 * Checks the process-wide registries of initialize and finalize items. The tests cover the order
 * in which InitializationsProcess runs items by group level, and how a failing item becomes a
 * report line while the remaining items keep running. They also cover the guard against processing
 * twice, and how FinalizationsProcess runs items in reverse, only once, optionally for a single
 * group. Every item registered through Item appends its name to g_ran, so the list shows the
 * actual run order.
 */
#include "xuLib/Common/InitializationsExt.h"

#include "Platform/Runtime/Exception.h"
#include "tests/support/TestChildProcess.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <stdexcept>

// The registries keep every item for the process's life: each test runs in a new process of its
// own, so it starts with empty registries.
namespace {

// Names of the items in the order they ran; a fresh process starts it empty.
QStringList g_ran;

TInitializeItemProc Item(const QString &name)
{
    // The name is captured by value, so the item stays valid after the caller's string is gone.
    return [name] { g_ran << name; };
}

void RegisterItems(const QList<QPair<QString, QString>> &items)
{
    // Items are registered in list order, which decides their order within a level.
    for (const auto &[name, group] : items)
        InitializeItemRegister(Item(name), group);
}

} // namespace

TEST(InitializationsExt, FinalGroupRunsLastAfterOtherAndPrimaryGroups)
{
    if (TestChild::RunInFreshProcess())
        return;
    // Registered in reverse of the expected order, so the result shows that the level decides:
    // Primary, then Primary2, then ordinary groups, then Final.
    RegisterItems({{"W", "Final"}, {"X", "Other"}, {"Y", "Primary2"}, {"Z", "Primary"}});
    InitializationsProcess();
    EXPECT_EQ(g_ran, QStringList({"Z", "Y", "X", "W"}));
}

TEST(InitializationsExt, GroupLevelsAreExactNamesAndOrdinaryGroupsInterleave)
{
    if (TestChild::RunInFreshProcess())
        return;
    // Levels match only the exact names; V's lower-case final is an ordinary group. Ordinary items
    // run in plain registration order across groups (X, V, T, O) rather than gathered by group
    // name, and each level keeps registration order (W before Q).
    RegisterItems({{"W", "Final"},
                   {"X", "Other"},
                   {"V", "final"},
                   {"U", "Primary4"},
                   {"T", "Another"},
                   {"S", "Primary3"},
                   {"R", "Primary2"},
                   {"Q", "Final"},
                   {"P", "Primary"},
                   {"O", "Other"}});
    QStringList reports;
    InitializationsProcess([&](const QString &text) { reports << text; });
    EXPECT_EQ(g_ran, QStringList({"P", "R", "S", "U", "X", "V", "T", "O", "W", "Q"}));
    // With every item run, the report callback is never called.
    EXPECT_TRUE(reports.isEmpty());
}

TEST(InitializationsExt, SecondProcessingRaisesUntilFinalized)
{
    if (TestChild::RunInFreshProcess())
        return;
    InitializationsProcess();
    // A second run without finalizing in between raises the base Exception with a fixed text.
    try {
        InitializationsProcess();
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("InitializationsProcess: already processed"));
        EXPECT_EQ(e.className(), QStringLiteral("Exception"));
    }
    // FinalizationsProcess clears the processed state, so processing may start again.
    FinalizationsProcess();
    EXPECT_NO_THROW(InitializationsProcess());
}

TEST(InitializationsExt, FailingItemIsReportedAndLaterItemsRun)
{
    if (TestChild::RunInFreshProcess())
        return;
    // The first Primary item throws, yet Primary2, the ordinary group and both Final items around
    // the second failure still run, giving B, C, A, D.
    InitializeItemRegister([] { throw Exception(QStringLiteral("disk gone")); }, QStringLiteral("Primary"));
    RegisterItems({{"A", "Final"}, {"B", "Primary2"}, {"C", "Other"}});
    InitializeItemRegister([] { throw Exception(QStringLiteral("no log")); }, QStringLiteral("Final"));
    RegisterItems({{"D", "Final"}});
    QStringList reports;
    InitializationsProcess([&](const QString &text) { reports << text; });
    EXPECT_EQ(g_ran, QStringList({"B", "C", "A", "D"}));
    // Each failure yields one report naming the group and the exception message, in the order the
    // items ran.
    EXPECT_EQ(reports, QStringList({"Error processing Initialize Item from group Primary: disk gone",
                                    "Error processing Initialize Item from group Final: no log"}));
}

TEST(InitializationsExt, ForeignExceptionsPassThrough)
{
    if (TestChild::RunInFreshProcess())
        return;
    // Only Exception is caught; a std::runtime_error from an item leaves InitializationsProcess.
    InitializeItemRegister([] { throw std::runtime_error("not ours"); }, QStringLiteral("Other"));
    EXPECT_THROW(InitializationsProcess(), std::runtime_error);
}

TEST(InitializationsExt, CountsSharedAcrossLetterCaseAreReportedWhenItemsCannotRun)
{
    if (TestChild::RunInFreshProcess())
        return;
    // "primary" is an ordinary group sharing its pending count with "Primary": neither it nor
    // "Primary2" can ever run.
    RegisterItems({{"A", "Primary"}, {"B", "primary"}, {"C", "Primary2"}});
    QStringList reports;
    InitializationsProcess([&](const QString &text) { reports << text; });
    // Only A runs; each stuck group is reported once, by its name as registered.
    EXPECT_EQ(g_ran, QStringList({"A"}));
    EXPECT_EQ(reports, QStringList({"Initialize Item from group primary was not run",
                                    "Initialize Item from group Primary2 was not run"}));
}

TEST(InitializationsExt, ItemRegisteredTwiceRunsTwice)
{
    if (TestChild::RunInFreshProcess())
        return;
    // The same callable registered twice is kept as two entries, with no duplicate check.
    const TInitializeItemProc item = Item(QStringLiteral("A"));
    InitializeItemRegister(item, QStringLiteral("Other"));
    InitializeItemRegister(item, QStringLiteral("Other"));
    InitializationsProcess();
    EXPECT_EQ(g_ran, QStringList({"A", "A"}));
}

TEST(InitializationsExt, FinalizationsRunInReverseOnceUntilNextProcessing)
{
    if (TestChild::RunInFreshProcess())
        return;
    // Registered A, B, C in the empty group, they run as C, B, A. InitializationsProcess runs none
    // of them, and the second FinalizationsProcess runs nothing.
    for (const QString name : {"A", "B", "C"})
        FinalizeItemRegister(Item(name), QString());
    InitializationsProcess();
    FinalizationsProcess();
    FinalizationsProcess();
    EXPECT_EQ(g_ran, QStringList({"C", "B", "A"}));

    // A new InitializationsProcess arms the same items again, so the next finalization repeats C,
    // B, A.
    InitializationsProcess();
    FinalizationsProcess();
    EXPECT_EQ(g_ran, QStringList({"C", "B", "A", "C", "B", "A"}));
}

TEST(InitializationsExt, FinalizationsOfOneGroupOnly)
{
    if (TestChild::RunInFreshProcess())
        return;
    FinalizeItemRegister(Item(QStringLiteral("A")), QStringLiteral("Sockets"));
    FinalizeItemRegister(Item(QStringLiteral("B")), QString());
    FinalizeItemRegister(Item(QStringLiteral("C")), QStringLiteral("sockets"));
    // Group selection is exact: the empty group and the lower-case sockets are left out; no
    // InitializationsProcess is needed first.
    FinalizationsProcess(QStringLiteral("Sockets"));
    EXPECT_EQ(g_ran, QStringList({"A"}));
}

TEST(InitializationsExt, FailingFinalizationIsReportedAndEarlierItemsRun)
{
    if (TestChild::RunInFreshProcess())
        return;
    FinalizeItemRegister(Item(QStringLiteral("A")), QString());
    FinalizeItemRegister([] { throw Exception(QStringLiteral("busy")); }, QString());
    FinalizeItemRegister(Item(QStringLiteral("C")), QString());
    QStringList reports;
    FinalizationsProcess(QString(), [&](const QString &text) { reports << text; });
    // In reverse order C runs, then the throwing item is reported, then A still runs; the empty
    // group name leaves nothing between "group" and the colon.
    EXPECT_EQ(g_ran, QStringList({"C", "A"}));
    EXPECT_EQ(reports, QStringList({"Error processing Finalize Item from group : busy"}));
}
