/*
 * Reads and writes the e-mail alert values through the camera's settings. Switching alerts on
 * forces the capture timer to continuous mode, the counterpart of the timer switching alerts off
 * when it enters motion mode.
 */
#include "Source/Engine/SV_CameraEmailAlerts.h"

#include "Source/Base/SV_Settings.h"
#include "Source/Engine/SV_Camera.h"

#include <mutex>

void TSV_CameraEmailAlerts::Load()
{
    bool number = false;
    const int value = CameraGet().CameraSettingsGet().ValuesGet().Value(SV_Camera::EmailAlertsEnabled).toInt(&number);
    // A non-numeric value reads as off; because m_enabled starts false, loading off for the first
    // time writes nothing.
    EnabledSet(number && value != 0);
}

void TSV_CameraEmailAlerts::EnabledSet(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    TSV_Camera &camera = CameraGet();
    if (on)
        camera.ManagerGet().CaptureTimerGet().ModeSet(TSV_CameraCaptureTimerBase::ModeContinuous);
    camera.EmailAlertDetectorUpdate();
    camera.CameraSettingsGet().ValueWrite(SV_Camera::EmailAlertsEnabled,
                                          on ? QStringLiteral("1") : QStringLiteral("0"));
}

TDateTime TSV_CameraEmailAlerts::LastEmailSentGet()
{
    std::lock_guard lock(*this);
    bool number = false;
    const double value = CameraGet().CameraSettingsGet().ValuesGet().Value(SV_Camera::LastEmailSent).toDouble(&number);
    return number ? value : 0;
}

void TSV_CameraEmailAlerts::LastEmailSentWrite(TDateTime time)
{
    CameraGet().CameraSettingsGet().ValueWrite(SV_Camera::LastEmailSent, QString::number(time, 'g', 15));
}
