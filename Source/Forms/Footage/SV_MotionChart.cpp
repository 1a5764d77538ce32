/*
 * Draws the motion chart and turns mouse drags into zoom, pan or bar clicks. paintEvent fills the
 * background, then draws the wall, both axes with their grids, the bars and, during a zoom drag,
 * the dashed rectangle, in that order. All pixel and value conversions go through the
 * TSV_MotionGraphAxis member, which also holds the zoom history. The press, move and release
 * handlers share m_drag, m_dragStart and m_dragEnd. Release ends the drag and hands the end point
 * to ZoomFinish, which decides between a click, one zoom back, or a new zoom.
 */
#include "Source/Forms/Footage/SV_MotionChart.h"

#include <QFontMetrics>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QTime>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Tick length and the gap between a tick and its label, in pixels.
constexpr int TickLength = 4;
constexpr int LabelGap = 3;
constexpr int SecondsPerDay = 86400;
// Steps between time labels, in seconds: the first whose labels fit is used.
constexpr int TimeSteps[] = {1,    2,    5,    10,    15,    30,    60,    120,   300,
                             600,  900,  1800, 3600,  7200,  10800, 21600, 43200, 86400};
// A column without a bar.
constexpr int NoBar = INT_MIN;

// The smallest of 1, 2, 2.5 and 5 times a power of ten that is at least the value.
double NiceStep(double least)
{
    // The power of ten at or below the value. For 13.7 it is 10, and the factors give 10 and then
    // 20, so the result is 20. For 0.3 it is 0.1, and the result is 0.5.
    const double power = std::pow(10.0, std::floor(std::log10(least)));
    for (double factor : {1.0, 2.0, 2.5, 5.0})
        if (factor * power >= least)
            return factor * power;
    return 10 * power;
}

// Decimals needed to write multiples of the step.
int DecimalsOf(double step)
{
    int decimals = 0;
    // The step is scaled by ten until it is whole. 0.25 becomes 2.5 and then 25, giving 2
    // decimals. The count is capped at 6 so that inexact doubles still end the loop.
    for (double scaled = step; decimals < 6 && std::abs(scaled - std::round(scaled)) > 1e-9; scaled *= 10)
        ++decimals;
    return decimals;
}

int Clamped(double value, int low, int high)
{
    return int(std::clamp(value, double(low), double(high)));
}

// The nearest point of the plot.
QPoint InPlot(QPoint at, const QRect &plot)
{
    return QPoint(std::clamp(at.x(), plot.left(), plot.right()), std::clamp(at.y(), plot.top(), plot.bottom()));
}

} // namespace

