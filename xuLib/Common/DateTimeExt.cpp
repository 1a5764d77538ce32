/*
 * Converts between TDateTime and Qt's calendar types, and builds truncation, component reading,
 * week and quarter starts, locale texts and period names on that. Split and Combine carry the
 * conversions: Split rounds to whole milliseconds and parts a value into day count and time of
 * day, and Combine joins them, subtracting the time for negative days. DateTimeNow rereads the
 * time zone at most once a minute; TimeZoneBiasGet rereads it on each call.
 */
#include "xuLib/Common/DateTimeExt.h"

#include "xuLib/Common/SysUtilsExt.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <ctime>

namespace {

constexpr qint64 MSecsPerDay = 86400000;
// Seconds between two rereads of the time zone by DateTimeNow.
constexpr qint64 ZoneReadSeconds = 60;

const QDate &BaseDate()
{
    static const QDate base(1899, 12, 30);
    return base;
}

// A date-time as whole days from 1899-12-30 and the milliseconds of the day.
struct TDaySplit
{
    qint64 day;
    qint64 msec;
};

TDaySplit Split(TDateTime value)
{
    // Division truncates toward zero and the remainder is made positive: -1.25 gives day -1 and
    // 21600000 ms (06:00), 2.75 gives day 2 and 18:00, and a value between -1 and 0 lands on day
    // 0.
    const qint64 total = std::llround(value * double(MSecsPerDay));
    return {total / MSecsPerDay, std::llabs(total % MSecsPerDay)};
}

TDateTime Combine(qint64 day, qint64 msec, bool negative)
{
    const double time = double(msec) / double(MSecsPerDay);
    return negative ? double(day) - time : double(day) + time;
}

TDateTime DayOf(const QDate &date)
{
    return double(BaseDate().daysTo(date));
}

void ComponentCheck(TDateTimeComponent component)
{
    // An enum can hold any int, so values outside dtcMSec to dtcQuarter are refused before any
    // table is indexed.
    if (int(component) < dtcMSec || int(component) > dtcQuarter)
        throw EInvalidDateTimeComponent(QStringLiteral("Invalid TDateTimeComponent"));
}

// The first character between the fields of a locale format that is not a letter or a blank.
QString SeparatorOf(const QString &format, const QString &fallback)
{
    // Apostrophes quote literal text in Qt formats and are skipped: "dd.MM.yyyy" gives "." and
    // "'t' h:mm" gives ":".
    for (QChar c : format)
        if (!c.isLetter() && !c.isSpace() && c != u'\'')
            return QString(c);
    return fallback;
}

} // namespace

TDateTime DateTimeEncode(const QDate &date, const QTime &time)
{
    if (!date.isValid() || !time.isValid())
        throw Exception(QStringLiteral("DateTimeEncode(): invalid date or time"));
    const qint64 day = BaseDate().daysTo(date);
    // Days before the base take the negative form, so the time of day still adds to the day as
    // TDateTime requires.
    return Combine(day, time.msecsSinceStartOfDay(), day < 0);
}

QDate DateTimeDate(TDateTime value)
{
    return BaseDate().addDays(Split(value).day);
}

QTime DateTimeTime(TDateTime value)
{
    return QTime::fromMSecsSinceStartOfDay(int(Split(value).msec));
}

TDateTime DateTimeFromQDateTime(const QDateTime &value)
{
    // Converted to local time first, as TDateTime holds local time.
    const QDateTime local = value.toLocalTime();
    return DateTimeEncode(local.date(), local.time());
}

QDateTime DateTimeToQDateTime(TDateTime value)
{
    return QDateTime(DateTimeDate(value), DateTimeTime(value));
}

