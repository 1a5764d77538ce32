#pragma once

// The main window's remote-access part: the "Se&rver" menu's commands, the dashboard line and the
// connection panel, the command listener's event handlers, the account set-up and its completion,
// the window caption, the start-up connect and the non-connect alert check. Every command and
// listener handler does nothing without a capture controller.
//
// Main thread only; the listener's events come there. The main window owns it, gives it the
// controller (borrowed) once made and takes it back (ControllerSet(nullptr)) before freeing the
// controller: that unhooks the listener and waits for a non-connect alert under way. The
// listener's texts and banner come from the remote-access service and are only shown; the page
// "Remote Access Page" opens is built here from the service's host, never taken from the service.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QLabel;
class QWidget;
class TPL_CommandListener;
class TfrSV_Dashboard;
class TfrmSV_WebForm;
class TSV_Controller;
class TSV_NonConnectAlert;
class TSV_RemoteAccessSettings;

class TSV_MainServer : public QObject
{
    Q_OBJECT

public:
    // The calls to the outside, handed in by the main window (its TSV_MainHooks); tests record them.
    struct THooks
    {
        // Opens a web page. Must be set.
        std::function<bool(const QString &url)> urlOpen;
        // Starts the updater. Must be set.
        std::function<void(bool force, bool silent)> updaterRun;
        // Shows the service's banner, a JPEG; empty hides it. None: the banner is dropped.
        std::function<void(const QByteArray &jpeg)> bannerShow;
        // Runs the settings dialog for the remote-access settings. None: "&Settings..." does nothing.
        std::function<void()> settingsShow;
    };

    // The actions and the dashboard line are the form's children; connectionPanel (status panel 3)
    // is borrowed.
    TSV_MainServer(QWidget *form, QLabel *connectionPanel, THooks hooks);
    ~TSV_MainServer() override;

    // The controller (none without the capture stack); shows the account state.
    void ControllerSet(TSV_Controller *controller);
    TSV_Controller *Controller() const { return m_controller; }

    // "Connect" and "Disconnect" (a checkable group, "Disconnect" checked at start), "Account
    // Setup...", "Remote Access Page".
    QAction *actServerStart;
    QAction *actServerStop;
    QAction *actServerConfigure;
    QAction *actServerHomePage;
    TfrSV_Dashboard *pnlDashboard;

    void ServerStatusShow(const QString &statusText, const QString &message, int code);
    void ServerActionsUpdate();
    // Wires the listener's events and, when asked, connects (an account must be set up).
    void ServerConnect(bool connect);
    // The start-up connect: when an account is set up and "AutoConnect" is on.
    void ServerAutoConnect();
    // With an account already set up, asks before a second setup unless the ask flag is off.
    bool AccountSetupShow();
    void AccountSetupDone(TfrmSV_WebForm *form, bool connectRequested);
    // The settings dialog's "Change Account..." runs the next setup without that question.
    void AccountSetupAskClear() { m_accountSetupAsk = false; }
    void CaptionUpdate();
    // The one-second check of the non-connect alert.
    void NonConnectAlertCheck();

    void actServerStartExecute();
    void actServerStopExecute();
    void actServerConfigureExecute();
    void actServerHomePageExecute();
    void bbPLSettingsClick();

    void ListenerStopped(TPL_CommandListener *listener);
    void ListenerAccountInfo(TPL_CommandListener *listener);
    void ListenerBannerRefresh(TPL_CommandListener *listener);
    void ListenerConnected(TPL_CommandListener *listener);
    void ListenerError(TPL_CommandListener *listener);
    void ListenerDisconnected(TPL_CommandListener *listener);

private:
    TSV_RemoteAccessSettings &Settings() const;
    bool AccountFlag() const;
    void ListenerUnwire();

    QWidget *m_form;
    THooks m_hooks;
    QActionGroup *m_connectGroup;
    TSV_Controller *m_controller = nullptr;
    bool m_accountSetupAsk = true;
    std::unique_ptr<TSV_NonConnectAlert> m_nonConnectAlert;
};
