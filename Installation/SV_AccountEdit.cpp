/*
 * Reuses the password-change dialog to add an account or reset one user's password in an accounts
 * file. The "old password" edit becomes a visible user-name field. The overridden InputValidate
 * checks the name before running the base checks. The apply callback is AccountStore, which
 * reloads the file, updates it and saves it before the dialog closes.
 */
#include "Installation/SV_AccountEdit.h"

#include "Installation/SCS_Accounts.h"
#include "xuLib/Common/Prompter.h"

#include <QLabel>
#include <QLineEdit>

namespace {

constexpr int PasswordCharCountMin = 3;
// The base setter refuses values below 5; this maximum also caps both new-password edits at 20
// characters.
constexpr int PasswordCharCountMax = 20;

bool UserNameStorable(const QString &name)
{
    for (const QChar c : name) {
        // "=" would end the name early when the line is read back, and a control character such as
        // CR or LF would split the line.
        if (c == u'=' || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

} // namespace

TfrmSV_AccountEdit::TfrmSV_AccountEdit(const QString &fileName, const QString &userName,
                                       TSV_AccountsChangeEvent onChange, QWidget *parent)
    : TfrmPasswordChange(parent), m_fileName(fileName), m_newUser(userName.isEmpty()), m_onChange(std::move(onChange))
{
    setObjectName(QStringLiteral("frmSV_AccountEdit"));
    lblPasswordOld->setText(QStringLiteral("&User Name:"));
    // Shows the name in clear text and drops the "*" mask style that PasswordEditCreate set.
    edPasswordOld->setEchoMode(QLineEdit::Normal);
    edPasswordOld->setStyleSheet(QString());
    MinPasswordCharCount_Set(PasswordCharCountMin);
    MaxPasswordCharCount_Set(PasswordCharCountMax);
    OnApplySet([this](const QString &name, const QString &password) { return AccountStore(name, password); });

    // An existing user's name is fixed, so only the password can change.
    edPasswordOld->setEnabled(m_newUser);
    if (m_newUser) {
        setWindowTitle(QStringLiteral("New User"));
    } else {
        setWindowTitle(QStringLiteral("Set Password for ") + userName);
        edPasswordOld->setText(userName);
    }
    NoticeShowSet(!m_newUser);
}

void TfrmSV_AccountEdit::InputValidate(bool)
{
    const QString name = edPasswordOld->text();
    // An empty name is refused without moving the focus.
    if (name.isEmpty())
        InputReject(QStringLiteral("Please enter a user name."), nullptr);
    if (!UserNameStorable(name))
        InputReject(QStringLiteral("A user name cannot contain \"=\" or control characters.\r\nPlease enter another name."),
                    edPasswordOld);
    // Passes false because the first edit holds a user name, not an old password.
    TfrmPasswordChange::InputValidate(false);
    // Run after the length checks. For example, 20 Cyrillic letters pass the 20-character limit
    // but take 40 UTF-8 bytes, more than the 32-byte block.
    if (!TSV_UserAccounts::PasswordFits(edPasswordNew->text()))
        InputReject(QStringLiteral("Your password is too long to be stored: accented and non-Latin letters take more "
                                   "room than others.\r\nPlease type a different password."),
                    edPasswordNew);
}

bool TfrmSV_AccountEdit::AccountStore(const QString &userName, const QString &password)
{
    TSV_UserAccounts accounts(m_fileName);
    // The file is read again at each apply, so lines written since the dialog opened are kept.
    accounts.Load();
    // Only new-user mode refuses a duplicate. The check ignores letter case, and the warning keeps
    // the dialog open.
    if (m_newUser && accounts.IndexOfName(userName) >= 0)
        WarningAbort(QStringLiteral("User '") + userName + QStringLiteral("' already exists. Please enter another name"),
                     nullptr);
    accounts.ValueSet(userName, password);
    accounts.Save();
    if (m_onChange)
        m_onChange(accounts);
    return true;
}

bool AccountEditExecute(const QString &fileName, const QString &userName, TSV_AccountsChangeEvent onChange)
{
    // A stack dialog with no parent, freed when exec returns.
    TfrmSV_AccountEdit form(fileName, userName, std::move(onChange));
    return form.exec() == QDialog::Accepted;
}
