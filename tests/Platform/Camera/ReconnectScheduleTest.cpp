#include "Platform/Camera/ReconnectSchedule.h"

#include <gtest/gtest.h>

namespace {

constexpr qint64 Second = 1000;
constexpr qint64 Minute = 60 * Second;

} // namespace

TEST(ReconnectSchedule, DefaultTriesEvery20SecondsThenEveryMinuteThenEvery5Minutes)
{
    const ReconnectSchedule schedule;
    struct Case { qint64 downMs; qint64 intervalMs; };
    const Case cases[] = {
        {0, 20 * Second},
        {5 * Minute - 1, 20 * Second},
        {5 * Minute, Minute},
        {30 * Minute - 1, Minute},
        {30 * Minute, 5 * Minute},
        {3 * 60 * Minute, 5 * Minute},
        {30 * 24 * 60 * Minute, 5 * Minute},
    };
    for (const Case &c : cases)
        EXPECT_EQ(schedule.intervalAt(c.downMs), c.intervalMs) << c.downMs;
}

TEST(ReconnectSchedule, NextTryStartsOneIntervalAfterThePreviousTryStarted)
{
    const ReconnectSchedule schedule;
    struct Case { qint64 lastTryMs; qint64 downMs; qint64 waitMs; };
    const Case cases[] = {
        {0, 0, 20 * Second},               // the try made at the loss failed at once
        {0, 3 * Second, 17 * Second},      // it took 3 s to fail
        {0, 25 * Second, 0},               // it took longer than the interval
        {-60 * Second, 0, 0},              // a stream that ran a minute was lost: try again at once
        {-5 * Second, 0, 15 * Second},     // one that dropped after 5 s waits out the interval
        {5 * Minute - 1, 5 * Minute, 20 * Second - 1},
        {5 * Minute, 5 * Minute, Minute},
        {40 * Minute, 41 * Minute, 4 * Minute},
    };
    for (const Case &c : cases)
        EXPECT_EQ(schedule.waitBeforeNextTry(c.lastTryMs, c.downMs), c.waitMs) << c.lastTryMs << " " << c.downMs;
}

TEST(ReconnectSchedule, GivenPhasesApplyAndTheLastIntervalHoldsForEver)
{
    const ReconnectSchedule schedule({{100, 10}, {1000, 50}});
    EXPECT_EQ(schedule.intervalAt(99), 10);
    EXPECT_EQ(schedule.intervalAt(100), 50);
    EXPECT_EQ(schedule.intervalAt(1000000), 50);
    EXPECT_EQ(ReconnectSchedule(QList<ReconnectSchedule::Phase>()).intervalAt(0), 1000);
}
