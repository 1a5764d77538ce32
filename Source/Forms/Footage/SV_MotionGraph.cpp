/*
 * Builds and drives the motion-graph frame, which holds the chart, two range radio buttons and a
 * "Reset Zoom" button floating over the chart. Load fills the one bar series from a parsed log,
 * and AxisRangeSet sets the time axis from the mode, day and hour, unless the chart is zoomed. The
 * chart's signals come back through guarded slots. A zoom forces the level axis to start at 0 and
 * shows the reset button. When the chart is no longer zoomed, the button is hidden and any mode or
 * hour change made in the meantime is applied.
 */
#include "Source/Forms/Footage/SV_MotionGraph.h"

#include "Source/Base/SV_Logger.h"
#include "xuLib/GUI/Common/FormsExt.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

TfrSV_MotionGraph::TfrSV_MotionGraph(QWidget *parent)
    : QFrame(parent),
      chrtMain(new TSV_MotionChart(this)),
      rbMotionGraphDayRange(new QRadioButton(QStringLiteral("24-hour graph"), this)),
      rbMotionGraphHourRange(new QRadioButton(QStringLiteral("1-hour graph"), this)),
      actZoomReset(new QAction(QStringLiteral("Reset Zoom"), this)),
      sbtnZoomReset(new QToolButton(chrtMain))
{
    setObjectName(QStringLiteral("frSV_MotionGraph"));
    chrtMain->setObjectName(QStringLiteral("chrtMain"));
    rbMotionGraphDayRange->setObjectName(QStringLiteral("rbMotionGraphDayRange"));
    rbMotionGraphHourRange->setObjectName(QStringLiteral("rbMotionGraphHourRange"));
    actZoomReset->setObjectName(QStringLiteral("actZoomReset"));
    sbtnZoomReset->setObjectName(QStringLiteral("sbtnZoomReset"));

    srMotionLevelDay.color = QColor(255, 0, 0);
    // A 1 percent width keeps the bars at one pixel unless only a few are in view.
    srMotionLevelDay.barWidthPercent = 1;
    chrtMain->SeriesSet(&srMotionLevelDay);

    auto *ranges = new QVBoxLayout;
    ranges->setContentsMargins(4, 4, 4, 4);
    ranges->addWidget(rbMotionGraphDayRange);
    ranges->addWidget(rbMotionGraphHourRange);
    ranges->addStretch(1);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addLayout(ranges);
    row->addWidget(chrtMain, 1);
    setMinimumHeight(100);

    sbtnZoomReset->setDefaultAction(actZoomReset);
    sbtnZoomReset->adjustSize();
    sbtnZoomReset->hide();

    connect(rbMotionGraphDayRange, &QRadioButton::clicked, this, GuardedSlot([this] { rbMotionGraphRangeClick(); }));
    connect(rbMotionGraphHourRange, &QRadioButton::clicked, this, GuardedSlot([this] { rbMotionGraphRangeClick(); }));
    connect(actZoomReset, &QAction::triggered, this, GuardedSlot([this] { actZoomResetExecute(); }));
    connect(chrtMain, &TSV_MotionChart::clickSeries, this,
            GuardedSlot([this](double time) { chrtMainClickSeries(time); }));
    connect(chrtMain, &TSV_MotionChart::zoomed, this, GuardedSlot([this] { chrtMainZoom(); }));
    connect(chrtMain, &TSV_MotionChart::undoZoomed, this, GuardedSlot([this] { chrtMainUndoZoom(); }));
    // The filter watches the chart's resizes, so the reset button follows the plot's corner.
    chrtMain->installEventFilter(this);

    // m_mode starts at 0, which is not mgmDay, so this call is not skipped and it checks the day
    // button and sets the axis.
    ModeSet(mgmDay);
}

bool TfrSV_MotionGraph::Load(const TSV_FootageFile &log, TDateTime date)
{
    // Bars are cleared and repainted first, so a missing or failing log leaves no old bars behind.
    srMotionLevelDay.bars.clear();
    chrtMain->update();
    chrtMain->setVisible(log.exists);
    if (!log.exists)
        return false;
    // The day is truncated so that the 24-hour range starts at midnight.
    m_day = DateTime_TruncBy(dtcDay, date);
    try {
        if (!log.error.isEmpty())
            throw Exception(log.error);
        srMotionLevelDay.bars = MotionLogParse(log.bytes, m_day);
    } catch (const Exception &error) {
        const QString className = QString::fromLatin1(metaObject()->className());
        Log(GlobalLogger(), QStringLiteral("%1.Load: %2").arg(className, error.message()), lmtError);
        throw Exception(QStringLiteral("Failed to load motion data.\r\n") + error.message());
    }
    AxisRangeSet();
    return true;
}

void TfrSV_MotionGraph::HourSet(TDateTime time)
{
    m_hour = time;
    // Outside hour mode the stored hour is only used once the mode changes.
    if (m_mode == mgmHour)
        AxisRangeSet();
}

void TfrSV_MotionGraph::ModeSet(TSV_MotionGraphMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    // The lock keeps rbMotionGraphRangeClick from acting while the button is checked here in code.
    ++m_updateLock;
    (mode == mgmHour ? rbMotionGraphHourRange : rbMotionGraphDayRange)->setChecked(true);
    --m_updateLock;
    AxisRangeSet();
}

void TfrSV_MotionGraph::AxisRangeSet()
{
    // A zoom in place is left alone; chrtMainUndoZoom applies the range once it ends.
    if (chrtMain->Axis().Zoomed())
        return;
    chrtMain->Axis().BottomSet(TSV_MotionGraphAxis::RangeFor(m_mode, m_day, m_hour));
    chrtMain->update();
}

void TfrSV_MotionGraph::rbMotionGraphRangeClick()
{
    if (m_updateLock > 0)
        return;
    // The mode is read back from the buttons, so either button's click goes through this one slot.
    ModeSet(rbMotionGraphDayRange->isChecked() ? mgmDay : mgmHour);
}

void TfrSV_MotionGraph::chrtMainClickSeries(double time)
{
    if (m_clickSlot)
        m_clickSlot(time);
}

void TfrSV_MotionGraph::chrtMainZoom()
{
    // Every zoom keeps level 0 at the bottom, so a tall drag only chooses the top level. The
    // history still holds the ranges from before the zoom.
    chrtMain->Axis().LeftMinSet(0);
    chrtMain->update();
    sbtnZoomReset->show();
}

void TfrSV_MotionGraph::chrtMainUndoZoom()
{
    // undoZoomed also fires after each single step back, and the button stays while any zoom is
    // left.
    if (chrtMain->Axis().Zoomed())
        return;
    sbtnZoomReset->hide();
    // Mode and hour changes made while zoomed show now.
    AxisRangeSet();
}

void TfrSV_MotionGraph::actZoomResetExecute()
{
    chrtMain->UndoZoom();
}

void TfrSV_MotionGraph::chrtMainResize()
{
    // The frame's right edge, less ZoomResetRightSpace, is mapped into the chart's coordinates.
    // The button is then aligned to it, 2 pixels below the plot's top.
    const int right = chrtMain->mapFrom(this, QPoint(width() - ZoomResetRightSpace, 0)).x();
    sbtnZoomReset->move(right - sbtnZoomReset->width(), chrtMain->PlotRect().top() + 2);
}

bool TfrSV_MotionGraph::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == chrtMain && event->type() == QEvent::Resize)
        chrtMainResize();
    // The event is passed on, so the chart still handles its own resize.
    return QFrame::eventFilter(watched, event);
}
