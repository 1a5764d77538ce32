// Writing snapshots (32 KiB JPEGs under new names in a minute folder of the footage tree) durably,
// the ways the writer could: one file at a time with its own sync (as NewFileBelowWrite writes), the
// writer's batch (each file's write-back started, each file's data synced, alone or with the batch's
// helper threads, then the renames and one sync per folder), the former batch that synced the whole
// file system in one call (kept here only as the figure to beat), and single-file writers on several
// threads at once (one per camera). The batches run alone and beside another program that keeps
// writing to the same file system ("other writer" 1): a file system sync must also flush that
// program's data, a file's own sync need not. Figures: CPU of the process per file (user + system,
// what load affects least; the other writer's CPU excluded), wall time per file, and the slowest
// commit. The tree lies in the working folder, so run it on the disk the footage goes to (a
// RAM-backed /tmp syncs nothing).

#include "xuLib/Common/DurableFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const QByteArray Jpeg(32768, 'j');

qint64 CpuNs(int who)
{
    rusage usage{};
    ::getrusage(who, &usage);
    const auto ns = [](const timeval &t) { return qint64(t.tv_sec) * 1000000000 + qint64(t.tv_usec) * 1000; };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

QByteArray NameOnly(int camera, int index)
{
    return QString::asprintf("%03d-20240131070512%03d.jpg", camera, index % 1000).toLatin1();
}

QString NameOf(const QString &minute, int camera, int index)
{
    return minute + u'/' + QString::fromLatin1(NameOnly(camera, index));
}

// Another program on the same file system: writes 1 MiB blocks without syncing, starting over every
// 256 MiB, so the file system always holds its dirty data.
class OtherWriter
{
public:
    OtherWriter(const QString &folder, bool run)
    {
        if (!run)
            return;
        m_thread = std::thread([this, file = QFile::encodeName(folder + QStringLiteral("/other-program.dat"))] {
            const std::vector<char> block(1 << 20, 'o');
            const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            for (int written = 0; fd >= 0 && !m_stop; ++written) {
                if (written == 256) {
                    written = 0;
                    if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0)
                        break;
                }
                if (::write(fd, block.data(), block.size()) < 0)
                    break;
            }
            if (fd >= 0)
                ::close(fd);
            m_cpuNs = CpuNs(RUSAGE_THREAD);
        });
    }
    ~OtherWriter() { Stop(); }

    // Stops the writer; the CPU it used.
    qint64 Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_cpuNs;
    }

private:
    std::atomic<bool> m_stop{false};
    qint64 m_cpuNs = 0;
    std::thread m_thread;
};

// Runs the body once per iteration and reports CPU, wall time per file and the slowest iteration.
// The CPU figure counts the process without the other writer.
template <class TBody>
void Measure(benchmark::State &state, int filesPerIteration, bool otherWriter, TBody body)
{
    QTemporaryDir root(QDir::currentPath() + QStringLiteral("/snapshot-bench-XXXXXX"));
    const QString minute = root.path() + QStringLiteral("/20240131/07/05");
    QDir().mkpath(minute);
    const qint64 cpuStart = CpuNs(RUSAGE_SELF);
    OtherWriter other(root.path(), otherWriter);
    int iteration = 0;
    double worst = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        body(root.path(), minute, iteration++);
        worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    const double files = double(iteration) * filesPerIteration;
    const qint64 otherCpu = other.Stop();
    const qint64 cpu = CpuNs(RUSAGE_SELF) - cpuStart - otherCpu;
    state.counters["CPU us/file"] = double(cpu) / 1e3 / files;
    state.counters["files/s"] = benchmark::Counter(files, benchmark::Counter::kIsRate);
    state.counters["worst ms"] = worst;
}

void BM_OneByOne(benchmark::State &state)
{
    Measure(state, 1, false, [](const QString &root, const QString &minute, int i) {
        NewFileBelowWrite(Jpeg, root, NameOf(minute, 1, i));
    });
}

void BM_Batch(benchmark::State &state, int helpers)
{
    const int size = int(state.range(0));
    TNewFileBatch batch(helpers);
    Measure(state, size, state.range(1) != 0, [&](const QString &root, const QString &minute, int i) {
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

void BM_BatchSyncEachFile(benchmark::State &state)
{
    BM_Batch(state, 0);
}

void BM_BatchSyncEachFileHelped(benchmark::State &state)
{
    BM_Batch(state, TNewFileBatch::HelpersPooled);
}

// The former batch: every file written under a temporary name, one sync of the whole file system,
// then the renames (and no folder sync).
void BM_BatchSyncFileSystemFormer(benchmark::State &state)
{
    const int size = int(state.range(0));
    Measure(state, size, state.range(1) != 0, [&](const QString &, const QString &minute, int i) {
        const int folder = ::open(QFile::encodeName(minute).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        std::vector<int> files;
        for (int camera = 1; camera <= size; ++camera) {
            const QByteArray temp = ".~" + QByteArray::number(camera);
            const int fd = ::openat(folder, temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            if (fd < 0 || ::write(fd, Jpeg.constData(), size_t(Jpeg.size())) != Jpeg.size())
                state.SkipWithError("a file could not be written");
            files.push_back(fd);
        }
        if (::syncfs(files.front()) != 0)
            state.SkipWithError("the file system could not be synced");
        for (int camera = 1; camera <= size; ++camera) {
            ::close(files[std::size_t(camera - 1)]);
            ::renameat(folder, (".~" + QByteArray::number(camera)).constData(), folder,
                       NameOnly(camera, i).constData());
        }
        ::close(folder);
    });
}

// One writer thread per camera, each writing its files one by one with their own sync (the
// threads' start is spread over 20 files each).
void BM_ShardedOneByOne(benchmark::State &state)
{
    const int writers = int(state.range(0));
    constexpr int FilesEach = 20;
    Measure(state, writers * FilesEach, false, [&](const QString &root, const QString &minute, int i) {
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

void BatchArguments(benchmark::internal::Benchmark *bench)
{
    bench->ArgNames({"files", "other writer"});
    for (const int other : {0, 1})
        for (const int files : {1, 4, 8, 16})
            bench->Args({files, other});
    bench->Unit(benchmark::kMicrosecond)->UseRealTime();
}

} // namespace

BENCHMARK(BM_OneByOne)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BatchSyncEachFile)->Apply(BatchArguments);
BENCHMARK(BM_BatchSyncEachFileHelped)->Apply(BatchArguments);
BENCHMARK(BM_BatchSyncFileSystemFormer)->Apply(BatchArguments);
BENCHMARK(BM_ShardedOneByOne)->ArgName("writers")->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
