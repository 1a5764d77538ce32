#pragma once

// What the settings dialog needs of the capture controller and the main window: the e-mail alert
// sender, the remote-access settings, the command listener's token and the main window's account
// commands. The main window implements it over its controller; tests use a fake. Main thread
// only; the dialog borrows it for its life.

#include <QString>

class TSV_EmailSender;
class TSV_RemoteAccessSettings;

class ISV_SettingsController
{
public:
    virtual ~ISV_SettingsController();

    virtual TSV_EmailSender &EmailSenderGet() = 0;
    virtual TSV_RemoteAccessSettings &RemoteAccessSettingsGet() = 0;
    // The command listener (made when there is none) takes the token as its own.
    virtual void ListenerTokenSet(const QString &token) = 0;
    // The main window's account set-up command, without asking before a second account.
    virtual void AccountSetupRun() = 0;
    // The main window's server commands follow the account.
    virtual void ServerCommandsRefresh() = 0;
};
