#include "Platform/Devices/MemoryDeviceTree.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Base/SV_SettingsKeys.h"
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
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>

// Memory over a long recording: the controller with test cameras recording at a short interval,
// each previewed on the Preview/Capture page, whose recording indicator blinks once a second as the
// main window makes it. After a warm-up, the heap in use (malloc's own account, all arenas) and the
// resident set are sampled; their growth per 10,000 snapshots is the slope of a straight line
// fitted through the samples.
//
// The cameras' frame pools keep the frames they make and take one more only when all they hold
// are in flight at once, up to the bound below; a pool that grows shows as a step of one frame in
// the heap and the resident set alike, kept for the pool's next use. So the pools' counters are
// read with each sample, and what decides is the memory beyond the pools: the heap and the resident
// set less the bytes of the frames the pools made since the measurement began. Flat means under
// 50 kB per 10,000 snapshots beyond the pools in every repetition. The resident set beyond the pools
// falls below zero when a new frame takes memory malloc already had resident (what an earlier
// repetition freed). A pool that grew is printed; a pool that made more frames than it can ever
// hold at once (frames dropped and made anew) fails.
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

// The frames a camera's pools may hold at once. Its capture pool (the BGR converter's output): the
// frame being converted, the grabber's last frame, the motion detector's previous frame, the
// preview branch's two (the one in its queue of one and the one the painter copies), what the
// capture branch's queue holds (up to its 10 MB) and the one it hands to the null renderer, every
// snapshot waiting to be encoded (the snapshot queue, shared by the cameras) and the one being
// encoded. The painter's copies: the one passed to the window's sink, the sink's queue of one and
// its last frame, the image waiting for the main thread and the one the pane shows. The capture
// grabber writes nothing, so its copy pool makes no frame; one it made would stand in for a
// capture frame.
constexpr qint64 CaptureQueueBytes = 10 * 1024 * 1024;
constexpr qint64 SnapshotsWaiting = SV_General::SnapshotQueueCapacityDefault + 1;
// The queue takes frames while it holds less than its bytes.
qint64 CaptureQueueFrames(qint64 frameBytes)
{
    return frameBytes > 0 ? (CaptureQueueBytes + frameBytes - 1) / frameBytes : 0;
}
qint64 CapturePoolBound(qint64 frameBytes)
{
    return 1 + 1 + 1 + 2 + CaptureQueueFrames(frameBytes) + 1 + SnapshotsWaiting;
}
constexpr qint64 PainterPoolBound = 5;
// All the cameras' pools together: the snapshots waiting are shared.
qint64 PoolsBoundBytes(int cameras, qint64 frameBytes)
{
    return (cameras * (CapturePoolBound(frameBytes) - SnapshotsWaiting + PainterPoolBound) + SnapshotsWaiting) *
           frameBytes;
}

// One frame pool of a camera: what it made, as its counter says, and the frames it may hold.
struct FramePool
{
    std::string name;
    TDS_FramesMade made;
    qint64 bound;
};

// The camera's frame size, as its capture pool made them.
qint64 FrameBytes(const TDS_FramesMade &made)
{
    return made.frames ? qint64(made.bytes / made.frames) : 0;
}

std::vector<FramePool> FramePoolsRead(TSV_Controller &controller)
{
    std::vector<FramePool> pools;
    TSV_Cameras &cameras = controller.CamerasGet();
    for (int i = 0; i < cameras.CountGet(); ++i) {
        TDS_CaptureGraph &graph = cameras.ItemGet(i)->CaptureGraphGet().GraphGet();
        const std::string camera = "camera " + std::to_string(i + 1);
        const TDS_FramesMade capture = graph.CameraGet().SourceBinGet().FramesMadeGet();
        const qint64 bound = CapturePoolBound(FrameBytes(capture));
        pools.push_back({camera + " capture pool", capture, bound});
        pools.push_back({camera + " grabber copies", graph.GrabberGet().CopiesMadeGet(), bound});
        pools.push_back({camera + " live-view copies", graph.PainterGet().CopiesMadeGet(), PainterPoolBound});
    }
    return pools;
}

qint64 PoolBytes(const std::vector<FramePool> &pools)
{
    qint64 bytes = 0;
    for (const FramePool &pool : pools)
        bytes += qint64(pool.made.bytes);
    return bytes;
}

