/*
 * Loads a placeholder page first, then the service URL, and drives the page's form through script
 * calls whose answers come back later. Each call's callback is built by Answer, which counts it as
 * pending, drops it once the dialog has closed, and turns a failed script into an error box.
 * btnSubmitClick refuses while answers are pending or the placeholder still shows, then
 * SubmitScript asks the page to submit. The next finished load goes to ResponseProcess, which
 * looks for the success element and runs the virtual ResponseRead/ResponseStore pair before Close
 * returns OK. TfrmSV_UserLoginForm overrides that pair to take a token into the settings.
 */
#include "Source/Forms/Remote/SV_WebForm.h"

#include "Platform/Browser/WebBrowser.h"
#include "Platform/Browser/WebPage.h"
#include "Source/Base/SV_Global.h"
#include "Source/Base/SV_Logger.h"
#include "Source/Base/SV_RemoteAccessSettings.h"
#include "Source/Base/SV_ServiceURLs.h"
#include "xuLib/Common/Prompter.h"
#include "xuLib/Common/SysUtilsExt.h"
#include "xuLib/GUI/Common/FormsExt.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The message of every Exception raised when a page answer is missing, of the wrong type or too
// long.
const QString invalidPage = QStringLiteral("Invalid HTML Page");

} // namespace

