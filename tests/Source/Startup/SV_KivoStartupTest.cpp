// Kivo as a user starts it: the program's own start-up with no seam replaced, offscreen, after a
// finished first run, with two test cameras.
#include "Source/Startup/SV_KivoStartup.h"

#include "Platform/Browser/WebEngine/WebEnginePage.h"
#include "Platform/Runtime/MallocArenas.h"
#include "Source/Base/SV_Logger.h"
#include "Source/Base/SV_ServiceURLs.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Base/SV_SettingsKeys.h"
#include "Source/Engine/SV_Camera.h"
#include "Source/Engine/SV_CameraCaptureManager.h"
#include "Source/Engine/SV_Cameras.h"
#include "Source/Engine/SV_Controller.h"
#include "Source/Engine/SV_IPCameraBase.h"
#include "Source/Engine/SV_IPCameras.h"
#include "Source/Engine/SV_SaveFailures.h"
#include "Source/Engine/SV_SnapshotLossLog.h"
#include "Source/Footage/SV_Archiver.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Footage/SV_Purger.h"
#include "Source/Forms/Cameras/SV_CameraThumbnails.h"
#include "Source/Forms/Cameras/SV_IPCameraAdd.h"
#include "Source/Forms/Cameras/SV_IPCameraAddressFrame.h"
#include "Source/Forms/Archive/SV_ArchiveGuard.h"
#include "Source/Forms/Archive/SV_CopyProgress.h"
#include "Source/Forms/Cameras/SV_VideoWindowCommon.h"
#include "Source/Forms/Dialogs/SV_WarningCommon.h"
#include "Source/Forms/Dialogs/SV_WarningSaveFailure.h"
#include "Source/Forms/Main/SV_Main.h"
#include "Source/Forms/Main/SV_MainRules.h"
#include "Source/Forms/Shared/SV_BarButton.h"
#include "tests/Source/Forms/ArchiveFixtures.h"
#include "tests/Source/Forms/ModalDialogDriver.h"
#include "tests/Source/Startup/StartedKivo.h"
#include "tests/support/EventWait.h"
#include "tests/support/FakeNetworkCamera.h"
#include "tests/support/FatStick.h"
#include "tests/support/FootageTree.h"
#include "tests/support/TemporaryNames.h"
#include "tests/support/TestChildProcess.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"
#include "tests/support/UserScript.h"
#include "tests/support/VisibleCommands.h"
#include "tests/support/XDesktop.h"
#include "xuLib/Common/DateTimeExt.h"
#include "xuLib/Common/Prompter.h"
#include "xuLib/GUI/Common/DialogsExt.h"
#include "xuLib/GUI/Common/FormsExt.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

bool SameTarget(const auto &inUse, const auto &real)
{
    return inUse && inUse.target_type() == real.target_type();
}

} // namespace

