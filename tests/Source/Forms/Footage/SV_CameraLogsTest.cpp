/*
 * Drives the camera-logs frame, hosted in a window over a generated footage tree, and checks that
 * the frame's model state reaches its widgets: hour buttons, minute and frame bars, camera grid,
 * picture preview, slide show and waiting note. Each test builds a Browser, fills the tree, and
 * calls open(), which gives the catalogue its root and then gives the frame the catalogue; most
 * tests then click a day to pick footage. Results are read through shown(), which waits for the
 * preview's decode, and gridShot(), which waits for the thumbnails. Most tests end by requiring
 * that the scripted prompter recorded no prompts, so an unexpected error box fails them.
 */
#include "Source/Forms/Footage/SV_CameraLogs.h"

#include "Source/Base/SV_Settings.h"
#include "Source/Controls/ExTrackBar.h"
#include "Source/Controls/QtCalendar.h"
#include "Source/Controls/SV_DrawGrid.h"
#include "Source/Footage/SV_AlbumGallery.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Footage/SV_Catalogue_SlideShow.h"
#include "Source/Forms/Footage/SV_ManualSnapshotPreview.h"
#include "Source/Forms/Footage/SV_MotionGraph.h"
#include "Source/Forms/Footage/SV_SnapshotView.h"
#include "Source/Forms/Footage/SV_SnapshotWindow.h"
#include "Source/Forms/Footage/SV_ThumbnailCache.h"
#include "tests/Source/Forms/Footage/SnapshotFixtures.h"
#include "tests/Source/Forms/ModalDialogDriver.h"
#include "tests/Source/Media/JpegFixtures.h"
#include "tests/support/DeadlockGuard.h"
#include "tests/support/EventWait.h"
#include "tests/support/FootageReads.h"
#include "tests/support/FootageTree.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"
#include "xuLib/Common/FileSystemExt.h"
#include "xuLib/Common/InitializationsExt.h"
#include "xuLib/GUI/Common/BoundsStore.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <utility>

#include <sys/stat.h>
#include <time.h>

using SnapshotFixtures::at;
using SnapshotFixtures::T;
using SnapshotFixtures::WheelTurn;

namespace {

// The frame on a host window over a footage tree, as the main window holds it.
struct Browser
{
    // Records the boxes the frame raises. Tests call Answer() before a step that is expected to
    // prompt, and otherwise require Prompts() to be empty at the end.
    TScriptedPrompter prompter;
    TSV_Settings settings;
    // Each Browser gets a fresh folder, so footage written by one test never reaches another.
    FootageTree tree{TestEnvironment::newFolder(QStringLiteral("footage"))};
    // Built on the settings above, so camera names written there, including a later rename, reach
    // the frame's view.
    TSV_Catalogue catalogue{&settings};
    // Declared before frame, so it exists when the frame's initializer parents the frame to it.
    // Members are destroyed in reverse order, so the host and its child frame go before the
    // catalogue the frame points to.
    QWidget host;
    // Owned by the host through Qt parenting, not by Browser. A test that deletes the frame sets
    // this to null.
    TfrSV_CameraLogs *frame;

    // The mode goes to the slide show's playback mode. The continuous-playback test passes 2, and
    // the default 0 keeps stepping inside the minute.
    explicit Browser(int mode = 0) : frame(new TfrSV_CameraLogs(&host))
    {
        // The bounds group name begins with this object name (see the bounds test), so it must be
        // set before bounds are saved or restored.
        host.setObjectName(QStringLiteral("frmHost"));
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(frame);
        // Shown at a fixed size so geometry, visibility and underMouse() checks have a real layout
        // to measure.
        host.resize(1280, 860);
        host.show();
        // The runner is set before Load() so every catalogue read goes through it. The disk test
        // swaps in a held runner after construction.
        catalogue.Reader().RunnerSet(&FootageReads::Inline);
        catalogue.Load();
        TSV_Catalogue_SlideShow &show = catalogue.SlideShow();
        show.PlaybackModeSet(mode);
        // Forward with no repeat, so continuous playback stops at the last snapshot instead of
        // wrapping.
        show.DirectionForwardSet(true);
        show.RepeatSet(false);
        catalogue.CameraLogsSettings().DateTimeSet(T(at(2024, 1, 31)));
        // With this off, nothing shows until a test clicks a day or an hour. Several tests expect
        // "-" straight after open().
        catalogue.CameraLogsSettings().GoToRecentFootageSet(false);
        // These names are what the picture caption and the grid cells show for cameras 1 and 2.
        settings.CameraValueWrite(1, SV_Camera::Name, QStringLiteral("Front door"));
        settings.CameraValueWrite(2, SV_Camera::Name, QStringLiteral("Garden"));
    }

    // Tests that inject a reader runner, a reader clock or a calendar clock do so before calling
    // this, so the first reads already use them.
    void open()
    {
        catalogue.RootSet(tree.root());
        // Before this call the frame raises "Catalogue is not assigned" (see the last-but-one
        // test).
        frame->CatalogueSet(&catalogue);
    }

    // Returns a reference into the model, so each read reflects the state after the latest step.
    const TSV_CameraLogsView &view() const { return frame->Model().View(); }
    TSV_Catalogue_SlideShow &show() { return catalogue.SlideShow(); }
    // Looks the button up by object name, which lets a test check that the designer names match
    // HourButtons.
    QToolButton *hourButton(const char *name) const { return frame->findChild<QToolButton *>(QString::fromLatin1(name)); }
    // Hours come from the "Tag" property (0 to 23). They are collected in HourButtons order, so
    // the result is ascending, and empty when every button is up.
    std::vector<int> downHours() const
    {
        std::vector<int> down;
        for (QToolButton *button : frame->HourButtons)
            if (button->isChecked())
                down.push_back(button->property("Tag").toInt());
        return down;
    }
    // "hh:mm:ss" and camera of the snapshot the picture shows, "-" for none.
    QString shown() const
    {
        // The file name is read only after the preview has finished decoding, so a step's picture
        // is compared and not the one still loading. A wait that times out is reported but does
        // not stop the test.
        EXPECT_TRUE(EventWait::Until([this] { return !frame->frSnapshotPreview->ImageLoading(); }));
        const QString name = PathLastNameGet(frame->frSnapshotPreview->View().FileName());
        // An empty file name means the preview shows no snapshot.
        if (name.isEmpty())
            return QStringLiteral("-");
        // Camera from the first three characters, time from characters 12 to 17. A name starting
        // "001" whose characters 12 to 17 are "080540" gives "001 08:05:40".
        return name.left(3) + u' ' + name.mid(12, 2) + u':' + name.mid(14, 2) + u':' + name.mid(16, 2);
    }
    // After the layout has followed the grid's columns and the thumbnails the paint asks for are
    // decoded.
    QImage gridShot() const
    {
        // Lets the layout follow a change in the grid's column count before anything is painted.
        QCoreApplication::processEvents();
        // This first paint makes the grid request the thumbnails its cells need. The image is
        // thrown away.
        frame->sgCameraSelector->grab();
        EXPECT_TRUE(EventWait::Until([this] { return !frame->ThumbnailsLoading(); }));
        // Delivers the repaint that the finished thumbnails cause, so the second grab shows them.
        QCoreApplication::processEvents();
        return frame->sgCameraSelector->grab().toImage();
    }
};

} // namespace

