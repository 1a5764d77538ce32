#pragma once

// The main of a benchmark that needs Qt's application (an event loop, or the GUI for painting):
// the application is made before Google Benchmark starts and lives until it ends.

#include <benchmark/benchmark.h>

template <class TApplication> int ApplicationBenchMain(int argc, char **argv)
{
    TApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
