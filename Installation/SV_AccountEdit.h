#pragma once

// The account dialog of the setup library: a user name and a password, stored in an accounts file
// (SCS_Accounts). "New User" adds an account (a name the file already holds, in any letter case,
// is refused); "Set Password for <name>" replaces the password of that user's line. Main thread
// only; AccountEditExecute owns the dialog. The user name is refused when it holds "=" or a control
// character (the line would split when read back), and a password when it does not fit the
// scrambled block.

#include "Installation/PasswordChange.h"

#include <functional>

class TSV_UserAccounts;

// Called with the accounts after each successful save; an exception keeps the dialog open.
using TSV_AccountsChangeEvent = std::function<void(TSV_UserAccounts &accounts)>;

class TfrmSV_AccountEdit : public TfrmPasswordChange
{
    Q_OBJECT

public:
    // New-user mode when the user name is empty.
    TfrmSV_AccountEdit(const QString &fileName, const QString &userName, TSV_AccountsChangeEvent onChange,
                       QWidget *parent = nullptr);

    bool NewUser() const { return m_newUser; }
    const QString &FileName() const { return m_fileName; }

    void InputValidate(bool repeatTest) override;
    // The apply callback: loads the file, sets the user's password and saves. Raises (the dialog
    // shows the error) when the file cannot be read or written.
    bool AccountStore(const QString &userName, const QString &password);

private:
    QString m_fileName;
    bool m_newUser;
    TSV_AccountsChangeEvent m_onChange;
};

// Shows the dialog modally on the accounts file; true when it closed with OK. An empty user name
// opens it in new-user mode.
bool AccountEditExecute(const QString &fileName, const QString &userName, TSV_AccountsChangeEvent onChange);