// Walks one frame through four states and checks every widget that follows the view. Cameras 1 and
// 2 have snapshots every 20 s from 8:05:00 to 8:07:40, and camera 1 has one more at 14:30.
TEST(TfrSV_CameraLogs, TheViewStateReachesTheWidgets)
{
    Browser b;
    b.tree.fill({1, 2}, at(2024, 1, 31, 8, 5), at(2024, 1, 31, 8, 7, 40), 20000);
    b.tree.fill({1}, at(2024, 1, 31, 14, 30), at(2024, 1, 31, 14, 30), 20000);
    b.open();
    TfrSV_CameraLogs &f = *b.frame;

    struct Expected
    {
        const char *step;
        std::function<void()> act;
        bool hours;
        QString minuteHint;
        Qt::CursorShape minuteCursor;
        QString frameHint;
        Qt::CursorShape frameCursor;
        QList<int> marks;
        QString header;
        QString shown;
    };
    // January 30 has no footage, so hours, bars and actions are off and the picture is empty. On
    // January 31 minutes 5, 6 and 7 of hour 8 carry marks. Cell (0, 1) holds camera 2, and the
    // last frame of minute 5 is 8:05:40.
    const Expected steps[] = {
        {"a day without footage", [&] { f.Model().DayClick(QDate(2024, 1, 30)); }, false,
         QStringLiteral("First select hour with frames"), Qt::ForbiddenCursor,
         QStringLiteral("First select minute with frames"), Qt::ForbiddenCursor, {},
         QStringLiteral("No Snapshot Selected."), QStringLiteral("-")},
        {"a day with footage", [&] { f.Model().DayClick(QDate(2024, 1, 31)); }, true,
         QStringLiteral("Select minute"), Qt::ArrowCursor, QStringLiteral("Frame No. 1"), Qt::ArrowCursor,
         {5, 6, 7}, QStringLiteral("Front door"), QStringLiteral("001 08:05:00")},
        {"the second camera", [&] { f.Model().sgCameraSelectorClick(0, 1); }, true,
         QStringLiteral("Select minute"), Qt::ArrowCursor, QStringLiteral("Frame No. 1"), Qt::ArrowCursor,
         {5, 6, 7}, QStringLiteral("Garden"), QStringLiteral("002 08:05:00")},
        {"the last frame", [&] { f.actSnapshotLast->trigger(); }, true,
         QStringLiteral("Select minute"), Qt::ArrowCursor, QStringLiteral("Frame No. 3"), Qt::ArrowCursor,
         {5, 6, 7}, QStringLiteral("Garden"), QStringLiteral("002 08:05:40")},
    };
    for (const Expected &e : steps) {
        SCOPED_TRACE(e.step);
        e.act();
        // The hour labels are enabled only when the day has footage.
        for (QLabel *label : {f.lblHours, f.lblAM, f.lblPM})
            EXPECT_EQ(label->isEnabled(), e.hours);
        // Hour 8 has footage in every day-with-footage step, so it is enabled and bold then. Hour
        // 9 has none and stays disabled throughout.
        EXPECT_EQ(f.HourButtons[8]->isEnabled(), e.hours);
        EXPECT_EQ(f.HourButtons[8]->font().bold(), e.hours);
        EXPECT_FALSE(f.HourButtons[9]->isEnabled());
        EXPECT_EQ(f.lblMinutes->isEnabled(), e.hours);
        EXPECT_EQ(f.lblFrames->isEnabled(), e.hours);
        EXPECT_EQ(f.trbMinuteSelector->toolTip(), e.minuteHint);
        EXPECT_EQ(f.trbMinuteSelector->cursor().shape(), e.minuteCursor);
        EXPECT_EQ(f.trbMinuteSelector->SliderVisible(), e.hours);
        EXPECT_EQ(f.trbSnapshotSelector->toolTip(), e.frameHint);
        EXPECT_EQ(f.trbSnapshotSelector->cursor().shape(), e.frameCursor);
        EXPECT_EQ(f.trbSnapshotSelector->SliderVisible(), e.hours);
        EXPECT_EQ(std::vector<int>(f.trbMinuteSelector->Ticks().begin(), f.trbMinuteSelector->Ticks().end()),
                  std::vector<int>(e.marks.begin(), e.marks.end()));
        // The picture, and the caption that comes with it, once decoded.
        EXPECT_EQ(b.shown(), e.shown);
        EXPECT_EQ(f.frSnapshotPreview->Caption(), e.header);
        EXPECT_EQ(f.pnlCameraSelector->isVisible(), e.hours);
        EXPECT_EQ(f.actSnapshotFirst->isEnabled(), e.hours);
        EXPECT_EQ(f.actSnapshotLast->isEnabled(), e.hours);
        // Stepping stays inside the minute in this mode.
        EXPECT_EQ(f.actSnapshotPrev->isEnabled(), e.hours && f.trbSnapshotSelector->value() > 1);
        EXPECT_EQ(f.actSnapshotNext->isEnabled(), e.hours && f.trbSnapshotSelector->value() < 3);
        EXPECT_EQ(f.sbtnSlideShow->isEnabled(), e.hours);
        // No step starts playback, so the button keeps its idle caption.
        EXPECT_EQ(f.sbtnSlideShow->text(), QStringLiteral("Start Footage"));
    }
    // Three frames of camera 2: labels, maximum and position follow.
    EXPECT_EQ(f.trbSnapshotSelector->maximum(), 3);
    EXPECT_EQ(f.trbSnapshotSelector->value(), 3);
    EXPECT_EQ(f.trbMinuteSelector->value(), 5);
    // The LCD labels use a month/day/two-digit-year date and a 12-hour clock.
    EXPECT_EQ(f.frSnapshotPreview->lblLCDDate->text(), QStringLiteral("01/31/24"));
    EXPECT_EQ(f.frSnapshotPreview->lblLCDTime->text(), QStringLiteral("08:05:40 AM"));
    EXPECT_EQ(f.actSnapshotLast->toolTip(), QStringLiteral("Last frame"));
    EXPECT_EQ(f.actSnapshotFirst->toolTip(), QStringLiteral("First frame"));
    EXPECT_EQ(f.actSnapshotPrev->toolTip(), QStringLiteral("Previous frame"));
    EXPECT_EQ(f.actSnapshotNext->toolTip(), QStringLiteral("Next frame"));

    // Playing: the caption, the frame-rate bar and the minute bar's delay follow.
    QTest::mouseClick(f.sbtnSlideShow, Qt::LeftButton);
    EXPECT_TRUE(b.show().Active());
    EXPECT_TRUE(f.sbtnSlideShow->isChecked());
    EXPECT_EQ(f.sbtnSlideShow->text(), QStringLiteral("Pause Footage"));
    EXPECT_FALSE(f.trbFrameRate->isEnabled());
    EXPECT_EQ(f.trbMinuteSelector->DelayInterval(), 1u);
    // A second click stops playback and restores the idle caption, the frame-rate bar and the 300
    // ms delay.
    QTest::mouseClick(f.sbtnSlideShow, Qt::LeftButton);
    EXPECT_FALSE(b.show().Active());
    EXPECT_EQ(f.sbtnSlideShow->text(), QStringLiteral("Start Footage"));
    EXPECT_TRUE(f.trbFrameRate->isEnabled());
    EXPECT_EQ(f.trbMinuteSelector->DelayInterval(), 300u);

    // The frame rate: 1000 div rate ms, and its hint.
    f.trbFrameRate->setValue(40);
    EXPECT_EQ(b.show().Delay(), 25);
    EXPECT_EQ(f.trbFrameRate->toolTip(), QStringLiteral("Playback rate: 40 fps"));
    EXPECT_TRUE(b.prompter.Prompts().isEmpty());
}

