// Writing snapshots (32 KiB JPEGs under new names in a minute folder of the footage tree) durably,
// the ways the writer could: one file at a time with its own sync (as NewFileBelowWrite writes), a
// batch with each file's data synced after all writes were started, a batch with one sync of the
// file system, and single-file writers on several threads at once (one per camera). Figures: CPU of
// the process per file (user + system, what load affects least) and wall time per file. The tree
// lies in the working folder, so run it on the disk the footage goes to (a RAM-backed /tmp syncs
// nothing).

#include "xuLib/Common/FileSystemExt.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

const QByteArray Jpeg(32768, 'j');

qint64 ProcessCpuNs()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ns = [](const timeval &t) { return qint64(t.tv_sec) * 1000000000 + qint64(t.tv_usec) * 1000; };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

QString NameOf(const QString &minute, int camera, int index)
{
    return minute + QString::asprintf("/%03d-20240131070512%03d.jpg", camera, index % 1000);
}

// Runs the body once per iteration and reports CPU and wall time per file.
template <class TBody>
void Measure(benchmark::State &state, int filesPerIteration, TBody body)
{
    QTemporaryDir root(QDir::currentPath() + QStringLiteral("/snapshot-bench-XXXXXX"));
    const QString minute = root.path() + QStringLiteral("/20240131/07/05");
    QDir().mkpath(minute);
    const qint64 cpuStart = ProcessCpuNs();
    int iteration = 0;
    for (auto _ : state)
        body(root.path(), minute, iteration++);
    const double files = double(iteration) * filesPerIteration;
    state.counters["CPU us/file"] = double(ProcessCpuNs() - cpuStart) / 1e3 / files;
    state.counters["files/s"] = benchmark::Counter(files, benchmark::Counter::kIsRate);
}

void BM_OneByOne(benchmark::State &state)
{
    Measure(state, 1, [](const QString &root, const QString &minute, int i) {
        NewFileBelowWrite(Jpeg, root, NameOf(minute, 1, i));
    });
}

void BM_Batch(benchmark::State &state, TNewFileBatch::TSync sync)
{
    const int size = int(state.range(0));
    TNewFileBatch batch(sync);
    Measure(state, size, [&](const QString &root, const QString &minute, int i) {
        for (int camera = 1; camera <= size; ++camera)
            batch.Add(root, NameOf(minute, camera, i), Jpeg);
        batch.Commit();
        for (int index = 0; index < batch.Count(); ++index) {
            if (batch.ErrorGet(index) != 0)
                state.SkipWithError("a file could not be written");
        }
        batch.Clear();
    });
}

void BM_BatchSyncFiles(benchmark::State &state)
{
    BM_Batch(state, TNewFileBatch::sySyncFiles);
}

void BM_BatchSyncFileSystem(benchmark::State &state)
{
    BM_Batch(state, TNewFileBatch::sySyncFileSystem);
}

// One writer thread per camera, each writing its files one by one with their own sync (the
// threads' start is spread over 20 files each).
void BM_ShardedOneByOne(benchmark::State &state)
{
    const int writers = int(state.range(0));
    constexpr int FilesEach = 20;
    Measure(state, writers * FilesEach, [&](const QString &root, const QString &minute, int i) {
        std::vector<std::thread> threads;
        for (int camera = 1; camera <= writers; ++camera)
            threads.emplace_back([&, camera] {
                for (int file = 0; file < FilesEach; ++file)
                    NewFileBelowWrite(Jpeg, root, NameOf(minute, camera, i * FilesEach + file));
            });
        for (std::thread &thread : threads)
            thread.join();
    });
}

} // namespace

BENCHMARK(BM_OneByOne)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BatchSyncFiles)->ArgName("files")->Arg(1)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BatchSyncFileSystem)->ArgName("files")->Arg(1)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ShardedOneByOne)->ArgName("writers")->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
