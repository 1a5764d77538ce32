// The footage browser model on a generated day of about a million snapshots (four cameras, three a
// second): choosing the day until its hours, minutes and first frames are shown, and stepping to the
// next or previous frame. The day is generated once (empty snapshot files: the browser reads names,
// not pictures) and read once before timing, so the figures are those of a warm cache. The browser
// reads on the footage reader's worker, as in the program: each action is timed until its answers
// have come and the view no longer waits.

#include "Source/Controls/QtCalendarModel.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Footage/SV_Catalogue_SlideShow.h"
#include "Source/Forms/Footage/SV_CameraLogsModel.h"
#include "bench/BenchMain.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int Cameras = 4;
constexpr int ShotsPerSecond = 3;
const QDate Day(2024, 1, 31);

bool FolderMake(const QByteArray &path)
{
    return ::mkdir(path.constData(), 0755) == 0 || errno == EEXIST;
}

// root/20240131/HH/MM/CCC-20240131HHMMSSzzz.jpg for every camera, three times a second.
const QString &DayRoot()
{
    static QTemporaryDir folder;
    static const bool generated = [] {
        const QByteArray root = QFile::encodeName(folder.path());
        const QByteArray day = root + "/20240131";
        bool ok = FolderMake(day);
        char name[64];
        for (int hour = 0; hour < 24 && ok; ++hour) {
            const QByteArray hourFolder = day + '/' + QByteArray::number(hour).rightJustified(2, '0');
            ok = FolderMake(hourFolder);
            for (int minute = 0; minute < 60 && ok; ++minute) {
                const QByteArray minuteFolder = hourFolder + '/' + QByteArray::number(minute).rightJustified(2, '0');
                ok = FolderMake(minuteFolder);
                for (int second = 0; second < 60 && ok; ++second)
                    for (int shot = 0; shot < ShotsPerSecond && ok; ++shot)
                        for (int camera = 0; camera < Cameras && ok; ++camera) {
                            std::snprintf(name, sizeof name, "/%03d-20240131%02d%02d%02d%03d.jpg", camera, hour,
                                          minute, second, shot * 333);
                            const int fd = ::open((minuteFolder + name).constData(), O_CREAT | O_WRONLY | O_CLOEXEC,
                                                  0644);
                            ok = fd >= 0 && ::close(fd) == 0;
                        }
            }
        }
        if (!ok)
            std::perror("cannot generate the day");
        return ok;
    }();
    static const QString path = generated ? folder.path() : QString();
    return path;
}

// Serves the events until the view no longer waits for the footage reader's answers; false when it
// still waits after a minute.
bool ViewSettle(const TSV_CameraLogsModel &model)
{
    const QDeadlineTimer deadline(60000);
    // Wakes the wait below now and then, so that the deadline is seen.
    QTimer wake;
    wake.start(100);
    while (model.View().footageWaiting && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return !model.View().footageWaiting;
}

// A catalogue on the day and a browser over it, its first reading done.
struct Browser
{
    TSV_Catalogue catalogue{nullptr};
    TQtCalendarModel calendar;
    std::unique_ptr<TSV_CameraLogsModel> model;

    Browser()
    {
        calendar.CalendarViewSet(cvMonthView);
        catalogue.SlideShow().PlaybackModeSet(0);
        catalogue.CameraLogsSettings().DateTimeSet(DateTimeEncode(Day));
        catalogue.CameraLogsSettings().GoToRecentFootageSet(false);
        catalogue.RootSet(DayRoot());
        model = std::make_unique<TSV_CameraLogsModel>(calendar);
        model->CatalogueSet(&catalogue);
        settled = ViewSettle(*model);
    }

    bool settled = false;
};

void BM_DayChoose(benchmark::State &state)
{
    if (DayRoot().isEmpty()) {
        state.SkipWithError("no day");
        return;
    }
    Browser browser;
    if (!browser.settled) {
        state.SkipWithError("the view still waits for the footage disk");
        return;
    }
    for (auto _ : state) {
        browser.model->DayClick(Day);
        if (!ViewSettle(*browser.model)) {
            state.SkipWithError("the view still waits for the footage disk");
            break;
        }
        if (!browser.model->FramesEnabledGet()) {
            state.SkipWithError("no frames shown");
            break;
        }
    }
    const TSV_CameraLogsView &view = browser.model->View();
    state.counters["minutes"] = double(view.minuteBar.marks.size());
    state.counters["frames"] = double(view.frameBar.max);
    state.SetLabel("1,036,800 snapshots, 4 cameras");
}
BENCHMARK(BM_DayChoose)->Unit(benchmark::kMillisecond);

// Forward to the minute's last frame, then back to its first, one step an iteration.
void BM_FrameStep(benchmark::State &state)
{
    if (DayRoot().isEmpty()) {
        state.SkipWithError("no day");
        return;
    }
    Browser browser;
    const TSV_Catalogue &catalogue = browser.catalogue;
    if (!browser.settled || !browser.model->FramesEnabledGet()) {
        state.SkipWithError("no frames shown");
        return;
    }
    bool forward = true;
    int stuck = 0;
    for (auto _ : state) {
        if (forward && catalogue.IsLast())
            forward = false;
        else if (!forward && catalogue.IsFirst())
            forward = true;
        const int index = catalogue.CurrentIndexGet();
        forward ? browser.model->actSnapshotNextExecute() : browser.model->actSnapshotPrevExecute();
        if (!ViewSettle(*browser.model)) {
            state.SkipWithError("the view still waits for the footage disk");
            break;
        }
        stuck += catalogue.CurrentIndexGet() == index ? 1 : 0;
    }
    if (stuck > 0)
        state.SkipWithError("a step showed no new frame");
    state.counters["frames"] = double(catalogue.CurrentListCount());
}
BENCHMARK(BM_FrameStep)->Unit(benchmark::kMicrosecond);

} // namespace

// The footage reader's worker hands its answers to the main thread.
int main(int argc, char **argv) { return ApplicationBenchMain<QCoreApplication>(argc, argv); }
