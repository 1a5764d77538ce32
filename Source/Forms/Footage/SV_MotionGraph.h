#pragma once

// The motion graph at the bottom of the footage browser's picture area: the motion levels one
// camera's detector logged on one day, as red bars over the 24 hours or over the selected hour,
// with zoom, and the time of a clicked bar handed to the owner so that the browser jumps there.
// Main thread only; owned by the footage browser. The log file is outside input (see SV_MotionLog).

#include "Source/Footage/SV_FootageReader.h"
#include "Source/Forms/Footage/SV_MotionChart.h"

#include <QFrame>

#include <functional>

class QAction;
class QRadioButton;
class QToolButton;

class TfrSV_MotionGraph : public QFrame
{
    Q_OBJECT

public:
    // Receives the time of a clicked bar.
    using TClickSlot = std::function<void(TDateTime time)>;

    // The "Reset Zoom" button's distance from the frame's right edge.
    static constexpr int ZoomResetRightSpace = 10;

    explicit TfrSV_MotionGraph(QWidget *parent = nullptr);

    // Shows the motion log, as read from its file (on a worker: TSV_FootageReader), for the date's
    // day. A missing file hides the chart and gives false. A log that could not be read or does not
    // convert is logged and raises "Failed to load motion data." with the error on the next line;
    // the chart then shows no bars.
    bool Load(const TSV_FootageFile &log, TDateTime date);
    // The hour the 1-hour graph shows.
    void HourSet(TDateTime time);
    TDateTime Hour() const { return m_hour; }
    TDateTime Day() const { return m_day; }
    // Nothing when unchanged; else the mode's range button is checked and the axis follows.
    void ModeSet(TSV_MotionGraphMode mode);
    TSV_MotionGraphMode Mode() const { return m_mode; }
    // Unless zoomed: the time axis shows the day or the selected hour, by the mode.
    void AxisRangeSet();
    void ClickSlotSet(const TClickSlot &slot) { m_clickSlot = slot; }

    TSV_MotionChart *chrtMain;
    TSV_BarSeries srMotionLevelDay;
    QRadioButton *rbMotionGraphDayRange;
    QRadioButton *rbMotionGraphHourRange;
    QAction *actZoomReset;
    QToolButton *sbtnZoomReset;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rbMotionGraphRangeClick();
    void chrtMainClickSeries(double time);
    void chrtMainZoom();
    void chrtMainUndoZoom();
    void actZoomResetExecute();
    void chrtMainResize();

    TSV_MotionGraphMode m_mode{};
    TDateTime m_day = 0;
    TDateTime m_hour = 0;
    // While above 0 the range buttons' clicks are not handled.
    int m_updateLock = 0;
    TClickSlot m_clickSlot;
};