TSV_MotionChart::TSV_MotionChart(QWidget *parent) : QWidget(parent), m_labelFont(font())
{
    // A fixed pixel size keeps PlotRect's margins the same whatever the widget's font is.
    m_labelFont.setPixelSize(LabelPixelSize);
    // paintEvent fills the whole rect itself, so Qt does not need to erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TSV_MotionChart::SeriesSet(const TSV_BarSeries *series)
{
    m_series = series;
    update();
}

QRect TSV_MotionChart::PlotRect() const
{
    const QFontMetrics metrics(m_labelFont);
    // The left margin fits a "000.0" label plus its tick and gap. The top margin is half a label
    // height, so the topmost level label, centred on the wall's edge, is not cut. The right margin
    // is half a time label, for the last centred label.
    const int left = metrics.horizontalAdvance(QStringLiteral("000.0")) + TickLength + LabelGap + 4;
    const int top = metrics.height() / 2 + 6;
    const int right = metrics.horizontalAdvance(QStringLiteral("00:00:00")) / 2 + 4;
    const int bottom = TickLength + LabelGap + metrics.height() + 4;
    // Keeping at least one pixel each way keeps the axis mappings from dividing by zero.
    return QRect(left, top, std::max(1, width() - left - right), std::max(1, height() - top - bottom));
}

void TSV_MotionChart::UndoZoom()
{
    m_axis.ZoomReset();
    update();
    emit undoZoomed();
}

void TSV_MotionChart::paintEvent(QPaintEvent *)
{
    QPainter canvas(this);
    canvas.fillRect(rect(), palette().color(QPalette::Window));
    const QRect plot = PlotRect();
    WallPaint(canvas, plot);
    canvas.setFont(m_labelFont);
    LevelAxisPaint(canvas, plot);
    TimeAxisPaint(canvas, plot);
    // Bars are drawn after the grid so that they cover the dotted lines.
    BarsPaint(canvas, plot);
    if (m_drag == dragZoom) {
        // Clipping is switched off so the dashed rectangle is not cut by a clip left from bar
        // painting.
        canvas.setClipping(false);
        canvas.setPen(QPen(Qt::black, 1, Qt::DashLine));
        canvas.setBrush(Qt::NoBrush);
        canvas.drawRect(QRect(m_dragStart, m_dragEnd).normalized());
    }
}

void TSV_MotionChart::WallPaint(QPainter &canvas, const QRect &plot)
{
    canvas.fillRect(plot, Qt::white);
    canvas.setPen(Qt::black);
    // The wall's outline sits just outside the white area, which is where the clipped bars stop.
    canvas.drawRect(plot.adjusted(-1, -1, 0, 0));
}

void TSV_MotionChart::LevelAxisPaint(QPainter &canvas, const QRect &plot)
{
    const TSV_AxisRange &range = m_axis.Left();
    const QFontMetrics metrics(m_labelFont);
    // Rows are how many label heights, with 4 pixels of spacing, fit into the plot. With a range
    // of 0..100, a plot 130 pixels high and 12-pixel labels, rows = 8, so the step is
    // NiceStep(12.5) = 20, giving labels 0, 20 and so on up to 100.
    const int rows = std::max(1, plot.height() / (metrics.height() + 4));
    const double step = NiceStep((range.max - range.min) / rows);
    const int decimals = DecimalsOf(step);
    const QPen grid(Qt::gray, 1, Qt::DotLine);
    const int labelRight = plot.left() - TickLength - LabelGap;
    // The epsilons keep both ends of the range as labels even when the division rounds slightly
    // off.
    for (double k = std::ceil(range.min / step - 1e-9); k * step <= range.max + step * 1e-9; ++k) {
        const double level = k * step;
        const int y = int(std::lround(m_axis.LevelToPixel(level, plot)));
        // Grid lines are drawn only strictly inside the wall, so they never overdraw its outline.
        if (y > plot.top() && y < plot.bottom()) {
            canvas.setPen(grid);
            canvas.drawLine(plot.left(), y, plot.right(), y);
        }
        canvas.setPen(Qt::black);
        canvas.drawLine(plot.left() - TickLength - 1, y, plot.left() - 1, y);
        canvas.drawText(QRect(0, y - metrics.height() / 2, labelRight, metrics.height()),
                        Qt::AlignRight | Qt::AlignVCenter, QLocale::c().toString(level, 'f', decimals));
    }
}

void TSV_MotionChart::TimeAxisPaint(QPainter &canvas, const QRect &plot)
{
    const TSV_AxisRange &range = m_axis.Bottom();
    const QFontMetrics metrics(m_labelFont);
    // Seconds from the first shown day's midnight, so that labels fall on whole clock times.
    const double base = std::floor(range.min);
    // Both ends are measured in seconds after the base midnight, so both are at least 0 and label
    // times are whole multiples of the step.
    const double from = (range.min - base) * SecondsPerDay;
    const double to = (range.max - base) * SecondsPerDay;
    int step = TimeSteps[std::size(TimeSteps) - 1];
    QString format = QStringLiteral("hh:mm");
    for (int candidate : TimeSteps) {
        const QString candidateFormat = candidate < 60 ? QStringLiteral("hh:mm:ss") : QStringLiteral("hh:mm");
        const int labelWidth = metrics.horizontalAdvance(candidateFormat) + 12;
        // The first step whose label count times label width fits the plot wins. On the 1-hour
        // graph, with a 600-pixel plot and 40-pixel labels, 60 s needs 2400 pixels and 120 s needs
        // 1200, but 300 s needs 480, so labels come every five minutes. When no step fits, the
        // code falls back to one day with "hh:mm".
        if ((to - from) / candidate * labelWidth <= plot.width()) {
            step = candidate;
            format = candidateFormat;
            break;
        }
    }
    const qint64 first = qint64(std::ceil(from / step - 1e-9));
    const qint64 last = qint64(std::floor(to / step + 1e-9));
    // This stops painting when there would be more labels than pixel columns, which keeps the loop
    // bounded.
    if (last - first > plot.width())
        return;
    const QPen grid(Qt::gray, 1, Qt::DotLine);
    const int labelTop = plot.bottom() + 1 + TickLength + LabelGap;
    for (qint64 k = first; k <= last; ++k) {
        const qint64 seconds = k * step;
        const int x = int(std::lround(m_axis.TimeToPixel(base + double(seconds) / SecondsPerDay, plot)));
        if (x > plot.left() && x < plot.right()) {
            canvas.setPen(grid);
            canvas.drawLine(x, plot.top(), x, plot.bottom());
        }
        canvas.setPen(Qt::black);
        canvas.drawLine(x, plot.bottom() + 1, x, plot.bottom() + TickLength);
        // The modulo wraps times past midnight, so a view that crosses into the next day labels it
        // 00:00, 01:00 and so on.
        const QString label = QLocale::c().toString(QTime(0, 0).addSecs(int(seconds % SecondsPerDay)), format);
        const int labelWidth = metrics.horizontalAdvance(label);
        canvas.drawText(QRect(x - labelWidth / 2 - 1, labelTop, labelWidth + 2, metrics.height()), Qt::AlignCenter,
                        label);
    }
}

void TSV_MotionChart::BarsPaint(QPainter &canvas, const QRect &plot)
{
    if (!m_series || m_series->bars.empty())
        return;
    const TSV_MotionLevels &bars = m_series->bars;
    const TSV_AxisRange &range = m_axis.Bottom();
    const int columns = plot.width();
    // Each column starts as NoBar; its highest level is collected first, so each pixel column is
    // filled only once.
    m_columns.assign(std::size_t(columns), NoBar);
    int shown = 0;
    // lower_bound skips the bars before the view and needs the bars in ascending time order.
    auto bar = std::lower_bound(bars.begin(), bars.end(), range.min,
                                [](const TSV_MotionLevel &level, double time) { return level.time < time; });
    for (; bar != bars.end() && bar->time < range.max; ++bar) {
        const double column = std::floor(m_axis.TimeToPixel(bar->time, plot)) - plot.left();
        if (column < 0 || column >= columns)
            continue;
        int &highest = m_columns[std::size_t(column)];
        highest = std::max(highest, bar->level);
        ++shown;
    }
    if (shown == 0)
        return;
    // room is the pixels per bar in view. For 86400 one-second bars over 800 columns it is about
    // 0.009, so a 1 percent width rounds to 0 and the max raises it to 1 pixel.
    const double room = double(columns) / shown;
    const int barWidth = std::max(1, int(std::lround(room * m_series->barWidthPercent / 100)));
    // Bars stand on level 0; rows are kept just outside the wall, where the clip cuts them.
    const int origin = Clamped(std::round(m_axis.LevelToPixel(0, plot)), plot.top() - 1, plot.bottom() + 1);
    canvas.setClipRect(plot);
    for (int column = 0; column < columns; ++column) {
        const int level = m_columns[std::size_t(column)];
        if (level == NoBar)
            continue;
        const int top = Clamped(std::round(m_axis.LevelToPixel(level, plot)), plot.top() - 1, plot.bottom() + 1);
        // The bar is centred on its column. Taking the min and the absolute height lets levels
        // below zero hang down from the origin.
        canvas.fillRect(QRect(plot.left() + column - (barWidth - 1) / 2, std::min(top, origin), barWidth,
                              std::abs(origin - top)),
                        m_series->color);
    }
    canvas.setClipping(false);
}

void TSV_MotionChart::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    // A new drag starts only inside the plot and only when no other drag is running.
    if (m_drag != dragNone || !PlotRect().contains(at))
        return;
    if (event->button() == Qt::LeftButton)
        m_drag = dragZoom;
    else if (event->button() == Qt::RightButton)
        m_drag = dragPan;
    else
        return;
    m_dragStart = at;
    m_dragEnd = at;
}