TEST(SV_KivoStartup, EveryCommandFollowsTheRulesAndEveryDialogOpensAndCancels)
{
    const StartedKivo kivo(2);
    const std::unique_ptr<TfrmSV_Main> &window = kivo.window;
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isVisible());

    // The program's own seams.
    const TSV_MainHooks &hooks = TSV_MainHooks::Get();
    const TSV_MainHooks real = TSV_MainHooks::Real();
    EXPECT_TRUE(SameTarget(hooks.captureStackPresent, real.captureStackPresent));
    EXPECT_TRUE(SameTarget(hooks.updaterRun, real.updaterRun));
    EXPECT_TRUE(SameTarget(hooks.trayIconMake, real.trayIconMake));
    EXPECT_TRUE(SameTarget(hooks.ipCameraAddShow, real.ipCameraAddShow));
    EXPECT_TRUE(SameTarget(hooks.urlOpen, real.urlOpen));
    EXPECT_NE(dynamic_cast<TMessageDialogPrompter *>(&PrompterGet()), nullptr);
    EXPECT_NE(dynamic_cast<TWebEnginePage *>(WebPageCreate().get()), nullptr);
    // The capture threads share a few malloc arenas.
    EXPECT_EQ(MallocArenasBoundGet(), MallocArenasMax);
    const TUpdaterRunFailureShow failureShow = UpdaterRunFailureShowSet({});
    UpdaterRunFailureShowSet(failureShow);
    ASSERT_NE(failureShow.target<void (*)(const QString &, const QString &)>(), nullptr);
    EXPECT_EQ(*failureShow.target<void (*)(const QString &, const QString &)>(), &UpdaterRunFailureBoxShow);
    // The updater is started from beside the program.
    EXPECT_EQ(UpdaterCommandLineBuild(QStringLiteral(KIVO_PROGRAM_FILE), false, false).value(0),
              QStringLiteral(KIVO_UPDATE_PROGRAM_FILE));

    // Both test cameras run, and one pane is the active one.
    ASSERT_TRUE(window->ControllerAssigned());
    TSV_Controller &controller = window->ControllerGet();
    ASSERT_TRUE(EventWait::Until([&] { return window->CapturingCameraCount() == 2; }, 60000));
    EXPECT_EQ(controller.CameraCountGet(), 2);
    ASSERT_TRUE(EventWait::Until([&] { return window->ActivePane() != nullptr; }, 30000));
    TfrSV_VideoWindowCommon &pane = *window->ActivePane();

    TSV_MainButtonsState state;
    state.previewPageActive = true;
    state.activePaneShown = true;
    state.controllerPresent = true;
    state.startedCameras = 2;
    state.cameraCount = 2;
    const TSV_MainButtonsEnabled rules = MainButtonsEnabled(state);
    // Commands the rules decide; the remote-access commands wait for an account, which a first
    // run has none of; every other command is on.
    const std::map<QString, bool> ruled{
        {"actArchive", rules.archive},           {"bbArchive", rules.archive},
        {"bbFullScreen", rules.fullScreen},      {"bbStartAll", rules.startAll},
        {"bbStopAll", rules.stopAll},            {"bbAdjustments", rules.cameraActions},
        {"bbConfigure", rules.cameraActions},    {"bbInfo", rules.cameraActions},
        {"bbMotion", rules.cameraActions},       {"bbPreview", rules.cameraActions},
        {"bbStartStop", rules.cameraActions},    {"bbSnapshot", rules.cameraActions},
        {"bbTimeTable", rules.cameraActions},    {"bbServerStart", false},
        {"bbServerStop", false},                 {"bbServerHomePage", false}};
    EXPECT_TRUE(EventWait::Until([&] { return window->bbStopAll->isEnabled() == rules.stopAll && window->bbStartAll->isEnabled() == rules.startAll; }));
    EXPECT_EQ(window->bsiCamera->menuAction()->isVisible(), rules.cameraMenu);

    std::map<QString, QAction *> commands;
    VisibleCommandsCollect(window->tbMainMenu->actions(), commands);
    VisibleCommandsCollect(window->tbMainToolbar->actions(), commands);
    VisibleCommandsCollect(pane.pmnVideo->actions(), commands);
    for (const QString name : {"bbIPCameraAdd", "bbSettings", "bbAbout", "bbExit", "bbPurgeNow", "bbServerConfigure",
                               "bbServerHomePage", "miConfigure", "miAdjustments", "miTimeTable", "miDelete"})
        EXPECT_TRUE(commands.count(name)) << name.toStdString();
    for (const auto &[name, action] : commands) {
        const auto rule = ruled.find(name);
        const bool expected = rule == ruled.end() ? true : rule->second;
        EXPECT_EQ(action->isEnabled(), expected) << name.toStdString() << " \"" << action->text().toStdString() << '"';
    }

    // Each command's dialog opens through the program's own road and is cancelled.
    struct TDialogCase
    {
        const char *command;
        const char *dialogClass;
    };
    const TDialogCase cases[] = {
        {"bbIPCameraAdd", "TfrmSV_IPCameraAdd"},
        {"bbArchive", "TfrmSV_ArchiveDialog"},
        {"bbSettings", "TfrmSV_SettingsFrm"},
        {"bbPLSettings", "TfrmSV_SettingsFrm"},
        {"bbAbout", "TfrmSV_About"},
        {"bbServerConfigure", "TfrmSV_AccountSetupForm"},
        {"bbPurgeNow", "TMessageForm"},
        {"miConfigure", "TfrmSV_CameraPropertiesDialog"},
        {"bbConfigure", "TfrmSV_CameraPropertiesDialog"},
        {"miAdjustments", "TfrmSV_CameraControlsDialog"},
        {"bbAdjustments", "TfrmSV_CameraControlsDialog"},
        {"miTimeTable", "TfrmSV_TimeTableDialog"},
        {"bbTimeTable", "TfrmSV_TimeTableDialog"},
        {"miDelete", "TMessageForm"},
    };
    for (const TDialogCase &dialogCase : cases) {
        SCOPED_TRACE(dialogCase.command);
        const auto found = commands.find(QString::fromLatin1(dialogCase.command));
        ASSERT_TRUE(found != commands.end());
        QString shown;
        {
            TModalDialogDriver driver({[&](QWidget *dialog) {
                shown = QString::fromLatin1(dialog->metaObject()->className());
                if (auto *box = qobject_cast<QDialog *>(dialog))
                    box->reject();
                else
                    dialog->close();
            }});
            found->second->trigger();
            EXPECT_TRUE(EventWait::Until([&] { return driver.ActionsLeft() == 0 && !QApplication::activeModalWidget(); }));
        }
        EXPECT_EQ(shown.toStdString(), dialogCase.dialogClass);
        EXPECT_TRUE(window->isVisible());
    }
    // Nothing was added or deleted.
    EXPECT_EQ(controller.CameraCountGet(), 2);

    // Exit never asks: the window closes.
    TModalDialogDriver noDialog;
    commands.at(QStringLiteral("bbExit"))->trigger();
    EXPECT_TRUE(EventWait::Until([&] { return !window->isVisible(); }));
}

