// Screenshots of the main window for a developer to look at: two recording test cameras on the
// Preview/Capture page, their footage on the Camera Logs page, and the tray menu (the tray is a
// stand-in, its menu popped up where a tray would put it).
//
//   xvfb-run -a -s '-screen 0 1280x1024x24' build/test/tests/main_shots <folder>

#include "Source/Base/SV_Logger.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Forms/SV_Main.h"
#include "Source/Forms/SV_Resources.h"
#include "Source/Forms/SV_Splash.h"
#include "Source/Forms/SV_WarningNoFreeSpace.h"
#include "tests/shots/ShotFootage.h"
#include "tests/support/FakeTrayIcon.h"
#include "xuLib/Common/InitializationsExt.h"
#include "xuLib/GUI/Common/BoundsStore.h"
#include "xuLib/GUI/Common/FormsExt.h"

#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

// Waits the given milliseconds while still processing Qt events, so timers, camera threads'
// signals and repaints run during the pause.
void Settle(int ms)
{
    QTest::qWait(ms);
}

} // namespace

int main(int argc, char **argv)
{
    // The temporary folder and everything in it are deleted when main returns, so the footage,
    // snapshots and runtime folder below never outlive the run.
    QTemporaryDir sandbox;
    ShotFootage::SandboxEnter(sandbox.path());
    QDir().mkpath(sandbox.path() + QStringLiteral("/run"));
    // Owner-only access is set on the runtime folder before it is exported as XDG_RUNTIME_DIR.
    QFile::setPermissions(sandbox.path() + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", (sandbox.path() + QStringLiteral("/run")).toLocal8Bit());
    // Set before the application object exists; the wait below expects the same count of two
    // capturing cameras.
    qputenv("KIVO_TEST_CAMERAS", "2");
    TApplicationExt application(argc, argv);
    // Without an argument, shots go to a "shots" folder under the current directory.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("shots");
    QDir().mkpath(out);

    BoundsStoreRegister();
    SV_LoggerRegister();
    SV_ResourcesRegister();
    SV_SplashRegister();
    SV_WarningNoFreeSpaceRegister();
    InitializationsProcess();
    {
        // Kept in its own scope so this settings object is gone before the main window is created.
        TSV_Settings settings;
        QDir().mkpath(sandbox.path() + QStringLiteral("/footage"));
        QDir().mkpath(sandbox.path() + QStringLiteral("/snapshots"));
        settings.WriteString(SV_Catalogue::Section, SV_Catalogue::Root, sandbox.path() + QStringLiteral("/footage"));
        settings.WriteString(SV_Catalogue::Section, SV_Catalogue::Snapshots, sandbox.path() + QStringLiteral("/snapshots"));
    }
    TSV_MainHooks &hooks = TSV_MainHooks::Get();
    // The updater hook is replaced with one that does nothing.
    hooks.updaterRun = [](bool, bool) {};
    hooks.trayIconMake = [](QObject *) { return std::unique_ptr<ISV_TrayIcon>(std::make_unique<TFakeTrayIcon>()); };

    int result = 0;
    {
        const auto frmSV_Main = TfrmSV_MainCommon::Create<TfrmSV_Main>();
        // No window manager maximises it here.
        frmSV_Main->setWindowState(Qt::WindowNoState);
        // The 1280 by 1000 geometry fits inside the 1280x1024 screen given to xvfb-run.
        frmSV_Main->setGeometry(0, 0, 1280, 1000);
        frmSV_Main->show();
        const auto shot = [&](QWidget *widget, const char *name) {
            const QString file = out + u'/' + QString::fromLatin1(name) + QStringLiteral(".png");
            widget->grab().save(file);
            std::printf("%s\n", qPrintable(file));
        };
        // Polls at most 100 times at 100 ms, so about ten seconds, for both cameras to be
        // capturing.
        for (int i = 0; i < 100 && frmSV_Main->CapturingCameraCount() < 2; ++i)
            Settle(100);
        // A failure only sets the exit code; the screenshots are still taken.
        if (frmSV_Main->CapturingCameraCount() < 2) {
            std::fprintf(stderr, "the test cameras do not record\n");
            result = 1;
        }
        // Some footage for the logs page, and the blinking indicator caught while on.
        Settle(4000);
        const QLabel *indicator = frmSV_Main->stbMain->findChild<QLabel *>(QStringLiteral("stbMainPanel4"));
        // Waits at most 30 times 50 ms for the indicator text to be non-empty; a missing label
        // skips the wait.
        for (int i = 0; i < 30 && indicator && indicator->text().isEmpty(); ++i)
            Settle(50);
        shot(frmSV_Main.get(), "01-preview-capture");

        frmSV_Main->pcMain->setCurrentWidget(frmSV_Main->tsMain_CameraLogs);
        Settle(1500);
        shot(frmSV_Main.get(), "02-camera-logs");
        frmSV_Main->pcMain->setCurrentWidget(frmSV_Main->tsMain_PreviewCapture);
        Settle(500);

        frmSV_Main->pmnMain->popup(QPoint(900, 600));
        Settle(300);
        frmSV_Main->pmnMain->setActiveAction(frmSV_Main->miCameras);
        // The Cameras submenu opens at the main menu's right edge, level with the top of the
        // Cameras item.
        frmSV_Main->miCameras->menu()->popup(frmSV_Main->pmnMain->geometry().topRight() +
                                             QPoint(0, frmSV_Main->pmnMain->actionGeometry(frmSV_Main->miCameras).top()));
        Settle(500);
        const QString file = out + QStringLiteral("/03-tray-menu.png");
        // Grabs the whole screen, then keeps the 680 by 450 area from (600, 350), which holds the
        // menu popped up at (900, 600) and its submenu.
        QGuiApplication::primaryScreen()->grabWindow(0).copy(600, 350, 680, 450).save(file);
        std::printf("%s\n", qPrintable(file));
        frmSV_Main->miCameras->menu()->hide();
        frmSV_Main->pmnMain->hide();
    }
    // Runs after the inner block, so the main window is already destroyed.
    FinalizationsProcess();
    return result;
}