// m_closeResult starts as Cancel, so Close and Escape give Cancel until ResponseProcess sees the
// success element.
TfrmSV_WebForm::TfrmSV_WebForm(TSV_RemoteAccessSettings *settings, const QString &url, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_settings(settings), m_url(url),
      m_closeResult(mrCancel)
{
    if (m_url.isEmpty())
        InternalErrorRaise(QStringLiteral("TfrmSV_WebForm: the page URL is not set"));
    setObjectName(QStringLiteral("frmSV_WebForm"));
    setWindowTitle(SV_ApplicationName);
    setMinimumSize(300, 200);
    resize(560, 420);

    // The page is created first because its view goes into the layout below.
    WebBrowser = WebPageCreate();
    pnlButtons = new QWidget(this);
    pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
    btnSubmit = new QPushButton(QStringLiteral("Submit"), pnlButtons);
    btnSubmit->setObjectName(QStringLiteral("btnSubmit"));
    btnSubmit->setDefault(true);
    btnClose = new QPushButton(QStringLiteral("Close"), pnlButtons);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    auto *buttons = new QHBoxLayout(pnlButtons);
    buttons->addStretch();
    buttons->addWidget(btnSubmit);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(WebBrowser->ViewGet(), 1);
    layout->addWidget(pnlButtons);

    connect(btnSubmit, &QPushButton::clicked, this, GuardedSlot([this] { btnSubmitClick(); }));
    connect(btnClose, &QPushButton::clicked, this, GuardedSlot([this] { btnCloseClick(); }));
    // Load results pass through GuardedCall, so an exception in WebBrowserDownloadComplete becomes
    // an error box instead of leaving the handler.
    WebBrowser->OnLoadFinishedSet([this](bool ok) { GuardedCall([&] { WebBrowserDownloadComplete(ok); }); });
    // The placeholder's own load ends before the page's starts, so that it does not cut it off.
    WebBrowser_PleaseWaitShow(*WebBrowser);
}

TfrmSV_WebForm::~TfrmSV_WebForm()
{
    // Frees the page at the start of destruction, before QDialog deletes the child widgets the
    // layout reparented.
    WebBrowser.reset();
}

std::function<void(const TWebScriptResult &result)> TfrmSV_WebForm::Answer(std::function<void(const QVariant &value)> step)
{
    // Counted when the callback is made. Each returned callback must be called once, or
    // btnSubmitClick keeps returning early.
    ++m_answersPending;
    return [this, step = std::move(step)](const TWebScriptResult &result) {
        // Decremented before the closed check, so a late answer still balances the count.
        --m_answersPending;
        if (m_closed)
            return;
        GuardedCall([&] {
            // A failed script call ends the chain here; step never runs.
            if (!result.ok) {
                MessageDlgEx(QStringLiteral("Sorry. This function is available if JavaScript is turned on"), mtError,
                             {mbOK}, 0);
                return;
            }
            step(result.value);
        });
    };
}

void TfrmSV_WebForm::ElementValueGet(const QString &name, bool mustExist, bool trim,
                                     std::function<void(const QString &value)> then)
{
    // Example: a 300-character value raises even when mustExist is false. A missing element with
    // mustExist false gives "", because an invalid QVariant converts to an empty string.
    WebBrowser->ElementValueByName(name, Answer([mustExist, trim, then = std::move(then)](const QVariant &value) {
        if (!value.isValid() && mustExist)
            throw Exception(invalidPage);
        const QString text = value.toString();
        if (text.size() > AccountValueLengthMax)
            throw Exception(invalidPage);
        then(trim ? text.trimmed() : text);
    }));
}

void TfrmSV_WebForm::LoginRead(const QString &passwordName, std::function<void()> then)
{
    // The password is read only after the user name's answer arrives. Both fields are set together
    // at the end, so a throw in either read leaves the old values.
    ElementValueGet(QStringLiteral("FUSER_NAME"), true, true,
                    [this, passwordName, then = std::move(then)](const QString &userName) {
                        ElementValueGet(passwordName, true, true, [this, userName, then](const QString &password) {
                            m_userName = userName;
                            m_password = password;
                            then();
                        });
                    });
}

void TfrmSV_WebForm::btnSubmitClick()
{
    // One submit at a time: the page still answers the last one.
    if (m_answersPending > 0)
        return;
    // The wait check counts as pending too, so a second click before its answer returns early.
    ++m_answersPending;
    // A true answer means the please-wait placeholder is still shown, so submitting is refused
    // with a message.
    WebBrowser_PleaseWaitShown(*WebBrowser, [this](bool shown) {
        --m_answersPending;
        if (m_closed)
            return;
        GuardedCall([&] {
            if (shown)
                MessageDlgEx(QStringLiteral("Please wait till the page loads"), mtError, {mbOK}, 0);
            else
                Submit();
        });
    });
}

void TfrmSV_WebForm::Submit()
{
    SubmitScript();
}

void TfrmSV_WebForm::SubmitScript()
{
    WebBrowser->FunctionCall(QStringLiteral("MainForm_Submit"), Answer([this](const QVariant &submitted) {
        // Only a real bool is accepted; a number or string answer raises Invalid HTML Page.
        if (submitted.typeId() != QMetaType::Bool)
            throw Exception(invalidPage);
        if (submitted.toBool()) {
            // Marks the next finished load as the response. Submit stays disabled until
            // ResponseProcess enables it.
            m_submitPending = true;
            btnSubmit->setEnabled(false);
            return;
        }
        // The page refused the form; its error text is fetched with a second call and shown as a
        // warning.
        WebBrowser->FunctionCall(QStringLiteral("MainForm_ErrorMessageGet"), Answer([](const QVariant &message) {
            MessageDlgEx(message.toString(), mtWarning, {mbOK}, 0);
        }));
    }));
}

void TfrmSV_WebForm::WebBrowserDownloadComplete(bool ok)
{
    if (m_closed)
        return;
    // The first finished load is the placeholder's, whatever ok is; only then is the service URL
    // loaded.
    if (m_placeholder) {
        m_placeholder = false;
        WebBrowser->Load(QUrl(m_url));
        return;
    }
    if (!ok) {
        ServiceUnavailable();
        return;
    }
    // The document text is checked for the marker. After that, only a load that follows a submit
    // goes on to ResponseProcess; other loads stop here.
    WebBrowser->DocumentTextGet([this](const TWebScriptResult &text) {
        if (m_closed)
            return;
        GuardedCall([&] {
            if (!text.ok || text.value.toString().contains(QStringLiteral("Action canceled"))) {
                ServiceUnavailable();
            } else if (m_submitPending) {
                // Cleared before processing, so a later load is not taken as the same response.
                m_submitPending = false;
                ResponseProcess();
            }
        });
    });
}

void TfrmSV_WebForm::ResponseProcess()
{
    // Usable again whatever the page turns out to hold; success hides it.
    btnSubmit->setVisible(true);
    btnSubmit->setEnabled(true);
    WebBrowser->ElementByIdExists(QStringLiteral("divSuccessfullyCompleted"), Answer([this](const QVariant &success) {
        if (!success.toBool())
            return;
        // Read first; settings are stored and OK set only when the read calls back. A page lacking
        // the data raises and leaves both unchanged.
        ResponseRead([this] {
            ResponseStore();
            btnSubmit->setVisible(false);
            btnSubmit->setEnabled(false);
            m_closeResult = mrOk;
        });
    }));
}

void TfrmSV_WebForm::ResponseRead(std::function<void()> then)
{
    then();
}

void TfrmSV_WebForm::ResponseStore()
{
}

void TfrmSV_WebForm::ServiceUnavailable()
{
    Log(GlobalLogger(), QStringLiteral("Service page unavailable: ") + ServiceURLLogText(m_url), lmtWarning);
    MessageDlgEx(QStringLiteral("Service is temporary unavailable. Please try again later"), mtError, {mbOK}, 0);
    // Checked again because the dialog can close while the message box runs its loop.
    if (!m_closed)
        btnCloseClick();
}

void TfrmSV_WebForm::btnCloseClick()
{
    done(m_closeResult);
}

void TfrmSV_WebForm::reject()
{
    // Escape and closing the window take the same path as Close, with the same result.
    btnCloseClick();
}

void TfrmSV_WebForm::done(int result)
{
    // A second close, such as ServiceUnavailable followed by Escape, does nothing, so the handler
    // runs once.
    if (m_closed)
        return;
    m_closed = true;
    QDialog::done(result);
    // A copy: the handler may free the dialog.
    if (const TCloseEvent handler = m_onClose)
        handler(this);
}

void TfrmSV_UserLoginForm::ResponseRead(std::function<void()> then)
{
    TokenRead(std::move(then));
}

void TfrmSV_UserLoginForm::ResponseStore()
{
    // The user name stored is the one read when the form was submitted, not one from the response
    // page.
    RemoteAccessSettings()->UserNameSet(m_userName);
    TokenStore();
}

void TfrmSV_UserLoginForm::TokenRead(std::function<void()> then)
{
    WebBrowser->ElementValueById(QStringLiteral("name"), Answer([this, then = std::move(then)](const QVariant &token) {
        // Unlike ElementValueGet, the token is not trimmed, and a missing element always raises.
        if (!token.isValid() || token.toString().size() > AccountValueLengthMax)
            throw Exception(invalidPage);
        m_token = token.toString();
        then();
    }));
}

void TfrmSV_UserLoginForm::TokenStore()
{
    RemoteAccessSettings()->TokenSet(m_token);
}