struct Sample
{
    double snapshots;
    double heap;
    double resident;
    // Less the bytes the pools made since the measurement began.
    double heapBeyondPools;
    double residentBeyondPools;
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
// heap and resident set, with and without the bytes the pools made (poolBytes) since the start.
void RecordUntil(const CountingSink &sink, long snapshots, std::vector<Sample> *samples,
                 const std::function<qint64()> &poolBytes = {})
{
    QEventLoop loop;
    QTimer sampler;
    QElapsedTimer window;
    window.start();
    const Sample none{0, 1e18, 1e18, 1e18, 1e18};
    Sample smallest = none;
    QObject::connect(&sampler, &QTimer::timeout, &loop, [&] {
        const long saved = sink.saved.load();
        if (samples) {
            const double pools = double(poolBytes());
            const double heap = double(HeapInUse());
            const double resident = double(ResidentSet());
            smallest.heap = std::min(smallest.heap, heap);
            smallest.resident = std::min(smallest.resident, resident);
            smallest.heapBeyondPools = std::min(smallest.heapBeyondPools, heap - pools);
            smallest.residentBeyondPools = std::min(smallest.residentBeyondPools, resident - pools);
            if (window.elapsed() >= WindowMs) {
                smallest.snapshots = double(saved);
                samples->push_back(smallest);
                smallest = none;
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
        const std::vector<FramePool> poolsStart = FramePoolsRead(*controller);
        const qint64 heapStart = HeapInUse();
        const qint64 residentStart = ResidentSet();
        const double loadStart = LoadAverage();
        QElapsedTimer clock;
        clock.start();
        std::vector<Sample> samples;
        const qint64 poolBytesStart = PoolBytes(poolsStart);
        RecordUntil(sink, start + measured, &samples,
                    [&] { return PoolBytes(FramePoolsRead(*controller)) - poolBytesStart; });
        const double seconds = clock.elapsed() / 1000.0;
        const long saved = sink.saved.load() - start;
        const std::vector<FramePool> poolsEnd = FramePoolsRead(*controller);
        const double heapGrowth = GrowthPer10000(samples, &Sample::heap);
        const double residentGrowth = GrowthPer10000(samples, &Sample::resident);
        const double heapBeyond = GrowthPer10000(samples, &Sample::heapBeyondPools);
        const double residentBeyond = GrowthPer10000(samples, &Sample::residentBeyondPools);
        std::printf("repetition %d: %d cameras at %d ms, %ld snapshots after %ld of warm-up, %.0f s, load average "
                    "%.2f -> %.2f\n",
                    ++repetition, cameras, intervalMs, saved, start, seconds, loadStart, LoadAverage());
        std::printf("heap in use: %.1f MB -> %.1f MB, growth %.1f kB per 10,000 snapshots\n", heapStart / 1e6,
                    HeapInUse() / 1e6, heapGrowth / 1e3);
        std::printf("resident set: %.1f MB -> %.1f MB, growth %.1f kB per 10,000 snapshots\n", residentStart / 1e6,
                    ResidentSet() / 1e6, residentGrowth / 1e3);
        // The pools: what they took during the measurement, each one that grew, and any past its bound.
        std::string overBound;
        for (std::size_t i = 0; i < poolsEnd.size(); ++i) {
            const FramePool &pool = poolsEnd[i];
            const TDS_FramesMade &before = poolsStart[i].made;
            if (pool.made.frames > before.frames)
                std::printf("%s grew: %llu -> %llu frames (+%.1f kB)\n", pool.name.c_str(),
                            static_cast<unsigned long long>(before.frames),
                            static_cast<unsigned long long>(pool.made.frames),
                            double(pool.made.bytes - before.bytes) / 1e3);
            if (qint64(pool.made.frames) > pool.bound)
                overBound += pool.name + " made " + std::to_string(pool.made.frames) + " frames, past its bound of " +
                             std::to_string(pool.bound) + "; ";
        }
        const qint64 frameBytes = FrameBytes(poolsEnd.front().made);
        const qint64 tookBytes = PoolBytes(poolsEnd) - poolBytesStart;
        std::printf("frame pools: %.1f MB held, %.1f kB taken during the measurement; they may hold %.1f MB "
                    "(%lld bytes a frame; per camera %lld capture frames, of which %lld are the snapshots "
                    "waiting that the cameras share, and %lld live-view copies)\n",
                    PoolBytes(poolsEnd) / 1e6, tookBytes / 1e3, PoolsBoundBytes(cameras, frameBytes) / 1e6,
                    static_cast<long long>(frameBytes), static_cast<long long>(CapturePoolBound(frameBytes)),
                    static_cast<long long>(SnapshotsWaiting), static_cast<long long>(PainterPoolBound));
        std::printf("beyond the pools: heap growth %.1f kB, resident set growth %.1f kB per 10,000 snapshots\n",
                    heapBeyond / 1e3, residentBeyond / 1e3);
        std::fflush(stdout);
        blinker.stop();
        page.reset();
        controller.reset();

        state.counters["snapshots"] = double(saved);
        state.counters["snapshots/s"] = saved / seconds;
        state.counters["heap kB/10000"] = heapGrowth / 1e3;
        state.counters["RSS kB/10000"] = residentGrowth / 1e3;
        state.counters["pools took kB"] = tookBytes / 1e3;
        state.counters["heap beyond pools kB/10000"] = heapBeyond / 1e3;
        state.counters["RSS beyond pools kB/10000"] = residentBeyond / 1e3;
        if (!overBound.empty())
            state.SkipWithError(overBound.c_str());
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
