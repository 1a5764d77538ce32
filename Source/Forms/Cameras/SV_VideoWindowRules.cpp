/*
 * Implements the pane rules declared beside it: the header text, reading of the stored "VWFlags"
 * value and the delete question, each worked out only from its arguments.
 */
#include "Source/Forms/Cameras/SV_VideoWindowRules.h"

#include "Source/Base/SV_SettingsKeys.h"

QString VideoWindowHeaderText(const QString &cameraName, int recordingMode, bool emailAlertsOn, bool blocked)
{
    QString text = cameraName;
    // Only mode 1 means motion recording; any other value, such as 0 or 2, reads as constant
    // capture, and only that branch can add the e-mail mark.
    if (recordingMode == 1) {
        text += QStringLiteral(" - Record on Motion");
    } else {
        text += QStringLiteral(" - Constant Capture");
        if (emailAlertsOn)
            text += QStringLiteral(" E");
    }
    if (blocked)
        text += QStringLiteral(" - OFF");
    return text;
}

TSV_VWFlagsRead VWFlagsParse(const QString &stored)
{
    if (stored.isEmpty())
        return {SV_Camera::VWFlagsDefault, false};
    bool ok = false;
    const int value = stored.trimmed().toInt(&ok);
    // For example, " 12 " trims to 12 and is kept; "abc" or "-1" is marked damaged and falls back
    // to the default, while an empty value falls back without being marked.
    if (!ok || value < 0)
        return {SV_Camera::VWFlagsDefault, true};
    return {value, false};
}

QString DeleteConfirmTextBuild(const QString &cameraName)
{
    return QStringLiteral("Are you sure you want to delete camera \"%1\"?").arg(cameraName);
}