void TSV_MotionChart::mouseMoveEvent(QMouseEvent *event)
{
    const QRect plot = PlotRect();
    const QPoint at = event->position().toPoint();
    if (m_drag == dragZoom) {
        // The zoom corner is kept inside the plot, so the band never maps outside it.
        m_dragEnd = InPlot(at, plot);
        update();
    } else if (m_drag == dragPan && at.x() != m_dragStart.x()) {
        const TSV_AxisRange &range = m_axis.Bottom();
        // The pixel change is scaled to days by the shown width per pixel. Dragging to the right
        // moves the view to earlier times.
        m_axis.Pan((m_dragStart.x() - at.x()) * (range.max - range.min) / plot.width());
        // Resetting the start makes each move apply only the change since the last move.
        m_dragStart = at;
        update();
    }
}

void TSV_MotionChart::mouseReleaseEvent(QMouseEvent *event)
{
    const TDrag drag = m_drag;
    const Qt::MouseButton button = drag == dragZoom ? Qt::LeftButton : Qt::RightButton;
    // Only the button that began the drag ends it; releases of other buttons are ignored.
    if (drag == dragNone || event->button() != button)
        return;
    m_drag = dragNone;
    // The repaint removes the dashed rectangle.
    update();
    if (drag == dragZoom)
        ZoomFinish(InPlot(event->position().toPoint(), PlotRect()));
}

void TSV_MotionChart::ZoomFinish(QPoint end)
{
    const QRect plot = PlotRect();
    const QPoint moved = end - m_dragStart;
    const bool wide = std::abs(moved.x()) >= MinimumPixels;
    const bool tall = std::abs(moved.y()) >= MinimumPixels;
    if (!wide && !tall) {
        // A short drag counts as a click, and the hit test uses the column where the button was
        // pressed.
        const int bar = m_series ? m_axis.BarAt(m_series->bars, m_dragStart.x(), plot) : -1;
        if (bar >= 0)
            emit clickSeries(m_series->bars[std::size_t(bar)].time);
        return;
    }
    // A leftward drag of at least MinimumPixels steps back one zoom, however tall the drag is.
    if (moved.x() <= -MinimumPixels) {
        if (m_axis.ZoomBack())
            emit undoZoomed();
        return;
    }
    const QRect band = QRect(m_dragStart, end).normalized();
    TSV_AxisRange bottom = m_axis.Bottom();
    TSV_AxisRange left = m_axis.Left();
    if (wide)
        bottom = {m_axis.PixelToTime(band.left(), plot), m_axis.PixelToTime(band.right(), plot)};
    if (tall)
        left = {m_axis.PixelToLevel(band.bottom(), plot), m_axis.PixelToLevel(band.top(), plot)};
    if (bottom.max - bottom.min < ZoomTimeMin || left.max - left.min < ZoomLevelMin)
        return;
    m_axis.Zoom(bottom, left);
    emit zoomed();
}
