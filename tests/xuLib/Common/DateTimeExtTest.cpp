/*
 * Tests TDateTime, a double counting days from 1899-12-30 with the fraction giving the time of
 * day. Before that day, the integer part is the day and the fraction's size is still the time
 * after midnight. The tests cover encoding and decoding, local-time conversion under POSIX zones
 * set by TimeZoneSet, truncation, components and weekdays, log and system texts, zone bias, and
 * the period lists.
 */
#include "xuLib/Common/DateTimeExt.h"

#include "tests/support/TestHelpers.h"

#include <QDate>
#include <QLocale>

#include <gtest/gtest.h>

namespace {

// Arguments run year, month, day, hour, minute, second, millisecond.
TDateTime At(int y, int m, int d, int h = 0, int n = 0, int s = 0, int ms = 0)
{
    return DateTimeEncode(QDate(y, m, d), QTime(h, n, s, ms));
}

} // namespace

TEST(DateTimeExt, EncodesAndDecodesNegativeValues)
{
    struct Case
    {
        QDate date;
        QTime time;
        TDateTime value;
    };
    // -1.25 means day -1 at 06:00, which is 1899-12-29 06:00, not 1.25 days back from the start
    // day, which would be 18:00 on the 28th. Likewise -1.75 is 18:00 on the 29th.
    const Case cases[] = {
        {QDate(1899, 12, 30), QTime(0, 0), 0.0},
        {QDate(1899, 12, 30), QTime(6, 0), 0.25},
        {QDate(1900, 1, 1), QTime(12, 0), 2.5},
        {QDate(1899, 12, 29), QTime(6, 0), -1.25},
        {QDate(1899, 12, 29), QTime(18, 0), -1.75},
        {QDate(1800, 1, 1), QTime(0, 0), -36522.0},
        {QDate(2024, 5, 19), QTime(13, 47, 25, 678), 45431.0 + (13 * 3600000.0 + 47 * 60000 + 25678) / 86400000.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.date.toString(Qt::ISODate)));
        EXPECT_DOUBLE_EQ(DateTimeEncode(c.date, c.time), c.value);
        EXPECT_EQ(DateTimeDate(c.value), c.date);
        EXPECT_EQ(DateTimeTime(c.value), c.time);
    }
    // A negative value whose day is 1899-12-30 still means the time after midnight.
    EXPECT_EQ(DateTimeDate(-0.25), QDate(1899, 12, 30));
    EXPECT_EQ(DateTimeTime(-0.25), QTime(6, 0));
    // 30 February is invalid, so encoding raises even with the default time.
    EXPECT_EQ(ErrorOf([] { DateTimeEncode(QDate(2024, 2, 30)); }), QStringLiteral("DateTimeEncode(): invalid date or time"));
}

TEST(DateTimeExt, ConvertsLocalTime)
{
    // In the POSIX zone "XST5" local time is 5 hours behind universal time, so 12:00 UTC becomes
    // 07:00 local.
    TimeZoneSet("XST5");
    const QDateTime utc(QDate(2024, 1, 2), QTime(12, 0), Qt::UTC);
    EXPECT_DOUBLE_EQ(DateTimeFromQDateTime(utc), At(2024, 1, 2, 7));
    EXPECT_EQ(DateTimeToQDateTime(At(2024, 1, 2, 7)).toUTC(), utc);
    // The local time now, in zones a whole hour, a quarter and a half off the universal time.
    for (const char *zone : {"XST5", "NPT-5:45", "NST3:30"}) {
        SCOPED_TRACE(zone);
        TimeZoneSet(zone);
        // One second is expressed in days, to match the unit of the values.
        EXPECT_NEAR(DateTimeNow(), DateTimeFromQDateTime(QDateTime::currentDateTime()), 1.0 / 86400);
    }
}

