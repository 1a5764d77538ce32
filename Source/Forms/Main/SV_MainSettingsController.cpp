/*
 * Gives the settings dialog access to the controller's e-mail sender, remote-access settings and
 * listener, and to the main window's account commands. The window hands those commands in as
 * callbacks; a command that was never set is skipped. The token argument of ListenerTokenSet is
 * not used.
 */
#include "Source/Forms/Main/SV_MainSettingsController.h"

#include "Source/Engine/SV_Controller.h"

TSV_MainSettingsController::TSV_MainSettingsController(TSV_Controller &controller) : m_controller(controller)
{
}

TSV_EmailSender &TSV_MainSettingsController::EmailSenderGet()
{
    return m_controller.EmailSenderGet();
}

TSV_RemoteAccessSettings &TSV_MainSettingsController::RemoteAccessSettingsGet()
{
    return m_controller.RemoteAccessSettingsGet();
}

void TSV_MainSettingsController::ListenerTokenSet(const QString &)
{
    // Only creates a missing listener, so an existing listener keeps its session.
    if (!m_controller.ListenerAssigned())
        m_controller.ListenerGet();
}

void TSV_MainSettingsController::AccountSetupRun()
{
    if (m_accountSetup)
        m_accountSetup();
}

void TSV_MainSettingsController::ServerCommandsRefresh()
{
    if (m_serverCommandsRefresh)
        m_serverCommandsRefresh();
}
