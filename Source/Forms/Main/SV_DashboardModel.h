#pragma once

// The main window's remote-access dashboard without widgets: what the dashboard line and the
// connection panel of the status bar show for a status (text, message, code), what a click on the
// line does by the code it shows, the handling of the command listener's error, stop and account
// events, and whether a finished account set-up shows the line and connects. The widget
// (SV_Dashboard) shows `Visible`, `Caption`, `Hint`, `Tag` and `ConnectionText` whenever
// `OnChange` fires; the window supplies the calls a click or an event leads to.
//
// Main thread only; the main window owns it. The listener's state and error text come from the
// remote-access service and are only shown, never run or opened: the page a click opens is the
// window's own (OnHomePageOpen).

#include "Source/PictoLink/PL_Defs.h"

#include <QString>

#include <functional>

class TSV_RemoteAccessSettings;

// Codes of a shown status: the listener's states (TPL_CommandListener::State) pass through as they
// are; a plain status has none.
enum : int {
    ssNone = 0,
    ssInvalidUser = 1,
    ssAccountNotActive = 3,
    ssNoAccount = 4,
    ssConnectionError = 5,
    ssNetworkProblem = 6,
    ssIncompatibleClient = 7,
    ssAlreadyConnected = 9,
    // The line's code while it shows the link to the service's page.
    ssHomePageLink = -1,
};

// What a finished account set-up leads to.
struct TSV_AccountSetupOutcome
{
    // The account was set up now: the dashboard shows and the server commands are updated.
    bool justSetUp = false;
    bool connect = false;

    bool operator==(const TSV_AccountSetupOutcome &) const = default;
};

class TSV_DashboardModel
{
public:
    static const QString HomePageLinkText;
    static const QString AccountNotSetupText;
    static const QString NotConnectedText;
    static const QString DisconnectedText;

    // The line's design state: hidden, "Not connected", no hint, code 0.
    TSV_DashboardModel();

    bool Visible() const { return m_visible; }
    // The line's caption, always ending with one blank added to the text.
    const QString &Caption() const { return m_caption; }
    const QString &Hint() const { return m_hint; }
    int Tag() const { return m_tag; }
    // Status panel 3.
    const QString &ConnectionText() const { return m_connectionText; }
    bool VersionQuestionAsked() const { return m_versionQuestionAsked; }

    // Any code but 0 shows the line with the status text, the message as its hint and the code as
    // its tag; a plain status shows the page link while an account was just set up (accountFlag),
    // else hides the line and leaves its caption, hint and tag. The connection panel shows the
    // plain status's text, or after an error "Not connected" (code 4) or "Disconnected".
    void StatusShow(const QString &statusText, const QString &message, int code, bool accountFlag);

    // The server commands' state: true when an account is set up (settings, when given, stand for a
    // controller); shows "Disconnected" then, else the "Account not setup" status with code 4.
    bool ServerActionsUpdate(const TSV_RemoteAccessSettings *settings);

    // A click on the line, by its tag: the page (-1), the hint in a warning (1, 3, 10), the set-up
    // question (4), the connection error texts with the hint (5, 6), the account set-up (9).
    void Click() const;

    // The listener's error: code 9 for another connection with the same account, else 5; for an
    // incompatible client (state 7) the version question once per run, Yes checks for updates.
    void ListenerErrorShow(int state, const QString &errorText, bool accountFlag);
    // The service ended the session: the account status the listener received is stored for state
    // 3 (and shown as "Account is not active"), plasUnknown for any other state.
    void ListenerStoppedShow(TSV_RemoteAccessSettings &settings, int state, TPL_AccountStatus received,
                             const QString &errorText);

    // A set-up form closed (formOk: with OK; connectChecked: its connect box visible and checked),
    // or, without a form (formGiven false), a set-up that asked to connect or not.
    static TSV_AccountSetupOutcome AccountSetupOutcome(bool formGiven, bool formOk, TPL_AccountStatus status,
                                                       bool connectChecked, bool connectRequested);

    std::function<void()> OnChange;
    // "Remote Access Page".
    std::function<void()> OnHomePageOpen;
    // The account set-up dialog.
    std::function<void()> OnAccountSetup;
    // The updater, forced and not silent.
    std::function<void()> OnUpdateCheck;

private:
    void Changed() const;

    bool m_visible = false;
    QString m_caption;
    QString m_hint;
    int m_tag = 0;
    QString m_connectionText;
    bool m_versionQuestionAsked = false;
};
