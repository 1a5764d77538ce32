/*
 * Builds and runs the main window: its commands, menus, pages, status panels and tray icon, wired
 * to the capture controller that FormCreate makes when the capture-stack check passes. Commands
 * for one camera are forwarded to the active pane, and ButtonsUpdate works out which commands are
 * enabled. A one-second timer blinks the recording indicator, refreshes clock and pane buttons,
 * and gathers camera, save, mail and log-disk troubles into the tray tip. It also asks the purger
 * for free space: FreeSpaceCheck stops running cameras on a low disk, and LowDiskStopEnd restarts
 * them once space returns.
 */
#include "Source/Forms/Main/SV_Main.h"

#include "Components/DirectShow/DS_CaptureStack.h"
#include "Source/Alerts/SV_Email.h"
#include "Source/Base/SV_Global.h"
#include "Source/Base/SV_Logger.h"
#include "Source/Base/SV_ServiceURLs.h"
#include "Source/Engine/SV_Camera.h"
#include "Source/Engine/SV_Cameras.h"
#include "Source/Engine/SV_Controller.h"
#include "Source/Engine/SV_IPCameraBase.h"
#include "Source/Engine/SV_IPCameras.h"
#include "Source/Engine/SV_SaveFailures.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Footage/SV_Purger.h"
#include "Source/Forms/Archive/SV_ArchiveDialog.h"
#include "Source/Forms/Archive/SV_ArchiveGuard.h"
#include "Source/Forms/Cameras/SV_CameraThumbnails.h"
#include "Source/Forms/Cameras/SV_IPCameraAdd.h"
#include "Source/Forms/Cameras/SV_VideoWindowCommon.h"
#include "Source/Forms/Dialogs/SV_CloseFrm.h"
#include "Source/Forms/Dialogs/SV_DXWarningDialog.h"
#include "Source/Forms/Dialogs/SV_Directories.h"
#include "Source/Forms/Dialogs/SV_Splash.h"
#include "Source/Forms/Dialogs/SV_WarningNoFreeSpace.h"
#include "Source/Forms/Dialogs/SV_WarningSaveFailure.h"
#include "Source/Forms/Footage/SV_CameraLogs.h"
#include "Source/Forms/Footage/SV_SnapshotWindow.h"
#include "Source/Forms/Main/SV_Dashboard.h"
#include "Source/Forms/Main/SV_MainRules.h"
#include "Source/Forms/Main/SV_MainServer.h"
#include "Source/Forms/Main/SV_MainSettingsController.h"
#include "Source/Forms/Main/SV_SavingNote.h"
#include "Source/Forms/Main/SV_PurgePanel.h"
#include "Source/Forms/Main/SV_TrayIcon.h"
#include "Source/Forms/Settings/SV_SettingsFrm.h"
#include "Source/Forms/Shared/SV_BarButton.h"
#include "xuLib/Common/Prompter.h"
#include "xuLib/Common/SysUtilsExt.h"
#include "xuLib/GUI/Common/BoundsStore.h"
#include "xuLib/GUI/Common/FormsExt.h"
#include "xuLib/GUI/Common/HintsExt.h"
#include "xuLib/GUI/Common/ShellAPIExt.h"
#include "xuLib/GUI/Common/SkinExt.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QScopeGuard>
#include <QMenu>
#include <QShowEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <tuple>
#include <utility>

namespace {

const QString MainWindowTitle = QStringLiteral("Kivo Rizi");

// The form becomes the action's Qt parent and owner; an empty hint leaves the action without one.
QAction *ActionAdd(QObject *form, const char *name, const QString &caption, const QString &hint = QString())
{
    auto *action = new QAction(caption, form);
    action->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty())
        HintSet(action, hint);
    return action;
}

// One text for setting and comparing: status panel 0 is cleared after an answer only while it
// still shows exactly this text.
QString FootageFoldersWaitingText()
{
    return QStringLiteral("The footage disk does not answer. Waiting for it...");
}

} // namespace

// The hooks used outside tests; Get hands out one shared set that can be replaced field by field,
// and Reset puts these back.
TSV_MainHooks TSV_MainHooks::Real()
{
    TSV_MainHooks hooks;
    // Checked, and the media framework started, only when a capture device is there: network
    // cameras need neither.
    hooks.captureStackPresent = [] { return !CaptureDevicesPresent() || CaptureStackPresent(); };
    hooks.updaterRun = [](bool force, bool silent) { UpdaterRun(force, silent); };
    hooks.trayIconMake = [](QObject *parent) { return SystemTrayIconMake(parent); };
    // The dialog fills the input's address, port, user name and password; the hook's result says
    // whether it was accepted.
    hooks.ipCameraAddShow = [](QWidget *owner, TSV_IPCameraAddInput &input) {
        return IPCameraAddShow(input.address, input.port, input.userName, input.password, owner);
    };
    hooks.urlOpen = [](QWidget *owner, const QString &url) { return URLOpen(url, owner, true); };
    return hooks;
}

TSV_MainHooks &TSV_MainHooks::Get()
{
    // Built once, on the first Get, and kept for the whole run.
    static TSV_MainHooks hooks = Real();
    return hooks;
}

void TSV_MainHooks::Reset()
{
    Get() = Real();
}

