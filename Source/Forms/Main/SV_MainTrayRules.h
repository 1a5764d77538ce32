#pragma once

// The main window's rules on the tray that need no widget: what the tray menu's show item says and
// does, and which window state the bounds keep for the next start. Main thread; pure functions over
// the state the window hands in.

#include <QString>

// How the main window is on the screen.
struct TSV_MainWindowPresence
{
    // Not hidden: a minimised window is visible.
    bool visible = false;
    // Minimised; the window system keeps this while the window is hidden into the tray.
    bool minimized = false;
    // Maximised, also while minimised or hidden.
    bool maximized = false;
    // Hidden into the tray by minimising it, and not shown since; then whether it was maximised as
    // it went (the window system may drop that while the window is hidden).
    bool minimizedIntoTray = false;
    bool maximizedIntoTray = false;
};

// The window state kept in the bounds, as the bounds store numbers it.
enum class TSV_KeptWindowState { Normal = 0, Minimized = 1, Maximized = 2 };

// Shown and not minimised.
bool MainWindowOnScreen(const TSV_MainWindowPresence &presence);

// The tray menu's show item: "&Hide Kivo Rizi" hides a window on the screen; "&Open Kivo Rizi"
// brings back one that is hidden or minimised.
QString TrayShowCaption(const TSV_MainWindowPresence &presence);

// A window in the tray is kept as it was shown (maximised or normal), so the next start shows it;
// a window minimised with a task-bar button stays minimised.
TSV_KeptWindowState MainWindowStateKept(const TSV_MainWindowPresence &presence);
