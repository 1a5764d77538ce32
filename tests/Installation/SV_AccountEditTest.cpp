/*
 * Tests TfrmSV_AccountEdit, the dialog that adds a user to an accounts file or sets an existing
 * user's password, and AccountEditExecute, which shows it modally. An empty user argument selects
 * new-user mode, in which the first edit takes the user name. A name selects set-password mode, in
 * which that edit is disabled and shows the name. Files are prepared with TSV_UserAccounts and
 * read back through FileAccounts, which unscrambles each password. The third constructor argument
 * is called with the saved list on success and not at all when writing fails.
 */
#include "Installation/SV_AccountEdit.h"

#include "Installation/SCS_Accounts.h"
#include "tests/Source/Forms/ModalDialogDriver.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestEnvironment.h"
#include "xuLib/Common/CryptExt.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString AccountsPath()
{
    return TestEnvironment::newFolder(QStringLiteral("accounts")) + QStringLiteral("/Accounts.fca");
}

QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    // A missing file reads as no bytes, so checks on a file that was never written see no accounts
    // instead of failing on the open.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// "name=password" lines of the file with the passwords unscrambled.
QStringList FileAccounts(const QString &path)
{
    QStringList accounts;
    for (const QString &line : QString::fromUtf8(FileBytes(path)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const qsizetype separator = line.indexOf(u'=');
        accounts << line.left(separator) + u'=' + Decrypt_Fmt2FromHex(line.mid(separator + 1));
    }
    return accounts;
}

// Items are taken as name and password pairs; an odd last item is ignored.
void AccountsWrite(const QString &path, const QStringList &namesAndPasswords)
{
    TSV_UserAccounts accounts(path);
    for (qsizetype i = 0; i + 1 < namesAndPasswords.size(); i += 2)
        accounts.ValueSet(namesAndPasswords[i], namesAndPasswords[i + 1]);
    accounts.Save();
}

// In set-password mode the first edit is disabled and holds the fixed name, so it is left
// untouched.
void Fill(TfrmSV_AccountEdit &form, const QString &user, const QString &password, const QString &confirm)
{
    if (form.edPasswordOld->isEnabled())
        form.edPasswordOld->setText(user);
    form.edPasswordNew->setText(password);
    form.edPasswordNewConfirm->setText(confirm);
}

} // namespace

