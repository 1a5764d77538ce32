// Screenshots of the main program's windows for a developer to look at, and a check that each of
// them shows: one PNG per window in the given folder, over a footage tree of three cameras with
// motion logs and two test cameras of a live controller, and the updater's window on a fake
// update service. Exit status: the number of windows that
// did not show or gave a blank picture.
//
//   xvfb-run -a -s '-screen 0 1280x1024x24' build/test/tests/kivo_shots <folder> [name filter...]
//
// A window that lands later is one more entry in ShotsAdd.

#include "Platform/Browser/WebEngine/WebEnginePage.h"
#include "Platform/Devices/MemoryDeviceTree.h"
#include "Source/Alerts/SV_Email.h"
#include "Source/Base/SV_RemoteAccessSettings.h"
#include "Source/Base/SV_ServiceURLs.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Controls/BalloonHintsFrm.h"
#include "Source/Controls/SV_DrawGrid.h"
#include "Source/Engine/SV_Camera.h"
#include "Source/Engine/SV_Cameras.h"
#include "Source/Engine/SV_Controller.h"
#include "Source/Footage/SV_Archiver.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Footage/SV_Catalogue_SlideShow.h"
#include "Source/Forms/SV_About.h"
#include "Source/Forms/SV_ArchiveDialog.h"
#include "Source/Forms/SV_BurnProgress.h"
#include "Source/Forms/SV_CameraLogs.h"
#include "Source/Forms/SV_CameraThumbnails.h"
#include "Source/Forms/SV_CloseFrm.h"
#include "Source/Forms/SV_CopyProgress.h"
#include "Source/Forms/SV_DXWarningDialog.h"
#include "Source/Forms/SV_Directories.h"
#include "Source/Forms/SV_EmailMessageSettings.h"
#include "Source/Forms/SV_EmailServerSettings.h"
#include "Source/Forms/SV_LicenseAgreement.h"
#include "Source/Forms/SV_ManualSnapshotNotFound.h"
#include "Source/Forms/SV_ManualSnapshotPreview.h"
#include "Source/Forms/SV_Main.h"
#include "Source/Forms/SV_MotionGraph.h"
#include "Source/Forms/SV_PurgeConfirmDialog.h"
#include "Source/Forms/SV_Resources.h"
#include "Source/Forms/SV_SettingsController.h"
#include "Source/Forms/SV_SettingsFrm.h"
#include "Source/Forms/SV_SettingsModel.h"
#include "Source/Forms/SV_SettingsRunner.h"
#include "Source/Forms/SV_SnapshotWindow.h"
#include "Source/Forms/SV_Splash.h"
#include "Source/Forms/SV_TextEditor.h"
#include "Source/Forms/SV_TimeTableDialog.h"
#include "Source/Forms/SV_VideoWindow.h"
#include "Source/Forms/SV_WarningNoFreeSpace.h"
#include "Tools/PictoLinkUpdate/ApplicationUpdateForm.h"
#include "Tools/PictoLinkUpdate/CRC64.h"
#include "Tools/PictoLinkUpdate/UpdaterStart.h"
#include "tests/shots/ShotHarness.h"
#include "tests/support/EventWait.h"
#include "tests/support/FakeUpdateService.h"
#include "tests/support/FootageTree.h"
#include "tests/support/PseudoDisc.h"
#include "tests/support/TestEnvironment.h"
#include "xuLib/Common/InitializationsExt.h"
#include "xuLib/Common/Prompter.h"
#include "xuLib/GUI/Common/BoundsStore.h"
#include "xuLib/GUI/Common/DialogsExt.h"
#include "xuLib/GUI/Common/FormsExt.h"

#include <QBuffer>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>

#include <gst/gst.h>

#include <cstdio>

namespace {

const QDate Day1(2024, 3, 12);
const QDate Day2(2024, 3, 13);
const QColor CameraColours[] = {QColor(40, 90, 160), QColor(150, 60, 40), QColor(50, 130, 70)};

QByteArray Picture(int camera, const QDateTime &time)
{
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(CameraColours[(camera - 1) % 3]);
    QPainter canvas(&image);
    canvas.setPen(Qt::white);
    QFont font = canvas.font();
    font.setPixelSize(28);
    canvas.setFont(font);
    canvas.drawText(image.rect(), Qt::AlignCenter,
                    QStringLiteral("Camera %1\n%2").arg(camera).arg(time.toString(QStringLiteral("hh:mm:ss"))));
    // A moving ball, so that the frames differ.
    const int x = int(time.time().second() * 5) % 300;
    canvas.setBrush(Qt::yellow);
    canvas.drawEllipse(QPoint(10 + x, 200), 12, 12);
    canvas.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 80);
    return bytes;
}

