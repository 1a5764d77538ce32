#pragma once

// The player's main window: the main form base with the player's profile (its own settings key and
// footage catalogue) holding only the footage browser. Any number of players may run; each listens
// as a window of class "TfrmSVP_Main" and closes at once on the updater's close request. Its
// settings dialog shows the footage root and the playback mode only. Main thread only; the
// player's main makes it through TfrmSV_MainCommon::Create and owns it. The root parameter is the
// user's command line.

#include "Source/Forms/Shared/SV_MainCommon.h"

#include <QTimer>

class TfrSV_CameraLogs;

class TfrmSVP_Main : public TfrmSV_MainCommon
{
    Q_OBJECT

public:
    // rootParameter: the command line's first parameter; programFolder: where the archive
    // description lies (empty: the running program's folder). Raises when it cannot listen.
    TfrmSVP_Main(TCreateKey key, const QString &rootParameter = QString(), const QString &programFolder = QString(),
                 QWidget *parent = nullptr);
    ~TfrmSVP_Main() override;

    TfrSV_CameraLogs *CameraLogs;
    QTimer *tmrCameraLogsUpdate;

protected:
    void FormCreate() override;
    void showEvent(QShowEvent *event) override;

private:
    void tmrCameraLogsUpdateTimer();
};
