#include "Source/Base/SV_Logger.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Engine/SV_IPCameras.h"
#include "Source/Engine/SV_Queue.h"
#include "Source/Footage/SV_Snapshot.h"
#include "Source/Forms/Cameras/SV_VideoWindowAxis.h"
#include "Source/Media/JpegImage.h"
#include "bench/BenchSupport.h"
#include "tests/support/LoopbackHttpServer.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <ctime>
#include <optional>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

// One network camera streaming 640x480 pictures at 10 fps, storing one snapshot a second (each
// written to a file as the writer does), with its live pane shown (painting the stream) at its
// designed size (as in the page's grid) and large (as a pane shown alone), hidden (as in a window
// minimised to the tray) and without a pane (the engine alone). Figures: CPU per stored
// snapshot of the whole process and of the main thread (timer, snapshot and the pane's decoding and
// painting).
//
// By default the camera is a loopback camera inside this process (its serving counts in the
// process's figure). bench/netcam_vs_motion.sh points it at a camera of its own and at a peer
// recorder watching the same stream, and the figures gain the peer's CPU per stored picture and the
// ratio, each from the same run:
//   KIVO_BENCH_CAMERA=host:port   the camera (its stream at /mjpg/video.mjpg)
//   KIVO_BENCH_PEER_PID=pid       the peer's process
//   KIVO_BENCH_PEER_DIR=folder    where the peer stores its pictures (files counted, links not)
//   KIVO_BENCH_RUN_MS=ms          the measured time of each run (default 10000)
namespace {

constexpr int FramesPerSecond = 10;
constexpr int SnapshotIntervalMs = 1000;
constexpr int WarmUpMs = 3000;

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

// The peer recorder's CPU (user and system) from /proc, or nothing without one.
std::optional<double> PeerCpuMs()
{
    const QByteArray pid = qgetenv("KIVO_BENCH_PEER_PID");
    if (pid.isEmpty())
        return std::nullopt;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid)));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    // Fields after the command's closing parenthesis: state is field 3, utime 14, stime 15.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return std::nullopt;
    const double ticks = fields.at(11).toDouble() + fields.at(12).toDouble();
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

int PeerPictures()
{
    const QString folder = QString::fromLocal8Bit(qgetenv("KIVO_BENCH_PEER_DIR"));
    if (folder.isEmpty())
        return 0;
    return int(QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files | QDir::NoSymLinks).size());
}

void BM_NetworkCameraSnapshot(benchmark::State &state)
{
    enum { Hidden, ShownLarge, NoPane, ShownDesigned };
    const auto how = state.range(0);
    const bool shown = how == ShownLarge || how == ShownDesigned;
    const bool withPane = how != NoPane;
    const int runMs = qEnvironmentVariableIsSet("KIVO_BENCH_RUN_MS") ? qEnvironmentVariableIntValue("KIVO_BENCH_RUN_MS") : 10000;
    const QByteArray external = qgetenv("KIVO_BENCH_CAMERA");
    QList<QByteArray> pictures;
    if (external.isEmpty()) {
        for (int i = 0; i < 8; ++i)
            pictures.append(CameraPicture(i));
    }
    for (auto _ : state) {
        TSV_Settings settings;
        TSV_SnapshotQueue queue(nullptr);
        QTemporaryDir footage;
        std::optional<LoopbackHttpServer> server;
        QString host = QStringLiteral("127.0.0.1");
        int port = 0;
        if (external.isEmpty()) {
            server.emplace();
            server->route("/mjpg/video.mjpg",
                          LoopbackHttpServer::multipartStream(
                              "frame", [&pictures](int index) { return pictures.at(index % pictures.size()); }, -1,
                              1000 / FramesPerSecond));
            port = server->port();
        } else {
            host = QString::fromLatin1(external.left(external.lastIndexOf(':')));
            port = external.mid(external.lastIndexOf(':') + 1).toInt();
        }
        TSV_IPCameras cameras(settings);
        TSV_IPCameraBase &camera = *cameras.Add(host, port, {}, {}).Camera;
        camera.SnapshotQueueSet(&queue);
        camera.CaptureManagerGet().CaptureTimerGet().IntervalSet(0, SnapshotIntervalMs);
        std::unique_ptr<TfrSV_VideoWindowAxis> pane;
        if (withPane) {
            pane = std::make_unique<TfrSV_VideoWindowAxis>();
            if (how != ShownDesigned)
                pane->resize(660, 540);
            if (shown)
                pane->show();
            pane->CameraSet(camera);
        }
        // Each snapshot written as the writer writes it, on a thread of its own that wakes when the
        // queue is no longer empty, as the controller's workers do: a temporary file, synced,
        // renamed. Counted after the warm-up.
        std::atomic<bool> counting = false;
        std::atomic<bool> stopping = false;
        std::atomic<int> stored = 0;
        std::thread writer([&] {
            int written = 0;
            while (!stopping) {
                if (queue.NotEmptyEvent().WaitFor(TEvent::Infinite) != wrSignaled)
                    continue;
                queue.ConsumerWakeTake();
                while (queue.Count() > 0) {
                    const std::unique_ptr<TSV_Snapshot> snapshot = queue.Pop();
                    TSV_SnapshotImage image(*snapshot);
                    // Four names in turn keep the folder small; a save never replaces, so the
                    // name is freed first.
                    const QString name = footage.filePath(QStringLiteral("%1.jpg").arg(written++ % 4));
                    QFile::remove(name);
                    image.SaveToFile(footage.path(), name, false, QString());
                    stored += counting ? 1 : 0;
                }
            }
        });
        Serve(WarmUpMs);

        const double processStart = ProcessCpuMs();
        const double mainStart = ThreadCpuMs();
        const std::optional<double> peerStart = PeerCpuMs();
        const int peerPicturesStart = PeerPictures();
        counting = true;
        Serve(runMs);
        counting = false;
        const double mainMs = ThreadCpuMs() - mainStart;
        const double processMs = ProcessCpuMs() - processStart;
        const std::optional<double> peerEnd = PeerCpuMs();
        const int peerStored = PeerPictures() - peerPicturesStart;
        stopping = true;
        queue.ConsumerWake();
        writer.join();
        state.counters["snapshots"] = stored.load();
        state.counters["process_ms_per_snapshot"] = stored ? processMs / stored : 0;
        state.counters["main_thread_ms_per_snapshot"] = stored ? mainMs / stored : 0;
        state.counters["process_cpu_percent"] = processMs * 100.0 / runMs;
        if (peerStart && peerEnd) {
            const double peerMs = *peerEnd - *peerStart;
            state.counters["peer_snapshots"] = peerStored;
            state.counters["peer_ms_per_snapshot"] = peerStored ? peerMs / peerStored : 0;
            state.counters["peer_cpu_percent"] = peerMs * 100.0 / runMs;
            if (stored && peerStored && peerMs > 0)
                state.counters["ratio_to_peer"] = (processMs / stored) / (peerMs / peerStored);
        }
        pane.reset();
    }
    state.SetLabel(how == NoPane          ? "no pane"
                   : how == Hidden        ? "pane hidden (window in the tray)"
                   : how == ShownDesigned ? "pane shown, designed size"
                                          : "pane shown, 660 x 540");
}
BENCHMARK(BM_NetworkCameraSnapshot)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // A private store and log folder for the run.
    QTemporaryDir home;
    PrivateHomeUse(home.path());
    LogProgramFileSet(home.path() + QStringLiteral("/Kivo"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
