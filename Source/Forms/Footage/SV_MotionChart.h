#pragma once

// The motion graph's chart: one bar series over a white back wall, a left axis of levels and a
// bottom axis of times of day, painted with QPainter. A left-button drag to the right zooms into
// the dragged rectangle (an axis zooms where the drag spans MinimumPixels of it), one to the left
// goes back one zoom; a right-button drag pans the time axis; a left click near a bar reports the
// bar's time. Bars that fall into one pixel
// column are drawn as the highest of them, so a day of one-second bars paints in one pass over
// the bars. Main thread only; owned by the motion graph, which also owns the series.

#include "Source/Forms/Footage/SV_MotionGraphAxis.h"

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QWidget>

#include <vector>

class QPainter;

// A bar series: the colour, the bar width in percent of the room between neighbouring bars, and
// the bars in ascending time order.
struct TSV_BarSeries
{
    QColor color;
    int barWidthPercent = 100;
    TSV_MotionLevels bars;
};

class TSV_MotionChart : public QWidget
{
    Q_OBJECT

public:
    // A drag shorter than this in either direction is a click.
    static constexpr int MinimumPixels = 16;
    static constexpr int LabelPixelSize = 9;
    // A zoom never shows less than a second or a level.
    static constexpr double ZoomTimeMin = 1.0 / 86400;
    static constexpr double ZoomLevelMin = 1;

    explicit TSV_MotionChart(QWidget *parent = nullptr);

    TSV_MotionGraphAxis &Axis() { return m_axis; }
    const TSV_MotionGraphAxis &Axis() const { return m_axis; }
    // The series painted (borrowed; it outlives the chart), or none.
    void SeriesSet(const TSV_BarSeries *series);
    // The back wall: the area the bars and grid lines are drawn in.
    QRect PlotRect() const;
    // Back to the ranges shown before the first zoom; fires undoZoomed.
    void UndoZoom();

signals:
    void clickSeries(double time);
    void zoomed();
    void undoZoomed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    enum TDrag { dragNone, dragZoom, dragPan };

    void WallPaint(QPainter &canvas, const QRect &plot);
    void LevelAxisPaint(QPainter &canvas, const QRect &plot);
    void TimeAxisPaint(QPainter &canvas, const QRect &plot);
    void BarsPaint(QPainter &canvas, const QRect &plot);
    void ZoomFinish(QPoint end);

    TSV_MotionGraphAxis m_axis;
    const TSV_BarSeries *m_series = nullptr;
    QFont m_labelFont;
    // The highest level of each plot column in the paint in progress, -1 where no bar falls;
    // kept between paints so that painting allocates nothing while the width stays.
    std::vector<int> m_columns;
    TDrag m_drag = dragNone;
    QPoint m_dragStart;
    QPoint m_dragEnd;
};
