#pragma once

// Fills the answers to the remote-access service's data requests from the controller's cameras,
// the footage store and the e-mail sender: the cameras' information, a camera's picture (live or
// stored), the picture an alert e-mail links to, and the e-mail alert settings.
//
// Made by the controller on the first request and owned by it; every call runs on the main thread,
// inside a post thread's synchronised call. Outside input: every request field. A camera text is
// matched by its number and padded to three digits before the footage is searched; the picture an
// e-mail link names is served only when it is a snapshot file below the footage root, reached
// through no symbolic link (the response streams whatever file its FLP names).

#include "Source/Alerts/SV_Email.h"

#include <QString>

class TPL_CameraImageRequest;
class TPL_CameraImageResponse;
class TPL_CamerasInfoResponse;
class TPL_EmailAlertImageRequest;
class TPL_EmailAlertSettingsResponse;
class TPL_EmailAlertSettingsSaveRequest;
class TPL_StatusResponse;
class TSV_Controller;

class TSV_DataProvider
{
public:
    // The controller outlives the provider; the clock gives "now" (replaced in tests).
    explicit TSV_DataProvider(TSV_Controller &controller, TSV_Clock clock = &DateTimeNow);

    // One info per USB camera, then per network camera; with more than one camera each carries its
    // newest stored snapshot, with exactly one the response embeds that camera's picture.
    void CamerasInfoFill(TPL_CamerasInfoResponse &response);
    // The camera's state (after RecStart) and a picture: the live one when the latest is wanted and
    // the camera is active, else the footage search's.
    void CameraImageFill(TPL_CameraImageRequest &request, TPL_CameraImageResponse &response);
    // The snapshot an alert e-mail links to (its scrambled path in FLP).
    void EmailAlertImageFill(TPL_EmailAlertImageRequest &request, TPL_CameraImageResponse &response);
    void EmailAlertSettingsFill(TPL_EmailAlertSettingsResponse &response);
    // Stores the recipient and the switch; the response reports the request executed.
    void EmailAlertSettingsSave(TPL_EmailAlertSettingsSaveRequest &request, TPL_StatusResponse &response);

    // The full path of the snapshot file that the path (relative to the root, or absolute) names
    // below the root, reached through no symbolic link below it; empty for anything else.
    static QString SnapshotPathBelowRoot(const QString &root, const QString &path);

private:
    TSV_Controller &m_controller;
    TSV_Clock m_clock;
};
