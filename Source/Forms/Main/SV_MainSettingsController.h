#pragma once

// The settings dialog's view of the main program: the capture controller's e-mail sender,
// remote-access settings and command listener, and the main window's account commands, which the
// window hands in as calls (none: the command does nothing). Main thread only; the main window
// owns it beside its controller, which outlives it.

#include "Source/Forms/Settings/SV_SettingsController.h"

#include <functional>

class TSV_Controller;

class TSV_MainSettingsController : public ISV_SettingsController
{
public:
    using TCommand = std::function<void()>;

    explicit TSV_MainSettingsController(TSV_Controller &controller);

    void AccountSetupSet(TCommand command) { m_accountSetup = std::move(command); }
    void ServerCommandsRefreshSet(TCommand command) { m_serverCommandsRefresh = std::move(command); }

    TSV_EmailSender &EmailSenderGet() override;
    TSV_RemoteAccessSettings &RemoteAccessSettingsGet() override;
    // The listener is made with the stored token when there is none. One that exists keeps its
    // session: a listener is freed when it disconnects, so the next connection takes the stored
    // token.
    void ListenerTokenSet(const QString &token) override;
    void AccountSetupRun() override;
    void ServerCommandsRefresh() override;

private:
    TSV_Controller &m_controller;
    TCommand m_accountSetup;
    TCommand m_serverCommandsRefresh;
};
