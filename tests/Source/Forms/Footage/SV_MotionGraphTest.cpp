/*
 * Widget tests for the motion graph frame. They cover its designed layout, loading a motion log
 * through the footage reader, drawing the bars, error reporting, and clicks, zooms and pans made
 * with the mouse. The `Graph` fixture shows a sized frame and turns times and levels into chart
 * pixels through the chart's own axis, so tests can press exact points. Logs are written to fresh
 * folders and read the same way the browser reads them.
 */
#include "Source/Forms/Footage/SV_MotionGraph.h"

#include "Source/Base/SV_Logger.h"
#include "tests/support/FootageTree.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <QAction>
#include <QFile>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

const QDate Date(2024, 3, 5);
const TDateTime Day = DateTimeEncode(Date);
constexpr double Hour = 1.0 / 24;

// A graph laid out at a size that gives its chart room for every label.
struct Graph
{
    TfrSV_MotionGraph graph;
    // This is declared after `graph`, so it binds to the chart only once the frame has been built.
    TSV_MotionChart &chart = *graph.chrtMain;

    Graph()
    {
        // Showing the frame and processing events lays it out, so `PlotRect` has its final size
        // before any test reads it.
        graph.resize(900, 180);
        graph.show();
        QCoreApplication::processEvents();
    }

    QRect Plot() const { return chart.PlotRect(); }
    // Flooring gives the pixel column that holds the time, while rows are rounded to the nearest
    // pixel.
    int Column(TDateTime time) const { return int(std::floor(chart.Axis().TimeToPixel(time, Plot()))); }
    int Row(double level) const { return int(std::lround(chart.Axis().LevelToPixel(level, Plot()))); }
    QPoint At(TDateTime time, double level) const { return QPoint(Column(time), Row(level)); }

    // The middle move makes the chart see motion between press and release, as a real drag would.
    void Drag(QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mousePress(&chart, button, {}, from);
        QTest::mouseMove(&chart, (from + to) / 2);
        QTest::mouseMove(&chart, to);
        QTest::mouseRelease(&chart, button, {}, to);
    }
};

// A new folder per call lets several tests write logs under the same name.
QString MotionLogWrite(const QString &name, const QByteArray &text)
{
    return FileWrite(TestEnvironment::newFolder(QStringLiteral("motion")) + u'/' + name, text);
}

// The log as the browser's footage reader reads it for the graph.
TSV_FootageFile LogRead(const QString &fileName)
{
    // The reader is given `MotionLogRead` with its retry count and pause, just as the browser
    // does.
    return TSV_FootageReader::FileRead(
        fileName, [](const QString &path) { return MotionLogRead(path, MotionLogReadAttempts, MotionLogReadPause); });
}

// This accepts any strongly red pixel rather than one exact colour.
bool IsRed(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
}

} // namespace

