#pragma once

// The motion graph's axes without a widget: the bottom (time) axis's range for the 24-hour and the
// 1-hour graph, the zoom history, horizontal panning, and the mapping between the plot's pixels,
// times and levels, with the bar hit test. Main thread; owned by the motion chart. Trusts its
// caller's values (ranges are never empty).

#include "Source/Forms/Footage/SV_MotionLog.h"

#include <QRect>

#include <vector>

// The graph's range modes.
enum TSV_MotionGraphMode { mgmDay = 1, mgmHour = 2 };

// An axis's shown values, min at the plot's left (bottom) edge and max at its right (top) edge.
struct TSV_AxisRange
{
    double min;
    double max;

    bool operator==(const TSV_AxisRange &) const = default;
};

class TSV_MotionGraphAxis
{
public:
    // The left axis's range while not zoomed.
    static constexpr TSV_AxisRange LevelRange{0, 100};
    // Farthest a pointer may lie from a bar's centre to hit it, in pixels.
    static constexpr int HitTolerance = 3;

    // Mode 1: the day to the next day; mode 2: the start of the hour (to the hour) to an hour later.
    static TSV_AxisRange RangeFor(TSV_MotionGraphMode mode, TDateTime day, TDateTime hour);

    const TSV_AxisRange &Bottom() const { return m_bottom; }
    const TSV_AxisRange &Left() const { return m_left; }
    void BottomSet(const TSV_AxisRange &range) { m_bottom = range; }
    void LeftMinSet(double min) { m_left.min = min; }

    bool Zoomed() const { return !m_history.empty(); }
    // Shows the ranges and remembers the ones shown before.
    void Zoom(const TSV_AxisRange &bottom, const TSV_AxisRange &left);
    // Back to the ranges shown before the last zoom; false when not zoomed.
    bool ZoomBack();
    // Back to the ranges shown before the first zoom.
    void ZoomReset();
    // Moves the bottom axis by the time, its width kept.
    void Pan(double days);

    // The time at the pixel column of the plot, and the column of the time (rounded down).
    double PixelToTime(int x, const QRect &plot) const;
    double TimeToPixel(double time, const QRect &plot) const;
    // The level at the pixel row, and the row of the level.
    double PixelToLevel(int y, const QRect &plot) const;
    double LevelToPixel(double level, const QRect &plot) const;
    // The index of the shown bar whose centre column lies nearest the pixel column and at most
    // HitTolerance away; -1 when none. The levels are in ascending time order.
    int BarAt(const TSV_MotionLevels &levels, int x, const QRect &plot) const;

private:
    struct TView
    {
        TSV_AxisRange bottom;
        TSV_AxisRange left;
    };

    TSV_AxisRange m_bottom{0, 1};
    TSV_AxisRange m_left = LevelRange;
    // The ranges shown before each zoom, the oldest first.
    std::vector<TView> m_history;
};