TfrmSV_Main::TfrmSV_Main(TCreateKey key, QWidget *parent)
    : TfrmSV_MainCommon(key, TSV_MainFormProfile::Main(), parent)
{
    setObjectName(QStringLiteral("frmSV_Main"));
    setWindowTitle(MainWindowTitle);
    setMinimumSize(811, 725);
    // Maximised unless bounds are stored for it: set before they are restored, a window manager
    // would keep the state.
    if (GlobalBoundsStore().ValueGet(objectName()).isEmpty())
        setWindowState(windowState() | Qt::WindowMaximized);
    const QString className = QString::fromLatin1(staticMetaObject.className());
    // Only one window of this class may listen: when another already does, the constructor throws,
    // so a second instance never builds its window.
    if (!MessageWindowListen(className, MessageWindow::SingleInstance))
        throw Exception(QStringLiteral("Another window of class %1 is already running").arg(className));

    actArchive = ActionAdd(this, "actArchive", QStringLiteral("&Archive Footage..."),
                           QStringLiteral("Archive|Archive footage"));
    actShow = ActionAdd(this, "actShow", QStringLiteral("&Open Kivo Rizi"));
    actRecStart = ActionAdd(this, "actRecStart", QStringLiteral("&Start Recording"),
                            QStringLiteral("Start Recording|Start recording footage"));
    actRecStop = ActionAdd(this, "actRecStop", QStringLiteral("&Stop Recording"),
                           QStringLiteral("Stop Recording|Stop recording footage"));
    actSnapshot = ActionAdd(this, "actSnapshot", QStringLiteral("Ta&ke Single Snapshot"),
                            QStringLiteral("Take Single Snapshot|Grab a single frame from Camera and store for future reference"));
    actMotion = ActionAdd(this, "actMotion", QStringLiteral("Enable &Motion Detector"),
                          QStringLiteral("Toggle Motion Detector On/Off"));
    actPreview = ActionAdd(this, "actPreview", QStringLiteral("&Preview Camera Image"),
                           QStringLiteral("Toggle Camera Preview On/Off"));
    actInfo = ActionAdd(this, "actInfo", QStringLiteral("Show &Info"), QStringLiteral("Show Info|Show Information On-Screen"));
    actAdjustments = ActionAdd(this, "actAdjustments", QStringLiteral("Camera &Adjustments..."),
                               QStringLiteral("Camera Adjustments|Adjust Camera Properties (Brightness, Contrast, etc.)"));
    actConfigure = ActionAdd(this, "actConfigure", QStringLiteral("&Configure..."),
                             QStringLiteral("Configure|Configure camera recording parameters"));
    actTimeTable = ActionAdd(this, "actTimeTable", QStringLiteral("On/Off &Timer..."),
                             QStringLiteral("On/Off Timer|Set Default Times For Recording"));
    actIPCameraAdd = ActionAdd(this, "actIPCameraAdd", QStringLiteral("Add Network Camera..."));
    // The archive dialog reports each start and end of burning through BurnStateChanged, which
    // recomputes the enabled commands.
    connect(actArchive, &QAction::triggered, this, GuardedSlot([this] {
        ArchiveDialogShow(Catalogue(), [this](QWidget *form, bool burning) { BurnStateChanged(form, burning); }, this);
    }));
    // Toggles: a window that is seen is hidden, any other is shown.
    connect(actShow, &QAction::triggered, this, GuardedSlot([this] { WindowShow(!WindowSeen()); }));

    bsiCamera = SubItemAdd(QStringLiteral("bsiCamera"), QStringLiteral("&Camera"));
    bsiView = SubItemAdd(QStringLiteral("bsiView"), QStringLiteral("&View"));
    bsiServer = SubItemAdd(QStringLiteral("bsiServer"), QStringLiteral("Se&rver"));
    bbArchive = BarButtonAdd(QStringLiteral("bbArchive"), actArchive);
    bbStartStop = BarButtonAdd(QStringLiteral("bbStartStop"), actRecStart);
    bbSnapshot = BarButtonAdd(QStringLiteral("bbSnapshot"), actSnapshot);
    bbMotion = BarButtonAdd(QStringLiteral("bbMotion"), actMotion);
    bbPreview = BarButtonAdd(QStringLiteral("bbPreview"), actPreview);
    bbInfo = BarButtonAdd(QStringLiteral("bbInfo"), actInfo);
    bbAdjustments = BarButtonAdd(QStringLiteral("bbAdjustments"), actAdjustments);
    bbConfigure = BarButtonAdd(QStringLiteral("bbConfigure"), actConfigure);
    bbTimeTable = BarButtonAdd(QStringLiteral("bbTimeTable"), actTimeTable);
    bbIPCameraAdd = BarButtonAdd(QStringLiteral("bbIPCameraAdd"), actIPCameraAdd);
    bbGallery = BarButtonAdd(QStringLiteral("bbGallery"), actCamvexGallery);
    // Buttons made without an action get their caption and hint set directly; their triggered
    // signals are connected below.
    bbFullScreen = BarButtonAdd(QStringLiteral("bbFullScreen"), nullptr);
    bbFullScreen->CaptionSet(QStringLiteral("Full Scree&n"));
    HintSet(bbFullScreen, QStringLiteral("Full Screen|Maximize Camera Preview Window"));
    bbFullScreen->setCheckable(true);
    bbStartAll = BarButtonAdd(QStringLiteral("bbStartAll"), nullptr);
    bbStartAll->CaptionSet(QStringLiteral("Sta&rt All Cameras"));
    HintSet(bbStartAll, QStringLiteral("Start All Cameras|Start all connected cameras"));
    bbStopAll = BarButtonAdd(QStringLiteral("bbStopAll"), nullptr);
    bbStopAll->CaptionSet(QStringLiteral("S&top All Cameras"));
    HintSet(bbStopAll, QStringLiteral("Stop All Cameras|Stop all connected cameras"));
    bbRefresh = BarButtonAdd(QStringLiteral("bbRefresh"), nullptr);
    bbRefresh->CaptionSet(QStringLiteral("Refresh Cameras"));
    HintSet(bbRefresh, QStringLiteral("Refresh Cameras|Refresh list of cameras connected to computer"));
    bbRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    bbPurgeNow = BarButtonAdd(QStringLiteral("bbPurgeNow"), nullptr);
    bbPurgeNow->CaptionSet(QStringLiteral("&Purge Now"));
    HintSet(bbPurgeNow, QStringLiteral("Purge Now|Purge out-of-date frames"));
    // Purge Now runs on the catalogue; the catalogue pointer is dereferenced, so it must be set by
    // now.
    connect(bbPurgeNow, &QAction::triggered, this, GuardedSlot([this] { PurgeNowRun(*Catalogue(), nullptr); }));
    bbEmailAlert = BarButtonAdd(QStringLiteral("bbEmailAlert"), nullptr);
    bbEmailAlert->CaptionSet(QStringLiteral("Enable E-Mail Motion Alert"));
    bbEmailAlert->setCheckable(true);
    // Checkable so PaneButtonsUpdate can mirror the active pane's toggles on them.
    for (TSV_BarButton *button : {bbMotion, bbPreview, bbInfo})
        button->setCheckable(true);
    bbStartStop->setCheckable(true);
    // keepButton true leaves the Start All button's enabled state to ButtonsUpdate.
    connect(bbStartAll, &QAction::triggered, this, GuardedSlot([this] { AllCamerasActiveSet(true, true); }));
    connect(bbStopAll, &QAction::triggered, this, GuardedSlot([this] { AllCamerasActiveSet(false, true); }));
    using TPane = TfrSV_VideoWindowCommon;
    // Each window command forwards to the active pane's action named by the member pointer.
    // Example: actMotion triggers that pane's actRecordOnMotion, and bbEmailAlert its
    // actEmailAlert.
    const QList<QPair<QAction *, QAction *TPane::*>> paneCommands{
        {actRecStart, &TPane::actRecStart},   {actRecStop, &TPane::actRecStop},
        {actSnapshot, &TPane::actSnapshot},   {actMotion, &TPane::actRecordOnMotion},
        {actPreview, &TPane::actPreview},     {actInfo, &TPane::actInfo},
        {actAdjustments, &TPane::actAdjustments}, {actConfigure, &TPane::actConfigure},
        {actTimeTable, &TPane::actTimeTable}, {bbEmailAlert, &TPane::actEmailAlert}};
    for (const auto &[command, role] : paneCommands)
        connect(command, &QAction::triggered, this, GuardedSlot([this, role = role] { PaneCommand(role); }));
    connect(actIPCameraAdd, &QAction::triggered, this, GuardedSlot([this] { IPCameraAdd(); }));
    // The Camera menu's check marks are brought in line with the active pane right before it
    // opens.
    connect(bsiCamera, &QMenu::aboutToShow, this, GuardedSlot([this] { PaneButtonsUpdate(); }));

    pcMain = new QTabWidget(this);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    pcMain->setStyleSheet(QStringLiteral("QTabBar::tab { width: 200px; height: 38px; }"));
    tsMain_PreviewCapture = new QWidget(pcMain);
    tsMain_PreviewCapture->setObjectName(QStringLiteral("tsMain_PreviewCapture"));
    frSV_CameraThumbnails = new TfrSV_CameraThumbnails(tsMain_PreviewCapture);
    auto *previewLayout = new QVBoxLayout(tsMain_PreviewCapture);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->addWidget(frSV_CameraThumbnails);
    connect(bbFullScreen, &QAction::triggered, this, GuardedSlot([this] {
        // Set, then read back: the button shows the state the thumbnails actually took, which may
        // differ from the request.
        frSV_CameraThumbnails->FullScreenSet(bbFullScreen->isChecked());
        bbFullScreen->setChecked(frSV_CameraThumbnails->FullScreenGet());
    }));
    // Full screen left by other means (not through this button) unchecks the button here.
    frSV_CameraThumbnails->OnFullScreenLeftSet([this] { bbFullScreen->setChecked(false); });
    connect(bbRefresh, &QAction::triggered, this, GuardedSlot([this] {
        // Without a controller there is no camera list to refresh, so F5 does nothing.
        if (m_controller)
            frSV_CameraThumbnails->CamerasRefresh();
    }));
    tsMain_CameraLogs = new QWidget(pcMain);
    tsMain_CameraLogs->setObjectName(QStringLiteral("tsMain_CameraLogs"));
    frSV_CameraLogs = new TfrSV_CameraLogs(tsMain_CameraLogs);
    auto *logsLayout = new QVBoxLayout(tsMain_CameraLogs);
    logsLayout->setContentsMargins(0, 0, 0, 0);
    logsLayout->addWidget(frSV_CameraLogs);
    pcMain->addTab(tsMain_PreviewCapture, QStringLiteral("&Preview/Capture"));
    pcMain->addTab(tsMain_CameraLogs, QStringLiteral("Camera &Logs"));

    // Added in this order, the code below reaches the panels as StatusPanel 0 (messages), 1
    // (purge), 2 (clock), 3 (connection) and 4 (recording).
    StatusPanelAdd(230);
    // The clock's panel is wide enough for its longest time in this font.
    QLabel *clock = StatusPanelAdd(130, Qt::AlignCenter);
    // Measured from a sample time in the clock's own format, plus 12 px of padding, and never
    // below 130.
    clock->setFixedWidth(qMax(130, clock->fontMetrics().horizontalAdvance(QStringLiteral("12/30/2026 12:59:59 PM")) + 12));
    StatusPanelAdd(100, Qt::AlignCenter)->setText(QStringLiteral("Not connected"));
    // The recording indicator's look is set once: each new style sheet lays the window out again.
    StatusPanelAdd(105)->setStyleSheet(QStringLiteral("color: red; padding-left: 5px;"));
    // The purge panel fills status panel 1 through its own zero-height-margin layout.
    pnlPurge = new TSV_PurgePanel(StatusPanel(1));
    auto *purgeLayout = new QHBoxLayout(StatusPanel(1));
    purgeLayout->setContentsMargins(3, 0, 3, 0);
    purgeLayout->addWidget(pnlPurge);

    TSV_MainServer::THooks serverHooks;
    // The server's hooks read TSV_MainHooks::Get at each call, so hooks replaced after
    // construction still take effect.
    serverHooks.urlOpen = [this](const QString &url) { return TSV_MainHooks::Get().urlOpen(this, url); };
    serverHooks.updaterRun = [](bool force, bool silent) { TSV_MainHooks::Get().updaterRun(force, silent); };
    serverHooks.bannerShow = [this](const QByteArray &jpeg) { frSV_CameraThumbnails->BannerShow(jpeg); };
    serverHooks.settingsShow = [this] {
        // The Server tab for this run of the dialog only, also when it fails.
        m_settingsStartTab = stServer;
        const QScopeGuard reset([this] { m_settingsStartTab = stGeneral; });
        actSettings->trigger();
    };
    // The server writes its connection text into status panel 3 and owns the dashboard line placed
    // below.
    m_server = new TSV_MainServer(this, StatusPanel(3), serverHooks);
    bbServerStart = BarButtonAdd(QStringLiteral("bbServerStart"), m_server->actServerStart);
    bbServerStop = BarButtonAdd(QStringLiteral("bbServerStop"), m_server->actServerStop);
    bbServerConfigure = BarButtonAdd(QStringLiteral("bbServerConfigure"), m_server->actServerConfigure);
    bbPLSettings = BarButtonAdd(QStringLiteral("bbPLSettings"), nullptr);
    bbPLSettings->CaptionSet(QStringLiteral("&Settings..."));
    connect(bbPLSettings, &QAction::triggered, this, GuardedSlot([this] { m_server->bbPLSettingsClick(); }));
    bbServerHomePage = BarButtonAdd(QStringLiteral("bbServerHomePage"), m_server->actServerHomePage);

    // The dashboard line sits right above the status bar.
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("pnlMain"));
    auto *centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);
    // Stretch 1 gives the pages all spare height; the dashboard line keeps its own.
    centralLayout->addWidget(pcMain, 1);
    centralLayout->addWidget(m_server->pnlDashboard);
    setCentralWidget(central);

    pmnMain = new QMenu(this);
    pmnMain->setObjectName(QStringLiteral("pmnMain"));
    // The tray menu; its default action is the show/hide command, and the Cameras submenu is
    // filled by the tray camera items.
    pmnMain->addAction(actShow);
    pmnMain->setDefaultAction(actShow);
    pmnMain->addAction(actArchive);
    pmnMain->addSeparator();
    auto *cameras = new QMenu(QStringLiteral("&Cameras Control"), pmnMain);
    cameras->setObjectName(QStringLiteral("miCameras"));
    miCameras = pmnMain->addMenu(cameras);
    // Owned by the window; cameras are added to and removed from this submenu as the controller
    // reports them.
    m_trayCameras = std::make_unique<TSV_TrayCameraItems>(cameras);
    pmnMain->addAction(actSettings);
    pmnMain->addAction(actAbout);
    pmnMain->addSeparator();
    pmnMain->addAction(actExit);
    // Before the tray menu opens, the show command's caption and the cameras' checks are
    // refreshed.
    connect(pmnMain, &QMenu::aboutToShow, this, GuardedSlot([this] { pmnMainPopup(); }));

    // Started only at the end of FormCreate, once the tray icon exists.
    tmrButtonsUpdate = new QTimer(this);
    tmrButtonsUpdate->setInterval(1000);
    connect(tmrButtonsUpdate, &QTimer::timeout, this, GuardedTickSlot(this, [this] { tmrButtonsUpdateTimer(); }));
    tmrServerStart = new QTimer(this);
    tmrServerStart->setInterval(1000);
    // Single shot, started at the end of FormCreate: the server's auto-connect and update check
    // run a second later.
    tmrServerStart->setSingleShot(true);
    connect(tmrServerStart, &QTimer::timeout, this, GuardedTickSlot(this, [this] { tmrServerStartTimer(); }));
}

