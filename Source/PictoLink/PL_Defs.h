#pragma once

#include "Platform/Runtime/Exception.h"

#include <QString>

// Command codes of the remote-access command channel.
enum TPL_Command {
    plcNone = 0,
    plcConnectionClose = 1,
    plcCamerasInfo = 2,
    plcCameraImage = 3,
    plcEmailAlertImage = 4,
    plcEmailAlertSettingsLoad = 5,
    plcEmailAlertSettingsSave = 6,
    plcInvalidUN = 7,
    plcSIDSAuthFailed = 8,
    plcAccountNotActive = 9,
    plcAccountInfo = 10,
    plcConnectionSuspend = 11,
    plcClientNotCompatible = 12,
    plcClientAlreadyConnected = 13,
    plcSessionInfo = 14,
    plcHTTPServerHost = 15,
    plcClientMustReconnect = 16,
    plcBannerRefresh = 17,
    plcAccountNotFound = 18,
};

// Account states as the service numbers them.
enum TPL_AccountStatus {
    plasUnknown = 0,
    plasActive = 1,
    plasCanceled = 4,
    plasDeleted = 5,
};

// The value's name ("plcCameraImage"); a value outside the enumeration gives its number.
QString CommandNameGet(TPL_Command command);

// "Your account is ..."; raises ENotHandledCaseExpression for a value that is not a status.
QString AccountStatusText(TPL_AccountStatus status);
// The stored code of a status and back; an unknown code reads as plasUnknown.
int AccountStatusToCode(TPL_AccountStatus status);
TPL_AccountStatus AccountStatusFromCode(int code);
