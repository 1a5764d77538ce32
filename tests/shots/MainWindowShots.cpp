// Screenshots of the main window for a developer to look at: no remote-access account (the
// dashboard's "Account not setup" link) while a manual purge of a large out-of-date footage tree
// is deleting, and the window once the purge has ended.
//
//   xvfb-run -a -s '-screen 0 1280x1024x24' build/test/tests/main_window_shots <folder>

#include "Source/Base/SV_Settings.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Footage/SV_Purger.h"
#include "Source/Forms/SV_Main.h"
#include "Source/Forms/SV_PurgePanel.h"
#include "Source/Forms/SV_Resources.h"
#include "Source/Forms/SV_Splash.h"
#include "tests/support/FakeTrayIcon.h"
#include "tests/support/FootageTree.h"
#include "xuLib/Common/InitializationsExt.h"
#include "xuLib/GUI/Common/BoundsStore.h"
#include "xuLib/GUI/Common/FormsExt.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

// Runs pending events five times with a 20 ms wait after each, about 100 ms in all, so that
// layouts and paints reach the window before it is grabbed.
void Settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(20);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The sandbox lives until main returns, so the settings and footage written under it last
    // through both shots and are removed only at the end.
    QTemporaryDir sandbox;
    // HOME and the XDG folders are pointed into the sandbox before the application object exists,
    // so whatever the program reads or writes there stays inside the sandbox.
    qputenv("HOME", sandbox.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (sandbox.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (sandbox.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (sandbox.path() + QStringLiteral("/cache")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (sandbox.path() + QStringLiteral("/run")).toLocal8Bit());
    // Only the runtime folder is created here; the config, data and cache folders are left for
    // whoever writes into them.
    QDir().mkpath(sandbox.path() + QStringLiteral("/run"));
    TApplicationExt application(argc, argv);
    // The first argument names the folder for the PNGs; without one they go to "shots" under the
    // working directory.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("shots");
    QDir().mkpath(out);

    // Forty days of footage, all of it out of date on the purger's day.
    FootageTree tree(sandbox.path() + QStringLiteral("/footage"));
    // The purger's clock below counts from this day, not the fill loop, which builds its own times
    // from the same date.
    const QDate first(2024, 1, 1);
    // Each of the forty days gets footage of cameras 1 and 2 from 08:00 to 08:19.
    for (int day = 0; day < 40; ++day)
        tree.fill({1, 2}, FootageTree::at(2024, 1, 1).addDays(day).addSecs(8 * 3600),
                  FootageTree::at(2024, 1, 1).addDays(day).addSecs(8 * 3600 + 19 * 60), 60000);
    QDir().mkpath(sandbox.path() + QStringLiteral("/snapshots"));
    {
        // The settings object lives only in this block, so the catalogue root and snapshots folder
        // are written to the sandboxed settings before any form is created.
        TSV_Settings settings;
        settings.WriteString(SV_Catalogue::Section, SV_Catalogue::Root, tree.root());
        settings.WriteString(SV_Catalogue::Section, SV_Catalogue::Snapshots, sandbox.path() + QStringLiteral("/snapshots"));
    }

    // The registrations come before InitializationsProcess, and the hooks are set before the main
    // window is created.
    BoundsStoreRegister();
    SV_ResourcesRegister();
    SV_SplashRegister();
    InitializationsProcess();
    TSV_MainHooks &hooks = TSV_MainHooks::Get();
    // The capture stack always reads as present, the updater hook does nothing, and each tray icon
    // asked for is a fake one.
    hooks.captureStackPresent = [] { return true; };
    hooks.updaterRun = [](bool, bool) {};
    hooks.trayIconMake = [](QObject *) { return std::unique_ptr<ISV_TrayIcon>(std::make_unique<TFakeTrayIcon>()); };

    int result = 0;
    {
        // The window lives in its own block so that it is destroyed before FinalizationsProcess
        // runs.
        const auto frmSV_Main = TfrmSV_MainCommon::Create<TfrmSV_Main>();
        // Leaving any maximised state and resizing gives both pictures the same 1200x860 size.
        frmSV_Main->setWindowState(Qt::WindowNoState);
        frmSV_Main->resize(1200, 860);
        frmSV_Main->show();
        Settle();

        TSV_Purger &purger = *TSV_Purger::Of(*frmSV_Main->Catalogue());
        purger.ConfirmSet(false);
        purger.IntervalSet(2, cpiuWeek, true);
        frmSV_Main->pnlPurge->PurgeIntervalShow();
        // The clock reads noon 200 days after the first day of footage, so every day in the tree
        // is older than the interval set above.
        purger.ClockSet([first] { return QDateTime(first.addDays(200), QTime(12, 0)); });
        purger.Run(true);
        const TSV_PurgePanelState &state = frmSV_Main->pnlPurge->State();
        QElapsedTimer waited;
        waited.start();
        bool shot = false;
        // Waits up to ten minutes for the purge, handling events 5 ms at a time so the panel keeps
        // updating; the one mid-run picture is taken once progress reaches a third of its maximum,
        // for example at 40 of 120, and the maximum must be above zero first.
        while (purger.Running() && waited.elapsed() < 600000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (!shot && state.ProgressMaximum() > 0 && state.ProgressPosition() >= state.ProgressMaximum() / 3) {
                frmSV_Main->grab().save(out + QStringLiteral("/main-purging.png"));
                shot = true;
            }
        }
        // Lets the panel show its ended state before the second picture.
        Settle();
        frmSV_Main->grab().save(out + QStringLiteral("/main-purged.png"));
        // A purge that ends before the loop sees a third of its progress leaves no mid-run
        // picture, and the program then returns 1.
        if (!shot) {
            std::fprintf(stderr, "the purge ended before a shot of it\n");
            result = 1;
        }
    }
    FinalizationsProcess();
    return result;
}
