#pragma once

// The dialog that shows a page of the remote-access service and lets the page's own script check
// and submit its form: a placeholder first, then the page; Submit calls the page's
// MainForm_Submit(); the page that comes back is checked for the success marker, and a descendant
// takes the account data from it into the remote-access settings. The page answers every question
// later, so each step goes on from the page's answer; once the dialog has closed, answers still
// coming are dropped, and the page (owned by the dialog) calls nothing back after it is freed.
//
// Main thread only. The dialog is owned by whoever creates it (the entry points of
// SV_AccountForms); closing does not free it, so one shown without a modal loop is freed from its
// close handler (deleteLater). The settings are borrowed. The page comes from WebPageCreate. The pages come
// over plain HTTP and are trusted for nothing: what is read from them is bounded in length and
// checked, and page URLs reach the log only masked (ServiceURLLogText).

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QPushButton;
class TSV_RemoteAccessSettings;
class TWebPage;
struct TWebScriptResult;

class TfrmSV_WebForm : public QDialog
{
    Q_OBJECT

public:
    using TCloseEvent = std::function<void(TfrmSV_WebForm *form)>;

    // Longest user name, password or client token taken from a page.
    static constexpr int AccountValueLengthMax = 256;

    // Shows the placeholder page, then loads the URL (which must be set).
    TfrmSV_WebForm(TSV_RemoteAccessSettings *settings, const QString &url, QWidget *parent = nullptr);
    ~TfrmSV_WebForm() override;

    // Fills the dialog above the buttons. Declared before the controls, freed before them.
    std::unique_ptr<TWebPage> WebBrowser;
    QWidget *pnlButtons;
    // "Submit", the default button.
    QPushButton *btnSubmit;
    // "Close", the cancel button: OK once the page reported success, else Cancel.
    QPushButton *btnClose;

    // Called with the dialog when it closes.
    void OnCloseSet(TCloseEvent handler) { m_onClose = std::move(handler); }
    const QString &URL() const { return m_url; }
    bool SubmitPending() const { return m_submitPending; }
    // What the user typed on the page, read as it was submitted.
    const QString &UserName() const { return m_userName; }
    const QString &Password() const { return m_password; }

    void btnSubmitClick();
    void btnCloseClick();
    // Escape presses Close.
    void reject() override;
    // Closing calls the close handler.
    void done(int result) override;

protected:
    TSV_RemoteAccessSettings *RemoteAccessSettings() const { return m_settings; }

    // A callback for a page call: counts the answer as pending until it comes, drops it once the
    // dialog has closed, and runs the step through the error guard (an exception becomes an error
    // box). A failed script shows the "turned on" error instead of running the step.
    std::function<void(const TWebScriptResult &result)> Answer(std::function<void(const QVariant &value)> step);
    // The value of the first element of that name, bounded, trimmed when asked; none raises
    // "Invalid HTML Page" when it must exist, else gives "".
    void ElementValueGet(const QString &name, bool mustExist, bool trim, std::function<void(const QString &value)> then);
    // Reads "FUSER_NAME" and the password element (both must exist, trimmed) into user name and
    // password, then goes on.
    void LoginRead(const QString &passwordName, std::function<void()> then);

    // Reads what the page needs before submitting (none here), then calls SubmitScript.
    virtual void Submit();
    // Calls MainForm_Submit(): true sets submit-pending and disables Submit; false shows the text
    // of MainForm_ErrorMessageGet() as a warning.
    void SubmitScript();
    // On the success page, reads what the descendant takes from it, then goes on; a page that
    // lacks something raises "Invalid HTML Page".
    virtual void ResponseRead(std::function<void()> then);
    // Stores what ResponseRead took into the settings.
    virtual void ResponseStore();

    QString m_userName;
    QString m_password;

private:
    void WebBrowserDownloadComplete(bool ok);
    // Success when the page has "divSuccessfullyCompleted": the page's data is read and stored,
    // Submit is hidden and Close gives OK; else Submit stays usable.
    void ResponseProcess();
    void ServiceUnavailable();

    TSV_RemoteAccessSettings *m_settings;
    QString m_url;
    TCloseEvent m_onClose;
    bool m_placeholder = true;
    bool m_submitPending = false;
    bool m_closed = false;
    // Answers of submit and response steps still to come; Submit does nothing meanwhile.
    int m_answersPending = 0;
    int m_closeResult;
};

// Takes the account's user name and client token from the success page.
class TfrmSV_UserLoginForm : public TfrmSV_WebForm
{
    Q_OBJECT

public:
    using TfrmSV_WebForm::TfrmSV_WebForm;

protected:
    void ResponseRead(std::function<void()> then) override;
    // LoginStore: the typed user name, then TokenStore.
    void ResponseStore() override;
    // Reads the value of the element with the id "name".
    virtual void TokenRead(std::function<void()> then);
    virtual void TokenStore();

    QString m_token;
};
