/*
 * Checks the motion graph's axis model without any widget. It covers the time range shown by day
 * and hour mode, a stack of zooms undone one at a time or all at once, and panning. It also covers
 * mapping between plot pixels and times or levels, and finding the bar under a column. A fixed
 * `Plot` rectangle keeps the pixel arithmetic easy to trace by hand.
 */
#include "Source/Forms/Footage/SV_MotionGraphAxis.h"

#include <gtest/gtest.h>

namespace {

// Times are counted in days, so an hour is 1/24, a second is 1/86400, and `Day` is midnight of the
// test date.
const TDateTime Day = DateTimeEncode(QDate(2024, 3, 5));
constexpr double Hour = 1.0 / 24;
constexpr double Second = 1.0 / 86400;
// 1,000 columns from x = 40, 100 rows from y = 10.
const QRect Plot(40, 10, 1000, 100);

} // namespace

// Day mode ignores the hour and shows midnight to midnight. Hour mode shows the whole hour holding
// the given time, so 23:59:59 gives 23:00 to the next midnight.
TEST(TSV_MotionGraphAxis, RangeIsTheDayOrTheSelectedHour)
{
    struct Case
    {
        TSV_MotionGraphMode mode;
        TDateTime hour;
        TSV_AxisRange expected;
    };
    const Case cases[] = {
        {mgmDay, Day + 9.5 * Hour, {Day, Day + 1}},
        {mgmHour, Day + 9.5 * Hour, {Day + 9 * Hour, Day + 10 * Hour}},
        {mgmHour, Day + 23 * Hour + 3599 * Second, {Day + 23 * Hour, Day + 1}},
        // The hour of another day is that day's.
        {mgmHour, Day - 1 + 0.25 * Hour, {Day - 1, Day - 1 + Hour}},
    };
    for (const Case &c : cases) {
        const TSV_AxisRange range = TSV_MotionGraphAxis::RangeFor(c.mode, Day, c.hour);
        // The tolerance absorbs rounding in the sums of hour fractions.
        EXPECT_NEAR(range.min, c.expected.min, 1e-9) << c.mode << " " << c.hour;
        EXPECT_NEAR(range.max, c.expected.max, 1e-9) << c.mode << " " << c.hour;
    }
}

// `Zoom` pushes a bottom and left range, and `ZoomBack` pops one, returning false when nothing is
// stacked. `ZoomReset` returns to the `BottomSet` range and to `LevelRange`.
TEST(TSV_MotionGraphAxis, ZoomsGoBackOneByOneOrAllAtOnce)
{
    TSV_MotionGraphAxis axis;
    axis.BottomSet({Day, Day + 1});
    EXPECT_FALSE(axis.Zoomed());
    EXPECT_FALSE(axis.ZoomBack());

    axis.Zoom({Day + 0.25, Day + 0.5}, {20, 60});
    axis.Zoom({Day + 0.3, Day + 0.4}, {30, 50});
    EXPECT_TRUE(axis.Zoomed());
    EXPECT_EQ(axis.Bottom(), (TSV_AxisRange{Day + 0.3, Day + 0.4}));
    EXPECT_EQ(axis.Left(), (TSV_AxisRange{30, 50}));

    EXPECT_TRUE(axis.ZoomBack());
    EXPECT_EQ(axis.Bottom(), (TSV_AxisRange{Day + 0.25, Day + 0.5}));
    EXPECT_EQ(axis.Left(), (TSV_AxisRange{20, 60}));
    // One zoom is still stacked, so the axis still counts as zoomed.
    EXPECT_TRUE(axis.Zoomed());

    axis.Zoom({Day + 0.3, Day + 0.4}, {30, 50});
    axis.ZoomReset();
    EXPECT_FALSE(axis.Zoomed());
    EXPECT_EQ(axis.Bottom(), (TSV_AxisRange{Day, Day + 1}));
    EXPECT_EQ(axis.Left(), TSV_MotionGraphAxis::LevelRange);
}