TfrmSV_Main::~TfrmSV_Main()
{
    // The close's bound counts from here, also while an archive or the listener is ended first.
    if (m_controller)
        m_controller->CloseBegin();
    // An archive still running is ended before anything else is torn down.
    ArchiveRunEnd();
    // From here CameraRemove no longer updates the recording indicator, as the window is going.
    m_destroying = true;
    // The purger outlives this part of the window.
    if (TSV_Purger *purger = TSV_Purger::Of(*Catalogue()))
        purger->OnFreeSpaceAnsweredSet(nullptr);
    // No application-activation call reaches the window while it is being destroyed.
    disconnect(m_applicationActivate);
    if (m_trayIcon)
        m_trayIcon->Hide();
    tmrButtonsUpdate->stop();
    // The warnings go with the window: nothing covers the close's note.
    delete std::exchange(m_saveFailureWarning, nullptr);
    // The no-free-space warning goes with the save-failure warning above.
    NoFreeSpaceWarningFree();
    // Bounds are saved only for a window that was ever shown, so stored bounds are kept when the
    // window never showed.
    if (EverShown()) {
        frSV_CameraThumbnails->BoundsSave();
        frSV_CameraLogs->BoundsSave();
        // The base saves the window's own bounds next.
        BoundsKeptWindowStateSet(this, int(MainWindowStateKept(WindowPresence())));
    }
    // The network camera list frees its cameras without reporting them: their panes go first.
    if (m_controller) {
        // Each network camera's pane and tray item go before the list frees the camera.
        TSV_IPCameras &ipCameras = m_controller->IPCamerasGet();
        for (int i = 0; i < ipCameras.CountGet(); ++i)
            CameraRemove(ipCameras.ItemGet(i));
    }
    // The listener's events and a non-connect alert under way end before the controller goes.
    m_server->ControllerSet(nullptr);
    // The controller stops the cameras; the USB cameras' removal events arrive now.
    m_settingsController.reset();
    // The settings controller was made from *m_controller, so it is reset first.
    m_controller.reset();
    // The tray icon goes last: the camera removals above still update it.
    m_trayIcon.reset();
}

void TfrmSV_Main::FootageFoldersCheck()
{
    // The paths are copied now, so the check works on them without touching the catalogue later.
    const QString root = Catalogue()->Root();
    const QString snapshots = Catalogue()->Snapshots();
    // Shared between the check and the answer, outliving this call; it stays true until the check
    // has run.
    auto exist = std::make_shared<bool>(true);
    m_foldersAsk.Ask(
        root, [exist, root, snapshots] { *exist = QDir(root).exists() && QDir(snapshots).exists(); },
        GuardedSlot([this, exist] {
            // Runs after the answer whatever path it takes, so FootageFoldersCheckWait wakes up;
            // the handler is copied so the call does not run through a member that may be cleared
            // meanwhile.
            const QScopeGuard checked([this] {
                if (const std::function<void()> handler = m_foldersChecked)
                    handler();
            });
            if (StatusPanel(0)->text() == FootageFoldersWaitingText())
                StatusPanel(0)->clear();
            if (*exist)
                FootageFoldersKnown();
            else
                FootageFoldersMissing();
        }),
        [this, root, snapshots] {
            Log(GlobalLogger(),
                QStringLiteral("The footage folders \"%1\" and \"%2\" could not be checked: the disk does not answer")
                    .arg(root, snapshots),
                lmtWarning);
            StatusPanel(0)->setText(FootageFoldersWaitingText());
            FootageFoldersKnown();
        });
}

void TfrmSV_Main::FootageFoldersKnown()
{
    // Runs once per run: a later answer or the missing-folders question does not ask for free
    // space again.
    if (m_footageFoldersKnown)
        return;
    m_footageFoldersKnown = true;
    // The camera start checks decide from an answer: the first one is asked now.
    FreeSpaceAsk();
}

quint64 TfrmSV_Main::FreeSpaceAsk()
{
    TSV_Purger *purger = TSV_Purger::Of(*Catalogue());
    // Zero when the folders are not known yet or there is no purger; the timer then checks the
    // free space at once.
    return m_footageFoldersKnown && purger ? purger->FreeSpaceAsk() : 0;
}

void TfrmSV_Main::FootageFoldersCheckWait(int ms)
{
    // Returns at once when no folder check is pending.
    if (!m_foldersAsk.Waiting())
        return;
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Captures the local loop by reference; cleared before the loop goes out of scope, so no call
    // reaches it afterwards.
    m_foldersChecked = [&loop] { loop.quit(); };
    bound.start(ms);
    // Runs until the folder answer arrives or the bound of ms milliseconds passes, whichever comes
    // first.
    loop.exec();
    m_foldersChecked = nullptr;
}

void TfrmSV_Main::FootageFoldersMissing()
{
    // The splash goes first, so the question is not hidden behind it.
    SplashFree();
    // The question may stay open for long: what the start wrote so far is stored before it.
    Settings()->UpdateFile();
    // When the user provides the folders, the start goes on as for folders that exist.
    if (FootageFoldersAsk(Catalogue(), this)) {
        FootageFoldersKnown();
        return;
    }
    StartCancelledSet(true);
    // Asked after the window showed, the start ends as an exit does.
    actExitExecute();
}

