#include "Source/Forms/Main/SV_PurgePanel.h"

#include "Source/Base/SV_Settings.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Footage/SV_Purger.h"
#include "Source/Forms/Dialogs/SV_PurgeConfirmDialog.h"
#include "tests/Source/Forms/ModalDialogDriver.h"
#include "tests/support/DeadlockGuard.h"
#include "tests/support/EventWait.h"
#include "tests/support/FootageTree.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QDateTime at(int year, int month, int day, int hour = 0)
{
    return FootageTree::at(year, month, day, hour);
}

// A catalogue with its purger over a footage tree, the purger's clock at 2024-03-05 14:37 (cutoff
// 2024-03-03 14:00 at the default age), and the purge panel on its events.
struct TPanelSetup
{
    FootageTree tree{TestEnvironment::newFolder(QStringLiteral("footage"))};
    TSV_Settings settings;
    TSV_Catalogue catalogue{&settings, &TSV_Purger::Create};
    TSV_Purger *purger = TSV_Purger::Of(catalogue);
    QWidget window;
    TSV_PurgePanel *panel = new TSV_PurgePanel(&window);

    TPanelSetup()
    {
        catalogue.RootSet(tree.root());
        purger->ClockSet([] { return FootageTree::at(2024, 3, 5, 14, 37); });
        purger->IntervalSet(2, cpiuDay, false);
        purger->ConfirmSet(false);
        purger->DateLastRunSet(0);
        panel->PurgerWire(purger, &window);
        panel->PurgeIntervalShow();
        window.show();
    }

    void RunAndWait(bool force)
    {
        DeadlockGuard guard(240, "purge run");
        purger->Run(force);
        ASSERT_TRUE(EventWait::Until([this] { return !purger->Running(); }, 180000));
        EventWait::For(20);
    }

    bool IntervalPageShown() const { return panel->currentWidget() == panel->pnlPurgeInterval; }
};

TEST(TSV_PurgePanel, FollowsAManualRunFromTheScanToTheLastDeletedFolder)
{
    TPanelSetup setup;
    // Two days and two hours of the boundary day out of date: four folders.
    setup.tree.fill({1}, at(2024, 3, 1, 10), at(2024, 3, 2, 10), 12 * 3600000);
    setup.tree.fill({1}, at(2024, 3, 3, 12), at(2024, 3, 3, 13), 3600000);
    setup.tree.add(1, at(2024, 3, 4, 9));
    setup.purger->ConfirmSet(true);
    EXPECT_TRUE(setup.IntervalPageShown());

    bool asked = false;
    TModalDialogDriver driver({[&](QWidget *dialog) {
        auto *confirm = qobject_cast<TfrmSV_PurgeConfirmDialog *>(dialog);
        ASSERT_NE(confirm, nullptr);
        asked = true;
        EXPECT_EQ(confirm->windowTitle(), "Confirm Purging");
        EXPECT_FALSE(setup.IntervalPageShown());
        EXPECT_EQ(setup.panel->lblPurging->text(), "Ready To Purge");
        QTest::mouseClick(confirm->btnOk, Qt::LeftButton);
    }});
    TScriptedPrompter prompter;
    DeadlockGuard guard(240, "purge run");
    setup.purger->Run(true);
    EXPECT_FALSE(setup.IntervalPageShown());
    EXPECT_EQ(setup.panel->lblPurging->text(), "Scanning catalogue for out-of-date frames...");
    EXPECT_TRUE(setup.panel->pbPurger->isHidden());
    ASSERT_TRUE(EventWait::Until([&] { return !setup.purger->Running(); }, 180000));
    EventWait::For(20);

    EXPECT_TRUE(asked);
    EXPECT_TRUE(setup.IntervalPageShown());
    EXPECT_EQ(setup.panel->lblPurging->text(), "Purging");
    EXPECT_FALSE(setup.panel->pbPurger->isHidden());
    EXPECT_EQ(setup.panel->State().ProgressMaximum(), 3);
    EXPECT_EQ(setup.panel->State().ProgressPosition(), 3);
    EXPECT_EQ(FootageTree::entries(setup.tree.root()),
              (QSet<QString>{QStringLiteral("20240303/"), "20240304/", "20240304/09/", "20240304/09/00/",
                             "20240304/09/00/" + FootageTree::fileName(1, at(2024, 3, 4, 9))}));
    EXPECT_TRUE(prompter.Prompts().isEmpty());
}