// Footage sits at 8:00 and 14:00 on January 31, and at 14:00 on January 30 (a day the steps never
// visit).
TEST(TfrSV_CameraLogs, TheHourButtonsAreOneGroupThatMayBeAllUp)
{
    Browser b;
    b.tree.fill({1}, at(2024, 1, 31, 8, 0), at(2024, 1, 31, 8, 0), 20000);
    b.tree.fill({1}, at(2024, 1, 31, 14, 0), at(2024, 1, 31, 14, 0), 20000);
    b.tree.fill({1}, at(2024, 1, 30, 14, 0), at(2024, 1, 30, 14, 0), 20000);
    TfrSV_CameraLogs &f = *b.frame;
    // Index equals hour: 0 to 11 are the AM buttons starting at 12, and 12 to 23 the PM ones. The
    // caption is hour % 12, with 0 shown as 12, so both 0 and 12 read "12".
    const char *names[] = {"sbtnAM12", "sbtnAM1", "sbtnAM2", "sbtnAM3", "sbtnAM4", "sbtnAM5", "sbtnAM6", "sbtnAM7",
                           "sbtnAM8", "sbtnAM9", "sbtnAM10", "sbtnAM11", "sbtnPM12", "sbtnPM1", "sbtnPM2", "sbtnPM3",
                           "sbtnPM4", "sbtnPM5", "sbtnPM6", "sbtnPM7", "sbtnPM8", "sbtnPM9", "sbtnPM10", "sbtnPM11"};
    for (int hour = 0; hour < 24; ++hour) {
        QToolButton *button = b.hourButton(names[hour]);
        ASSERT_NE(button, nullptr) << names[hour];
        EXPECT_EQ(button, f.HourButtons[size_t(hour)]);
        EXPECT_EQ(button->property("Tag").toInt(), hour);
        EXPECT_EQ(button->text(), QString::number(hour % 12 == 0 ? 12 : hour % 12));
        EXPECT_TRUE(button->isCheckable());
    }
    // Two rows of twelve: AM above PM, hours left to right.
    for (int hour = 1; hour < 24; ++hour) {
        const QRect here = f.HourButtons[size_t(hour)]->geometry();
        const QRect before = f.HourButtons[size_t(hour - 1)]->geometry();
        if (hour == 12) {
            EXPECT_GT(here.top(), before.top());
        } else {
            EXPECT_EQ(here.top(), before.top()) << hour;
            EXPECT_GT(here.left(), before.left()) << hour;
        }
    }
    // Before a catalogue is set, no hour is down.
    EXPECT_TRUE(b.downHours().empty());

    b.open();
    // Clicking the button that is already down keeps it down. Clicking an hour without footage
    // leaves the previous hour down and its picture shown. Only a day without footage leaves every
    // button up.
    const struct
    {
        const char *step;
        std::function<void()> act;
        std::vector<int> down;
        QString shown;
    } steps[] = {
        {"the day's first hour", [&] { f.Model().DayClick(QDate(2024, 1, 31)); }, {8}, QStringLiteral("001 08:00:00")},
        {"2 PM", [&] { QTest::mouseClick(f.HourButtons[14], Qt::LeftButton); }, {14}, QStringLiteral("001 14:00:00")},
        {"2 PM again", [&] { QTest::mouseClick(f.HourButtons[14], Qt::LeftButton); }, {14}, QStringLiteral("001 14:00:00")},
        {"8 AM", [&] { QTest::mouseClick(f.HourButtons[8], Qt::LeftButton); }, {8}, QStringLiteral("001 08:00:00")},
        {"an hour without footage", [&] { QTest::mouseClick(f.HourButtons[9], Qt::LeftButton); }, {8},
         QStringLiteral("001 08:00:00")},
        {"a day without footage", [&] { f.Model().DayClick(QDate(2024, 1, 29)); }, {}, QStringLiteral("-")},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.step);
        s.act();
        EXPECT_EQ(b.downHours(), s.down);
        EXPECT_EQ(b.shown(), s.shown);
    }
    EXPECT_TRUE(b.prompter.Prompts().isEmpty());
}

// One snapshot per minute from 8:05 to 8:09 (60 s apart). The start time is 8:05, so the day click
// shows 8:05:00.
TEST(TfrSV_CameraLogs, TheMinuteBarReactsAfterItsDelay)
{
    Browser b;
    b.tree.fill({1}, at(2024, 1, 31, 8, 5), at(2024, 1, 31, 8, 9), 60000);
    b.catalogue.CameraLogsSettings().DateTimeSet(T(at(2024, 1, 31, 8, 5)));
    b.open();
    TfrSV_CameraLogs &f = *b.frame;
    f.Model().DayClick(QDate(2024, 1, 31));
    ASSERT_EQ(b.shown(), QStringLiteral("001 08:05:00"));
    EXPECT_TRUE(f.trbMinuteSelector->DelayEnabled());
    EXPECT_EQ(f.trbMinuteSelector->DelayInterval(), 300u);

    // Moves in a row: only the last is read, once the delay has passed.
    f.trbMinuteSelector->setValue(6);
    f.trbMinuteSelector->setValue(7);
    EXPECT_TRUE(f.trbMinuteSelector->DelayPending());
    EXPECT_EQ(f.trbMinuteSelector->toolTip(), QStringLiteral("Selected period: 8:07 AM - 8:08 AM"));
    EXPECT_EQ(b.shown(), QStringLiteral("001 08:05:00"));
    EXPECT_TRUE(EventWait::Until([&] { return b.shown() == QStringLiteral("001 08:07:00"); }));
    EXPECT_FALSE(f.trbMinuteSelector->DelayPending());

    // With the pointer over the bar its new hint shows at once.
    QTest::mouseMove(f.trbMinuteSelector, f.trbMinuteSelector->rect().center());
    ASSERT_TRUE(EventWait::Until([&] { return f.trbMinuteSelector->underMouse(); }));
    f.trbMinuteSelector->setValue(8);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Selected period: 8:08 AM - 8:09 AM"));
    EXPECT_TRUE(EventWait::Until([&] { return b.shown() == QStringLiteral("001 08:08:00"); }));

    // While playing the delay is 1 ms.
    b.show().DelaySet(60000);
    b.show().Start();
    EXPECT_EQ(f.trbMinuteSelector->DelayInterval(), 1u);
    f.trbMinuteSelector->setValue(9);
    EXPECT_TRUE(EventWait::Until([&] { return b.shown() == QStringLiteral("001 08:09:00"); }));
    // Stopped so no playback timer outlives the test.
    b.show().Stop();
    EXPECT_TRUE(b.prompter.Prompts().isEmpty());
}