TEST(DateTimeExt, TruncBy)
{
    const TDateTime sunday = At(2024, 5, 19, 13, 47, 25, 678);
    struct Case
    {
        TDateTimeComponent component;
        TDateTime value;
        TDateTime expected;
    };
    // Weeks start on Monday, so Sunday 2024-05-19 truncates to 2024-05-13. WeekDay and DayOfYear
    // truncate to the day, and a quarter truncates to its first month: May goes to April.
    const Case cases[] = {
        {dtcWeek, sunday, At(2024, 5, 13)},
        {dtcWeek, At(2024, 5, 13, 8), At(2024, 5, 13)},
        {dtcDay, sunday, At(2024, 5, 19)},
        {dtcWeekDay, sunday, At(2024, 5, 19)},
        {dtcDayOfYear, sunday, At(2024, 5, 19)},
        {dtcMonth, sunday, At(2024, 5, 1)},
        {dtcYear, sunday, At(2024, 1, 1)},
        {dtcQuarter, sunday, At(2024, 4, 1)},
        {dtcQuarter, At(2024, 12, 31, 23), At(2024, 10, 1)},
        {dtcHour, sunday, At(2024, 5, 19, 13)},
        {dtcMin, sunday, At(2024, 5, 19, 13, 47)},
        {dtcSec, sunday, At(2024, 5, 19, 13, 47, 25)},
        {dtcMSec, sunday, sunday},
        // Before 1899-12-30 the time part keeps its sign.
        {dtcHour, At(1899, 12, 29, 18, 30, 15), -1.75},
        {dtcDay, At(1899, 12, 29, 18, 30, 15), -1.0},
        {dtcMin, -(0.25 + 14.5 / 1440), -(0.25 + 14.0 / 1440)},
        {dtcWeek, At(1899, 12, 30, 6), At(1899, 12, 25)},
        {dtcMonth, At(1899, 12, 29, 6), At(1899, 12, 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << DateTimeComponentName(c.component).toStdString() << " of " << c.value);
        EXPECT_NEAR(DateTime_TruncBy(c.component, c.value), c.expected, 1e-9);
    }
    // 11 lies outside the components, which raises EInvalidDateTimeComponent.
    const QString invalid = ErrorOf([] { DateTime_TruncBy(TDateTimeComponent(11), 1.0); });
    EXPECT_EQ(invalid, QStringLiteral("Invalid TDateTimeComponent"));
    try {
        DateTime_TruncBy(TDateTimeComponent(11), 1.0);
    } catch (const Exception &e) {
        EXPECT_EQ(e.className(), QStringLiteral("EInvalidDateTimeComponent"));
    }
}

TEST(DateTimeExt, ComponentsAndWeekdays)
{
    const TDateTime value = At(2024, 5, 19, 13, 47, 25, 678);
    struct Case
    {
        TDateTimeComponent component;
        int expected;
    };
    // Only these seven components can be read. The other four raise "not implemented" with the
    // component's name.
    for (const Case &c : {Case{dtcMSec, 678}, Case{dtcSec, 25}, Case{dtcMin, 47}, Case{dtcHour, 13}, Case{dtcDay, 19},
                          Case{dtcMonth, 5}, Case{dtcYear, 2024}})
        EXPECT_EQ(DateTimeComponent_Get(c.component, value), c.expected) << c.component;
    for (TDateTimeComponent c : {dtcWeekDay, dtcWeek, dtcDayOfYear, dtcQuarter})
        EXPECT_EQ(ErrorOf([&] { DateTimeComponent_Get(c, value); }),
                  QStringLiteral("DateTimeComponent_Get(): ") + DateTimeComponentName(c) + QStringLiteral(" not implemented"));
    EXPECT_EQ(DateTimeComponentName(dtcWeekDay), QStringLiteral("dtcWeekDay"));

    // Weekdays count from Sunday as 0 to Saturday as 6.
    EXPECT_EQ(WeekdayGet(value), 0);
    EXPECT_EQ(WeekdayGet(At(2024, 5, 18)), 6);
    EXPECT_EQ(WeekdayGet(0.0), 6); // 1899-12-30 was a Saturday
    // The first argument picks the day a week starts on. Sunday the 19th starts its own week for
    // 0, goes back to Monday the 13th for 1, and to Saturday the 18th for 6. The result is always
    // at midnight.
    EXPECT_EQ(WeekStartGet(0, value), At(2024, 5, 19));
    EXPECT_EQ(WeekStartGet(1, value), At(2024, 5, 13));
    EXPECT_EQ(WeekStartGet(6, value), At(2024, 5, 18));
    // 0.25 falls on Saturday 1899-12-30, and its week starting Sunday began on the 24th.
    EXPECT_EQ(WeekStartGet(0, 0.25), At(1899, 12, 24));
    EXPECT_EQ(QuarterStartGet(At(2024, 3, 31, 23)), At(2024, 1, 1));
    EXPECT_EQ(QuarterStartGet(At(2024, 7, 1)), At(2024, 7, 1));
    EXPECT_DOUBLE_EQ(DaysToSeconds(0.5), 43200.0);
}

TEST(DateTimeExt, LogText)
{
    const QString d = DateSeparator();
    const QString t = TimeSeparator();
    EXPECT_EQ(d.size(), 1);
    EXPECT_EQ(t.size(), 1);
    // Milliseconds are cut off, not rounded, so 05.999 prints as 05. Fields are zero-padded and
    // joined by the locale's separators.
    EXPECT_EQ(DateTimeToLogStr(At(2024, 5, 9, 3, 4, 5, 999)),
              QStringLiteral("2024") + d + "05" + d + "09 03" + t + "04" + t + "05");
    EXPECT_EQ(DateTimeToLogStr(-1.75), QStringLiteral("1899") + d + "12" + d + "29 18" + t + "00" + t + "00");
}

TEST(DateTimeExt, SystemTextHasDateAndSecondsButNoZone)
{
    // In UTC any zone name would be easy to spot, so its absence shows that the text carries none.
    TimeZoneSet("UTC");
    const QString text = DateTimeToStr(At(2024, 5, 9, 15, 4, 5, 999));
    const QLocale locale = QLocale::system();
    EXPECT_TRUE(text.startsWith(locale.toString(QDate(2024, 5, 9), ShortDateFormatGet()))) << text.toStdString();
    // Without a chosen locale the date reads as the program's fixed date texts do.
    if (locale.language() == QLocale::C) {
        EXPECT_TRUE(text.startsWith(QStringLiteral("05/09/2024 "))) << text.toStdString();
    }
    EXPECT_TRUE(text.contains(QStringLiteral("04") + TimeSeparator() + QStringLiteral("05"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("UTC"))) << text.toStdString();
    EXPECT_EQ(text, text.trimmed());
}

TEST(DateTimeExt, TimeZoneBias)
{
    struct Case
    {
        const char *zone;
        int minutesWest;
    };
    // TimeZoneBiasGet returns days, so 300 minutes west becomes 300/1440. Zones east of universal
    // time give negative values.
    const Case cases[] = {
        {"UTC0", 0},
        {"XST5", 300},
        {"YST-2", -120},
        {"IST-5:30", -330},
        // Daylight saving the whole year: the daylight bias counts.
        {"AST5ADT4,0/0,J365/25", 240},
    };
    for (const Case &c : cases) {
        TimeZoneSet(c.zone);
        EXPECT_NEAR(TimeZoneBiasGet(), c.minutesWest / 1440.0, 1e-12) << c.zone;
    }
}

TEST(DateTimeExt, Periods)
{
    // The result follows the periods' declared order, not the order given, which puts dtpAll first
    // here.
    EXPECT_EQ(DateTimePeriodsFromSet({dtpToday, dtpAll, dtpLastWeek}),
              (TDateTimePeriodArray{dtpAll, dtpToday, dtpLastWeek}));
    EXPECT_EQ(DateTimePeriodsFromSet({dtpNext30Days, dtpCustom, dtpThisHour}),
              (TDateTimePeriodArray{dtpCustom, dtpThisHour, dtpNext30Days}));
    EXPECT_TRUE(DateTimePeriodsFromSet({}).isEmpty());

    struct Case
    {
        TDateTimePeriod period;
        const char *name;
    };
    const Case cases[] = {
        {dtpAll, "All"},           {dtpCustom, "Custom ..."},        {dtpToday, "Today"},
        {dtpLast2Days, "Last 2 Days"}, {dtpNext2Weeks, "Next 2 Weeks"}, {dtpLast3Months, "Last 3 Months"},
        {dtpThisQuarter, "This Quarter"}, {dtpBeforeToday, "Before Today"}, {dtpExactDate, "Exact Date"},
        {dtpLastHour, "Last Hour"}, {dtpLast7Days, "Last 7 Days"},    {dtpNext30Days, "Next 30 Days"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DateTimePeriodName(c.period), QString::fromLatin1(c.name));

    TDateTimePeriodStrings strings = {{QStringLiteral("old"), dtpAll}};
    // With false the new names are appended after the existing "old" entry, giving 3 entries. With
    // true the list is cleared first.
    DateTimePeriodsToStrings(strings, {dtpToday, dtpYesterday}, false);
    ASSERT_EQ(strings.size(), 3);
    EXPECT_EQ(strings.at(2).first, QStringLiteral("Yesterday"));
    EXPECT_EQ(strings.at(2).second, dtpYesterday);
    DateTimePeriodsToStrings(strings, {dtpThisYear}, true);
    ASSERT_EQ(strings.size(), 1);
    EXPECT_EQ(strings.at(0).first, QStringLiteral("This Year"));
}
