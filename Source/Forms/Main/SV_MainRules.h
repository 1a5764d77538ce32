#pragma once

// The main window's rules that need no widget: which commands are enabled, how the toolbar mirrors
// the active live pane, when a motion brings the window up, which balloon hints show and whether
// the window may close. Main thread; pure functions over the state the window hands in.

#include <QString>

// What the enabling of the main window's commands depends on.
struct TSV_MainButtonsState
{
    bool previewPageActive = false;
    bool activePaneShown = false;
    bool controllerPresent = false;
    bool burning = false;
    int startedCameras = 0;
    int cameraCount = 0;
};

struct TSV_MainButtonsEnabled
{
    bool archive = false;
    bool fullScreen = false;
    bool startAll = false;
    bool stopAll = false;
    // The "&Camera" sub-menu is visible.
    bool cameraMenu = false;
    // The active pane's commands (adjustments, configure, info, motion, preview, start/stop,
    // snapshot, on/off timer).
    bool cameraActions = false;

    bool operator==(const TSV_MainButtonsEnabled &other) const = default;
};

TSV_MainButtonsEnabled MainButtonsEnabled(const TSV_MainButtonsState &state);

// The motion button of the toolbar: record on motion for a USB pane, PTZ for a network pane.
struct TSV_MotionButtonLook
{
    QString caption;
    QString hint;
    // The PTZ glyph instead of the motion glyph.
    bool ptzGlyph = false;

    bool operator==(const TSV_MotionButtonLook &other) const = default;
};

TSV_MotionButtonLook MotionButtonLook(bool networkPane);

// The start/stop button carries the stop command while the pane records.
QString StartStopCaption(bool paneRecording);

// A capture change brings the Preview/Capture page up when a USB camera records in motion with the
// maximise-on-motion setting on, and no window of the program is in the foreground.
struct TSV_MotionRaiseState
{
    bool usbCamera = false;
    bool recording = false;
    bool maximizeOnMotion = false;
    bool calibrating = false;
    bool inMotion = false;
    bool programInForeground = false;
};

bool MaximizeOnMotion(const TSV_MotionRaiseState &state);

// A camera start is checked for free disk space during the program's start-up, and for the whole
// run while the skin is active.
bool CameraStartChecked(bool start, bool startingUp, bool skinActive);

// The owner hook of the balloon hints, by the kind of control under the mouse.
enum class TSV_BalloonTarget { PageControl, TakeSnapshotButton, PurgeIntervalPanel, Other };

struct TSV_BalloonState
{
    TSV_BalloonTarget target = TSV_BalloonTarget::Other;
    // Page control: the mouse is over the "Camera &Logs" tab, and that page is active.
    bool overLogsTab = false;
    bool logsPageActive = false;
    // Purge interval panel: automatic purging is on, and its interval as text.
    bool autoPurge = false;
    QString purgeIntervalText;
};

// Whether the balloon shows; text takes the purge panel's text, and the application-name tag of
// title and text is replaced when it shows.
bool BalloonHintAllowed(const TSV_BalloonState &state, QString &title, QString &text);

// The close query: a close request closes at once; else the exit confirmation decides, given the
// confirm-exit flag (which it may clear). The flag to store back is left in confirmExit.
template <class TConfirm>
bool MainCloseAllowed(bool closeRequested, bool &confirmExit, TConfirm confirm)
{
    if (closeRequested)
        return true;
    return confirm(confirmExit);
}