// Five cameras at 8:05 fill a 3-column, 2-row grid column by column: cell (column, row) holds
// camera column × 2 + row + 1, so (1, 0) is camera 3, (2, 0) is camera 5, and (2, 1) is empty.
TEST(TfrSV_CameraLogs, TheGridAndTheCameraButtonsSelectTheirCamera)
{
    Browser b;
    b.tree.fill({1, 2, 3, 4, 5}, at(2024, 1, 31, 8, 5), at(2024, 1, 31, 8, 5), 60000);
    b.open();
    TfrSV_CameraLogs &f = *b.frame;
    f.Model().DayClick(QDate(2024, 1, 31));
    ASSERT_EQ(b.shown(), QStringLiteral("001 08:05:00"));
    TSV_DrawGrid *grid = f.sgCameraSelector;
    EXPECT_EQ(grid->ColCount(), 3);
    EXPECT_EQ(grid->RowCount(), 2);
    // Each cell measures 168 × 136; the pixel offsets below are chosen inside that size.
    EXPECT_EQ(grid->CellRect(1, 1).size(), QSize(168, 136));
    EXPECT_EQ(grid->toolTip(), QStringLiteral("Select camera"));
    EXPECT_EQ(grid->cursor().shape(), Qt::PointingHandCursor);

    // Clicking the empty cell keeps the current camera. Previous is disabled at camera 1 and next
    // at camera 5, and clicking previous at the first camera keeps camera 1.
    const struct
    {
        const char *step;
        std::function<void()> act;
        int camera;
        bool prev;
        bool next;
    } steps[] = {
        {"cell (1, 0)", [&] { QTest::mouseClick(grid, Qt::LeftButton, {}, grid->CellRect(1, 0).center()); }, 3, true,
         true},
        {"the empty sixth cell", [&] { QTest::mouseClick(grid, Qt::LeftButton, {}, grid->CellRect(2, 1).center()); }, 3,
         true, true},
        {"cell (2, 0)", [&] { QTest::mouseClick(grid, Qt::LeftButton, {}, grid->CellRect(2, 0).center()); }, 5, true,
         false},
        {"previous camera", [&] { QTest::mouseClick(f.sbtnCameraSelectorPrev, Qt::LeftButton); }, 4, true, true},
        {"next camera", [&] { QTest::mouseClick(f.sbtnCameraSelectorNext, Qt::LeftButton); }, 5, true, false},
        {"cell (0, 0)", [&] { QTest::mouseClick(grid, Qt::LeftButton, {}, grid->CellRect(0, 0).center()); }, 1, false,
         true},
        {"previous camera at the first", [&] { f.sbtnCameraSelectorPrev->click(); }, 1, false, true},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.step);
        s.act();
        // The camera is padded to three digits with zeros, so 3 becomes "003".
        EXPECT_EQ(b.shown(), QStringLiteral("%1 08:05:00").arg(s.camera, 3, 10, QChar(u'0')));
        EXPECT_EQ(f.sbtnCameraSelectorPrev->isEnabled(), s.prev);
        EXPECT_EQ(f.sbtnCameraSelectorNext->isEnabled(), s.next);
    }

    // Painted: the selected camera's cell blue, the others black, the cell without camera white;
    // each with its thumbnail inside and its name and count in white at the top left.
    const QImage shot = b.gridShot();
    const auto pixel = [&](int column, int row, QPoint offset) {
        return shot.pixelColor(grid->CellRect(column, row).topLeft() + offset);
    };
    // Horizontally centred (84 of 168) and three pixels above the bottom (133 of 136), which lands
    // in the cell's frame band.
    const QPoint frameBand(84, 133);
    EXPECT_EQ(pixel(0, 0, frameBand), QColor(0, 0, 255));
    EXPECT_EQ(pixel(1, 1, frameBand), QColor(Qt::black));
    EXPECT_EQ(pixel(2, 1, frameBand), QColor(Qt::white));
    // (84, 68) is the cell's centre; the empty cell is white there as well.
    EXPECT_EQ(pixel(2, 1, QPoint(84, 68)), QColor(Qt::white));
    // The tiny grey snapshot stretched over the inner area.
    const QColor thumbnail = pixel(1, 1, QPoint(84, 68));
    // Red close to blue and neither near black nor near white: a grey thumbnail, not the
    // background.
    EXPECT_NEAR(thumbnail.red(), thumbnail.blue(), 4);
    EXPECT_GT(thumbnail.red(), 30);
    EXPECT_LT(thumbnail.red(), 225);
    // Counts light pixels in the 100 × 8 strip at the cell's top left, where the name and count
    // are drawn. More than ten means text is there.
    int white = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 100; ++x)
            white += pixel(1, 1, QPoint(x, y)).lightness() > 200 ? 1 : 0;
    EXPECT_GT(white, 10);
    EXPECT_TRUE(b.prompter.Prompts().isEmpty());
}

// The rename is written to settings only; Refresh() is what rereads names into the cells and the
// caption.
TEST(TfrSV_CameraLogs, ARenamedCameraShowsItsNewNameInItsCellAndTheHeaderOnRefresh)
{
    Browser b;
    b.tree.fill({1, 2}, at(2024, 1, 31, 8, 5), at(2024, 1, 31, 8, 5, 40), 20000);
    b.open();
    b.frame->Model().DayClick(QDate(2024, 1, 31));
    ASSERT_EQ(b.shown(), QStringLiteral("001 08:05:00"));
    const auto names = [&] {
        QStringList names;
        for (const TSV_CameraCellView &cell : b.view().cameraCells)
            names.append(cell.cameraName);
        return names;
    };
    ASSERT_EQ(names(), QStringList({QStringLiteral("Front door"), QStringLiteral("Garden")}));

    // Camera 1 is shown, so the caption follows its new name as well.
    b.settings.CameraValueWrite(1, SV_Camera::Name, QStringLiteral("Porch"));
    b.frame->Refresh();
    EXPECT_EQ(names(), QStringList({QStringLiteral("Porch"), QStringLiteral("Garden")}));
    EXPECT_EQ(b.view().pictureCaption, QStringLiteral("Porch"));
}

