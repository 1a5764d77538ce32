/*
 * Drives the purge panel through real purger runs over a footage tree built on disk. It checks the
 * panel's two pages, its label, its progress bar and its Stop button as each run goes; a second
 * group checks the panel's state object on its own. TPanelSetup wires one catalogue, its purger
 * and a panel in a shown window with a fixed clock, so each test only fills the tree, sets
 * confirmation or enabling, runs and waits. Message boxes go through a scripted prompter and the
 * confirm dialog through a modal-dialog driver, both made before the run starts. The disk test
 * runs on a FUSE FAT stick that can be held silent, and is skipped when no such stick can be made.
 */
#include "Source/Forms/Main/SV_PurgePanel.h"

#include "Source/Base/SV_Settings.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Footage/SV_DiskAsk.h"
#include "Source/Footage/SV_Purger.h"
#include "Source/Forms/Dialogs/SV_PurgeConfirmDialog.h"
#include "tests/Source/Forms/ModalDialogDriver.h"
#include "tests/support/DeadlockGuard.h"
#include "tests/support/DiskSilenceClock.h"
#include "tests/support/EventWait.h"
#include "tests/support/FatStick.h"
#include "tests/support/FootageTree.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Shorthand for the frame times the tests fill the tree with; the hour defaults to 0.
QDateTime at(int year, int month, int day, int hour = 0)
{
    return FootageTree::at(year, month, day, hour);
}

// A catalogue with its purger over a footage tree, the purger's clock at 2024-03-05 14:37 (cutoff
// 2024-03-03 14:00 at the default age), and the purge panel on its events.
struct TPanelSetup
{
    FootageTree tree;
    TSV_Settings settings;
    TSV_Catalogue catalogue{&settings, &TSV_Purger::Create};
    // The purger is taken from the catalogue, which declaration order guarantees is already built,
    // since members are initialised top to bottom.
    TSV_Purger *purger = TSV_Purger::Of(catalogue);
    QWidget window;
    // The panel is a child of window, so the window's destruction frees it. Members are destroyed
    // bottom up, so the window and panel go before the catalogue and purger they listen to.
    TSV_PurgePanel *panel = new TSV_PurgePanel(&window);

    explicit TPanelSetup(const QString &root = TestEnvironment::newFolder(QStringLiteral("footage"))) : tree(root)
    {
        catalogue.RootSet(tree.root());
        // A fixed clock makes the cutoff independent of the real date.
        purger->ClockSet([] { return FootageTree::at(2024, 3, 5, 14, 37); });
        // With these settings the interval page's text is empty, as
        // IntervalPageShowsTheAutomaticPurgingAge checks first.
        purger->IntervalSet(2, cpiuDay, false);
        purger->ConfirmSet(false);
        purger->DateLastRunSet(0);
        panel->PurgerWire(purger, &window);
        panel->PurgeIntervalShow();
        // Shown so that clicks on the panel's buttons reach them.
        window.show();
    }

    // Pumps events until the purger says it is no longer running, failing after 180000 ms. The
    // final 20 ms lets signals queued at the run's end reach the panel before the test reads it.
    void RunAndWait(bool force)
    {
        DeadlockGuard guard(240, "purge run");
        purger->Run(force);
        ASSERT_TRUE(EventWait::Until([this] { return !purger->Running(); }, 180000));
        EventWait::For(20);
    }

    // The panel stacks two pages; the interval page is the current one whenever no run is being
    // shown.
    bool IntervalPageShown() const { return panel->currentWidget() == panel->pnlPurgeInterval; }
};

