#pragma once

#include "Source/Footage/SV_DiskSilence.h"

#include <atomic>

// While it lives, every disk silence (TSV_DiskSilence) reads the test's clock, which stands still
// until the test moves it (Pass).
class ScopedDiskSilenceClock
{
public:
    ScopedDiskSilenceClock()
    {
        TSV_DiskSilence::ClockSet([this] { return m_now.load(); });
    }
    ~ScopedDiskSilenceClock() { TSV_DiskSilence::ClockSet({}); }
    ScopedDiskSilenceClock(const ScopedDiskSilenceClock &) = delete;
    ScopedDiskSilenceClock &operator=(const ScopedDiskSilenceClock &) = delete;

    void Pass(qint64 ms) { m_now += ms; }

private:
    std::atomic<qint64> m_now{0};
};
