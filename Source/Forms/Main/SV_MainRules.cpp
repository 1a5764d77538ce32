/*
 * Works out the main window's decisions that need no widget, as pure functions of the state
 * structs the window fills in: command enabling, the toolbar's motion button and start/stop
 * caption, raising on motion, which camera starts get a free-space check, and the balloon hints.
 * Nothing is kept between calls.
 */
#include "Source/Forms/Main/SV_MainRules.h"

#include "xuLib/Common/StringExt.h"

TSV_MainButtonsEnabled MainButtonsEnabled(const TSV_MainButtonsState &state)
{
    TSV_MainButtonsEnabled enabled;
    enabled.archive = !state.burning;
    enabled.fullScreen = state.previewPageActive && state.activePaneShown;
    // On while not every camera is started: 2 of 3 started enables it, 3 of 3 does not.
    enabled.startAll = state.previewPageActive && state.controllerPresent && state.startedCameras != state.cameraCount;
    // Unlike Start All, this needs no controller.
    enabled.stopAll = state.previewPageActive && state.startedCameras > 0;
    enabled.cameraMenu = state.previewPageActive;
    enabled.cameraActions = state.previewPageActive && state.activePaneShown;
    return enabled;
}

TSV_MotionButtonLook MotionButtonLook(bool networkPane)
{
    if (networkPane)
        return {QStringLiteral("Enable PTZ Controls"), QStringLiteral("PTZ Controls On/Off"), true};
    return {QStringLiteral("Enable Record On Motion"), QStringLiteral("Record on Motion On/Off"), false};
}

QString StartStopCaption(bool paneRecording)
{
    return paneRecording ? QStringLiteral("&Stop Recording") : QStringLiteral("&Start Recording");
}

bool MaximizeOnMotion(const TSV_MotionRaiseState &state)
{
    return state.usbCamera && state.recording && state.maximizeOnMotion && !state.calibrating && state.inMotion &&
           !state.programInForeground;
}

bool CameraStartChecked(bool start, bool startingUp, bool skinActive)
{
    // A stop is never checked; a start is checked only during start-up or while the skin is
    // active.
    return start && (startingUp || skinActive);
}

bool BalloonHintAllowed(const TSV_BalloonState &state, QString &title, QString &text)
{
    // Other leaves show true, so its hint shows with only the tag replaced.
    bool show = true;
    switch (state.target) {
    case TSV_BalloonTarget::PageControl:
        show = state.overLogsTab && !state.logsPageActive;
        break;
    case TSV_BalloonTarget::TakeSnapshotButton:
        show = false;
        break;
    case TSV_BalloonTarget::PurgeIntervalPanel:
        show = state.autoPurge;
        if (show)
            text = QStringLiteral("Kivo Rizi will delete footage more than ") + state.purgeIntervalText +
                   QStringLiteral(" old automatically");
        break;
    case TSV_BalloonTarget::Other:
        break;
    }
    // When the balloon is hidden, title and text are left as the caller gave them.
    if (show) {
        title = TagReplace(title, QStringLiteral("ApplicationName"), QStringLiteral("Kivo Rizi"));
        text = TagReplace(text, QStringLiteral("ApplicationName"), QStringLiteral("Kivo Rizi"));
    }
    return show;
}
