/*
 * Checks the weekly time table: 168 characters, one per hour, starting with day 1 hour 0. A '1'
 * marks an hour off, and any other character records. Changes fire the OnChange callback unless a
 * BeginUpdate/EndUpdate bracket is open. A day or hour out of range throws ERangeError and leaves
 * the table and its events as they were. IsOffAt maps a TDateTime to its hour, and IsOffNow reads
 * an injectable clock in local wall time.
 */
#include "Source/Engine/SV_TimeTable.h"

#include "tests/support/TestHelpers.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Day 1..7 of the week that begins on Sunday 2024-01-07.
TDateTime weekTime(int day, int hour, int minute = 30)
{
    // The fixed offset puts day 1 on a Sunday and day 7 on the Saturday after it; minute defaults
    // to 30.
    return DateTimeEncode(QDate(2024, 1, 6 + day), QTime(hour, minute));
}

// A table that counts its change events.
struct CountingTable : TSV_TimeTable
{
    CountingTable()
    {
        // Checks the sender and counts each fire, so tests can compare events against the expected
        // number.
        OnChangeSet([this](TSV_TimeTable *sender) {
            EXPECT_EQ(sender, this);
            ++changes;
        });
    }
    int changes = 0;
};

// The positions (from 0) holding '1'.
QList<int> offPositions(const TSV_TimeTable &table)
{
    QList<int> positions;
    for (int i = 0; i < table.Data().size(); ++i)
        if (table.Data().at(i) == u'1')
            positions.append(i);
    return positions;
}

QList<int> positionRange(int first, int last)
{
    QList<int> positions;
    for (int i = first; i <= last; ++i)
        positions.append(i);
    return positions;
}

// Passes only if the call throws ERangeError with that exact message. Returning normally is a
// failure, and other exception types escape the test.
void expectRangeError(const std::function<void()> &call, const char *what)
{
    try {
        call();
        ADD_FAILURE() << what << ": no error";
    } catch (const ERangeError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Range check error")) << what;
    }
}

} // namespace

TEST(TSV_TimeTable, NewTableRecordsEveryHour)
{
    CountingTable table;
    // Construction fires no event.
    EXPECT_EQ(table.Data(), QString(168, u'0'));
    EXPECT_FALSE(table.Updating());
    for (int day = 1; day <= 7; ++day)
        for (int hour = 0; hour < 24; ++hour)
            EXPECT_FALSE(table.IsOff(day, hour)) << day << " " << hour;
    EXPECT_EQ(table.changes, 0);
}

TEST(TSV_TimeTable, EveryDayAndHourHasItsOwnPosition)
{
    for (int day = 1; day <= 7; ++day) {
        for (int hour = 0; hour < 24; ++hour) {
            // For example, day 3 hour 5 is position 53, and IndexGet counts from 1, giving 54.
            const int position = (day - 1) * 24 + hour;
            EXPECT_EQ(TSV_TimeTable::IndexGet(day, hour), position + 1);

            CountingTable table;
            table.OffSet(day, hour, true);
            EXPECT_EQ(offPositions(table), QList<int>{position}) << day << " " << hour;
            EXPECT_EQ(table.changes, 1);
            EXPECT_TRUE(table.IsOff(day, hour));
            EXPECT_TRUE(table.IsOffAt(weekTime(day, hour)));
            // TDateTime counts days, so 1.0/24 is one hour later.
            EXPECT_FALSE(table.IsOffAt(weekTime(day, hour) + 1.0 / 24)) << "the next hour records";

            table.OffSet(day, hour, false);
            EXPECT_EQ(table.Data(), QString(168, u'0'));
            EXPECT_EQ(table.changes, 2);
        }
    }
}

// With only the first and last positions off, Saturday 23:30 and Sunday 0:00 are off while 22:59
// and 1:00 record, so both ends of the week keep exact hour edges.
TEST(TSV_TimeTable, WeekEnds)
{
    TSV_TimeTable table;
    QString text(168, u'0');
    text[0] = u'1';
    text[167] = u'1';
    table.DataSet(text);
    EXPECT_TRUE(table.IsOffAt(weekTime(7, 23, 30)));
    EXPECT_TRUE(table.IsOffAt(weekTime(1, 0, 0)));
    EXPECT_FALSE(table.IsOffAt(weekTime(7, 22, 59)));
    EXPECT_FALSE(table.IsOffAt(weekTime(1, 1, 0)));
}

