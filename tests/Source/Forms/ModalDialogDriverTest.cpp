/*
 * Checks TModalDialogDriver on plain QDialogs run with exec. An unexpected dialog fails the test
 * and is rejected, and a dialog opened from an action counts as the next one. A dialog already
 * acted on that becomes active again takes the next action if one is left, and is otherwise
 * ignored. Failures the driver must raise are caught with EXPECT_NONFATAL_FAILURE, so each run
 * lambda holds both the driver and its dialog.
 */
#include "tests/Source/Forms/ModalDialogDriver.h"

#include "tests/support/EventWait.h"

#include <QDialog>
#include <QStringList>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

// A modal dialog named as given; Exec runs it to its end and gives its result.
struct TNamedDialog
{
    explicit TNamedDialog(const QString &name, QWidget *parent = nullptr) : dialog(parent)
    {
        dialog.setObjectName(name);
    }
    int Exec() { return dialog.exec(); }

    QDialog dialog;
};

// Opens a box over the dialog and waits until it is gone; the dialog then stays active for a while
// before it accepts, as a form that closes itself once its box is answered does.
void BoxThenLingerThenAccept(QWidget *dialog)
{
    // The box is the dialog's child, so exec blocks inside the action. For the 200 ms after it,
    // the dialog is the active modal widget again, long enough for the driver's poll to see it.
    TNamedDialog box(QStringLiteral("box"), dialog);
    box.Exec();
    EventWait::For(200);
    qobject_cast<QDialog *>(dialog)->accept();
}

} // namespace

TEST(TModalDialogDriver, ADialogOpenedWithNoActionLeftFailsAndIsClosed)
{
    TNamedDialog form(QStringLiteral("form"));
    const auto run = [&] {
        TModalDialogDriver driver;
        EXPECT_EQ(form.Exec(), QDialog::Rejected);
    };
    // The driver's failure is recorded inside run, and the form ends rejected.
    EXPECT_NONFATAL_FAILURE(run(), "unexpected modal dialog form");
}

TEST(TModalDialogDriver, ABoxOpenedFromTheLastActionFailsEvenOverADialogActedOn)
{
    TNamedDialog form(QStringLiteral("form"));
    const auto run = [&] {
        TModalDialogDriver driver({[](QWidget *dialog) { BoxThenLingerThenAccept(dialog); }});
        EXPECT_EQ(form.Exec(), QDialog::Accepted);
    };
    // The box finds no action left and is rejected; the form it returns to is then left alone and
    // accepts itself.
    EXPECT_NONFATAL_FAILURE(run(), "unexpected modal dialog box");
}

TEST(TModalDialogDriver, ADialogActedOnIsLeftAloneWhenActiveAgainWithNoActionLeft)
{
    TNamedDialog form(QStringLiteral("form"));
    QStringList seen;
    TModalDialogDriver driver({
        [&](QWidget *dialog) {
            seen.append(dialog->objectName());
            BoxThenLingerThenAccept(dialog);
        },
        [&](QWidget *box) {
            seen.append(box->objectName());
            qobject_cast<QDialog *>(box)->accept();
        },
    });
    EXPECT_EQ(form.Exec(), QDialog::Accepted);
    // The second action went to the box, so the form, active again with none left, is not acted on
    // twice.
    EXPECT_EQ(seen, QStringList({"form", "box"}));
}

TEST(TModalDialogDriver, ADialogActedOnTakesTheNextActionWhenActiveAgain)
{
    TNamedDialog form(QStringLiteral("form"));
    QStringList seen;
    TModalDialogDriver driver({
        [&](QWidget *dialog) {
            seen.append(dialog->objectName());
            TNamedDialog box(QStringLiteral("box"), dialog);
            box.Exec();
        },
        [&](QWidget *box) {
            seen.append(box->objectName());
            qobject_cast<QDialog *>(box)->accept();
        },
        [&](QWidget *dialog) {
            seen.append(dialog->objectName());
            qobject_cast<QDialog *>(dialog)->accept();
        },
    });
    EXPECT_EQ(form.Exec(), QDialog::Accepted);
    // Here a third action is still left when the form becomes active again, so the form takes it.
    EXPECT_EQ(seen, QStringList({"form", "box", "form"}));
}

TEST(TModalDialogDriver, ActionsLeftWhenTheDriverGoesFail)
{
    EXPECT_NONFATAL_FAILURE(TModalDialogDriver({[](QWidget *) {}}), "1 dialog action(s) did not run");
}
