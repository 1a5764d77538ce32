/*
 * Checks the pure helpers behind the time-table editor: the text a selection of day columns and
 * hour rows is described with, the hint on each hour button, and whether a selection's hours in a
 * given table are all recording, all off or mixed. Every check is table-driven, so a new case is
 * one more row.
 */
#include "Source/Forms/Cameras/SV_TimeTableSelection.h"

#include "Source/Engine/SV_TimeTable.h"

#include <gtest/gtest.h>

namespace {
// A fixed US English locale keeps the expected day names and AM/PM forms the same on every machine
// that runs the tests.
const QLocale English(QLocale::English, QLocale::UnitedStates);
}

TEST(TSV_TimeTableSelection, DescriptionNamesDaysAndHours)
{
    struct Case
    {
        TSV_TimeTableSelection selection;
        const char *text;
    };
    // A span is given as hour, day, hour, day, with day 0 as Sunday and the end hour inclusive. So
    // hours 9 to 16 read "to 5 PM", and hour 23 reads "to 12 AM".
    const Case cases[] = {
        {TimeTableSelectionSpan(9, 1, 16, 5), "Monday through Friday from 9 AM to 5 PM"},
        {TimeTableDaySelection(0), "Sunday from 12 AM to 12 AM"},
        {TimeTableHourSelection(23), "Sunday through Saturday from 11 PM to 12 AM"},
        {TimeTableSelectionSpan(0, 6, 11, 6), "Saturday from 12 AM to 12 PM"},
        {TimeTableSelectionSpan(12, 3, 12, 3), "Wednesday from 12 PM to 1 PM"},
        // Corners in any order.
        {TimeTableSelectionSpan(16, 5, 9, 1), "Monday through Friday from 9 AM to 5 PM"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TimeTableDescription(c.selection, English), QLatin1String(c.text));
    // Only the day names follow the locale. The joining words and the 12-hour clock stay English.
    EXPECT_EQ(TimeTableDescription(TimeTableSelectionSpan(9, 1, 16, 5), QLocale(QLocale::German, QLocale::Germany)),
              QStringLiteral("Montag through Freitag from 9 AM to 5 PM"));
}

TEST(TSV_TimeTableSelection, HourButtonHints)
{
    const std::pair<int, const char *> cases[] = {
        {0, "12 AM to 1 AM"}, {1, "1 AM to 2 AM"},   {11, "11 AM to 12 PM"},
        {12, "12 PM to 1 PM"}, {13, "1 PM to 2 PM"}, {23, "11 PM to 12 AM"},
    };
    for (const auto &[hour, hint] : cases)
        EXPECT_EQ(TimeTableHourHint(hour), QLatin1String(hint)) << hour;
}

TEST(TSV_TimeTableSelection, RadioStateOfUniformAndMixedSelections)
{
    TSV_TimeTable table;
    // RangeSet counts days from 1 while selections count from 0, so day 2 here is day 1 in the
    // cases below. Hours 9 to 16 are inclusive.
    table.RangeSet(2, 2, 9, 16, true); // Monday 9 AM to 5 PM off
    struct Case
    {
        TSV_TimeTableSelection selection;
        TSV_TimeTableRadio state;
    };
    const Case cases[] = {
        {TimeTableSelectionSpan(9, 1, 16, 1), TSV_TimeTableRadio::DontRecord},
        {TimeTableSelectionSpan(0, 0, 8, 6), TSV_TimeTableRadio::Record},
        // One record hour and one do-not-record hour.
        {TimeTableSelectionSpan(8, 1, 9, 1), TSV_TimeTableRadio::Neither},
        {TimeTableSelectionSpan(16, 1, 17, 1), TSV_TimeTableRadio::Neither},
        {TimeTableAllSelection(), TSV_TimeTableRadio::Neither},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TimeTableRadioState(table, c.selection), c.state)
            << c.selection.left << "," << c.selection.top << "-" << c.selection.right << "," << c.selection.bottom;
}
