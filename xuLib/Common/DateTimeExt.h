#pragma once

#include "Platform/Runtime/Exception.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QTime>

// Days since 1899-12-30 in local time; the fraction is the time of day. Before 1899-12-30 the
// integer part counts the days backwards and the fraction still adds the time: -1.25 is
// 1899-12-29 06:00.
using TDateTime = double;

enum TDateTimeComponent {
    dtcMSec,
    dtcSec,
    dtcMin,
    dtcHour,
    dtcDay,
    dtcMonth,
    dtcYear,
    dtcWeekDay,
    dtcWeek,
    dtcDayOfYear,
    dtcQuarter
};

enum TDateTimePeriod {
    dtpAll,
    dtpCustom,
    dtpToday,
    dtpYesterday,
    dtpTomorrow,
    dtpLast2Days,
    dtpNext2Days,
    dtpThisWeek,
    dtpLastWeek,
    dtpNextWeek,
    dtpLast2Weeks,
    dtpNext2Weeks,
    dtpThisMonth,
    dtpLastMonth,
    dtpNextMonth,
    dtpLast2Months,
    dtpNext2Months,
    dtpLast3Months,
    dtpNext3Months,
    dtpThisQuarter,
    dtpLastQuarter,
    dtpNextQuarter,
    dtpThisYear,
    dtpLastYear,
    dtpNextYear,
    dtpBeforeToday,
    dtpExactDate,
    dtpThisHour,
    dtpLastHour,
    dtpLast7Days,
    dtpNext7Days,
    dtpLast30Days,
    dtpNext30Days
};

using TDateTimePeriods = QSet<TDateTimePeriod>;
using TDateTimePeriodArray = QList<TDateTimePeriod>;
// Display names with their periods, in the order they are offered.
using TDateTimePeriodStrings = QList<QPair<QString, TDateTimePeriod>>;

KIVO_DECLARE_EXCEPTION(EInvalidDateTimeComponent, Exception);

// Conversions between TDateTime and Qt's calendar types (local time).
TDateTime DateTimeEncode(const QDate &date, const QTime &time = QTime(0, 0));
QDate DateTimeDate(TDateTime value);
QTime DateTimeTime(TDateTime value);
TDateTime DateTimeFromQDateTime(const QDateTime &value);
QDateTime DateTimeToQDateTime(TDateTime value);
TDateTime DateTimeNow();

QString DateTimeComponentName(TDateTimeComponent component);
QString DateTimePeriodName(TDateTimePeriod period);

TDateTime DateTime_TruncBy(TDateTimeComponent component, TDateTime value);
int DateTimeComponent_Get(TDateTimeComponent component, TDateTime value);
// The user's date and time separators, which "/" and ":" of date-time patterns stand for.
QString DateSeparator();
QString TimeSeparator();
QString DateTimeToLogStr(TDateTime value);
// The system's short date and long time (without a time zone), as the desktop shows them.
QString DateTimeToStr(TDateTime value);
// The user's short date format: the system locale's; "MM/dd/yyyy", the form of the program's fixed
// date texts, where no locale is chosen (the C locale).
QString ShortDateFormatGet();
TDateTime WeekStartGet(int firstWeekday, TDateTime value);
TDateTime QuarterStartGet(TDateTime value);
int WeekdayGet(TDateTime value);
double DaysToSeconds(double days);
// The local zone's current bias (minutes west of UTC, daylight saving included) in days.
double TimeZoneBiasGet();
TDateTimePeriodArray DateTimePeriodsFromSet(const TDateTimePeriods &periods);
void DateTimePeriodsToStrings(TDateTimePeriodStrings &strings, const TDateTimePeriodArray &periods, bool clear);
