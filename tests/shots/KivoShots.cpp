// Screenshots of the program's windows for a developer to look at, and a check that each of them
// shows: one PNG per window in the given folder, over a footage tree of three cameras with motion
// logs, two test cameras and a fake network camera of a live controller, the updater's window on
// a fake update service, and the player on a folder archive; each window with a minimum size also
// at that size (<name>-minimum.png). Exit status: the number of windows that did not show, gave a
// blank picture or cut a text at their minimum size.
//
//   xvfb-run -a -s '-screen 0 1280x1024x24' build/test/tests/kivo_shots <folder> [name filter...]
//
// A window that lands later is one more entry in ShotsAdd.

#include "Platform/Browser/WebEngine/WebEnginePage.h"
#include "Platform/Devices/MemoryDeviceTree.h"
#include "Player/SVP_Main.h"
#include "Source/Alerts/SV_Email.h"
#include "Source/Base/SV_RemoteAccessSettings.h"
#include "Source/Base/SV_ServiceURLs.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Controls/BalloonHintsFrm.h"
#include "Source/Controls/SV_DrawGrid.h"
#include "Source/Engine/SV_Camera.h"
#include "Source/Engine/SV_Cameras.h"
#include "Source/Engine/SV_Controller.h"
#include "Source/Engine/SV_IPCameras.h"
#include "Source/Footage/SV_Archiver.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Footage/SV_Catalogue_SlideShow.h"
#include "Source/Footage/SV_FootageReader.h"
#include "Source/Footage/SV_Purger.h"
#include "Source/Forms/Archive/SV_ArchiveDialog.h"
#include "Source/Forms/Archive/SV_BurnProgress.h"
#include "Source/Forms/Archive/SV_CopyProgress.h"
#include "Source/Forms/Cameras/SV_CameraControlsDialog.h"
#include "Source/Forms/Cameras/SV_CameraPropertiesDialog.h"
#include "Source/Forms/Cameras/SV_CameraThumbnails.h"
#include "Source/Forms/Cameras/SV_IPCameraAdd.h"
#include "Source/Forms/Cameras/SV_IPCameraPropertiesDialog.h"
#include "Source/Forms/Cameras/SV_MotionDetectorCalibrateDialog.h"
#include "Source/Forms/Cameras/SV_TimeTableDialog.h"
#include "Source/Forms/Cameras/SV_VideoWindow.h"
#include "Source/Forms/Cameras/SV_VideoWindowAxis.h"
#include "Source/Forms/Dialogs/SV_About.h"
#include "Source/Forms/Dialogs/SV_CloseFrm.h"
#include "Source/Forms/Dialogs/SV_InstanceWait.h"
#include "Source/Forms/Dialogs/SV_DXWarningDialog.h"
#include "Source/Forms/Dialogs/SV_Directories.h"
#include "Source/Forms/Dialogs/SV_LicenseAgreement.h"
#include "Source/Forms/Dialogs/SV_PurgeConfirmDialog.h"
#include "Source/Forms/Dialogs/SV_Splash.h"
#include "Source/Forms/Dialogs/SV_WarningNoFreeSpace.h"
#include "Source/Forms/Dialogs/SV_WarningSaveFailure.h"
#include "Source/Forms/Footage/SV_CameraLogs.h"
#include "Source/Forms/Footage/SV_CameraLogsModel.h"
#include "Source/Forms/Footage/SV_ManualSnapshotNotFound.h"
#include "Source/Forms/Footage/SV_ManualSnapshotPreview.h"
#include "Source/Forms/Footage/SV_MotionGraph.h"
#include "Source/Forms/Footage/SV_SnapshotWindow.h"
#include "Source/Forms/Footage/SV_TextEditor.h"
#include "Source/Forms/Main/SV_Main.h"
#include "Source/Forms/Main/SV_PurgePanel.h"
#include "Source/Forms/Settings/SV_EmailMessageSettings.h"
#include "Source/Forms/Settings/SV_EmailServerSettings.h"
#include "Source/Forms/Settings/SV_SettingsController.h"
#include "Source/Forms/Settings/SV_SettingsFrm.h"
#include "Source/Forms/Settings/SV_SettingsModel.h"
#include "Source/Forms/Settings/SV_SettingsRunner.h"
#include "Source/Resources/SV_Resources.h"
#include "Tools/PictoLinkUpdate/ApplicationUpdateForm.h"
#include "Tools/PictoLinkUpdate/CRC64.h"
#include "Tools/PictoLinkUpdate/UpdaterStart.h"
#include "tests/shots/ShotFootage.h"
#include "tests/shots/ShotHarness.h"
#include "tests/support/EventWait.h"
#include "tests/support/FakeNetworkCamera.h"
#include "tests/support/FakeUpdateService.h"
#include "tests/support/FakeV4L2ControlSource.h"
#include "tests/support/FootageReads.h"
#include "tests/support/FootageTree.h"
#include "tests/support/PseudoDisc.h"
#include "tests/support/TestEnvironment.h"
#include "xuLib/Common/InitializationsExt.h"
#include "xuLib/Common/Prompter.h"
#include "xuLib/GUI/Common/BoundsStore.h"
#include "xuLib/GUI/Common/DialogsExt.h"
#include "xuLib/GUI/Common/FormsExt.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>

#include <gst/gst.h>

#include <atomic>
#include <cstdio>

using namespace ShotFootage;