namespace {

// Opens the menu through a context-menu event on the widget and clicks the item, as a user does.
void ContextMenuClick(QWidget *target, QMenu *menu, QAction *item)
{
    const QPoint position = target->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, position, target->mapToGlobal(position));
    QApplication::sendEvent(target, &event);
    ASSERT_TRUE(EventWait::Until([&] { return menu->isVisible(); }));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
}

} // namespace

// Each camera is deleted from its own pane's menu or from the camera list's menu: the command runs
// to its end before the pane, its menu and the item go.
TEST(SV_KivoCameraDelete, DeletingACameraFromItsPaneOrTheCameraListLeavesKivoRunningWithoutIt)
{
    FakeNetworkCamera networkA;
    FakeNetworkCamera networkB;
    const StartedKivo kivo(2);
    const std::unique_ptr<TfrmSV_Main> &window = kivo.window;
    ASSERT_NE(window, nullptr);
    TSV_Controller &controller = window->ControllerGet();
    ASSERT_TRUE(EventWait::Until([&] { return controller.CamerasGet().CountGet() == 2; }, 60000));

    // The network cameras come from the Camera menu's own dialog.
    for (const FakeNetworkCamera *camera : {&networkA, &networkB}) {
        TModalDialogDriver driver({[camera](QWidget *dialog) {
            auto *add = qobject_cast<TfrmSV_IPCameraAdd *>(dialog);
            ASSERT_NE(add, nullptr);
            add->frSV_IPCameraAddress->AddressSet(FakeNetworkCamera::host());
            add->frSV_IPCameraAddress->PortSet(camera->port());
            add->btnOk->click();
        }});
        window->bbIPCameraAdd->trigger();
        ASSERT_EQ(driver.ActionsLeft(), 0);
    }
    ASSERT_EQ(controller.IPCamerasGet().CountGet(), 2);

    enum TRoad { PaneMenu, CameraListMenu };
    struct TDeleteCase
    {
        const char *name;
        bool network;
        TRoad road;
    };
    const TDeleteCase cases[] = {
        {"USB camera, pane menu", false, PaneMenu},
        {"network camera, pane menu", true, PaneMenu},
        {"USB camera, camera list menu", false, CameraListMenu},
        {"network camera, camera list menu", true, CameraListMenu},
    };
    TfrSV_CameraThumbnails &page = *window->frSV_CameraThumbnails;
    for (const TDeleteCase &deleteCase : cases) {
        SCOPED_TRACE(deleteCase.name);
        TSV_Cameras &usb = controller.CamerasGet();
        TSV_IPCameras &network = controller.IPCamerasGet();
        ISV_CaptureCamera *camera = deleteCase.network ? static_cast<ISV_CaptureCamera *>(&network.ItemGet(0))
                                                       : static_cast<ISV_CaptureCamera *>(usb.ItemGet(0));
        const QString identifier = deleteCase.network ? network.ItemGet(0).CameraSettingsGet().Identifier()
                                                      : usb.ItemGet(0)->CameraSettingsGet().Identifier();
        const int usbBefore = usb.CountGet();
        const int networkBefore = network.CountGet();
        QPointer<TfrSV_VideoWindowCommon> pane = page.PaneFind(*camera);
        ASSERT_FALSE(pane.isNull());
        QString asked;
        {
            TModalDialogDriver driver({[&](QWidget *box) {
                asked = QString::fromLatin1(box->metaObject()->className());
                box->findChild<QPushButton *>(MsgDlgButtonName(mbYes))->click();
            }});
            if (deleteCase.road == PaneMenu) {
                ContextMenuClick(pane, pane->pmnVideo, pane->miDelete);
            } else {
                page.tvCamerasList->setCurrentItem(page.NodeFind(pane));
                ContextMenuClick(page.tvCamerasList->viewport(), page.pmnCameras, page.miDelete);
            }
            ASSERT_TRUE(EventWait::Until([&] { return driver.ActionsLeft() == 0 && pane.isNull(); }));
        }
        EXPECT_EQ(asked.toStdString(), "TMessageForm");
        EXPECT_EQ(usb.CountGet(), usbBefore - (deleteCase.network ? 0 : 1));
        EXPECT_EQ(network.CountGet(), networkBefore - (deleteCase.network ? 1 : 0));
        EXPECT_TRUE(TSV_Settings().CameraIsDeleted(identifier)) << identifier.toStdString();
        EXPECT_TRUE(window->isVisible());
    }

    // The Camera menu opens and runs with no camera left.
    TModalDialogDriver noDialog;
    window->bsiCamera->popup(window->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(EventWait::Until([&] { return window->bsiCamera->isVisible(); }));
    window->bsiCamera->hide();
    window->bbStartAll->trigger();
    EXPECT_EQ(controller.CameraCountGet(), 0);
    EXPECT_TRUE(window->isVisible());
}

// A queue with no room at all: every tick of a recording camera skips its snapshot. The pane says
// recording fails while it does, the first skip is logged at once, and the camera's stop from its
// pane logs the sum not logged yet, so that the camera's lines count every snapshot it skipped; a
// stopped camera is not failing.
TEST(SV_KivoSnapshotLosses, ACameraStoppedWithinTheMinuteLogsEverySnapshotItSkipped)
{
    TSV_Settings().WriteInteger(SV_General::Section, SV_General::SnapshotQueueCapacity, 0);
    const StartedKivo kivo(1);
    const std::unique_ptr<TfrmSV_Main> &window = kivo.window;
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(EventWait::Until([&] { return window->CapturingCameraCount() == 1; }, 60000));
    TSV_Camera &camera = *window->ControllerGet().CamerasGet().ItemGet(0);
    TfrSV_VideoWindowCommon *pane = window->frSV_CameraThumbnails->PaneFind(camera);
    ASSERT_NE(pane, nullptr);
    const TSV_SnapshotLossLog &losses = camera.ManagerGet().CaptureTimerGet().LossesGet();
    using TLoss = TSV_SnapshotLossLog::TLoss;
    ASSERT_TRUE(EventWait::Until([&] { return losses.CountGet(TLoss::QueueFull) >= 3 && pane->SaveFailingGet(); }, 60000));

    TModalDialogDriver noBox;
    ContextMenuClick(pane, pane->pmnVideo, pane->miRecStart);
    ASSERT_TRUE(EventWait::Until([&] { return window->CapturingCameraCount() == 0; }, 30000));
    const qint64 lost = losses.CountGet(TLoss::QueueFull) + losses.CountGet(TLoss::NoFreshFrame);
    // This run's lines: a USB camera's timer ticks on the main thread, whose id ends each line.
    const QRegularExpression line(QStringLiteral("Camera \"%1\": (\\d+) snapshot\\(s\\) not taken.* \\(%2\\)\\r?$")
                                      .arg(QRegularExpression::escape(camera.SettingsWrapperGet().NameShared()),
                                           QString::number(QCoreApplication::applicationPid())),
                                  QRegularExpression::MultilineOption);
    EXPECT_TRUE(LogWritesWait(60000));
    const QString log = QString::fromUtf8(FileRead(GlobalLogFileNameGet()));
    qint64 logged = 0;
    for (auto match = line.globalMatch(log); match.hasNext();)
        logged += match.next().captured(1).toLongLong();
    EXPECT_EQ(logged, lost) << log.toStdString();
    EXPECT_TRUE(EventWait::Until([&] { return !pane->SaveFailingGet(); }, 30000));
}

// The footage root goes while a camera records (a disk unplugged): the window's timer runs on, no
// box waits for the user, the save-failure sign shows and clears itself when the root is back.
TEST(SV_KivoFootageRootLoss, ARootThatGoesWhileRecordingShowsTheSaveFailureAndNoBox)
{
    const StartedKivo kivo(1);
    const std::unique_ptr<TfrmSV_Main> &window = kivo.window;
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(EventWait::Until([&] { return window->CapturingCameraCount() == 1; }, 60000));
    const QString root = window->Catalogue()->Root();
    ASSERT_TRUE(EventWait::Until([&] { return !QDir(root).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot); }, 60000));
    int ticks = 0;
    QObject::connect(window->tmrButtonsUpdate, &QTimer::timeout, window.get(), [&ticks] { ++ticks; });
    TSV_Controller &controller = window->ControllerGet();
    TfrSV_VideoWindowCommon *pane = window->frSV_CameraThumbnails->PaneFind(*controller.CamerasGet().ItemGet(0));
    ASSERT_NE(pane, nullptr);
    const auto warningShown = [&] {
        const auto *warning = window->findChild<TfrmSV_WarningSaveFailure *>();
        return warning && warning->isVisible();
    };

    // Any modal box fails the test and is closed.
    TModalDialogDriver noBox;
    const QString aside = root + QStringLiteral(".unplugged");
    ASSERT_TRUE(QDir().rename(root, aside));
    const int ticksAtLoss = ticks;
    ASSERT_TRUE(EventWait::Until([&] { return pane->SaveFailingGet() && warningShown(); }, 60000));
    EXPECT_TRUE(window->findChild<TfrmSV_WarningSaveFailure *>()->stxtCaption->text().contains(
        QStringLiteral("The footage folder \"%1\" does not exist").arg(root)));
    EXPECT_TRUE(EventWait::Until([&] { return ticks >= ticksAtLoss + 3; }, 30000));
    EXPECT_EQ(window->CapturingCameraCount(), 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(window->findChild<QWidget *>(QStringLiteral("TickFailureNotice")), nullptr);

    ASSERT_TRUE(QDir().rename(aside, root));
    EXPECT_TRUE(EventWait::Until([&] { return !pane->SaveFailingGet() && !warningShown(); }, 60000));
    EXPECT_EQ(window->CapturingCameraCount(), 1);
}

namespace {

// The pictures below the folder: named ones, and the hidden files that are not.
struct PicturesBelow
{
    int stored = 0;
    QStringList hidden;
    // Stored files that are no whole JPEG file (a placeholder among them).
    QStringList broken;
};

PicturesBelow PicturesIn(const QString &folder)
{
    PicturesBelow pictures;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        if (it.fileName().startsWith(u'.')) {
            pictures.hidden.append(path);
        } else if (path.endsWith(QLatin1String(".jpg"))) {
            ++pictures.stored;
            const QByteArray bytes = FileRead(path);
            if (!bytes.startsWith("\xff\xd8") || !bytes.contains("\xff\xd9"))
                pictures.broken.append(path);
        }
    }
    return pictures;
}

} // namespace

