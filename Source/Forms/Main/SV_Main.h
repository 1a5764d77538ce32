#pragma once

// The main program's main window, on the main form base: owner of the capture controller, the tray
// icon with its menu, the pages (live panes, footage browser), the camera commands and the
// program's close rules. Other programs reach it as the window of class "TfrmSV_Main". Main thread
// only; the program's main makes it through TfrmSV_MainCommon::Create and owns it. The calls to the
// outside (capture stack check, updater, tray) are injectable so tests record them. While an
// archive runs, every close (the window's, Exit) asks the run's own question first, and the
// updater's close request waits until the run ends. The window never waits on the footage disk:
// its free space is asked on the purger's query worker and checked from the latest answer, the
// footage browser reads on the catalogue's reader, and the start's check of the footage folders
// is asked on a worker (TSV_DiskAsk): the window shows once it is answered or a second has passed,
// and asks for missing folders when the answer comes.

#include "Source/Engine/SV_LowDiskStop.h"
#include "Source/Footage/SV_DiskAsk.h"
#include "Source/Forms/Main/SV_MainTrayRules.h"
#include "Source/Forms/Shared/SV_MainCommon.h"

#include <QPointer>

#include <functional>
#include <memory>

class QTabWidget;
class QTimer;
class ISV_TrayIcon;
class TfrSV_CameraLogs;
class TfrSV_CameraThumbnails;
class TfrSV_VideoWindowCommon;
class ISV_CaptureCamera;
class TSV_Camera;
class TSV_Controller;
class TSV_IPCameraBase;
class TSV_MainSettingsController;
class TSV_MainServer;
class TSV_PurgePanel;
class TSV_SavingNote;
class TSV_MotionDetector;
class TSV_TrayCameraItems;
class TfrmSV_WarningSaveFailure;

// What the network-camera dialog hands back: the new camera's address and login.
struct TSV_IPCameraAddInput
{
    QString address;
    int port = 80;
    QString userName;
    QString password;
};

// The main window's calls to the outside; tests replace them before the window is made.
struct TSV_MainHooks
{
    // Whether the capture stack is there for the capture devices present now.
    std::function<bool()> captureStackPresent;
    std::function<void(bool force, bool silent)> updaterRun;
    std::function<std::unique_ptr<ISV_TrayIcon>(QObject *parent)> trayIconMake;
    // The network-camera dialog ("Add Network Camera"): true on OK with the input filled. "Add
    // Network Camera..." stays disabled while none is set.
    std::function<bool(QWidget *owner, TSV_IPCameraAddInput &input)> ipCameraAddShow;
    // Opens a web page for the window.
    std::function<bool(QWidget *owner, const QString &url)> urlOpen;

    // The program's own calls: the one place their defaults are made.
    static TSV_MainHooks Real();
    // The hooks in use; they start as Real().
    static TSV_MainHooks &Get();
    // Back to Real().
    static void Reset();
};

class TfrmSV_Main : public TfrmSV_MainCommon
{
    Q_OBJECT

public:
    // Raises Exception when another window of the class is already listening.
    explicit TfrmSV_Main(TCreateKey key, QWidget *parent = nullptr);
    // Ends a running archive (its disc master joined) before the base frees the catalogue and
    // the settings store.
    ~TfrmSV_Main() override;

    // Raises Exception "Controller is not assigned" without one.
    TSV_Controller &ControllerGet() const;
    bool ControllerAssigned() const { return m_controller != nullptr; }
    ISV_TrayIcon &TrayIcon() const { return *m_trayIcon; }
    TSV_TrayCameraItems &TrayCameraItems() const { return *m_trayCameras; }
    // The stop for lack of free space; tests give it their clock.
    TSV_LowDiskStop &LowDiskStop() { return m_lowDiskStop; }

