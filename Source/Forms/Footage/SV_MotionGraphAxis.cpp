/*
 * Keeps the motion graph's axis ranges and converts between plot pixels and the times and levels
 * they stand for. The zoom history is a stack: Zoom pushes the current pair of ranges, ZoomBack
 * pops one, and ZoomReset restores the oldest and clears the rest. Times are in days, so an hour
 * is 1/24. BarAt reuses TimeToPixel with the same floor as the chart's painting, so a click hits
 * the bar drawn in that column.
 */
#include "Source/Forms/Footage/SV_MotionGraphAxis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

TSV_AxisRange TSV_MotionGraphAxis::RangeFor(TSV_MotionGraphMode mode, TDateTime day, TDateTime hour)
{
    if (mode == mgmHour) {
        // An hour of 14:37 gives the range 14:00 to 15:00.
        const TDateTime start = DateTime_TruncBy(dtcHour, hour);
        return {start, start + 1.0 / 24};
    }
    return {day, day + 1};
}

void TSV_MotionGraphAxis::Zoom(const TSV_AxisRange &bottom, const TSV_AxisRange &left)
{
    m_history.push_back({m_bottom, m_left});
    m_bottom = bottom;
    m_left = left;
}

bool TSV_MotionGraphAxis::ZoomBack()
{
    if (m_history.empty())
        return false;
    m_bottom = m_history.back().bottom;
    m_left = m_history.back().left;
    m_history.pop_back();
    return true;
}

void TSV_MotionGraphAxis::ZoomReset()
{
    if (m_history.empty())
        return;
    m_bottom = m_history.front().bottom;
    m_left = m_history.front().left;
    m_history.clear();
}

void TSV_MotionGraphAxis::Pan(double days)
{
    m_bottom.min += days;
    m_bottom.max += days;
}

double TSV_MotionGraphAxis::PixelToTime(int x, const QRect &plot) const
{
    // The mapping is linear. With the plot's left edge at 40, a width of 800 and the range day to
    // day+1, column 440 is noon.
    return m_bottom.min + (x - plot.left()) * (m_bottom.max - m_bottom.min) / plot.width();
}

double TSV_MotionGraphAxis::TimeToPixel(double time, const QRect &plot) const
{
    return plot.left() + (time - m_bottom.min) * plot.width() / (m_bottom.max - m_bottom.min);
}

double TSV_MotionGraphAxis::PixelToLevel(int y, const QRect &plot) const
{
    // Rows grow downward, so the top row maps to max.
    return m_left.max - (y - plot.top()) * (m_left.max - m_left.min) / plot.height();
}

double TSV_MotionGraphAxis::LevelToPixel(double level, const QRect &plot) const
{
    return plot.top() + (m_left.max - level) * plot.height() / (m_left.max - m_left.min);
}

int TSV_MotionGraphAxis::BarAt(const TSV_MotionLevels &levels, int x, const QRect &plot) const
{
    if (x < plot.left() || x > plot.right())
        return -1;
    // The bars of the columns in reach, with a column to spare on each side for rounding.
    const int first = std::max(plot.left(), x - HitTolerance);
    const int last = std::min(plot.right(), x + HitTolerance);
    // The extra column on each side catches bars whose floor lands in range after rounding.
    // lower_bound needs the levels in ascending time order.
    const double from = PixelToTime(first - 1, plot);
    const double to = PixelToTime(last + 2, plot);
    auto bar = std::lower_bound(levels.begin(), levels.end(), from,
                                [](const TSV_MotionLevel &level, double time) { return level.time < time; });
    int found = -1;
    // Every candidate lies within HitTolerance, so the first candidate always beats this starting
    // distance and found is set before any tie is compared.
    int foundDistance = HitTolerance + 1;
    for (; bar != levels.end() && bar->time < to; ++bar) {
        const double column = std::floor(TimeToPixel(bar->time, plot));
        if (column < first || column > last)
            continue;
        const int distance = std::abs(int(column) - x);
        // In a column the highest bar is the one drawn.
        if (distance < foundDistance || (distance == foundDistance && bar->level > levels[std::size_t(found)].level)) {
            found = int(bar - levels.begin());
            foundDistance = distance;
        }
    }
    return found;
}
