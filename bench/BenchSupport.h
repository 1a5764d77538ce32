#pragma once

// Helpers shared by the benchmarks that run the engine on the main thread's event loop.

#include "Platform/Runtime/MallocArenas.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Engine/SV_Camera.h"
#include "Source/Footage/SV_Catalogue.h"

#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <QByteArray>
#include <QEventLoop>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>

// Nanoseconds the thread has run, from the scheduler's own account.
inline qint64 ThreadCpuNs(int tid)
{
    QFile file(QStringLiteral("/proc/self/task/%1/schedstat").arg(tid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().split(' ').value(0).toLongLong();
}

// The system's load average over the last minute, or -1 when it cannot be read.
inline double LoadAverage()
{
    double load = 0;
    return ::getloadavg(&load, 1) == 1 ? load : -1;
}

// Runs the event loop for that long.
inline void Serve(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Stores a footage root and that many 640 x 480 test cameras, each with the given recording
// interval, and has the next device scan offer them.
inline void TestCamerasStore(TSV_Settings &settings, const QString &root, int cameras, const QString &intervalMs)
{
    qputenv("KIVO_TEST_CAMERAS", QByteArray::number(cameras));
    settings.WriteString(SV_Catalogue::Section, SV_Catalogue::Root, root);
    for (int i = 1; i <= cameras; ++i) {
        const int number = settings.CameraIndexGet(QStringLiteral("kivo:test-camera:%1").arg(i), SV_Camera::TypeUSB, true);
        settings.CameraValueWrite(number, SV_Camera::Resolution, QString::number(640 | (480 << 16)));
        settings.CameraValueWrite(number, SV_Camera::Interval, intervalMs);
    }
}

// Points the settings store, the log and GStreamer's registry of the run at a folder of its own.
inline void PrivateHomeUse(const QString &folder)
{
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        qputenv(name, folder.toUtf8());
}

// The main of a benchmark that runs the engine: a private home, the application, the malloc arenas
// bounded as Kivo's start-up bounds them, and GStreamer.
template <class TApplication> int EngineBenchMain(int argc, char **argv)
{
    QTemporaryDir home;
    PrivateHomeUse(home.path());
    TApplication app(argc, argv);
    MallocArenasBound();
    gst_init(nullptr, nullptr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