TEST(TSV_TimeTable, OutOfRangeDayOrHourChangesNothing)
{
    const struct
    {
        int day;
        int hour;
    } cases[] = {{0, 0}, {8, 0}, {-1, 5}, {1, -1}, {1, 24}, {7, 100}};
    for (const auto &c : cases) {
        CountingTable table;
        expectRangeError([&] { TSV_TimeTable::IndexGet(c.day, c.hour); }, "IndexGet");
        expectRangeError([&] { table.IsOff(c.day, c.hour); }, "IsOff");
        expectRangeError([&] { table.OffSet(c.day, c.hour, true); }, "OffSet");
        // Even a failing call must fire no event and leave no bracket open.
        expectRangeError([&] { table.RangeSet(c.day, c.day, c.hour, c.hour, true); }, "RangeSet");
        EXPECT_EQ(table.Data(), QString(168, u'0')) << c.day << " " << c.hour;
        EXPECT_EQ(table.changes, 0);
        EXPECT_FALSE(table.Updating());
    }
}

TEST(TSV_TimeTable, RangeSet)
{
    // Days 2 to 6, hours 9 to 16: day 2 hour 9 is 24+9 = 33 through 40, and each later day adds
    // 24.
    const QList<int> workdays = positionRange(33, 40) + positionRange(57, 64) + positionRange(81, 88) +
                                positionRange(105, 112) + positionRange(129, 136);
    const struct
    {
        int firstDay, lastDay, firstHour, lastHour;
        QList<int> off;
    } cases[] = {
        {2, 6, 9, 16, workdays},
        {1, 7, 0, 23, positionRange(0, 167)},
        {7, 7, 23, 23, {167}},
        {6, 2, 9, 16, {}},
        {2, 6, 16, 9, {}},
        {9, 0, 30, -4, {}},
    };
    for (const auto &c : cases) {
        CountingTable table;
        table.RangeSet(c.firstDay, c.lastDay, c.firstHour, c.lastHour, true);
        EXPECT_EQ(offPositions(table), c.off) << c.firstDay << "-" << c.lastDay << " " << c.firstHour;
        EXPECT_EQ(table.changes, 1);
        EXPECT_FALSE(table.Updating());

        table.RangeSet(c.firstDay, c.lastDay, c.firstHour, c.lastHour, false);
        EXPECT_EQ(table.Data(), QString(168, u'0'));
        EXPECT_EQ(table.changes, 2);
    }
}

TEST(TSV_TimeTable, RangeSetFailingMidwayLeavesTheTableAsItWas)
{
    CountingTable table;
    table.OffSet(1, 0, true);
    const QString before = table.Data();
    // Days 6 and 7 are valid; day 8 fails after them.
    expectRangeError([&] { table.RangeSet(6, 8, 0, 23, true); }, "days");
    // Hours 20 to 23 are valid; 24 fails.
    expectRangeError([&] { table.RangeSet(3, 3, 20, 24, true); }, "hours");
    // Still only the one '1' from the first OffSet, and no event from either failed call.
    EXPECT_EQ(table.Data(), before);
    EXPECT_EQ(table.changes, 1);
    EXPECT_FALSE(table.Updating());
}

TEST(TSV_TimeTable, UpdateBrackets)
{
    CountingTable table;
    table.BeginUpdate();
    // Inside the bracket single changes fire nothing.
    table.OffSet(2, 3, true);
    table.OffSet(2, 4, true);
    EXPECT_EQ(table.changes, 0);
    EXPECT_TRUE(table.Updating());

    // RangeSet inside the caller's bracket fires once and leaves the bracket open.
    table.RangeSet(3, 3, 0, 1, true);
    EXPECT_EQ(table.changes, 1);
    EXPECT_TRUE(table.Updating());
    table.OffSet(2, 5, true);
    EXPECT_EQ(table.changes, 1);

    // A nested bracket does not end the outer one.
    table.BeginUpdate();
    // Brackets nest by depth, so only the matching EndUpdate closes the outer one.
    table.EndUpdate();
    EXPECT_TRUE(table.Updating());
    table.OffSet(2, 6, true);
    EXPECT_EQ(table.changes, 1);

    table.EndUpdate();
    EXPECT_FALSE(table.Updating());
    EXPECT_EQ(table.changes, 1) << "EndUpdate fires nothing";
    // Day 2 hours 3 to 6 give 27 to 30; day 3 hours 0 and 1 give 48 and 49.
    EXPECT_EQ(offPositions(table), (QList<int>{27, 28, 29, 30, 48, 49}));

    // The depth does not go below zero, so the next OffSet fires again.
    table.EndUpdate();
    EXPECT_FALSE(table.Updating()) << "an unmatched EndUpdate opens no bracket";
    table.OffSet(1, 1, true);
    EXPECT_EQ(table.changes, 2);
}