// A footage folder on a USB stick with FAT reached through FUSE, which has neither renames that
// never replace nor links: two test cameras record onto it, every save is stored whole, and after
// the close neither a temporary nor a placeholder stays there.
TEST(SV_KivoFuseDisk, TwoCamerasRecordOntoAFatStickThroughFuse)
{
    // Large enough for Kivo's free-space floor.
    const FatStick stick(512);
    if (!stick.Unavailable().isEmpty())
        GTEST_SKIP() << "no FUSE FAT stick: " << stick.Unavailable().toStdString();
    const QString root = stick.Root() + QStringLiteral("/Footage");
    ASSERT_TRUE(QDir().mkpath(root));
    constexpr int Wanted = 40;
    {
        // Four pictures a second from each camera.
        TSV_Settings settings;
        for (int i = 1; i <= 2; ++i) {
            const int number =
                settings.CameraIndexGet(QStringLiteral("kivo:test-camera:%1").arg(i), SV_Camera::TypeUSB, true);
            settings.CameraValueWrite(number, SV_Camera::Interval, QStringLiteral("250"));
        }
    }
    {
        const StartedKivo kivo(2, {}, root);
        const std::unique_ptr<TfrmSV_Main> &window = kivo.window;
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(EventWait::Until([&] { return window->CapturingCameraCount() == 2; }, 60000));
        EXPECT_TRUE(EventWait::Until([&] { return PicturesIn(root).stored >= Wanted; }, 120000))
            << PicturesIn(root).stored << " pictures stored; the log:\n"
            << QString::fromUtf8(FileRead(GlobalLogFileNameGet())).toStdString();
        EXPECT_EQ(window->ControllerGet().SaveFailuresGet().FailureCountGet(), 0)
            << QString::fromUtf8(FileRead(GlobalLogFileNameGet())).toStdString();
    }
    const PicturesBelow pictures = PicturesIn(root);
    EXPECT_GE(pictures.stored, Wanted);
    EXPECT_EQ(pictures.hidden, QStringList());
    EXPECT_EQ(pictures.broken, QStringList());
}

