/*
 * Tests the catalogue's slide show and its folder-structure lists. A Show fixture loads a
 * catalogue and swaps in a manual timer, so ticks happen only when a test fires them. It fills one
 * minute of camera 1 with pictures, selects that camera and records every image change and
 * list-end notice. The slide show tests drive the start, pause, stop, mode, repeat and direction
 * calls, then check the timer, the shown indices and the settings written. The structure tests use
 * catalogues with no settings to check sorting, edges, folder paths, stepping across levels and
 * the error texts.
 */
#include "Source/Footage/SV_Catalogue_SlideShow.h"

#include "Source/Footage/SV_Catalogue.h"
#include "tests/support/FootageTree.h"
#include "tests/support/ManualSlideShowTimer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

namespace {

// A catalogue browsing one minute of camera 1 with the given number of pictures, the slide show
// on a manual timer.
struct Show
{
    // Declared before catalogue, which takes its address, because members are built in declaration
    // order.
    TSV_Settings settings;
    TSV_Catalogue catalogue{&settings};
    // Non-owning pointer to the timer that TimerSet hands to the slide show; it stays valid while
    // catalogue lives.
    ManualSlideShowTimer *timer = nullptr;
    // Index of each picture the image-change callback reports, in order.
    QList<int> shown;
    // The pastEnd flag of each list-end notice.
    QList<bool> listEnds;

    explicit Show(int pictures)
    {
        catalogue.Load();
        auto manual = std::make_unique<ManualSlideShowTimer>();
        // The pointer is taken before the move, since manual is empty once TimerSet owns the
        // timer.
        timer = manual.get();
        catalogue.SlideShow().TimerSet(std::move(manual));
        // Picture i is stamped at second i of 07:05, so with three pictures the indices 0, 1, 2
        // follow time order.
        for (int i = 0; i < pictures; ++i)
            catalogue.Images().ImageAdd(
                FootageTree::fileName(1, FootageTree::at(2024, 1, 31, 7, 5, i)));
        // Gives the camera list one entry, so item 0 exists for CameraSelect.
        catalogue.Cameras().ImageFileAdd(QStringLiteral("/nowhere"),
                                         FootageTree::fileName(1, FootageTree::at(2024, 1, 31, 7, 5)));
        catalogue.CameraSelect(catalogue.Cameras().ItemGet(0));
        // Both handlers are set after setup, so only changes from later calls are recorded.
        catalogue.OnImageChangeSet([this](TSV_Catalogue_Image *image) { shown.append(image->Index()); });
        catalogue.OnListEndSet([this](bool pastEnd) { listEnds.append(pastEnd); });
    }

    TSV_Catalogue_SlideShow &show() { return catalogue.SlideShow(); }

    // Each Fire stands for one elapsed delay.
    void Ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            timer->Fire();
    }
};

} // namespace

TEST(SV_Catalogue_SlideShow, TimerFollowsActiveAndDelay)
{
    Show s(3);
    EXPECT_FALSE(s.timer->enabled);
    // A fresh show is idle with an interval of 33.
    EXPECT_EQ(s.timer->interval, 33);
    int activeChanges = 0;
    s.show().OnActiveChangeSet([&](TSV_Catalogue_SlideShow *) { ++activeChanges; });
    s.show().Start();
    s.show().Start();
    EXPECT_TRUE(s.timer->enabled);
    // The second Start on a running show sends no notice, so the count stays 1.
    EXPECT_EQ(activeChanges, 1);

    // Stop and Pause leave the same state.
    s.show().Pause();
    const bool pausedTimer = s.timer->enabled;
    s.show().Start();
    s.show().Stop();
    EXPECT_EQ(s.timer->enabled, pausedTimer);
    EXPECT_FALSE(s.show().Active());
    // Pause, Start and Stop each notify: 1 + 3 = 4.
    EXPECT_EQ(activeChanges, 4);

    s.show().DelaySet(500);
    EXPECT_EQ(s.timer->interval, 500);
    // DelaySet also writes the delay to the settings.
    EXPECT_EQ(s.settings.ReadInteger(SV_SlideShow::Section, SV_SlideShow::Delay, 0), 500);
    // A negative delay throws ERangeError and keeps the old value of 500.
    EXPECT_THROW(s.show().DelaySet(-1), ERangeError);
    EXPECT_EQ(s.show().Delay(), 500);
}

