/*
 * Tests TSV_CameraLogsModel, which turns a footage tree on disk into a TSV_CameraLogsView: the
 * enabled levels day, hour, minute, camera and frame, bar hints and marks, camera cells and
 * playback controls. Each test builds a Browser, which holds a FootageTree of snapshot files, a
 * catalogue reading it inline, a calendar on a fixed clock and a slide show on a timer the test
 * fires by hand. Browser::open then hands the catalogue to a new model. Tests call the model's
 * event handlers and read the view back, often through cascadeCheck, which checks that each
 * enabled level rests on the one above it. Some tests swap in a reader that holds every read until
 * answered, to check waiting and that the newest action wins.
 */
#include "Source/Forms/Footage/SV_CameraLogsModel.h"

#include "Source/Footage/SV_Catalogue.h"
#include "Source/Footage/SV_Catalogue_SlideShow.h"
#include "tests/Source/Forms/Footage/SnapshotFixtures.h"
#include "tests/support/FootageReads.h"
#include "tests/support/FootageTree.h"
#include "tests/support/ManualSlideShowTimer.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"
#include "xuLib/Common/FileSystemExt.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using SnapshotFixtures::at;
using SnapshotFixtures::T;

namespace {

// A browser over a footage tree: the calendar in the month view, the slide show on a clock the
// test ticks, and a prompter that fails the test on any error box it is not told to expect.
struct Browser
{
    // Records every error box; each test ends by checking that none came.
    TScriptedPrompter prompter;
    // A fresh folder per Browser, so trees of different tests never mix.
    FootageTree tree{TestEnvironment::newFolder(QStringLiteral("footage"))};
    TSV_Catalogue catalogue;
    TQtCalendarModel calendar;
    // Non-owning: the slide show owns the timer after TimerSet, and this pointer only lets tick
    // fire it.
    ManualSlideShowTimer *timer = nullptr;
    std::unique_ptr<TSV_CameraLogsModel> model;

    // mode is the slide show's playback mode; the tests use 0 to stop every minute, 1 to stop at
    // recording gaps and 2 for continuous playback.
    explicit Browser(int mode = 0, TSV_Settings *settings = nullptr) : catalogue(settings)
    {
        // Reads run inline, so each read has finished when the call that asked for it returns; the
        // held-disk tests replace this runner.
        catalogue.Reader().RunnerSet(&FootageReads::Inline);
        catalogue.Load();
        // Today is fixed at 2024-03-01, which the today menu item then selects.
        calendar.ClockSet([] { return QDate(2024, 3, 1); });
        calendar.CalendarViewSet(cvMonthView);
        auto manual = std::make_unique<ManualSlideShowTimer>();
        timer = manual.get();
        TSV_Catalogue_SlideShow &show = catalogue.SlideShow();
        show.TimerSet(std::move(manual));
        show.PlaybackModeSet(mode);
        show.DirectionForwardSet(true);
        show.RepeatSet(false);
        // The stored position is 2024-01-31, the day most trees fill, and going to recent footage
        // is off, so opening shows that day.
        catalogue.CameraLogsSettings().DateTimeSet(T(at(2024, 1, 31)));
        catalogue.CameraLogsSettings().GoToRecentFootageSet(false);
    }

    // Hands the catalogue over, as the main window does when the page is first shown.
    void open()
    {
        // The root is set before the model exists; CatalogueSet then makes the model's first
        // reading and shows the stored day.
        catalogue.RootSet(tree.root());
        model = std::make_unique<TSV_CameraLogsModel>(calendar);
        model->CatalogueSet(&catalogue);
    }

    const TSV_CameraLogsView &view() const { return model->View(); }
    TSV_Catalogue_SlideShow &show() { return catalogue.SlideShow(); }

    // One tick of the slide show; when it asked for the minute bar's delay, the delay's end.
    void tick()
    {
        // minuteDelayRequests counts the model's requests for the minute bar's delay; a change
        // across Fire means the tick moved to another minute, which is read only when the delay
        // ends.
        const int requests = view().minuteDelayRequests;
        timer->Fire();
        if (view().minuteDelayRequests != requests)
            model->trbMinuteSelectorDelayedChange();
    }

    // The user drags the minute bar and the delay ends.
    void minuteChoose(int minute)
    {
        // The bar change alone only moves the bar and asks for the delay; the delayed change reads
        // the minute.
        model->trbMinuteSelectorChange(minute);
        model->trbMinuteSelectorDelayedChange();
    }

    // "hh:mm:ss" of the shown snapshot, "-" for none.
    QString shown() const
    {
        const QString name = PathLastNameGet(view().shownFile);
        if (name.isEmpty())
            return QStringLiteral("-");
        // Snapshot names follow the form of "001-20240131070500000.jpg": camera in the first three
        // characters, date from index 4, then hour, minute and second two characters each from
        // index 12; that name gives "07:05:00".
        return name.mid(12, 2) + u':' + name.mid(14, 2) + u':' + name.mid(16, 2);
    }

    // The camera of the shown snapshot.
    int shownCamera() const { return PathLastNameGet(view().shownFile).left(3).toInt(); }

    // The levels only open where footage lies, and what is shown belongs to the selection.
    void cascadeCheck(const std::string &step)
    {
        SCOPED_TRACE(step);
        const TSV_CameraLogsView &v = view();
        // While playback runs in a mode other than 0, frames may stay enabled without the camera
        // selector, so that pair is exempted.
        const bool keptByPlayback = show().Active() && show().PlaybackMode() != 0;
        if (v.framesEnabled && !keptByPlayback) {
            EXPECT_TRUE(v.cameraSelectorEnabled);
        }
        if (v.cameraSelectorEnabled) {
            EXPECT_TRUE(v.minutesEnabled);
        }
        if (v.minutesEnabled) {
            EXPECT_TRUE(v.hoursEnabled);
        }
        // Hours are enabled only when the root holds a folder named by the calendar's date as
        // yyyyMMdd.
        if (v.hoursEnabled) {
            EXPECT_TRUE(
                QFileInfo(catalogue.Root() + u'/' + calendar.Date().toString(QStringLiteral("yyyyMMdd"))).isDir());
        }
        for (int hour = 0; hour < 24; ++hour) {
            if (v.hours[size_t(hour)].enabled) {
                EXPECT_TRUE(v.hoursEnabled) << hour;
            }
        }
        EXPECT_EQ(v.snapshotFirstEnabled, v.framesEnabled);
        EXPECT_EQ(v.minuteBar.cursor, v.minutesEnabled ? Qt::ArrowCursor : Qt::ForbiddenCursor);
        EXPECT_EQ(v.frameBar.cursor, v.framesEnabled ? Qt::ArrowCursor : Qt::ForbiddenCursor);
        // With frames and cameras both open, the shown file's date, hour, minute and camera must
        // match the calendar, the pressed hour button, a marked minute and the selected camera
        // cell.
        if (v.framesEnabled && v.cameraSelectorEnabled) {
            const QString name = PathLastNameGet(v.shownFile);
            ASSERT_FALSE(name.isEmpty());
            EXPECT_EQ(name.mid(4, 8), calendar.Date().toString(QStringLiteral("yyyyMMdd")));
            EXPECT_EQ(name.mid(12, 2).toInt(), v.selectedHour);
            EXPECT_EQ(name.mid(14, 2).toInt(), v.minuteBar.position);
            EXPECT_EQ(name.left(3).toInt(), v.cameraCells[v.cameraSelectedIndex].cameraNumber);
            EXPECT_TRUE(v.hours[size_t(v.selectedHour)].down);
            EXPECT_TRUE(v.minuteBar.marks.contains(v.minuteBar.position));
        }
    }
};

// The view with nothing open: every level off, default hour buttons, both bars at their minimum
// with no slider, every camera cell empty, no play button and no shown file.
void ExpectNothingShown(const TSV_CameraLogsView &v)
{
    EXPECT_FALSE(v.hoursEnabled);
    EXPECT_FALSE(v.minutesEnabled);
    EXPECT_FALSE(v.cameraSelectorEnabled);
    EXPECT_FALSE(v.framesEnabled);
    for (const TSV_HourButtonView &hour : v.hours)
        EXPECT_EQ(hour, TSV_HourButtonView());
    EXPECT_EQ(v.minuteBar.hint, QStringLiteral("First select hour with frames"));
    EXPECT_EQ(v.frameBar.hint, QStringLiteral("First select minute with frames"));
    for (const TSV_TrackBarView *bar : {&v.minuteBar, &v.frameBar}) {
        EXPECT_EQ(bar->cursor, Qt::ForbiddenCursor);
        EXPECT_FALSE(bar->sliderVisible);
        EXPECT_EQ(bar->lineSize, 0);
        EXPECT_EQ(bar->pageSize, 0);
        EXPECT_EQ(bar->position, bar->min);
    }
    EXPECT_TRUE(v.minuteBar.marks.isEmpty());
    EXPECT_FALSE(v.frameBar.ticksAuto);
    EXPECT_FALSE(v.cameraPrevEnabled);
    EXPECT_FALSE(v.cameraNextEnabled);
    for (const TSV_CameraCellView &cell : v.cameraCells)
        EXPECT_EQ(cell.cameraNumber, -1);
    EXPECT_FALSE(v.snapshotFirstEnabled || v.snapshotPrevEnabled || v.snapshotNextEnabled || v.snapshotLastEnabled);
    EXPECT_FALSE(v.slideShowEnabled);
    EXPECT_TRUE(v.shownFile.isEmpty());
    EXPECT_EQ(v.pictureCaption, QStringLiteral("No Snapshot Selected."));
}

} // namespace