// The first start with one camera (no pane flags, no bounds stored yet): its live pane shows at
// once in the preview area, with the default pane flags.
TEST(SV_KivoStartup, TheFirstStartWithOneCameraShowsItsPane)
{
    const StartedKivo kivo(1);
    const std::unique_ptr<TfrmSV_Main> &window = kivo.window;
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->ControllerAssigned());
    TSV_Controller &controller = window->ControllerGet();
    ASSERT_TRUE(EventWait::Until([&] { return window->CapturingCameraCount() == 1; }, 60000));
    TfrSV_VideoWindowCommon *pane = window->frSV_CameraThumbnails->PaneFind(*controller.CamerasGet().ItemGet(0));
    ASSERT_NE(pane, nullptr);
    // Its picture's size at least, and in sight (the preview area may be lower than the pane).
    const auto shown = [&] {
        return pane->isVisible() && pane->width() >= 320 && pane->height() >= 240 && !pane->visibleRegion().isEmpty();
    };
    EXPECT_TRUE(EventWait::Until(shown, 30000))
        << "pane at " << pane->x() << "," << pane->y() << " " << pane->width() << "x" << pane->height() << ", visible part "
        << pane->visibleRegion().boundingRect().width() << "x" << pane->visibleRegion().boundingRect().height();
    EXPECT_EQ(pane->VWFlagsGet(), SV_Camera::VWFlagsDefault);
}

namespace {

// Every file below the folder with its bytes, by path relative to it.
QMap<QString, QByteArray> FilesBelow(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), FileRead(path));
    }
    return files;
}

} // namespace