TEST(SV_Catalogue_SlideShow, StepsInOrderAndStopsAtTheEnd)
{
    struct Case
    {
        bool forward;
        int start;
        QList<int> expected;
    };
    // A start of -1 skips GoTo. Forward from no current picture shows 0, 1, 2. Backward starts on
    // picture 2.
    const Case cases[] = {{true, -1, {0, 1, 2}}, {false, 2, {2, 1, 0}}};
    for (const Case &c : cases) {
        Show s(3);
        s.show().PlaybackModeSet(0);
        s.show().DirectionForwardSet(c.forward);
        if (c.start >= 0)
            s.catalogue.GoTo(c.start);
        s.shown.clear();
        s.show().Start();
        // Forward takes three ticks to show 0, 1, 2. Backward from 2 takes two ticks to show 1, 0,
        // because 2 was already current before shown was cleared. The next tick meets the end.
        s.Ticks(c.forward ? 3 : 2);
        EXPECT_TRUE(s.show().Active());
        s.Ticks(1);
        EXPECT_FALSE(s.show().Active()) << c.forward;
        EXPECT_FALSE(s.timer->enabled);
        EXPECT_EQ(s.shown, c.forward ? c.expected : c.expected.mid(1)) << c.forward;
        // Mode 0 stops at the end without a list-end notice.
        EXPECT_TRUE(s.listEnds.isEmpty());
    }
}

TEST(SV_Catalogue_SlideShow, RepeatWrapsAround)
{
    for (const bool forward : {true, false}) {
        Show s(3);
        s.show().PlaybackModeSet(0);
        s.show().RepeatSet(true);
        s.show().DirectionForwardSet(forward);
        // The conditional is used only for its effect: start on the first picture going forward,
        // or the last going backward.
        forward ? s.catalogue.First() : s.catalogue.Last();
        s.shown.clear();
        s.show().Start();
        s.Ticks(4);
        EXPECT_TRUE(s.show().Active());
        // With repeat, forward from 0 shows 1, 2, wraps to 0, then 1. Backward from 2 shows 1, 0,
        // wraps to 2, then 1.
        EXPECT_EQ(s.shown, forward ? (QList<int>{1, 2, 0, 1}) : (QList<int>{1, 0, 2, 1}));
    }
}

TEST(SV_Catalogue_SlideShow, ListEndModesKeepRunning)
{
    // In modes 1 and 2, with or without repeat, each tick from the last picture sends pastEnd
    // true, shows nothing and keeps the show running.
    for (const int mode : {1, 2}) {
        for (const bool repeat : {false, true}) {
            Show s(2);
            s.show().PlaybackModeSet(mode);
            s.show().RepeatSet(repeat);
            s.catalogue.Last();
            s.shown.clear();
            s.show().Start();
            s.Ticks(2);
            EXPECT_TRUE(s.show().Active()) << mode;
            EXPECT_EQ(s.listEnds, (QList<bool>{true, true})) << mode;
            // The list's end belongs to the browser: no wrap to the first picture.
            EXPECT_TRUE(s.shown.isEmpty()) << mode << repeat;
        }
    }

    // An empty list with no current picture: the first tick asks for the picture after it.
    Show empty(0);
    // With no pictures, one tick in mode 1 gives exactly one list-end notice.
    empty.show().PlaybackModeSet(1);
    empty.show().Start();
    empty.Ticks(1);
    EXPECT_EQ(empty.listEnds, QList<bool>{true});
}

TEST(SV_Catalogue_SlideShow, FailingTickStopsTheShow)
{
    Show s(3);
    s.show().Start();
    // An EAbort from the image handler is swallowed by the tick, but it still stops the show.
    s.catalogue.OnImageChangeSet([](TSV_Catalogue_Image *) { throw EAbort(QStringLiteral("quiet")); });
    EXPECT_NO_THROW(s.Ticks(1));
    EXPECT_FALSE(s.show().Active());

    s.show().Start();
    // Any other Exception leaves the tick with its message and also stops the show.
    s.catalogue.OnImageChangeSet([](TSV_Catalogue_Image *) { throw Exception(QStringLiteral("broken")); });
    EXPECT_EQ(ErrorOf([&] { s.Ticks(1); }), QStringLiteral("broken"));
    EXPECT_FALSE(s.show().Active());
}

