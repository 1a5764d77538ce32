#pragma once

// The remote-access account dialogs on the service's pages: set-up (log in or create an account),
// change password and delete account, and the entry points that confirm, show them modally and
// tell whether the account ended up as asked. They need no main window. Main thread only; each
// entry point owns the dialog it shows, the settings are borrowed.

#include "Source/Forms/Remote/SV_WebForm.h"
#include "Source/PictoLink/PL_Defs.h"

class QCheckBox;

class TfrmSV_AccountSetupForm : public TfrmSV_UserLoginForm
{
    Q_OBJECT

public:
    // The setup library's page (fromInstaller) tells the service where it is shown.
    explicit TfrmSV_AccountSetupForm(TSV_RemoteAccessSettings *settings, QWidget *parent = nullptr,
                                     bool fromInstaller = false);

    // "Connect to server after closing this window": hidden until the page reports success, then
    // shown and checked when the account is active.
    QCheckBox *chbConnect;

protected:
    // On a page that asks for a login ("FUSER_NAME"), reads user name and "Password" first.
    void Submit() override;
    // Also reads the status from "FSTATUS"; plasActive when the page has none.
    void ResponseRead(std::function<void()> then) override;
    void ResponseStore() override;

private:
    TPL_AccountStatus m_status = plasUnknown;
};

// Changes or deletes the account on its token; the token stays as it is.
class TfrmSV_AccountManageForm : public TfrmSV_UserLoginForm
{
    Q_OBJECT

public:
    using TfrmSV_UserLoginForm::TfrmSV_UserLoginForm;

protected:
    void TokenRead(std::function<void()> then) override;
    void TokenStore() override;
};

class TfrmSV_AccountChangePasswordForm : public TfrmSV_AccountManageForm
{
    Q_OBJECT

public:
    explicit TfrmSV_AccountChangePasswordForm(TSV_RemoteAccessSettings *settings, QWidget *parent = nullptr);

protected:
    // Reads user name and "NewPassword" first.
    void Submit() override;
};

class TfrmSV_AccountDeleteForm : public TfrmSV_AccountManageForm
{
    Q_OBJECT

public:
    explicit TfrmSV_AccountDeleteForm(TSV_RemoteAccessSettings *settings, QWidget *parent = nullptr);

protected:
    // Marks the account deleted, which clears token and user name.
    void ResponseStore() override;
};

// Whether to go on with an account set-up: an active account asks first (when ask is set and an
// account is specified), a canceled one says so and stops, any other goes on.
bool AccountSetupConfirm(TSV_RemoteAccessSettings &settings, bool ask);
// The set-up dialog, modal, after AccountSetupConfirm; the close handler gets the dialog as it
// closes. True when it closed with OK and the account is usable (plasUnknown or plasActive).
bool AccountSetupShow(TSV_RemoteAccessSettings &settings, bool ask,
                      TfrmSV_WebForm::TCloseEvent closeHandler = TfrmSV_WebForm::TCloseEvent(),
                      bool fromInstaller = false);
// The change-password dialog, modal; true when it closed with OK and the account is usable.
bool AccountChangePasswordExecute(TSV_RemoteAccessSettings &settings);
// The delete dialog, modal; true when it closed with OK and the account is deleted.
bool AccountDeleteExecute(TSV_RemoteAccessSettings &settings);