TSV_Controller &TfrmSV_Main::ControllerGet() const
{
    // Throws when no controller was made, as happens without a capture stack.
    if (!m_controller)
        throw Exception(QStringLiteral("Controller is not assigned"));
    return *m_controller;
}

void TfrmSV_Main::FormCreate()
{
    TfrmSV_MainCommon::FormCreate();
    // Starts the folder check before the controller is made; its answer arrives later.
    FootageFoldersCheck();
    TSV_MainHooks &hooks = TSV_MainHooks::Get();
    // Without a capture stack there is no controller: the warning shows, and the settings and
    // network-camera commands stay off below.
    if (hooks.captureStackPresent()) {
        m_controller = std::make_unique<TSV_Controller>(Settings(), Catalogue());
        // The controller reports camera additions and removals; each is mirrored in the panes,
        // tray items and indicators.
        m_controller->CameraAddedHandlerSet([this](TSV_Camera *camera, int) { ControllerCameraAdded(camera); });
        m_controller->CameraRemovedHandlerSet([this](TSV_Camera *camera, int) { CameraRemove(*camera); });
        m_controller->IPCameraAddedHandlerSet([this](TSV_IPCameraBase &camera, int) { ControllerIPCameraAdded(camera); });
        m_controller->IPCameraRemovedHandlerSet([this](TSV_IPCameraBase &camera, int) { CameraRemove(camera); });
        m_controller->EmailSenderGet().OnEnabledChangeSet([this](TSV_EmailSender *) { EmailSenderEnabledChange(); });
        // While the close stores what is queued (the controller is going then: it is read directly).
        m_controller->CloseDrainHandlerSet([this, controller = m_controller.get()](bool draining) {
            if (draining)
                m_savingNote = std::make_unique<TSV_SavingNote>([controller] { return controller->QueuedCount(); });
            else
                m_savingNote.reset();
        });
        // The thumbnails report capturing, start requests, motion and the active pane back into
        // this window.
        frSV_CameraThumbnails->OnCapturingChangedSet(
            [this](ISV_CaptureCamera &camera, bool capturing) { CameraCapturingChanged(camera, capturing); });
        frSV_CameraThumbnails->OnStartQuerySet(
            [this](ISV_CaptureCamera &camera, bool start) { return CameraStartQuery(camera, start); });
        frSV_CameraThumbnails->OnMotionSet([this](TSV_MotionDetector *) { CameraMotionDetected(); });
        frSV_CameraThumbnails->OnActivePaneChangedSet(
            [this](TfrSV_VideoWindowCommon *pane, bool shown) { ActivePaneChanged(pane, shown); });
        // Cameras first, then the stored bounds, catalogue and settings.
        frSV_CameraThumbnails->CamerasSet(&m_controller->CamerasGet());
        frSV_CameraThumbnails->BoundsRestore();
        frSV_CameraThumbnails->CatalogueSet(Catalogue());
        frSV_CameraThumbnails->SettingsSet(Settings());
    } else {
        SplashFree();
        DXWarningDialogExecute();
    }
    // Also set when the controller is null, so the server knows there is none.
    m_server->ControllerSet(m_controller.get());
    m_server->CaptionUpdate();
    // The purge panel works without a purger too; Of may return null.
    pnlPurge->PurgerWire(TSV_Purger::Of(*Catalogue()), this);
    pnlPurge->PurgeIntervalShow();
    pnlPurge->PurgePanelsSet(true);
    if (TSV_Purger *purger = TSV_Purger::Of(*Catalogue())) {
        // The answers continue the timer's check: guarded as its ticks are.
        purger->OnFreeSpaceAnsweredSet(GuardedTickSlot(this, [this] { FreeSpaceAnswered(); }));
    }

    // Made through the hook so a test can stand in its own tray icon.
    m_trayIcon = hooks.trayIconMake(this);
    m_trayIcon->MenuSet(pmnMain);
    // A left click on the tray icon always shows the window; other clicks leave it to the menu.
    m_trayIcon->ClickHandlerSet([this](ISV_TrayIcon::TClick click) {
        if (click == ISV_TrayIcon::TClick::Left)
            WindowShow(true);
    });
    TrayIconUpdate();
    m_trayIcon->Show();
    // From here on its ticks find the tray icon (the warning above runs an event loop).
    tmrButtonsUpdate->start();

    // Burning and recording start off until the archive and camera callbacks say otherwise.
    m_burning = false;
    m_recording = false;
    pcMain->setCurrentWidget(tsMain_PreviewCapture);
    // Connected after the first page is set, so pcMainChange does not run for the start-up page.
    connect(pcMain, &QTabWidget::currentChanged, this, GuardedSlot([this] { pcMainChange(); }));
    ButtonsUpdate();
    frSV_CameraLogs->BoundsRestore();
    HintSet(actShow, QStringLiteral("Show/Hide|Show/Hide Kivo Rizi window"));
    // The catalogue mails its alerts through the controller's sender.
    if (m_controller) {
        Catalogue()->EmailSenderSet(&m_controller->EmailSenderGet());
        m_settingsController = std::make_unique<TSV_MainSettingsController>(*m_controller);
        // Clears the server's pending set-up question first, so the set-up is not asked for twice.
        m_settingsController->AccountSetupSet([this] {
            m_server->AccountSetupAskClear();
            m_server->AccountSetupShow();
        });
        m_settingsController->ServerCommandsRefreshSet([this] { m_server->ServerActionsUpdate(); });
    }
    actSettings->setEnabled(m_controller != nullptr);
    // The network-camera dialog is reached through its hook; without one the command stays off.
    actIPCameraAdd->setEnabled(m_controller && hooks.ipCameraAddShow);
    // Kept so the destructor can disconnect it; on activation the logs page is refreshed if it is
    // current.
    m_applicationActivate = connect(qApp, &QGuiApplication::applicationStateChanged, this,
                                    GuardedSlot([this](Qt::ApplicationState state) {
                                        if (state == Qt::ApplicationActive)
                                            ApplicationActivate();
                                    }));
    // One second after FormCreate the server connects on its own and the updater runs.
    tmrServerStart->start();
}

void TfrmSV_Main::MenuImagesAssign()
{
    TfrmSV_MainCommon::MenuImagesAssign();
    // Each entry names an image for an action and a button; a null on either side means that side
    // gets none.
    const QList<std::tuple<const char *, QAction *, QAction *>> images{
        {"Archive", actArchive, bbArchive},       {"FullScreen", nullptr, bbFullScreen},
        {"Start", actRecStart, nullptr},          {"Stop", actRecStop, nullptr},
        {"Preview", actPreview, bbPreview},       {"CameraAdjust", actAdjustments, bbAdjustments},
        {"Info", actInfo, bbInfo},                {"TimeTable", actTimeTable, bbTimeTable},
        {"PurgeNow", nullptr, bbPurgeNow},        {"Refresh", nullptr, bbRefresh},
        {"StartAll", nullptr, bbStartAll},        {"StopAll", nullptr, bbStopAll},
        {"Configure", actConfigure, bbConfigure}, {"Snapshot", actSnapshot, bbSnapshot},
        {"Folder", actCamvexGallery, bbGallery},  {"EmailAlert", nullptr, bbEmailAlert}};
    for (const auto &[name, action, button] : images)
        MenuImageAssign(QString::fromLatin1(name), action, button);
    // Both glyphs are kept, so PaneButtonsUpdate can swap the motion button's image by camera
    // kind.
    m_motionGlyph = MenuImageAssign(QStringLiteral("Motion"), actMotion, bbMotion);
    m_ptzGlyph = MenuImageAssign(QStringLiteral("PTZ"), nullptr, nullptr);
}

void TfrmSV_Main::MenusBuild(bool layoutStored)
{
    TfrmSV_MainCommon::MenusBuild(layoutStored);
    TSV_MenuLayout &menu = MainMenuLayout();
    const QString file = bsiFile->objectName();
    menu.ItemAdd(file, bbArchive->objectName(), false, bbExit->objectName());
    menu.ItemAdd(file, bbPurgeNow->objectName(), false, bbExit->objectName());
    menu.MenuAdd(bsiCamera->objectName(), bsiHelp->objectName());
    menu.MenuAdd(bsiServer->objectName(), bsiHelp->objectName());
    menu.MenuAdd(bsiView->objectName(), bsiHelp->objectName());
    const QString camera = bsiCamera->objectName();
    const QList<QPair<TSV_BarButton *, bool>> cameraItems{
        {bbRefresh, false}, {bbIPCameraAdd, false}, {bbStartAll, true},  {bbStopAll, false},
        {bbStartStop, true}, {bbSnapshot, false},   {bbTimeTable, false}, {bbMotion, true},
        {bbEmailAlert, false}, {bbPreview, false},  {bbInfo, false},      {bbAdjustments, true},
        {bbConfigure, false}};
    for (const auto &[button, group] : cameraItems)
        menu.ItemAdd(camera, button->objectName(), group);
    const QString server = bsiServer->objectName();
    const QList<QPair<TSV_BarButton *, bool>> serverItems{{bbServerStart, false},    {bbServerStop, false},
                                                          {bbServerConfigure, true}, {bbPLSettings, false},
                                                          {bbServerHomePage, true}};
    for (const auto &[button, group] : serverItems)
        menu.ItemAdd(server, button->objectName(), group);
    menu.ItemAdd(bsiView->objectName(), bbFullScreen->objectName());
    // Default toolbar links only without a stored layout; a stored layout keeps the user's
    // toolbar.
    if (!layoutStored) {
        ToolbarLinks().clear();
        for (TSV_BarButton *button : {bbStartAll, bbStopAll, bbArchive, bbSettings, bbGallery, bbFullScreen})
            ToolbarLinks().append({button->objectName(), false});
    }
    // The preview command is hidden both in the menu and on the toolbar.
    actPreview->setVisible(false);
    bbPreview->setVisible(false);
}