TEST(SV_Catalogue_SlideShow, SettersWrite)
{
    Show s(1);
    int modeChanges = 0;
    s.show().OnPlaybackModeChangeSet([&](TSV_Catalogue_SlideShow *) { ++modeChanges; });
    // Setting the handler calls it at once. Setting the mode it already has (2) sends no notice,
    // while changing it to 0 does.
    EXPECT_EQ(modeChanges, 1);
    s.show().PlaybackModeSet(2);
    EXPECT_EQ(modeChanges, 1);
    s.show().PlaybackModeSet(0);
    EXPECT_EQ(modeChanges, 2);
    // Each setter writes its value to the SV_SlideShow section.
    EXPECT_EQ(s.settings.ReadInteger(SV_SlideShow::Section, SV_SlideShow::PlaybackMode, -1), 0);
    s.show().RepeatSet(true);
    s.show().DirectionForwardSet(false);
    EXPECT_TRUE(s.settings.ReadBool(SV_SlideShow::Section, SV_SlideShow::Repeat, false));
    EXPECT_FALSE(s.settings.ReadBool(SV_SlideShow::Section, SV_SlideShow::DirectionForward, true));
}

TEST(SV_Catalogue_StructureInfo, ListsKeepSortedNumbersOnly)
{
    // A null settings pointer is enough for the structure lists.
    TSV_Catalogue catalogue(nullptr);
    TSV_Catalogue_StructureInfo &structure = catalogue.StructureInfo();
    // ListAdd accepts numeric names and keeps them sorted, with a duplicate stored once. It
    // rejects "Snapshots" by returning false.
    EXPECT_TRUE(structure.ListAdd(cspMinute, QStringLiteral("09")));
    EXPECT_TRUE(structure.ListAdd(cspMinute, QStringLiteral("05")));
    EXPECT_TRUE(structure.ListAdd(cspMinute, QStringLiteral("09")));
    EXPECT_FALSE(structure.ListAdd(cspMinute, QStringLiteral("Snapshots")));
    EXPECT_EQ(structure.List(cspMinute), (QStringList{QStringLiteral("05"), QStringLiteral("09")}));
    EXPECT_TRUE(structure.ListContains(cspMinute, QStringLiteral("05")));
    EXPECT_FALSE(structure.ListContains(cspMinute, QStringLiteral("06")));

    QString edge;
    // The forward edge is the last entry, "09". An empty hour list throws "Count = 0".
    structure.ListEdgeGet(cspMinute, true, edge);
    EXPECT_EQ(edge, QStringLiteral("09"));
    EXPECT_EQ(ErrorOf([&] { structure.ListEdgeGet(cspHour, false, edge); }), QStringLiteral("Count = 0"));

    structure.ListValueSet(cspYear, QStringLiteral("2024"));
    // An hour of "7" is read back padded to "07", and a non-numeric day is rejected.
    structure.ListValueSet(cspHour, QStringLiteral("7"));
    EXPECT_EQ(structure.ListValueGet(cspYear), QStringLiteral("2024"));
    EXPECT_EQ(structure.ListValueGet(cspHour), QStringLiteral("07"));
    EXPECT_EQ(ErrorOf([&] { structure.ListValueSet(cspDay, QStringLiteral("x")); }),
              QStringLiteral("Incorrect structure"));

    structure.ListClear(cspMinute);
    EXPECT_TRUE(structure.List(cspMinute).isEmpty());
}

TEST(SV_Catalogue_StructureInfo, FolderPaths)
{
    TSV_Catalogue catalogue(nullptr);
    TSV_Catalogue_StructureInfo &structure = catalogue.StructureInfo();
    // DIRSet fails before a root is set. With a root, level 1 still fails until level 0 is set.
    EXPECT_EQ(ErrorOf([&] { structure.DIRSet(0, QStringLiteral("20240131")); }),
              QStringLiteral("DIRSet internal error, index 0"));
    catalogue.RootSet(QStringLiteral("/data/footage"));
    EXPECT_EQ(ErrorOf([&] { structure.DIRSet(1, QStringLiteral("07")); }),
              QStringLiteral("DIRSet internal error, index 1"));
    structure.DIRSet(0, QStringLiteral("20240131"));
    structure.DIRSet(1, QStringLiteral("07"));
    structure.DIRSet(2, QStringLiteral("05"));
    // Each path joins the root and the levels set so far, ending in a slash.
    EXPECT_EQ(structure.DIRGet(0), QStringLiteral("/data/footage/20240131/"));
    EXPECT_EQ(structure.DIRGet(2), QStringLiteral("/data/footage/20240131/07/05/"));
    TSV_Catalogue fresh(nullptr);
    // A fresh catalogue has no level 1 path to read.
    EXPECT_EQ(ErrorOf([&] { fresh.StructureInfo().DIRGet(1); }), QStringLiteral("DIRGet internal error, index 1"));
}