TEST(TfrSV_CameraLogs, ThePictureIsAtLeastAsWideAsTheCameraSelectorAtEverySize)
{
    Browser b;
    // Six cameras at 8:05 fill the grid's three columns.
    b.tree.fill({1, 2, 3, 4, 5, 6}, at(2024, 1, 31, 8, 5), at(2024, 1, 31, 8, 5), 60000);
    b.open();
    TfrSV_CameraLogs &f = *b.frame;
    f.Model().DayClick(QDate(2024, 1, 31));
    ASSERT_EQ(b.shown(), QStringLiteral("001 08:05:00"));
    ASSERT_EQ(f.sgCameraSelector->ColCount(), 3);
    // From the frame of the smallest windows to a wide one.
    for (const int width : {790, 1000, 1600}) {
        SCOPED_TRACE(width);
        b.host.resize(width, 700);
        // Applies the layout change now, so the widths below belong to this size.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        ASSERT_EQ(f.width(), width);
        EXPECT_GE(f.frSnapshotPreview->pnlPreview->width(), f.pnlCameraSelector->width());
        EXPECT_GE(f.sgCameraSelector->width(), TfrSV_CameraLogs::CameraCellWidth);
        EXPECT_EQ(f.sgCameraSelector->width() % TfrSV_CameraLogs::CameraCellWidth, 0) << "whole columns";
    }
    // Checked after the loop, at 1600, which has room for all three columns.
    EXPECT_GE(f.sgCameraSelector->width(), 3 * TfrSV_CameraLogs::CameraCellWidth) << "with room all columns show";
}

// Cameras 1 and 2 have snapshots at 8:05:10 and 8:06:10, and camera 2 also has an unreadable file
// at 8:05:00, so only the grid's thumbnail for camera 2 fails in minute 5.
TEST(TfrSV_CameraLogs, AThumbnailThatCannotBeDrawnSwitchesThumbnailsOffUntilTheNextMinute)
{
    Browser b;
    b.tree.fill({1, 2}, at(2024, 1, 31, 8, 5, 10), at(2024, 1, 31, 8, 6, 10), 60000);
    // Camera 2's first snapshot of 8:05 is no picture.
    b.tree.add(2, at(2024, 1, 31, 8, 5), QByteArray("not a picture"));
    b.open();
    TfrSV_CameraLogs &f = *b.frame;
    f.Model().DayClick(QDate(2024, 1, 31));
    // Before any cell is painted: waiting for the picture below may already paint the grid.
    EXPECT_TRUE(b.view().thumbnailsDrawable);
    ASSERT_EQ(b.shown(), QStringLiteral("001 08:05:10"));
    // The first paint requests camera 2's thumbnail. Its failure turns thumbnailsDrawable off some
    // time later, hence the wait.
    b.gridShot();
    EXPECT_TRUE(EventWait::Until([&] { return !b.view().thumbnailsDrawable; }));
    // Nothing is drawn into the cells then.
    const QImage off = b.gridShot();
    // With thumbnails off, not even the selected cell's blue frame is drawn.
    EXPECT_NE(off.pixelColor(f.sgCameraSelector->CellRect(0, 0).topLeft() + QPoint(84, 133)), QColor(0, 0, 255));

    // Minute 6 has only readable files, so thumbnails come back and the selected frame is blue
    // again.
    f.trbMinuteSelector->setValue(6);
    EXPECT_TRUE(EventWait::Until([&] { return b.shown() == QStringLiteral("001 08:06:10"); }));
    EXPECT_TRUE(b.view().thumbnailsDrawable);
    const QImage on = b.gridShot();
    EXPECT_EQ(on.pixelColor(f.sgCameraSelector->CellRect(0, 0).topLeft() + QPoint(84, 133)), QColor(0, 0, 255));
    EXPECT_TRUE(b.prompter.Prompts().isEmpty());
}

namespace {

// The time the process's threads have spent waiting for a processor so far (ns), as the kernel
// counts it; -1 where it does not. A thread that waits on one that waits for a processor (a lock
// it holds) loses no more than that.
qint64 ProcessorWaitNs()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    qint64 waited = 0;
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        bool ok = false;
        // simplified() turns the trailing newline and runs of spaces into single spaces, and
        // value(1) returns an empty string when the field is absent, which fails the parse.
        const qint64 taskWaited = file.readAll().simplified().split(' ').value(1).toLongLong(&ok);
        if (!ok)
            return -1;
        waited += taskWaited;
    }
    return waited;
}

// The processor time the calling thread has used so far (ms).
qint64 ThreadProcessorMs()
{
    timespec used{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return qint64(used.tv_sec) * 1000 + used.tv_nsec / 1000000;
}

} // namespace