TEST(TSV_CameraLogsModel, ADayWithoutFootageDisablesEveryLevel)
{
    struct Case
    {
        const char *name;
        std::function<void(Browser &)> act;
    };
    // Four routes to an empty view: no catalogue, a day without footage, a day of another month
    // than the footage, and an empty root.
    const Case cases[] = {
        {"created, no catalogue", [](Browser &b) { b.model = std::make_unique<TSV_CameraLogsModel>(b.calendar); }},
        {"a day without footage",
         [](Browser &b) {
             b.open();
             b.model->DayClick(QDate(2024, 1, 30));
         }},
        {"a day of another month",
         [](Browser &b) {
             b.open();
             b.model->DayClick(QDate(2024, 2, 29));
         }},
        {"an empty footage root",
         [](Browser &b) {
             b.open();
             b.catalogue.RootSet(TestEnvironment::newFolder(QStringLiteral("empty")));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Browser b;
        // Camera 1 from 07:05:00 to 07:06:00 every 20 seconds, ends included, on 2024-01-31 only.
        b.tree.fill({1}, at(2024, 1, 31, 7, 5), at(2024, 1, 31, 7, 6), 20000);
        c.act(b);
        ExpectNothingShown(b.view());
        b.cascadeCheck(c.name);
        EXPECT_TRUE(b.prompter.Prompts().isEmpty());
    }
}

TEST(TSV_CameraLogsModel, AnHourClickMarksItsMinutesAndShowsTheFirstFrames)
{
    int changes = 0;
    Browser b(2);
    // Cameras 1 and 2 every 20 seconds from 07:05 through 07:07:40, which marks minutes 5, 6 and
    // 7.
    b.tree.fill({1, 2}, at(2024, 1, 31, 7, 5), at(2024, 1, 31, 7, 7, 40), 20000);
    b.tree.fill({2, 1}, at(2024, 1, 31, 9, 0), at(2024, 1, 31, 9, 0, 40), 20000);
    b.open();

    // Showing the stored day picks its first hour, minute, camera and frame.
    const TSV_CameraLogsView &v = b.view();
    EXPECT_TRUE(v.hoursEnabled && v.minutesEnabled && v.cameraSelectorEnabled && v.framesEnabled);
    EXPECT_EQ(v.selectedHour, 7);
    for (int hour = 0; hour < 24; ++hour) {
        const bool footage = hour == 7 || hour == 9;
        EXPECT_EQ(v.hours[size_t(hour)], (TSV_HourButtonView{footage, hour == 7, footage})) << hour;
    }
    EXPECT_EQ(v.minuteBar.marks, (QList<int>{5, 6, 7}));
    EXPECT_EQ(v.minuteBar.position, 5);
    EXPECT_EQ(v.minuteBar.hint, QStringLiteral("Select minute"));
    EXPECT_EQ(v.minuteBar.pageSize, 5);
    EXPECT_EQ(b.shownCamera(), 1);
    EXPECT_EQ(b.shown(), QStringLiteral("07:05:00"));
    // Minute 07:05 holds frames at 00, 20 and 40 seconds, so the frame bar runs to 3.
    EXPECT_EQ(v.frameBar.max, 3);
    EXPECT_EQ(v.pictureCaption, QStringLiteral("Camera #001"));
    b.cascadeCheck("opened");

    // One intent, one view change.
    b.model->OnViewChangeSet([&] { ++changes; });
    b.model->Common_sbtnHourClick(9);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(v.selectedHour, 9);
    EXPECT_TRUE(v.hours[9].down);
    EXPECT_FALSE(v.hours[7].down);
    EXPECT_EQ(v.minuteBar.marks, QList<int>{0});
    EXPECT_EQ(v.minuteBar.position, 0);
    EXPECT_EQ(b.shownCamera(), 1);
    EXPECT_EQ(b.shown(), QStringLiteral("09:00:00"));
    b.cascadeCheck("hour 9");

    // The same hour again, and an hour without footage, change nothing.
    const TSV_CameraLogsView before = v;
    b.model->Common_sbtnHourClick(9);
    b.model->Common_sbtnHourClick(8);
    EXPECT_EQ(v, before);

    // Playing backward, an hour opens at its last minute and last frame.
    b.show().DirectionForwardSet(false);
    b.model->sbtnSlideShowClick(true);
    b.model->Common_sbtnHourClick(7);
    EXPECT_EQ(v.minuteBar.position, 7);
    EXPECT_EQ(b.shownCamera(), 1);
    EXPECT_EQ(b.shown(), QStringLiteral("07:07:40"));
    EXPECT_TRUE(b.show().Active());
    b.cascadeCheck("hour 7 backward");
    EXPECT_TRUE(b.prompter.Prompts().isEmpty());
}

TEST(TSV_CameraLogsModel, FiveCamerasFillThreeColumnsOfTwoCells)
{
    Browser b;
    // Five cameras at 10:00:00 and 10:00:20 give each camera cell a count of 2.
    b.tree.fill({1, 2, 3, 4, 5}, at(2024, 1, 31, 10, 0), at(2024, 1, 31, 10, 0, 20), 20000);
    // Minute 10:01 holds only cameras 4 and 2, one snapshot each, which later shrinks the grid to
    // one column.
    b.tree.fill({4, 2}, at(2024, 1, 31, 10, 1), at(2024, 1, 31, 10, 1), 20000);
    b.open();
    const TSV_CameraLogsView &v = b.view();
    EXPECT_TRUE(v.cameraGridEnabled);
    // Five cameras fill three columns of two rows, so the sixth cell stays empty.
    EXPECT_EQ(v.cameraGridColumns, 3);
    EXPECT_EQ(v.cameraGridRows, 2);
    ASSERT_EQ(v.cameraCells.size(), 6);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(v.cameraCells[i].cameraNumber, i + 1);
        EXPECT_EQ(v.cameraCells[i].cameraName, QStringLiteral("Camera #%1").arg(i + 1, 3, 10, QLatin1Char('0')));
        EXPECT_EQ(v.cameraCells[i].snapshotCount, 2);
        EXPECT_EQ(v.cameraCells[i].thumbnailFile, b.tree.pathOf(i + 1, at(2024, 1, 31, 10, 0)));
    }
    EXPECT_EQ(v.cameraCells[5], TSV_CameraCellView());
    EXPECT_TRUE(v.thumbnailsDrawable);

    // Cell (column, row) holds camera index column × 2 + row; the sixth cell selects nothing.
    struct Case
    {
        std::function<void(TSV_CameraLogsModel &)> act;
        int index;
        bool prev;
        bool next;
    };
    // Traced: cell (1, 0) is index 2, camera 3; cell (2, 1) would be index 5, which is empty, so
    // index 2 stays; next at the last index and previous at the first leave the selection where it
    // is.
    const Case cases[] = {
        {[](TSV_CameraLogsModel &m) { m.sgCameraSelectorClick(1, 0); }, 2, true, true},
        {[](TSV_CameraLogsModel &m) { m.sgCameraSelectorClick(2, 1); }, 2, true, true},
        {[](TSV_CameraLogsModel &m) { m.sgCameraSelectorClick(2, 0); }, 4, true, false},
        {[](TSV_CameraLogsModel &m) { m.sbtnCameraSelectorNextClick(); }, 4, true, false},
        {[](TSV_CameraLogsModel &m) { m.sbtnCameraSelectorPrevClick(); }, 3, true, true},
        {[](TSV_CameraLogsModel &m) { m.sgCameraSelectorClick(0, 1); }, 1, true, true},
        {[](TSV_CameraLogsModel &m) { m.sgCameraSelectorClick(0, 0); }, 0, false, true},
        {[](TSV_CameraLogsModel &m) { m.sbtnCameraSelectorPrevClick(); }, 0, false, true},
    };
    // Each step also checks that the shown snapshot follows the selected cell, index plus one.
    for (size_t i = 0; i < std::size(cases); ++i) {
        cases[i].act(*b.model);
        EXPECT_EQ(v.cameraSelectedIndex, cases[i].index) << i;
        EXPECT_EQ(b.shownCamera(), cases[i].index + 1) << i;
        EXPECT_EQ(v.cameraPrevEnabled, cases[i].prev) << i;
        EXPECT_EQ(v.cameraNextEnabled, cases[i].next) << i;
        b.cascadeCheck("camera step " + std::to_string(i));
    }

    // A failed cell drawing switches thumbnails off until another minute is read; that minute shows
    // only its own cameras, counts and first snapshots.
    b.model->ThumbnailsDrawFailed();
    EXPECT_FALSE(v.thumbnailsDrawable);
    b.model->sgCameraSelectorClick(2, 0);
    EXPECT_FALSE(v.thumbnailsDrawable);
    // Minute 10:01 has two cameras: one column, camera 2 first with its single snapshot, and the
    // selection resets to index 0.
    b.minuteChoose(1);
    EXPECT_TRUE(v.thumbnailsDrawable);
    EXPECT_EQ(v.cameraGridColumns, 1);
    ASSERT_EQ(v.cameraCells.size(), 2);
    EXPECT_EQ(v.cameraCells[0], (TSV_CameraCellView{2, QStringLiteral("Camera #002"), 1,
                                                    b.tree.pathOf(2, at(2024, 1, 31, 10, 1))}));
    EXPECT_EQ(v.cameraCells[1].cameraNumber, 4);
    EXPECT_EQ(v.cameraSelectedIndex, 0);
    EXPECT_EQ(b.shownCamera(), 2);
    b.cascadeCheck("minute 1");
    EXPECT_TRUE(b.prompter.Prompts().isEmpty());
}

TEST(TSV_CameraLogsModel, RefreshGoesToTheNewestFootage)
{
    struct Case
    {
        const char *name;
        bool recent;
        int mode;
        QDate day;
        int hour;
        int minute;
    };
    const Case cases[] = {
        {"recent, stop every minute", true, 0, QDate(2024, 1, 31), 9, 42},
        {"recent, continuous", true, 2, QDate(2024, 1, 31), 9, 42},
        {"remain on the last frame viewed", false, 0, QDate(2024, 1, 30), 8, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Browser b(c.mode);
        // The newest footage is on 2024-01-31 at 09:42, while the stored position is 2024-01-30,
        // which holds footage only at 08:00.
        b.tree.fill({1}, at(2024, 1, 30, 8, 0), at(2024, 1, 30, 8, 0, 40), 20000);
        b.tree.fill({1, 2}, at(2024, 1, 31, 7, 5), at(2024, 1, 31, 7, 5, 40), 20000);
        b.tree.add(1, at(2024, 1, 31, 9, 42, 0));
        // Camera 2 adds frames every 10 seconds in the same newest minute.
        b.tree.fill({2}, at(2024, 1, 31, 9, 42, 10), at(2024, 1, 31, 9, 42, 30), 10000);
        b.catalogue.CameraLogsSettings().DateTimeSet(T(at(2024, 1, 30)));
        b.catalogue.CameraLogsSettings().GoToRecentFootageSet(c.recent);
        b.open();
        // With the recent footage wanted, the root's first reading waits for the refresh.
        EXPECT_EQ(b.view().hoursEnabled, !c.recent);
        b.cascadeCheck("opened");

        // With recent footage wanted, refresh goes to 2024-01-31 09:42; otherwise it stays on the
        // shown day at 08:00.
        b.model->sbtnRefreshClick();
        const TSV_CameraLogsView &v = b.view();
        EXPECT_EQ(b.calendar.Date(), c.day);
        EXPECT_EQ(v.selectedHour, c.hour);
        EXPECT_EQ(v.minuteBar.position, c.minute);
        EXPECT_TRUE(v.framesEnabled);
        EXPECT_EQ(b.shown().left(5), QStringLiteral("%1:%2").arg(c.hour, 2, 10, QLatin1Char('0')).arg(c.minute, 2, 10, QLatin1Char('0')));
        b.cascadeCheck("refreshed");

        // Footage written meanwhile appears on the next refresh.
        b.tree.add(1, at(2024, 1, 31, 9, 43, 0));
        b.tree.add(1, at(2024, 1, 30, 8, 0, 50));
        b.model->sbtnRefreshClick();
        // Recent goes to the new minute 09:43, which holds one frame; otherwise minute 08:00 gains
        // its fourth frame at 50 seconds.
        EXPECT_EQ(v.minuteBar.position, c.recent ? 43 : 0);
        EXPECT_EQ(v.frameBar.max, c.recent ? 1 : 4);
        b.cascadeCheck("refreshed again");
        EXPECT_TRUE(b.prompter.Prompts().isEmpty());
    }
}

TEST(TSV_CameraLogsModel, StopEveryMinuteStaysInTheMinute)
{
    Browser b(0);
    // Minute 07:05 holds frames at 00, 20 and 40 seconds, and minute 07:06 holds one at 00.
    b.tree.fill({1}, at(2024, 1, 31, 7, 5), at(2024, 1, 31, 7, 5, 40), 20000);
    b.tree.add(1, at(2024, 1, 31, 7, 6));
    b.open();
    const TSV_CameraLogsView &v = b.view();
    EXPECT_EQ(v.snapshotFirstHint, QStringLiteral("First frame"));
    EXPECT_EQ(v.snapshotLastHint, QStringLiteral("Last frame"));
    EXPECT_TRUE(v.repeatEnabled);

    struct Step
    {
        const char *name;
        std::function<void(TSV_CameraLogsModel &)> act;
        const char *shown;
        int position;
        bool prev;
        bool next;
    };
    // Frame positions count from 1; in this mode next, previous, the wheel, first and last never
    // leave minute 5.
    const Step steps[] = {
        {"last", [](TSV_CameraLogsModel &m) { m.actSnapshotLastExecute(); }, "07:05:40", 3, true, false},
        {"next at the last frame", [](TSV_CameraLogsModel &m) { m.actSnapshotNextExecute(); }, "07:05:40", 3, true, false},
        {"wheel forward", [](TSV_CameraLogsModel &m) { m.PictureWheel(true); }, "07:05:40", 3, true, false},
        {"previous", [](TSV_CameraLogsModel &m) { m.actSnapshotPrevExecute(); }, "07:05:20", 2, true, true},
        {"first", [](TSV_CameraLogsModel &m) { m.actSnapshotFirstExecute(); }, "07:05:00", 1, false, true},
        {"previous at the first frame", [](TSV_CameraLogsModel &m) { m.actSnapshotPrevExecute(); }, "07:05:00", 1, false, true},
        {"frame bar", [](TSV_CameraLogsModel &m) { m.trbSnapshotSelectorChange(2); }, "07:05:20", 2, true, true},
    };
    for (const Step &s : steps) {
        s.act(*b.model);
        EXPECT_EQ(b.shown(), QString::fromLatin1(s.shown)) << s.name;
        EXPECT_EQ(v.frameBar.position, s.position) << s.name;
        EXPECT_EQ(v.snapshotPrevEnabled, s.prev) << s.name;
        EXPECT_EQ(v.snapshotNextEnabled, s.next) << s.name;
        EXPECT_EQ(v.minuteBar.position, 5) << s.name;
        b.cascadeCheck(s.name);
    }
    // The hint follows the frame bar's last position, 2.
    EXPECT_EQ(v.frameBar.hint, QStringLiteral("Frame No. 2"));

    // Playing stops after the minute's last frame; a shorter minute opens at its first frame.
    b.model->sbtnSlideShowClick(true);
    b.tick();
    b.tick();
    EXPECT_EQ(b.shown(), QStringLiteral("07:05:40"));
    EXPECT_FALSE(b.show().Active());
    // Minute 6 holds a single frame, so it opens at 07:06:00.
    b.minuteChoose(6);
    EXPECT_EQ(b.shown(), QStringLiteral("07:06:00"));
    EXPECT_TRUE(b.prompter.Prompts().isEmpty());
}

TEST(TSV_CameraLogsModel, StopAtRecordingGapsPlaysARun)
{
    struct Case
    {
        const char *name;
        bool extraHour;  // 11:00 holds footage
        bool repeat;
        bool forward;
        QDateTime start;
        QStringList expected; // shown after each tick
        bool activeAtEnd;
    };
    const Case cases[] = {
        {"a gap stops", true, false, true, at(2024, 1, 31, 10, 5),
         {"10:05:30", "10:06:00", "10:06:30", "10:07:00", "10:07:30", "10:07:30", "10:07:30"}, false},
        {"repeat returns to the run's start", true, true, true, at(2024, 1, 31, 10, 6),
         {"10:06:30", "10:07:00", "10:07:30", "10:05:00", "10:05:30", "10:06:00"}, true},
        {"10:59 goes on to 11:00", true, false, true, at(2024, 1, 31, 10, 58),
         {"10:58:30", "10:59:00", "10:59:30", "11:00:00", "11:00:30", "11:00:30"}, false},
        {"11:00 goes back to 10:59", true, false, false, at(2024, 1, 31, 11, 0),
         {"10:59:30", "10:59:00", "10:58:30", "10:58:00", "10:58:00"}, false},
        {"10:59 stops without 11:00", false, false, true, at(2024, 1, 31, 10, 59),
         {"10:59:30", "10:59:30"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Browser b(1);
        // Minutes 5, 6 and 7 of hour 10 form one run, 58 and 59 another, each minute holding
        // frames at 00 and 30 seconds.
        for (const int minute : {5, 6, 7, 58, 59})
            b.tree.fill({1}, at(2024, 1, 31, 10, minute), at(2024, 1, 31, 10, minute, 30), 30000);
        // With 11:00 filled, the second run reaches into the next hour; 11:02 stays apart after a
        // one-minute gap.
        if (c.extraHour)
            b.tree.fill({1}, at(2024, 1, 31, 11, 0), at(2024, 1, 31, 11, 0, 30), 30000);
        b.tree.fill({1}, at(2024, 1, 31, 11, 2), at(2024, 1, 31, 11, 2, 30), 30000);
        b.open();
        EXPECT_EQ(b.view().snapshotFirstHint, QStringLiteral("Beginning of recording interval"));
        EXPECT_EQ(b.view().snapshotLastHint, QStringLiteral("End of recording interval"));
        b.show().RepeatSet(c.repeat);
        b.show().DirectionForwardSet(c.forward);
        // Jumps to the case's start before playing, so the first tick shows the frame after it.
        b.model->DateTimeShow(T(c.start));
        b.model->sbtnSlideShowClick(true);
        QStringList shown;
        for (qsizetype i = 0; i < c.expected.size(); ++i) {
            b.tick();
            shown.append(b.shown());
            b.cascadeCheck("tick " + std::to_string(i));
        }
        // Traced for "a gap stops": from 10:05:00 the ticks step 30 seconds to 10:07:30, then no
        // minute 8 follows, so the frame stays and the show stops.
        EXPECT_EQ(shown, c.expected) << shown.join(u' ').toStdString();
        EXPECT_EQ(b.show().Active(), c.activeAtEnd);
        EXPECT_TRUE(b.prompter.Prompts().isEmpty());
    }
}

TEST(TSV_CameraLogsModel, RecordingIntervalEdges)
{
    Browser b(1);
    // Minutes 5, 6 and 7 form a run that ends at the gap before minute 9.
    for (const int minute : {5, 6, 7, 9})
        b.tree.fill({1}, at(2024, 1, 31, 10, minute), at(2024, 1, 31, 10, minute, 30), 30000);
    b.open();
    b.minuteChoose(6);
    // The end of the interval is its last minute, read after the minute bar's delay.
    const int requests = b.view().minuteDelayRequests;
    // Last moves the minute bar to the run's last minute 7 and asks for the delay; the frame is
    // not read until the delayed change comes.
    b.model->actSnapshotLastExecute();
    EXPECT_EQ(b.view().minuteBar.position, 7);
    EXPECT_EQ(b.view().minuteDelayRequests, requests + 1);
    b.model->trbMinuteSelectorDelayedChange();
    EXPECT_EQ(b.shown(), QStringLiteral("10:07:00"));
    b.model->actSnapshotFirstExecute();
    b.model->trbMinuteSelectorDelayedChange();
    EXPECT_EQ(b.shown(), QStringLiteral("10:05:00"));
    // Single steps move on across minutes too; a step at a gap does nothing.
    b.model->actSnapshotPrevExecute();
    EXPECT_EQ(b.shown(), QStringLiteral("10:05:00"));
    b.model->actSnapshotLastExecute();
    b.model->trbMinuteSelectorDelayedChange();
    // The first next crosses 10:07:00 to 10:07:30; the second meets the gap and changes nothing.
    b.model->actSnapshotNextExecute();
    b.model->actSnapshotNextExecute();
    EXPECT_EQ(b.shown(), QStringLiteral("10:07:30"));
    // The next button stays enabled at the gap even though the step does nothing.
    EXPECT_TRUE(b.view().snapshotNextEnabled);
    b.cascadeCheck("at the gap");
    EXPECT_TRUE(b.prompter.Prompts().isEmpty());
}

TEST(TSV_CameraLogsModel, ContinuousPlaybackCrossesDaysMonthsAndYearsToTheEnd)
{
    Browser b(2);
    // One snapshot each at the ends of days, a month and a year, so every tick must cross to
    // another date.
    const QDateTime shots[] = {at(2024, 1, 30, 23, 59), at(2024, 1, 31, 0, 0), at(2024, 1, 31, 23, 59),
                               at(2024, 2, 1, 0, 0), at(2025, 1, 1, 0, 0)};
    for (const QDateTime &shot : shots)
        b.tree.add(1, shot);
    b.tree.add(1, at(2025, 1, 1, 0, 1));
    b.catalogue.CameraLogsSettings().DateTimeSet(T(at(2024, 1, 30)));
    b.open();
    const TSV_CameraLogsView &v = b.view();
    // In continuous playback the last and first buttons mean next and previous hour, and repeat is
    // offered no more.
    EXPECT_EQ(v.snapshotLastHint, QStringLiteral("Next hour"));
    EXPECT_EQ(v.snapshotFirstHint, QStringLiteral("Previous hour"));
    EXPECT_FALSE(v.repeatEnabled);
    EXPECT_EQ(b.shown(), QStringLiteral("23:59:00"));

    b.model->sbtnSlideShowClick(true);
    // Tick by tick, the calendar date follows the shown snapshot across the day, month and year.
    const QDate days[] = {QDate(2024, 1, 31), QDate(2024, 1, 31), QDate(2024, 2, 1), QDate(2025, 1, 1),
                          QDate(2025, 1, 1)};
    const char *times[] = {"00:00:00", "23:59:00", "00:00:00", "00:00:00", "00:01:00"};
    for (int i = 0; i < 5; ++i) {
        b.tick();
        EXPECT_EQ(b.calendar.Date(), days[i]) << i;
        EXPECT_EQ(b.shown(), QString::fromLatin1(times[i])) << i;
        EXPECT_TRUE(b.show().Active()) << i;
        EXPECT_TRUE(b.view().message.isEmpty()) << i;
        b.cascadeCheck("tick " + std::to_string(i));
    }
    // No later snapshot: the show stops, the last snapshot stays shown and one end-of-footage
    // message is asked for.
    b.tick();
    EXPECT_FALSE(b.show().Active());
    EXPECT_EQ(v.message, QStringLiteral("End of footage"));
    EXPECT_EQ(v.messageRequests, 1);
    EXPECT_EQ(v.slideShowCaption, QStringLiteral("Start Footage"));
    EXPECT_EQ(b.shown(), QStringLiteral("00:01:00"));
    b.cascadeCheck("end");

    // Starting again hides the message.
    b.model->sbtnSlideShowClick(true);
    EXPECT_TRUE(v.message.isEmpty());
    b.model->sbtnSlideShowClick(false);
    EXPECT_TRUE(b.prompter.Prompts().isEmpty());
}

TEST(TSV_CameraLogsModel, ARepeatLeftOnDoesNotWrapContinuousPlayback)
{
    Browser b(2);
    // Camera 1 every 20 seconds from 07:59:00 through 08:00:40, one run across the hour.
    b.tree.fill({1}, at(2024, 1, 31, 7, 59), at(2024, 1, 31, 8, 0, 40), 20000);
    b.open();
    // Repeat is no option of this mode, but the stored switch may still be on.
    b.show().RepeatSet(true);
    b.model->DateTimeShow(T(at(2024, 1, 31, 7, 59)));
    b.model->sbtnSlideShowClick(true);
    QStringList shown;
    for (int i = 0; i < 4; ++i) {
        b.tick();
        shown.append(b.shown());
    }
    // Playback runs on past 07:59:40 into hour 8 instead of wrapping back to the run's start.
    EXPECT_EQ(shown, (QStringList{"07:59:20", "07:59:40", "08:00:00", "08:00:20"})) << shown.join(u' ').toStdString();
    EXPECT_TRUE(b.prompter.Prompts().isEmpty());
}

TEST(TSV_CameraLogsModel, NextAndPreviousHourInContinuousPlayback)
{
    Browser b(2);
    b.tree.fill({1}, at(2024, 1, 31, 7, 5), at(2024, 1, 31, 7, 5, 30), 30000);
    b.tree.fill({1}, at(2024, 1, 31, 9, 0), at(2024, 1, 31, 9, 1, 30), 30000);
    b.open();
    struct Step
    {
        bool last;
        const char *shown;
        const char *message;
    };
    // Next hour from 07:05 goes to 09:00; a second next hour finds none later, keeps 09:00 and
    // gives the end-of-footage message; previous hour then returns to 07:05.
    const Step steps[] = {{true, "09:00:00", ""}, {true, "09:00:00", "End of footage"}, {false, "07:05:00", ""}};
    int messages = 0;
    for (const Step &s : steps) {
        // Clears the message so each step's check sees only the message that step produced.
        b.model->MessageHide();
        s.last ? b.model->actSnapshotLastExecute() : b.model->actSnapshotFirstExecute();
        EXPECT_EQ(b.shown(), QString::fromLatin1(s.shown));
        EXPECT_EQ(b.view().message, QString::fromLatin1(s.message));
        // messageRequests grows by one for each step that gave a message.
        messages += *s.message ? 1 : 0;
        EXPECT_EQ(b.view().messageRequests, messages);
        b.cascadeCheck(s.shown);
    }
    EXPECT_TRUE(b.prompter.Prompts().isEmpty());
}

TEST(TSV_CameraLogsModel, FrameRateAndPlayingControls)
{
    struct Case
    {
        int storedDelay;
        int shownRate;
    };
    // Stored delays in milliseconds and the rates they show: 1000 / 33 gives 30 and 1000 / 1000
    // gives 1; a delay of 10 shows 40 and a delay of 0 shows 1.
    const Case stored[] = {{33, 30}, {1000, 1}, {0, 1}, {10, 40}};
    for (const Case &c : stored) {
        TSV_Settings settings;
        settings.WriteInteger(SV_SlideShow::Section, SV_SlideShow::Delay, c.storedDelay);
        // The settings must outlive the browser, since the catalogue reads the stored delay from
        // them.
        Browser b(0, &settings);
        EXPECT_EQ(b.show().Delay(), c.storedDelay);
        b.open();
        EXPECT_EQ(b.view().frameRateBar.position, c.shownRate) << c.storedDelay;
        EXPECT_EQ(b.view().frameRateBar.hint, QStringLiteral("Playback rate: %1 fps").arg(c.shownRate));
        // Showing the setting writes nothing back.
        EXPECT_EQ(b.show().Delay(), c.storedDelay);
    }

    struct RateCase
    {
        int rate;
        int delay;
    };
    // A chosen rate stores 1000 / rate, rounded down, as the delay: 1000 / 7 is 142; the manual
    // timer takes the same interval.
    const RateCase rates[] = {{1, 1000}, {40, 25}, {30, 33}, {7, 142}};
    Browser b;
    b.tree.fill({1}, at(2024, 1, 31, 7, 5), at(2024, 1, 31, 7, 5, 40), 20000);
    b.open();
    for (const RateCase &c : rates) {
        b.model->trbFrameRateChange(c.rate);
        EXPECT_EQ(b.show().Delay(), c.delay) << c.rate;
        EXPECT_EQ(b.timer->interval, c.delay) << c.rate;
    }

    const TSV_CameraLogsView &v = b.view();
    EXPECT_EQ(v.slideShowCaption, QStringLiteral("Start Footage"));
    EXPECT_TRUE(v.frameRateBar.enabled);
    // The minute bar waits 300 while paused; while playing the delay drops to 1.
    EXPECT_EQ(v.minuteDelay, 300);
    b.model->sbtnSlideShowClick(true);
    EXPECT_TRUE(v.slideShowDown);
    EXPECT_EQ(v.slideShowCaption, QStringLiteral("Pause Footage"));
    EXPECT_FALSE(v.frameRateBar.enabled);
    EXPECT_EQ(v.minuteDelay, 1);
    // A click on the picture pauses and plays.
    b.model->PictureClick();
    EXPECT_FALSE(b.show().Active());
    EXPECT_EQ(v.slideShowCaption, QStringLiteral("Start Footage"));
    EXPECT_EQ(v.minuteDelay, 300);
    b.model->PictureClick();
    EXPECT_TRUE(b.show().Active());
    b.model->sbtnSlideShowClick(false);

    // With false passed, the test expects forward playback to be off and its button up.
    b.model->Common_sbtnSlideShowDirectionBackClick(false);
    EXPECT_FALSE(b.show().DirectionForward());
    EXPECT_FALSE(v.directionForwardDown);
    b.model->sbtnSlideShowLoopClick(true);
    EXPECT_TRUE(b.show().Repeat());
    EXPECT_TRUE(v.repeatDown);

    // Without frames the picture does not start the show.
    b.model->DayClick(QDate(2024, 1, 30));
    b.model->PictureClick();
    EXPECT_FALSE(b.show().Active());
    EXPECT_TRUE(b.prompter.Prompts().isEmpty());
}

TEST(TSV_CameraLogsModel, ForeignNamesLeaveBrowsingIntact)
{
    Browser b;
    b.tree.fill({1}, at(2024, 1, 31, 7, 5), at(2024, 1, 31, 7, 5, 20), 20000);
    // Each added path breaks the layout of real snapshots in its folder names or its file name,
    // and none of them may add a year, day, hour, minute or snapshot.
    b.tree.foreignAdd(QStringLiteral("202401_backup/07/05/001-20240131070500000.jpg"));
    b.tree.foreignAdd(QStringLiteral("20240131/07/05/photo.jpg"));
    b.tree.foreignAdd(QStringLiteral("20240131/07/05/Thumbs.db"));
    b.tree.foreignAdd(QStringLiteral("20240131/07/06/.001-20240131070600000.jpg.tmp"));
    b.tree.foreignAdd(QStringLiteral("20240131/7/08/001-20240131070800000.jpg"));
    b.tree.foreignAdd(QStringLiteral("20240131/07/60/001-20240131076000000.jpg"));
    b.tree.foreignAdd(QStringLiteral("20240132/07/05/001-20240132070500000.jpg"));
    b.tree.foreignAdd(QStringLiteral("Snapshots/001-20240131070500000.jpg"));
    b.open();

    const TSV_CameraLogsView &v = b.view();
    EXPECT_EQ(b.catalogue.StructureInfo().List(cspYear), QStringList{QStringLiteral("2024")});
    EXPECT_EQ(b.catalogue.StructureInfo().List(cspDay), QStringList{QStringLiteral("31")});
    EXPECT_TRUE(b.calendar.DayEnabled(31, mimtCurrent));
    EXPECT_FALSE(b.calendar.DayEnabled(30, mimtCurrent));
    for (int hour = 0; hour < 24; ++hour)
        EXPECT_EQ(v.hours[size_t(hour)].enabled, hour == 7) << hour;
    EXPECT_EQ(v.minuteBar.marks, QList<int>{5});
    ASSERT_EQ(v.cameraCells.size(), 2);
    // Only the two real snapshots of camera 1 at 07:05 count; the empty second cell holds no
    // camera.
    EXPECT_EQ(v.cameraCells[0].snapshotCount, 2);
    EXPECT_EQ(v.frameBar.max, 2);
    EXPECT_EQ(b.shown(), QStringLiteral("07:05:00"));
    b.cascadeCheck("opened");

    // A minute holding no snapshot is a minute without footage.
    b.minuteChoose(6);
    // Minute 6 still counts as a minute on the bar, but nothing below it opens.
    EXPECT_TRUE(v.minutesEnabled);
    EXPECT_FALSE(v.cameraSelectorEnabled);
    EXPECT_FALSE(v.framesEnabled);
    b.cascadeCheck("minute 6");

    // The year view enables only January, the one month with real footage.
    b.calendar.ViewToggle();
    EXPECT_TRUE(b.calendar.MonthEnabled(1));
    EXPECT_FALSE(b.calendar.MonthEnabled(2));
    b.cascadeCheck("year view");
    EXPECT_TRUE(b.prompter.Prompts().isEmpty());
}

TEST(TSV_CameraLogsModel, AMotionGraphClickShowsItsTimeAndTheGraphsCamera)
{
    QList<QPair<QString, QDate>> loads;
    Browser b;
    b.tree.fill({1, 2}, at(2024, 1, 31, 10, 0), at(2024, 1, 31, 10, 0, 20), 20000);
    b.tree.fill({2, 3}, at(2024, 1, 31, 10, 5), at(2024, 1, 31, 10, 5, 40), 20000);
    // Only camera 2 gets a motion log for the day; the call returns its path.
    const QString log = b.tree.motionLogAdd(2, QDate(2024, 1, 31), {{QTime(10, 5), 40}});
    b.catalogue.RootSet(b.tree.root());
    b.model = std::make_unique<TSV_CameraLogsModel>(b.calendar);
    // The loader records each load and checks that the read it is handed matches the file on disk;
    // its result tells the model whether the graph could be loaded.
    b.model->MotionGraphLoadSet([&](const QString &file, const TSV_FootageFile &read, const QDate &day) {
        loads.append({file, day});
        EXPECT_EQ(read.exists, QFileInfo(file).isFile()) << file.toStdString();
        EXPECT_EQ(read.bytes, read.exists ? FileRead(file) : QByteArray()) << file.toStdString();
        return read.exists;
    });
    b.model->CatalogueSet(&b.catalogue);

    const TSV_CameraLogsView &v = b.view();
    // The stored time opens minute 10:00 on camera 1, which has no log, so the graph is hidden.
    EXPECT_EQ(v.motionGraphCamera, 1);
    EXPECT_FALSE(v.motionGraphVisible);
    // Cell (0, 1) is camera 2 at 10:00, which has a log, so the graph loads for 2024-01-31 and
    // shows hour 10.
    b.model->sgCameraSelectorClick(0, 1);
    EXPECT_EQ(v.motionGraphCamera, 2);
    EXPECT_TRUE(v.motionGraphVisible);
    EXPECT_EQ(v.motionLogFile, log);
    EXPECT_EQ(v.motionGraphDay, QDate(2024, 1, 31));
    ASSERT_FALSE(loads.isEmpty());
    EXPECT_EQ(loads.last(), (QPair<QString, QDate>{log, QDate(2024, 1, 31)}));
    EXPECT_EQ(DateTimeTime(v.motionGraphHour).hour(), 10);

    // Minute 10:05 has cameras 2 and 3: the kept cell would show camera 3, the click shows camera 2.
    loads.clear();
    // The graph's time chooses hour, minute and the graph's camera instead of the selected cell
    // index.
    b.model->MotionGraphTimeSelected(T(at(2024, 1, 31, 10, 5, 20)));
    EXPECT_EQ(v.selectedHour, 10);
    EXPECT_EQ(v.minuteBar.position, 5);
    EXPECT_EQ(v.cameraSelectedIndex, 0);
    EXPECT_EQ(b.shownCamera(), 2);
    EXPECT_EQ(b.shown().left(5), QStringLiteral("10:05"));
    EXPECT_EQ(v.motionGraphCamera, 2);
    EXPECT_TRUE(v.motionGraphVisible);
    // The graph's own click does not reload it.
    EXPECT_TRUE(loads.isEmpty());
    b.cascadeCheck("graph click");

    // A camera without a motion log hides the graph.
    b.model->sgCameraSelectorClick(0, 1);
    EXPECT_EQ(v.motionGraphCamera, 3);
    EXPECT_FALSE(v.motionGraphVisible);

    // A day without footage hides the graph; going back to a time brings it back, also for the
    // camera it showed before.
    b.model->sgCameraSelectorClick(0, 0);
    EXPECT_TRUE(v.motionGraphVisible);
    // A day without footage hides the graph; DateTimeShow back to 10:05 restores camera 2 and its
    // graph.
    b.model->DayClick(QDate(2024, 1, 30));
    EXPECT_FALSE(v.motionGraphVisible);
    b.model->DateTimeShow(T(at(2024, 1, 31, 10, 5)));
    EXPECT_EQ(b.shownCamera(), 2);
    EXPECT_EQ(v.motionGraphCamera, 2);
    EXPECT_TRUE(v.motionGraphVisible);
    EXPECT_TRUE(b.prompter.Prompts().isEmpty());
}

TEST(TSV_CameraLogsModel, TrackBarHints)
{
    Browser b;
    // Every minute of hours 0, 7, 12 and 23 holds one frame, so any minute chosen has footage.
    for (const int hour : {0, 7, 12, 23})
        b.tree.fill({1}, at(2024, 1, 31, hour, 0), at(2024, 1, 31, hour, 59), 60000);
    b.open();
    struct Case
    {
        int hour;
        int minute;
        const char *hint;
    };
    // The hint gives the chosen minute as a 12-hour period of one minute; 23:59 ends at 12:00 AM,
    // and 0:00 shows as 12:00 AM.
    const Case cases[] = {
        {7, 6, "Selected period: 7:06 AM - 7:07 AM"},
        {0, 0, "Selected period: 12:00 AM - 12:01 AM"},
        {12, 30, "Selected period: 12:30 PM - 12:31 PM"},
        {23, 59, "Selected period: 11:59 PM - 12:00 AM"},
    };
    const TSV_CameraLogsView &v = b.view();
    for (const Case &c : cases) {
        b.model->Common_sbtnHourClick(c.hour);
        const int delays = v.minuteDelayRequests;
        const int hints = v.hintRequests;
        // Moving the bar only shows the period hint and asks for the delay, one request each.
        b.model->trbMinuteSelectorChange(c.minute);
        EXPECT_EQ(v.minuteBar.hint, QString::fromLatin1(c.hint));
        EXPECT_EQ(v.hintBar, cltMinute);
        EXPECT_EQ(v.hintRequests, hints + 1);
        EXPECT_EQ(v.minuteDelayRequests, delays + 1);
        // Once the delay ends the minute is read and the hint returns to its default.
        b.model->trbMinuteSelectorDelayedChange();
        EXPECT_EQ(v.minuteBar.hint, QStringLiteral("Select minute"));
        EXPECT_EQ(b.shown(), QStringLiteral("%1:%2:00").arg(c.hour, 2, 10, QLatin1Char('0')).arg(c.minute, 2, 10, QLatin1Char('0')));
    }
    EXPECT_TRUE(b.prompter.Prompts().isEmpty());
}

TEST(TSV_CameraLogsModel, TheCalendarLeadsTheBrowser)
{
    Browser b;
    // Footage lies on 2024-01-31, 2024-02-01 at 08:00 and 2024-02-03 at 09:00, and nowhere on
    // 2024-02-02.
    b.tree.fill({1}, at(2024, 1, 31, 7, 5), at(2024, 1, 31, 7, 5, 20), 20000);
    b.tree.add(1, at(2024, 2, 1, 8, 0));
    b.tree.add(1, at(2024, 2, 3, 9, 0));
    b.open();
    struct Step
    {
        const char *name;
        std::function<void(Browser &)> act;
        QDate date;
        bool hours;
        int hour;
    };
    // Previous month from February 3 lands on January 3, which has no footage; switching the view
    // and back keeps that date.
    const Step steps[] = {
        // A key past the month's end changes the month without asking for its days.
        {"right key", [](Browser &x) { x.calendar.KeyPress(Qt::Key_Right, Qt::NoModifier); }, QDate(2024, 2, 1), true, 8},
        {"day 2", [](Browser &x) { x.model->DayClick(QDate(2024, 2, 2)); }, QDate(2024, 2, 2), false, -1},
        {"day 3", [](Browser &x) { x.model->DayClick(QDate(2024, 2, 3)); }, QDate(2024, 2, 3), true, 9},
        {"previous month", [](Browser &x) { x.calendar.NavigatePrev(); }, QDate(2024, 1, 3), false, -1},
        {"year view", [](Browser &x) { x.calendar.ViewToggle(); }, QDate(2024, 1, 3), false, -1},
        {"month view", [](Browser &x) { x.calendar.ViewToggle(); }, QDate(2024, 1, 3), false, -1},
        {"day 31", [](Browser &x) { x.model->DayClick(QDate(2024, 1, 31)); }, QDate(2024, 1, 31), true, 7},
        {"today", [](Browser &x) { x.model->miTodayClick(); }, QDate(2024, 3, 1), false, -1},
    };
    for (const Step &s : steps) {
        s.act(b);
        EXPECT_EQ(b.calendar.Date(), s.date) << s.name;
        EXPECT_EQ(b.view().dateDisplay, s.date) << s.name;
        EXPECT_EQ(b.view().hoursEnabled, s.hours) << s.name;
        if (s.hours) {
            EXPECT_EQ(b.view().selectedHour, s.hour) << s.name;
        }
        b.cascadeCheck(s.name);
    }
    // After today, March shows no footage; clicking February 10 moves to February, where days 1
    // and 3 have footage and day 2 has none.
    EXPECT_TRUE(b.calendar.DayEnabled(1, mimtCurrent) == false);
    b.model->DayClick(QDate(2024, 2, 10));
    EXPECT_TRUE(b.calendar.DayEnabled(1, mimtCurrent));
    EXPECT_TRUE(b.calendar.DayEnabled(3, mimtCurrent));
    EXPECT_FALSE(b.calendar.DayEnabled(2, mimtCurrent));
    // The stored day is the last day shown with footage.
    EXPECT_EQ(DateTimeDate(b.catalogue.CameraLogsSettings().DateTime()), QDate(2024, 1, 31));
    EXPECT_TRUE(b.prompter.Prompts().isEmpty());
}

TEST(TSV_CameraLogsModel, TheCascadeHoldsAfterEveryStep)
{
    Browser b(2);
    // Three cameras through minutes 5 to 7 of hour 7, camera 2 at 09:00 and camera 1 just after
    // midnight on February 1, so next hour can cross into another month.
    b.tree.fill({1, 2, 3}, at(2024, 1, 31, 7, 5), at(2024, 1, 31, 7, 7, 40), 20000);
    b.tree.fill({2}, at(2024, 1, 31, 9, 0), at(2024, 1, 31, 9, 0, 40), 20000);
    b.tree.fill({1}, at(2024, 2, 1, 0, 0), at(2024, 2, 1, 0, 0, 40), 20000);
    const QString other = TestEnvironment::newFolder(QStringLiteral("other"));
    // A second root with one snapshot of camera 4 on 2024-01-15 at 12:00, used late in the walk.
    FootageTree otherTree(other);
    otherTree.add(4, at(2024, 1, 15, 12, 0));
    b.open();
    b.cascadeCheck("opened");
    struct Step
    {
        const char *name;
        std::function<void(Browser &)> act;
    };
    const Step steps[] = {
        {"day without footage", [](Browser &x) { x.model->DayClick(QDate(2024, 1, 30)); }},
        {"day with footage", [](Browser &x) { x.model->DayClick(QDate(2024, 1, 31)); }},
        {"hour 9", [](Browser &x) { x.model->Common_sbtnHourClick(9); }},
        {"minute 30 without footage", [](Browser &x) { x.minuteChoose(30); }},
        {"hour 7", [](Browser &x) { x.model->Common_sbtnHourClick(7); }},
        {"minute 6", [](Browser &x) { x.minuteChoose(6); }},
        {"camera 3", [](Browser &x) { x.model->sgCameraSelectorClick(1, 0); }},
        {"previous camera", [](Browser &x) { x.model->sbtnCameraSelectorPrevClick(); }},
        {"frame 2", [](Browser &x) { x.model->trbSnapshotSelectorChange(2); }},
        {"next", [](Browser &x) { x.model->actSnapshotNextExecute(); }},
        {"next into minute 7", [](Browser &x) {
             x.model->actSnapshotNextExecute();
             x.model->trbMinuteSelectorDelayedChange();
         }},
        {"previous back to minute 6", [](Browser &x) {
             x.model->actSnapshotPrevExecute();
             x.model->trbMinuteSelectorDelayedChange();
         }},
        {"next hour", [](Browser &x) { x.model->actSnapshotLastExecute(); }},
        {"next hour into February", [](Browser &x) { x.model->actSnapshotLastExecute(); }},
        {"previous hour back to January", [](Browser &x) { x.model->actSnapshotFirstExecute(); }},
        {"play", [](Browser &x) { x.model->sbtnSlideShowClick(true); }},
        {"ticks", [](Browser &x) {
             for (int i = 0; i < 4; ++i)
                 x.tick();
         }},
        {"pause", [](Browser &x) { x.model->sbtnSlideShowClick(false); }},
        {"wheel back", [](Browser &x) {
             x.model->PictureWheel(false);
             EXPECT_EQ(x.shown(), QStringLiteral("07:06:00"));
         }},
        {"wheel back into minute 5", [](Browser &x) {
             x.model->PictureWheel(false);
             x.model->trbMinuteSelectorDelayedChange();
             EXPECT_EQ(x.shown(), QStringLiteral("07:05:40"));
         }},
        {"year view", [](Browser &x) { x.calendar.ViewToggle(); }},
        {"month view", [](Browser &x) { x.calendar.ViewToggle(); }},
        {"refresh", [](Browser &x) { x.model->sbtnRefreshClick(); }},
        {"graph click at an hour without footage", [](Browser &x) {
             x.model->MotionGraphTimeSelected(T(at(2024, 1, 31, 8, 5)));
             EXPECT_FALSE(x.view().minutesEnabled);
         }},
        {"today", [](Browser &x) { x.model->miTodayClick(); }},
        {"other root", [other](Browser &x) { x.catalogue.RootSet(other); }},
        {"its day", [](Browser &x) { x.model->DayClick(QDate(2024, 1, 15)); }},
        {"first root again", [](Browser &x) { x.catalogue.RootSet(x.tree.root()); }},
        {"day 31 again", [](Browser &x) { x.model->DayClick(QDate(2024, 1, 31)); }},
    };
    // The cascade is checked after every step, whatever the step changed.
    for (const Step &s : steps) {
        s.act(b);
        b.cascadeCheck(s.name);
    }
    // After the last step, day 31 of the first root opens at its first camera again.
    EXPECT_EQ(b.shownCamera(), 1);
    EXPECT_TRUE(b.prompter.Prompts().isEmpty());
}

namespace {

// The view with its files relative to the root, without its one-off request counters, which a
// run again may count twice.
TSV_CameraLogsView Shape(TSV_CameraLogsView view, const QString &root)
{
    // Counters of one-off requests and the hint bar depend on how many steps the run took, so they
    // are reset before comparing.
    view.hintRequests = 0;
    view.minuteDelayRequests = 0;
    view.messageRequests = 0;
    view.hintBar = cltMinute;
    // Strips the root prefix, so views over two folders with the same layout compare equal.
    for (QString *file : {&view.shownFile, &view.motionLogFile})
        file->remove(root);
    for (TSV_CameraCellView &cell : view.cameraCells)
        cell.thumbnailFile.remove(root);
    return view;
}

} // namespace

// On a disk that holds each read, the browser waits and says so without waiting itself: nothing
// is shown for its first second, then that the disk is read, and from the reader's bound on that
// it does not answer. Each answer lets the opening go on where it stopped, and once all came the
// browser shows what it shows on a disk that answers at once.
TEST(TSV_CameraLogsModel, ADiskThatHoldsItsReadsLeavesTheBrowserWaitingUntilTheAnswersCome)
{
    // Both browsers get the same layout; the answering one shows what the holding one must reach
    // once every read is answered.
    Browser answering;
    Browser holding;
    for (Browser *b : {&answering, &holding}) {
        b->tree.fill({1, 2}, at(2024, 1, 31, 7, 5), at(2024, 1, 31, 7, 6, 40), 20000);
        b->tree.fill({2}, at(2024, 1, 31, 9, 0), at(2024, 1, 31, 9, 0, 40), 20000);
        b->tree.motionLogAdd(1, QDate(2024, 1, 31), {{QTime(7, 5), 40}});
    }
    answering.open();
    // Held keeps every read until AnswerOne or AnswerAll; now is the reader's clock, moved by hand
    // below.
    FootageReads::Held disk;
    qint64 now = 0;
    holding.catalogue.Reader().RunnerSet(disk.Runner());
    holding.catalogue.Reader().ClockSet([&now] { return now; });
    holding.open();

    EXPECT_TRUE(holding.view().footageWaiting);
    ExpectNothingShown(holding.view());
    // Opening asks only one read at first, keyed by the root.
    EXPECT_EQ(disk.Keys(), QStringList{QStringLiteral("F0:") + holding.tree.root()});
    const struct
    {
        qint64 waited;
        const char *text;
    } waits[] = {{0, ""},
                 {999, ""},
                 {1000, "Reading the footage disk..."},
                 {4999, "Reading the footage disk..."},
                 {5000, "The footage disk does not answer. Waiting for it..."},
                 {600000, "The footage disk does not answer. Waiting for it..."}};
    // From these points the wait text is empty under 1000 ms, says the disk is read from 1000 ms,
    // and that it does not answer from 5000 ms; the model's text and the static function agree at
    // each.
    for (const auto &wait : waits) {
        now = wait.waited;
        EXPECT_EQ(holding.model->FootageWaitTextGet(), QString::fromLatin1(wait.text)) << wait.waited;
        EXPECT_EQ(TSV_CameraLogsModel::FootageWaitText(wait.waited), QString::fromLatin1(wait.text)) << wait.waited;
    }

    // Root, day, hour, minute, motion log: a read each, asked once the one before has come.
    int reads = 0;
    // Each answer lets the opening go on to its next read, so at most one read is pending at a
    // time.
    while (disk.AnswerOne()) {
        ++reads;
        EXPECT_EQ(holding.view().footageWaiting, disk.Count() > 0) << reads;
        EXPECT_LE(disk.Count(), 1) << reads;
    }
    EXPECT_EQ(reads, 5);
    EXPECT_FALSE(holding.view().footageWaiting);
    EXPECT_EQ(holding.model->FootageWaitTextGet(), QString());
    EXPECT_EQ(holding.shown(), QStringLiteral("07:05:00"));
    EXPECT_TRUE(holding.view().motionGraphVisible);
    // After all answers, the held browser's view equals the answering one's, once counters and
    // root prefixes are removed.
    EXPECT_TRUE(Shape(holding.view(), holding.tree.root()) == Shape(answering.view(), answering.tree.root()));
    holding.cascadeCheck("answered");
    EXPECT_TRUE(holding.prompter.Prompts().isEmpty());
}

// While the disk holds a read, the user's newest action is what the browser shows once the
// answers come; what it waited for before is dropped, a step goes on from where it reached, and a
// new root leaves the old root's reads behind.
TEST(TSV_CameraLogsModel, TheNewestActionIsShownWhenTheHeldReadsAreAnswered)
{
    Browser b(2);
    b.tree.fill({1}, at(2024, 1, 31, 7, 5), at(2024, 1, 31, 7, 5, 40), 20000);
    b.tree.fill({1}, at(2024, 1, 31, 9, 0), at(2024, 1, 31, 9, 0, 40), 20000);
    b.tree.fill({1}, at(2024, 1, 31, 11, 30), at(2024, 1, 31, 11, 30, 40), 20000);
    FootageReads::Held disk;
    b.catalogue.Reader().RunnerSet(disk.Runner());
    b.open();
    // Answers every read of the opening, so the test starts from hour 7 fully shown.
    disk.AnswerAll();
    ASSERT_EQ(b.shown(), QStringLiteral("07:05:00"));

    b.model->Common_sbtnHourClick(9);
    // The pressed hour changes at once; only its folders are waited for.
    EXPECT_TRUE(b.view().footageWaiting);
    EXPECT_EQ(b.view().selectedHour, 9);
    b.model->Common_sbtnHourClick(11);
    // The second click adds its own read, leaving two pending, and the later hour wins once both
    // are answered.
    EXPECT_EQ(disk.Count(), 2);
    disk.AnswerAll();
    EXPECT_FALSE(b.view().footageWaiting);
    EXPECT_EQ(b.view().selectedHour, 11);
    EXPECT_EQ(b.shown(), QStringLiteral("11:30:00"));
    b.cascadeCheck("hour 11");

    // In continuous playback "Next hour" goes on to the next hour with footage, also when the disk
    // holds that hour's folders for a while: the step is taken once.
    b.model->Common_sbtnHourClick(9);
    disk.AnswerAll();
    ASSERT_EQ(b.shown(), QStringLiteral("09:00:00"));
    // Next hour from hour 9 goes to hour 11, the next hour with footage, once.
    b.model->actSnapshotLastExecute();
    disk.AnswerAll();
    EXPECT_EQ(b.view().selectedHour, 11);
    EXPECT_EQ(b.shown(), QStringLiteral("11:30:00"));
    b.cascadeCheck("next hour");

    // Another root while the disk holds a read of the old one: that read is forgotten, and the
    // new root's footage shows.
    FootageTree other(TestEnvironment::newFolder(QStringLiteral("other footage")));
    other.fill({3}, at(2024, 1, 31, 15, 10), at(2024, 1, 31, 15, 10, 20), 20000);
    // Hour 7 leaves a read of the first root pending when the root changes.
    b.model->Common_sbtnHourClick(7);
    ASSERT_TRUE(b.view().footageWaiting);
    b.catalogue.RootSet(other.root());
    disk.AnswerAll();
    EXPECT_FALSE(b.view().footageWaiting);
    // The pending read of the old root is dropped, and the other root's camera 3 at 15:10 shows.
    EXPECT_EQ(b.shownCamera(), 3);
    EXPECT_EQ(b.shown(), QStringLiteral("15:10:00"));
    b.cascadeCheck("other root");
    EXPECT_TRUE(b.prompter.Prompts().isEmpty());
}

TEST(TSV_CameraLogsModel, WithoutACatalogueOperationsRaise)
{
    // The scripted prompter answers OK to the one error box the refresh click raises.
    TScriptedPrompter prompter({mrOk});
    TQtCalendarModel calendar;
    calendar.CalendarViewSet(cvMonthView);
    int changes = 0;
    TSV_CameraLogsModel model(calendar);
    EXPECT_FALSE(model.CatalogueAssigned());
    // Direct calls raise the error; only the click handler turns it into an error box.
    EXPECT_EQ(ErrorOf([&] { model.Refresh(); }), QStringLiteral("Catalogue is not assigned"));
    EXPECT_EQ(ErrorOf([&] { model.CatalogueGet(); }), QStringLiteral("Catalogue is not assigned"));
    model.OnViewChangeSet([&] { ++changes; });
    model.sbtnRefreshClick();
    EXPECT_EQ(prompter.Last().message, QStringLiteral("Catalogue is not assigned"));
    EXPECT_EQ(prompter.Last().type, mtError);
    // The click still sends one view change, although the refresh failed.
    EXPECT_EQ(changes, 1);
}

TEST(TSV_CameraLogsModel, TheUsersCalendarEventsGoThroughTheErrorGuard)
{
    // The calendar widget tells its model, which tells the browser: nothing may raise out of it.
    TScriptedPrompter prompter({mrOk, mrOk, mrOk});
    TQtCalendarModel calendar;
    calendar.CalendarViewSet(cvMonthView);
    int changes = 0;
    TSV_CameraLogsModel model(calendar);
    model.OnViewChangeSet([&] { ++changes; });
    EXPECT_NO_THROW(calendar.DateSet(calendar.Date().addDays(1)));
    // The next month: its days are asked for, then the date changes.
    EXPECT_NO_THROW(calendar.MonthNext());
    ASSERT_EQ(prompter.Prompts().size(), 3);
    for (const TPrompt &prompt : prompter.Prompts()) {
        EXPECT_EQ(prompt.message, QStringLiteral("Catalogue is not assigned"));
        EXPECT_EQ(prompt.type, mtError);
    }
    // Each guarded error is followed by a view change, three in all.
    EXPECT_EQ(changes, 3);
}

TEST(TSV_CameraLogsModel, LabelsIntervalCompute)
{
    struct Case
    {
        int width;
        int max;
        int interval;
    };
    // The pinned results include a width of zero, a negative width and a max of zero.
    const Case cases[] = {
        {360, 100, 16}, {100, 5, 1},     {180, 9, 0},      {900, 9990, 832},
        {900, 9995, 999}, {900, 12000, 1200}, {10, 50, 50}, {0, 0, 0}, {-40, 30, 30},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TSV_CameraLogsModel::LabelsIntervalCompute(c.width, c.max), c.interval)
            << c.width << " " << c.max;

    // The frame bar takes its interval from its width when frames are shown.
    Browser b;
    // Camera 1 every second from 07:05:00 through 07:05:59 gives 60 frames.
    b.tree.fill({1}, at(2024, 1, 31, 7, 5), at(2024, 1, 31, 7, 5, 59), 1000);
    b.catalogue.RootSet(b.tree.root());
    b.model = std::make_unique<TSV_CameraLogsModel>(b.calendar);
    // The width is set before the catalogue, so the first showing of frames already uses it.
    b.model->FrameBarWidthSet(360);
    b.model->CatalogueSet(&b.catalogue);
    const TSV_TrackBarView &bar = b.view().frameBar;
    EXPECT_EQ(bar.max, 60);
    // 360 / 36 is 10, and 60 / 10 gives a label interval of 6.
    EXPECT_EQ(bar.labelInterval, 60 / (360 / 36));
    EXPECT_EQ(bar.pageSize, 6);
    EXPECT_TRUE(bar.ticksAuto);
    EXPECT_TRUE(bar.labelsVisible);
}