namespace {

// The two footage days, one after the other, shared by the stage, the player's archive and the
// shots' steps.
const QDate Day1(2024, 3, 12);
const QDate Day2(2024, 3, 13);

// The settings dialog's view of the live controller; the account commands do nothing here.
class TShotSettingsController : public ISV_SettingsController
{
public:
    // Holds a reference only: the stage resets this object before the controller, so it never
    // outlives what it forwards to.
    explicit TShotSettingsController(TSV_Controller &controller) : m_controller(controller) {}
    TSV_EmailSender &EmailSenderGet() override { return m_controller.EmailSenderGet(); }
    TSV_RemoteAccessSettings &RemoteAccessSettingsGet() override { return m_controller.RemoteAccessSettingsGet(); }
    // The three account commands are empty, so calls from the settings dialog change nothing.
    void ListenerTokenSet(const QString &) override {}
    void AccountSetupRun() override {}
    void ServerCommandsRefresh() override {}

private:
    TSV_Controller &m_controller;
};

// What the windows are shown with: the store, the footage tree with its catalogue, and a
// controller whose two test cameras run.
struct TShotStage
{
    // The members are made first in their declared order; the body then fills the footage, names
    // cameras 1 to 4 in the store, loads the catalogue, installs the device tree and only then
    // makes and starts the controller on the store and catalogue, then the settings controller
    // over it.
    TShotStage()
    {
        Fill(tree, {1, 2, 3}, QDateTime(Day1, QTime(8, 0)), QDateTime(Day1, QTime(8, 19, 50)), 10);
        // A 640 x 480 camera beside the 320 x 240 ones.
        Fill(tree, {4}, QDateTime(Day1, QTime(8, 0)), QDateTime(Day1, QTime(8, 19, 50)), 10, QSize(640, 480));
        Fill(tree, {1, 2, 3}, QDateTime(Day1, QTime(14, 0)), QDateTime(Day1, QTime(14, 9, 50)), 10);
        Fill(tree, {1, 2, 3}, QDateTime(Day2, QTime(9, 0)), QDateTime(Day2, QTime(9, 29, 50)), 10);
        for (int camera = 1; camera <= 3; ++camera) {
            // Motion logs for cameras 1 to 3 only; camera 4 has footage on the first morning but
            // no log.
            MotionLog(tree, camera, Day1, {{QTime(8, 0), QTime(8, 20)}, {QTime(14, 0), QTime(14, 10)}});
            MotionLog(tree, camera, Day2, {{QTime(9, 0), QTime(9, 30)}});
        }
        // The footage root is both written to the store and given to the catalogue with RootSet
        // after Load.
        settings.WriteString(SV_Catalogue::Section, SV_Catalogue::Root, tree.root());
        settings.WriteString(SV_Catalogue::Section, SV_Catalogue::Snapshots, TestEnvironment::newFolder(QStringLiteral("snapshots")));
        settings.CameraValueWrite(1, SV_Camera::Name, QStringLiteral("Front door"));
        settings.CameraValueWrite(2, SV_Camera::Name, QStringLiteral("Garden"));
        settings.CameraValueWrite(3, SV_Camera::Name, QStringLiteral("Hall"));
        settings.CameraValueWrite(4, SV_Camera::Name, QStringLiteral("Yard"));
        catalogue->Load();
        catalogue->RootSet(tree.root());
        catalogue->CameraLogsSettings().DateTimeSet(DateTimeEncode(Day1));
        catalogue->CameraLogsSettings().GoToRecentFootageSet(false);
        // Installed before the controller exists and cleared in the destructor only after it is
        // gone, so the controller never sees a released device tree.
        DeviceTreeSet(&devices);
        controller = std::make_unique<TSV_Controller>(&settings, catalogue.get());
        controller->Start();
        settingsController = std::make_unique<TShotSettingsController>(*controller);
    }
    // Reverse of the set-up: the settings controller, then the controller through which both
    // network cameras were added, go before the device tree is cleared; the fake cameras and the
    // update service are members destroyed after this body, so they outlast their clients.
    ~TShotStage()
    {
        settingsController.reset();
        controller.reset();
        DeviceTreeSet(nullptr);
    }

    // The fake update service's check URL, its page offering a setup (made on first use).
    QString UpdateServiceCheckURL()
    {
        // Made on the first call only; later calls return the same check URL without touching the
        // service.
        if (!updateService) {
            updateService = std::make_unique<FakeUpdateService>();
            // Points the service host at the fake, so later update requests go to it.
            ServiceHostSet(updateService->host());
            const QByteArray setup = "#!/bin/sh\nexit 0\n";
            updateService->setupSet({200, setup});
            // The page offers the setup's URL, one program pair for the app list and the setup's
            // CRC-64 in hex, so a download can be matched against it.
            updateService->pageSet(FakeUpdateService::page(updateService->setupURL(),
                                                           QStringLiteral("TfrmSV_Main=Kivo Rizi"), StrCRC64Hex(setup)));
        }
        return updateService->checkURL();
    }

    // A picture from the first test camera, once its frames come.
    std::unique_ptr<TSV_Snapshot> LiveSnapshot()
    {
        // Polls the first camera up to 100 times with 100 ms of settling between tries, so it
        // gives up with an Exception after about ten seconds.
        TSV_Camera &camera = *controller->CamerasGet().ItemGet(0);
        for (int i = 0; i < 100; ++i) {
            if (std::unique_ptr<TSV_Snapshot> snapshot = camera.SnapshotGet())
                return snapshot;
            TShotHarness::Settle(100);
        }
        throw Exception(QStringLiteral("the test camera gives no picture"));
    }

    // The fake network camera added to the controller as "Front gate" (made on first use).
    TSV_IPCameraBase &NetworkCamera()
    {
        // Made on the first call; a 640 x 480 fake is added through the controller by its host and
        // port with empty credentials, and a failed Add throws rather than leaving a null pointer.
        if (!networkCamera) {
            FakeNetworkCamera::Options options;
            options.size = QSize(640, 480);
            network = std::make_unique<FakeNetworkCamera>(options);
            networkCamera = controller->IPCamerasGet().Add(FakeNetworkCamera::host(), network->port(), {}, {}).Camera;
            if (!networkCamera)
                throw Exception(QStringLiteral("the fake network camera was not added"));
            networkCamera->NameSet(QStringLiteral("Front gate"));
        }
        return *networkCamera;
    }

