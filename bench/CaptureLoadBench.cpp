/*
 * Measures the CPU cost of recording with the engine running on the event loop. Test cameras are
 * stored in the settings, and a controller records into a catalogue whose alert sink counts stored
 * snapshots per camera. After a warm-up, the process CPU time and those counts are sampled around
 * a fixed run. The memory device tree is installed for the run and removed after it.
 */
#include "Platform/Devices/MemoryDeviceTree.h"
#include "bench/BenchSupport.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Engine/SV_Camera.h"
#include "Source/Engine/SV_Controller.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Footage/SV_Snapshot.h"

#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <sys/resource.h>

// The whole program's cost of recording: N test cameras at 640x480 and their 30 frames a second,
// recording on motion (mode 1) at 3 snapshots a second while the ball moves, no pane shown.
// Reports the CPU the process used (user + system, from the kernel's account) as a share of one
// core and of the cores it may run on, against the snapshots stored per camera per second.
//
//   taskset -c 0,1 build/release/bench/CaptureLoadBench
namespace {

// The warm-up lets recording start before anything is measured; its snapshots and CPU are left
// out.
constexpr int WarmUpMs = 3000;
constexpr int RunMs = 15000;
// The highest camera number the sink can count, plus one. Snapshots from other numbers are
// dropped, and those cameras are left out of the rates.
constexpr int CamerasMax = 64;

// Counts stored snapshots per camera number on the writer thread.
class CountingSink : public ISV_EmailAlertSink
{
public:
    void SnapshotAlertDecide(TSV_Catalogue &, TSV_SnapshotImageBase &image, const QString &) override
    {
        const int number = image.CameraNumber();
        if (number >= 0 && number < CamerasMax)
            ++saved[std::size_t(number)];
    }
    // Atomic because the writer adds to the counts while the main thread reads them.
    std::array<std::atomic<long>, CamerasMax> saved{};
};

double ProcessCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // User and system time are summed as seconds and microseconds separately: 4 s 500000 µs plus 1
    // s 250000 µs gives 5.75.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int CoresAllowed()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the cores the affinity mask allows, 2 under taskset -c 0,1. When the mask cannot be
    // read, it falls back to all hardware threads.
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return int(std::thread::hardware_concurrency());
    return CPU_COUNT(&set);
}

void BM_CaptureLoad(benchmark::State &state)
{
    const int cameras = int(state.range(0));
    MemoryDeviceTree devices;
    DeviceTreeSet(&devices);
    QTemporaryDir root;
    TSV_Settings settings;
    TestCamerasStore(settings, root.path(), cameras, QStringLiteral("333"));
    std::vector<int> numbers;
    for (int i = 1; i <= cameras; ++i) {
        const int number = settings.CameraIndexGet(QStringLiteral("kivo:test-camera:%1").arg(i), SV_Camera::TypeUSB, true);
        if (number >= 0 && number < CamerasMax)
            numbers.push_back(number);
        // Mode 1 with a 333 ms motion interval gives about 3 snapshots a second while motion
        // lasts.
        settings.CameraValueWrite(number, SV_Camera::Mode, QStringLiteral("1"));
        settings.CameraValueWrite(number, SV_Camera::MD_Interval, QStringLiteral("333"));
    }

    for (auto _ : state) {
        TSV_Catalogue catalogue(&settings);
        CountingSink sink;
        catalogue.EmailSenderSet(&sink);
        auto controller = std::make_unique<TSV_Controller>(&settings, &catalogue);
        controller->Start();
        Serve(WarmUpMs);

        std::array<long, CamerasMax> savedStart{};
        for (int i = 0; i < CamerasMax; ++i)
            savedStart[std::size_t(i)] = sink.saved[std::size_t(i)].load();
        const double cpuStart = ProcessCpuSeconds();
        QElapsedTimer clock;
        clock.start();
        Serve(RunMs);
        const double seconds = clock.elapsed() / 1000.0;
        const double cpu = ProcessCpuSeconds() - cpuStart;

        double rateMin = 1e9;
        double rateSum = 0;
        int counted = 0;
        for (const int number : numbers) {
            const double rate = (sink.saved[std::size_t(number)].load() - savedStart[std::size_t(number)]) / seconds;
            rateMin = std::min(rateMin, rate);
            rateSum += rate;
            ++counted;
        }
        // Stops the engine inside the iteration, before the sink and catalogue it was given go out
        // of scope.
        controller.reset();

        const int cores = CoresAllowed();
        state.counters["cameras"] = cameras;
        state.counters["cores"] = cores;
        // Example: 6 s of CPU in 15 s is 40% of one core, and 20% with 2 cores allowed.
        state.counters["CPU % of 1 core"] = cpu / seconds * 100;
        state.counters["CPU % of cores"] = cpu / seconds / cores * 100;
        state.counters["stored/s/camera min"] = counted ? rateMin : 0;
        state.counters["stored/s/camera avg"] = counted ? rateSum / counted : 0;
        // Example: 16 cameras at 3 a second over 15 s store 720 snapshots, so 6 s of CPU is about
        // 8.3 ms for each.
        state.counters["CPU ms/stored"] = rateSum > 0 ? cpu * 1000 / (rateSum * seconds) : 0;
    }
    DeviceTreeSet(nullptr);
}
BENCHMARK(BM_CaptureLoad)->Arg(16)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) { return EngineBenchMain<QCoreApplication>(argc, argv); }