// The main thread never decodes such a picture nor waits for one: each answer comes sooner than
// the least of the frame's decodes of one (a thumbnail's) takes of a processor on this machine.
// The answers' times leave out what the process's threads waited for a processor, so a loaded
// machine changes nothing.
TEST(TfrSV_CameraLogs, TheBrowserAnswersWhileAFolderOfPicturesOfManyScansIsShown)
{
    // The stall measurements below depend on schedstat, so the test stops here where the kernel
    // does not provide it.
    ASSERT_GE(ProcessorWaitNs(), 0) << "the kernel does not count the time a thread waits for a processor";
    Browser b;
    // Each picture costs seconds to decode in full; the decoder refuses it after its first scans.
    const QByteArray hostile = JpegFixtures::ManyScans(1600, 1200, 1000);
    // Six such files: cameras 1 and 2 at 8:05:10, :20 and :30.
    for (int camera : {1, 2})
        for (int second : {10, 20, 30})
            b.tree.add(camera, at(2024, 1, 31, 8, 5, second), hostile);
    b.open();
    TfrSV_CameraLogs &f = *b.frame;
    // Lets the frame settle after open() before anything is timed.
    QCoreApplication::processEvents();

    // One thumbnail's decode here, the lesser of two (the first may set the decoder up).
    QFile copy(TestEnvironment::newFolder(QStringLiteral("decode")) + QStringLiteral("/hostile.jpg"));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    ASSERT_EQ(copy.write(hostile), hostile.size());
    copy.close();
    qint64 decodeMs = std::numeric_limits<qint64>::max();
    for (int i = 0; i < 2; ++i) {
        const qint64 from = ThreadProcessorMs();
        // Read on this thread with the size of a grid cell, as a thumbnail is requested. It throws
        // because the decoder refuses the file.
        EXPECT_THROW(TSV_ThumbnailCache::Read(copy.fileName(), f.sgCameraSelector->CellRect(0, 0).size()), Exception);
        decodeMs = std::min(decodeMs, ThreadProcessorMs() - from);
    }

    // The time from a mark, less what the process's threads waited for a processor meanwhile.
    QElapsedTimer clock;
    clock.start();
    const auto mark = [&clock] {
        const qint64 waited = ProcessorWaitNs();
        return std::pair(clock.nsecsElapsed(), waited);
    };
    const auto stallMs = [&clock](std::pair<qint64, qint64> from) {
        const qint64 now = clock.nsecsElapsed();
        return ((now - from.first) - (ProcessorWaitNs() - from.second)) / 1000000;
    };

    // From the hour's click to an event queued behind it, and to each event queued while the
    // pictures are decoded, as one round trip each.
    const auto roundTrip = [&] {
        bool answered = false;
        QMetaObject::invokeMethod(&b.host, [&answered] { answered = true; }, Qt::QueuedConnection);
        EXPECT_TRUE(EventWait::Until([&answered] { return answered; }));
    };
    // The first trip is measured from before the click, so it also covers the click handler's own
    // work.
    auto from = mark();
    QTest::mouseClick(b.hourButton("sbtnAM8"), Qt::LeftButton);
    roundTrip();
    qint64 longest = stallMs(from);
    // Forces an immediate grid paint so thumbnail requests start now, within the loop below.
    f.sgCameraSelector->repaint();
    // Round trips continue while either the picture or a thumbnail is loading, and the longest is
    // kept.
    while (f.frSnapshotPreview->ImageLoading() || f.ThumbnailsLoading()) {
        from = mark();
        roundTrip();
        longest = std::max(longest, stallMs(from));
    }
    // Each trip must be shorter than a single thumbnail decode on a processor, so none of them can
    // have contained one.
    EXPECT_LT(longest, decodeMs);

    // No picture is shown, and the grid's thumbnails went off for the minute.
    EXPECT_EQ(b.shown(), QStringLiteral("-"));
    EXPECT_TRUE(EventWait::Until([&] { return !b.view().thumbnailsDrawable; }));
    EXPECT_TRUE(b.prompter.Prompts().isEmpty());
}

