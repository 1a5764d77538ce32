/*
 * Turns the time since a stream was lost into the interval between tries, using the first phase
 * that has not ended yet, and from that into the wait until the next try.
 */
#include "Platform/Camera/ReconnectSchedule.h"

#include <limits>

namespace {

constexpr qint64 FallbackIntervalMs = 1000;

} // namespace

ReconnectSchedule::ReconnectSchedule()
    : ReconnectSchedule({{5 * 60 * 1000, 20 * 1000},
                         {30 * 60 * 1000, 60 * 1000},
                         {std::numeric_limits<qint64>::max(), 5 * 60 * 1000}})
{
}

ReconnectSchedule::ReconnectSchedule(const QList<Phase> &phases) : m_phases(phases) {}

qint64 ReconnectSchedule::intervalAt(qint64 downMs) const
{
    if (m_phases.isEmpty())
        return FallbackIntervalMs;
    for (const Phase &phase : m_phases) {
        // The test is strict, so a downMs equal to a phase's untilMs already falls in the next
        // phase: with the defaults, 300000 gives 60000.
        if (downMs < phase.untilMs)
            return phase.intervalMs;
    }
    return m_phases.last().intervalMs;
}

qint64 ReconnectSchedule::waitBeforeNextTry(qint64 lastTryMs, qint64 downMs) const
{
    // The interval is read at the last try's time, not now: with the defaults, a try at 0 and now
    // 5000 waits 20000 - 5000 = 15000, and an overdue try gives 0.
    return qMax<qint64>(0, lastTryMs + intervalAt(lastTryMs) - downMs);
}