void TfrmSV_Main::WindowShow(bool visible, QWidget *page)
{
    if (visible) {
        if (page) {
            // Blocked, so this page switch does not run pcMainChange.
            const QSignalBlocker blocker(pcMain);
            pcMain->setCurrentWidget(page);
        }
        // Any minimised state is cleared so the window comes back on screen.
        Qt::WindowStates state = windowState() & ~Qt::WindowMinimized;
        // From the tray as it was shown: the window system may drop the maximised state of a
        // window it no longer shows.
        if (m_minimizedIntoTray)
            state.setFlag(Qt::WindowMaximized, m_maximizedIntoTray);
        setWindowState(state);
        show();
        // Raised and activated, so a window behind others or shown from the tray comes to the
        // front.
        raise();
        activateWindow();
    } else {
        hide();
    }
}

int TfrmSV_Main::CapturingCameraCount() const
{
    // Zero without a controller.
    if (!m_controller)
        return 0;
    int count = 0;
    TSV_Cameras &cameras = m_controller->CamerasGet();
    for (int i = 0; i < cameras.CountGet(); ++i) {
        // Cameras whose settings are marked deleted do not count. Example: three capturing USB
        // cameras, one deleted, give 2.
        if (!cameras.ItemGet(i)->SettingsWrapperGet().Deleted())
            count += cameras.CaptureManagerGet(i).CapturingGet() ? 1 : 0;
    }
    TSV_IPCameras &ipCameras = m_controller->IPCamerasGet();
    for (int i = 0; i < ipCameras.CountGet(); ++i) {
        if (!ipCameras.ItemGet(i).SettingsWrapperGet().Deleted())
            count += ipCameras.CaptureManagerGet(i).CapturingGet() ? 1 : 0;
    }
    return count;
}

// Unlike the capturing count, started cameras count whether deleted or not, and by their active
// flag rather than by capture.
int TfrmSV_Main::StartedCameraCount() const
{
    if (!m_controller)
        return 0;
    int count = 0;
    TSV_Cameras &cameras = m_controller->CamerasGet();
    for (int i = 0; i < cameras.CountGet(); ++i)
        count += cameras.ItemGet(i)->ActiveGet() ? 1 : 0;
    TSV_IPCameras &ipCameras = m_controller->IPCamerasGet();
    for (int i = 0; i < ipCameras.CountGet(); ++i)
        count += ipCameras.ItemGet(i).ActiveGet() ? 1 : 0;
    return count;
}

void TfrmSV_Main::AllCamerasActiveSet(bool active, bool keepButton)
{
    if (m_controller) {
        m_controller->CamerasGet().ActiveAllSet(active);
        m_controller->IPCamerasGet().ActiveAllSet(active);
    }
    if (!keepButton)
        bbStartAll->setEnabled(active);
}

void TfrmSV_Main::ButtonsUpdate()
{
    TSV_MainButtonsState state;
    // All the inputs are gathered first; MainButtonsEnabled decides the enabled states from them
    // alone.
    state.previewPageActive = pcMain->currentWidget() == tsMain_PreviewCapture;
    state.activePaneShown = m_activePaneShown;
    state.controllerPresent = m_controller != nullptr;
    state.burning = m_burning;
    state.startedCameras = StartedCameraCount();
    state.cameraCount = m_controller ? m_controller->CameraCountGet() : 0;
    const TSV_MainButtonsEnabled enabled = MainButtonsEnabled(state);
    actArchive->setEnabled(enabled.archive);
    bbFullScreen->setEnabled(enabled.fullScreen);
    bbStartAll->setEnabled(enabled.startAll);
    bbStopAll->setEnabled(enabled.stopAll);
    bsiCamera->menuAction()->setVisible(enabled.cameraMenu);
    for (QAction *action : {actAdjustments, actConfigure, actInfo, actMotion, actPreview, actRecStart, actRecStop,
                            actSnapshot, actTimeTable})
        action->setEnabled(enabled.cameraActions);
    for (TSV_BarButton *button : {bbAdjustments, bbConfigure, bbInfo, bbMotion, bbPreview, bbStartStop, bbSnapshot,
                                  bbTimeTable})
        button->setEnabled(enabled.cameraActions);
    // The pane-specific checks follow the enabled states.
    PaneButtonsUpdate();
}

void TfrmSV_Main::PaneButtonsUpdate()
{
    // Without an active pane the buttons keep their last checks.
    if (!m_activePane)
        return;
    TfrSV_VideoWindowCommon &pane = *m_activePane;
    const bool recording = pane.sbtnRecStart->isChecked();
    // One button serves both: it carries the stop action while the pane records and the start
    // action otherwise.
    bbStartStop->ActionSet(recording ? actRecStop : actRecStart);
    bbStartStop->setChecked(recording);
    bbPreview->setChecked(pane.sbtnPreview->isChecked());
    bbInfo->setChecked(pane.actInfo->isChecked());
    bbMotion->setChecked(pane.sbtnRecordOnMotion->isChecked());
    bbEmailAlert->setVisible(!pane.sbtnEmailAlert->isHidden());
    bbEmailAlert->setChecked(pane.sbtnEmailAlert->isChecked());
    // A network camera's pane gets the PTZ look and glyph; a USB camera's gets the motion ones.
    const TSV_MotionButtonLook look = MotionButtonLook(dynamic_cast<TSV_IPCameraBase *>(pane.CameraObjectGet()) != nullptr);
    actMotion->setText(look.caption);
    HintSet(actMotion, look.hint);
    ImageIndexSet(bbMotion, look.ptzGlyph ? m_ptzGlyph : m_motionGlyph);
}

TfrSV_VideoWindowCommon *TfrmSV_Main::ActivePane() const
{
    return m_activePane;
}

void TfrmSV_Main::PaneCommand(QAction *TfrSV_VideoWindowCommon::*role)
{
    // Without an active pane the command is ignored.
    if (!m_activePane)
        return;
    (m_activePane->*role)->trigger();
    // Triggering changes the pane's toggles, so the buttons are mirrored again at once.
    PaneButtonsUpdate();
}

void TfrmSV_Main::FreeSpaceAnswered()
{
    // A free-space answer is acted on only while a camera captures or a low-disk stop lasts.
    if (m_controller && (CapturingCameraCount() > 0 || m_lowDiskStop.Active()))
        FreeSpaceCheck(true);
}

bool TfrmSV_Main::FreeSpaceCheck(bool stopCameras)
{
    const TSV_Purger *purger = TSV_Purger::Of(*Catalogue());
    // Resuming means the cameras are stopped for lack of space and this is the timer's check.
    const bool resuming = stopCameras && m_lowDiskStop.Active();
    // No purger counts as enough space. While a stop lasts, the check passes the resume margin
    // instead of 0, so resuming asks for more room than staying running does.
    if (!purger || purger->DiskFreeSpaceEnough(resuming ? TSV_LowDiskStop::ResumeMarginMB : 0)) {
        // The stop ends only when m_lowDiskStop itself agrees the space is enough.
        if (stopCameras && m_lowDiskStop.SpaceEnough())
            LowDiskStopEnd();
        // The warning stays while the stop does.
        if (!m_lowDiskStop.Active())
            NoFreeSpaceWarningReset();
        return true;
    }
    // A start query (stopCameras false) only warns; the timer's check stops the cameras.
    if (stopCameras) {
        QList<ISV_CaptureCamera *> running;
        // The running cameras are collected before they are stopped, so the resume restarts
        // exactly these.
        CamerasVisit([&](ISV_CaptureCamera &camera, int, TfrSV_VideoWindowCommon *, const std::function<void(bool)> &) {
            if (camera.ActiveGet())
                running.append(&camera);
        });
        // The purger is not null here: a null purger returned true above.
        m_lowDiskStop.Stopped(running, Catalogue()->Root(), purger->DiskFreeSpaceMin());
        AllCamerasActiveSet(false, false);
        ButtonsUpdate();
        LowDiskStopShow();
    }
    // A disk whose free space swings around the minimum warns once for the whole run.
    if (!stopCameras || !m_lowDiskStop.Swinging())
        NoFreeSpaceWarningShow(!stopCameras);
    return false;
}

