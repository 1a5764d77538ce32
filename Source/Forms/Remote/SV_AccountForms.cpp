/*
 * Gives the account dialogs their page addresses, titles and sizes, and their part in the login
 * form's submit and response steps. It also wraps each dialog in a modal entry point. The set-up
 * form reads the account status from the service's reply and offers the connect check box for an
 * active account. The manage forms skip the token steps, and the delete form marks the account
 * deleted once its response is stored. The entry points run the dialog with exec and judge the
 * result from the settings afterwards, not from the dialog's OK alone.
 */
#include "Source/Forms/Remote/SV_AccountForms.h"

#include "Platform/Browser/WebPage.h"
#include "Source/Base/SV_Global.h"
#include "Source/Base/SV_RemoteAccessSettings.h"
#include "Source/Base/SV_ServiceURLs.h"
#include "xuLib/Common/Prompter.h"

#include <QCheckBox>
#include <QHBoxLayout>

namespace {

// Longest status code text a page may hold.
constexpr int statusLengthMax = 16;

} // namespace

// The page address depends on whether an account is already specified and on fromInstaller.
TfrmSV_AccountSetupForm::TfrmSV_AccountSetupForm(TSV_RemoteAccessSettings *settings, QWidget *parent,
                                                 bool fromInstaller)
    : TfrmSV_UserLoginForm(settings, AccountSetupPageURLGet(settings->AccountSpecified(), fromInstaller), parent)
{
    setObjectName(QStringLiteral("frmSV_AccountSetupForm"));
    setWindowTitle(windowTitle() + QStringLiteral(" Account Info"));
    resize(width(), 600);
    // The box goes first in the buttons row and stays hidden until ResponseStore decides. The
    // row's layout is cast to a QHBoxLayout.
    chbConnect = new QCheckBox(QStringLiteral("Connect to server after closing this window"), pnlButtons);
    chbConnect->setObjectName(QStringLiteral("chbConnect"));
    chbConnect->setChecked(true);
    chbConnect->setMinimumWidth(229);
    chbConnect->hide();
    static_cast<QHBoxLayout *>(pnlButtons->layout())->insertWidget(0, chbConnect);
}

void TfrmSV_AccountSetupForm::Submit()
{
    // The lookup answers later through a callback. Only then is the script submitted, after the
    // login has been read when the page has the login field.
    WebBrowser->ElementByIdExists(QStringLiteral("FUSER_NAME"), Answer([this](const QVariant &asksLogin) {
        if (asksLogin.toBool())
            LoginRead(QStringLiteral("Password"), [this] { SubmitScript(); });
        else
            SubmitScript();
    }));
}

void TfrmSV_AccountSetupForm::ResponseRead(std::function<void()> then)
{
    // The base form's reading runs first, then the status, and then is called only after both have
    // finished.
    TfrmSV_UserLoginForm::ResponseRead([this, then = std::move(then)] {
        WebBrowser->ElementValueById(QStringLiteral("FSTATUS"), Answer([this, then](const QVariant &code) {
            // A page without FSTATUS counts as active. A present value must trim to a whole number
            // of at most 16 characters, else the page is rejected: " 2 " gives 2, while "x" or a
            // 17-character text throws.
            if (!code.isValid()) {
                m_status = plasActive;
            } else {
                bool number = false;
                const QString text = code.toString().trimmed();
                const int value = text.size() <= statusLengthMax ? text.toInt(&number) : 0;
                if (!number)
                    throw Exception(QStringLiteral("Invalid HTML Page"));
                m_status = AccountStatusFromCode(value);
            }
            then();
        }));
    });
}

void TfrmSV_AccountSetupForm::ResponseStore()
{
    TfrmSV_UserLoginForm::ResponseStore();
    // Shown and checked together, only for an active account. The status goes to the settings
    // whatever it is.
    chbConnect->setVisible(m_status == plasActive);
    chbConnect->setChecked(m_status == plasActive);
    RemoteAccessSettings()->AccountStatusSet(m_status);
}

void TfrmSV_AccountManageForm::TokenRead(std::function<void()> then)
{
    // Nothing is read for the token, so the settings keep theirs.
    then();
}

void TfrmSV_AccountManageForm::TokenStore()
{
}

TfrmSV_AccountChangePasswordForm::TfrmSV_AccountChangePasswordForm(TSV_RemoteAccessSettings *settings,
                                                                   QWidget *parent)
    : TfrmSV_AccountManageForm(settings, AccountChangePasswordPageURLGet(settings->TokenGet()), parent)
{
    setObjectName(QStringLiteral("frmSV_AccountChangePasswordForm"));
    setWindowTitle(windowTitle() + QStringLiteral(" Change Password"));
    resize(440, 218);
}

void TfrmSV_AccountChangePasswordForm::Submit()
{
    LoginRead(QStringLiteral("NewPassword"), [this] { SubmitScript(); });
}

TfrmSV_AccountDeleteForm::TfrmSV_AccountDeleteForm(TSV_RemoteAccessSettings *settings, QWidget *parent)
    : TfrmSV_AccountManageForm(settings, AccountDeletePageURLGet(settings->TokenGet()), parent)
{
    setObjectName(QStringLiteral("frmSV_AccountDeleteForm"));
    setWindowTitle(windowTitle() + QStringLiteral(" Delete Account"));
    resize(540, 230);
}

void TfrmSV_AccountDeleteForm::ResponseStore()
{
    TfrmSV_AccountManageForm::ResponseStore();
    // Set after the base storing, so the deleted status is what the settings end up with.
    RemoteAccessSettings()->AccountStatusSet(plasDeleted);
}

bool AccountSetupConfirm(TSV_RemoteAccessSettings &settings, bool ask)
{
    switch (settings.AccountStatus()) {
    case plasActive:
        // Asks only when ask is set and an account is specified. Otherwise an active account goes
        // on without a question.
        if (ask && settings.AccountSpecified())
            return MessageDlgEx(QStringLiteral("You have already setup %1 account (%2).\r\n"
                                               "Do you want to setup another account?")
                                    .arg(SV_ApplicationName, settings.UserName()),
                                mtConfirmation, {mbYes, mbNo}, 0) == mrYes;
        return true;
    // A canceled account is reported and never goes on.
    case plasCanceled:
        MessageDlgEx(QStringLiteral("Your account is canceled"), mtWarning, {mbOK}, 0);
        return false;
    // Unknown, deleted and any other status go on without a question.
    default:
        return true;
    }
}

bool AccountSetupShow(TSV_RemoteAccessSettings &settings, bool ask, TfrmSV_WebForm::TCloseEvent closeHandler,
                      bool fromInstaller)
{
    if (!AccountSetupConfirm(settings, ask))
        return false;
    // The dialog lives on the stack without a parent and is freed when the function returns.
    TfrmSV_AccountSetupForm form(&settings, nullptr, fromInstaller);
    form.OnCloseSet(std::move(closeHandler));
    // OK alone is not enough: the settings must show a usable account after the dialog closes.
    return form.exec() == mrOk && settings.AccountUsable();
}

bool AccountChangePasswordExecute(TSV_RemoteAccessSettings &settings)
{
    TfrmSV_AccountChangePasswordForm form(&settings);
    return form.exec() == mrOk && settings.AccountUsable();
}

bool AccountDeleteExecute(TSV_RemoteAccessSettings &settings)
{
    TfrmSV_AccountDeleteForm form(&settings);
    // True only when the dialog closed with OK and the settings then report the account deleted.
    return form.exec() == mrOk && settings.AccountDeleted();
}
