/*
 * Tests the password-change dialog through its public edits and buttons, driving it with QTest
 * clicks and keystrokes while a scripted prompter answers and records each message box. Every test
 * builds its own form. It calls MaxPasswordCharCount_Set before typing, since that sets the length
 * limit of the new-password edits. OnApplySet installs the callback that Ok passes the old and new
 * text to, and its boolean result decides whether the dialog closes.
 */
#include "Installation/PasswordChange.h"

#include "Platform/Runtime/Exception.h"
#include "tests/support/ScriptedPrompter.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

TEST(TfrmPasswordChange, CaptionsAndMaskedEdits)
{
    TfrmPasswordChange form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Change Password"));
    EXPECT_EQ(form.lblPasswordOld->text(), QStringLiteral("&Old Password:"));
    EXPECT_EQ(form.lblPasswordNew->text(), QStringLiteral("&New Password:"));
    EXPECT_EQ(form.lblPasswordNewConfirm->text(), QStringLiteral("&Confirm New Password:"));
    EXPECT_EQ(form.btnOK->text(), QStringLiteral("OK"));
    EXPECT_TRUE(form.btnOK->isDefault());
    EXPECT_EQ(form.btnCancel->text(), QStringLiteral("Cancel"));
    for (QLineEdit *edit : {form.edPasswordOld, form.edPasswordNew, form.edPasswordNewConfirm}) {
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password) << qPrintable(edit->objectName());
        EXPECT_TRUE(edit->styleSheet().contains(QStringLiteral("lineedit-password-character: 42")));
    }
}

// Four is refused with an exception and five is the smallest count accepted. The limit then
// applies to both new-password edits, so seven typed characters leave only the first five.
TEST(TfrmPasswordChange, MaxPasswordCharCountBelowFiveIsRefusedAndOtherwiseLimitsTheNewPasswordEdits)
{
    TfrmPasswordChange form;
    try {
        form.MaxPasswordCharCount_Set(4);
        // This line runs only if the call above did not throw, which makes an accepted count fail
        // the test.
        ADD_FAILURE() << "4 was accepted";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("MaxPasswordCharCount_Set - incorrect password char count. Password must "
                                              "be at least 5 characters"));
    }
    form.MaxPasswordCharCount_Set(5);
    EXPECT_EQ(form.MaxPasswordCharCount(), 5);
    EXPECT_EQ(form.edPasswordNew->maxLength(), 5);
    EXPECT_EQ(form.edPasswordNewConfirm->maxLength(), 5);
    QTest::keyClicks(form.edPasswordNew, QStringLiteral("1234567"));
    EXPECT_EQ(form.edPasswordNew->text(), QStringLiteral("12345"));
}

TEST(TfrmPasswordChange, OkAppliesTheNewPasswordWithNoticeAndCloses)
{
    QStringList applied;
    TfrmPasswordChange form;
    form.MaxPasswordCharCount_Set(10);
    form.OnApplySet([&](const QString &oldText, const QString &password) {
        applied << oldText << password;
        return true;
    });
    // The prompter is scripted to answer mrOk to the single information notice that a successful
    // apply shows.
    TScriptedPrompter prompter({mrOk});
    form.show();
    form.edPasswordOld->setText(QStringLiteral("old one"));
    form.edPasswordNew->setText(QStringLiteral("new one"));
    form.edPasswordNewConfirm->setText(QStringLiteral("new one"));
    QTest::mouseClick(form.btnOK, Qt::LeftButton);
    EXPECT_EQ(applied, (QStringList{QStringLiteral("old one"), QStringLiteral("new one")}));
    ASSERT_EQ(prompter.Prompts().size(), 1);
    EXPECT_EQ(prompter.Last().message, QStringLiteral("The password has been changed"));
    EXPECT_EQ(prompter.Last().type, mtInformation);
    EXPECT_EQ(prompter.Last().buttons, TMsgDlgButtons{mbOK});
    // The dialog hides itself with the Accepted result only after the notice has been answered.
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

// The first click has an old password equal to the new one, so it is stopped before apply with a
// warning that has no owner and puts the focus back on the new edit. The second click passes that
// check and reaches apply, which refuses.
TEST(TfrmPasswordChange, ARepeatedPasswordIsRefusedAndARefusingApplyKeepsTheDialogSilently)
{
    bool refuse = true;
    TfrmPasswordChange form;
    form.MaxPasswordCharCount_Set(10);
    form.OnApplySet([&](const QString &, const QString &) { return !refuse; });
    TScriptedPrompter prompter({mrOk});
    form.show();
    form.edPasswordOld->setText(QStringLiteral("same"));
    form.edPasswordNew->setText(QStringLiteral("same"));
    form.edPasswordNewConfirm->setText(QStringLiteral("same"));
    QTest::mouseClick(form.btnOK, Qt::LeftButton);
    EXPECT_EQ(prompter.Last().message,
              QStringLiteral("Your password cannot repeat your previous password.\r\nPlease type a different password."));
    EXPECT_EQ(prompter.Last().type, mtWarning);
    EXPECT_EQ(prompter.Last().owner, nullptr);
    EXPECT_EQ(form.focusWidget(), form.edPasswordNew);
    EXPECT_TRUE(form.isVisible());

    form.edPasswordNew->setText(QStringLiteral("other"));
    form.edPasswordNewConfirm->setText(QStringLiteral("other"));
    QTest::mouseClick(form.btnOK, Qt::LeftButton);
    // Still one prompt: a refusing apply adds no message, and the dialog stays open.
    EXPECT_EQ(prompter.Prompts().size(), 1);
    EXPECT_TRUE(form.isVisible());
}

// Cancel hides the dialog with Rejected and never calls the apply callback.
TEST(TfrmPasswordChange, CancelClosesWithTheCancelResult)
{
    bool applied = false;
    TfrmPasswordChange form;
    form.MaxPasswordCharCount_Set(10);
    form.OnApplySet([&](const QString &, const QString &) { return applied = true; });
    form.show();
    QTest::mouseClick(form.btnCancel, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_FALSE(applied);
}
