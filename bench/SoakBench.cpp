#include "Platform/Devices/MemoryDeviceTree.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Engine/SV_Camera.h"
#include "Source/Engine/SV_Cameras.h"
#include "Source/Engine/SV_Controller.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Forms/Cameras/SV_CameraThumbnails.h"
#include "bench/BenchSupport.h"
#include "xuLib/GUI/Common/FormsExt.h"

#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

#include <malloc.h>
#include <unistd.h>

// Memory over a long recording: the controller with test cameras recording at a short interval,
// each previewed on the Preview/Capture page, whose recording indicator blinks once a second as the
// main window makes it. After a warm-up, the heap in use (malloc's own account, all arenas) and the
// resident set are sampled; their growth per 10,000 snapshots is the slope of a straight line
// fitted through the samples. Flat means under 50 kB per 10,000 snapshots. A camera's frame pool
// may still take one more frame now and then, until it holds as many as are ever in flight at
// once: a step of one frame in the heap and the resident set alike, kept for the pool's next use.
//
//   build/release/bench/SoakBench     (offscreen unless a display is set; for a longer soak, raise
//                                      the measured count in the BENCHMARK line)
namespace {

constexpr int SampleMs = 250;
// Samples are taken in windows; each window keeps its smallest heap and resident set, which is the
// memory that stays between the frames in flight.
constexpr int WindowMs = 5000;

// Counts saved snapshots on the writer thread.
class CountingSink : public ISV_EmailAlertSink
{
public:
    void SnapshotAlertDecide(TSV_Catalogue &, TSV_SnapshotImageBase &, const QString &) override { ++saved; }
    std::atomic<long> saved{0};
};

qint64 HeapInUse()
{
    const struct mallinfo2 info = ::mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

qint64 ResidentSet()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

struct Sample
{
    double snapshots;
    double heap;
    double resident;
};

// Bytes per 10,000 snapshots: the least-squares slope.
double GrowthPer10000(const std::vector<Sample> &samples, double Sample::*value)
{
    if (samples.size() < 2)
        return 0;
    double meanX = 0;
    double meanY = 0;
    for (const Sample &s : samples) {
        meanX += s.snapshots;
        meanY += s.*value;
    }
    meanX /= double(samples.size());
    meanY /= double(samples.size());
    double covariance = 0;
    double variance = 0;
    for (const Sample &s : samples) {
        covariance += (s.snapshots - meanX) * (s.*value - meanY);
        variance += (s.snapshots - meanX) * (s.snapshots - meanX);
    }
    return variance > 0 ? covariance / variance * 10000 : 0;
}

// Serves events until the sink has counted that many snapshots, keeping each window's smallest
// heap and resident set.
void RecordUntil(const CountingSink &sink, long snapshots, std::vector<Sample> *samples)
{
    QEventLoop loop;
    QTimer sampler;
    QElapsedTimer window;
    window.start();
    Sample smallest{0, 1e18, 1e18};
    QObject::connect(&sampler, &QTimer::timeout, &loop, [&] {
        const long saved = sink.saved.load();
        if (samples) {
            smallest.heap = std::min(smallest.heap, double(HeapInUse()));
            smallest.resident = std::min(smallest.resident, double(ResidentSet()));
            if (window.elapsed() >= WindowMs) {
                smallest.snapshots = double(saved);
                samples->push_back(smallest);
                smallest = Sample{0, 1e18, 1e18};
                window.restart();
            }
        }
        if (saved >= snapshots)
            loop.quit();
    });
    sampler.start(SampleMs);
    loop.exec();
}

void BM_Soak(benchmark::State &state)
{
    const int cameras = int(state.range(0));
    const int intervalMs = int(state.range(1));
    const long warmUp = long(state.range(2));
    const long measured = long(state.range(3));
    MemoryDeviceTree devices;
    DeviceTreeSet(&devices);
    QTemporaryDir root;
    TSV_Settings settings;
    TestCamerasStore(settings, root.path(), cameras, QString::number(intervalMs));

    // The repetitions are calls of this function in one process.
    static int repetition = 0;
    for (auto _ : state) {
        TSV_Catalogue catalogue(&settings);
        CountingSink sink;
        catalogue.EmailSenderSet(&sink);
        auto controller = std::make_unique<TSV_Controller>(&settings, &catalogue);
        auto page = std::make_unique<TfrSV_CameraThumbnails>();
        page->CamerasSet(&controller->CamerasGet());
        page->CatalogueSet(&catalogue);
        page->SettingsSet(&settings);
        page->resize(1560, 700);
        page->splitter->setSizes({180, 1380});
        page->show();
        controller->Start();
        for (int i = 0; i < controller->CamerasGet().CountGet(); ++i)
            page->CameraAdd(*controller->CamerasGet().ItemGet(i));
        page->PanesArrange(true);
        // The main window's blink of the recording indicator.
        bool blink = false;
        QTimer blinker;
        QObject::connect(&blinker, &QTimer::timeout, [&] { page->RecordingIndicatorSet(blink = !blink); });
        blinker.start(1000);

        RecordUntil(sink, warmUp, nullptr);
        const long start = sink.saved.load();
        const qint64 heapStart = HeapInUse();
        const qint64 residentStart = ResidentSet();
        const double loadStart = LoadAverage();
        QElapsedTimer clock;
        clock.start();
        std::vector<Sample> samples;
        RecordUntil(sink, start + measured, &samples);
        const double seconds = clock.elapsed() / 1000.0;
        const long saved = sink.saved.load() - start;
        const double heapGrowth = GrowthPer10000(samples, &Sample::heap);
        const double residentGrowth = GrowthPer10000(samples, &Sample::resident);
        std::printf("repetition %d: %d cameras at %d ms, %ld snapshots after %ld of warm-up, %.0f s, load average "
                    "%.2f -> %.2f\n",
                    ++repetition, cameras, intervalMs, saved, start, seconds, loadStart, LoadAverage());
        std::printf("heap in use: %.1f MB -> %.1f MB, growth %.1f kB per 10,000 snapshots\n", heapStart / 1e6,
                    HeapInUse() / 1e6, heapGrowth / 1e3);
        std::printf("resident set: %.1f MB -> %.1f MB, growth %.1f kB per 10,000 snapshots\n", residentStart / 1e6,
                    ResidentSet() / 1e6, residentGrowth / 1e3);
        std::fflush(stdout);
        blinker.stop();
        page.reset();
        controller.reset();

        state.counters["snapshots"] = double(saved);
        state.counters["snapshots/s"] = saved / seconds;
        state.counters["heap kB/10000"] = heapGrowth / 1e3;
        state.counters["RSS kB/10000"] = residentGrowth / 1e3;
    }
    DeviceTreeSet(nullptr);
}
// Four test cameras at 100 ms: 40 snapshots a second; 2,000 to warm up, 10,000 measured; three
// repetitions in one process, each with its own controller and page.
BENCHMARK(BM_Soak)->Args({4, 100, 2000, 10000})->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return EngineBenchMain<TApplicationExt>(argc, argv);
}
