// Screenshots of the player's window on a folder archive (not a test): cameras 1 and 7 over two
// days with motion logs, the description naming camera 1 only; the browser on a day and a frame,
// and the player's settings dialog. Run under xvfb-run: player_shots <folder for the PNGs>.

#include "Player/SVP_Main.h"
#include "Source/Forms/SV_CameraLogs.h"
#include "Source/Forms/SV_CameraLogsModel.h"
#include "tests/shots/ShotFootage.h"
#include "xuLib/Common/InitializationsExt.h"
#include "xuLib/GUI/Common/BoundsStore.h"
#include "xuLib/GUI/Common/FormsExt.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace ShotFootage;

int main(int argc, char **argv)
{
    QTemporaryDir sandbox;
    // The sandbox, including a private runtime folder, is entered before the application object
    // exists.
    SandboxEnter(sandbox.path(), true);
    TApplicationExt application(argc, argv);
    BoundsStoreRegister();
    InitializationsProcess();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("shots");
    QDir().mkpath(out);

    const QString archive = sandbox.path() + QStringLiteral("/archive");
    FootageTree tree(archive);
    const QDate day1(2024, 3, 12);
    const QDate day2(2024, 3, 13);
    // A picture every 10 seconds gives each camera 60 pictures on the first day (08:00 to
    // 08:09:50) and 30 on the second (09:00 to 09:04:50).
    Fill(tree, {1, 7}, QDateTime(day1, QTime(8, 0)), QDateTime(day1, QTime(8, 9, 50)), 10);
    Fill(tree, {1, 7}, QDateTime(day2, QTime(9, 0)), QDateTime(day2, QTime(9, 4, 50)), 10);
    for (const int camera : {1, 7}) {
        // Each motion log covers the same stretch as that day's pictures, ending at 08:10 and
        // 09:05.
        MotionLog(tree, camera, day1, {{QTime(8, 0), QTime(8, 10)}});
        MotionLog(tree, camera, day2, {{QTime(9, 0), QTime(9, 5)}});
    }
    QFile description(archive + QStringLiteral("/sorvoarc.ini"));
    description.open(QIODevice::WriteOnly);
    description.write("[Cameras]\r\n0001=Porch\r\n\r\n\r\n[Catalogue]\r\nRoot=.");
    description.close();

    // The archive folder is the second argument; the first is left empty.
    auto player = TfrmSV_MainCommon::Create<TfrmSVP_Main>(QString(), archive);
    player->setWindowState(Qt::WindowNoState);
    player->resize(1280, 900);
    player->show();
    // Each shot settles the widgets first, then saves the PNG and prints its path, so the caller
    // can collect the files.
    const auto shot = [&](QWidget *widget, const char *name) {
        Settle();
        const QString file = out + u'/' + QString::fromLatin1(name) + QStringLiteral(".png");
        widget->grab().save(file);
        std::printf("%s\n", qPrintable(file));
    };
    // The first picture waits a second and a half, longer than Settle, so the player can load the
    // archive.
    QTest::qWait(1500);
    shot(player.get(), "01-player-start");

    // Moves the browser to 08:05 on the first day, inside both the footage and the motion log.
    player->CameraLogs->Model().DateTimeShow(DateTimeEncode(day1, QTime(8, 5)));
    shot(player.get(), "02-player-day-frame-motion-graph");

    // The timer is armed before SettingsEdit, so its callback runs 500 ms later from whatever
    // event loop is then running; when a modal dialog is active it is photographed and rejected.
    QTimer::singleShot(500, [&] {
        if (QWidget *dialog = QApplication::activeModalWidget()) {
            shot(dialog, "03-player-settings");
            qobject_cast<QDialog *>(dialog)->reject();
        }
    });
    player->SettingsEdit();

    // The player is destroyed before FinalizationsProcess runs.
    player.reset();
    FinalizationsProcess();
    return 0;
}