TEST(TSV_PurgePanel, FollowsAManualRunFromTheScanToTheLastDeletedFolder)
{
    TPanelSetup setup;
    // Two days and two hours of the boundary day out of date: four folders.
    setup.tree.fill({1}, at(2024, 3, 1, 10), at(2024, 3, 2, 10), 12 * 3600000);
    // Frames at 12:00 and 13:00 on 2024-03-03 lie before the 14:00 cutoff, while the 2024-03-04
    // 09:00 frame lies after it and must stay.
    setup.tree.fill({1}, at(2024, 3, 3, 12), at(2024, 3, 3, 13), 3600000);
    setup.tree.add(1, at(2024, 3, 4, 9));
    // Confirmation is on, so the run stops at the confirm dialog after scanning, and the driver
    // clicks OK there.
    setup.purger->ConfirmSet(true);
    EXPECT_TRUE(setup.IntervalPageShown());

    bool asked = false;
    TModalDialogDriver driver({[&](QWidget *dialog) {
        auto *confirm = qobject_cast<TfrmSV_PurgeConfirmDialog *>(dialog);
        ASSERT_NE(confirm, nullptr);
        asked = true;
        EXPECT_EQ(confirm->windowTitle(), "Confirm Purging");
        // While the dialog is up, the progress page shows its ready text instead of the interval
        // page.
        EXPECT_FALSE(setup.IntervalPageShown());
        EXPECT_EQ(setup.panel->lblPurging->text(), "Ready To Purge");
        QTest::mouseClick(confirm->btnOk, Qt::LeftButton);
    }});
    TScriptedPrompter prompter;
    DeadlockGuard guard(240, "purge run");
    setup.purger->Run(true);
    // Run returns while the scan is still under way: the panel already shows the scanning text
    // with the bar hidden.
    EXPECT_FALSE(setup.IntervalPageShown());
    EXPECT_EQ(setup.panel->lblPurging->text(), "Scanning catalogue for out-of-date frames...");
    EXPECT_TRUE(setup.panel->pbPurger->isHidden());
    ASSERT_TRUE(EventWait::Until([&] { return !setup.purger->Running(); }, 180000));
    EventWait::For(20);

    EXPECT_TRUE(asked);
    EXPECT_TRUE(setup.IntervalPageShown());
    EXPECT_EQ(setup.panel->lblPurging->text(), "Purging");
    EXPECT_FALSE(setup.panel->pbPurger->isHidden());
    // Four folders to delete give a maximum of 3, since Started(n) sets n-1, and the position ends
    // on it. The label and bar keep the deletion step's state even though the interval page is
    // current again.
    EXPECT_EQ(setup.panel->State().ProgressMaximum(), 3);
    EXPECT_EQ(setup.panel->State().ProgressPosition(), 3);
    // The 2024-03-03 day folder stays, emptied, because the cutoff falls within that day.
    EXPECT_EQ(FootageTree::entries(setup.tree.root()),
              (QSet<QString>{QStringLiteral("20240303/"), "20240304/", "20240304/09/", "20240304/09/00/",
                             "20240304/09/00/" + FootageTree::fileName(1, at(2024, 3, 4, 9))}));
    // A manual run that deleted something shows no message box.
    EXPECT_TRUE(prompter.Prompts().isEmpty());
}

