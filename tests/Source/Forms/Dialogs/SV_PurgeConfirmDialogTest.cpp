/*
 * Tests the purge confirmation. It covers the caption and message PurgeConfirm shows for manual
 * and automatic purger runs, and the dialog's buttons, results and auto-close timer. It also
 * checks that only Yes confirms, that no owner or no purger means No, that an unanswered question
 * closes as No after its interval, and that closing the main window answers No at once.
 * TPurgeSetup builds a catalogue whose purger has two old footage files, a fixed clock and
 * confirmation turned on. RunDeclined runs that purger with PurgeConfirm as its confirmation and
 * answers No through the dialog driver.
 */
#include "Source/Forms/Dialogs/SV_PurgeConfirmDialog.h"

#include "Source/Base/SV_Settings.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Footage/SV_Purger.h"
#include "tests/Source/Forms/ModalDialogDriver.h"
#include "tests/support/DeadlockGuard.h"
#include "tests/support/EventWait.h"
#include "tests/support/FootageTree.h"
#include "tests/support/TestEnvironment.h"
#include "xuLib/Common/DateTimeExt.h"
#include "xuLib/Common/Prompter.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// What a purge confirmation showed.
struct TShown
{
    QString caption;
    QString message;
};

// A catalogue with its purger over footage of 2024-03-01 (700000 + 900000 bytes), the purger's
// clock at 2024-03-05 14:37, so that its cutoff is 2024-03-03 14:00.
struct TPurgeSetup
{
    // Built in declaration order: the tree and settings first, then the catalogue made with the
    // purger factory, then the pointer to that purger.
    FootageTree tree{TestEnvironment::newFolder(QStringLiteral("footage"))};
    TSV_Settings settings;
    TSV_Catalogue catalogue{&settings, &TSV_Purger::Create};
    TSV_Purger *purger = TSV_Purger::Of(catalogue);

    TPurgeSetup()
    {
        // leftJustified pads the small JPEG with zero bytes up to the given size. The two files
        // total 1600000 bytes, and since 1600000 / 1048576 is about 1.53, the message shows 1.5
        // MB.
        tree.add(1, FootageTree::at(2024, 3, 1, 10, 0), FootageTree::tinyJpeg().leftJustified(700000, '\0'));
        tree.add(2, FootageTree::at(2024, 3, 1, 11, 30), FootageTree::tinyJpeg().leftJustified(900000, '\0'));
        catalogue.RootSet(tree.root());
        // A fixed clock gives the same cutoff in the message on every run.
        purger->ClockSet([] { return FootageTree::at(2024, 3, 5, 14, 37); });
        // With confirmation on, the purger asks through its OnConfirm handler before deleting.
        purger->ConfirmSet(true);
    }

    // Runs the purger until it ends; every confirmation goes through PurgeConfirm and is answered No.
    QList<TShown> RunDeclined(bool force)
    {
        QList<TShown> shown;
        TModalDialogDriver driver({[&](QWidget *dialog) {
            auto *confirm = qobject_cast<TfrmSV_PurgeConfirmDialog *>(dialog);
            ASSERT_NE(confirm, nullptr);
            shown.append({confirm->windowTitle(), confirm->stxtCaption->text()});
            QTest::mouseClick(confirm->btnNo, Qt::LeftButton);
        }});
        // Starts true, so the EXPECT_FALSE below also fails if the handler was never called.
        bool answer = true;
        purger->OnConfirmSet([&](TSV_CatalogueBase *owner, bool manual) {
            answer = PurgeConfirm(owner, manual, nullptr);
            return answer;
        });
        // The fixture's purger outlives this run's answer and dialog driver.
        const auto detach = qScopeGuard([this] { purger->OnConfirmSet(nullptr); });
        DeadlockGuard guard(240, "purge run");
        // The last-run date is cleared before each run, so the unforced second run still reaches
        // the confirmation.
        purger->DateLastRunSet(0);
        purger->Run(force);
        // Run returns before the purge ends, so this polls Running for up to 180000 ms.
        EXPECT_TRUE(EventWait::Until([this] { return !purger->Running(); }, 180000));
        EXPECT_FALSE(answer);
        return shown;
    }
};

// Builds the expected text with the locale's date and time separators, so the check holds under
// any separators. The cutoff is shown in 12-hour form with PM, and the lines are joined by CR LF.
QString Message(const QString &kind)
{
    const QString date = "03" + DateSeparator() + "03" + DateSeparator() + "2024 02" + TimeSeparator() + "00 PM";
    return kind + " is about to begin, may take several minutes.\r\n"
                  "The footage created before " + date + " will be deleted (1.5 MB)\r\n\r\n"
                  "Are you sure you want to proceed?";
}

} // namespace

TEST(TfrmSV_PurgeConfirmDialog, CaptionAndMessageOfManualAndAutomaticRuns)
{
    TPurgeSetup setup;
    // force true is the manual run and false the automatic one, as the two captions show.
    const QList<TShown> manual = setup.RunDeclined(true);
    ASSERT_EQ(manual.size(), 1);
    EXPECT_EQ(manual[0].caption, QStringLiteral("Confirm Purging"));
    EXPECT_EQ(manual[0].message, Message(QStringLiteral("Purging")));

    const QList<TShown> automatic = setup.RunDeclined(false);
    ASSERT_EQ(automatic.size(), 1);
    EXPECT_EQ(automatic[0].caption, QStringLiteral("Confirm Automatic Purging"));
    EXPECT_EQ(automatic[0].message, Message(QStringLiteral("Automatic Purging")));

    // Declined twice: the footage is all there.
    EXPECT_TRUE(QFile::exists(setup.tree.pathOf(1, FootageTree::at(2024, 3, 1, 10, 0))));
    EXPECT_TRUE(QFile::exists(setup.tree.pathOf(2, FootageTree::at(2024, 3, 1, 11, 30))));
}

