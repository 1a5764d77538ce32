// Screenshots of the player's window on a folder archive (not a test): three cameras over two days,
// the description naming two of them. Run under xvfb-run: player_shots <folder for the PNGs>.

#include "Player/SVP_Main.h"
#include "Source/Base/SV_SettingsKeys.h"
#include "Source/Forms/SV_CameraLogs.h"
#include "tests/support/FootageTree.h"
#include "xuLib/Common/InitializationsExt.h"
#include "xuLib/GUI/Common/BoundsStore.h"
#include "xuLib/GUI/Common/FormsExt.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

int main(int argc, char **argv)
{
    QTemporaryDir sandbox;
    qputenv("HOME", sandbox.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (sandbox.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (sandbox.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (sandbox.path() + QStringLiteral("/cache")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (sandbox.path() + QStringLiteral("/run")).toLocal8Bit());
    QDir().mkpath(sandbox.path() + QStringLiteral("/run"));
    QFile::setPermissions(sandbox.path() + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    TApplicationExt application(argc, argv);
    BoundsStoreRegister();
    InitializationsProcess();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("shots");
    QDir().mkpath(out);

    const QString archive = sandbox.path() + QStringLiteral("/archive");
    FootageTree tree(archive);
    const QDate day1(2024, 3, 12);
    const QDate day2(2024, 3, 13);
    tree.fill({1, 2, 7}, QDateTime(day1, QTime(8, 0)), QDateTime(day1, QTime(8, 9, 50)), 10000);
    tree.fill({1, 2, 7}, QDateTime(day2, QTime(9, 0)), QDateTime(day2, QTime(9, 4, 50)), 10000);
    QFile description(archive + QStringLiteral("/sorvoarc.ini"));
    description.open(QIODevice::WriteOnly);
    description.write("[Cameras]\r\n0001=Porch\r\n0002=Garage gate\r\n\r\n\r\n[Catalogue]\r\nRoot=.");
    description.close();

    auto player = TfrmSV_MainCommon::Create<TfrmSVP_Main>(QString(), archive);
    player->setWindowState(Qt::WindowNoState);
    player->resize(1280, 900);
    player->show();
    QTest::qWait(1500);
    player->grab().save(out + QStringLiteral("/01-player-start.png"));
    player.reset();
    FinalizationsProcess();
    return 0;
}