// On a disk that holds the browser's reads the frame shows the busy pointer and, above the picture
// and as wide as it, that the disk is read, then that it does not answer; the frame answers
// meanwhile, and goes when its window closes. Once the answers come the note goes and the footage
// shows.
TEST(TfrSV_CameraLogs, ADiskThatHoldsTheReadsIsToldAboveThePicture)
{
    Browser b;
    b.tree.fill({1}, at(2024, 1, 31, 8, 5), at(2024, 1, 31, 8, 5, 20), 10000);
    FootageReads::Held disk;
    // Atomic so the test can move the time while the reader's clock reads it.
    std::atomic<qint64> now{0};
    b.catalogue.Reader().RunnerSet(disk.Runner());
    b.catalogue.Reader().ClockSet([&now] { return now.load(); });
    b.open();
    TfrSV_CameraLogs &f = *b.frame;
    // Reads are already held right after open(), so the busy pointer shows while the note is still
    // hidden.
    EXPECT_EQ(f.cursor().shape(), Qt::BusyCursor);
    EXPECT_FALSE(f.lblFootageWaiting->isVisible());
    // At 1000 the reading note shows, and at 5000 the not-answering note. Each step moves the
    // clock and polls until the label has that text.
    const struct
    {
        qint64 now;
        const char *text;
    } waits[] = {{1000, "Reading the footage disk..."}, {5000, "The footage disk does not answer. Waiting for it..."}};
    for (const auto &wait : waits) {
        now = wait.now;
        EXPECT_TRUE(EventWait::Until([&] {
            return f.lblFootageWaiting->isVisible() && f.lblFootageWaiting->text() == QLatin1String(wait.text);
        })) << f.lblFootageWaiting->text().toStdString();
    }
    // The note lies above the picture, is as wide as it, and is at least one text line tall.
    const QRect note = f.lblFootageWaiting->geometry();
    const QRect picture = f.frSnapshotPreview->geometry();
    EXPECT_EQ(note.left(), picture.left());
    EXPECT_EQ(note.width(), picture.width());
    EXPECT_LE(note.bottom(), picture.top());
    EXPECT_GE(note.height(), f.lblFootageWaiting->fontMetrics().height());
    // The frame answers: a queued call runs.
    bool answered = false;
    QMetaObject::invokeMethod(&b.host, [&answered] { answered = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(EventWait::Until([&answered] { return answered; }));

    // Releases every held read; processEvents() then delivers their results, which hide the note
    // and restore the arrow.
    disk.AnswerAll();
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.lblFootageWaiting->isVisible());
    EXPECT_EQ(f.cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(b.shown(), QStringLiteral("001 08:05:00"));

    // A read held again when the window goes: nothing waits for it.
    f.sbtnRefresh->click();
    EXPECT_GT(disk.Count(), 0);
    delete b.frame;
    b.frame = nullptr;
    EXPECT_TRUE(b.prompter.Prompts().isEmpty());
}

TEST(TfrSV_CameraLogs, AFifoNamedLikeASnapshotIsNoSnapshotAndNoReaderWaitsOnIt)
{
    Browser b;
    b.tree.fill({1}, at(2024, 1, 31, 8, 5), at(2024, 1, 31, 8, 5), 60000);
    // Camera 2's 8:05 snapshot path becomes a FIFO instead of a file.
    const QString fifo = b.tree.pathOf(2, at(2024, 1, 31, 8, 5));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opening a FIFO for reading waits for a writer that never comes.
    DeadlockGuard guard(60, "browsing a minute that holds a FIFO");
    b.open();
    TfrSV_CameraLogs &f = *b.frame;
    f.Model().DayClick(QDate(2024, 1, 31));
    ASSERT_EQ(b.shown(), QStringLiteral("001 08:05:00"));
    // Empty cells carry a negative camera number. Only camera 1 counts, so the FIFO made no camera
    // 2 cell.
    const auto cameras = std::count_if(b.view().cameraCells.cbegin(), b.view().cameraCells.cend(),
                                       [](const TSV_CameraCellView &cell) { return cell.cameraNumber >= 0; });
    EXPECT_EQ(cameras, 1);
    EXPECT_EQ(b.view().cameraCells[0].cameraNumber, 1);
    // Painting the grid leaves thumbnails on, so the FIFO was never offered as a thumbnail.
    b.gridShot();
    EXPECT_TRUE(b.view().thumbnailsDrawable);

    // Every picture reader refuses it at once.
    const struct
    {
        const char *reader;
        std::function<void()> read;
    } readers[] = {
        {"the snapshot window",
         [&] {
             TSV_SnapshotView view;
             view.CatalogueSet(&b.catalogue);
             EXPECT_EQ(view.Show(fifo), ssrKept);
         }},
        {"the thumbnails", [&] { EXPECT_THROW(TSV_ThumbnailCache().Get(fifo, QSize(160, 120)), Exception); }},
        {"the catalogue's picture", [&] { EXPECT_THROW(TSV_Catalogue_Image(fifo).PictureGet(), Exception); }},
        {"the snapshot preview",
         [&] {
             TfrmSV_ManualSnapshotPreview preview;
             // The preview raises an error box; the prompter is given its answer first.
             b.prompter.Answer(mrOk);
             preview.LoadFile(fifo);
             EXPECT_TRUE(EventWait::Until([&preview] { return !preview.ImageLoading(); }));
             EXPECT_TRUE(preview.Picture().Empty());
             EXPECT_FALSE(preview.btnSave->isEnabled());
             // It says why.
             ASSERT_EQ(b.prompter.Prompts().size(), 1);
             EXPECT_EQ(b.prompter.Last().type, mtError);
             EXPECT_TRUE(b.prompter.Last().message.contains(fifo)) << b.prompter.Last().message.toStdString();
         }},
    };
    // Only the preview shows a box (it is a window of its own); nothing else prompts.
    for (const auto &r : readers) {
        SCOPED_TRACE(r.reader);
        r.read();
        // Prompts accumulate over the loop, so with the preview last the count is 0 for every
        // reader before it and 1 for the preview.
        EXPECT_EQ(b.prompter.Prompts().size(), QString::fromLatin1(r.reader) == QLatin1String("the snapshot preview") ? 1 : 0);
    }
}

TEST(TfrSV_CameraLogs, CtrlArrowsAndTheWheelStepAFrame)
{
    Browser b;
    // Three frames in minute 5: 8:05:00, :20 and :40.
    b.tree.fill({1}, at(2024, 1, 31, 8, 5), at(2024, 1, 31, 8, 5, 40), 20000);
    b.open();
    TfrSV_CameraLogs &f = *b.frame;
    f.Model().DayClick(QDate(2024, 1, 31));
    ASSERT_EQ(b.shown(), QStringLiteral("001 08:05:00"));
    EXPECT_EQ(f.actSnapshotNext->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Right));
    EXPECT_EQ(f.actSnapshotPrev->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Left));
    // The navigator's buttons lie in one row, in their order.
    const QToolButton *row[] = {f.sbtnSnapshotFirst, f.sbtnSnapshotPrev, f.sbtnSnapshotNext, f.sbtnSnapshotLast};
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(row[i]->y(), row[0]->y());
        // Each button starts beyond the middle of the one before, on the same row.
        EXPECT_GT(row[i]->x(), row[i - 1]->x() + row[i - 1]->width() / 2);
    }
    // The window must be active and the bar focused for the Ctrl+arrow key clicks to reach it.
    b.host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&b.host));
    f.trbSnapshotSelector->setFocus();

    // A wheel turn of -120 steps to the next frame and 120 to the previous one. At the last frame
    // a further step changes nothing, and each position's hint is "Frame No." and its number.
    const struct
    {
        const char *step;
        std::function<void()> act;
        const char *shown;
        int position;
    } steps[] = {
        {"Ctrl+Right", [&] { QTest::keyClick(f.trbSnapshotSelector, Qt::Key_Right, Qt::ControlModifier); }, "08:05:20", 2},
        {"wheel down", [&] { WheelTurn(f.frSnapshotPreview->pbxDraw, -120); }, "08:05:40", 3},
        {"wheel down at the last frame", [&] { WheelTurn(f.frSnapshotPreview->pbxDraw, -120); }, "08:05:40", 3},
        {"Ctrl+Left", [&] { QTest::keyClick(f.trbSnapshotSelector, Qt::Key_Left, Qt::ControlModifier); }, "08:05:20", 2},
        {"wheel up", [&] { WheelTurn(f.frSnapshotPreview->pbxDraw, 120); }, "08:05:00", 1},
        {"the frame bar", [&] { f.trbSnapshotSelector->setValue(3); }, "08:05:40", 3},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.step);
        s.act();
        EXPECT_EQ(b.shown(), QStringLiteral("001 ") + QString::fromLatin1(s.shown));
        EXPECT_EQ(f.trbSnapshotSelector->value(), s.position);
        EXPECT_EQ(f.trbSnapshotSelector->toolTip(), QStringLiteral("Frame No. %1").arg(s.position));
    }
    EXPECT_TRUE(b.prompter.Prompts().isEmpty());
}

TEST(TfrSV_CameraLogs, TheTakeSnapshotButtonOpensThePreviewOfTheShownFrame)
{
    Browser b;
    b.tree.fill({1}, at(2024, 1, 31, 8, 5), at(2024, 1, 31, 8, 5, 20), 20000);
    // Presumably keeps taking a snapshot silent during the test; only the call is shown.
    b.catalogue.AlbumGallery().SoundDisableSet(true);
    TfrSV_CameraLogs &f = *b.frame;
    // Any preview opened while no picture shows fails the test.
    TModalDialogDriver driver;
    ASSERT_EQ(b.shown(), QStringLiteral("-"));
    QTest::mouseClick(f.frSnapshotPreview->sbtnSnapshot, Qt::LeftButton);
    // Gives a preview that would open from that click time to appear before the catalogue is set.
    QTest::qWait(50);
    b.open();

    f.Model().DayClick(QDate(2024, 1, 31));
    f.actSnapshotNext->trigger();
    ASSERT_EQ(b.shown(), QStringLiteral("001 08:05:20"));
    // The preview must show camera 1 at 8:05:20, the frame shown. Its handler cancels it so the
    // click returns.
    driver.Then([](QWidget *dialog) {
        auto *preview = qobject_cast<TfrmSV_ManualSnapshotPreviewExt *>(dialog);
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->windowTitle(), QStringLiteral("Picture Preview"));
        EXPECT_EQ(preview->CameraName(), QStringLiteral("Front door"));
        EXPECT_EQ(preview->CameraNumber(), QStringLiteral("001"));
        EXPECT_TRUE(EventWait::Until([preview] { return !preview->ImageLoading(); }));
        EXPECT_EQ(preview->ImageTime(), T(at(2024, 1, 31, 8, 5, 20)));
        preview->btnCancel->click();
    });
    QTest::mouseClick(f.frSnapshotPreview->sbtnSnapshot, Qt::LeftButton);
    // No action left means the preview opened and the handler ran.
    EXPECT_EQ(driver.ActionsLeft(), 0);
    EXPECT_TRUE(b.prompter.Prompts().isEmpty());

    // A frame purged while shown: the preview, read off the main thread, shows the error and no
    // picture, and nothing can be saved.
    ASSERT_TRUE(QFile::remove(f.frSnapshotPreview->View().FileName()));
    // Answers the error box that the failed read raises.
    b.prompter.Answer(mrOk);
    driver.Then([](QWidget *dialog) {
        auto *preview = qobject_cast<TfrmSV_ManualSnapshotPreviewExt *>(dialog);
        ASSERT_NE(preview, nullptr);
        EXPECT_TRUE(EventWait::Until([preview] { return !preview->ImageLoading(); }));
        EXPECT_TRUE(preview->Picture().Empty());
        EXPECT_FALSE(preview->btnSave->isEnabled());
        EXPECT_FALSE(preview->btnSaveAndNext->isEnabled());
        preview->btnCancel->click();
    });
    QTest::mouseClick(f.frSnapshotPreview->sbtnSnapshot, Qt::LeftButton);
    EXPECT_EQ(driver.ActionsLeft(), 0);
    ASSERT_EQ(b.prompter.Prompts().size(), 1);
    // The message starts with the reading routine's failure text.
    EXPECT_TRUE(b.prompter.Last().message.startsWith(QStringLiteral("FileToString(): Failed for ")));
}

