#include "Platform/Devices/MemoryDeviceTree.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Engine/SV_Camera.h"
#include "Source/Engine/SV_Cameras.h"
#include "Source/Engine/SV_Controller.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Forms/Cameras/SV_CameraThumbnails.h"
#include "Source/Forms/Cameras/SV_VideoWindow.h"
#include "bench/BenchSupport.h"
#include "xuLib/GUI/Common/FormsExt.h"

#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

// Live view as the user sees it: the controller with N test cameras at 640x480 recording at 15
// snapshots a second, each previewed in its USB pane (designed size) on the Preview/Capture page. Measures the
// main thread's busy share of one core (from the scheduler's account of the thread), the frames
// each pane paints per second (each pane's, and the least and mean of them), and the snapshots
// saved per camera per second. Run it three times and with the machine's load beside it:
//   for i in 1 2 3; do cat /proc/loadavg; xvfb-run -a build/release/bench/LiveViewBench; done
//
//   build/test/bench/LiveViewBench                      (offscreen unless a display is set)
//   xvfb-run -a build/test/bench/LiveViewBench
namespace {

constexpr int WarmUpMs = 3000;
constexpr int RunMs = 10000;
constexpr int IntervalMs = 66;

// Counts the paints of a pane's picture.
class PaintCounter : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    long paints = 0;
};

// Counts saved snapshots on the writer thread.
class CountingSink : public ISV_EmailAlertSink
{
public:
    void SnapshotAlertDecide(TSV_Catalogue &, TSV_SnapshotImageBase &, const QString &) override { ++saved; }
    std::atomic<long> saved{0};
};

void BM_LiveView(benchmark::State &state)
{
    const int cameras = int(state.range(0));
    MemoryDeviceTree devices;
    DeviceTreeSet(&devices);
    QTemporaryDir root;
    TSV_Settings settings;
    TestCamerasStore(settings, root.path(), cameras, QString::number(IntervalMs));
    const int mainTid = int(::syscall(SYS_gettid));

    for (auto _ : state) {
        TSV_Catalogue catalogue(&settings);
        CountingSink sink;
        catalogue.EmailSenderSet(&sink);
        auto controller = std::make_unique<TSV_Controller>(&settings, &catalogue);
        auto page = std::make_unique<TfrSV_CameraThumbnails>();
        page->CamerasSet(&controller->CamerasGet());
        page->CatalogueSet(&catalogue);
        page->SettingsSet(&settings);
        // The panes at their designed size, side by side.
        page->resize(1560, 700);
        page->splitter->setSizes({180, 1380});
        page->show();
        controller->Start();
        std::vector<std::unique_ptr<PaintCounter>> counters;
        std::vector<TVideoWindow *> pictures;
        for (int i = 0; i < controller->CamerasGet().CountGet(); ++i) {
            TSV_Camera &camera = *controller->CamerasGet().ItemGet(i);
            page->CameraAdd(camera);
            auto *pane = static_cast<TfrSV_VideoWindow *>(page->PaneFind(camera));
            counters.push_back(std::make_unique<PaintCounter>());
            pane->VideoWindowGet()->installEventFilter(counters.back().get());
            pictures.push_back(pane->VideoWindowGet());
        }
        page->PanesArrange(true);
        Serve(WarmUpMs);

        std::vector<long> paintsStart;
        std::vector<int> takenStart;
        for (std::size_t i = 0; i < counters.size(); ++i) {
            paintsStart.push_back(counters[i]->paints);
            takenStart.push_back(pictures[i]->FramesTakenGet());
        }
        const long savedStart = sink.saved.load();
        const qint64 cpuStart = ThreadCpuNs(mainTid);
        QElapsedTimer clock;
        clock.start();
        Serve(RunMs);
        const double seconds = clock.elapsed() / 1000.0;
        const double busy = double(ThreadCpuNs(mainTid) - cpuStart) / 1e9 / seconds;

        double paintedMin = 1e9;
        double paintedSum = 0;
        double takenMin = 1e9;
        for (std::size_t i = 0; i < counters.size(); ++i) {
            const double painted = (counters[i]->paints - paintsStart[i]) / seconds;
            state.counters[QStringLiteral("painted fps pane %1").arg(i + 1).toStdString()] = painted;
            paintedMin = std::min(paintedMin, painted);
            paintedSum += painted;
            takenMin = std::min(takenMin, (pictures[i]->FramesTakenGet() - takenStart[i]) / seconds);
        }
        const long saved = sink.saved.load() - savedStart;
        page.reset();
        controller.reset();

        state.counters["panes"] = double(counters.size());
        state.counters["main thread busy %"] = busy * 100;
        state.counters["painted fps/pane min"] = counters.empty() ? 0 : paintedMin;
        state.counters["painted fps/pane avg"] = counters.empty() ? 0 : paintedSum / double(counters.size());
        state.counters["frames taken/s/pane min"] = counters.empty() ? 0 : takenMin;
        state.counters["saved/s/camera"] = saved / seconds / cameras;
    }
    DeviceTreeSet(nullptr);
}
BENCHMARK(BM_LiveView)->Arg(4)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return EngineBenchMain<TApplicationExt>(argc, argv);
}
