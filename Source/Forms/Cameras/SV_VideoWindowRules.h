#pragma once

// The rules of a camera pane, kept apart from its widgets: the header text, the pane flags stored
// as the camera value "VWFlags" and the delete question. Pure functions; any thread. The stored
// flags come from the settings store and are checked here.

#include <QString>

// Bits of "VWFlags".
inline constexpr int VWF_Preview = 1;
inline constexpr int VWF_Info = 2;

// The camera's name, then " - Record on Motion" in recording mode 1, else " - Constant Capture"
// followed by " E" when e-mail alerts are on; then " - OFF" while the time table blocks the hour.
QString VideoWindowHeaderText(const QString &cameraName, int recordingMode, bool emailAlertsOn, bool blocked);

// The stored "VWFlags" read as pane flags: absent (empty) reads as 3; a negative value or one that
// is no integer is damaged and reads as 3 too, so the camera keeps its pane.
struct TSV_VWFlagsRead
{
    int flags = 3;
    bool damaged = false;
};
TSV_VWFlagsRead VWFlagsParse(const QString &stored);

// "Are you sure you want to delete camera "<name>"?"
QString DeleteConfirmTextBuild(const QString &cameraName);
