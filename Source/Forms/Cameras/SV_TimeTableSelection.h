#pragma once

// The rules of the time-table editor, kept apart from its widgets: the grid's rectangular
// selection (columns are hours 0 to 23, rows are days from Sunday, 0, to Saturday, 6), the
// description line, the hour buttons' hints and the state of the two radio buttons. Pure
// functions; any thread. Day names come from the locale given.

#include <QLocale>
#include <QString>

class TSV_TimeTable;

inline constexpr int TimeTableHours = 24;
inline constexpr int TimeTableDays = 7;

// A rectangle of cells, both corners included.
struct TSV_TimeTableSelection
{
    int left = 0;   // first hour
    int top = 0;    // first day row
    int right = 0;  // last hour
    int bottom = 0; // last day row

    bool Contains(int hour, int dayRow) const
    {
        return hour >= left && hour <= right && dayRow >= top && dayRow <= bottom;
    }
    bool operator==(const TSV_TimeTableSelection &) const = default;
};

// The rectangle spanned by two cells, in any order, clipped to the grid.
TSV_TimeTableSelection TimeTableSelectionSpan(int hour1, int dayRow1, int hour2, int dayRow2);
TSV_TimeTableSelection TimeTableDaySelection(int dayRow);
TSV_TimeTableSelection TimeTableHourSelection(int hour);
TSV_TimeTableSelection TimeTableAllSelection();

// "%d %s": the hour modulo 12 (0 written as 12) and "AM" for 0 to 11, "PM" for 12 to 23; 24 is
// the midnight that ends the day, "12 AM".
QString TimeTableHourText(int hour);
// "12 AM to 1 AM" ... "11 PM to 12 AM".
QString TimeTableHourHint(int hour);
// The long name of the row's day in the locale.
QString TimeTableDayName(int dayRow, const QLocale &locale);
// "Monday through Friday from 9 AM to 5 PM"; one day: "Sunday from 12 AM to 12 AM".
QString TimeTableDescription(const TSV_TimeTableSelection &selection, const QLocale &locale);

enum class TSV_TimeTableRadio { Record, DontRecord, Neither };
// Record or do-not-record when every selected cell has the top-left cell's value; else neither.
TSV_TimeTableRadio TimeTableRadioState(const TSV_TimeTable &table, const TSV_TimeTableSelection &selection);
