#include "Source/Engine/SV_MotionDetector.h"
#include "Source/Footage/SV_Catalogue.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

// One 640x480 BGR frame through a motion detector's frame entry, as the streaming thread hands it
// over: the comparison with the previous frame (PDM 0 or 1, the argument), the level and its log,
// and the copy that becomes the next previous frame. Two noisy frames alternate, so about half the
// pixels count as changed.
static void BM_MotionDetectorFrame(benchmark::State &state)
{
    constexpr int Width = 640;
    constexpr int Height = 480;
    constexpr std::size_t Length = std::size_t(Width) * 3 * Height;
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = Width;
    header.biHeight = Height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biSizeImage = Length;
    std::mt19937 random(29);
    std::vector<std::uint8_t> frames[2] = {std::vector<std::uint8_t>(Length), std::vector<std::uint8_t>(Length)};
    for (auto &frame : frames)
        for (auto &byte : frame)
            byte = std::uint8_t(random());

    QTemporaryDir root;
    TSV_Catalogue catalogue(nullptr);
    catalogue.RootValueSet(root.path());
    TSV_MotionDetector detector(nullptr, nullptr);
    detector.CatalogueSet(&catalogue);
    detector.PDMSet(std::uint8_t(state.range(0)));
    detector.EnabledSet(true);
    int next = 0;
    for (auto _ : state) {
        detector.OnFrame(header, frames[next].data(), Length);
        next ^= 1;
    }
    benchmark::DoNotOptimize(detector.LevelGet());
    state.SetItemsProcessed(state.iterations());
    detector.EnabledSet(false);
}
BENCHMARK(BM_MotionDetectorFrame)->ArgName("PDM")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
