#include "Platform/Devices/MemoryDeviceTree.h"
#include "bench/BenchSupport.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Engine/SV_Camera.h"
#include "Source/Engine/SV_Cameras.h"
#include "Source/Engine/SV_Controller.h"
#include "Source/Footage/SV_Catalogue.h"

#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <memory>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

// The controller with N test cameras at 640x480 asked for every frame (held to the cameras' 30 fps),
// from one run for 1, 4 and 8 cameras: the snapshot road's CPU (all the controller's workers:
// processor, writer, upload) per saved snapshot as a ratio to one raw JPEG encode of the same frame
// on this thread ("road/raw", goal <= 2), the snapshots saved against the frames the cameras gave
// ("lost": frames not saved; goal 0 at 8 cameras), and how full the snapshot queue got. CPU figures
// come from the scheduler's account of each thread, which the machine's load affects least.
namespace {

constexpr int WarmUpMs = 2000;
constexpr int RunMs = 8000;

// Counts saved snapshots on the writer thread, and tells that thread's id.
class CountingSink : public ISV_EmailAlertSink
{
public:
    void SnapshotAlertDecide(TSV_Catalogue &, TSV_SnapshotImageBase &, const QString &) override
    {
        writerTid.store(int(::syscall(SYS_gettid)));
        ++saved;
    }
    std::atomic<long> saved{0};
    std::atomic<int> writerTid{0};
};

std::vector<int> Threads()
{
    std::vector<int> tids;
    for (const QString &name : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        tids.push_back(name.toInt());
    return tids;
}

void BM_ControllerRoad(benchmark::State &state)
{
    const int cameras = int(state.range(0));
    MemoryDeviceTree devices;
    DeviceTreeSet(&devices);
    QTemporaryDir root;
    TSV_Settings settings;
    // An interval of 1 ms: held to the frame rate by the camera.
    TestCamerasStore(settings, root.path(), cameras, QStringLiteral("1"));

    for (auto _ : state) {
        TSV_Catalogue catalogue(&settings);
        CountingSink sink;
        catalogue.EmailSenderSet(&sink);
        std::vector<int> before = Threads();
        auto controller = std::make_unique<TSV_Controller>(&settings, &catalogue);
        // The workers are among the threads the controller made before any camera exists.
        std::vector<int> workers;
        for (const int tid : Threads())
            if (std::find(before.begin(), before.end(), tid) == before.end())
                workers.push_back(tid);
        controller->Start();
        Serve(WarmUpMs);

        std::vector<qint64> cpuStart;
        for (const int tid : workers)
            cpuStart.push_back(ThreadCpuNs(tid));
        const long savedStart = sink.saved.load();
        int queuePeak = 0;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < RunMs) {
            Serve(20);
            queuePeak = std::max(queuePeak, controller->SnapshotQueueGet().Count());
        }
        const double seconds = clock.elapsed() / 1000.0;
        const long saved = sink.saved.load() - savedStart;
        qint64 writerCpu = 0;
        qint64 workersCpu = 0;
        for (std::size_t i = 0; i < workers.size(); ++i) {
            const qint64 used = ThreadCpuNs(workers[i]) - cpuStart[i];
            if (workers[i] == sink.writerTid.load())
                writerCpu = used;
            workersCpu += used;
        }
        // The frames the cameras gave meanwhile: each one was asked for.
        double asked = 0;
        for (int i = 0; i < controller->CamerasGet().CountGet(); ++i)
            asked += seconds * 1e7 / double(controller->CamerasGet().ItemGet(i)->FrameDurationGet());
        // The raw encode rate of the cameras' own frames, on this thread.
        std::vector<std::unique_ptr<TSV_Snapshot>> frames;
        for (int i = 0; i < controller->CamerasGet().CountGet(); ++i)
            if (auto snapshot = controller->CamerasGet().ItemGet(i)->SnapshotGet())
                frames.push_back(std::move(snapshot));
        const int mainTid = int(::syscall(SYS_gettid));
        const qint64 encodeStart = ThreadCpuNs(mainTid);
        int encodes = 0;
        while (!frames.empty() && ThreadCpuNs(mainTid) - encodeStart < 2'000'000'000) {
            for (const auto &frame : frames) {
                TJPEGImage jpeg;
                jpeg.CompressionQualitySet(TSV_Snapshot::JpegQuality);
                jpeg.Assign(frame->Bitmap().View());
                benchmark::DoNotOptimize(jpeg.Data());
                ++encodes;
            }
        }
        const double encodeSeconds = double(ThreadCpuNs(mainTid) - encodeStart) / 1e9;
        const int capacity = controller->SnapshotQueueGet().Capacity();
        controller.reset();

        const double roadNs = double(workersCpu) / double(saved);
        const double rawNs = encodeSeconds * 1e9 / encodes;
        state.counters["road/raw"] = roadNs / rawNs;
        state.counters["road us/snapshot"] = roadNs / 1e3;
        state.counters["writer us/snapshot"] = double(writerCpu) / 1e3 / double(saved);
        state.counters["raw us/encode"] = rawNs / 1e3;
        state.counters["per camera/s"] = saved / seconds / cameras;
        state.counters["lost"] = std::max(0.0, std::round(asked - double(saved)));
        state.counters["queue peak"] = queuePeak;
        state.counters["queue capacity"] = capacity;
    }
    DeviceTreeSet(nullptr);
}
BENCHMARK(BM_ControllerRoad)->Arg(1)->Arg(4)->Arg(8)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) { return EngineBenchMain<QCoreApplication>(argc, argv); }