    // Shows the window (on the page, when given) or hides it into the tray.
    void WindowShow(bool visible, QWidget *page = nullptr);
    void ButtonsUpdate();
    int CapturingCameraCount() const;
    int StartedCameraCount() const;
    void AllCamerasActiveSet(bool active, bool keepButton);
    void RecordingIndicatorSet(bool recording);
    bool Recording() const { return m_recording; }
    // The toolbar mirrors the active live pane's buttons; nothing without one.
    void PaneButtonsUpdate();
    // Decides from the latest answer of the purger's free-space query, never waiting for the disk
    // (no answer yet, or a disk that does not answer, is enough). Free space on the footage drive
    // is enough: when asked to stop cameras, a stop for lack of space ends once the space has
    // stayed back with its margin for TSV_LowDiskStop::ResumeHoldMs (the cameras it stopped start
    // again); with no stop lasting, the low-space warning is closed and re-armed. Not enough: when
    // asked, the running cameras stop and the panes and the tray tip say why while the stop lasts;
    // then the warning (forced unless stopping; once for a run of stops on a disk whose space
    // swings around the minimum). The timer asks for an answer every second while cameras record
    // or the stop lasts, and each answer is checked this way as it comes.
    bool FreeSpaceCheck(bool stopCameras);
    // The writer's save failure state, when it changed since the last call: the panes of the
    // cameras concerned, the warning (not for snapshots only skipped for a slow disk) and the tray
    // tip follow it. The timer calls it every second.
    void SaveFailuresShow();
    // The e-mail sender's failure state, when it changed since the last call: the panes of the
    // cameras whose alerts failed and the tray tip follow it. The timer calls it every second.
    void MailFailuresShow();
    // Whether the log's disk has held a line for TSV_SaveFailures::DiskAnswerMs, when that changed
    // since the last call: the status bar and the tray tip say so while it lasts. The timer calls
    // it every second.
    void LogDiskShow();
    // The window on the Preview/Capture page with its panes shown.
    void PreviewPageShow();
    // The live pane last reported active, or none.
    TfrSV_VideoWindowCommon *ActivePane() const;
    // With a controller, the network-camera dialog and, on OK, the new camera.
    void IPCameraAdd();
    // A copy or a burn of the archive dialog starts or ends: Archive is off while one runs.
    void BurnStateChanged(QWidget *progressForm, bool burning);
    // The remote-access part: server commands, dashboard line, connection panel, listener events.
    TSV_MainServer &Server() const { return *m_server; }

    // Without a controller false; else the settings dialog with the controller's tabs.
    bool SettingsEdit() override;
    void BalloonHintQuery(QWidget *control, QString &title, bool &canShow, QString &text) override;
    void MenuImagesAssign() override;
    void MenusBuild(bool layoutStored) override;

    QTabWidget *pcMain;
    QWidget *tsMain_PreviewCapture;
    QWidget *tsMain_CameraLogs;
    TfrSV_CameraThumbnails *frSV_CameraThumbnails;
    TfrSV_CameraLogs *frSV_CameraLogs;

    QAction *actArchive;
    QAction *actShow;
    QAction *actRecStart;
    QAction *actRecStop;
    QAction *actSnapshot;
    QAction *actMotion;
    QAction *actPreview;
    QAction *actInfo;
    QAction *actAdjustments;
    QAction *actConfigure;
    QAction *actTimeTable;
    QAction *actIPCameraAdd;

    QMenu *bsiCamera;
    QMenu *bsiView;
    QMenu *bsiServer;
    TSV_BarButton *bbArchive;
    TSV_BarButton *bbStartStop;
    TSV_BarButton *bbSnapshot;
    TSV_BarButton *bbMotion;
    TSV_BarButton *bbPreview;
    TSV_BarButton *bbInfo;
    TSV_BarButton *bbAdjustments;
    TSV_BarButton *bbConfigure;
    TSV_BarButton *bbTimeTable;
    TSV_BarButton *bbIPCameraAdd;
    TSV_BarButton *bbGallery;
    TSV_BarButton *bbFullScreen;
    TSV_BarButton *bbStartAll;
    TSV_BarButton *bbStopAll;
    TSV_BarButton *bbRefresh;
    TSV_BarButton *bbPurgeNow;
    TSV_BarButton *bbEmailAlert;
    TSV_BarButton *bbServerStart;
    TSV_BarButton *bbServerStop;
    TSV_BarButton *bbServerConfigure;
    TSV_BarButton *bbPLSettings;
    TSV_BarButton *bbServerHomePage;
    // Status panel 1's content: the purge progress or the automatic purging's interval.
    TSV_PurgePanel *pnlPurge;

    QMenu *pmnMain;
    QAction *miCameras;
    QTimer *tmrButtonsUpdate;
    QTimer *tmrServerStart;

