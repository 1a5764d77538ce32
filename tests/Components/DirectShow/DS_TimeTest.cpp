/*
 * Checks the conversions between frame rates, frame durations in reference-time units, millisecond
 * intervals and milliseconds. Table cases show results rounded to the nearest whole with halves
 * going to the even neighbour, overflow in RefTimeFromMs raising EDS_Error, and a zero interval or
 * duration stopping on an assertion.
 */
#include "Components/DirectShow/DS_Time.h"

#include "Components/DirectShow/DS_Base.h"

#include <gtest/gtest.h>

#include <limits>

// The expected values match 10,000,000 divided by the input in both directions, so 30 gives 333333
// and 333333 gives 30; 4000000 gives 2.5, which rounds to the even 2.
TEST(DS_Time, ConversionsRoundHalvesToEven)
{
    const struct
    {
        std::int64_t (*operation)(std::int64_t);
        const char *name;
        std::int64_t input;
        std::int64_t expected;
    } cases[] = {
        {FrameRateFromDuration, "FrameRateFromDuration", 333333, 30},
        {FrameRateFromDuration, "FrameRateFromDuration", 666667, 15},
        {FrameRateFromDuration, "FrameRateFromDuration", 30, 333333},
        {FrameRateFromDuration, "FrameRateFromDuration", 15, 666667},
        {FrameRateFromDuration, "FrameRateFromDuration", 4000000, 2},   // 2.5
        {FrameRateFromDuration, "FrameRateFromDuration", 2857143, 3},   // 3.4999995
        {FrameRateFromDuration, "FrameRateFromDuration", 20000000, 0},  // 0.5
        {FrameRateFromInterval, "FrameRateFromInterval", 333, 3},
        {FrameRateFromInterval, "FrameRateFromInterval", 400, 2},       // 2.5
        {FrameRateFromInterval, "FrameRateFromInterval", 2000, 0},      // 0.5
        {FrameRateFromInterval, "FrameRateFromInterval", 40, 25},
        {MsFromRefTime, "MsFromRefTime", 15000, 2},                      // 1.5
        {MsFromRefTime, "MsFromRefTime", 25000, 2},                      // 2.5
        {MsFromRefTime, "MsFromRefTime", 25001, 3},
        {MsFromRefTime, "MsFromRefTime", -15000, -2},
        {MsFromRefTime, "MsFromRefTime", -25000, -2},
        {MsFromRefTime, "MsFromRefTime", 0, 0},
        {RefTimeFromMs, "RefTimeFromMs", 333, 3330000},
        {RefTimeFromMs, "RefTimeFromMs", -2, -20000},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.operation(c.input), c.expected) << c.name << "(" << c.input << ")";
}

TEST(DS_Time, RefTimeFromMsRaisesOnOverflow)
{
    // Only a tenth of the way to the limit, multiplying by 10000 overflows; at max/10000 the
    // product still fits exactly.
    EXPECT_THROW(RefTimeFromMs(std::numeric_limits<std::int64_t>::max() / 1000), EDS_Error);
    EXPECT_THROW(RefTimeFromMs(std::numeric_limits<std::int64_t>::min() / 1000), EDS_Error);
    EXPECT_EQ(RefTimeFromMs(std::numeric_limits<std::int64_t>::max() / 10000),
              std::numeric_limits<std::int64_t>::max() / 10000 * 10000);
}

TEST(DS_Time, ZeroIntervalOrDurationStopsWithAnAssertion)
{
    // The threadsafe style re-runs the test binary for the death test, which copes with threads
    // already started in the process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(FrameRateFromInterval(0), "DS_Time.cpp");
    EXPECT_DEATH(FrameRateFromDuration(0), "DS_Time.cpp");
}