TEST(TfrSV_CameraLogs, TheCalendarsMenuGoesToToday)
{
    Browser b;
    b.tree.fill({1}, at(2024, 2, 7, 9, 30), at(2024, 2, 7, 9, 30), 60000);
    TfrSV_CameraLogs &f = *b.frame;
    // Today is fixed at February 7, 2024, before open(), so "today" lands on the day with footage.
    f.frSnapshotPreview->qtcCalendar->Model().ClockSet([] { return QDate(2024, 2, 7); });
    b.open();
    ASSERT_EQ(b.shown(), QStringLiteral("-"));
    // The calendar's menu holds exactly one action.
    ASSERT_EQ(f.pmnCalendar->actions(), QList<QAction *>{f.miToday});
    EXPECT_EQ(f.miToday->text(), QStringLiteral("Today"));
    // Going to today moves the calendar, the LCD date and the picture to the day's first snapshot.
    f.miToday->trigger();
    EXPECT_EQ(f.frSnapshotPreview->qtcCalendar->Model().Date(), QDate(2024, 2, 7));
    EXPECT_EQ(f.frSnapshotPreview->lblLCDDate->text(), QStringLiteral("02/07/24"));
    EXPECT_EQ(b.shown(), QStringLiteral("001 09:30:00"));
    EXPECT_TRUE(b.prompter.Prompts().isEmpty());
}

TEST(TfrSV_CameraLogs, ContinuousPlaybackOfTwoDaysReachesTheEndOfFootageAndStops)
{
    // Mode 2 plays on across hours and days. Snapshots every 20 s cover 22:59 to 23:00:40 on
    // January 30 and 7:00 to 7:01:40 on January 31.
    Browser b(2);
    b.tree.fill({1, 2}, at(2024, 1, 30, 22, 59), at(2024, 1, 30, 23, 0, 40), 20000);
    b.tree.fill({1, 2}, at(2024, 1, 31, 7, 0), at(2024, 1, 31, 7, 1, 40), 20000);
    b.catalogue.CameraLogsSettings().DateTimeSet(T(at(2024, 1, 30)));
    b.open();
    TfrSV_CameraLogs &f = *b.frame;
    f.Model().DayClick(QDate(2024, 1, 30));
    ASSERT_EQ(b.shown(), QStringLiteral("001 22:59:00"));
    // In this mode the last-frame action moves to the next hour, and the loop button is disabled.
    EXPECT_EQ(f.actSnapshotLast->toolTip(), QStringLiteral("Next hour"));
    EXPECT_FALSE(f.sbtnSlideShowLoop->isEnabled());
    // 40 fps gives a 25 ms step, so both days play well within the 60 s wait below.
    f.trbFrameRate->setValue(40);

    QTest::mouseClick(f.sbtnSlideShow, Qt::LeftButton);
    ASSERT_TRUE(b.show().Active());
    EXPECT_TRUE(EventWait::Until([&] { return !b.show().Active(); }, 60000));
    // Playback stops on the last snapshot and says so, restores the idle button, and leaves the
    // calendar on the second day.
    EXPECT_EQ(b.shown(), QStringLiteral("001 07:01:40"));
    EXPECT_TRUE(f.frSnapshotPreview->lblMessage->isVisible());
    EXPECT_EQ(f.frSnapshotPreview->lblMessage->text(), QStringLiteral("End of footage"));
    EXPECT_EQ(f.sbtnSlideShow->text(), QStringLiteral("Start Footage"));
    EXPECT_FALSE(f.sbtnSlideShow->isChecked());
    EXPECT_EQ(f.frSnapshotPreview->qtcCalendar->Model().Date(), QDate(2024, 1, 31));
    EXPECT_TRUE(b.prompter.Prompts().isEmpty());
}

TEST(TfrSV_CameraLogs, BeforeCatalogueSetOperationsRaiseAndActionsShowTheError)
{
    Browser b;
    // Answers the error box the refresh click raises below.
    b.prompter.Answer(mrOk);
    TfrSV_CameraLogs &f = *b.frame;
    EXPECT_FALSE(f.CatalogueAssigned());
    // Direct calls raise; clicking the refresh button shows the same text in a box instead.
    EXPECT_EQ(ErrorOf([&] { f.CatalogueGet(); }), QStringLiteral("Catalogue is not assigned"));
    EXPECT_EQ(ErrorOf([&] { f.Refresh(); }), QStringLiteral("Catalogue is not assigned"));
    QTest::mouseClick(f.sbtnRefresh, Qt::LeftButton);
    ASSERT_EQ(b.prompter.Prompts().size(), 1);
    EXPECT_EQ(b.prompter.Last().message, QStringLiteral("Catalogue is not assigned"));
    // No override cursor is left set after the failed action.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    b.open();
    EXPECT_TRUE(f.CatalogueAssigned());
    EXPECT_EQ(&f.CatalogueGet(), &b.catalogue);
}

TEST(TfrSV_CameraLogs, BoundsAreKeptUnderTheOwnersNameAndTheClassName)
{
    // Both run before the Browser is built, so the frame has a bounds store when bounds are saved
    // and restored.
    BoundsStoreRegister();
    InitializationsProcess();
    Browser b;
    // The owner's object name ("frmHost", set by Browser) and the class name, joined by an
    // underscore.
    EXPECT_EQ(b.frame->BoundsGroupName(), QStringLiteral("frmHost_TfrSV_CameraLogs"));
    EXPECT_NO_THROW(b.frame->BoundsRestore());
    EXPECT_NO_THROW(b.frame->BoundsSave());
}