TEST(TfrmSV_PurgeConfirmDialog, ButtonsAndTimerOfTheDialog)
{
    TfrmSV_PurgeConfirmDialog dialog;
    EXPECT_EQ(dialog.btnOk->text(), QStringLiteral("&Yes"));
    EXPECT_TRUE(dialog.btnOk->isDefault());
    EXPECT_EQ(dialog.btnNo->text(), QStringLiteral("&No"));
    // The message-show check box is hidden in this dialog.
    EXPECT_TRUE(dialog.cbMessageShow->isHidden());
    // 600000 ms is ten minutes before the dialog closes by itself.
    EXPECT_EQ(dialog.tmrAutoClose.Interval(), 600000);
    EXPECT_TRUE(dialog.tmrAutoClose.Enabled());

    // Each case answers its own shown dialog. Escape counts as No, while the close box gives
    // Cancel.
    const struct
    {
        const char *name;
        std::function<void(TfrmSV_PurgeConfirmDialog &)> answer;
        int result;
    } cases[] = {
        {"Yes", [](TfrmSV_PurgeConfirmDialog &d) { QTest::mouseClick(d.btnOk, Qt::LeftButton); }, mrYes},
        {"No", [](TfrmSV_PurgeConfirmDialog &d) { QTest::mouseClick(d.btnNo, Qt::LeftButton); }, mrNo},
        {"Escape", [](TfrmSV_PurgeConfirmDialog &d) { QTest::keyClick(&d, Qt::Key_Escape); }, mrNo},
        {"close box", [](TfrmSV_PurgeConfirmDialog &d) { d.close(); }, mrCancel},
    };
    for (const auto &c : cases) {
        TfrmSV_PurgeConfirmDialog answered;
        answered.show();
        c.answer(answered);
        EXPECT_FALSE(answered.isVisible()) << c.name;
        EXPECT_EQ(answered.result(), c.result) << c.name;
    }
}

TEST(TfrmSV_PurgeConfirmDialog, OnlyYesConfirmsAndNoPurgerMeansNo)
{
    TPurgeSetup setup;
    {
        TModalDialogDriver driver({[](QWidget *dialog) {
            QTest::mouseClick(qobject_cast<TfrmSV_PurgeConfirmDialog *>(dialog)->btnOk, Qt::LeftButton);
        }});
        // The Yes click makes PurgeConfirm return true.
        EXPECT_TRUE(PurgeConfirm(&setup.catalogue, true, nullptr));
    }
    // Without an owner, or with a catalogue that has no purger, nothing is asked.
    TModalDialogDriver none;
    // Passing nullptr instead of a factory builds a catalogue without a purger.
    TSV_Catalogue withoutPurger(nullptr);
    EXPECT_FALSE(PurgeConfirm(nullptr, true, nullptr));
    EXPECT_FALSE(PurgeConfirm(&withoutPurger, false, nullptr));
}

TEST(TfrmSV_PurgeConfirmDialog, UnansweredConfirmationClosesAsNoAfterTheInterval)
{
    TPurgeSetup setup;
    QPointer<QWidget> opened;
    TModalDialogDriver driver({[&](QWidget *dialog) { opened = dialog; }});
    DeadlockGuard guard(120, "unanswered confirmation");
    // The last argument sets the auto-close interval to 50 ms instead of the default, so the
    // unanswered question closes as No quickly.
    EXPECT_FALSE(PurgeConfirm(&setup.catalogue, false, nullptr, 50));
    // The one action ran, so a dialog was shown before it closed by itself.
    EXPECT_EQ(driver.ActionsLeft(), 0);
    // PurgeConfirm has freed the dialog it showed.
    EXPECT_TRUE(opened.isNull());
}

namespace {

// A main window whose close can be refused.
class TMainForm : public QWidget
{
public:
    // Set by the test so that the next close is ignored.
    bool refuseClose = false;

protected:
    // Accepting or ignoring the close event decides whether the window really closes.
    void closeEvent(QCloseEvent *event) override { event->setAccepted(!refuseClose); }
};

} // namespace

TEST(TfrmSV_PurgeConfirmDialog, ClosingTheMainWindowAnswersNoAtOnce)
{
    TPurgeSetup setup;
    TMainForm mainForm;
    mainForm.show();
    DeadlockGuard guard(120, "confirmation over a closing main window");

    // A refused close leaves the question open.
    mainForm.refuseClose = true;
    {
        TModalDialogDriver driver({[&](QWidget *dialog) {
            EXPECT_EQ(dialog->parentWidget(), &mainForm);
            mainForm.close();
            // The short wait lets the refused close be handled before the dialog is checked.
            EventWait::For(50);
            EXPECT_TRUE(dialog->isVisible());
            QTest::mouseClick(qobject_cast<TfrmSV_PurgeConfirmDialog *>(dialog)->btnOk, Qt::LeftButton);
        }});
        EXPECT_TRUE(PurgeConfirm(&setup.catalogue, true, &mainForm));
    }

    mainForm.refuseClose = false;
    // This time the close goes through, and PurgeConfirm returns false without any button being
    // clicked.
    TModalDialogDriver driver({[&](QWidget *) { mainForm.close(); }});
    EXPECT_FALSE(PurgeConfirm(&setup.catalogue, true, &mainForm));
    EXPECT_FALSE(mainForm.isVisible());
}