TDateTime DateTimeNow()
{
    // Reading the time zone stats its file: a changed zone is taken up within a minute, not at
    // every call (a camera asks once a picture).
    static std::atomic<qint64> zoneReadAt{-ZoneReadSeconds};
    timespec steady{};
    clock_gettime(CLOCK_MONOTONIC, &steady);
    qint64 readAt = zoneReadAt.load(std::memory_order_relaxed);
    // The start value of -60 makes the first call reread the zone; the monotonic clock keeps a set
    // wall clock from skewing the interval, and compare_exchange lets only one of several racing
    // threads call tzset.
    if (steady.tv_sec - readAt >= ZoneReadSeconds && zoneReadAt.compare_exchange_strong(readAt, steady.tv_sec))
        tzset();
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    std::tm local{};
    // If the local time cannot be computed, Qt's current local time is used instead.
    if (!localtime_r(&wall.tv_sec, &local))
        return DateTimeFromQDateTime(QDateTime::currentDateTime());
    // A leap second shows as the second before it.
    return DateTimeEncode(QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                          QTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), int(wall.tv_nsec / 1000000)));
}

QString DateTimeComponentName(TDateTimeComponent component)
{
    static const char *const names[] = {"dtcMSec", "dtcSec",  "dtcMin",  "dtcHour",      "dtcDay",    "dtcMonth",
                                        "dtcYear", "dtcWeekDay", "dtcWeek", "dtcDayOfYear", "dtcQuarter"};
    ComponentCheck(component);
    return QString::fromLatin1(names[component]);
}

QString DateTimePeriodName(TDateTimePeriod period)
{
    static const char *const names[] = {
        "All",           "Custom ...",    "Today",         "Yesterday",     "Tomorrow",     "Last 2 Days",
        "Next 2 Days",   "This Week",     "Last Week",     "Next Week",     "Last 2 Weeks", "Next 2 Weeks",
        "This Month",    "Last Month",    "Next Month",    "Last 2 Months", "Next 2 Months", "Last 3 Months",
        "Next 3 Months", "This Quarter",  "Last Quarter",  "Next Quarter",  "This Year",    "Last Year",
        "Next Year",     "Before Today",  "Exact Date",    "This Hour",     "Last Hour",    "Last 7 Days",
        "Next 7 Days",   "Last 30 Days",  "Next 30 Days"};
    // Stops the build when the enum and this table differ in length.
    static_assert(std::size(names) == dtpNext30Days + 1);
    if (int(period) < dtpAll || int(period) > dtpNext30Days)
        throw Exception(QStringLiteral("Invalid TDateTimePeriod (%1)").arg(int(period)));
    return QString::fromLatin1(names[period]);
}

TDateTime DateTime_TruncBy(TDateTimeComponent component, TDateTime value)
{
    ComponentCheck(component);
    const TDaySplit split = Split(value);
    const QDate date = BaseDate().addDays(split.day);
    qint64 unit = 0;
    switch (component) {
    case dtcDay:
    case dtcWeekDay:
    case dtcDayOfYear:
        return double(split.day);
    case dtcMonth:
        return DayOf(QDate(date.year(), date.month(), 1));
    case dtcYear:
        return DayOf(QDate(date.year(), 1, 1));
    case dtcWeek:
        // WeekdayGet counts Sunday as 0, so a firstWeekday of 1 makes weeks start on Monday.
        return WeekStartGet(1, value);
    case dtcQuarter:
        return QuarterStartGet(value);
    case dtcHour:
        unit = 3600000;
        break;
    case dtcMin:
        unit = 60000;
        break;
    case dtcSec:
        unit = 1000;
        break;
    case dtcMSec:
        unit = 1;
        break;
    }
    // Cuts the time of day to whole units: 2.76 (18:14:24) by dtcHour keeps 18 × 3600000 ms and
    // gives 2.75.
    return Combine(split.day, split.msec / unit * unit, value < 0);
}

int DateTimeComponent_Get(TDateTimeComponent component, TDateTime value)
{
    ComponentCheck(component);
    const QDate date = DateTimeDate(value);
    const QTime time = DateTimeTime(value);
    switch (component) {
    case dtcMSec:
        return time.msec();
    case dtcSec:
        return time.second();
    case dtcMin:
        return time.minute();
    case dtcHour:
        return time.hour();
    case dtcDay:
        return date.day();
    case dtcMonth:
        return date.month();
    case dtcYear:
        return date.year();
    case dtcWeekDay:
    case dtcWeek:
    case dtcDayOfYear:
    case dtcQuarter:
        break;
    }
    // dtcWeekDay, dtcWeek, dtcDayOfYear and dtcQuarter reach here and are passed to
    // NotImplementedRaise with the component's name.
    NotImplementedRaise(QStringLiteral("DateTimeComponent_Get(): ") + DateTimeComponentName(component));
}