void Fill(FootageTree &tree, const QDateTime &from, const QDateTime &to, int stepSeconds)
{
    for (QDateTime time = from; time <= to; time = time.addSecs(stepSeconds))
        for (int camera = 1; camera <= 3; ++camera)
            tree.add(camera, time.addMSecs(camera * 10), Picture(camera, time));
}

void MotionLog(FootageTree &tree, int camera, const QDate &day, const QList<QPair<QTime, QTime>> &periods)
{
    QList<QPair<QTime, int>> levels;
    for (const auto &[from, to] : periods)
        for (QTime time = from; time < to; time = time.addSecs(30))
            levels.append({time, 10 + (time.minute() * 7 + time.second() + camera * 13) % 80});
    tree.motionLogAdd(camera, day, levels);
}

// The settings dialog's view of the live controller; the account commands do nothing here.
class TShotSettingsController : public ISV_SettingsController
{
public:
    explicit TShotSettingsController(TSV_Controller &controller) : m_controller(controller) {}
    TSV_EmailSender &EmailSenderGet() override { return m_controller.EmailSenderGet(); }
    TSV_RemoteAccessSettings &RemoteAccessSettingsGet() override { return m_controller.RemoteAccessSettingsGet(); }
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
    TShotStage()
    {
        Fill(tree, QDateTime(Day1, QTime(8, 0)), QDateTime(Day1, QTime(8, 19, 50)), 10);
        Fill(tree, QDateTime(Day1, QTime(14, 0)), QDateTime(Day1, QTime(14, 9, 50)), 10);
        Fill(tree, QDateTime(Day2, QTime(9, 0)), QDateTime(Day2, QTime(9, 29, 50)), 10);
        for (int camera = 1; camera <= 3; ++camera) {
            MotionLog(tree, camera, Day1, {{QTime(8, 0), QTime(8, 20)}, {QTime(14, 0), QTime(14, 10)}});
            MotionLog(tree, camera, Day2, {{QTime(9, 0), QTime(9, 30)}});
        }
        settings.WriteString(SV_Catalogue::Section, SV_Catalogue::Root, tree.root());
        settings.WriteString(SV_Catalogue::Section, SV_Catalogue::Snapshots, TestEnvironment::newFolder(QStringLiteral("snapshots")));
        settings.CameraValueWrite(1, SV_Camera::Name, QStringLiteral("Front door"));
        settings.CameraValueWrite(2, SV_Camera::Name, QStringLiteral("Garden"));
        settings.CameraValueWrite(3, SV_Camera::Name, QStringLiteral("Hall"));
        catalogue->Load();
        catalogue->RootSet(tree.root());
        catalogue->CameraLogsSettings().DateTimeSet(DateTimeEncode(Day1));
        catalogue->CameraLogsSettings().GoToRecentFootageSet(false);
        DeviceTreeSet(&devices);
        controller = std::make_unique<TSV_Controller>(&settings, catalogue.get());
        controller->Start();
        settingsController = std::make_unique<TShotSettingsController>(*controller);
    }
    ~TShotStage()
    {
        settingsController.reset();
        controller.reset();
        DeviceTreeSet(nullptr);
    }

    // The fake update service's check URL, its page offering a setup (made on first use).
    QString UpdateServiceCheckURL()
    {
        if (!updateService) {
            updateService = std::make_unique<FakeUpdateService>();
            ServiceHostSet(updateService->host());
            const QByteArray setup = "#!/bin/sh\nexit 0\n";
            updateService->setupSet({200, setup});
            updateService->pageSet(FakeUpdateService::page(updateService->setupURL(),
                                                           QStringLiteral("TfrmSV_Main=Kivo Rizi"), StrCRC64Hex(setup)));
        }
        return updateService->checkURL();
    }