// The graph starts in day mode with the zoom button hidden, a 0 to 100 level axis, and red bars 1
// % of the plot wide.
TEST(TfrSV_MotionGraph, StartsAsTheDesignShowsIt)
{
    Graph g;
    EXPECT_STREQ(g.graph.metaObject()->className(), "TfrSV_MotionGraph");
    EXPECT_STREQ(g.chart.metaObject()->className(), "TSV_MotionChart");
    for (const char *name : {"chrtMain", "rbMotionGraphDayRange", "rbMotionGraphHourRange", "sbtnZoomReset"})
        EXPECT_NE(g.graph.findChild<QWidget *>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(g.graph.rbMotionGraphDayRange->text(), QStringLiteral("24-hour graph"));
    EXPECT_EQ(g.graph.rbMotionGraphHourRange->text(), QStringLiteral("1-hour graph"));
    EXPECT_EQ(g.graph.actZoomReset->text(), QStringLiteral("Reset Zoom"));
    EXPECT_EQ(g.graph.sbtnZoomReset->defaultAction(), g.graph.actZoomReset);
    EXPECT_TRUE(g.graph.rbMotionGraphDayRange->isChecked());
    EXPECT_EQ(g.graph.Mode(), mgmDay);
    EXPECT_FALSE(g.graph.sbtnZoomReset->isVisible());
    EXPECT_EQ(g.chart.Axis().Left(), (TSV_AxisRange{0, 100}));
    EXPECT_EQ(g.graph.srMotionLevelDay.color, QColor(255, 0, 0));
    EXPECT_EQ(g.graph.srMotionLevelDay.barWidthPercent, 1);
    // A white back wall with dotted grid lines, on the frame's colour.
    const QImage shot = g.chart.grab().toImage();
    const QRect plot = g.Plot();
    int white = 0;
    for (int y = plot.top(); y <= plot.bottom(); ++y)
        for (int x = plot.left(); x <= plot.right(); ++x)
            white += shot.pixelColor(x, y) == QColor(Qt::white) ? 1 : 0;
    EXPECT_GT(white, plot.width() * plot.height() * 9 / 10);
    EXPECT_EQ(shot.pixelColor(1, 1), g.chart.palette().color(QPalette::Window));

    // The button keeps its distance from the frame's right edge as the frame resizes.
    for (int width : {900, 640}) {
        g.graph.resize(width, 180);
        QCoreApplication::processEvents();
        EXPECT_EQ(g.graph.sbtnZoomReset->mapTo(&g.graph, QPoint(g.graph.sbtnZoomReset->width(), 0)).x(), width - 10);
    }
}

TEST(TfrSV_MotionGraph, LoadDrawsARedBarForEachLoggedSecond)
{
    // Both line forms load a single bar at noon with level 15, and the leading "not a level" line
    // adds no bar.
    for (const char *text : {"0.5,15\r\n", "0,5,15\r\n"}) {
        SCOPED_TRACE(text);
        Graph g;
        const QString fileName = MotionLogWrite(QStringLiteral("1.mdl"), QByteArray("not a level\r\n") + text);
        // The day is the date's, whatever its time.
        EXPECT_TRUE(g.graph.Load(LogRead(fileName), Day + 0.8));
        EXPECT_TRUE(g.chart.isVisible());
        EXPECT_EQ(g.graph.Day(), Day);
        EXPECT_EQ(g.chart.Axis().Bottom(), (TSV_AxisRange{Day, Day + 1}));
        ASSERT_EQ(g.graph.srMotionLevelDay.bars.size(), 1u);
        EXPECT_EQ(DateTimeToQDateTime(g.graph.srMotionLevelDay.bars[0].time), QDateTime(Date, QTime(12, 0)));
        EXPECT_EQ(g.graph.srMotionLevelDay.bars[0].level, 15);

        const QImage shot = g.chart.grab().toImage();
        const int noon = g.Column(Day + 0.5);
        // The bar reaches level 15, so rows for levels 1 and 14 are red and the row for level 16
        // is not.
        EXPECT_TRUE(IsRed(shot.pixel(noon, g.Row(1))));
        EXPECT_TRUE(IsRed(shot.pixel(noon, g.Row(14))));
        EXPECT_FALSE(IsRed(shot.pixel(noon, g.Row(16))));
        // A lone bar is 1 % of the plot's width, centred on its time.
        const int width = int(std::lround(g.Plot().width() / 100.0));
        ASSERT_GT(width, 1);
        // For a 9-pixel bar this puts its left edge 4 columns before noon, so it covers noon - 4
        // to noon + 4.
        const int left = noon - (width - 1) / 2;
        for (int x = left - 2; x < left + width + 2; ++x)
            EXPECT_EQ(IsRed(shot.pixel(x, g.Row(7))), x >= left && x < left + width) << x - noon;
    }
}

TEST(TfrSV_MotionGraph, ABadNumberIsLoggedAndRaised)
{
    const QString program = TestEnvironment::newFolder(QStringLiteral("program"));
    LogProgramFileSet(program + QStringLiteral("/Kivo"));
    GlobalLoggerCreate();
    Graph g;
    const QString good = MotionLogWrite(QStringLiteral("1.mdl"), "0.5,15\r\n");
    ASSERT_TRUE(g.graph.Load(LogRead(good), Day));
    const QString bad = MotionLogWrite(QStringLiteral("2.mdl"), "0.25,10\r\n0.3,x\r\n");
    EXPECT_EQ(ErrorOf([&] { g.graph.Load(LogRead(bad), Day); }),
              QStringLiteral("Failed to load motion data.\r\n'x' is not a valid integer value (line 2)"));
    EXPECT_TRUE(g.graph.srMotionLevelDay.bars.empty());
    EXPECT_TRUE(g.chart.isVisible());
    // Log writes are waited for and the logger is freed before the file is read, so the line is
    // there to be found.
    EXPECT_TRUE(LogWritesWait(60000));
    GlobalLoggerFree();
    const QString log = QString::fromUtf8(FileRead(program + QStringLiteral("/Logs/Kivo.log")));
    EXPECT_TRUE(log.contains(QStringLiteral("Er: TfrSV_MotionGraph.Load: 'x' is not a valid integer value (line 2)")))
        << log.toStdString();
    // Clearing the program file keeps later tests from logging into this test's folder.
    LogProgramFileSet(QString());
}

// A missing file makes `Load` return false, hide the chart and drop the old bars.
TEST(TfrSV_MotionGraph, AMissingFileHidesTheChartAndATooLargeOneIsRefused)
{
    Graph g;
    ASSERT_TRUE(g.graph.Load(LogRead(MotionLogWrite(QStringLiteral("1.mdl"), "0.5,15\r\n")), Day));
    const QString folder = TestEnvironment::newFolder(QStringLiteral("missing"));
    EXPECT_FALSE(g.graph.Load(LogRead(folder + QStringLiteral("/1.mdl")), Day));
    EXPECT_FALSE(g.chart.isVisible());
    EXPECT_TRUE(g.graph.srMotionLevelDay.bars.empty());
    // A folder of that name is no log either.
    EXPECT_FALSE(g.graph.Load(LogRead(folder), Day));

    const QString large = MotionLogWrite(QStringLiteral("3.mdl"), QByteArray());
    // Truncating an empty file to one byte over `MotionLogSizeMax` makes it too large without
    // writing any data. The message shows that the limit is 16777216 bytes.
    ASSERT_EQ(::truncate(QFile::encodeName(large).constData(), MotionLogSizeMax + 1), 0);
    EXPECT_EQ(ErrorOf([&] { g.graph.Load(LogRead(large), Day); }),
              QStringLiteral("Failed to load motion data.\r\nMotion log %1 holds 16777217 bytes, more than the "
                             "16777216 bytes a log may hold")
                  .arg(large));
}

TEST(TfrSV_MotionGraph, AClickedBarGivesItsTimeAndTheHourGraphShowsItsHour)
{
    QList<TDateTime> clicked;
    Graph g;
    // Morning is 09:15:30 and evening is 17:40, in days from midnight.
    const TDateTime morning = Day + (9 * 3600 + 15 * 60 + 30) / 86400.0;
    const TDateTime evening = Day + (17 * 3600 + 40 * 60) / 86400.0;
    FootageTree tree(TestEnvironment::newFolder(QStringLiteral("footage")));
    const QString fileName = tree.motionLogAdd(1, Date, {{QTime(9, 15, 30), 40}, {QTime(17, 40), 80}});
    ASSERT_TRUE(g.graph.Load(LogRead(fileName), Day));
    // What the browser does with the time: it shows that moment, the graph's hour included.
    g.graph.ClickSlotSet([&](TDateTime time) {
        clicked.append(time);
        g.graph.HourSet(time);
    });

    // Clicks are matched by column, not by height. Level 50 lies inside the 80-high evening bar,
    // yet level 90 above the 40-high morning bar still counts.
    QTest::mouseClick(&g.chart, Qt::LeftButton, {}, g.At(evening, 50));
    // Near a bar (within three columns) counts; far from every bar nothing happens.
    QTest::mouseClick(&g.chart, Qt::LeftButton, {}, g.At(morning, 90) + QPoint(3, 0));
    QTest::mouseClick(&g.chart, Qt::LeftButton, {}, g.At(Day + 0.5, 10));
    ASSERT_EQ(clicked.size(), 2);
    EXPECT_NEAR(clicked[0], evening, 1e-9);
    EXPECT_NEAR(clicked[1], morning, 1e-9);

    // The slot has just set the hour from the morning click, so hour mode shows 09:00 to 10:00.
    g.graph.rbMotionGraphHourRange->click();
    EXPECT_EQ(g.graph.Mode(), mgmHour);
    EXPECT_NEAR(g.chart.Axis().Bottom().min, Day + 9 * Hour, 1e-9);
    EXPECT_NEAR(g.chart.Axis().Bottom().max, Day + 10 * Hour, 1e-9);
    // The bar now stands where its minute is, and a click there gives it again.
    QTest::mouseClick(&g.chart, Qt::LeftButton, {}, g.At(morning, 20));
    ASSERT_EQ(clicked.size(), 3);
    EXPECT_NEAR(clicked[2], morning, 1e-9);

    g.graph.rbMotionGraphDayRange->click();
    EXPECT_EQ(g.graph.Mode(), mgmDay);
    EXPECT_EQ(g.chart.Axis().Bottom(), (TSV_AxisRange{Day, Day + 1}));
}

// Dragging across 11:00 to 14:00 and levels 80 to 40 zooms both axes. The time tolerance is two
// columns of 86.4 seconds, to allow for the floored pixel ends of the drag.
TEST(TfrSV_MotionGraph, WhileZoomedTheAxisStaysUntilResetZoom)
{
    Graph g;
    ASSERT_TRUE(g.graph.Load(LogRead(MotionLogWrite(QStringLiteral("1.mdl"), "0.5,15\r\n0.52,60\r\n")), Day));
    // A rectangle from 11:00 to 14:00 between levels 80 and 40.
    g.Drag(g.At(Day + 11 * Hour, 80), g.At(Day + 14 * Hour, 40));
    ASSERT_TRUE(g.chart.Axis().Zoomed());
    EXPECT_TRUE(g.graph.sbtnZoomReset->isVisible());
    EXPECT_NEAR(g.chart.Axis().Bottom().min, Day + 11 * Hour, 2 * 86.4 / 86400);
    EXPECT_NEAR(g.chart.Axis().Bottom().max, Day + 14 * Hour, 2 * 86.4 / 86400);
    // The left axis starts at 0 again and ends at the rectangle's top.
    EXPECT_EQ(g.chart.Axis().Left().min, 0);
    EXPECT_NEAR(g.chart.Axis().Left().max, 80, 1.5);
    const TSV_AxisRange zoomed = g.chart.Axis().Bottom();

    // While zoomed, `HourSet` and switching between modes leave the axis at the zoomed range.
    g.graph.HourSet(Day + 20 * Hour);
    g.graph.ModeSet(mgmHour);
    EXPECT_TRUE(g.graph.rbMotionGraphHourRange->isChecked());
    g.graph.HourSet(Day + 21 * Hour);
    g.graph.rbMotionGraphDayRange->click();
    g.graph.rbMotionGraphHourRange->click();
    EXPECT_EQ(g.chart.Axis().Bottom(), zoomed);

    // Dragging to the left goes back one zoom; "Reset Zoom" goes back all the way, to the hour
    // chosen meanwhile.
    g.Drag(g.At(Day + 12 * Hour, 70), g.At(Day + 13 * Hour, 30));
    // Dragging from right to left pops the last zoom, so the first zoomed range returns and the
    // button stays visible.
    g.Drag(g.At(Day + 12.8 * Hour, 30), g.At(Day + 12.2 * Hour, 30));
    EXPECT_EQ(g.chart.Axis().Bottom(), zoomed);
    EXPECT_TRUE(g.graph.sbtnZoomReset->isVisible());
    // Resetting shows the hour chosen meanwhile, 21:00 to 22:00, with the full level range.
    QTest::mouseClick(g.graph.sbtnZoomReset, Qt::LeftButton);
    EXPECT_FALSE(g.chart.Axis().Zoomed());
    EXPECT_FALSE(g.graph.sbtnZoomReset->isVisible());
    EXPECT_NEAR(g.chart.Axis().Bottom().min, Day + 21 * Hour, 1e-9);
    EXPECT_NEAR(g.chart.Axis().Bottom().max, Day + 22 * Hour, 1e-9);
    EXPECT_EQ(g.chart.Axis().Left(), (TSV_AxisRange{0, 100}));

    // Going back from the only zoom also lets the axis follow again.
    g.Drag(g.At(Day + 21.2 * Hour, 80), g.At(Day + 21.6 * Hour, 40));
    g.graph.HourSet(Day + 5 * Hour);
    g.Drag(g.At(Day + 21.5 * Hour, 40), g.At(Day + 21.3 * Hour, 40));
    EXPECT_FALSE(g.graph.sbtnZoomReset->isVisible());
    EXPECT_NEAR(g.chart.Axis().Bottom().min, Day + 5 * Hour, 1e-9);
}

// A drag of 15 pixels each way is below the 16-pixel threshold and does not zoom. A flat drag,
// only 3 pixels high, zooms the time axis and keeps levels at 0 to 100.
TEST(TfrSV_MotionGraph, DragsTooShortToZoomAreClicksAndAZoomNeedsRoom)
{
    Graph g;
    ASSERT_TRUE(g.graph.Load(LogRead(MotionLogWrite(QStringLiteral("1.mdl"), "0.5,15\r\n")), Day));
    // Fewer than 16 pixels either way: no zoom.
    g.Drag(g.At(Day + 0.25, 60), g.At(Day + 0.25, 60) + QPoint(15, 15));
    EXPECT_FALSE(g.chart.Axis().Zoomed());
    // A flat drag zooms the time only.
    g.Drag(g.At(Day + 0.25, 60), g.At(Day + 0.75, 60) + QPoint(0, 3));
    ASSERT_TRUE(g.chart.Axis().Zoomed());
    EXPECT_EQ(g.chart.Axis().Left(), (TSV_AxisRange{0, 100}));
    // Zooms stop at a second of the time axis.
    QTest::mouseClick(g.graph.sbtnZoomReset, Qt::LeftButton);
    g.graph.HourSet(Day + 12 * Hour);
    g.graph.ModeSet(mgmHour);
    // Each 16-pixel drag narrows the hour view by a large factor, so six of them would pass the
    // limit if `ZoomTimeMin` did not hold.
    for (int i = 0; i < 6; ++i)
        g.Drag(g.Plot().topLeft() + QPoint(1, 1), g.Plot().topLeft() + QPoint(17, 60));
    const TSV_AxisRange bottom = g.chart.Axis().Bottom();
    EXPECT_GE(bottom.max - bottom.min, TSV_MotionChart::ZoomTimeMin);
}

// Dragging right by a quarter of the plot width moves the hour a quarter hour earlier. The
// vertical part of the drag is ignored, and panning is not recorded as a zoom.
TEST(TfrSV_MotionGraph, ARightDragPansTheTimeAxis)
{
    Graph g;
    ASSERT_TRUE(g.graph.Load(LogRead(MotionLogWrite(QStringLiteral("1.mdl"), "0.5,15\r\n")), Day));
    g.graph.HourSet(Day + 12 * Hour);
    g.graph.ModeSet(mgmHour);
    const QPoint from = g.Plot().center();
    const int moved = g.Plot().width() / 4;
    g.Drag(from, from + QPoint(moved, -30), Qt::RightButton);
    const double panned = Hour * moved / g.Plot().width();
    EXPECT_NEAR(g.chart.Axis().Bottom().min, Day + 12 * Hour - panned, 1e-9);
    EXPECT_NEAR(g.chart.Axis().Bottom().max, Day + 13 * Hour - panned, 1e-9);
    EXPECT_EQ(g.chart.Axis().Left(), (TSV_AxisRange{0, 100}));
    EXPECT_FALSE(g.chart.Axis().Zoomed());
    // A new hour shows that hour again.
    g.graph.HourSet(Day + 13 * Hour);
    EXPECT_NEAR(g.chart.Axis().Bottom().min, Day + 13 * Hour, 1e-9);
}

// An exception thrown from the click slot is shown through the prompter, which answers `mrOk`,
// instead of escaping from the mouse event.
TEST(TfrSV_MotionGraph, AFailingClickSlotIsShownNotThrownThroughTheEventLoop)
{
    Graph g;
    ASSERT_TRUE(g.graph.Load(LogRead(MotionLogWrite(QStringLiteral("1.mdl"), "0.5,15\r\n")), Day));
    g.graph.ClickSlotSet([](TDateTime) { throw Exception(QStringLiteral("Catalogue is not assigned")); });
    TScriptedPrompter prompter({mrOk});
    QTest::mouseClick(&g.chart, Qt::LeftButton, {}, g.At(Day + 0.5, 5));
    EXPECT_EQ(prompter.Last().message, QStringLiteral("Catalogue is not assigned"));
}
