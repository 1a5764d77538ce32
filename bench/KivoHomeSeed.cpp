#include "Source/Base/SV_Settings.h"
#include "Source/Engine/SV_CameraCaptureManager.h"
#include "Source/Engine/SV_IPCameras.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Forms/Shared/SV_MainCommon.h"
#include "bench/BenchSupport.h"
#include "xuLib/Common/DateTimeExt.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <cstring>

// Prepares the home folder of a whole-program benchmark, so that Kivo started there as a user
// starts it asks nothing and records at once: the footage folders, an update check done just now,
// the cameras, each storing one picture a second unless told, and the media framework's registry.
//
//   KivoHomeSeed <home> test-cameras <N> [ms]   N test cameras, a picture every ms milliseconds
//                                                (KIVO_TEST_CAMERAS=N must be set for the run as well)
//   KivoHomeSeed <home> network-camera <host:port>[,<host:port>...] [tray]   network cameras, one
//                                                per address; with "tray", minimising hides the
//                                                window to the tray
//
// The home stands for HOME and every XDG folder of the run (PrivateHomeUse); the footage root is
// <home>/footage.
int main(int argc, char **argv)
{
    const bool network = argc >= 3 && QByteArray(argv[2]) == "network-camera";
    const bool tray = network && argc == 5 && std::strcmp(argv[4], "tray") == 0;
    if (argc != 4 && !(argc == 5 && (tray || QByteArray(argv[2]) == "test-cameras"))) {
        std::fprintf(stderr, "usage: %s <home> test-cameras <N> [ms] | network-camera <host:port>[,...] [tray]\n", argv[0]);
        return 2;
    }
    const QString home = QString::fromLocal8Bit(argv[1]);
    const QString kind = QString::fromLocal8Bit(argv[2]);
    const QString value = QString::fromLocal8Bit(argv[3]);
    PrivateHomeUse(home);
    QCoreApplication app(argc, argv);
    // The media framework's registry, as a user's machine has it after the first run.
    gst_init(nullptr, nullptr);
    const QString root = home + QStringLiteral("/footage");
    const QString snapshots = home + QStringLiteral("/snapshots");
    QDir().mkpath(root);
    QDir().mkpath(snapshots);
    TSV_Settings settings;
    settings.WriteString(SV_Catalogue::Section, SV_Catalogue::Snapshots, snapshots);
    settings.WriteDateTime(SV_Upgrade::Section, SV_Upgrade::LastUpgradeCheck, DateTimeNow());
    if (tray)
        AppFlagsWrite(settings, SV_General::AppFlagsDefault | afSysTrayMinimize);
    if (kind == QLatin1String("test-cameras")) {
        TestCamerasStore(settings, root, value.toInt(), argc == 5 ? QString::fromLocal8Bit(argv[4]) : QStringLiteral("1000"));
        return 0;
    }
    if (kind != QLatin1String("network-camera") || !value.contains(u':')) {
        std::fprintf(stderr, "unknown camera kind or address: %s %s\n", argv[2], argv[3]);
        return 2;
    }
    settings.WriteString(SV_Catalogue::Section, SV_Catalogue::Root, root);
    TSV_IPCameras cameras(settings);
    for (const QString &address : value.split(u',')) {
        TSV_IPCameraBase *camera = cameras.Add(address.section(u':', 0, 0), address.section(u':', 1).toInt(), {}, {}).Camera;
        if (!camera) {
            std::fprintf(stderr, "the network camera at %s was refused\n", qPrintable(address));
            return 1;
        }
        camera->CaptureManagerGet().CaptureTimerGet().IntervalSet(0, 1000);
    }
    return 0;
}
