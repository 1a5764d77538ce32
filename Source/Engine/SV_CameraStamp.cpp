/*
 * Writes a camera's added or removed time stamp into the store, under that camera's number.
 */
#include "Source/Engine/SV_CameraStamp.h"

#include "Source/Base/SV_Settings.h"
#include "xuLib/Common/LoggerExt.h"

void CameraStampWrite(TSV_Settings &settings, int cameraNumber, TSV_CameraStamp which, TDateTime now)
{
    const QString &name = which == TSV_CameraStamp::FirstAdded ? SV_Camera::FirstAdded : SV_Camera::LastRemoved;
    // FirstAdded keeps the earliest value: once it is written, later additions of the same camera
    // leave it as it is.
    if (which == TSV_CameraStamp::FirstAdded && !settings.CameraValueRead(cameraNumber, name).isEmpty())
        return;
    settings.CameraValueWrite(cameraNumber, name, FormatDateTimePrecise(QStringLiteral("yyyymmddhhnnsszzz"), now));
}
