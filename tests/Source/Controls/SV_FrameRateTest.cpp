/*
 * Tests the frame-rate units and the conversions between an interval in milliseconds and a rate of
 * (unit, count). Units are indexed 0 per second, 1 per minute and 2 per hour. Each unit has a
 * length in seconds and a minimum and maximum count. A unit index outside 0..2 raises "Range check
 * error", whether through FrameRateUnitGet, the interval conversion or the clamp.
 */
#include "Source/Controls/SV_FrameRate.h"

#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

TEST(SV_FrameRate, UnitsInTheirStoredOrder)
{
    const struct
    {
        const char *text, *shortText;
        qint64 seconds, minimum, maximum;
    } units[] = {
        {"frame(s) per second", "FPS", 1, 1, 30},
        {"frame(s) per minute", "FPM", 60, 1, 59},
        {"frame(s) per hour", "FPH", 3600, 1, 59},
    };
    // The checks index the table by unit, so the count must match it before the loop runs.
    ASSERT_EQ(FrameRateUnitCount, 3);
    for (int unit = 0; unit < FrameRateUnitCount; ++unit) {
        SCOPED_TRACE(unit);
        EXPECT_EQ(FrameRateUnitText(unit), QString::fromLatin1(units[unit].text));
        EXPECT_EQ(FrameRateUnitShortText(unit), QString::fromLatin1(units[unit].shortText));
        EXPECT_EQ(FrameRateUnitGet(unit).seconds, units[unit].seconds);
        EXPECT_EQ(FrameRateUnitGet(unit).minimum, units[unit].minimum);
        EXPECT_EQ(FrameRateUnitGet(unit).maximum, units[unit].maximum);
    }
    // -1 and 3 are the first indices on either side of 0..2.
    for (int unit : {-1, 3})
        EXPECT_EQ(ErrorOf([&] { FrameRateUnitGet(unit); }), QStringLiteral("Range check error")) << unit;
    EXPECT_EQ(ErrorOf([] { IntervalFromRate(RateCreate(3, 1)); }), QStringLiteral("Range check error"));
    EXPECT_EQ(ErrorOf([] { RateClamp(RateCreate(-1, 1)); }), QStringLiteral("Range check error"));
}

TEST(SV_FrameRate, RateFromIntervalAndBack)
{
    struct Case
    {
        const char *name;
        qint64 interval;
        TFrameRate rate;
        qint64 back;
    };
    // Worked examples. 90000 ms is below 1 per minute (60000/90000), so it becomes 3600000/90000 =
    // 40 per hour. For 400 ms, 1000/400 = 2.5 per second rounds to the even 2, and 1000/2 gives
    // 500 ms back. An interval of 0 or less takes the first unit's maximum, 30, and 1000/30 = 33.3
    // gives 33.
    const Case cases[] = {
        {"333 ms is 3 per second", 333, {0, 3}, 333},
        {"one second", 1000, {0, 1}, 1000},
        {"one minute is 1 per minute", 60000, {1, 1}, 60000},
        {"90 s is 40 per hour", 90000, {2, 40}, 90000},
        {"400 ms is 2 per second (2.5 to the even 2), which is 500 ms", 400, {0, 2}, 500},
        {"700 ms is 1 per second", 700, {0, 1}, 1000},
        {"an hour", 3600000, {2, 1}, 3600000},
        {"0 is the first unit's maximum, never a division by zero", 0, {0, 30}, 33},
        {"below 0 as well", -5, {0, 30}, 33},
        {"two hours is 1 per hour", 7200000, {2, 1}, 3600000},
        {"beyond an hour by 1 ms", 3600001, {2, 1}, 3600000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TFrameRate rate = RateFromInterval(c.interval);
        EXPECT_EQ(rate.unit, c.rate.unit);
        EXPECT_EQ(rate.count, c.rate.count);
        // The way back rounds too, so the round trip returns the interval only when the count
        // divides evenly.
        EXPECT_EQ(IntervalFromRate(rate), c.back);
    }
}

TEST(SV_FrameRate, IntervalFromRateRoundsHalvesToEven)
{
    const struct
    {
        TFrameRate rate;
        qint64 interval;
    } cases[] = {
        {{0, 16}, 62},      // 62.5
        {{0, 80}, 12},      // 12.5
        {{0, 48}, 21},      // 20.83
        {{1, 7}, 8571},     // 8571.43
        {{2, 59}, 61017},   // 61016.95
        {{0, 0}, 1000},     // a count below 1 counts as 1
        {{2, -4}, 3600000},
    };
    // The interval is unit seconds times 1000 divided by the count, with halves rounded to even:
    // 1000/16 = 62.5 gives 62. A count below 1 is treated as 1, so {2, -4} gives a full hour.
    for (const auto &c : cases)
        EXPECT_EQ(IntervalFromRate(c.rate), c.interval) << c.rate.unit << " " << c.rate.count;
}

TEST(SV_FrameRate, ClampKeepsTheCountInItsUnitsLimits)
{
    const struct
    {
        TFrameRate rate, clamped;
    } cases[] = {
        {{0, 45}, {0, 30}}, {{2, 45}, {2, 45}}, {{1, 60}, {1, 59}},
        {{2, 0}, {2, 1}},   {{0, -7}, {0, 1}},  {{0, 30}, {0, 30}},
    };
    // The count is limited to its unit's range: 45 per second becomes 30, 45 per hour stays, 60
    // per minute becomes 59, and 0 or less becomes 1.
    for (const auto &c : cases)
        EXPECT_EQ(RateClamp(c.rate), c.clamped) << c.rate.unit << " " << c.rate.count;
    EXPECT_EQ(RateCreate(2, 17), (TFrameRate{2, 17}));
}