int TfrmSV_Main::CameraNumberOf(ISV_CaptureCamera &camera)
{
    // Zero for a camera of neither kind.
    if (auto *usb = dynamic_cast<TSV_Camera *>(&camera))
        return usb->CameraNumberGet();
    if (auto *network = dynamic_cast<TSV_IPCameraBase *>(&camera))
        return network->CameraNumberGet();
    return 0;
}

void TfrmSV_Main::CamerasVisit(const TCameraVisit &visit)
{
    if (!m_controller)
        return;
    // USB cameras first, then network cameras; the pane may be null, and activeSet starts or stops
    // the visited camera.
    TSV_Cameras &cameras = m_controller->CamerasGet();
    for (int i = 0; i < cameras.CountGet(); ++i) {
        TSV_Camera *camera = cameras.ItemGet(i);
        visit(*camera, camera->CameraNumberGet(), frSV_CameraThumbnails->PaneFind(*camera),
              [camera](bool on) { camera->ActiveSet(on); });
    }
    TSV_IPCameras &ipCameras = m_controller->IPCamerasGet();
    for (int i = 0; i < ipCameras.CountGet(); ++i) {
        TSV_IPCameraBase &camera = ipCameras.ItemGet(i);
        visit(camera, camera.CameraNumberGet(), frSV_CameraThumbnails->PaneFind(camera),
              [&camera](bool on) { camera.ActiveSet(on); });
    }
}

void TfrmSV_Main::LowDiskStopEnd()
{
    // Cameras the stop recorded are restarted only when still stopped; one the user started
    // meanwhile is left alone.
    const QList<const ISV_CaptureCamera *> stopped = m_lowDiskStop.Resume();
    CamerasVisit([&](ISV_CaptureCamera &camera, int, TfrSV_VideoWindowCommon *, const std::function<void(bool)> &activeSet) {
        if (stopped.contains(&camera) && !camera.ActiveGet())
            activeSet(true);
    });
    ButtonsUpdate();
    LowDiskStopShow();
}

void TfrmSV_Main::LowDiskStopShow()
{
    // Each pane's low-disk mark follows whether its camera is in the stop.
    CamerasVisit([this](ISV_CaptureCamera &camera, int, TfrSV_VideoWindowCommon *pane, const std::function<void(bool)> &) {
        if (pane)
            pane->LowDiskStopSet(m_lowDiskStop.Contains(&camera));
    });
    TrayIconUpdate();
}

void TfrmSV_Main::PreviewPageShow()
{
    WindowShow(true, tsMain_PreviewCapture);
    // Shows the preview page and unhides its panes, as motion does when the window is to come up.
    frSV_CameraThumbnails->PanesHide(false);
}

void TfrmSV_Main::IPCameraAdd()
{
    const TSV_MainHooks &hooks = TSV_MainHooks::Get();
    // Without a controller or a dialog hook nothing happens.
    if (!m_controller || !hooks.ipCameraAddShow)
        return;
    TSV_IPCameraAddInput input;
    // The camera is added only when the dialog is accepted, with what it filled in.
    if (hooks.ipCameraAddShow(this, input))
        m_controller->IPCamerasGet().Add(input.address, input.port, input.userName, input.password);
}

void TfrmSV_Main::RecordingIndicatorSet(bool recording)
{
    // Sets the blink phase; the timer flips it each second while recording.
    m_blinkState = recording;
    TrayIconUpdate();
    // The window's indicators are written only when the window is seen; the tray image always
    // follows.
    if (WindowSeen())
        WindowIndicatorsShow();
}

bool TfrmSV_Main::WindowSeen() const
{
    return MainWindowOnScreen(WindowPresence());
}

TSV_MainWindowPresence TfrmSV_Main::WindowPresence() const
{
    const Qt::WindowStates state = windowState();
    // Order of the presence fields: visible, minimised, maximised, minimised into tray, maximised
    // into tray.
    return {isVisible(), state.testFlag(Qt::WindowMinimized), state.testFlag(Qt::WindowMaximized), m_minimizedIntoTray,
            m_maximizedIntoTray};
}

void TfrmSV_Main::WindowIndicatorsShow()
{
    // A recording failure takes precedence over the blinking word; with neither the panel is
    // blank.
    StatusPanel(4)->setText(m_recordingFails ? QStringLiteral("Recording fails")
                                             : m_blinkState ? QStringLiteral("RECORDING")
                                                            : QString());
    frSV_CameraThumbnails->RecordingIndicatorSet(m_blinkState);
}

void TfrmSV_Main::ClockShow()
{
    // The C locale fixes the month order and the AM/PM marks whatever the system's locale, e.g.
    // "03/07/… 9:05:02 PM".
    StatusPanel(2)->setText(QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("MM/dd/yyyy h:mm:ss AP")));
}

void TfrmSV_Main::WindowStatusShow()
{
    ClockShow();
    WindowIndicatorsShow();
    PaneButtonsUpdate();
}

void TfrmSV_Main::TrayIconUpdate()
{
    // The image changes only on a phase change, so each tick sets it at most once.
    const int image = m_blinkState ? 1 : 0;
    if (image != m_trayImage) {
        m_trayImage = image;
        m_trayIcon->ImageSet(image);
    }
    const QString tip = TrayTipText(m_controller != nullptr, MainWindowTitle, CapturingCameraCount(),
                                    m_controller ? m_controller->CameraCountGet() : 0);
    // The tip is built from parts: base tip (or with the save failure), low-disk reason, mail
    // failure, camera faults, log disk, each on its own line.
    QString shown = m_saveFailingCameras.isEmpty() ? tip : TrayTipSaveFailureText(tip, m_saveFailureText);
    if (m_lowDiskStop.Active())
        shown += u'\n' + m_lowDiskStop.ReasonGet();
    if (!m_mailFailureText.isEmpty())
        shown += QStringLiteral("\nAlert mail fails: ") + m_mailFailureText;
    shown += TrayTipFaults(m_cameraFaults);
    if (!m_logDiskText.isEmpty())
        shown += u'\n' + m_logDiskText;
    // The tray is told only when the text differs from the last one given.
    if (shown == m_trayTip)
        return;
    m_trayTip = std::move(shown);
    m_trayIcon->TipSet(m_trayTip);
}

void TfrmSV_Main::LogDiskShow()
{
    const QString folder = LogFolderGet();
    // The log writer counts as held when it has waited longer than DiskAnswerMs.
    const QString text = LogWriterHeld(TSV_SaveFailures::DiskAnswerMs)
                             ? QStringLiteral("The disk of \"%1\" does not answer: the log waits for it").arg(folder)
                             : QString();
    // Logs and panel change only when the state flips, not on every tick.
    if (text == m_logDiskText)
        return;
    // Written once the disk answers, in its place among the lines.
    if (!text.isEmpty())
        Log(GlobalLogger(), text, lmtWarning);
    else
        Log(GlobalLogger(), QStringLiteral("The disk of \"%1\" answers again: the log is written").arg(folder));
    QLabel *panel = StatusPanel(0);
    // Panel 0 is cleared only when it still shows the log-disk text, so another message there is
    // kept.
    if (!text.isEmpty())
        panel->setText(text);
    else if (panel->text() == m_logDiskText)
        panel->clear();
    m_logDiskText = text;
    TrayIconUpdate();
}

void TfrmSV_Main::NetworkCameraFaultsShow()
{
    QStringList faults;
    if (m_controller) {
        TSV_IPCameras &cameras = m_controller->IPCamerasGet();
        for (int i = 0; i < cameras.CountGet(); ++i) {
            TSV_IPCameraBase &camera = cameras.ItemGet(i);
            const TSV_IPCameraStreamState state = camera.StreamStateGet();
            // A failed stream's tray caption becomes "name: reason"; it goes back to the bare name
            // once the stream recovers.
            const QString fault = state.FailedGet() ? camera.NameGet() + QStringLiteral(": ") + state.Reason : QString();
            m_trayCameras->CaptionSet(static_cast<ISV_CaptureCamera *>(&camera), fault.isEmpty() ? camera.NameGet() : fault);
            if (!fault.isEmpty())
                faults.append(fault);
        }
    }
    // The tray tip is rebuilt only when the list of faults changes.
    if (faults == m_cameraFaults)
        return;
    m_cameraFaults = faults;
    TrayIconUpdate();
}