TEST(TSV_TimeTable, DataSet)
{
    QString withX(168, u'0');
    withX[10] = u'x';
    withX[11] = u'1';
    const struct
    {
        QString text;
        bool accepted;
    } cases[] = {
        {QString(167, u'1'), false},
        {QString(169, u'1'), false},
        {QString(), false},
        {QString(168, u'0'), false},
        {QString(168, u'1'), true},
        {withX, true},
    };
    for (const auto &c : cases) {
        CountingTable table;
        table.DataSet(c.text);
        EXPECT_EQ(table.Data(), c.accepted ? c.text : QString(168, u'0')) << c.text.size();
        EXPECT_EQ(table.changes, c.accepted ? 1 : 0) << c.text.size();
    }

    CountingTable table;
    table.BeginUpdate();
    table.DataSet(withX);
    EXPECT_EQ(table.changes, 1) << "an accepted text fires also inside a bracket";
    EXPECT_FALSE(table.IsOff(1, 10)) << "'x' records";
    EXPECT_TRUE(table.IsOff(1, 11));
    // The same text again changes nothing and fires nothing.
    table.DataSet(withX);
    EXPECT_EQ(table.changes, 1);
}

TEST(TSV_TimeTable, ClearFiresNothing)
{
    CountingTable table;
    table.DataSet(QString(168, u'1'));
    // Clear resets every hour to recording without firing.
    table.Clear();
    EXPECT_EQ(table.Data(), QString(168, u'0'));
    EXPECT_EQ(table.changes, 1);
}

TEST(TSV_TimeTable, IsOffNowUsesTheLocalWallClock)
{
    // Needs the summer-time zone for the gap and overlap rows.
    TimeZoneSet("Europe/Berlin");
    QDateTime now;
    TSV_TimeTable table;
    table.ClockSet([&] { return now; });
    const auto utc = [](int month, int day, int hour, int minute) {
        return QDateTime(QDate(2024, month, day), QTime(hour, minute), QTimeZone::utc());
    };
    const struct
    {
        QDateTime instant;
        int day;
        int hour;
    } cases[] = {
        {utc(1, 10, 12, 0), 4, 13},   // winter: UTC+1
        {utc(7, 10, 12, 0), 4, 14},   // summer: UTC+2
        {utc(3, 31, 0, 30), 1, 1},    // spring forward: 2:00 is skipped
        {utc(3, 31, 1, 30), 1, 3},
        {utc(10, 27, 0, 30), 1, 2},   // fall back: 2:00 happens twice
        {utc(10, 27, 1, 30), 1, 2},
        {utc(10, 27, 2, 30), 1, 3},
        {utc(1, 13, 23, 30), 1, 0},   // Saturday in UTC, Sunday on the wall clock
    };
    for (const auto &c : cases) {
        now = c.instant;
        for (int day = 1; day <= 7; ++day) {
            for (int hour = 0; hour < 24; ++hour) {
                // Each pass clears the table and marks one hour, so exactly one of the 168 hours
                // must read off.
                table.Clear();
                table.OffSet(day, hour, true);
                EXPECT_EQ(table.IsOffNow(), day == c.day && hour == c.hour)
                    << c.instant.toString(Qt::ISODate).toStdString() << " day " << day << " hour " << hour;
            }
        }
    }

    // Without a clock of its own the table reads the system's.
    table.ClockSet(nullptr);
    table.DataSet(QString(168, u'1'));
    EXPECT_TRUE(table.IsOffNow());
}
