// JPEG encoding of a capture-sized frame, and on a month of footage the nearest-snapshot search
// and the folder archive's period walk.

#include "Source/Footage/SV_Archiver.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Footage/SV_CatalogueCommon.h"
#include "Source/Footage/SV_Snapshot.h"
#include "Source/Media/JpegImage.h"
#include "bench/BenchMain.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

namespace {

TBGRFrame TestFrame()
{
    // A smooth picture with some detail, like a room under a webcam.
    TBGRFrame frame;
    frame.SizeSet(640, 480);
    std::mt19937 random(7);
    for (int y = 0; y < 480; ++y) {
        std::uint8_t *row = frame.Row(y);
        for (int x = 0; x < 640; ++x) {
            const int noise = int(random() % 16);
            row[x * 3] = std::uint8_t((x / 3 + noise) & 0xFF);
            row[x * 3 + 1] = std::uint8_t((y / 2 + (x * y) / 512 + noise) & 0xFF);
            row[x * 3 + 2] = std::uint8_t((((x / 40) ^ (y / 40)) & 1 ? 200 : 60) + noise);
        }
    }
    return frame;
}

void BM_JpegEncode640x480(benchmark::State &state)
{
    const TBGRFrame frame = TestFrame();
    TJPEGImage image;
    image.CompressionQualitySet(TSV_Snapshot::JpegQuality);
    for (auto _ : state) {
        image.Assign(frame.View());
        benchmark::DoNotOptimize(image.Data().constData());
    }
    state.counters["bytes"] = double(image.Data().size());
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_JpegEncode640x480)->Unit(benchmark::kMicrosecond);

constexpr int Days = 30;
constexpr int Cameras = 4;
constexpr int SnapshotBytes = 200;
const QDate FirstDay(2024, 1, 17); // the month end lies inside

class MonthCatalogue : public TSV_CatalogueBase
{
protected:
    std::unique_ptr<TSV_Catalogue_ImageNamerBase> ImageNamerCreate() override { return nullptr; }
};

// 30 days x 24 hours x 60 minutes x 4 cameras, one snapshot a minute each, generated once.
const QString &MonthRoot()
{
    static QTemporaryDir folder;
    static const bool generated = [] {
        const QByteArray content(SnapshotBytes, 'j');
        for (int day = 0; day < Days; ++day)
            for (int hour = 0; hour < 24; ++hour)
                for (int minute = 0; minute < 60; ++minute) {
                    const QDate date = FirstDay.addDays(day);
                    const QString folderName = folder.path() + QString::asprintf("/%04d%02d%02d/%02d/%02d/",
                        date.year(), date.month(), date.day(), hour, minute);
                    QDir().mkpath(folderName);
                    for (int camera = 0; camera < Cameras; ++camera) {
                        QFile file(folderName + QString::asprintf("%03d-%04d%02d%02d%02d%02d%02d000.jpg", camera,
                            date.year(), date.month(), date.day(), hour, minute, 10 + camera));
                        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
                            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
                    }
                }
        return true;
    }();
    (void)generated;
    static const QString path = folder.path();
    return path;
}

// Times of no snapshot of their own: the search ends at the nearest one in the direction.
void BM_NearestSnapshotSearch(benchmark::State &state)
{
    MonthCatalogue catalogue;
    catalogue.RootValueSet(MonthRoot());
    std::mt19937 random(11);
    const TDateTime first = DateTimeEncode(FirstDay);
    const bool forward = state.range(0) != 0;
    QString file;
    for (auto _ : state) {
        const TDateTime time = first + double(random() % (Days * 1440)) / 1440 + 30.0 / 86400;
        const QString camera = TSV_CatalogueBase::CameraNumberToStr(int(random() % Cameras));
        if (catalogue.FileFind(camera, forward, time, 1, file) != ffrNotFound)
            state.SkipWithError("no nearest snapshot");
    }
    state.SetLabel(forward ? "forward" : "backward");
}
BENCHMARK(BM_NearestSnapshotSearch)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// Over an hour and a day boundary: the step walk leaves its reference minute folder.
void BM_SnapshotFindFromAcrossDays(benchmark::State &state)
{
    MonthCatalogue catalogue;
    catalogue.RootValueSet(MonthRoot());
    const TDateTime midnight = DateTimeEncode(FirstDay.addDays(Days / 2));
    QString file;
    for (auto _ : state)
        if (catalogue.SnapshotFindFrom(QStringLiteral("002"), false, midnight, file, 1) != ffrFound)
            state.SkipWithError("nothing found");
}
BENCHMARK(BM_SnapshotFindFromAcrossDays)->Unit(benchmark::kMicrosecond);

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
double StatusKiB(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble();
    return -1;
}

// Starts a new peak of the resident set (VmHWM).
void PeakReset()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// Archives the first range(0) days of the month into a folder. The walk copies each snapshot as it
// reaches it, so the peak of the resident set over the run stays the same for a day and a month.
// Each copy is made durable before it is renamed into place: with TMPDIR on a tmpfs (/dev/shm) the
// time is the walk's own rather than the disk's.
void BM_FolderArchiveWalk(benchmark::State &state)
{
    const int days = int(state.range(0));
    auto catalogue = std::make_shared<TSV_Catalogue>(nullptr);
    catalogue->RootSet(MonthRoot());
    qint64 bytes = 0;
    double startKiB = 0;
    double peakKiB = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto destination = std::make_unique<QTemporaryDir>();
        TSV_FolderArchiver archiver(std::make_shared<TSV_ArchiveCatalogueAdapter>(catalogue));
        archiver.DestinationFolder = destination->path();
        archiver.DateFrom = DateTimeEncode(FirstDay);
        archiver.DateTo = DateTimeEncode(FirstDay.addDays(days)) - 1.0 / 86400;
        archiver.OnProgress = [&bytes](TSV_Archiver *, qint64 size) {
            bytes += size;
            return true;
        };
        PeakReset();
        startKiB = StatusKiB("VmRSS");
        state.ResumeTiming();
        archiver.Execute();
        state.PauseTiming();
        peakKiB = StatusKiB("VmHWM");
        destination.reset();
        state.ResumeTiming();
    }
    const double files = double(bytes) / SnapshotBytes / double(state.iterations());
    state.counters["files"] = files;
    state.counters["files/s"] = benchmark::Counter(files * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak MiB"] = peakKiB / 1024;
    state.counters["peak growth MiB"] = (peakKiB - startKiB) / 1024;
    state.SetLabel(QStringLiteral("%1 days, 4 cameras").arg(days).toStdString());
}
BENCHMARK(BM_FolderArchiveWalk)->Arg(1)->Arg(Days)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

// The archive's worker hands its progress to the main thread.
int main(int argc, char **argv) { return ApplicationBenchMain<QCoreApplication>(argc, argv); }
