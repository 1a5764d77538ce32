/*
 * Turns remote-access events into the state the dashboard widget shows, and decides what a click
 * on the line does. Every event ends in StatusShow, which sets the connection text, visibility,
 * caption, hint and tag and then fires OnChange through Changed. Click later reads the tag and
 * hint stored by the last visible status. The window's actions are reached only through the On…
 * callbacks, each checked for being set before it is called.
 */
#include "Source/Forms/Main/SV_DashboardModel.h"

#include "Source/Base/SV_RemoteAccessSettings.h"
#include "xuLib/Common/Prompter.h"

const QString TSV_DashboardModel::HomePageLinkText =
    QStringLiteral("Click here to open remote access page or select Server - Home Page");
const QString TSV_DashboardModel::AccountNotSetupText =
    QStringLiteral("Account not setup: Kivo Rizi Account is required to view your camera remotely");
const QString TSV_DashboardModel::NotConnectedText = QStringLiteral("Not connected");
const QString TSV_DashboardModel::DisconnectedText = QStringLiteral("Disconnected");

namespace {

const QString RetryText = QStringLiteral("Connection will be retried in few seconds.\r\nError message:\r\n");

} // namespace

// The design state: hidden, caption and connection text "Not connected", empty hint and tag 0 from
// the member initialisers.
TSV_DashboardModel::TSV_DashboardModel() : m_caption(NotConnectedText), m_connectionText(NotConnectedText)
{
}

void TSV_DashboardModel::StatusShow(const QString &statusText, const QString &message, int code, bool accountFlag)
{
    const bool error = code != ssNone;
    // The connection panel follows every status, shown line or not.
    m_connectionText = !error ? statusText : code == ssNoAccount ? NotConnectedText : DisconnectedText;
    // Example: code 0 with accountFlag true shows the page link with tag -1; code 0 with
    // accountFlag false hides the line and keeps the caption, hint and tag of the last visible
    // status.
    m_visible = error || accountFlag;
    if (m_visible) {
        // The blank is added to whichever text is shown, so a caption never ends on the text's
        // last character.
        m_caption = (error ? statusText : HomePageLinkText) + u' ';
        m_hint = error ? message : QString();
        m_tag = error ? code : ssHomePageLink;
    }
    Changed();
}

bool TSV_DashboardModel::ServerActionsUpdate(const TSV_RemoteAccessSettings *settings)
{
    // Null settings count as no account set up.
    const bool setUp = settings && settings->AccountSpecified();
    if (setUp)
        StatusShow(DisconnectedText, QString(), ssNone, settings->AccountJustSetUp());
    else
        StatusShow(AccountNotSetupText, QString(), ssNoAccount, false);
    return setUp;
}

void TSV_DashboardModel::Click() const
{
    // The tag is the one stored by the last visible status: a status that hides the line leaves
    // it, so a click acts on what the line last showed.
    switch (m_tag) {
    case ssHomePageLink:
        if (OnHomePageOpen)
            OnHomePageOpen();
        break;
    case ssInvalidUser:
    case ssAccountNotActive:
    case 10:
        MessageDlgEx(m_hint, mtWarning, {mbOK}, 0);
        break;
    case ssNoAccount:
        // The set-up runs only after a Yes, and only when the window has supplied the callback.
        if (MessageDlgEx(QStringLiteral("You haven't setup Kivo Rizi account yet.\r\nDo you want to setup it now?"),
                         mtConfirmation, {mbYes, mbNo}, 0) == mrYes &&
            OnAccountSetup)
            OnAccountSetup();
        break;
    case ssConnectionError:
        MessageDlgEx(QStringLiteral("An error occured while connecting Kivo Rizi server.\r\n") + RetryText + m_hint,
                     mtWarning, {mbOK}, 0);
        break;
    case ssNetworkProblem:
        MessageDlgEx(QStringLiteral("Communication errror.\r\n") + RetryText + m_hint, mtWarning, {mbOK}, 0);
        break;
    case ssAlreadyConnected:
        if (OnAccountSetup)
            OnAccountSetup();
        break;
    default:
        break;
    }
}

void TSV_DashboardModel::ListenerErrorShow(int state, const QString &errorText, bool accountFlag)
{
    // Only state 9 keeps its own code as the tag; every other state shows as code 5, so state 7
    // also ends up with the connection-error text on a click.
    if (state == ssAlreadyConnected)
        StatusShow(QStringLiteral("Another user is already connected with your User Name and Password, Click here to "
                                  "sign up for a new account"),
                   errorText, ssAlreadyConnected, accountFlag);
    else
        StatusShow(QStringLiteral("Error connecting to server. Click here for more info"), errorText,
                   ssConnectionError, accountFlag);
    // The version question is asked at most once for the model's lifetime.
    if (state != ssIncompatibleClient || m_versionQuestionAsked)
        return;
    // Marked before asking: the listener retries meanwhile and reports the same state again.
    m_versionQuestionAsked = true;
    if (MessageDlgEx(QStringLiteral("Sorry, the version you are running is not compatible with current service.\r\n"
                                    "Check for newer version?"),
                     mtConfirmation, {mbYes, mbNo}, 0) == mrYes &&
        OnUpdateCheck)
        OnUpdateCheck();
}

void TSV_DashboardModel::ListenerStoppedShow(TSV_RemoteAccessSettings &settings, int state,
                                             TPL_AccountStatus received, const QString &errorText)
{
    // The first StatusShow stores the state itself as the tag; for state 3 the second one below
    // replaces caption, hint and tag, and the widget is notified of both.
    StatusShow(DisconnectedText, errorText, state, settings.AccountJustSetUp());
    if (state != ssAccountNotActive) {
        settings.AccountStatusSet(plasUnknown);
        return;
    }
    // The received status is stored before the second StatusShow, which reads AccountJustSetUp
    // again after the store.
    settings.AccountStatusSet(received);
    StatusShow(QStringLiteral("Account is not active"), AccountStatusText(received), ssAccountNotActive,
               settings.AccountJustSetUp());
}

TSV_AccountSetupOutcome TSV_DashboardModel::AccountSetupOutcome(bool formGiven, bool formOk, TPL_AccountStatus status,
                                                                bool connectChecked, bool connectRequested)
{
    // Without a form nothing was just set up, and connecting follows the request. Example: (false,
    // -, -, -, true) gives {false, true}.
    if (!formGiven)
        return {false, connectRequested};
    // A cancelled form, or one left with a status other than unknown or active, leads to neither:
    // {false, false}.
    if (!formOk || (status != plasUnknown && status != plasActive))
        return {};
    // Example: OK with status active and the connect box checked gives {true, true}; unchecked
    // gives {true, false}.
    return {true, connectChecked};
}

void TSV_DashboardModel::Changed() const
{
    // With no OnChange set the new state is kept but nothing is shown until the next ViewUpdate.
    if (OnChange)
        OnChange();
}