TEST(TSV_PurgePanel, NothingToDeleteIsReportedForAManualRunOnly)
{
    for (const bool manual : {true, false}) {
        SCOPED_TRACE(manual);
        TPanelSetup setup;
        // The only frame lies after the cutoff, so nothing is out of date.
        setup.tree.add(1, at(2024, 3, 4, 9));
        // Enabled, so the two passes use the same purger settings and differ only in force.
        setup.purger->EnabledSet(true);
        // The manual pass expects one box and answers it OK; the automatic pass scripts no answer.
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
    // Two frames on 2024-03-01, both well before the cutoff.
    setup.tree.fill({1}, at(2024, 3, 1, 10), at(2024, 3, 1, 11), 3600000);
    setup.purger->ConfirmSet(true);
    const QString moved = setup.tree.root() + "-moved";
    // Renaming the root while the confirm dialog is up makes the deletion that follows fail, after
    // the scan has already found the folders.
    TModalDialogDriver driver({[&](QWidget *dialog) {
        ASSERT_TRUE(QDir().rename(setup.tree.root(), moved));
        QTest::mouseClick(qobject_cast<TfrmSV_PurgeConfirmDialog *>(dialog)->btnOk, Qt::LeftButton);
    }});
    bool progressShownAtTheBox = false;
    TScriptedPrompter prompter({mrOk});
    // Records, at the moment the failure box shows, whether the progress page is still up; the
    // interval page may only come back after the box.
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
    // With two days and a false third argument, as TPanelSetup sets them, the page text is empty.
    EXPECT_EQ(setup.panel->pnlPurgeInterval->text(), "");
    setup.purger->IntervalSet(2, cpiuWeek, true);
    setup.panel->PurgeIntervalShow();
    // The leading space is part of the expected text.
    EXPECT_EQ(setup.panel->pnlPurgeInterval->text(), " Auto Purge: 2 weeks");
    // PurgePanelsSet(false) selects the progress page, and true selects the interval page.
    setup.panel->PurgePanelsSet(false);
    EXPECT_EQ(setup.panel->currentWidget(), setup.panel->pnlPurgeProgress);
    setup.panel->PurgePanelsSet(true);
    EXPECT_TRUE(setup.IntervalPageShown());
}

TEST(TSV_PurgePanel, APanelThatGoesLeavesThePurgerRunnable)
{
    TPanelSetup setup;
    setup.tree.fill({1}, at(2024, 3, 1, 10), at(2024, 3, 1, 11), 3600000);
    // Deleting the panel removes it from the window, a Qt child's usual behaviour. The purger then
    // runs with no panel listening and must still finish.
    delete setup.panel;
    TScriptedPrompter prompter;
    setup.RunAndWait(true);
    // Both frames are out of date and their day lies wholly before the cutoff, so the tree ends
    // empty.
    EXPECT_EQ(FootageTree::entries(setup.tree.root()), QSet<QString>{});
}

// A run whose footage disk stops answering says so once the disk's bound has passed, as the
// footage browser does, and its Stop ends it at once; the disk held, nothing waits for it. A run
// after the disk answers again deletes what the stopped one did not.
TEST(TSV_PurgePanel, ARunTheDiskHoldsSaysSoAndIsStopped)
{
    FatStick stick;
    if (!stick.Unavailable().isEmpty())
        GTEST_SKIP() << "no FUSE FAT stick: " << stick.Unavailable().toStdString();
    // Disk silence is measured on this clock, so the test moves time past the bound with Pass
    // instead of waiting for it.
    ScopedDiskSilenceClock clock;
    TPanelSetup setup(stick.Root() + QStringLiteral("/Footage"));
    // A 600000 ms step gives frames every ten minutes from 10:00 to 11:00 on 2024-03-01, all out
    // of date.
    setup.tree.fill({1}, at(2024, 3, 1, 10), at(2024, 3, 1, 11), 600000);
    const QString outOfDate = setup.tree.root() + QStringLiteral("/20240301");
    ASSERT_TRUE(QFileInfo::exists(outOfDate));
    const auto stopShown = [&] { return !setup.panel->btnPurgeStop->isHidden(); };
    {
        // While the hold lasts, calls on the stick wait, and CallsWaiting counts them.
        FatStickHold hold(stick, 60);
        ASSERT_TRUE(hold.Held());
        setup.purger->Run(true);
        // The run has reached the disk and is stuck in a call on it.
        ASSERT_TRUE(EventWait::Until([] { return FatStick::CallsWaiting() > 0; }, 30000));
        // Before the bound has passed, the purger reports no disk wait and the panel keeps the
        // plain scanning state.
        EXPECT_TRUE(setup.purger->DiskWaitCheck().isEmpty());
        EXPECT_EQ(setup.panel->lblPurging->text(), "Scanning catalogue for out-of-date frames...");
        EXPECT_FALSE(stopShown());

        // Moves the silence clock exactly by the bound; the panel must then switch to the
        // not-answering state.
        clock.Pass(TSV_DiskAsk::BoundMs);
        ASSERT_TRUE(EventWait::Until(stopShown, 30000));
        EXPECT_FALSE(setup.IntervalPageShown());
        EXPECT_EQ(setup.panel->lblPurging->toolTip(), "The footage disk does not answer. Waiting for it...");
        EXPECT_TRUE(setup.panel->lblPurging->text().startsWith(QStringLiteral("Footage disk")));
        // The panel takes mouse input while Stop is shown, so the click below can reach the
        // button. After the stop, it lets clicks through again.
        EXPECT_FALSE(setup.panel->testAttribute(Qt::WA_TransparentForMouseEvents));

        QTest::mouseClick(setup.panel->btnPurgeStop, Qt::LeftButton);
        // Stop ends the run at once, even though the call on the disk is still blocked.
        EXPECT_FALSE(setup.purger->Running());
        EXPECT_TRUE(setup.IntervalPageShown());
        EXPECT_FALSE(stopShown());
        EXPECT_TRUE(setup.panel->testAttribute(Qt::WA_TransparentForMouseEvents));
        EXPECT_TRUE(hold.Release()) << "the stop waited for the disk";
    }
    // Once released, the blocked calls drain. The stopped run deleted nothing, so the folder is
    // still there.
    EXPECT_TRUE(EventWait::Until([] { return FatStick::CallsWaiting() == 0; }, 30000));
    EXPECT_TRUE(QFileInfo::exists(outOfDate));
    // A fresh run, with the disk answering, deletes the folder.
    setup.RunAndWait(true);
    EXPECT_FALSE(QFileInfo::exists(outOfDate));
    EXPECT_TRUE(setup.IntervalPageShown());
}

TEST(TSV_PurgePanelState, ProgressStepsUpToTheLastFolder)
{
    TSV_PurgePanelState state;
    // Three folders give a maximum of 2, so the positions run from 0 to 2.
    state.Started(3);
    EXPECT_EQ(state.ProgressMaximum(), 2);
    EXPECT_EQ(state.ProgressPosition(), 0);
    // Three Progress calls stop at the maximum and never reach 3.
    for (int i = 0; i < 3; ++i)
        state.Progress();
    EXPECT_EQ(state.ProgressPosition(), 2);
    // A single folder gives a maximum of 0, and Progress cannot move past it.
    state.Started(1);
    EXPECT_EQ(state.ProgressMaximum(), 0);
    state.Progress();
    EXPECT_EQ(state.ProgressPosition(), 0);
}

// A disk that does not answer takes the label and the bar's place in either step of a run, and
// gives them back when it answers; the run's end forgets it.
TEST(TSV_PurgePanelState, ADiskThatDoesNotAnswerTakesTheLabelUntilItAnswers)
{
    // Each row holds a step's name, its own label and whether its bar shows; Started(4) moves a
    // run from scanning to deleting.
    const struct
    {
        const char *step;
        const char *label;
        bool bar;
    } steps[] = {
        {"scanning", "Scanning catalogue for out-of-date frames...", false},
        {"deleting", "Purging", true},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.step);
        TSV_PurgePanelState state;
        state.Scanning();
        if (s.bar)
            state.Started(4);
        EXPECT_FALSE(state.StopShown());
        // Going silent replaces the label, adds the hint, hides any bar and shows Stop, in either
        // step.
        state.DiskNotAnsweringSet(true);
        EXPECT_EQ(state.PurgingText(), "Footage disk does not answer");
        EXPECT_EQ(state.PurgingHint(), "The footage disk does not answer. Waiting for it...");
        EXPECT_FALSE(state.ProgressVisible());
        EXPECT_TRUE(state.StopShown());
        // Answering again restores exactly the step's own label and bar.
        state.DiskNotAnsweringSet(false);
        EXPECT_EQ(state.PurgingText(), s.label);
        EXPECT_TRUE(state.PurgingHint().isEmpty());
        EXPECT_EQ(state.ProgressVisible(), s.bar);
        EXPECT_FALSE(state.StopShown());
        // Done, with the disk still silent, clears that state: Stop is hidden, and the next
        // Scanning shows the plain scanning label.
        state.DiskNotAnsweringSet(true);
        state.Done();
        EXPECT_TRUE(state.IntervalShown());
        EXPECT_FALSE(state.StopShown());
        state.Scanning();
        EXPECT_EQ(state.PurgingText(), "Scanning catalogue for out-of-date frames...");
    }
}

} // namespace
