/*
 * Ties the main window's remote-access commands and status display to the capture controller's
 * command listener. The constructor builds the four actions and the dashboard. ControllerSet
 * attaches a controller, builds the non-connect alert from it and decides which actions are
 * enabled. Connecting runs through actServerStartExecute, which checks the account status and then
 * calls ServerConnect. ServerConnect hooks the listener's events to the Listener* handlers before
 * starting it. Those handlers and the stop path report through the dashboard model, and each one
 * checks m_controller first, because Settings dereferences it without a check.
 */
#include "Source/Forms/Main/SV_MainServer.h"

#include "Source/Base/SV_RemoteAccessSettings.h"
#include "Source/Base/SV_ServiceURLs.h"
#include "Source/Engine/SV_Controller.h"
#include "Source/Forms/Main/SV_Dashboard.h"
#include "Source/Forms/Main/SV_NonConnectAlert.h"
#include "Source/Forms/Remote/SV_AccountForms.h"
#include "Source/PictoLink/PL_CommandListener.h"
#include "xuLib/Common/Prompter.h"
#include "xuLib/Common/VariantsExt.h"
#include "xuLib/GUI/Common/FormsExt.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QUrl>

namespace {

// Makes an action owned by the form and names it, so it can be found by its object name.
QAction *ActionMake(QObject *form, const char *name, const QString &caption)
{
    auto *action = new QAction(caption, form);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

} // namespace

TSV_MainServer::TSV_MainServer(QWidget *form, QLabel *connectionPanel, THooks hooks)
    : QObject(form), m_form(form), m_hooks(std::move(hooks))
{
    actServerStart = ActionMake(form, "actServerStart", QStringLiteral("Connect"));
    actServerStop = ActionMake(form, "actServerStop", QStringLiteral("Disconnect"));
    actServerConfigure = ActionMake(form, "actServerConfigure", QStringLiteral("Account Setup..."));
    actServerHomePage = ActionMake(form, "actServerHomePage", QStringLiteral("Remote Access Page"));
    // The group belongs to this object, while the actions belong to the form.
    m_connectGroup = new QActionGroup(this);
    // ExclusiveOptional allows neither action to be checked, which is the state a refused Connect
    // leaves behind.
    m_connectGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (QAction *action : {actServerStart, actServerStop}) {
        action->setCheckable(true);
        m_connectGroup->addAction(action);
    }
    actServerStop->setChecked(true);
    connect(actServerStart, &QAction::triggered, this, GuardedSlot([this] { actServerStartExecute(); }));
    connect(actServerStop, &QAction::triggered, this, GuardedSlot([this] { actServerStopExecute(); }));
    connect(actServerConfigure, &QAction::triggered, this, GuardedSlot([this] { actServerConfigureExecute(); }));
    connect(actServerHomePage, &QAction::triggered, this, GuardedSlot([this] { actServerHomePageExecute(); }));

    // The dashboard model's buttons call back into this object. ServerActionsUpdate then runs with
    // no controller yet and passes nullptr to the model.
    pnlDashboard = new TfrSV_Dashboard(connectionPanel, form);
    TSV_DashboardModel &model = pnlDashboard->Model();
    model.OnHomePageOpen = [this] { actServerHomePageExecute(); };
    model.OnAccountSetup = [this] { AccountSetupShow(); };
    model.OnUpdateCheck = [this] { m_hooks.updaterRun(true, false); };
    ServerActionsUpdate();
}

TSV_MainServer::~TSV_MainServer()
{
    // Detaches the listener's callbacks, which capture this, and frees the alert while the
    // controller still exists.
    ControllerSet(nullptr);
}

void TSV_MainServer::ControllerSet(TSV_Controller *controller)
{
    // Setting the same controller again changes nothing, so the alert is not rebuilt.
    if (controller == m_controller)
        return;
    // This has to run before m_controller is replaced, because ListenerUnwire reaches the listener
    // through the old controller.
    ListenerUnwire();
    // Freeing the alert waits for any mail it is sending, so the old controller's e-mail sender
    // and settings are still in place.
    m_nonConnectAlert.reset();
    m_controller = controller;
    if (m_controller)
        m_nonConnectAlert =
            std::make_unique<TSV_NonConnectAlert>(m_controller->EmailSenderGet(), m_controller->RemoteAccessSettingsGet());
    ServerActionsUpdate();
}

// Precondition: m_controller is set. Every caller checks it first.
TSV_RemoteAccessSettings &TSV_MainServer::Settings() const
{
    return m_controller->RemoteAccessSettingsGet();
}

bool TSV_MainServer::AccountFlag() const
{
    // Without a controller this gives false, which lets ServerStatusShow run before a controller
    // is set.
    return m_controller && Settings().AccountJustSetUp();
}

void TSV_MainServer::ListenerUnwire()
{
    // Nothing was wired if there is no controller or it has no listener, and asking for one here
    // could create it.
    if (!m_controller || !m_controller->ListenerAssigned())
        return;
    TPL_CommandListener &listener = m_controller->ListenerGet();
    listener.OnStopped = nullptr;
    listener.OnAccountInfo = nullptr;
    listener.OnConnected = nullptr;
    listener.OnError = nullptr;
    listener.OnDisconnected = nullptr;
    listener.OnBannerRefresh = nullptr;
}

void TSV_MainServer::ServerStatusShow(const QString &statusText, const QString &message, int code)
{
    pnlDashboard->Model().StatusShow(statusText, message, code, AccountFlag());
}

void TSV_MainServer::ServerActionsUpdate()
{
    // The model returns whether an account is set up. Connect, Disconnect and the home page are
    // enabled only then, while Account Setup stays enabled.
    const bool setUp = pnlDashboard->Model().ServerActionsUpdate(m_controller ? &Settings() : nullptr);
    for (QAction *action : {actServerStart, actServerStop, actServerHomePage})
        action->setEnabled(setUp);
}

void TSV_MainServer::ServerConnect(bool connect)
{
    // Does nothing until an account is specified, so no listener is created or wired before then.
    if (!m_controller || !Settings().AccountSpecified())
        return;
    // An open connection is stopped first, so each connect starts from a disconnected state.
    if (m_controller->ListenerConnected())
        actServerStopExecute();
    // A listener whose session the service ended stops for good: a new one connects.
    if (m_controller->ListenerAssigned() && m_controller->ListenerGet().Terminated())
        m_controller->ListenerStop();
    // ListenerGet creates a new listener when none is assigned, including after the ListenerStop
    // just above. The handlers are therefore attached to whichever listener will connect.
    TPL_CommandListener &listener = m_controller->ListenerGet();
    listener.OnStopped = [this](TPL_CommandListener *sender) { ListenerStopped(sender); };
    listener.OnAccountInfo = [this](TPL_CommandListener *sender) { ListenerAccountInfo(sender); };
    listener.OnConnected = [this](TPL_CommandListener *sender) { ListenerConnected(sender); };
    listener.OnError = [this](TPL_CommandListener *sender) { ListenerError(sender); };
    listener.OnDisconnected = [this](TPL_CommandListener *sender) { ListenerDisconnected(sender); };
    listener.OnBannerRefresh = [this](TPL_CommandListener *sender) { ListenerBannerRefresh(sender); };
    // Called with false, this only wires the events and does not connect.
    if (!connect)
        return;
    ServerStatusShow(QStringLiteral("Connecting..."), QString(), ssNone);
    m_controller->ListenerStart();
}

void TSV_MainServer::ServerAutoConnect()
{
    if (m_controller && Settings().AccountSpecified() && Settings().AutoConnect())
        actServerStartExecute();
}

bool TSV_MainServer::AccountSetupShow()
{
    if (!m_controller)
        return false;
    // Takes the flag's current value for this run. AccountSetupAskClear turns it off for exactly
    // one setup.
    const bool ask = m_accountSetupAsk;
    // A setup that ends before its form (declined, or a canceled account) asks again next time.
    m_accountSetupAsk = true;
    return ::AccountSetupShow(Settings(), ask, [this](TfrmSV_WebForm *form) { AccountSetupDone(form, false); });
}

void TSV_MainServer::AccountSetupDone(TfrmSV_WebForm *form, bool connectRequested)
{
    m_accountSetupAsk = true;
    if (!m_controller)
        return;
    bool connectChecked = false;
    // The Connect box counts only on the account setup form, and only when it is shown and ticked.
    if (const auto *setup = qobject_cast<const TfrmSV_AccountSetupForm *>(form))
        connectChecked = !setup->chbConnect->isHidden() && setup->chbConnect->isChecked();
    // The model decides from the form's presence, its OK result, the account status, the box and
    // the request whether the account was just set up and whether to connect.
    const TSV_AccountSetupOutcome outcome = TSV_DashboardModel::AccountSetupOutcome(
        form != nullptr, form && form->result() == mrOk, Settings().AccountStatus(), connectChecked,
        connectRequested);
    if (outcome.justSetUp) {
        Settings().AccountJustSetUpSet(true);
        ServerActionsUpdate();
    }
    // Goes through the action rather than ServerConnect, so the status check and the checked state
    // stay the same as for a menu click.
    if (outcome.connect)
        actServerStartExecute();
}

void TSV_MainServer::CaptionUpdate()
{
    m_form->setWindowTitle(QStringLiteral("Kivo Rizi"));
}

void TSV_MainServer::NonConnectAlertCheck()
{
    if (m_nonConnectAlert)
        m_nonConnectAlert->Check();
}

void TSV_MainServer::actServerStartExecute()
{
    if (!m_controller)
        return;
    const TPL_AccountStatus status = Settings().AccountStatus();
    // Only an active account connects. Any other status shows Disconnected with that status's
    // text, and Connect is unchecked.
    if (status == plasActive) {
        ServerConnect(true);
        // Triggering a checkable action toggles it first. A click on an already checked Connect in
        // this exclusive-optional group would uncheck it, so the checked state is set again here.
        actServerStart->setChecked(true);
    } else {
        ServerStatusShow(TSV_DashboardModel::DisconnectedText, AccountStatusText(status), ssAccountNotActive);
        actServerStart->setChecked(false);
    }
}

void TSV_MainServer::actServerStopExecute()
{
    if (!m_controller)
        return;
    ServerStatusShow(QStringLiteral("Disconnecting..."), QString(), ssNone);
    // When ListenerStop returns false, Disconnected is shown here directly. ListenerDisconnected
    // ignores its sender, so null is passed.
    if (!m_controller->ListenerStop())
        ListenerDisconnected(nullptr);
    actServerStop->setChecked(true);
}

void TSV_MainServer::actServerConfigureExecute()
{
    AccountSetupShow();
}

void TSV_MainServer::actServerHomePageExecute()
{
    if (!m_controller)
        return;
    // Only the service's own page: a web address of the service's host, nothing else.
    const QString url = ServerHomePageURLGet();
    // For example, an address with no scheme or with the ftp scheme is dropped, and only http and
    // https reach the hook.
    const QString scheme = QUrl(url).scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return;
    m_hooks.urlOpen(url);
}

void TSV_MainServer::bbPLSettingsClick()
{
    if (m_hooks.settingsShow)
        m_hooks.settingsShow();
}

void TSV_MainServer::ListenerStopped(TPL_CommandListener *listener)
{
    if (!m_controller)
        return;
    // Precondition: listener is the sender of the event and is never null here.
    pnlDashboard->Model().ListenerStoppedShow(Settings(), listener->State(), listener->AccountStatus(),
                                              listener->ErrorText());
}

void TSV_MainServer::ListenerAccountInfo(TPL_CommandListener *listener)
{
    if (!m_controller)
        return;
    Settings().AccountStatusSet(listener->AccountStatus());
    // The window title is fixed, so this only rewrites it each time account information arrives.
    CaptionUpdate();
}

void TSV_MainServer::ListenerBannerRefresh(TPL_CommandListener *listener)
{
    if (!m_controller)
        return;
    // The banner travels as 8-bit text: its bytes are the picture.
    const QByteArray jpeg = TextToAnsi(listener->BannerGet());
    // Without a bannerShow hook the converted bytes are discarded.
    if (m_hooks.bannerShow)
        m_hooks.bannerShow(jpeg);
}

void TSV_MainServer::ListenerConnected(TPL_CommandListener *)
{
    if (m_controller)
        ServerStatusShow(QStringLiteral("Connected"), QString(), ssNone);
}

void TSV_MainServer::ListenerError(TPL_CommandListener *listener)
{
    if (m_controller)
        pnlDashboard->Model().ListenerErrorShow(listener->State(), listener->ErrorText(), AccountFlag());
}

void TSV_MainServer::ListenerDisconnected(TPL_CommandListener *)
{
    if (m_controller)
        ServerStatusShow(TSV_DashboardModel::DisconnectedText, QString(), ssNone);
}
