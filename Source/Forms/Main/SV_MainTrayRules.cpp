/*
 * Pure rules for the tray: whether the window counts as on screen, the wording of the tray's show
 * item, and which window state is stored in the bounds.
 */
#include "Source/Forms/Main/SV_MainTrayRules.h"

bool MainWindowOnScreen(const TSV_MainWindowPresence &presence)
{
    return presence.visible && !presence.minimized;
}

QString TrayShowCaption(const TSV_MainWindowPresence &presence)
{
    return MainWindowOnScreen(presence) ? QStringLiteral("&Hide Kivo Rizi") : QStringLiteral("&Open Kivo Rizi");
}

TSV_KeptWindowState MainWindowStateKept(const TSV_MainWindowPresence &presence)
{
    // The tray flags take priority. For example, a window that was maximised, minimised into the
    // tray and so still reports minimized is stored as Maximized.
    if (presence.minimizedIntoTray)
        return presence.maximizedIntoTray ? TSV_KeptWindowState::Maximized : TSV_KeptWindowState::Normal;
    if (presence.minimized)
        return TSV_KeptWindowState::Minimized;
    return presence.maximized ? TSV_KeptWindowState::Maximized : TSV_KeptWindowState::Normal;
}
