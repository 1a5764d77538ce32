// Writing settings to the store: one value per write (each write reads what the file holds,
// writes a new file and syncs it), and the same values written inside one TRegistryWriteScope
// (one file write at its end), as the program's start-up writes them. Figures: CPU of the process
// per value (user + system) and wall time per value, on a store that already holds a few hundred
// values. The store lies in a folder under the working folder, so run it on the disk the home
// folder is on (a RAM-backed /tmp syncs nothing).

#include "Platform/Registry/Registry.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

constexpr int ValuesPerStart = 60;

qint64 ProcessCpuNs()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ns = [](const timeval &t) { return qint64(t.tv_sec) * 1000000000 + qint64(t.tv_usec) * 1000; };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

void StartupValuesWrite(TRegistry &registry, int iteration)
{
    for (int i = 0; i < ValuesPerStart; ++i) {
        registry.OpenKey(RegistryStoreRoot + QStringLiteral("\\Cameras\\%1").arg(i % 8, 4, 10, QLatin1Char('0')), true);
        registry.WriteString(QStringLiteral("Value%1").arg(i), QString::number(iteration));
    }
}

template <class TBody>
void Measure(benchmark::State &state, TBody body)
{
    QTemporaryDir home(QDir::currentPath() + QStringLiteral("/registry-bench-XXXXXX"));
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    TRegistry registry;
    for (int i = 0; i < 300; ++i) {
        registry.OpenKey(RegistryStoreRoot + QStringLiteral("\\Filler\\%1").arg(i % 30), true);
        registry.WriteString(QStringLiteral("Setting%1").arg(i), QStringLiteral("a stored value of some length"));
    }
    const qint64 cpuStart = ProcessCpuNs();
    int iteration = 0;
    for (auto _ : state)
        body(registry, iteration++);
    const double values = double(state.iterations()) * ValuesPerStart;
    state.counters["cpu_us_per_value"] = double(ProcessCpuNs() - cpuStart) / 1000.0 / values;
    state.SetItemsProcessed(int64_t(values));
}

void OneWriteEach(benchmark::State &state)
{
    Measure(state, [](TRegistry &registry, int iteration) { StartupValuesWrite(registry, iteration); });
}

void OneScope(benchmark::State &state)
{
    Measure(state, [](TRegistry &registry, int iteration) {
        TRegistryWriteScope scope;
        StartupValuesWrite(registry, iteration);
        scope.Commit();
    });
}

} // namespace

BENCHMARK(OneWriteEach)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OneScope)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