// Panning by half an hour shifts both ends of the time range. It leaves the level range alone and
// is not recorded as a zoom.
TEST(TSV_MotionGraphAxis, PansTheTimeAxisOnly)
{
    TSV_MotionGraphAxis axis;
    axis.BottomSet({Day + 9 * Hour, Day + 10 * Hour});
    axis.Pan(-0.5 * Hour);
    EXPECT_NEAR(axis.Bottom().min, Day + 8.5 * Hour, 1e-9);
    EXPECT_NEAR(axis.Bottom().max, Day + 9.5 * Hour, 1e-9);
    EXPECT_EQ(axis.Left(), TSV_MotionGraphAxis::LevelRange);
    EXPECT_FALSE(axis.Zoomed());
}

// Over a full day, 1000 columns put noon 500 columns in, at x = 540, and midnight at x = 1040.
// Levels grow upward, so the top row y = 10 is level 100 and y = 110 is level 0.
TEST(TSV_MotionGraphAxis, MapsPixelsToTimesAndLevels)
{
    TSV_MotionGraphAxis axis;
    axis.BottomSet({Day, Day + 1});
    const struct
    {
        int x;
        double time;
    } columns[] = {{40, Day}, {540, Day + 0.5}, {790, Day + 0.75}, {1040, Day + 1}};
    for (const auto &c : columns) {
        EXPECT_NEAR(axis.PixelToTime(c.x, Plot), c.time, 1e-9) << c.x;
        EXPECT_NEAR(axis.TimeToPixel(c.time, Plot), c.x, 1e-6) << c.x;
    }
    const struct
    {
        int y;
        double level;
    } rows[] = {{10, 100}, {60, 50}, {110, 0}};
    for (const auto &r : rows) {
        EXPECT_NEAR(axis.PixelToLevel(r.y, Plot), r.level, 1e-9) << r.y;
        EXPECT_NEAR(axis.LevelToPixel(r.level, Plot), r.y, 1e-9) << r.y;
    }
}

// A bar is hit within three columns of its own column: 537 to 545 hit, while 536 and 546 do not.
// Where two bars share column 540, the higher one, bar 1, wins. Bar 4 lies beyond the axis and is
// never hit, and x values outside the plot give -1.
TEST(TSV_MotionGraphAxis, HitsTheNearestBarWithinReach)
{
    TSV_MotionGraphAxis axis;
    axis.BottomSet({Day, Day + 1});
    // Column 540 is noon; one column is 86.4 seconds.
    const TSV_MotionLevels bars = {
        {Day + 0.5, 15},               // 0: column 540
        {Day + 0.5 + 10 * Second, 30}, // 1: column 540, higher
        {Day + 0.5 + 200 * Second, 5}, // 2: column 542
        {Day + 0.9, 50},               // 3: column 940
        {Day + 1.2, 70},               // 4: beyond the axis
    };
    const struct
    {
        int x;
        int expected;
    } cases[] = {
        {540, 1}, // the highest bar of the column is the one drawn
        {537, 1}, {541, 1}, {542, 2}, {545, 2}, {546, -1}, {536, -1}, {940, 3}, {943, 3},
        {1039, -1}, {39, -1}, {1041, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(axis.BarAt(bars, c.x, Plot), c.expected) << c.x;
    // With no bars, any column misses.
    EXPECT_EQ(axis.BarAt({}, 540, Plot), -1);

    // The hour view spreads them out.
    axis.BottomSet({Day + 12 * Hour, Day + 13 * Hour});
    // Over the noon hour one column is 3.6 seconds, so bars 0, 1 and 2 take separate columns and
    // each is hit at its own. Bar 0 at noon falls on the left edge, x = 40.
    EXPECT_EQ(axis.BarAt(bars, 40, Plot), 0);
    EXPECT_EQ(axis.BarAt(bars, int(axis.TimeToPixel(bars[1].time, Plot)), Plot), 1);
    EXPECT_EQ(axis.BarAt(bars, int(axis.TimeToPixel(bars[2].time, Plot)), Plot), 2);
}
