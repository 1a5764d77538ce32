/*
 * Table-driven tests for the tray rules. Each row pairs the main window's presence flags with the
 * caption the tray's show item should carry and the window state to keep. The two tests run every
 * row through TrayShowCaption and MainWindowStateKept, and each failure is tagged with the row's
 * label.
 */
#include "Source/Forms/Main/SV_MainTrayRules.h"

#include <gtest/gtest.h>

namespace {

struct TTrayCase
{
    const char *label;
    TSV_MainWindowPresence presence;
    const char *caption;
    // The kept state is Minimized only where the window was minimised with its task-bar button. A
    // window in the tray or hidden keeps Maximized or Normal, by whichever maximised flag is set.
    TSV_KeptWindowState kept;
};

// visible, minimized, maximized, minimizedIntoTray, maximizedIntoTray
const TTrayCase TrayCases[] = {
    {"shown", {true, false, false, false, false}, "&Hide Kivo Rizi", TSV_KeptWindowState::Normal},
    {"shown maximised", {true, false, true, false, false}, "&Hide Kivo Rizi", TSV_KeptWindowState::Maximized},
    {"minimised with a task-bar button", {true, true, false, false, false}, "&Open Kivo Rizi",
     TSV_KeptWindowState::Minimized},
    {"minimised from maximised with a task-bar button", {true, true, true, false, false}, "&Open Kivo Rizi",
     TSV_KeptWindowState::Minimized},
    {"minimised into the tray", {false, true, false, true, false}, "&Open Kivo Rizi", TSV_KeptWindowState::Normal},
    {"minimised into the tray from maximised", {false, true, true, true, true}, "&Open Kivo Rizi",
     TSV_KeptWindowState::Maximized},
    // The window system forgets both states of a window it no longer shows.
    {"minimised into the tray from maximised, forgotten", {false, false, false, true, true}, "&Open Kivo Rizi",
     TSV_KeptWindowState::Maximized},
    {"minimised into the tray, forgotten", {false, false, false, true, false}, "&Open Kivo Rizi",
     TSV_KeptWindowState::Normal},
    {"hidden by the tray's Hide", {false, false, false, false, false}, "&Open Kivo Rizi", TSV_KeptWindowState::Normal},
    {"hidden maximised by the tray's Hide", {false, false, true, false, false}, "&Open Kivo Rizi",
     TSV_KeptWindowState::Maximized},
    // Closing hides the window: a window that was minimised with its task-bar button stays so.
    {"closed while minimised with a task-bar button", {false, true, false, false, false}, "&Open Kivo Rizi",
     TSV_KeptWindowState::Minimized},
};

} // namespace

TEST(SV_MainTrayRules, TheShowItemFollowsWhatIsOnTheScreen)
{
    for (const TTrayCase &c : TrayCases)
        EXPECT_EQ(TrayShowCaption(c.presence), c.caption) << c.label;
}

TEST(SV_MainTrayRules, AWindowInTheTrayIsKeptAsItWasShownAndAMinimisedOneStaysMinimised)
{
    for (const TTrayCase &c : TrayCases)
        EXPECT_EQ(int(MainWindowStateKept(c.presence)), int(c.kept)) << c.label;
}
