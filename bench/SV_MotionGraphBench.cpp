#include "Source/Forms/Footage/SV_MotionChart.h"
#include "Source/Forms/Footage/SV_MotionLog.h"
#include "bench/BenchMain.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>

namespace {

const TDateTime Day = DateTimeEncode(QDate(2024, 3, 5));

// One camera's busiest day: a line for every second, as the detector writes them.
QByteArray DayLog()
{
    std::mt19937 random(41);
    QByteArray text;
    text.reserve(86400 * 24);
    for (int second = 0; second < 86400; ++second)
        text += QLocale::c().toString(second / 86400.0, 'g', 15).toLatin1() + ','
            + QByteArray::number(int(random() % 101)) + "\r\n";
    return text;
}

// The motion graph's load of that day: the file read and every line converted.
void BM_MotionLogLoadDay(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString fileName = folder.filePath(QStringLiteral("1.mdl"));
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(DayLog()) < 0) {
        state.SkipWithError("the log could not be written");
        return;
    }
    file.close();
    for (auto _ : state)
        benchmark::DoNotOptimize(MotionLogParse(MotionLogRead(fileName, 1, 0), Day));
    state.SetLabel(QStringLiteral("%1 bytes").arg(file.size()).toStdString());
}
BENCHMARK(BM_MotionLogLoadDay)->Unit(benchmark::kMillisecond);

// One paint of the whole chart 1,000 pixels wide over the 24 hours of that day (bars merged per
// column), into an image as the window system's backing store would take it.
void BM_MotionChartPaintDay(benchmark::State &state)
{
    TSV_BarSeries series{QColor(255, 0, 0), 1, MotionLogParse(DayLog(), Day)};
    TSV_MotionChart chart;
    chart.SeriesSet(&series);
    chart.resize(1000 + 60, 160);
    chart.resize(chart.width() + 1000 - chart.PlotRect().width(), 160);
    chart.Axis().BottomSet({Day, Day + 1});
    QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        chart.render(&image);
    state.SetLabel(QStringLiteral("plot %1 px wide").arg(chart.PlotRect().width()).toStdString());
}
BENCHMARK(BM_MotionChartPaintDay)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Painting needs the GUI; no display is needed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return ApplicationBenchMain<QApplication>(argc, argv);
}
