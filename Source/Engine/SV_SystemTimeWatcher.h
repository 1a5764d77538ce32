#pragma once

#include "xuLib/Common/ClockChange.h"
#include "xuLib/Common/Timers.h"

#include <QDateTime>

#include <functional>
#include <memory>

// Runs `Check` on the main thread at every full local hour and whenever the system clock is set,
// re-arming its hourly timer for the next full hour first. A camera list owns one (its
// TSV_TimeTableManager kind) and it runs from construction to destruction. A check that throws is
// logged and the watcher keeps running.
class TSV_SystemTimeWatcher
{
public:
    // One hour and one millisecond, so a tick never falls just before the full hour.
    static constexpr qint64 Period = 3600001;
    // The current local time.
    using TClock = std::function<QDateTime()>;

    virtual ~TSV_SystemTimeWatcher();

    TSV_SystemTimeWatcher(const TSV_SystemTimeWatcher &) = delete;
    TSV_SystemTimeWatcher &operator=(const TSV_SystemTimeWatcher &) = delete;

    virtual void Check() = 0;
    // Switches the timer off, sets it due at the next full local hour and switches it on.
    virtual void TimerArm();

    // The hourly tick, run on each clock-change notice too (main thread): `TimerArm`, then `Check`.
    void OnTimer();

    const TPreciseTimer &Timer() const { return *m_timer; }
    // For tests: replaces the clock `TimerArm` reads (null restores the system clock).
    void ClockSet(TClock clock);

protected:
    TSV_SystemTimeWatcher();

    // Kinds call these last in their constructor and first in their destructor: `Start` arms the
    // timer and subscribes to clock changes; after `Stop` neither calls `Check` any more.
    void Start();
    void Stop();

private:
    std::unique_ptr<TPreciseTimer> m_timer;
    std::unique_ptr<TClockChangeSubscription> m_clockChange;
    TClock m_clock;
};
