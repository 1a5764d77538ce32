#include "Source/Base/SV_Logger.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Engine/SV_IPCameras.h"
#include "Source/Engine/SV_Queue.h"
#include "Source/Footage/JpegImage.h"
#include "Source/Forms/SV_VideoWindowAxis.h"
#include "tests/support/LoopbackHttpServer.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <ctime>

#include <sys/resource.h>

// One network camera streaming 640x480 pictures at 10 fps from a loopback camera, recording one
// snapshot a second, with its live pane shown (painting the stream) or hidden, and without a pane
// (the engine alone). Figures: CPU per
// stored snapshot of the whole process (the loopback camera serving the stream included) and of
// the main thread (timer, snapshot and the pane's decoding and painting).
namespace {

constexpr int FramesPerSecond = 10;
constexpr int SnapshotIntervalMs = 1000;
constexpr int WarmUpMs = 2000;
constexpr int RunMs = 10000;

QByteArray CameraPicture(int index)
{
    TBGRFrame frame;
    frame.SizeSet(640, 480);
    for (int y = 0; y < frame.Height(); ++y)
        for (int x = 0; x < frame.Stride(); ++x)
            frame.Row(y)[x] = std::uint8_t((x * 7 + y * 3 + index * 11 + (x * y) % 13) % 256);
    TJPEGImage jpeg;
    jpeg.Assign(frame.View());
    return jpeg.Data();
}

double ProcessCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

void Serve(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_NetworkCameraSnapshot(benchmark::State &state)
{
    const bool shown = state.range(0) == 1;
    const bool withPane = state.range(0) != 2;
    QList<QByteArray> pictures;
    for (int i = 0; i < 8; ++i)
        pictures.append(CameraPicture(i));
    for (auto _ : state) {
        TSV_Settings settings;
        TSV_SnapshotQueue queue(nullptr);
        LoopbackHttpServer server;
        server.route("/mjpg/video.mjpg",
                     LoopbackHttpServer::multipartStream(
                         "frame", [&pictures](int index) { return pictures.at(index % pictures.size()); }, -1,
                         1000 / FramesPerSecond));
        TSV_IPCameras cameras(settings);
        TSV_IPCameraBase &camera = *cameras.Add(QStringLiteral("127.0.0.1"), server.port(), {}, {}).Camera;
        camera.SnapshotQueueSet(&queue);
        camera.CaptureManagerGet().CaptureTimerGet().IntervalSet(0, SnapshotIntervalMs);
        std::unique_ptr<TfrSV_VideoWindowAxis> pane;
        if (withPane) {
            pane = std::make_unique<TfrSV_VideoWindowAxis>();
            pane->resize(660, 540);
            if (shown)
                pane->show();
            pane->CameraSet(camera);
        }
        Serve(WarmUpMs);
        while (queue.Count() > 0)
            queue.Pop();

        const double processStart = ProcessCpuMs();
        const double mainStart = ThreadCpuMs();
        int stored = 0;
        QTimer drain;
        QObject::connect(&drain, &QTimer::timeout, [&] {
            while (queue.Count() > 0) {
                queue.Pop();
                ++stored;
            }
        });
        drain.start(100);
        Serve(RunMs);
        drain.stop();
        while (queue.Count() > 0) {
            queue.Pop();
            ++stored;
        }
        const double processMs = ProcessCpuMs() - processStart;
        const double mainMs = ThreadCpuMs() - mainStart;
        state.counters["snapshots"] = stored;
        state.counters["process_ms_per_snapshot"] = stored ? processMs / stored : 0;
        state.counters["main_thread_ms_per_snapshot"] = stored ? mainMs / stored : 0;
        pane.reset();
    }
    state.SetLabel(!withPane ? "no pane" : shown ? "pane shown" : "pane hidden");
}
BENCHMARK(BM_NetworkCameraSnapshot)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // A private store and log folder for the run.
    QTemporaryDir home;
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        qputenv(name, home.path().toUtf8());
    LogProgramFileSet(home.path() + QStringLiteral("/Kivo"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
