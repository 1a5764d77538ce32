#pragma once

#include "Source/Footage/SV_DiskAsk.h"

// While it lives, every question to the disk (TSV_DiskAsk) goes to the test's runner (none: the
// asker's own worker) and counts as not answered after boundMs (below 0: the program's bound).
class ScopedDiskAsks
{
public:
    explicit ScopedDiskAsks(TSV_DiskAsk::TRunner runner, int boundMs = -1)
    {
        TSV_DiskAsk::RunnerSet(std::move(runner));
        TSV_DiskAsk::BoundSet(boundMs);
    }
    ~ScopedDiskAsks()
    {
        TSV_DiskAsk::RunnerSet({});
        TSV_DiskAsk::BoundSet(-1);
    }
    ScopedDiskAsks(const ScopedDiskAsks &) = delete;
    ScopedDiskAsks &operator=(const ScopedDiskAsks &) = delete;
};