// A manual-snapshots folder that a sync client shares: its hidden downloads and copies, in an album
// and deeper, and an earlier version's unmarked temporary stay byte for byte and by name at start,
// while what an ended run of Kivo left in an album is dealt with (a picture without the trailer the
// footage has is removed).
TEST(SV_KivoStartup, ForeignFilesInTheManualSnapshotsFolderStayAtStart)
{
    const QString snapshots = TestEnvironment::newFolder(QStringLiteral("Pictures"));
    const QByteArray jpeg = FootageTree::tinyJpeg();
    FileWrite(snapshots + QStringLiteral("/Trip/.beach.jpg.~3fa2b1c0"), jpeg);
    FileWrite(snapshots + QStringLiteral("/Trip/.dunes.jpg.~3fa2b1c1"), jpeg.left(jpeg.size() / 2));
    FileWrite(snapshots + QStringLiteral("/2024/Trip/.beach.jpg.~3fa2b1c0"), jpeg);
    FileWrite(snapshots + QStringLiteral("/Trip/.door.jpg.~k3x9"), jpeg);
    FileWrite(snapshots + QStringLiteral("/Trip/beach.jpg"), jpeg);
    const QMap<QString, QByteArray> foreign = FilesBelow(snapshots);
    const QString ended = snapshots + QStringLiteral("/Trip/") +
                          TemporaryNames::Of(QStringLiteral("door.jpg"), TemporaryNames::EndedEarlierBoot());
    FileWrite(ended, jpeg);

    const StartedKivo kivo(1, snapshots);
    ASSERT_NE(kivo.window, nullptr);
    const QString removed = QStringLiteral("WN: Removed 1 files that an interrupted save had left under temporary names");
    const auto logText = [] {
        LogWritesWait(60000);
        return QString::fromUtf8(FileRead(GlobalLogFileNameGet()));
    };
    ASSERT_TRUE(EventWait::Until([&] { return logText().contains(removed); }, 60000)) << logText().toStdString();
    EXPECT_FALSE(logText().contains(QStringLiteral("Recovered"))) << logText().toStdString();
    EXPECT_FALSE(QFile::exists(ended));
    EXPECT_EQ(FilesBelow(snapshots), foreign) << QStringList(FilesBelow(snapshots).keys()).join(u' ').toStdString();
}

namespace {

QWidget *NoFreeSpaceWarning()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("frmSV_WarningNoFreeSpace"))
            return widget;
    }
    return nullptr;
}

void FreeSpaceMinimumSet(TfrmSV_Main &window, int megabytes)
{
    TSV_Settings().WriteInteger(SV_Purge::Section, SV_Purge::DiskFreeSpaceMin, megabytes);
    TSV_Purger::Of(*window.Catalogue())->Load();
}

