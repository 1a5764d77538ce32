#pragma once

// Fills the answers to the remote-access service's data requests from the controller's cameras,
// the footage store and the e-mail sender: the cameras' information, a camera's picture (live or
// stored), the picture an alert e-mail links to, and the e-mail alert settings.
//
// Made by the controller on the first request and owned by it; every call runs on the main thread,
// inside a post thread's synchronised call. What the cameras tell is filled there; what the footage
// disk tells (searches, the latest snapshots, the checks of a linked file, the bytes of the pictures
// found) never is: it is searched and read on the provider's worker (TBoundedWorker) over a copy of
// the root, and the fill it returns is applied by the post thread, which waits BoundMs at most for
// it (TPL_DataFillLater) and then streams the response without touching the disk. Without an
// answer by then, or while an earlier search is held for BoundMs or longer, the peer is answered as
// when nothing is found. Destroying the provider never waits for a search under way.
//
// Outside input: every request field. A camera text is matched by its number and padded to three
// digits before the footage is searched; the picture an e-mail link names is served only when it is
// a snapshot file below the footage root, reached through no symbolic link (the response streams
// whatever file its FLP names).

#include "Platform/Threads/BoundedWorker.h"
#include "Source/Alerts/SV_Email.h"
#include "Source/PictoLink/PL_DataFillLater.h"

#include <QString>

#include <functional>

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
    static constexpr int BoundMs = 5000;

    // The controller outlives the provider; the clock gives "now" and the bound is the footage's
    // time to answer (both replaced in tests).
    explicit TSV_DataProvider(TSV_Controller &controller, TSV_Clock clock = &DateTimeNow, int boundMs = BoundMs);

    // Each returns the footage's part of the answer, for the post thread to wait for and apply
    // (none: the response is complete).
    // One info per USB camera, then per network camera; with more than one camera each carries its
    // newest stored snapshot, with exactly one the response embeds that camera's picture.
    TPL_DataFillLaterPtr CamerasInfoFill(TPL_CamerasInfoResponse &response);
    // The camera's state (after RecStart) and a picture: the live one when the latest is wanted and
    // the camera is active, else the footage search's.
    TPL_DataFillLaterPtr CameraImageFill(TPL_CameraImageRequest &request, TPL_CameraImageResponse &response);
    // The snapshot an alert e-mail links to (its scrambled path in FLP).
    TPL_DataFillLaterPtr EmailAlertImageFill(TPL_EmailAlertImageRequest &request, TPL_CameraImageResponse &response);
    void EmailAlertSettingsFill(TPL_EmailAlertSettingsResponse &response);
    // Stores the recipient and the switch; the response reports the request executed.
    void EmailAlertSettingsSave(TPL_EmailAlertSettingsSaveRequest &request, TPL_StatusResponse &response);

    // The full path of the snapshot file that the path (relative to the root, or absolute) names
    // below the root, reached through no symbolic link below it; empty for anything else.
    static QString SnapshotPathBelowRoot(const QString &root, const QString &path);

private:
    // A search of the footage below the root, run on the worker; it returns the fill of its answer.
    using TSearch = std::function<TPL_DataFillLater::TFill(const QString &root)>;

    // The main thread's part of a picture's answer; returns the footage's part, or none when the
    // answer is complete (a live picture).
    TSearch CameraImageBegin(const TPL_CameraImageRequest &request, TPL_CameraImageResponse &response);
    // Posts the search unless the worker is held; the fallback answers without it.
    TPL_DataFillLaterPtr Search(const QString &what, TSearch search, TPL_DataFillLater::TFill fallback);

    TSV_Controller &m_controller;
    TSV_Clock m_clock;
    int m_boundMs;
    // Last: goes first.
    TBoundedWorker m_worker{"footage search"};
};