TEST(TfrmSV_AccountEdit, NewUserModeAndSetPasswordMode)
{
    TfrmSV_AccountEdit newUser(AccountsPath(), QString(), {});
    EXPECT_TRUE(newUser.NewUser());
    EXPECT_EQ(newUser.windowTitle(), QStringLiteral("New User"));
    EXPECT_EQ(newUser.lblPasswordOld->text(), QStringLiteral("&User Name:"));
    EXPECT_EQ(newUser.edPasswordOld->echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(newUser.edPasswordOld->isEnabled());
    EXPECT_FALSE(newUser.NoticeShow());
    // New users get passwords of 3 to 20 characters. The maximum is also the edits' length limit,
    // so 25 typed characters stop at 20.
    EXPECT_EQ(newUser.MinPasswordCharCount(), 3);
    EXPECT_EQ(newUser.MaxPasswordCharCount(), 20);
    QTest::keyClicks(newUser.edPasswordNew, QString(25, u'p'));
    EXPECT_EQ(newUser.edPasswordNew->text(), QString(20, u'p'));
    EXPECT_EQ(newUser.edPasswordNewConfirm->maxLength(), 20);

    TfrmSV_AccountEdit setPassword(AccountsPath(), QStringLiteral("bob"), {});
    EXPECT_FALSE(setPassword.NewUser());
    EXPECT_EQ(setPassword.windowTitle(), QStringLiteral("Set Password for bob"));
    EXPECT_EQ(setPassword.edPasswordOld->text(), QStringLiteral("bob"));
    EXPECT_FALSE(setPassword.edPasswordOld->isEnabled());
    EXPECT_TRUE(setPassword.NoticeShow());
}

// Each row gets a fresh path and a new-user form. Every invalid input must give one ownerless
// warning with only an OK button, move the focus to the offending edit, keep the dialog open and
// never create the file.
TEST(TfrmSV_AccountEdit, InvalidInputGivesItsWarningAndWritesNothing)
{
    const QString again = QStringLiteral("\r\nPlease type a different password.");
    const QString euros11(11, QChar(0x20AC));
    const struct
    {
        QString user, password, confirm;
        // Lifts the edits' own limit, as a paste past it would need.
        bool unlimited;
        QString message;
        const char *focus; // the edit that gets the focus, or none
    } cases[] = {
        {"", "secret", "secret", false, "Please enter a user name.", nullptr},
        {"a=b", "secret", "secret", false, "A user name cannot contain \"=\" or control characters.\r\nPlease enter another name.", "edPasswordOld"},
        {"a\tb", "secret", "secret", false, "A user name cannot contain \"=\" or control characters.\r\nPlease enter another name.", "edPasswordOld"},
        {"bob", "ab", "ab", false, "Your password must be at least 3 characters." + again, "edPasswordNew"},
        {"bob", QString(21, u'p'), QString(21, u'p'), true, "Your password must be not more then 20 characters." + again, "edPasswordNew"},
        {"bob", "secret", "Secret", false, "The passwords you typed do not match.\r\nType new password in both text boxes.", "edPasswordNewConfirm"},
        {"bob", euros11, euros11, false, "Your password is too long to be stored: accented and non-Latin letters take more room than others." + again, "edPasswordNew"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        const QString path = AccountsPath();
        TfrmSV_AccountEdit form(path, QString(), {});
        form.show();
        if (c.unlimited) {
            form.edPasswordNew->setMaxLength(32767);
            form.edPasswordNewConfirm->setMaxLength(32767);
        }
        Fill(form, c.user, c.password, c.confirm);
        // OK takes the focus first, so the empty-name row, whose focus entry is null, can check
        // that the focus stayed on OK.
        form.btnOK->setFocus();
        TScriptedPrompter prompter({mrOk});
        QTest::mouseClick(form.btnOK, Qt::LeftButton);
        ASSERT_EQ(prompter.Prompts().size(), 1);
        EXPECT_EQ(prompter.Last().message, c.message);
        EXPECT_EQ(prompter.Last().type, mtWarning);
        EXPECT_EQ(prompter.Last().buttons, TMsgDlgButtons{mbOK});
        EXPECT_EQ(prompter.Last().owner, nullptr);
        EXPECT_EQ(form.focusWidget(), c.focus ? form.findChild<QLineEdit *>(QString::fromLatin1(c.focus))
                                              : static_cast<QWidget *>(form.btnOK));
        EXPECT_TRUE(form.isVisible());
        // The file must not exist after any refused input: validation happens before anything is
        // written.
        EXPECT_FALSE(QFileInfo::exists(path));
    }
}

TEST(TfrmSV_AccountEdit, ANewUserIsAddedAfterTheOthersWithoutNotice)
{
    const QString path = AccountsPath();
    AccountsWrite(path, {QStringLiteral("ann"), QStringLiteral("ann's")});
    QList<QStringList> changes;
    TfrmSV_AccountEdit form(path, QString(), [&](TSV_UserAccounts &accounts) {
        QStringList names;
        for (int i = 0; i < accounts.Count(); ++i)
            names << accounts.Names(i) + u'=' + accounts.ValueFromIndex(i);
        changes << names;
    });
    form.show();
    Fill(form, QStringLiteral("Zoë"), QStringLiteral("zoë's pass"), QStringLiteral("zoë's pass"));
    // With no scripted answers, any prompt would still be recorded, so the empty list proves a new
    // user gets no notice.
    TScriptedPrompter prompter;
    QTest::mouseClick(form.btnOK, Qt::LeftButton);
    EXPECT_TRUE(prompter.Prompts().isEmpty());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    const QStringList expected = {QStringLiteral("ann=ann's"), QStringLiteral("Zoë=zoë's pass")};
    EXPECT_EQ(FileAccounts(path), expected);
    // The change callback ran once, with the list in the same order and with the same plain
    // passwords as the file.
    EXPECT_EQ(changes, QList<QStringList>{expected});
}

// "BOB" matches the stored "bob" regardless of case, so it counts as an existing user. The file
// stays byte-for-byte as it was.
TEST(TfrmSV_AccountEdit, ANameThatDiffersOnlyInCaseAlreadyExists)
{
    const QString path = AccountsPath();
    AccountsWrite(path, {QStringLiteral("bob"), QStringLiteral("bob's")});
    const QByteArray before = FileBytes(path);
    TfrmSV_AccountEdit form(path, QString(), {});
    form.show();
    Fill(form, QStringLiteral("BOB"), QStringLiteral("other"), QStringLiteral("other"));
    TScriptedPrompter prompter({mrOk});
    QTest::mouseClick(form.btnOK, Qt::LeftButton);
    EXPECT_EQ(prompter.Last().message, QStringLiteral("User 'BOB' already exists. Please enter another name"));
    EXPECT_EQ(prompter.Last().type, mtWarning);
    EXPECT_EQ(prompter.Last().owner, nullptr);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(FileBytes(path), before);
}

TEST(TfrmSV_AccountEdit, SetPasswordReplacesTheUsersLineInPlaceWithNotice)
{
    const QString path = AccountsPath();
    AccountsWrite(path, {QStringLiteral("ann"), QStringLiteral("ann's"), QStringLiteral("bob"), QStringLiteral("bob's"),
                         QStringLiteral("cid"), QStringLiteral("cid's")});
    // "Bob" differs in case from the stored "bob". The password is still replaced on bob's own
    // line, keeping the stored spelling and the position between ann and cid, and a notice is
    // shown.
    TfrmSV_AccountEdit form(path, QStringLiteral("Bob"), {});
    form.show();
    Fill(form, QString(), QStringLiteral("bob's new"), QStringLiteral("bob's new"));
    TScriptedPrompter prompter({mrOk});
    QTest::mouseClick(form.btnOK, Qt::LeftButton);
    ASSERT_EQ(prompter.Prompts().size(), 1);
    EXPECT_EQ(prompter.Last().message, QStringLiteral("The password has been changed"));
    EXPECT_EQ(prompter.Last().type, mtInformation);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(FileAccounts(path), (QStringList{QStringLiteral("ann=ann's"), QStringLiteral("bob=bob's new"),
                                               QStringLiteral("cid=cid's")}));
}

TEST(TfrmSV_AccountEdit, AFileThatCannotBeWrittenKeepsTheDialogOpenWithTheError)
{
    const QString folder = TestEnvironment::newFolder(QStringLiteral("blocked"));
    // This empty regular file stands where the accounts folder would be, so the save must fail.
    const QString blocker = folder + QStringLiteral("/plain file");
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString path = blocker + QStringLiteral("/Accounts.fca");
    bool changed = false;
    TfrmSV_AccountEdit form(path, QString(), [&](TSV_UserAccounts &) { changed = true; });
    form.show();
    Fill(form, QStringLiteral("bob"), QStringLiteral("secret"), QStringLiteral("secret"));
    TScriptedPrompter prompter({mrOk});
    QTest::mouseClick(form.btnOK, Qt::LeftButton);
    ASSERT_EQ(prompter.Prompts().size(), 1);
    EXPECT_EQ(prompter.Last().type, mtError);
    EXPECT_TRUE(prompter.Last().message.contains(path)) << prompter.Last().message.toStdString();
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(changed);
    // The blocker is still empty, so nothing was written into it during the failed save.
    EXPECT_EQ(FileBytes(blocker), QByteArray());
}

// The driver runs its handler on each modal dialog that opens; Then supplies the handler for the
// next one. AccountEditExecute returns true only for OK. Cancel returns false even after typing,
// and leaves the file as it was.
TEST(AccountEditExecute, TrueOnlyWhenClosedWithOk)
{
    const QString path = AccountsPath();
    TModalDialogDriver driver({[](QWidget *dialog) {
        auto *form = qobject_cast<TfrmSV_AccountEdit *>(dialog);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("New User"));
        // In new-user mode the focus starts on the user-name edit.
        EXPECT_EQ(form->focusWidget(), form->edPasswordOld);
        QTest::keyClicks(form->edPasswordOld, QStringLiteral("bob"));
        QTest::keyClicks(form->edPasswordNew, QStringLiteral("secret"));
        QTest::keyClicks(form->edPasswordNewConfirm, QStringLiteral("secret"));
        QTest::mouseClick(form->btnOK, Qt::LeftButton);
    }});
    EXPECT_TRUE(AccountEditExecute(path, QString(), {}));
    EXPECT_EQ(FileAccounts(path), QStringList{QStringLiteral("bob=secret")});

    driver.Then([](QWidget *dialog) {
        auto *form = qobject_cast<TfrmSV_AccountEdit *>(dialog);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Set Password for bob"));
        QTest::keyClicks(form->edPasswordNew, QStringLiteral("changed"));
        QTest::mouseClick(form->btnCancel, Qt::LeftButton);
    });
    EXPECT_FALSE(AccountEditExecute(path, QStringLiteral("bob"), {}));
    EXPECT_EQ(FileAccounts(path), QStringList{QStringLiteral("bob=secret")});
}
