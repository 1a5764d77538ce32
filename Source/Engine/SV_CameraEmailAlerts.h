#pragma once

// A USB camera's e-mail alert switch (camera value "EmailAlertsEnabled", "0" or "1") and its record
// of the last alert mail ("LastEmailSent"). E-mail alerts and recording on motion exclude each
// other: switching alerts on sets the recording mode to continuous. Owned by the camera; main
// thread only. A stored value that is no number reads as off (or as no mail sent).

#include "Source/Engine/SV_CameraComponent.h"
#include "xuLib/Common/DateTimeExt.h"

class TSV_CameraEmailAlerts : public TSV_CameraComponent
{
public:
    using TSV_CameraComponent::TSV_CameraComponent;

    // "EmailAlertsEnabled" as an integer (default 0), any number but 0 reading as on.
    void Load();
    bool EnabledGet() const { return m_enabled; }
    // Nothing when unchanged; else stores it, sets the recording mode to 0 when on, updates the
    // camera's e-mail-alert detector and writes "EmailAlertsEnabled" as "0" or "1".
    void EnabledSet(bool on);
    // Under the camera's lock: "LastEmailSent" from the stored values as a date-time, else 0.
    TDateTime LastEmailSentGet();
    // Writes "LastEmailSent" (float text).
    void LastEmailSentWrite(TDateTime time);

private:
    bool m_enabled = false;
};