void TfrmSV_Main::SaveFailuresShow()
{
    if (!m_controller)
        return;
    TSV_SaveFailures &failures = m_controller->SaveFailuresGet();
    // A free-space query that the disk holds shows as a disk that does not answer.
    const TSV_Purger *purger = TSV_Purger::Of(*Catalogue());
    const TSV_FreeSpaceQuery::TUnderWay query = purger ? purger->FreeSpace().UnderWay() : TSV_FreeSpaceQuery::TUnderWay();
    // Lets the failures follow a free-space call under way on the footage root, so a stuck query
    // counts as a stuck disk.
    failures.DiskCallFollow(query.folder, query.sinceMs, Catalogue()->Root());
    // A failure with no save after it shows once it is old enough.
    failures.Check();
    // A writer held on a folder that is no footage folder any more holds none of the new ones.
    m_controller->HeldWriterCheck();
    const quint64 changes = failures.ChangeCountGet();
    // The counter gates the work below: nothing is redrawn while the failures have not changed.
    if (changes == m_saveFailureChanges)
        return;
    m_saveFailureChanges = changes;
    const TSV_SaveFailures::TState state = failures.StateGet();
    m_saveFailingCameras = state.cameras;
    m_saveFailureText = state.text;
    m_recordingFails = state.storedNone;
    if (WindowSeen())
        WindowIndicatorsShow();
    CamerasVisit([&](ISV_CaptureCamera &, int number, TfrSV_VideoWindowCommon *pane, const std::function<void(bool)> &) {
        if (pane)
            pane->SaveFailingSet(state.cameras.contains(number), state.skipping ? state.text : QString());
    });
    // Snapshots skipped for a slow disk come and go with the queue: the panes and the tray tell them.
    const bool warned = state.Failing() && !state.skipping;
    // The warning window is made on first need and kept; later it is told the reason, or an empty
    // one once the failure is gone.
    if (warned && !m_saveFailureWarning)
        m_saveFailureWarning = new TfrmSV_WarningSaveFailure(this);
    if (m_saveFailureWarning)
        m_saveFailureWarning->ReasonShow(warned ? state.text : QString());
    TrayIconUpdate();
}

void TfrmSV_Main::MailFailuresShow()
{
    if (!m_controller)
        return;
    TSV_EmailSender &sender = m_controller->EmailSenderGet();
    const quint64 changes = sender.SendStateChangeCountGet();
    // Like the save failures, work happens only when the send state's change counter has moved.
    if (changes == m_mailFailureChanges)
        return;
    m_mailFailureChanges = changes;
    const TSV_EmailSender::TSendState state = sender.SendStateGet();
    m_mailFailureText = state.Failing() ? state.reason : QString();
    CamerasVisit([&](ISV_CaptureCamera &, int number, TfrSV_VideoWindowCommon *pane, const std::function<void(bool)> &) {
        if (pane)
            pane->MailFailingSet(state.failingCameras.contains(CameraNumberToStr(unsigned(number))));
    });
    TrayIconUpdate();
}

void TfrmSV_Main::ControllerCameraAdded(TSV_Camera *camera)
{
    // The tray item's activeSet starts or stops this camera when its menu entry is toggled.
    m_trayCameras->Add(camera->FriendlyNameGet(), static_cast<ISV_CaptureCamera *>(camera), [camera](bool on) { camera->ActiveSet(on); });
    frSV_CameraThumbnails->CameraAdd(*camera);
    // A camera may have started, and capture, already when it is reported: its start is checked
    // now, as the page reports a USB camera's start afterwards.
    if (camera->ActiveGet())
        CameraStartQuery(*camera, true);
    // The capturing state is taken from the manager, so a camera reported while capturing shows so
    // at once.
    CameraCapturingChanged(*camera, camera->ManagerGet().CapturingGet());
}

void TfrmSV_Main::ControllerIPCameraAdded(TSV_IPCameraBase &camera)
{
    // The pane comes first; the low-disk marks below need it.
    frSV_CameraThumbnails->IPCameraAdd(camera);
    TSV_IPCameraBase *item = &camera;
    m_trayCameras->Add(camera.NameGet(), static_cast<ISV_CaptureCamera *>(item), [item](bool on) { item->ActiveSet(on); });
    // Its start may have been refused for lack of space before its pane was made.
    LowDiskStopShow();
    CameraCapturingChanged(camera, camera.CaptureManagerGet().CapturingGet());
}

void TfrmSV_Main::CameraRemove(ISV_CaptureCamera &camera)
{
    // The active pane may belong to the removed camera, so none stays active until the thumbnails
    // report a new one.
    m_activePane = nullptr;
    m_activePaneShown = false;
    m_lowDiskStop.Forget(&camera);
    // A camera that goes records no more: a disk that does not answer fails it no longer.
    if (m_controller)
        m_controller->SaveFailuresGet().CameraCapturingSet(CameraNumberOf(camera), false);
    m_trayCameras->Remove(&camera);
    if (auto *usb = dynamic_cast<TSV_Camera *>(&camera))
        frSV_CameraThumbnails->CameraRemove(*usb);
    else if (auto *network = dynamic_cast<TSV_IPCameraBase *>(&camera))
        frSV_CameraThumbnails->IPCameraRemove(*network);
    // Skipped during destruction, where the indicator and tray are being torn down.
    if (!m_destroying) {
        m_recording = CapturingCameraCount() > 0;
        RecordingIndicatorSet(m_recording);
    }
}

void TfrmSV_Main::CameraCapturingChanged(ISV_CaptureCamera &camera, bool capturing)
{
    // The tray item's check follows the capturing state.
    m_trayCameras->CheckedSet(&camera, capturing);
    auto *usb = dynamic_cast<TSV_Camera *>(&camera);
    if (m_controller)
        m_controller->SaveFailuresGet().CameraCapturingSet(CameraNumberOf(camera), capturing);
    // A camera that starts while the stop for lack of space lasts was started by the user.
    if (capturing && m_lowDiskStop.Contains(&camera)) {
        m_lowDiskStop.Forget(&camera);
        LowDiskStopShow();
    }
    m_recording = CapturingCameraCount() > 0;
    ButtonsUpdate();
    RecordingIndicatorSet(m_recording);
    // The motion-raise decision below applies to USB cameras only.
    if (!usb)
        return;
    TSV_MotionRaiseState state;
    state.usbCamera = true;
    state.recording = m_recording;
    state.maximizeOnMotion = Catalogue()->MotionDetectorAlert();
    state.calibrating = usb->MotionDetectorGet().CalibratingGet();
    state.inMotion = usb->MotionDetectorGet().MotionGet();
    state.programInForeground = QApplication::activeWindow() != nullptr;
    // Example: recording with the motion alert on, calibration done and motion seen,
    // MaximizeOnMotion decides whether the preview page comes up.
    if (MaximizeOnMotion(state))
        PreviewPageShow();
}

bool TfrmSV_Main::CameraStartQuery(ISV_CaptureCamera &camera, bool start)
{
    bool allowed = true;
    // Whether to check at all depends on start versus stop, start-up and the skin; a query not
    // checked is allowed.
    if (CameraStartChecked(start, m_startingUp, SkinDataGet().Active())) {
        allowed = FreeSpaceCheck(false);
        // A USB camera runs and the next check stops it; a network camera stays stopped, and starts
        // again with the others once the space is back.
        if (!allowed && dynamic_cast<TSV_IPCameraBase *>(&camera)) {
            m_lowDiskStop.Stopped({&camera}, Catalogue()->Root(), TSV_Purger::Of(*Catalogue())->DiskFreeSpaceMin());
            LowDiskStopShow();
        }
        // Asks again so the timer's next check has a fresh answer.
        FreeSpaceAsk();
    }
    // Runs for every query, checked or not, as the start changes the counts.
    ButtonsUpdate();
    return allowed;
}

void TfrmSV_Main::CameraMotionDetected()
{
    // Motion brings up the preview page only with the catalogue's motion alert on.
    if (Catalogue()->MotionDetectorAlert())
        PreviewPageShow();
}

void TfrmSV_Main::ActivePaneChanged(TfrSV_VideoWindowCommon *pane, bool shown)
{
    m_activePane = pane;
    m_activePaneShown = shown;
    ButtonsUpdate();
}

void TfrmSV_Main::BurnStateChanged(QWidget *, bool burning)
{
    // Repeated reports of the same state change nothing.
    if (burning == m_burning)
        return;
    m_burning = burning;
    ButtonsUpdate();
}

void TfrmSV_Main::EmailSenderEnabledChange()
{
    if (!m_controller)
        return;
    TSV_Cameras &cameras = m_controller->CamerasGet();
    // Only USB cameras' alert detectors follow the sender's enabled state here.
    for (int i = 0; i < cameras.CountGet(); ++i)
        cameras.ItemGet(i)->EmailAlertDetectorUpdate();
}

void TfrmSV_Main::ApplicationActivate()
{
    // Returning to the program refreshes the logs only when that page is current.
    if (pcMain->currentWidget() == tsMain_CameraLogs)
        frSV_CameraLogs->Refresh();
}