int JpegFilesBelow(const QString &root)
{
    int count = 0;
    for (QDirIterator it(root, {QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next())
        ++count;
    return count;
}


} // namespace

// Kivo hidden in the tray runs on, recording, whatever window shows there and closes: the free-space
// warning (Ok; the cameras it stopped record again once the space is back), a message box without
// an owner as purges, archives and the updater show them, the About box from the tray menu, and an
// archive's copy progress, which goes when the copy ends. Only the tray menu's Exit ends it.
TEST(SV_KivoTray, HiddenInTheTrayKivoOutlivesEveryWindowThatCloses)
{
    const StartedKivo kivo(2);
    ASSERT_NE(kivo.window, nullptr);
    TfrmSV_Main &window = *kivo.window;
    ASSERT_TRUE(window.pmnMain->actions().contains(window.actShow));
    ASSERT_TRUE(window.pmnMain->actions().contains(window.actAbout));
    ASSERT_TRUE(window.pmnMain->actions().contains(window.actExit));
    int ticks = 0;
    QObject::connect(window.tmrButtonsUpdate, &QTimer::timeout, &window, [&ticks] { ++ticks; });
    int ticksSeen = 0;
    int stored = 0;
    const auto runsOn = [&] { return ticks >= ticksSeen + 2 && !QApplication::activeModalWidget(); };
    const auto seen = [&] { ticksSeen = ticks; };
    ArchiveFootage footage(3);
    QPointer<TfrmSV_CopyProgress> copy;

    UserScript script({
        {"both cameras record", [&] { return window.CapturingCameraCount() == 2; }, [&] { window.actShow->trigger(); }},
        {"hidden in the tray", [&] { return !window.isVisible(); }, [&] { FreeSpaceMinimumSet(window, 1000000000); }},
        {"the free-space warning",
         [&] {
             const QWidget *warning = NoFreeSpaceWarning();
             return warning && warning->isVisible() && window.StartedCameraCount() == 0;
         },
         [&] { QTest::mouseClick(static_cast<TfrmSV_WarningCommon *>(NoFreeSpaceWarning())->btnOk, Qt::LeftButton); }},
        {"the warning gone", [&] { return !NoFreeSpaceWarning()->isVisible(); }, [&] { FreeSpaceMinimumSet(window, 0); }},
        {"both cameras record again", [&] { return window.CapturingCameraCount() == 2; },
         [&] {
             stored = JpegFilesBelow(window.Catalogue()->Root());
             seen();
         }},
        {"new pictures stored", [&] { return runsOn() && JpegFilesBelow(window.Catalogue()->Root()) > stored; },
         [&] { QTimer::singleShot(0, &window, [] { MessageDlgEx(QStringLiteral("Purge finished."), mtInformation, {mbOK}, 0); }); }},
        {"the message box", [&] { return ModalOf("TMessageForm") != nullptr; },
         [&] {
             ModalOf("TMessageForm")->findChild<QPushButton *>(MsgDlgButtonName(mbOK))->click();
             seen();
         }},
        {"runs on after the message box", runsOn, [&] { QTimer::singleShot(0, window.actAbout, &QAction::trigger); }},
        {"the About box", [&] { return ModalOf("TfrmSV_About") != nullptr; },
         [&] {
             ModalOf("TfrmSV_About")->close();
             seen();
         }},
        {"runs on after the About box", runsOn,
         [&] {
             auto archiver = std::make_unique<TSV_FolderArchiver>(std::make_shared<GatedCatalogue>(footage.tree.root()));
             archiver->DestinationFolder = TestEnvironment::newFolder(QStringLiteral("archive"));
             copy = new TfrmSV_CopyProgress(std::move(archiver), {});
             copy->Start();
         }},
        {"the copy ended", [&] { return copy.isNull(); }, seen},
        {"runs on after the copy", runsOn,
         [&] {
             EXPECT_FALSE(window.isVisible());
             EXPECT_EQ(window.CapturingCameraCount(), 2);
             window.actExit->trigger();
         }},
    });
    EXPECT_EQ(script.Run(), 0);
    EXPECT_EQ(script.Done(), script.Count()) << "Kivo ended before it was asked to";
}

// The tray menu's Exit ends Kivo hidden in the tray as File > Exit does: at once and without a
// question, also where closing the window asks first.
TEST(SV_KivoTray, TheTraysExitEndsKivoHiddenInTheTrayWithoutAQuestion)
{
    for (const bool confirmExit : {false, true}) {
        SCOPED_TRACE(confirmExit ? "ask before exit" : "no question before exit");
        const StartedKivo kivo(2);
        ASSERT_NE(kivo.window, nullptr);
        TfrmSV_Main &window = *kivo.window;
        window.AppFlagSet(afConfirmExit, confirmExit);
        std::optional<TModalDialogDriver> noQuestion;
        UserScript script({
            {"both cameras record", [&] { return window.CapturingCameraCount() == 2; }, [&] { window.actShow->trigger(); }},
            {"hidden in the tray", [&] { return !window.isVisible(); },
             [&] {
                 noQuestion.emplace();
                 window.actExit->trigger();
             }},
        });
        EXPECT_EQ(script.Run(), 0);
        EXPECT_EQ(script.Done(), script.Count());
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(window.AppFlagGet(afConfirmExit), confirmExit);
    }
}

// The tray menu's Exit while an archive runs and the window is hidden: the archive's own question
// shows on the screen without the window; No keeps Kivo recording and the archive running, Yes ends
// both.
TEST(SV_KivoTray, TheTraysExitDuringAnArchiveAsksOnScreenAndNoKeepsKivoRunning)
{
    const StartedKivo kivo(2);
    ASSERT_NE(kivo.window, nullptr);
    TfrmSV_Main &window = *kivo.window;
    int ticks = 0;
    QObject::connect(window.tmrButtonsUpdate, &QTimer::timeout, &window, [&ticks] { ++ticks; });
    int ticksSeen = 0;
    ArchiveFootage footage(3);
    const auto catalogue = std::make_shared<GatedCatalogue>(footage.tree.root());
    // The copy holds after its first file until the gate opens.
    catalogue->open = false;
    QPointer<TfrmSV_CopyProgress> copy;
    const auto question = []() -> QWidget * {
        QWidget *box = ModalOf("TMessageForm");
        if (!box)
            return nullptr;
        for (const QLabel *label : box->findChildren<QLabel *>()) {
            if (label->text() == ArchiveCopyCancelQuestion)
                return box;
        }
        return nullptr;
    };
    const auto answer = [&](TMsgDlgBtn button) {
        question()->findChild<QPushButton *>(MsgDlgButtonName(button))->click();
    };

    UserScript script({
        {"both cameras record", [&] { return window.CapturingCameraCount() == 2; },
         [&] {
             window.actShow->trigger();
             auto archiver = std::make_unique<TSV_FolderArchiver>(catalogue);
             archiver->DestinationFolder = TestEnvironment::newFolder(QStringLiteral("archive"));
             copy = new TfrmSV_CopyProgress(std::move(archiver), {});
             copy->Start();
         }},
        {"the copy under way, the window hidden", [&] { return catalogue->handedOut.load() == 1 && !window.isVisible(); },
         [&] { QTimer::singleShot(0, window.actExit, &QAction::trigger); }},
        {"the archive's question", [&] { return question() != nullptr; },
         [&] {
             EXPECT_FALSE(window.isVisible());
             answer(mbNo);
             ticksSeen = ticks;
         }},
        {"Kivo runs on", [&] { return ticks >= ticksSeen + 2 && !QApplication::activeModalWidget(); },
         [&] {
             EXPECT_FALSE(copy.isNull());
             EXPECT_TRUE(ArchiveRunning());
             EXPECT_EQ(window.CapturingCameraCount(), 2);
             QTimer::singleShot(0, window.actExit, &QAction::trigger);
         }},
        {"the archive's question again", [&] { return question() != nullptr; },
         [&] {
             catalogue->open = true;
             answer(mbYes);
         }},
    });
    EXPECT_EQ(script.Run(), 0);
    EXPECT_EQ(script.Done(), script.Count());
    EXPECT_TRUE(copy.isNull());
    EXPECT_FALSE(ArchiveRunning());
}

namespace {

// Kivo on the desktop of the parent test (DISPLAY), in the parent's settings, as a user runs it:
// "minimise tray" or "minimise taskbar" waits until the window shows as the window manager placed
// it, minimises it and waits until it is in the tray or iconic with a task-bar button; "look" waits
// until the window manager has placed the window and replies what shows ("wm=<WM_STATE>
// minimised=<0|1> maximised=<0|1> item=<the tray menu's show item>"). Each then ends Kivo with the
// tray menu's Exit.
QString KivoOnTheDesktop(const QStringList &words)
{
    const QString display = qEnvironmentVariable("DISPLAY");
    const StartedKivo kivo(0);
    if (!kivo.window)
        return QStringLiteral("not started");
    TfrmSV_Main &window = *kivo.window;
    const quint32 id = quint32(window.winId());
    const auto placed = [&] { return XDesktop::WindowManagerState(display, id); };
    // The window manager has placed the window (normal or iconic) and the window has taken the
    // window manager's last word on both states: the window manager may pass a window through
    // other states as it places it.
    const auto settled = [&] {
        const int state = placed();
        return (state == 1 || state == 3) && (state == 3) == window.isMinimized() &&
               XDesktop::WindowManagerMaximized(display, id) == window.isMaximized();
    };
    const auto trayExit = [&] {
        EXPECT_TRUE(window.pmnMain->actions().contains(window.actExit));
        QTimer::singleShot(0, window.actExit, &QAction::trigger);
    };
    QString reply;
    QList<UserScript::TStep> steps;
    const bool intoTray = words.value(1) == QLatin1String("tray");
    if (words.value(0) == QLatin1String("minimise")) {
        steps = {
            {"shown", [&] { return settled() && placed() == 1 && window.isVisible(); },
             [&] { window.showMinimized(); }},
            {intoTray ? "in the tray" : "iconic with a task-bar button",
             [&] { return intoTray ? !window.isVisible() : placed() == 3 && window.isVisible() && window.isMinimized(); },
             [&] {
                 reply = QStringLiteral("minimised");
                 trayExit();
             }},
        };
    } else {
        steps = {
            {"placed by the window manager", settled,
             [&] {
                 reply = QStringLiteral("wm=%1 minimised=%2 maximised=%3")
                             .arg(placed())
                             .arg(int(window.isMinimized()))
                             .arg(int(window.isMaximized()));
                 window.pmnMain->popup(QPoint(20, 20));
             }},
            {"the tray menu", [&] { return window.pmnMain->isVisible(); },
             [&] {
                 reply += QStringLiteral(" item=") + window.actShow->text();
                 window.pmnMain->hide();
                 trayExit();
             }},
        };
    }
    UserScript script(steps);
    EXPECT_EQ(script.Run(), 0);
    EXPECT_EQ(script.Done(), script.Count());
    return reply;
}

} // namespace

TEST(SV_KivoTray, DISABLED_RunsOnTheDesktopOfItsParent)
{
    if (!TestChild::AdoptParentSettings())
        GTEST_SKIP() << "runs only as a helper process";
    TestChild::Serve(KivoOnTheDesktop);
}

// On a desktop with a window manager and a tray: Kivo minimised into the tray and ended there
// with the tray's Exit starts shown again, as it was shown (maximised, as a first start shows it),
// and its tray menu offers to hide it; minimised without the tray it starts minimised, and the
// menu offers to open it.
TEST(SV_KivoTray, EndedInTheTrayKivoStartsAsItWasShownAndMinimisedWithoutTheTrayItStartsMinimised)
{
    XDesktop desktop;
    if (!desktop.Unavailable().isEmpty())
        GTEST_SKIP() << desktop.Unavailable().toStdString();
    const ScopedEnvironment platform("QT_QPA_PLATFORM", QByteArray("xcb"));
    const ScopedEnvironment display("DISPLAY", desktop.Display().toLocal8Bit());
    const struct
    {
        const char *label;
        bool trayFlag;
        QString next;
    } cases[] = {
        {"into the tray", true, "wm=1 minimised=0 maximised=1 item=&Hide Kivo Rizi"},
        {"with a task-bar button", false, "wm=3 minimised=1 maximised=0 item=&Open Kivo Rizi"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        TSV_Settings settings;
        settings.EraseSection(SV_Bounds::Section);
        const int flags = AppFlagsRead(settings);
        AppFlagsWrite(settings, c.trayFlag ? flags | afSysTrayMinimize : flags & ~afSysTrayMinimize);
        {
            TestChildProcess first(QStringLiteral("SV_KivoTray.DISABLED_RunsOnTheDesktopOfItsParent"));
            EXPECT_EQ(first.Request({QStringLiteral("minimise"), c.trayFlag ? QStringLiteral("tray") : QStringLiteral("taskbar")}),
                      "minimised");
            EXPECT_EQ(first.Finish(), 0);
        }
        TestChildProcess next(QStringLiteral("SV_KivoTray.DISABLED_RunsOnTheDesktopOfItsParent"));
        EXPECT_EQ(next.Request({QStringLiteral("look")}).toStdString(), c.next.toStdString());
        EXPECT_EQ(next.Finish(), 0);
    }
}
