/*
 * Pure helpers behind the editor, with no widgets or shared state. They build clamped rectangular
 * selections, write hours and day names as text, and decide the radio state by scanning the
 * selected cells of a table.
 */
#include "Source/Forms/Cameras/SV_TimeTableSelection.h"

#include "Source/Engine/SV_TimeTable.h"

#include <algorithm>

TSV_TimeTableSelection TimeTableSelectionSpan(int hour1, int dayRow1, int hour2, int dayRow2)
{
    // Each corner is clamped after ordering. For example, (5, 3, 2, 9) gives left 2, top 3, right
    // 5 and bottom 6, because 9 clamps to 6.
    const auto hour = [](int value) { return std::clamp(value, 0, TimeTableHours - 1); };
    const auto day = [](int value) { return std::clamp(value, 0, TimeTableDays - 1); };
    return {hour(std::min(hour1, hour2)), day(std::min(dayRow1, dayRow2)), hour(std::max(hour1, hour2)),
            day(std::max(dayRow1, dayRow2))};
}

TSV_TimeTableSelection TimeTableDaySelection(int dayRow)
{
    return TimeTableSelectionSpan(0, dayRow, TimeTableHours - 1, dayRow);
}

TSV_TimeTableSelection TimeTableHourSelection(int hour)
{
    return TimeTableSelectionSpan(hour, 0, hour, TimeTableDays - 1);
}

TSV_TimeTableSelection TimeTableAllSelection()
{
    return TimeTableSelectionSpan(0, 0, TimeTableHours - 1, TimeTableDays - 1);
}

QString TimeTableHourText(int hour)
{
    const int twelve = hour % 12 == 0 ? 12 : hour % 12;
    // Hour 24 counts as AM, so it prints "12 AM" as the end of the day. Hour 13 prints "1 PM".
    const bool am = hour < 12 || hour >= 24;
    return QStringLiteral("%1 %2").arg(twelve).arg(am ? QStringLiteral("AM") : QStringLiteral("PM"));
}

QString TimeTableHourHint(int hour)
{
    // The end is hour + 1, so hour 23 reads "11 PM to 12 AM".
    return QStringLiteral("%1 to %2").arg(TimeTableHourText(hour), TimeTableHourText(hour + 1));
}

QString TimeTableDayName(int dayRow, const QLocale &locale)
{
    // Qt counts Monday as 1 and Sunday as 7; the grid starts with Sunday.
    return locale.dayName(dayRow == 0 ? 7 : dayRow, QLocale::LongFormat);
}

QString TimeTableDescription(const TSV_TimeTableSelection &selection, const QLocale &locale)
{
    QString text = TimeTableDayName(selection.top, locale);
    // A single row gives only one day name.
    if (selection.bottom > selection.top)
        text += QStringLiteral(" through ") + TimeTableDayName(selection.bottom, locale);
    return text + QStringLiteral(" from ")
           + QStringLiteral("%1 to %2").arg(TimeTableHourText(selection.left), TimeTableHourText(selection.right + 1));
}

TSV_TimeTableRadio TimeTableRadioState(const TSV_TimeTable &table, const TSV_TimeTableSelection &selection)
{
    // Every cell is compared with the top-left one, and the scan stops at the first difference.
    // Rows add 1 because the table counts days from 1.
    const bool off = table.IsOff(selection.top + 1, selection.left);
    for (int day = selection.top; day <= selection.bottom; ++day)
        for (int hour = selection.left; hour <= selection.right; ++hour)
            if (table.IsOff(day + 1, hour) != off)
                return TSV_TimeTableRadio::Neither;
    return off ? TSV_TimeTableRadio::DontRecord : TSV_TimeTableRadio::Record;
}