TEST(SV_Catalogue_StructureInfo, NextGetClimbsLevelsAndEndsTheShow)
{
    TSV_Catalogue catalogue(nullptr);
    TSV_Catalogue_StructureInfo &structure = catalogue.StructureInfo();
    // Names are added by level number 0 to 4, from year to minute.
    const QStringList values[] = {{QStringLiteral("2023"), QStringLiteral("2024")},
                                  {QStringLiteral("01"), QStringLiteral("12")},
                                  {QStringLiteral("30"), QStringLiteral("31")},
                                  {QStringLiteral("07"), QStringLiteral("23")},
                                  {QStringLiteral("05"), QStringLiteral("59")}};
    for (int level = 0; level < 5; ++level)
        for (const QString &name : values[level])
            structure.ListAdd(level, name);
    structure.ListValueSet(cspYear, QStringLiteral("2024"));
    structure.ListValueSet(cspMonth, QStringLiteral("12"));
    structure.ListValueSet(cspDay, QStringLiteral("31"));
    structure.ListValueSet(cspHour, QStringLiteral("23"));
    structure.ListValueSet(cspMinute, QStringLiteral("05"));

    QString name;
    int level = -1;
    // Forward from minute 05 finds 59 on the same level. Backward there is no earlier minute, so
    // it climbs to the previous hour, 07, and reports cspHour.
    structure.NextGet(cspMinute, true, name, level);
    EXPECT_EQ(name, QStringLiteral("59"));
    EXPECT_EQ(level, cspMinute);
    structure.NextGet(cspMinute, false, name, level);
    EXPECT_EQ(name, QStringLiteral("07"));
    EXPECT_EQ(level, cspHour);

    // At the last value of every level, a forward NextGet throws "End of footage" and stops the
    // running show.
    structure.ListValueSet(cspMinute, QStringLiteral("59"));
    catalogue.SlideShow().Start();
    EXPECT_EQ(ErrorOf([&] { structure.NextGet(cspMinute, true, name, level); }), QStringLiteral("End of footage"));
    EXPECT_FALSE(catalogue.SlideShow().Active());
}

TEST(SV_Catalogue_StructureInfo, RangeEdgeOfConsecutiveMinutes)
{
    TSV_Catalogue catalogue(nullptr);
    TSV_Catalogue_StructureInfo &structure = catalogue.StructureInfo();
    for (const char *minute : {"05", "06", "07", "09"})
        structure.ListAdd(cspMinute, QString::fromLatin1(minute));
    struct Case
    {
        const char *from;
        bool forward;
        const char *edge;
    };
    // A range is a run of consecutive minutes: 05 to 07 forward, 07 back to 05. 09 stands alone
    // because 08 is absent. From 06 forward the edge is 07.
    const Case cases[] = {{"05", true, "07"}, {"07", false, "05"}, {"09", true, "09"}, {"09", false, "09"}, {"06", true, "07"}};
    for (const Case &c : cases) {
        QString name = QString::fromLatin1(c.from);
        structure.ListRangeEdgeGet(cspMinute, c.forward, name);
        EXPECT_EQ(name, QString::fromLatin1(c.edge)) << c.from << c.forward;
    }
    // A name not in the list fails the lookup with index -1.
    QString missing = QStringLiteral("08");
    EXPECT_EQ(ErrorOf([&] { structure.ListRangeEdgeGet(cspMinute, true, missing); }),
              QStringLiteral("TSV_Catalogue_StructureInfo.ListRangeEdgeInternalGet: LInd = -1"));
    // After ListsClear, NextGet fails on the empty current minute.
    structure.ListsClear();
    EXPECT_EQ(ErrorOf([&] {
                  QString next;
                  int level = 0;
                  structure.NextGet(cspMinute, true, next, level);
              }),
              QStringLiteral("TSV_Catalogue_StructureInfo.ListNext : AStr = ''"));
}