QString DateSeparator()
{
    return SeparatorOf(QLocale::system().dateFormat(QLocale::ShortFormat), QStringLiteral("/"));
}

QString TimeSeparator()
{
    return SeparatorOf(QLocale::system().timeFormat(QLocale::ShortFormat), QStringLiteral(":"));
}

QString DateTimeToLogStr(TDateTime value)
{
    const QDate date = DateTimeDate(value);
    const QTime time = DateTimeTime(value);
    const auto two = [](int n) { return QString::number(n).rightJustified(2, u'0'); };
    const QString d = DateSeparator();
    const QString t = TimeSeparator();
    // Year, month and day come in fixed order whatever the locale, with two-digit fields
    // zero-padded and the year padded to four digits; only the separators follow the user.
    return QString::number(date.year()).rightJustified(4, u'0') + d + two(date.month()) + d + two(date.day()) +
           u' ' + two(time.hour()) + t + two(time.minute()) + t + two(time.second());
}

QString DateTimeToStr(TDateTime value)
{
    const QLocale locale = QLocale::system();
    // Qt's long time format carries the time zone ("t"), which the system's long time does not.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // Removes a run of t together with its blanks at either end: "HH:mm:ss t" becomes "HH:mm:ss".
    timeFormat.remove(QRegularExpression(QStringLiteral("\\s*t+\\s*$|^\\s*t+\\s*")));
    return locale.toString(DateTimeToQDateTime(value), ShortDateFormatGet() + u' ' + timeFormat);
}

QString ShortDateFormatGet()
{
    const QLocale locale = QLocale::system();
    return locale.language() == QLocale::C ? QStringLiteral("MM/dd/yyyy") : locale.dateFormat(QLocale::ShortFormat);
}

TDateTime WeekStartGet(int firstWeekday, TDateTime value)
{
    // Days back to the previous firstWeekday, kept in 0..6 by the double modulo: Wednesday (3)
    // with first 1 gives 2, Sunday (0) gives 6.
    const int back = ((WeekdayGet(value) - firstWeekday) % 7 + 7) % 7;
    return double(Split(value).day - back);
}

TDateTime QuarterStartGet(TDateTime value)
{
    const QDate date = DateTimeDate(value);
    // First month of the quarter: month 8 gives (7 / 3) × 3 + 1 = 7.
    return DayOf(QDate(date.year(), (date.month() - 1) / 3 * 3 + 1, 1));
}

int WeekdayGet(TDateTime value)
{
    // Qt counts Monday as 1 through Sunday as 7; modulo 7 makes Sunday 0.
    return DateTimeDate(value).dayOfWeek() % 7;
}

double DaysToSeconds(double days)
{
    return days * 86400;
}

double TimeZoneBiasGet()
{
    tzset();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local))
        throw Exception(QStringLiteral("TimeZoneBiasGet(): localtime failed"));
    // tm_gmtoff is seconds east of UTC: at UTC+2 it is 7200, giving -120 minutes west and -120 /
    // 1440 ≈ -0.083 days.
    const long minutesWest = -local.tm_gmtoff / 60;
    return double(minutesWest) / 1440.0;
}

TDateTimePeriodArray DateTimePeriodsFromSet(const TDateTimePeriods &periods)
{
    TDateTimePeriodArray result;
    for (TDateTimePeriod first : {dtpAll, dtpCustom, dtpToday})
        if (periods.contains(first))
            result.append(first);
    // dtpAll, dtpCustom and dtpToday are the three lowest values, so the result lists the set's
    // periods in enum order.
    for (int p = dtpToday + 1; p <= dtpNext30Days; ++p)
        if (periods.contains(TDateTimePeriod(p)))
            result.append(TDateTimePeriod(p));
    return result;
}

void DateTimePeriodsToStrings(TDateTimePeriodStrings &strings, const TDateTimePeriodArray &periods, bool clear)
{
    if (clear)
        strings.clear();
    for (TDateTimePeriod period : periods)
        strings.append({DateTimePeriodName(period), period});
}