TEST(TSV_PurgePanel, NothingToDeleteIsReportedForAManualRunOnly)
{
    for (const bool manual : {true, false}) {
        SCOPED_TRACE(manual);
        TPanelSetup setup;
        setup.tree.add(1, at(2024, 3, 4, 9));
        setup.purger->EnabledSet(true);
        TScriptedPrompter prompter(manual ? QList<int>{mrOk} : QList<int>{});
        setup.RunAndWait(manual);
        EXPECT_TRUE(setup.IntervalPageShown());
        if (manual) {
            ASSERT_EQ(prompter.Prompts().size(), 1);
            EXPECT_EQ(prompter.Last().message, "No out-of-date frames found.");
            EXPECT_EQ(prompter.Last().type, mtInformation);
            EXPECT_EQ(prompter.Last().buttons, TMsgDlgButtons{mbOK});
        } else {
            EXPECT_TRUE(prompter.Prompts().isEmpty());
        }
    }
}

TEST(TSV_PurgePanel, AFailedPurgeSaysSoAndShowsTheIntervalAgain)
{
    TPanelSetup setup;
    setup.tree.fill({1}, at(2024, 3, 1, 10), at(2024, 3, 1, 11), 3600000);
    setup.purger->ConfirmSet(true);
    const QString moved = setup.tree.root() + "-moved";
    TModalDialogDriver driver({[&](QWidget *dialog) {
        ASSERT_TRUE(QDir().rename(setup.tree.root(), moved));
        QTest::mouseClick(qobject_cast<TfrmSV_PurgeConfirmDialog *>(dialog)->btnOk, Qt::LeftButton);
    }});
    bool progressShownAtTheBox = false;
    TScriptedPrompter prompter({mrOk});
    prompter.WhileShownSet([&](const TPrompt &) { progressShownAtTheBox = !setup.IntervalPageShown(); });
    setup.RunAndWait(true);
    ASSERT_EQ(prompter.Prompts().size(), 1);
    EXPECT_EQ(prompter.Last().message,
              "Automatic purging failed to delete some frames.\r\nThey will be deleted next time.");
    EXPECT_EQ(prompter.Last().type, mtInformation);
    EXPECT_TRUE(progressShownAtTheBox);
    EXPECT_TRUE(setup.IntervalPageShown());
}

TEST(TSV_PurgePanel, IntervalPageShowsTheAutomaticPurgingAge)
{
    TPanelSetup setup;
    EXPECT_EQ(setup.panel->pnlPurgeInterval->text(), "");
    setup.purger->IntervalSet(2, cpiuWeek, true);
    setup.panel->PurgeIntervalShow();
    EXPECT_EQ(setup.panel->pnlPurgeInterval->text(), " Auto Purge: 2 weeks");
    setup.panel->PurgePanelsSet(false);
    EXPECT_EQ(setup.panel->currentWidget(), setup.panel->pnlPurgeProgress);
    setup.panel->PurgePanelsSet(true);
    EXPECT_TRUE(setup.IntervalPageShown());
}

TEST(TSV_PurgePanel, APanelThatGoesLeavesThePurgerRunnable)
{
    TPanelSetup setup;
    setup.tree.fill({1}, at(2024, 3, 1, 10), at(2024, 3, 1, 11), 3600000);
    delete setup.panel;
    TScriptedPrompter prompter;
    setup.RunAndWait(true);
    EXPECT_EQ(FootageTree::entries(setup.tree.root()), QSet<QString>{});
}

TEST(TSV_PurgePanelState, ProgressStepsUpToTheLastFolder)
{
    TSV_PurgePanelState state;
    state.Started(3);
    EXPECT_EQ(state.ProgressMaximum(), 2);
    EXPECT_EQ(state.ProgressPosition(), 0);
    for (int i = 0; i < 3; ++i)
        state.Progress();
    EXPECT_EQ(state.ProgressPosition(), 2);
    state.Started(1);
    EXPECT_EQ(state.ProgressMaximum(), 0);
    state.Progress();
    EXPECT_EQ(state.ProgressPosition(), 0);
}

} // namespace