    // A picture from the first test camera, once its frames come.
    std::unique_ptr<TSV_Snapshot> LiveSnapshot()
    {
        TSV_Camera &camera = *controller->CamerasGet().ItemGet(0);
        for (int i = 0; i < 100; ++i) {
            if (std::unique_ptr<TSV_Snapshot> snapshot = camera.SnapshotGet())
                return snapshot;
            TShotHarness::Settle(100);
        }
        throw Exception(QStringLiteral("the test camera gives no picture"));
    }

    FootageTree tree{TestEnvironment::newFolder(QStringLiteral("footage"))};
    TSV_Settings settings;
    std::shared_ptr<TSV_Catalogue> catalogue = std::make_shared<TSV_Catalogue>(&settings);
    MemoryDeviceTree devices;
    PseudoDisc disc;
    std::unique_ptr<TSV_Controller> controller;
    std::unique_ptr<TShotSettingsController> settingsController;
    std::unique_ptr<FakeUpdateService> updateService;
};

template <class T> std::unique_ptr<QWidget> Sized(std::unique_ptr<T> window, int width, int height)
{
    window->resize(width, height);
    return window;
}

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
    std::unique_ptr<TfrmSV_Main> window = TfrmSV_MainCommon::Create<TfrmSV_Main>();
    window->SettingsRunnerSet(std::make_unique<TSV_SettingsDialogRunner>(TSV_SettingsProfile::Main(), window.get()));
    window->showNormal();
    window->resize(1200, 900);
    TShotHarness::Settle(2500);
    step(*window);
    TShotHarness::Settle(1000);
    return window;
}