    // A running archive cannot wait for a later request here: it is cancelled and waited for first.
    void SignalClose() override;
    // Serves the events until the footage folders' check has been answered (and a question for
    // missing folders has closed) or ms have passed: a start shows the window after it, so a disk
    // that answers at once has the question come first, and one that holds the check does not
    // hold the window.
    void FootageFoldersCheckWait(int ms);

protected:
    void FormCreate() override;
    void FormCloseQuery(bool &canClose) override;
    void MessageHandle(int message) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The footage folders are asked for on a worker: the window shows meanwhile, and the question
    // for missing folders comes with the answer (the status bar tells while the disk does not answer).
    void FootageFoldersCheck();
    void FootageFoldersMissing();
    // The root is the footage folder (found, chosen, or its disk held the check): its free space is
    // asked from now on, first at once. Before, no folder is asked about.
    void FootageFoldersKnown();
    // The purger's FreeSpaceAsk once the root is known; else 0 (nothing asked).
    quint64 FreeSpaceAsk();
    void ControllerCameraAdded(TSV_Camera *camera);
    void ControllerIPCameraAdded(TSV_IPCameraBase &camera);
    void CameraRemove(ISV_CaptureCamera &camera);
    void CameraCapturingChanged(ISV_CaptureCamera &camera, bool capturing);
    // A network camera whose start is refused for lack of space is stopped by the low-disk stop.
    bool CameraStartQuery(ISV_CaptureCamera &camera, bool start);
    void CameraMotionDetected();
    void ActivePaneChanged(TfrSV_VideoWindowCommon *pane, bool shown);
    void EmailSenderEnabledChange();
    // Runs the active pane's action of that role, then mirrors the pane.
    void PaneCommand(QAction *TfrSV_VideoWindowCommon::*role);
    void ApplicationActivate();
    void TrayCameraItemsUpdate();
    void TrayIconUpdate();
    // The window is on screen: shown and not minimised. While it is not, the timer's tick changes
    // only the tray; the window's clock, indicators and buttons catch up when it shows again.
    bool WindowSeen() const;
    // How the window is on the screen, for the tray's rules.
    TSV_MainWindowPresence WindowPresence() const;
    // The recording indicator in the status bar and the camera list.
    void WindowIndicatorsShow();
    void ClockShow();
    // The clock, the indicators and the buttons as they are now, for a window shown again.
    void WindowStatusShow();
    // Each network camera's failure in its tray item and in the tray icon's hint.
    void NetworkCameraFaultsShow();
    // Every camera with its number, its pane (when it has one) and its switch.
    using TCameraVisit = std::function<void(ISV_CaptureCamera &camera, int number, TfrSV_VideoWindowCommon *pane,
                                            const std::function<void(bool on)> &activeSet)>;
    void CamerasVisit(const TCameraVisit &visit);
    // The camera's number (0 for a kind without one).
    static int CameraNumberOf(ISV_CaptureCamera &camera);
    // An answer came: checked with the stop of cameras while they record or the stop lasts.
    void FreeSpaceAnswered();
    // The stop for lack of space ends: the cameras it stopped start again.
    void LowDiskStopEnd();
    // The panes and the tray tip follow the stop for lack of space.
    void LowDiskStopShow();
    void pmnMainPopup();
    void pcMainChange();
    void tmrButtonsUpdateTimer();
    void tmrServerStartTimer();

    TSV_DiskAsk m_foldersAsk;
    // Called once the check's answer has been dealt with (FootageFoldersCheckWait).
    std::function<void()> m_foldersChecked;
    bool m_footageFoldersKnown = false;
    std::unique_ptr<TSV_Controller> m_controller;
    // Shown while the close stores what was queued and that takes more than a moment.
    std::unique_ptr<TSV_SavingNote> m_savingNote;
    // Freed before the controller.
    std::unique_ptr<TSV_MainSettingsController> m_settingsController;
    // A child of the window; given the controller while it lives.
    TSV_MainServer *m_server;
    // The settings dialog's first tab ("&Settings..." of the Server menu opens the Server tab).
    int m_settingsStartTab = 0;
    std::unique_ptr<ISV_TrayIcon> m_trayIcon;
    std::unique_ptr<TSV_TrayCameraItems> m_trayCameras;
    bool m_burning = false;
    bool m_recording = false;
    bool m_blinkState = false;
    // No recording camera's pictures are stored: the recording panel says so instead.
    bool m_recordingFails = false;
    // What the tray icon shows, so that a tick sets only what changed (-1: nothing yet).
    int m_trayImage = -1;
    QString m_trayTip;
    // "<camera>: <reason>" of each failing network camera, for the tray icon's hint.
    QStringList m_cameraFaults;
    bool m_activePaneShown = false;
    bool m_destroying = false;
    // Minimised into the tray and not shown since, and whether it was maximised as it went.
    bool m_minimizedIntoTray = false;
    bool m_maximizedIntoTray = false;
    // Until the first show has started the cameras: every camera start checks the free space.
    bool m_startingUp = true;
    QPointer<TfrSV_VideoWindowCommon> m_activePane;
    // The save failure state last shown, by its change count; the warning is a child made on use.
    quint64 m_saveFailureChanges = 0;
    QList<int> m_saveFailingCameras;
    QString m_saveFailureText;
    TfrmSV_WarningSaveFailure *m_saveFailureWarning = nullptr;
    TSV_LowDiskStop m_lowDiskStop;
    // The e-mail sender's failure state last shown, by its change count; empty while mails go through.
    quint64 m_mailFailureChanges = 0;
    QString m_mailFailureText;
    // What the window says of the log's disk; empty while it answers.
    QString m_logDiskText;
    int m_motionGlyph = -1;
    int m_ptzGlyph = -1;
    QMetaObject::Connection m_applicationActivate;
};