    // A second fake network camera that asks for a login, added without one as "Back door".
    TSV_IPCameraBase &RefusingCamera()
    {
        if (!refusingCamera) {
            FakeNetworkCamera::Options options;
            // The fake demands this user and password, but the camera is added with empty
            // credentials, so its login is refused.
            options.userName = "admin";
            options.password = "secret";
            refusing = std::make_unique<FakeNetworkCamera>(options);
            refusingCamera = controller->IPCamerasGet().Add(FakeNetworkCamera::host(), refusing->port(), {}, {}).Camera;
            if (!refusingCamera)
                throw Exception(QStringLiteral("the refusing network camera was not added"));
            refusingCamera->NameSet(QStringLiteral("Back door"));
        }
        return *refusingCamera;
    }

    FootageTree tree{TestEnvironment::newFolder(QStringLiteral("footage"))};
    // Declared before the catalogue, whose initializer takes its address; moving it below would
    // hand the catalogue an unconstructed store.
    TSV_Settings settings;
    // Shared, since the archive adapters are built from a shared pointer to it.
    std::shared_ptr<TSV_Catalogue> catalogue = std::make_shared<TSV_Catalogue>(&settings);
    MemoryDeviceTree devices;
    // The stage's pseudo drive, put back as the only disc drive after the burn shot.
    PseudoDisc disc;
    // Made in the constructor body, after the store and catalogue are set up, rather than as a
    // member initializer.
    std::unique_ptr<TSV_Controller> controller;
    std::unique_ptr<TShotSettingsController> settingsController;
    std::unique_ptr<FakeUpdateService> updateService;
    std::unique_ptr<FakeNetworkCamera> network;
    // Not owned here: it points at the camera the controller's network camera list gave back.
    TSV_IPCameraBase *networkCamera = nullptr;
    std::unique_ptr<FakeNetworkCamera> refusing;
    TSV_IPCameraBase *refusingCamera = nullptr;
};

// Resizes a window and returns it as a plain QWidget owner.
template <class T> std::unique_ptr<QWidget> Sized(std::unique_ptr<T> window, int width, int height)
{
    window->resize(width, height);
    return window;
}

// Builds a fresh frame for every shot, shows it, gives it the stage's shared catalogue and settles
// before the step, so each step starts from the frame as the catalogue leaves it.
std::unique_ptr<QWidget> CameraLogs(TShotStage &stage, const std::function<void(TfrSV_CameraLogs &)> &step)
{
    auto frame = std::make_unique<TfrSV_CameraLogs>();
    frame->resize(1200, 860);
    frame->show();
    frame->CatalogueSet(stage.catalogue.get());
    TShotHarness::Settle();
    step(*frame);
    return frame;
}

// The tab index is zero-based; SettingsToControls gets 3 before the start tab is chosen.
std::unique_ptr<QWidget> SettingsTab(TShotStage &stage, int tab)
{
    auto dialog = std::make_unique<TfrmSV_SettingsFrm>(*stage.catalogue, stage.settingsController.get());
    dialog->SettingsToControls(3);
    dialog->StartTabSet(tab);
    return dialog;
}

// The main window as the program makes it, shown, its cameras given time to run.
TShotHarness::TShotWindow MainWindow(const std::function<void(TfrmSV_Main &)> &step)
{
    // Created the way the program creates it, with a settings runner for the main profile; 2.5
    // seconds of settling let the cameras start before the step.
    std::unique_ptr<TfrmSV_Main> window = TfrmSV_MainCommon::Create<TfrmSV_Main>();
    window->SettingsRunnerSet(std::make_unique<TSV_SettingsDialogRunner>(TSV_SettingsProfile::Main(), window.get()));
    window->showNormal();
    window->resize(1200, 900);
    TShotHarness::Settle(2500);
    step(*window);
    TShotHarness::Settle(1000);
    // The display may have shrunk the window meanwhile; it is taken at its size again.
    window->resize(QSize(1200, 900).expandedTo(window->minimumSize()));
    TShotHarness::Settle(500);
    return window;
}

// The player on a folder archive of its own, shown, then the step.
TShotHarness::TShotWindow Player(const std::function<void(TfrmSVP_Main &)> &step)
{
    // A separate archive of cameras 1 and 7: ten minutes on the first day and five on the second,
    // each with a matching motion log.
    const QString archive = TestEnvironment::newFolder(QStringLiteral("archive"));
    FootageTree tree(archive);
    Fill(tree, {1, 7}, QDateTime(Day1, QTime(8, 0)), QDateTime(Day1, QTime(8, 9, 50)), 10);
    Fill(tree, {1, 7}, QDateTime(Day2, QTime(9, 0)), QDateTime(Day2, QTime(9, 4, 50)), 10);
    for (const int camera : {1, 7}) {
        MotionLog(tree, camera, Day1, {{QTime(8, 0), QTime(8, 10)}});
        MotionLog(tree, camera, Day2, {{QTime(9, 0), QTime(9, 5)}});
    }
    QFile description(archive + QStringLiteral("/sorvoarc.ini"));
    if (!description.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("the archive's description was not written"));
    // Written with CRLF line ends; only camera 1 gets a name, and the catalogue root is given as
    // ".".
    description.write("[Cameras]\r\n0001=Porch\r\n\r\n\r\n[Catalogue]\r\nRoot=.");
    description.close();
    std::unique_ptr<TfrmSVP_Main> player = TfrmSV_MainCommon::Create<TfrmSVP_Main>(QString(), archive);
    // Clears any maximized or full-screen state the creation left, so the resize that follows
    // takes effect.
    player->setWindowState(Qt::WindowNoState);
    player->resize(1200, 860);
    player->show();
    TShotHarness::Settle(1500);
    step(*player);
    TShotHarness::Settle(500);
    return player;
}

// The main window over forty days of footage of two cameras, all of it out of date on the
// purger's day, while a manual purge deletes it. The purge runs on until it ends: the window is
// photographed a third of the way through and that picture is what the shot shows.
TShotHarness::TShotWindow MainWindowPurging(TShotStage &stage)
{
    // Forty days of cameras 1 and 2 from the start day, each from 8:00 to 8:19; the root is
    // written to the store before the window is made.
    FootageTree tree(TestEnvironment::newFolder(QStringLiteral("purged-footage")));
    const QDate first(2024, 1, 1);
    for (int day = 0; day < 40; ++day)
        tree.fill({1, 2}, FootageTree::at(2024, 1, 1).addDays(day).addSecs(8 * 3600),
                  FootageTree::at(2024, 1, 1).addDays(day).addSecs(8 * 3600 + 19 * 60), 60000);
    stage.settings.WriteString(SV_Catalogue::Section, SV_Catalogue::Root, tree.root());
    std::unique_ptr<TfrmSV_Main> window = TfrmSV_MainCommon::Create<TfrmSV_Main>();
    window->setWindowState(Qt::WindowNoState);
    window->resize(1200, 860);
    window->show();
    TShotHarness::Settle(1000);
    // The purger is looked up from the main window's own catalogue, not the stage's.
    TSV_Purger &purger = *TSV_Purger::Of(*window->Catalogue());
    // No confirmation box stops this purge.
    purger.ConfirmSet(false);
    // With an interval of 2 in cpiuWeek units and the clock below 200 days past the first footage
    // day, the newest day (day 39) is 161 days old, so every day is due.
    purger.IntervalSet(2, cpiuWeek, true);
    window->pnlPurge->PurgeIntervalShow();
    // A fixed clock, noon 200 days after the first footage day, so the result does not depend on
    // the real date.
    purger.ClockSet([first] { return QDateTime(first.addDays(200), QTime(12, 0)); });
    purger.Run(true);
    const TSV_PurgePanelState &state = window->pnlPurge->State();
    QPixmap picture;
    // The predicate grabs the window once, when progress first reaches a third of its maximum
    // (position 26 of 80), and keeps waiting, up to ten minutes, until the purger stops.
    const bool caught = EventWait::Until(
        [&] {
            if (picture.isNull() && state.ProgressMaximum() > 0 && state.ProgressPosition() >= state.ProgressMaximum() / 3)
                picture = window->grab();
            return !purger.Running();
        },
        600000);
    // Thrown when the ten minutes ran out or the purge ended before reaching a third.
    if (!caught || picture.isNull())
        throw Exception(QStringLiteral("the purge ended before a picture of it"));
    // The harness photographs this label, sized to the grab in device-independent pixels and
    // titled as the window, since the window itself is destroyed before the return.
    auto shown = std::make_unique<QLabel>();
    shown->setPixmap(picture);
    shown->setFixedSize(picture.deviceIndependentSize().toSize());
    shown->setWindowTitle(window->windowTitle());
    window.reset();
    return shown;
}

// A manual purge of footage from 2024-03-01, the purger's clock at 2024-03-05: its confirmation
// asks through PurgeConfirm, as the main window's does, and the shot's No ends the purge.
void PurgeConfirmationRun()
{
    // Two snapshots four days before the purger's clock, padded with zero bytes to 700000 and
    // 900000 bytes, on a catalogue of its own made with the purger factory.
    FootageTree tree(TestEnvironment::newFolder(QStringLiteral("confirmed-footage")));
    tree.add(1, FootageTree::at(2024, 3, 1, 10, 0), FootageTree::tinyJpeg().leftJustified(700000, '\0'));
    tree.add(2, FootageTree::at(2024, 3, 1, 11, 30), FootageTree::tinyJpeg().leftJustified(900000, '\0'));
    TSV_Settings settings;
    TSV_Catalogue catalogue(&settings, &TSV_Purger::Create);
    catalogue.RootSet(tree.root());
    TSV_Purger &purger = *TSV_Purger::Of(catalogue);
    purger.ClockSet([] { return FootageTree::at(2024, 3, 5, 14, 37); });
    purger.ConfirmSet(true);
    // Routes the confirmation through PurgeConfirm with no parent window, so the box shown is the
    // program's own.
    purger.OnConfirmSet([](TSV_CatalogueBase *owner, bool manual) { return PurgeConfirm(owner, manual, nullptr); });
    purger.Run(true);
    const bool ended = EventWait::Until([&] { return !purger.Running(); }, 600000);
    // Cleared whether or not the purge ended, before the local catalogue and its purger go.
    purger.OnConfirmSet(nullptr);
    if (!ended)
        throw Exception(QStringLiteral("the purge did not end"));
}

// The burn window while it writes the stage's footage to a slow pseudo disc, photographed a third
// of the way through the writing; the burn then runs to its end.
TShotHarness::TShotWindow BurnProgress(TShotStage &stage)
{
    // The slow pseudo disc's path becomes the recorder path of a CD archiver built over the
    // stage's catalogue.
    auto slowDisc = std::make_unique<PseudoDisc>(0, 1000);
    auto master = std::make_unique<TSV_DiscMaster>(
        std::make_unique<TSV_CDArchiver>(std::make_shared<TSV_ArchiveCatalogueAdapter>(stage.catalogue)));
    master->RecorderPath = slowDisc->Path();
    // Ownership of the master, and through it the archiver and adapter, moves into the window.
    auto window = std::make_unique<TfrmSV_BurnProgress>(std::move(master), TSV_ArchiveRunStateEvent());
    QPixmap picture;
    TfrmSV_BurnProgress &burn = *window;
    // The connection's context is the burn window, so it ends when the window is reset, before
    // picture goes out of scope; the grab happens once, while writing, at a value from a third of
    // the maximum up to one below it (100 to 299 of 300).
    QObject::connect(burn.pbBurn, &QProgressBar::valueChanged, &burn, [&](int value) {
        const int maximum = burn.pbBurn->maximum();
        if (picture.isNull() && burn.Master()->State() == TSV_DiscMaster::dmsWriting && value >= maximum / 3 && value < maximum)
            picture = burn.grab();
    });
    burn.Start();
    // Waits up to ten minutes for the model to report completion or the master to finish.
    const bool ended = EventWait::Until([&] { return burn.Model().View().Completed || burn.Master()->Finished(); }, 600000);
    if (!ended || picture.isNull())
        throw Exception(QStringLiteral("the burn ended before a picture of its writing"));
    auto shown = std::make_unique<QLabel>();
    shown->setPixmap(picture);
    shown->setFixedSize(picture.deviceIndependentSize().toSize());
    shown->setWindowTitle(burn.windowTitle());
    // The window goes before its disc, so the burn's drive is still present while it is torn down.
    window.reset();
    // The stage's own drive again, for the shots after this one.
    slowDisc.reset();
    DiscDrivesOverride({stage.disc.pseudo});
    return shown;
}

// Every entry pairs a file name with a factory: Add's factory returns the window to photograph,
// while AddModal's runs code that opens a modal box. The stage is captured by reference, so each
// factory relies on it living until the harness has run.
void ShotsAdd(TShotHarness &shots, TShotStage &stage)
{
    shots.Add(QStringLiteral("splash"), [] { return std::make_unique<TfrmSV_Splash>(); });
    shots.Add(QStringLiteral("about"), [] { return std::make_unique<TfrmSV_About>(); });
    shots.Add(QStringLiteral("exit-confirmation"), [] { return std::make_unique<TfrmSV_CloseFrm>(); });
    shots.Add(QStringLiteral("start-waits-for-close"), [] { return std::make_unique<TfrmSV_InstanceWait>(); });
    shots.Add(QStringLiteral("directx-warning"), [] { return std::make_unique<TfrmSV_DXWarningDialog>(); });
    shots.AddModal(QStringLiteral("purge-confirmation"), [] { PurgeConfirmationRun(); });
    shots.Add(QStringLiteral("no-free-space-warning"), [] { return std::make_unique<TfrmSV_WarningNoFreeSpace>(); });
    shots.Add(QStringLiteral("licence-agreement"), [] { return std::make_unique<TfrmSV_LicenseAgreement>(); });
    shots.Add(QStringLiteral("footage-folders"), [&] {
        auto dialog = std::make_unique<TfrmSV_Directories>();
        dialog->CatalogueSet(stage.catalogue.get());
        return dialog;
    });
    shots.Add(QStringLiteral("text-editor"), [] { return std::make_unique<TfrmSV_TextEditor>(); });
    shots.Add(QStringLiteral("time-table"), [] {
        auto dialog = std::make_unique<TfrmSV_TimeTableDialog>();
        dialog->CameraNameSet(QStringLiteral("Test Camera 1"));
        // 168 characters: 48 zeros, then 24 ones, then 96 zeros.
        dialog->DataSet(QString(24 * 2, u'0') + QString(24, u'1') + QString(24 * 4, u'0'));
        return dialog;
    });
    shots.Add(QStringLiteral("email-server-settings"), [] { return std::make_unique<TfrmSV_EmailServerSettings>(); });
    shots.Add(QStringLiteral("email-message-settings"), [&] {
        auto form = std::make_unique<TfrmSV_EmailMessageSettings>();
        // The message fields come from the live controller's e-mail sender.
        form->ValuesLoad(stage.controller->EmailSenderGet());
        return form;
    });
    for (int tab = 0; tab < SettingsTabCount; ++tab)
        shots.Add(QStringLiteral("settings-tab-%1").arg(tab + 1), [&stage, tab] { return SettingsTab(stage, tab); });
    shots.AddModal(QStringLiteral("archive-dialog"),
                   [&] { ArchiveDialogShow(stage.catalogue.get(), TSV_ArchiveRunStateEvent(), nullptr); });
    shots.Add(QStringLiteral("archive-dialog-calendar"), [&] {
        // The dialog with its From calendar open, as the screen shows them together.
        auto dialog = std::make_unique<TfrmSV_ArchiveDialog>();
        dialog->CatalogueSet(stage.catalogue.get());
        dialog->show();
        TShotHarness::Settle(500);
        QDateEdit *edit = dialog->deDateFrom;
        // Clicks 6 pixels in from the right edge at mid height to drop down the calendar; if the
        // popup is not visible after settling the shot throws.
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 6, edit->height() / 2));
        TShotHarness::Settle(500);
        QWidget *popup = edit->calendarWidget()->window();
        if (!popup->isVisible())
            throw Exception(QStringLiteral("the calendar did not open"));
        // The popup is a window of its own, so a grab of the dialog would miss it; the screen is
        // grabbed over the union of both frames instead.
        const QRect area = dialog->frameGeometry().united(popup->frameGeometry());
        const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        // The popup is hidden and the dialog destroyed when this factory returns; only the label
        // with the picture is shown.
        popup->hide();
        auto shown = std::make_unique<QLabel>();
        shown->setPixmap(picture);
        shown->setFixedSize(picture.deviceIndependentSize().toSize());
        shown->setWindowTitle(dialog->windowTitle());
        return shown;
    });
    shots.Add(QStringLiteral("copy-progress"), [&] {
        // A folder archiver over the stage catalogue, writing to a new archive folder, passed to
        // the window as the burn's master is.
        auto archiver = std::make_unique<TSV_FolderArchiver>(std::make_shared<TSV_ArchiveCatalogueAdapter>(stage.catalogue));
        archiver->DestinationFolder = TestEnvironment::newFolder(QStringLiteral("archive"));
        auto window = std::make_unique<TfrmSV_CopyProgress>(std::move(archiver), TSV_ArchiveRunStateEvent());
        // 3 * 1024 * 1024 = 3145728 is the size given to the window.
        window->SizeSet(3 * 1024 * 1024);
        return window;
    });
    shots.Add(QStringLiteral("burn-progress"), [&] { return BurnProgress(stage); });
    shots.AddModal(QStringLiteral("snapshot-preview"), [&] {
        // The preview gets a live picture from the first test camera, and its callback does
        // nothing with the picture it is handed.
        ManualSnapshotPreviewShow(stage.catalogue.get(), QStringLiteral("Test Camera 1"), stage.LiveSnapshot(),
                                  [](TfrSV_VideoWindowCommon *, std::unique_ptr<TSV_Snapshot>, TSV_SnapshotQueue *,
                                     const QString &) {},
                                  nullptr, nullptr);
    });
    shots.Add(QStringLiteral("snapshot-not-found"), [] {
        auto dialog = std::make_unique<TfrmSV_ManualSnapshotNotFound>();
        dialog->TimeSet(DateTimeEncode(Day1, QTime(8, 5)));
        return dialog;
    });
    shots.Add(QStringLiteral("footage-browser-day"), [&] {
        // An empty step: the frame as it opens on the stage's day.
        return CameraLogs(stage, [](TfrSV_CameraLogs &) {});
    });
    shots.Add(QStringLiteral("footage-browser-frame"), [&] {
        return CameraLogs(stage, [](TfrSV_CameraLogs &frame) {
            frame.Model().DateTimeShow(DateTimeEncode(Day1, QTime(8, 5)));
        });
    });
    shots.Add(QStringLiteral("footage-browser-second-camera-hour-graph"), [&] {
        return CameraLogs(stage, [](TfrSV_CameraLogs &frame) {
            frame.Model().DateTimeShow(DateTimeEncode(Day1, QTime(8, 5)));
            frame.sgCameraSelector->OnClick(0, 1);
            frame.frMotionGraph->rbMotionGraphHourRange->click();
        });
    });
    shots.Add(QStringLiteral("footage-browser-640x480-camera"), [&] {
        return CameraLogs(stage, [](TfrSV_CameraLogs &frame) {
            frame.Model().DateTimeShow(DateTimeEncode(Day1, QTime(8, 5)));
            frame.sgCameraSelector->OnClick(1, 1);
        });
    });
    shots.Add(QStringLiteral("footage-browser-day-without-footage"), [&] {
        // Seven days after Day2, where nothing was filled.
        return CameraLogs(stage, [](TfrSV_CameraLogs &frame) { frame.Model().DayClick(QDate(2024, 3, 20)); });
    });
    shots.Add(QStringLiteral("preview-capture-page"), [&] {
        auto page = std::make_unique<TfrSV_CameraThumbnails>();
        page->CamerasSet(&stage.controller->CamerasGet());
        page->CatalogueSet(stage.catalogue.get());
        page->SettingsSet(&stage.settings);
        page->resize(1100, 620);
        page->show();
        // Every test camera of the controller gets a thumbnail; 2.5 seconds of settling let frames
        // arrive.
        for (int i = 0; i < stage.controller->CamerasGet().CountGet(); ++i)
            page->CameraAdd(*stage.controller->CamerasGet().ItemGet(i));
        page->RecordingIndicatorSet(true);
        TShotHarness::Settle(2500);
        return page;
    });
    shots.Add(QStringLiteral("camera-tree-three-cameras"), [&] {
        auto page = std::make_unique<TfrSV_CameraThumbnails>();
        page->CamerasSet(&stage.controller->CamerasGet());
        page->CatalogueSet(stage.catalogue.get());
        page->SettingsSet(&stage.settings);
        page->resize(1100, 620);
        page->show();
        for (int i = 0; i < stage.controller->CamerasGet().CountGet(); ++i)
            page->CameraAdd(*stage.controller->CamerasGet().ItemGet(i));
        // The network camera is added after the test cameras, and made here on first use if no
        // earlier shot needed it.
        page->IPCameraAdd(stage.NetworkCamera());
        TShotHarness::Settle(2500);
        return page;
    });
    shots.Add(QStringLiteral("usb-camera-pane"), [&] {
        auto pane = std::make_unique<TfrSV_VideoWindow>();
        pane->CatalogueSet(stage.catalogue.get());
        pane->resize(480, 400);
        // Gets the first test camera by pointer, before the pane is shown.
        pane->CameraSet(stage.controller->CamerasGet().ItemGet(0));
        pane->show();
        TShotHarness::Settle(2500);
        return pane;
    });
    shots.Add(QStringLiteral("usb-camera-pane-recording-fails"), [&] {
        auto pane = std::make_unique<TfrSV_VideoWindow>();
        pane->CatalogueSet(stage.catalogue.get());
        pane->resize(480, 400);
        pane->CameraSet(stage.controller->CamerasGet().ItemGet(0));
        // Both are set before the pane is shown.
        pane->RecordingMarkSet(true);
        pane->SaveFailingSet(true);
        pane->show();
        TShotHarness::Settle(2500);
        return pane;
    });
    shots.Add(QStringLiteral("save-failure-warning"), [] {
        auto warning = std::make_unique<TfrmSV_WarningSaveFailure>();
        // Only the reason text differs between the two warnings.
        warning->ReasonShow(QStringLiteral("The footage folder \"/media/usb-disk/Kivo Rizi Footage\" does not exist"));
        return warning;
    });
    shots.Add(QStringLiteral("save-failure-warning-disk-silent"), [] {
        auto warning = std::make_unique<TfrmSV_WarningSaveFailure>();
        warning->ReasonShow(
            QStringLiteral("Snapshots cannot be saved in \"/media/usb-disk/Kivo Rizi Footage\": the disk does not answer"));
        return warning;
    });
    shots.Add(QStringLiteral("balloon-hint"), [] {
        auto balloon = std::make_unique<TfrmBalloonHints>();
        // Shown at screen point (400, 300) with a title and a text.
        balloon->BalloonShow(QStringLiteral("Record on Motion"),
                             QStringLiteral("Snapshots are kept only while the camera sees motion."), QPoint(400, 300));
        return balloon;
    });
    shots.AddModal(QStringLiteral("no-updates-found"), [] {
        // A plain information box with a single OK button.
        MessageDlgEx(QStringLiteral("No updates found"), mtInformation, {mbOK}, 0);
    });

    // The main window over its own controller (with the same two test cameras), on both pages.
    shots.Add(QStringLiteral("main-window-preview-capture"), [] { return MainWindow([](TfrmSV_Main &) {}); });
    shots.Add(QStringLiteral("main-window-camera-logs"), [] {
        // The same main window, switched to the camera logs page before the final settling.
        return MainWindow([](TfrmSV_Main &window) { window.pcMain->setCurrentWidget(window.tsMain_CameraLogs); });
    });
    shots.Add(QStringLiteral("main-window-full-screen"), [] {
        return MainWindow([](TfrmSV_Main &window) { window.frSV_CameraThumbnails->FullScreenSet(true); });
    });
    shots.Add(QStringLiteral("tray-menu"), [] {
        TShotHarness::TShotWindow shot = MainWindow([](TfrmSV_Main &) {});
        // owner keeps the main window alive while shown points at its menu, popped up at (200,
        // 200), so the menu is what gets photographed.
        auto &window = static_cast<TfrmSV_Main &>(*shot.owner);
        window.pmnMain->popup(QPoint(200, 200));
        shot.shown = window.pmnMain;
        return shot;
    });

    // The updater's window on the fake service's page, and its boxes.
    shots.Add(QStringLiteral("update-window"), [&] {
        // Each call makes a new form on the same fake service; it counts as ready once the Upgrade
        // button is visible, waited for up to 90 seconds.
        auto form = std::make_unique<TfrmApplicationUpdate>(stage.UpdateServiceCheckURL() + QStringLiteral("&clinc=0"));
        form->show();
        if (!EventWait::Until([&] { return form->btnUpgrade->isVisible(); }, 90000))
            throw Exception(QStringLiteral("the update page did not load"));
        return form;
    });
    shots.AddModal(QStringLiteral("update-cannot-connect"), [] {
        // The updater's title is set only for this box and put back afterwards, so later shots get
        // the program's title.
        ApplicationTitleSet(UpdaterApplicationTitle);
        MessageBoxShow(QStringLiteral("Cannot connect to server"), UpdaterApplicationTitle, mtError, {mbOK});
        ApplicationTitleSet(QStringLiteral("Kivo Rizi"));
    });

    // A USB test camera's settings and the calibration of its motion detector.
    shots.Add(QStringLiteral("usb-camera-settings"), [&] {
        auto dialog = std::make_unique<TfrmSV_CameraPropertiesDialog>();
        dialog->CameraSet(stage.controller->CamerasGet().ItemGet(0));
        // Load fills the dialog from the first test camera it was given.
        dialog->Load();
        return dialog;
    });
    shots.Add(QStringLiteral("calibrate-motion-detector"), [&] {
        auto dialog = std::make_unique<TfrmSV_MotionDetectorCalibrateDialog>();
        dialog->CameraSet(stage.controller->CamerasGet().ItemGet(0));
        dialog->show();
        // Two seconds of settling with the camera running before the grab.
        TShotHarness::Settle(2000);
        return dialog;
    });

    // The camera adjustments of a webcam, the same with the automatic white balance off, and of a
    // camera without controls.
    shots.Add(QStringLiteral("camera-controls-webcam"), [] {
        return std::make_unique<TfrmSV_CameraControlsDialog>(TFakeV4L2ControlSource::WebcamMake(),
                                                             QStringLiteral("USB Camera Properties"));
    });
    shots.Add(QStringLiteral("camera-controls-webcam-manual-white-balance"), [] {
        auto dialog = std::make_unique<TfrmSV_CameraControlsDialog>(TFakeV4L2ControlSource::WebcamMake(),
                                                                    QStringLiteral("USB Camera Properties"));
        // The first checkbox found among the dialog's children is clicked before the window is
        // returned.
        dialog->findChildren<QCheckBox *>().first()->click();
        return dialog;
    });
    shots.Add(QStringLiteral("camera-controls-none"), [] {
        // A null control source: the dialog for a camera with no adjustments.
        return std::make_unique<TfrmSV_CameraControlsDialog>(nullptr, QStringLiteral("Test Camera 1 Properties"));
    });

    // The fake network camera: its pane playing the stream, the add dialog and its settings.
    shots.Add(QStringLiteral("network-camera-pane"), [&] {
        auto pane = std::make_unique<TfrSV_VideoWindowAxis>();
        pane->CatalogueSet(stage.catalogue.get());
        pane->resize(480, 400);
        pane->show();
        // Unlike the USB pane, this one is shown before it gets its camera.
        pane->CameraSet(stage.NetworkCamera());
        // Ready only once CapturingPossible turns true, waited for up to 30 seconds, then one more
        // second for the picture.
        if (!EventWait::Until([&] { return pane->CapturingPossible(); }, 30000))
            throw Exception(QStringLiteral("the network camera's stream does not play"));
        TShotHarness::Settle(1000);
        return pane;
    });
    // A camera that refuses the login: the pane says so over its picture area.
    shots.Add(QStringLiteral("network-camera-pane-login-refused"), [&] {
        auto pane = std::make_unique<TfrSV_VideoWindowAxis>();
        pane->CatalogueSet(stage.catalogue.get());
        pane->resize(480, 400);
        pane->show();
        pane->CameraSet(stage.RefusingCamera());
        // Ready once the pane's message starts with "Login refused", within 30 seconds; otherwise
        // the shot throws.
        if (!EventWait::Until([&] { return pane->MessageGet().startsWith(QStringLiteral("Login refused")); }, 30000))
            throw Exception(QStringLiteral("the refusing camera's pane does not say so"));
        TShotHarness::Settle(1000);
        return pane;
    });
    shots.AddModal(QStringLiteral("add-network-camera"), [] {
        // Locals the dialog may fill; their values are thrown away when the box closes.
        QString address;
        int port = 80;
        QString userName;
        QString password;
        IPCameraAddShow(address, port, userName, password);
    });
    shots.Add(QStringLiteral("network-camera-settings"), [&] {
        auto dialog = std::make_unique<TfrmSV_IPCameraPropertiesDialog>();
        // The properties dialog takes a pointer, unlike the pane's CameraSet above, which takes
        // the reference.
        dialog->CameraSet(&stage.NetworkCamera());
        dialog->Load();
        return dialog;
    });

    // The player on a folder archive of cameras 1 and 7, its description naming camera 1 only.
    shots.Add(QStringLiteral("player-archive-day"), [] { return Player([](TfrmSVP_Main &) {}); });
    shots.Add(QStringLiteral("player-archive-frame"), [] {
        // Moves the player's camera logs to 8:05 on the first day.
        return Player([](TfrmSVP_Main &player) { player.CameraLogs->Model().DateTimeShow(DateTimeEncode(Day1, QTime(8, 5))); });
    });
    // The player on a disk that holds its reads past the bound: it says so above the picture.
    shots.Add(QStringLiteral("player-disk-not-answering"), [] {
        return Player([](TfrmSVP_Main &player) {
            // Kept for the program's run: the reads it holds are never answered.
            static FootageReads::Held disk;
            // The clock lambda captures nothing, so the time it reports lives in this static; it
            // stays 0 while Refresh issues the reads, then jumps to BoundMs, making them exactly
            // as old as the bound.
            static std::atomic<qint64> now{0};
            TSV_FootageReader &reader = player.Catalogue()->Reader();
            reader.RunnerSet(disk.Runner());
            reader.ClockSet([] { return now.load(); });
            player.CameraLogs->Refresh();
            now = TSV_FootageReader::BoundMs;
            TShotHarness::Settle(500);
        });
    });
    shots.AddModal(QStringLiteral("player-settings"), [] {
        TShotHarness::TShotWindow player = Player([](TfrmSVP_Main &) {});
        // SettingsEdit opens its modal box; the player is destroyed when this code returns.
        static_cast<TfrmSVP_Main &>(*player.owner).SettingsEdit();
    });

    // Last, as it moves the footage root: the main window without a remote-access account while a
    // manual purge deletes a footage tree that is out of date.
    shots.Add(QStringLiteral("main-window-purging"), [&] { return MainWindowPurging(stage); });

    // Captions as the windows are designed, with nothing added.
    const std::pair<const char *, const char *> captions[] = {
        {"exit-confirmation", "Confirm Application Exit"},
        {"no-free-space-warning", "Cameras were stopped"},
        {"footage-folders", "Kivo Rizi - Footage Storage Folder"},
        {"text-editor", "Text Editor"},
        {"email-server-settings", "E-Mail Server Settings"},
        {"email-message-settings", "E-Mail Message Settings"},
        {"archive-dialog", "Archive Footage"},
        {"snapshot-preview", "Picture Preview"},
        {"snapshot-not-found", "Warning"},
        {"usb-camera-settings", "Edit Camera Settings"},
        {"calibrate-motion-detector", "Calibrate Motion Detector"},
        {"add-network-camera", "Add Network Camera"},
        {"main-window-preview-capture", "Kivo Rizi"},
        {"player-archive-day", "Kivo Rizi Player"},
    };
    // Each pair becomes a caption the harness expects for that shot's window.
    for (const auto &[name, caption] : captions)
        shots.CaptionExpect(QString::fromLatin1(name), QString::fromLatin1(caption));
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// Read by the sanitizers before anything runs, so the command works as given on the sanitizer
// build: WebEngine's own code trips the new/delete size check, and the leak check at exit takes
// the tests' suppressions (an ASAN_OPTIONS or LSAN_OPTIONS of the caller still wins).
extern "C" const char *__asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
extern "C" const char *__lsan_default_options()
{
    // Adjacent string literals join, so KIVO_LSAN_SUPPRESSIONS must expand to a quoted path at
    // build time.
    return "suppressions=" KIVO_LSAN_SUPPRESSIONS ":print_suppressions=0:intercept_tls_get_addr=0";
}
#endif

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: xvfb-run -a kivo_shots <output folder> [name filter...]\n");
        // Exit code 2 for a missing output folder, apart from the 0 and 1 of a run.
        return 2;
    }
    TestEnvironment::setUp();
    // Set before the application and stage exist: two test cameras, and no pattern inherited from
    // the caller's environment.
    qputenv("KIVO_TEST_CAMERAS", "2");
    qunsetenv("KIVO_TEST_CAMERA_PATTERN");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Called before the application object is made.
    WebEngineApplicationPrepare();
    int failures = 0;
    {
        TApplicationExt application(argc, argv);
        gst_init(nullptr, nullptr);
        ApplicationTitleSet(QStringLiteral("Kivo Rizi"));
        BoundsStoreRegister();
        SV_EmailRegister();
        SV_ResourcesRegister();
        SV_SplashRegister();
        MessageDialogPrompterInstall();
        WebEnginePageFactoryInstall();
        // All registrations and installs come before InitializationsProcess, which
        // FinalizationsProcess pairs with below once every window is gone.
        InitializationsProcess();
        // The main window must not start the updater.
        TSV_MainHooks::Get().updaterRun = [](bool, bool) {};
        ResourcesGet()->SkinApply();
        QStringList filters;
        // Every argument after the folder is a name filter passed to Run.
        for (int i = 2; i < argc; ++i)
            filters.append(QString::fromLocal8Bit(argv[i]));
        {
            TShotStage stage;
            TShotHarness shots(QString::fromLocal8Bit(argv[1]));
            ShotsAdd(shots, stage);
            failures = shots.Run(filters);
        }
        FinalizationsProcess();
    }
    TestEnvironment::tearDown();
    std::printf("%d window(s) failed\n", failures);
    // Exits 1 if any window failed and 0 otherwise, with the count on standard output.
    return failures == 0 ? 0 : 1;
}