void TfrmSV_Main::TrayCameraItemsUpdate()
{
    if (!m_controller)
        return;
    TSV_Cameras &cameras = m_controller->CamerasGet();
    TSV_IPCameras &ipCameras = m_controller->IPCamerasGet();
    // Matches tray entries by pointer; an entry whose camera is no longer listed shows unchecked.
    m_trayCameras->CheckedUpdate([&](const void *camera) {
        for (int i = 0; i < cameras.CountGet(); ++i) {
            if (static_cast<ISV_CaptureCamera *>(cameras.ItemGet(i)) == camera)
                return cameras.CaptureManagerGet(i).CapturingGet();
        }
        for (int i = 0; i < ipCameras.CountGet(); ++i) {
            if (static_cast<ISV_CaptureCamera *>(&ipCameras.ItemGet(i)) == camera)
                return ipCameras.CaptureManagerGet(i).CapturingGet();
        }
        return false;
    });
}

void TfrmSV_Main::pmnMainPopup()
{
    // The show command reads "show" or "hide" by how the window is present now.
    actShow->setText(TrayShowCaption(WindowPresence()));
    TrayCameraItemsUpdate();
}

void TfrmSV_Main::pcMainChange()
{
    ButtonsUpdate();
    const bool logs = pcMain->currentWidget() == tsMain_CameraLogs;
    frSV_CameraThumbnails->PanesHide(logs);
    // Leaving the preview page hides its panes; entering the logs assigns the catalogue on first
    // visit and refreshes.
    if (logs) {
        if (!frSV_CameraLogs->CatalogueAssigned())
            frSV_CameraLogs->CatalogueSet(Catalogue());
        frSV_CameraLogs->Refresh();
    }
}

void TfrmSV_Main::tmrButtonsUpdateTimer()
{
    // Flips the blink phase each second while recording, so the indicator goes on and off every
    // tick.
    if (m_recording)
        RecordingIndicatorSet(!m_blinkState);
    // Clock and pane buttons are refreshed only while the window is seen.
    if (WindowSeen()) {
        ClockShow();
        PaneButtonsUpdate();
    }
    NetworkCameraFaultsShow();
    SaveFailuresShow();
    MailFailuresShow();
    LogDiskShow();
    // A zero answer means there is nothing to ask, so the check runs now instead of waiting for
    // FreeSpaceAnswered.
    if (m_controller && (CapturingCameraCount() > 0 || m_lowDiskStop.Active())) {
        // The answer is checked when it comes (FreeSpaceAnswered); without a minimum there is
        // nothing to ask.
        if (FreeSpaceAsk() == 0)
            FreeSpaceCheck(true);
    }
    // The server's alert for a connection not made runs on the same tick.
    m_server->NonConnectAlertCheck();
}

void TfrmSV_Main::tmrServerStartTimer()
{
    // Stopped before running, so it runs once even if the calls below take long.
    tmrServerStart->stop();
    m_server->ServerAutoConnect();
    // Not forced and not silent.
    TSV_MainHooks::Get().updaterRun(false, false);
}

void TfrmSV_Main::FormCloseQuery(bool &canClose)
{
    // Read into a local that the confirmation may change, e.g. when the user turns the question
    // off.
    bool confirmExit = AppFlagGet(afConfirmExit);
    canClose = MainCloseAllowed(CloseRequested(), confirmExit, [](bool &show) { return ExitConfirm(show); });
    // The flag is written back only when the close was not requested through CloseRequested.
    if (!CloseRequested())
        AppFlagSet(afConfirmExit, confirmExit);
}

bool TfrmSV_Main::SettingsEdit()
{
    if (!m_controller)
        return false;
    // The dialog works on a copy; only the three listed bits are copied back to the program's
    // flags.
    int flags = AppFlags();
    if (!SettingsDialogExecute(*Catalogue(), m_settingsController.get(), flags, m_settingsStartTab, this))
        return false;
    for (const int bit : {afConfirmExit, afBalloonHintsShow, afSysTrayMinimize})
        AppFlagSet(bit, flags & bit);
    // The purge interval may have changed in the dialog, so its panel is refreshed.
    pnlPurge->PurgeIntervalShow();
    return true;
}

void TfrmSV_Main::BalloonHintQuery(QWidget *control, QString &title, bool &canShow, QString &text)
{
    TSV_BalloonState state;
    if (control == pcMain || control == pcMain->tabBar()) {
        state.target = TSV_BalloonTarget::PageControl;
        // The mouse's place on the tab bar decides whether the hint is for the logs tab.
        const QPoint mouse = pcMain->tabBar()->mapFromGlobal(QCursor::pos());
        state.overLogsTab = pcMain->tabBar()->tabAt(mouse) == pcMain->indexOf(tsMain_CameraLogs);
        state.logsPageActive = pcMain->currentWidget() == tsMain_CameraLogs;
    } else if (control == frSV_CameraLogs->frSnapshotPreview->sbtnSnapshot) {
        state.target = TSV_BalloonTarget::TakeSnapshotButton;
    } else if (control == StatusPanel(1)) {
        state.target = TSV_BalloonTarget::PurgeIntervalPanel;
        // The purge panel's hint reports auto-purge and its interval only when a purger exists.
        if (const TSV_Purger *purger = TSV_Purger::Of(*Catalogue())) {
            state.autoPurge = purger->Enabled();
            state.purgeIntervalText = purger->IntervalTextGet();
        }
    }
    // Whether and what to show is left wholly to BalloonHintAllowed.
    canShow = BalloonHintAllowed(state, title, text);
}

void TfrmSV_Main::MessageHandle(int message)
{
    // Not obeyed while an archive runs; the updater asks again.
    if (message == WM_CLOSEREQUEST && !ArchiveCloseRequestObeyed())
        return;
    // Another instance asked this one to show.
    if (message == WM_SHOWINSTANCE) {
        WindowShow(true);
        return;
    }
    if (message == WM_NOUPDATESFOUND) {
        WindowShow(true);
        // The sender waits for the answer: the box comes after it.
        QTimer::singleShot(0, this, GuardedSlot([] { MessageDlgEx(QStringLiteral("No updates found"), mtInformation, {mbOK}, 0); }));
        return;
    }
    // Any other message goes to the base class.
    TfrmSV_MainCommon::MessageHandle(message);
}

void TfrmSV_Main::SignalClose()
{
    // An archive is ended before the base's close runs.
    ArchiveRunEnd();
    TfrmSV_MainCommon::SignalClose();
}

void TfrmSV_Main::changeEvent(QEvent *event)
{
    TfrmSV_MainCommon::changeEvent(event);
    // Any state change that leaves the window seen refreshes clock, indicators and pane buttons.
    if (event->type() == QEvent::WindowStateChange && WindowSeen())
        GuardedCall([this] { WindowStatusShow(); });
    // Minimising into the tray needs a tray; without one the window keeps its task-bar button.
    if (event->type() != QEvent::WindowStateChange || !(windowState() & Qt::WindowMinimized) ||
        !AppFlagGet(afSysTrayMinimize) || !m_trayIcon || !m_trayIcon->Available())
        return;
    // The state it was shown in is taken as it goes: until it is hidden, the window manager may
    // still pass it through other states.
    if (!m_minimizedIntoTray) {
        // Taken once per trip into the tray; later state changes on the way keep the first
        // recorded state.
        m_minimizedIntoTray = true;
        m_maximizedIntoTray = static_cast<QWindowStateChangeEvent *>(event)->oldState().testFlag(Qt::WindowMaximized);
    }
    // Hidden from the event loop after this event has been handled, not inside its handling.
    QTimer::singleShot(0, this, [this] { hide(); });
}

void TfrmSV_Main::showEvent(QShowEvent *event)
{
    TfrmSV_MainCommon::showEvent(event);
    // Only a show of its own brings the window back from the tray: the window system's shows
    // restore a minimised window.
    if (!event->spontaneous())
        m_minimizedIntoTray = false;
    // Refreshes the clock, indicators and pane buttons whenever the window becomes seen.
    if (WindowSeen())
        GuardedCall([this] { WindowStatusShow(); });
    if (event->spontaneous())
        return;
    // Every show of its own starts the controller, guarded so a failure does not break the show.
    if (m_controller)
        GuardedCall([this] { m_controller->Start(); });
    // After the first show, camera start queries no longer count as start-up.
    m_startingUp = false;
    // The splash goes when the window shows; with the skin it is only hidden.
    if (SkinDataGet().Active())
        SplashHide();
    else
        SplashFree();
}

void TfrmSV_Main::closeEvent(QCloseEvent *event)
{
    // The base decides first; only an accepted close meets the archive's question.
    TfrmSV_MainCommon::closeEvent(event);
    // Exit bypasses the close query but not a running archive's question.
    if (event->isAccepted() && !ArchiveCloseQuery())
        event->ignore();
}