void ShotsAdd(TShotHarness &shots, TShotStage &stage)
{
    shots.Add(QStringLiteral("splash"), [] { return std::make_unique<TfrmSV_Splash>(); });
    shots.Add(QStringLiteral("about"), [] { return std::make_unique<TfrmSV_About>(); });
    shots.Add(QStringLiteral("exit-confirmation"), [] { return std::make_unique<TfrmSV_CloseFrm>(); });
    shots.Add(QStringLiteral("directx-warning"), [] { return std::make_unique<TfrmSV_DXWarningDialog>(); });
    shots.Add(QStringLiteral("purge-confirmation"), [] { return std::make_unique<TfrmSV_PurgeConfirmDialog>(); });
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
        dialog->DataSet(QString(24 * 2, u'0') + QString(24, u'1') + QString(24 * 4, u'0'));
        return dialog;
    });
    shots.Add(QStringLiteral("email-server-settings"), [] { return std::make_unique<TfrmSV_EmailServerSettings>(); });
    shots.Add(QStringLiteral("email-message-settings"), [&] {
        auto form = std::make_unique<TfrmSV_EmailMessageSettings>();
        form->ValuesLoad(stage.controller->EmailSenderGet());
        return form;
    });
    for (int tab = 0; tab < SettingsTabCount; ++tab)
        shots.Add(QStringLiteral("settings-tab-%1").arg(tab + 1), [&stage, tab] { return SettingsTab(stage, tab); });
    shots.AddModal(QStringLiteral("archive-dialog"),
                   [&] { ArchiveDialogShow(stage.catalogue.get(), TSV_ArchiveRunStateEvent(), nullptr); });
    shots.Add(QStringLiteral("copy-progress"), [&] {
        auto archiver = std::make_unique<TSV_FolderArchiver>(std::make_shared<TSV_ArchiveCatalogueAdapter>(stage.catalogue));
        archiver->DestinationFolder = TestEnvironment::newFolder(QStringLiteral("archive"));
        auto window = std::make_unique<TfrmSV_CopyProgress>(std::move(archiver), TSV_ArchiveRunStateEvent());
        window->SizeSet(3 * 1024 * 1024);
        return window;
    });
    shots.Add(QStringLiteral("burn-progress"), [&] {
        auto master = std::make_unique<TSV_DiscMaster>(
            std::make_unique<TSV_CDArchiver>(std::make_shared<TSV_ArchiveCatalogueAdapter>(stage.catalogue)));
        master->RecorderPath = stage.disc.Path();
        return std::make_unique<TfrmSV_BurnProgress>(std::move(master), TSV_ArchiveRunStateEvent());
    });
    shots.AddModal(QStringLiteral("snapshot-preview"), [&] {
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
    shots.Add(QStringLiteral("footage-browser-day-without-footage"), [&] {
        return CameraLogs(stage, [](TfrSV_CameraLogs &frame) { frame.Model().DayClick(QDate(2024, 3, 20)); });
    });
    shots.Add(QStringLiteral("preview-capture-page"), [&] {
        auto page = std::make_unique<TfrSV_CameraThumbnails>();
        page->CamerasSet(&stage.controller->CamerasGet());
        page->CatalogueSet(stage.catalogue.get());
        page->SettingsSet(&stage.settings);
        page->resize(1100, 620);
        page->show();
        for (int i = 0; i < stage.controller->CamerasGet().CountGet(); ++i)
            page->CameraAdd(*stage.controller->CamerasGet().ItemGet(i));
        page->RecordingIndicatorSet(true);
        TShotHarness::Settle(2500);
        return page;
    });
    shots.Add(QStringLiteral("usb-camera-pane"), [&] {
        auto pane = std::make_unique<TfrSV_VideoWindow>();
        pane->CatalogueSet(stage.catalogue.get());
        pane->resize(480, 400);
        pane->CameraSet(stage.controller->CamerasGet().ItemGet(0));
        pane->show();
        TShotHarness::Settle(2500);
        return pane;
    });
    shots.Add(QStringLiteral("balloon-hint"), [] {
        auto balloon = std::make_unique<TfrmBalloonHints>();
        balloon->BalloonShow(QStringLiteral("Record on Motion"),
                             QStringLiteral("Snapshots are kept only while the camera sees motion."), QPoint(400, 300));
        return balloon;
    });
    shots.AddModal(QStringLiteral("no-updates-found"), [] {
        MessageDlgEx(QStringLiteral("No updates found"), mtInformation, {mbOK}, 0);
    });

    // The main window over its own controller (with the same two test cameras), on both pages.
    shots.Add(QStringLiteral("main-window-preview-capture"), [] { return MainWindow([](TfrmSV_Main &) {}); });
    shots.Add(QStringLiteral("main-window-camera-logs"), [] {
        return MainWindow([](TfrmSV_Main &window) { window.pcMain->setCurrentWidget(window.tsMain_CameraLogs); });
    });
    shots.Add(QStringLiteral("main-window-full-screen"), [] {
        return MainWindow([](TfrmSV_Main &window) { window.frSV_CameraThumbnails->FullScreenSet(true); });
    });
    shots.Add(QStringLiteral("tray-menu"), [] {
        TShotHarness::TShotWindow shot = MainWindow([](TfrmSV_Main &) {});
        auto &window = static_cast<TfrmSV_Main &>(*shot.owner);
        window.pmnMain->popup(QPoint(200, 200));
        shot.shown = window.pmnMain;
        return shot;
    });

    // The updater's window on the fake service's page, and its boxes.
    shots.Add(QStringLiteral("update-window"), [&] {
        auto form = std::make_unique<TfrmApplicationUpdate>(stage.UpdateServiceCheckURL() + QStringLiteral("&clinc=0"));
        form->show();
        if (!EventWait::Until([&] { return form->btnUpgrade->isVisible(); }, 90000))
            throw Exception(QStringLiteral("the update page did not load"));
        return form;
    });
    shots.AddModal(QStringLiteral("update-cannot-connect"), [] {
        QApplication::setApplicationDisplayName(UpdaterApplicationTitle);
        MessageBoxShow(QStringLiteral("Cannot connect to server"), UpdaterApplicationTitle, mtError, {mbOK});
        QApplication::setApplicationDisplayName(QStringLiteral("Kivo Rizi"));
    });
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: xvfb-run -a kivo_shots <output folder> [name filter...]\n");
        return 2;
    }
    TestEnvironment::setUp();
    qputenv("KIVO_TEST_CAMERAS", "2");
    qunsetenv("KIVO_TEST_CAMERA_PATTERN");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    WebEngineApplicationPrepare();
    int failures = 0;
    {
        TApplicationExt application(argc, argv);
        gst_init(nullptr, nullptr);
        QApplication::setApplicationDisplayName(QStringLiteral("Kivo Rizi"));
        BoundsStoreRegister();
        SV_EmailRegister();
        SV_ResourcesRegister();
        SV_SplashRegister();
        MessageDialogPrompterInstall();
        WebEnginePageFactoryInstall();
        InitializationsProcess();
        // The main window must not start the updater.
        TSV_MainHooks::Get().updaterRun = [](bool, bool) {};
        ResourcesGet()->SkinApply();
        QStringList filters;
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
    return failures == 0 ? 0 : 1;
}
