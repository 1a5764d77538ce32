/*
 * Tests the calendar's model apart from any widget. It covers the month and year grids the model
 * lays out, the date behind each cell and back, locale texts, month and year stepping, enabled-day
 * and enabled-month filtering, handling of clicks, keys and navigation, cell colours and the
 * layout of the grid. MonthModel builds a model in the month view with every option on. Recorder
 * attaches to a model as both its widget interface and its event handlers. It writes every call
 * into one log, so tests can check the order of title refreshes, layouts, change events and
 * information queries. Row 0 of each grid holds headings, and when week numbers are shown, column
 * 0 holds them.
 */
#include "Source/Controls/QtCalendarModel.h"

#include "Source/Footage/SV_CatalogueCommon.h"
#include "tests/support/TestHelpers.h"

#include <QLocale>
#include <QMetaProperty>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

QDate D(int year, int month, int day)
{
    return QDate(year, month, day);
}

// A model in the month view on a date, all options on but week numbers as asked.
struct MonthModel
{
    TQtCalendarModel model;

    explicit MonthModel(QDate date, TDayOfWeek startOfWeek = TDayOfWeek::Sunday, bool weekNumbers = false)
    {
        // Starts from OptionsAll and only sets or clears the week-number flag, so trailing days
        // and every other option stay on.
        TCalendarOptions options = TQtCalendarModel::OptionsAll;
        options.setFlag(coShowWeekNumbers, weekNumbers);
        model.OptionsSet(options);
        model.StartOfWeekSet(startOfWeek);
        model.CalendarViewSet(cvMonthView);
        model.DateSet(date);
    }
};

// Includes the week-number column when it is present, so callers cut it off with mid().
QStringList RowTexts(const TQtCalendarModel &model, int row)
{
    QStringList texts;
    for (int col = 0; col < model.ColCount(); ++col)
        texts << model.CellText(col, row);
    return texts;
}

QStringList Numbers(int first, int last)
{
    QStringList numbers;
    for (int n = first; n <= last; ++n)
        numbers << QString::number(n);
    return numbers;
}

// Records what the model asks of its widgets, and its events, in order.
class Recorder : public IQtCalendarWidgets
{
public:
    // Each handler writes one log line. A change line records the model's date after the change,
    // and a monthinfo line records year-month and the month type as a number. Both information
    // handlers reply with `answer`, which is false unless a test sets it.
    explicit Recorder(TQtCalendarModel &model) : m_model(model)
    {
        model.WidgetsSet(this);
        model.OnChangeSet([this](TQtCalendarModel *) { log << QStringLiteral("change ") + Shown(); });
        model.OnViewChangeSet([this](TQtCalendarModel *) { log << QStringLiteral("viewchange"); });
        model.OnMonthInfoGetSet([this](TQtCalendarModel *, int year, int month, TMonthInfo_MonthType type, bool &can) {
            log << QStringLiteral("monthinfo %1-%2 %3").arg(year).arg(month).arg(int(type));
            can = answer;
        });
        model.OnYearInfoGetSet([this](TQtCalendarModel *, int year, bool &can) {
            log << QStringLiteral("yearinfo %1").arg(year);
            can = answer;
        });
        model.OnSelectDisabledAttemptSet([this](TQtCalendarModel *, TDatePart part, int value) {
            log << QStringLiteral("disabled %1 %2").arg(int(part)).arg(value);
        });
    }
    // The model may outlive the recorder: it gets its widgets and events back empty.
    ~Recorder()
    {
        m_model.WidgetsSet(nullptr);
        m_model.OnChangeSet(nullptr);
        m_model.OnViewChangeSet(nullptr);
        m_model.OnMonthInfoGetSet(nullptr);
        m_model.OnYearInfoGetSet(nullptr);
        m_model.OnSelectDisabledAttemptSet(nullptr);
    }

    void TitleRefresh() override { log << QStringLiteral("title ") + m_model.Title(); }
    // Grid refreshes are left out of the log, so logs show only titles, layouts and events.
    void GridRefresh(bool) override {}
    void LayoutRefresh() override { log << QStringLiteral("layout"); }

    // Gives the yyyy-MM-dd form used in change lines.
    QString Shown() const { return m_model.Date().toString(Qt::ISODate); }

    QStringList log;
    bool answer = false;

private:
    TQtCalendarModel &m_model;
};

} // namespace

// 1 March 2009 is a Sunday, yet with a Sunday start it is not put in row 1. Row 1 holds a full row
// of February (22..28), March starts in row 2, and Offset reports 1. Row 6, the last, ends March
// and continues with April 1..4.
TEST(TQtCalendarModel, March2009WithSundayStartBeginsAfterAFullRowOfFebruary)
{
    for (const bool weekNumbers : {false, true}) {
        MonthModel m(D(2009, 3, 15), TDayOfWeek::Sunday, weekNumbers);
        const int first = weekNumbers ? 1 : 0;
        EXPECT_EQ(m.model.Offset(), 1);
        EXPECT_EQ(RowTexts(m.model, 1).mid(first), Numbers(22, 28));
        EXPECT_EQ(RowTexts(m.model, 2).mid(first), Numbers(1, 7));
        EXPECT_EQ(RowTexts(m.model, 6).mid(first), Numbers(29, 31) + Numbers(1, 4));
        for (int col = first; col < first + 7; ++col) {
            EXPECT_EQ(m.model.CellType(col, 1), dtTrailingDay) << col;
            EXPECT_EQ(m.model.CellDate(col, 1), D(2009, 2, 22 + col - first)) << col;
            EXPECT_EQ(m.model.CellType(col, 2), dtDay) << col;
        }
        if (weekNumbers) {
            // Each row shows the week of its first day column, a Sunday.
            QStringList weeks;
            // A Sunday ends its ISO week, so 22 February shows week 8. Each row below shows one
            // more, up to 13 for the row of 29 March.
            for (int row = 1; row <= 6; ++row)
                weeks << m.model.CellText(0, row);
            EXPECT_EQ(weeks, Numbers(8, 13));
            EXPECT_EQ(m.model.CellType(0, 3), dtWeekNo);
            EXPECT_EQ(m.model.CellText(0, 0), QString());
        }
    }
}

// The expected Offset follows from the column of the 1st. A month starting in the first day column
// gets a full trailing row and offset 1. Otherwise the offset is 1 minus the column; for example,
// a Friday 1st with a Sunday start lands in column 5 with offset -4.
TEST(TQtCalendarModel, MonthsBeginInTheColumnOfTheirFirstWeekday)
{
    // The 1st of these 2009 months falls on Sunday, Monday, ... Saturday.
    const QDate firsts[] = {D(2009, 3, 1), D(2009, 6, 1), D(2009, 9, 1), D(2009, 4, 1),
                            D(2009, 1, 1), D(2009, 5, 1), D(2009, 8, 1)};
    struct Case
    {
        TDayOfWeek startOfWeek;
        int weekday; // index into firsts
        int col;     // without week numbers
        int row;
        int offset;
    } cases[] = {
        {TDayOfWeek::Sunday, 0, 0, 2, 1},    {TDayOfWeek::Sunday, 1, 1, 1, 0},    {TDayOfWeek::Sunday, 2, 2, 1, -1},
        {TDayOfWeek::Sunday, 3, 3, 1, -2},   {TDayOfWeek::Sunday, 4, 4, 1, -3},   {TDayOfWeek::Sunday, 5, 5, 1, -4},
        {TDayOfWeek::Sunday, 6, 6, 1, -5},   {TDayOfWeek::Monday, 0, 6, 1, -5},   {TDayOfWeek::Monday, 1, 0, 2, 1},
        {TDayOfWeek::Monday, 2, 1, 1, 0},    {TDayOfWeek::Monday, 3, 2, 1, -1},   {TDayOfWeek::Monday, 4, 3, 1, -2},
        {TDayOfWeek::Monday, 5, 4, 1, -3},   {TDayOfWeek::Monday, 6, 5, 1, -4},   {TDayOfWeek::Saturday, 6, 0, 2, 1},
        {TDayOfWeek::Saturday, 0, 1, 1, 0},  {TDayOfWeek::Wednesday, 3, 0, 2, 1}, {TDayOfWeek::Wednesday, 2, 6, 1, -5},
    };
    for (const Case &c : cases) {
        for (const bool weekNumbers : {false, true}) {
            const QDate first = firsts[c.weekday];
            // The model is set to the 10th of the month, so the month shown is the month of that
            // 1st.
            MonthModel m(first.addDays(9), c.startOfWeek, weekNumbers);
            const QString label = QStringLiteral("%1 start %2 weeks %3")
                                      .arg(first.toString(Qt::ISODate))
                                      .arg(int(c.startOfWeek))
                                      .arg(weekNumbers);
            const QPoint cell(c.col + (weekNumbers ? 1 : 0), c.row);
            EXPECT_EQ(m.model.Offset(), c.offset) << qPrintable(label);
            EXPECT_EQ(m.model.DateToCell(first), cell) << qPrintable(label);
            EXPECT_EQ(m.model.CellText(cell.x(), cell.y()), QStringLiteral("1")) << qPrintable(label);
            EXPECT_EQ(m.model.CellType(cell.x(), cell.y()), dtDay) << qPrintable(label);
            // The cell before the 1st (the end of the row above in the first column) shows the
            // last day of the month before.
            const QPoint before = cell.x() > (weekNumbers ? 1 : 0) ? QPoint(cell.x() - 1, cell.y())
                                                                   : QPoint(m.model.ColCount() - 1, cell.y() - 1);
            EXPECT_EQ(m.model.CellType(before.x(), before.y()), dtTrailingDay) << qPrintable(label);
            EXPECT_EQ(m.model.CellDate(before.x(), before.y()), first.addDays(-1)) << qPrintable(label);
        }
    }
}

// Covers each sample month, every start day and both week-number settings. It walks the day cells
// left to right and top to bottom. Cell dates must run on one day at a time from the top-left
// date, DateToCell must invert CellDate, and only days of the shown month are dtDay.
TEST(TQtCalendarModel, EveryCellMapsToItsDateAndBack)
{
    const QDate months[] = {D(2008, 2, 10), D(2009, 2, 10), D(2009, 3, 10), D(2010, 5, 31), D(2000, 12, 1)};
    for (const QDate &date : months) {
        for (int start = 0; start < 7; ++start) {
            for (const bool weekNumbers : {false, true}) {
                MonthModel m(date, TDayOfWeek(start), weekNumbers);
                const QString label = QStringLiteral("%1 start %2 weeks %3")
                                          .arg(date.toString(Qt::ISODate))
                                          .arg(start)
                                          .arg(weekNumbers);
                const int firstCol = m.model.FixedCols();
                const QDate topLeft = m.model.CellDate(firstCol, 1);
                int index = 0;
                for (int row = 1; row < m.model.RowCount(); ++row) {
                    for (int col = firstCol; col < m.model.ColCount(); ++col, ++index) {
                        const QDate cellDate = m.model.CellDate(col, row);
                        EXPECT_EQ(cellDate, topLeft.addDays(index)) << qPrintable(label);
                        EXPECT_EQ(m.model.DateToCell(cellDate), QPoint(col, row)) << qPrintable(label);
                        EXPECT_EQ(m.model.CellType(col, row), cellDate.month() == date.month() ? dtDay : dtTrailingDay)
                            << qPrintable(label);
                    }
                }
                // The day before the grid and the day 42 days after its top-left cell both lie off
                // the grid and give (-1,-1).
                EXPECT_EQ(m.model.DateToCell(topLeft.addDays(-1)), QPoint(-1, -1)) << qPrintable(label);
                EXPECT_EQ(m.model.DateToCell(topLeft.addDays(42)), QPoint(-1, -1)) << qPrintable(label);
            }
        }
    }

    // A default model is in the year view, with twelve month cells in rows 1..3 and columns 0..3.
    // The 1st of each month maps to that month's cell. July, month 7, is the cursor at column 2 of
    // row 2. A date in another year has no cell.
    TQtCalendarModel year;
    year.DateSet(D(2009, 7, 4));
    for (int row = 1; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            const int month = year.CellToMonthIndex(col, row);
            EXPECT_EQ(year.CellType(col, row), dtMonth);
            EXPECT_EQ(year.DateToCell(D(2009, month, 1)), QPoint(col, row)) << month;
        }
    }
    EXPECT_EQ(year.Cursor(), QPoint(2, 2));
    EXPECT_EQ(year.DateToCell(D(2010, 7, 4)), QPoint(-1, -1));
}

// The expected texts are German, so the process locale must be de_DE.
TEST(TQtCalendarModel, TextsComeFromTheSystemLocale)
{
    ASSERT_EQ(QLocale::system().name(), QStringLiteral("de_DE")) << "the test runs under LC_ALL=de_DE.UTF-8";

    MonthModel sunday(D(2009, 3, 15), TDayOfWeek::Sunday);
    EXPECT_EQ(RowTexts(sunday.model, 0), QStringList({"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"}));
    EXPECT_EQ(sunday.model.Title(), QStringLiteral("März 2009"));
    MonthModel monday(D(2009, 3, 15), TDayOfWeek::Monday, true);
    // With week numbers, the heading row starts with an empty corner cell, and here Monday comes
    // first.
    EXPECT_EQ(RowTexts(monday.model, 0), QStringList({"", "Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"}));

    TQtCalendarModel year;
    year.DateSet(D(2009, 3, 15));
    EXPECT_EQ(year.Title(), QStringLiteral("2009"));
    // The year view's heading row is blank. Its month cells follow MonthCellTextGet's rule, which
    // keeps März, Mai, Juni and Juli whole.
    EXPECT_EQ(RowTexts(year, 0), QStringList({"", "", "", ""}));
    QStringList months;
    for (int row = 1; row < 4; ++row)
        months << RowTexts(year, row);
    EXPECT_EQ(months, QStringList({"Jan.", "Feb.", "März", "Apr.", "Mai", "Juni", "Juli", "Aug.", "Sep.", "Okt.",
                                   "Nov.", "Dez."}));
}

// In these cases a long name of at most four letters is shown whole. A longer name becomes its
// short name with a full stop added, unless the short name already ends in one, as janv. does.
TEST(TQtCalendarModel, MonthCellsShowShortNamesWholeAndLongOnesShortenedWithAFullStop)
{
    const struct
    {
        const char *longName;
        const char *shortName;
        const char *text;
    } cases[] = {
        {"May", "May", "May"},     {"June", "Jun", "June"},         {"März", "Mär", "März"},
        {"March", "Mar", "Mar."},  {"September", "Sep", "Sep."},    {"janvier", "janv.", "janv."},
        {"Mai", "Mai", "Mai"},     {"Oktober", "Okt", "Okt."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TQtCalendarModel::MonthCellTextGet(QString::fromUtf8(c.longName), QString::fromUtf8(c.shortName)),
                  QString::fromUtf8(c.text))
            << c.longName;
}

// Without trailing days, the cells before the 1st and after the 31st are blank and cannot be
// selected. Row 1 is the full February row of March 2009.
TEST(TQtCalendarModel, TrailingDaysShowOnlyWithTheirOption)
{
    MonthModel m(D(2009, 3, 15), TDayOfWeek::Sunday);
    m.model.OptionsSet(TQtCalendarModel::OptionsAll & ~TCalendarOptions(coShowTrailingDays | coShowWeekNumbers));
    EXPECT_EQ(RowTexts(m.model, 1), QStringList({"", "", "", "", "", "", ""}));
    EXPECT_EQ(RowTexts(m.model, 6), QStringList({"29", "30", "31", "", "", "", ""}));
    EXPECT_FALSE(m.model.CellSelectable(0, 1));
}

// Compares WeekNumberOf with QDate::weekNumber, which gives ISO 8601 weeks, for every day across
// two centuries. An invalid date gives 0.
TEST(TQtCalendarModel, WeekNumbersAreIsoWeeks)
{
    for (QDate date = D(1901, 1, 1); date <= D(2100, 12, 31); date = date.addDays(1)) {
        const int week = date.weekNumber();
        ASSERT_EQ(TQtCalendarModel::WeekNumberOf(date), week) << qPrintable(date.toString(Qt::ISODate));
    }
    EXPECT_EQ(TQtCalendarModel::WeekNumberOf(QDate()), 0);

    TQtCalendarModel model;
    model.DateSet(D(2010, 1, 1));
    // 1 January 2010, a Friday, falls in week 53 of 2009. 29 December 2008, a Monday, starts week
    // 1 of 2009.
    EXPECT_EQ(model.WeekNumber(), 53);
    model.DateSet(D(2008, 12, 29));
    EXPECT_EQ(model.WeekNumber(), 1);
}

// A month step keeps the day of the month when the target month has that day, and otherwise takes
// the target's last day. For example, 31 January plus one month gives 28 February in 2009 and 29
// February in 2008, while 30 April gives 30 May. Steps across a year boundary change the year.
TEST(TQtCalendarModel, MonthShiftKeepsTheDayWhereTheMonthHasOne)
{
    const struct
    {
        QDate from;
        int delta;
        QDate to;
    } cases[] = {
        {D(2009, 1, 31), 1, D(2009, 2, 28)},  {D(2008, 1, 31), 1, D(2008, 2, 29)},
        {D(2009, 3, 31), -1, D(2009, 2, 28)}, {D(2008, 3, 31), -1, D(2008, 2, 29)},
        {D(2009, 12, 15), 1, D(2010, 1, 15)}, {D(2009, 1, 15), -1, D(2008, 12, 15)},
        {D(2009, 4, 30), 1, D(2009, 5, 30)},  {D(2009, 5, 31), 1, D(2009, 6, 30)},
    };
    for (const auto &c : cases) {
        TQtCalendarModel model;
        model.DateSet(c.from);
        model.MonthShift(c.delta);
        EXPECT_EQ(model.Date(), c.to) << qPrintable(c.from.toString(Qt::ISODate)) << " by " << c.delta;
    }
}

// A year step from 29 February lands on 28 February in either direction, because neither
// neighbouring year is a leap year. Other dates keep their day.
TEST(TQtCalendarModel, YearStepsTurnThe29thOfFebruaryIntoThe28th)
{
    TQtCalendarModel model;
    model.DateSet(D(2008, 2, 29));
    model.YearNext();
    EXPECT_EQ(model.Date(), D(2009, 2, 28));
    model.DateSet(D(2008, 2, 29));
    model.YearPrev();
    EXPECT_EQ(model.Date(), D(2007, 2, 28));
    model.DateSet(D(2009, 3, 31));
    model.YearNext();
    EXPECT_EQ(model.Date(), D(2010, 3, 31));
}

// Each case uses a fresh model with OnChange counting events. An invalid `to` covers year 0,
// months 0 and 13, day 0, day 29 in February 2009 and values equal to the current part. In those
// cases the date must stay the same and no event may be raised. A valid `to` expects exactly one
// change event.
TEST(TQtCalendarModel, PartSettersIgnoreValuesOutOfRangeAndUnchanged)
{
    enum Part { Year, Month, Day };
    const struct
    {
        QDate from;
        Part part;
        int value;
        QDate to; // invalid: unchanged and no change event
    } cases[] = {
        {D(2009, 1, 31), Year, 0, QDate()},
        {D(2009, 1, 31), Year, 2009, QDate()},
        {D(2009, 1, 31), Month, 0, QDate()},
        {D(2009, 1, 31), Month, 13, QDate()},
        {D(2009, 1, 31), Month, 1, QDate()},
        {D(2009, 1, 31), Day, 0, QDate()},
        {D(2009, 2, 10), Day, 29, QDate()},
        {D(2009, 1, 31), Day, 31, QDate()},
        {D(2009, 1, 31), Year, 2010, D(2010, 1, 31)},
        {D(2009, 1, 31), Month, 3, D(2009, 3, 31)},
        {D(2009, 1, 31), Day, 5, D(2009, 1, 5)},
        {D(2008, 2, 10), Day, 29, D(2008, 2, 29)},
        // A day the new month or year does not have becomes its last.
        {D(2009, 1, 31), Month, 2, D(2009, 2, 28)},
        {D(2009, 5, 31), Month, 4, D(2009, 4, 30)},
        {D(2008, 2, 29), Year, 2009, D(2009, 2, 28)},
    };
    for (const auto &c : cases) {
        int changes = 0;
        TQtCalendarModel model;
        model.DateSet(c.from);
        model.OnChangeSet([&](TQtCalendarModel *) { ++changes; });
        if (c.part == Year)
            model.YearSet(c.value);
        else if (c.part == Month)
            model.MonthSet(c.value);
        else
            model.DaySet(c.value);
        const QString label = c.from.toString(Qt::ISODate) + QStringLiteral(" part %1 := %2").arg(c.part).arg(c.value);
        // With an invalid `to`, the expected date is the starting date.
        EXPECT_EQ(model.Date(), c.to.isValid() ? c.to : c.from) << qPrintable(label);
        EXPECT_EQ(changes, c.to.isValid() ? 1 : 0) << qPrintable(label);
    }
}

// A list of more than 12 months throws EEnabledDates with the message shown and keeps the earlier
// set, {2, 4}.
TEST(TQtCalendarModel, EnabledMonthsRefuseLongListsAndMonthsOutOfRange)
{
    TQtCalendarModel model;
    model.EnabledMonthsSet({2, 4});

    EXPECT_EQ(ErrorOf([&] { model.EnabledMonthsSet({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1}); }),
              QStringLiteral("Max month count is 12, passed - 13"));
    EXPECT_THROW(model.EnabledMonthsSet({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1}), EEnabledDates);
    for (int month = 1; month <= 12; ++month)
        EXPECT_EQ(model.MonthEnabled(month), month == 2 || month == 4) << month;

    // When a bad month comes midway, as in {5, 7, 0, 9}, the months read before it, 5 and 7,
    // become the new set, and 9 is not taken.
    EXPECT_EQ(ErrorOf([&] { model.EnabledMonthsSet({5, 7, 0, 9}); }),
              QStringLiteral("Value must be between 1 and 12, passed - 0"));
    for (int month = 1; month <= 12; ++month)
        EXPECT_EQ(model.MonthEnabled(month), month == 5 || month == 7) << month;
    EXPECT_THROW(model.EnabledMonthsSet({13}), EEnabledDates);
}

// Each EnabledDaysSet call replaces the whole set for its month type, so the second mimtCurrent
// call leaves only 2 and 3. EnabledDaysClear empties one type and leaves the others as they are.
TEST(TQtCalendarModel, EnabledDaysReplaceTheSetOfOneMonthType)
{
    TQtCalendarModel model;
    model.EnabledDaysSet({1, 15, 31}, mimtCurrent);
    model.EnabledDaysSet({30}, mimtPrev);
    model.EnabledDaysSet({2, 3}, mimtCurrent);
    // Numbers outside the set's range can never be shown and are left out.
    model.EnabledDaysSet({-1, 2, 32, 1000}, mimtNext);
    const struct
    {
        TMonthInfo_MonthType type;
        QList<int> days;
    } expected[] = {{mimtCurrent, {2, 3}}, {mimtPrev, {30}}, {mimtNext, {2}}};
    for (const auto &e : expected) {
        for (int day = 1; day <= 31; ++day)
            EXPECT_EQ(model.DayEnabled(day, e.type), e.days.contains(day)) << int(e.type) << " day " << day;
    }
    model.EnabledDaysClear(mimtPrev);
    EXPECT_FALSE(model.DayEnabled(30, mimtPrev));
    EXPECT_TRUE(model.DayEnabled(2, mimtCurrent));
}

// With both UseDaysEnabled and SelectOnlyEnabled on, clicking a day outside the current month's
// set keeps the date. It reports one disabled attempt, logged as the date part as a number
// followed by the value. A click on an enabled day refreshes the title before raising the change
// event.
TEST(TQtCalendarModel, SelectOnlyEnabledRefusesDaysAndMonthsWithoutFootage)
{
    MonthModel m(D(2009, 3, 10), TDayOfWeek::Sunday);
    Recorder recorder(m.model);
    m.model.UseDaysEnabledSet(true);
    m.model.SelectOnlyEnabledSet(true);
    m.model.EnabledDaysSet({3, 5, 10}, mimtCurrent);
    m.model.EnabledDaysSet({28}, mimtPrev);
    m.model.EnabledDaysSet({4}, mimtNext);

    const auto cellOf = [&](QDate date) { return m.model.DateToCell(date); };
    QPoint cell = cellOf(D(2009, 3, 4));
    m.model.CellClick(cell.x(), cell.y());
    EXPECT_EQ(m.model.Date(), D(2009, 3, 10));
    // The refused click logs no title or change, only the disabled report.
    EXPECT_EQ(recorder.log, QStringList({"disabled 2 4"}));

    recorder.log.clear();
    cell = cellOf(D(2009, 3, 5));
    m.model.CellClick(cell.x(), cell.y());
    EXPECT_EQ(m.model.Date(), D(2009, 3, 5));
    EXPECT_EQ(recorder.log, QStringList({"title März 2009", "change 2009-03-05"}));

    // Trailing cells follow the neighbouring month's set.
    cell = cellOf(D(2009, 2, 27));
    // 27 February is not in the previous month's set {28}, while 4 April is in the next month's
    // set {4}.
    EXPECT_FALSE(m.model.CellSelectable(cell.x(), cell.y()));
    cell = cellOf(D(2009, 2, 28));
    EXPECT_TRUE(m.model.CellSelectable(cell.x(), cell.y()));
    cell = cellOf(D(2009, 4, 4));
    EXPECT_TRUE(m.model.CellSelectable(cell.x(), cell.y()));
    cell = cellOf(D(2009, 4, 3));
    EXPECT_FALSE(m.model.CellSelectable(cell.x(), cell.y()));
    // Fixed cells never.
    EXPECT_FALSE(m.model.CellSelectable(2, 0));

    // Without SelectOnlyEnabled every day may be picked, and nothing is reported.
    recorder.log.clear();
    m.model.SelectOnlyEnabledSet(false);
    cell = cellOf(D(2009, 3, 4));
    m.model.CellClick(cell.x(), cell.y());
    EXPECT_EQ(m.model.Date(), D(2009, 3, 4));
    EXPECT_EQ(recorder.log, QStringList({"title März 2009", "change 2009-03-04"}));

    // The year view picks among the enabled months.
    m.model.SelectOnlyEnabledSet(true);
    // In the year view, cell (1,1) is February, which is not enabled, so the click is refused with
    // a month-part report. Cell (0,1) is January, which is enabled, and the day 4 is kept.
    m.model.CalendarViewSet(cvYearView);
    m.model.EnabledMonthsSet({1, 3});
    recorder.log.clear();
    m.model.CellClick(1, 1);
    EXPECT_EQ(m.model.Date(), D(2009, 3, 4));
    EXPECT_EQ(recorder.log, QStringList({"disabled 1 2"}));
    m.model.CellClick(0, 1);
    EXPECT_EQ(m.model.Date(), D(2009, 1, 4));
}

// A mouse-up on a trailing cell moves to that date only when both ShowTrailingDays and
// PerformTrailingDay are on. A mouse-up on a day of the current month, here 20 March, leaves the
// date at 15 March.
TEST(TQtCalendarModel, MouseUpOnATrailingCellMovesToTheNeighbouringMonth)
{
    const TCalendarOptions all = TQtCalendarModel::OptionsAll & ~TCalendarOptions(coShowWeekNumbers);
    const struct
    {
        TCalendarOptions options;
        QDate cell; // the date the cell shows in March 2009
        QDate to;
    } cases[] = {
        {all, D(2009, 2, 22), D(2009, 2, 22)},
        {all, D(2009, 4, 4), D(2009, 4, 4)},
        {all, D(2009, 3, 20), D(2009, 3, 15)},
        {all & ~TCalendarOptions(coPerformTrailingDay), D(2009, 2, 22), D(2009, 3, 15)},
        {all & ~TCalendarOptions(coShowTrailingDays), D(2009, 2, 22), D(2009, 3, 15)},
    };
    for (const auto &c : cases) {
        MonthModel m(D(2009, 3, 15), TDayOfWeek::Sunday);
        m.model.OptionsSet(c.options);
        const QPoint cell = m.model.DateToCell(c.cell);
        m.model.CellMouseUp(cell.x(), cell.y());
        EXPECT_EQ(m.model.Date(), c.to) << qPrintable(c.cell.toString(Qt::ISODate)) << " options " << c.options.toInt();
    }

    // With SelectOnlyEnabled the neighbouring day must hold footage.
    MonthModel m(D(2009, 3, 15), TDayOfWeek::Sunday);
    m.model.UseDaysEnabledSet(true);
    m.model.SelectOnlyEnabledSet(true);
    m.model.EnabledDaysSet({23}, mimtPrev);
    QPoint cell = m.model.DateToCell(D(2009, 2, 22));
    m.model.CellMouseUp(cell.x(), cell.y());
    // 22 February is not in the previous month's set {23}, so the date stays. 23 February is in
    // the set, so the model moves there.
    EXPECT_EQ(m.model.Date(), D(2009, 3, 15));
    cell = m.model.DateToCell(D(2009, 2, 23));
    m.model.CellMouseUp(cell.x(), cell.y());
    EXPECT_EQ(m.model.Date(), D(2009, 2, 23));
}

// Double-clicking a heading cell changes nothing. Double-clicking month cell (3,3) opens December
// and keeps day 15. The log shows the title and change in the year view, then the layout, the new
// month title and the view change. Without AllowViewChange, a double click neither switches the
// view nor changes the date.
TEST(TQtCalendarModel, DoubleClickInTheYearViewOpensTheMonthAndSkipsTheNextMouseUp)
{
    TQtCalendarModel model;
    model.OptionsSet(TQtCalendarModel::OptionsAll);
    model.DateSet(D(2009, 3, 15));
    Recorder recorder(model);
    model.CellDoubleClick(0, 0);
    EXPECT_EQ(model.CalendarView(), cvYearView);

    model.CellDoubleClick(3, 3);
    EXPECT_EQ(model.CalendarView(), cvMonthView);
    EXPECT_EQ(model.Date(), D(2009, 12, 15));
    EXPECT_EQ(recorder.log, QStringList({"title 2009", "change 2009-12-15", "layout", "title Dezember 2009",
                                         "viewchange"}));

    // The first mouse-up after the double click is swallowed, so only the second one moves the
    // date to the trailing 2 January.
    const QPoint trailing = model.DateToCell(D(2010, 1, 2));
    model.CellMouseUp(trailing.x(), trailing.y());
    EXPECT_EQ(model.Date(), D(2009, 12, 15));
    model.CellMouseUp(trailing.x(), trailing.y());
    EXPECT_EQ(model.Date(), D(2010, 1, 2));

    TQtCalendarModel fixed;
    fixed.OptionsSet(TQtCalendarModel::OptionsAll & ~TCalendarOptions(coAllowViewChange));
    fixed.DateSet(D(2009, 3, 15));
    fixed.CellDoubleClick(3, 3);
    EXPECT_EQ(fixed.CalendarView(), cvYearView);
    EXPECT_EQ(fixed.Date(), D(2009, 3, 15));
}

// Left and Right step one day across month boundaries. Keypad minus and plus do the same only with
// KeypadModifier. Up and Down move one week. Home and End jump to the row's first and last day
// columns, and Shift-Left on a Sunday, the row's first day, stays put. In the year view the arrow
// keys move by one or four months and clamp the day; Up from the first row stays put. Home and End
// go to January and December, and PageDown from March lands on November.
TEST(TQtCalendarModel, KeysStepDaysInTheMonthViewAndMonthsInTheYearView)
{
    const struct
    {
        TCalendarView view;
        QDate from;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool used;
        QDate to;
    } cases[] = {
        {cvMonthView, D(2009, 3, 1), Qt::Key_Left, Qt::NoModifier, true, D(2009, 2, 28)},
        {cvMonthView, D(2009, 2, 28), Qt::Key_Right, Qt::NoModifier, true, D(2009, 3, 1)},
        {cvMonthView, D(2009, 3, 1), Qt::Key_Minus, Qt::KeypadModifier, true, D(2009, 2, 28)},
        {cvMonthView, D(2009, 12, 31), Qt::Key_Plus, Qt::KeypadModifier, true, D(2010, 1, 1)},
        {cvMonthView, D(2009, 3, 15), Qt::Key_Left, Qt::ControlModifier, true, D(2009, 3, 14)},
        {cvMonthView, D(2009, 3, 15), Qt::Key_Minus, Qt::NoModifier, false, D(2009, 3, 15)},
        {cvMonthView, D(2009, 3, 15), Qt::Key_A, Qt::NoModifier, false, D(2009, 3, 15)},
        // The grid's cursor keys pick the day of the cell they reach.
        {cvMonthView, D(2009, 3, 15), Qt::Key_Up, Qt::NoModifier, true, D(2009, 3, 8)},
        {cvMonthView, D(2009, 3, 15), Qt::Key_Down, Qt::NoModifier, true, D(2009, 3, 22)},
        {cvMonthView, D(2009, 3, 18), Qt::Key_Left, Qt::ShiftModifier, true, D(2009, 3, 17)},
        {cvMonthView, D(2009, 3, 18), Qt::Key_Right, Qt::ShiftModifier, true, D(2009, 3, 19)},
        {cvMonthView, D(2009, 3, 15), Qt::Key_Left, Qt::ShiftModifier, true, D(2009, 3, 15)},
        {cvMonthView, D(2009, 3, 18), Qt::Key_Home, Qt::NoModifier, true, D(2009, 3, 15)},
        {cvMonthView, D(2009, 3, 18), Qt::Key_End, Qt::NoModifier, true, D(2009, 3, 21)},
        {cvYearView, D(2009, 3, 31), Qt::Key_Left, Qt::NoModifier, true, D(2009, 2, 28)},
        {cvYearView, D(2009, 12, 15), Qt::Key_Right, Qt::NoModifier, true, D(2010, 1, 15)},
        {cvYearView, D(2009, 3, 15), Qt::Key_Down, Qt::NoModifier, true, D(2009, 7, 15)},
        {cvYearView, D(2009, 3, 15), Qt::Key_Up, Qt::NoModifier, true, D(2009, 3, 15)},
        {cvYearView, D(2009, 3, 15), Qt::Key_Home, Qt::NoModifier, true, D(2009, 1, 15)},
        {cvYearView, D(2009, 3, 15), Qt::Key_End, Qt::ControlModifier, true, D(2009, 12, 15)},
        {cvYearView, D(2009, 3, 15), Qt::Key_PageDown, Qt::NoModifier, true, D(2009, 11, 15)},
    };
    // Each case starts from a month-view model with a Sunday start and week numbers, then switches
    // to the case's view. It checks that KeyPress reports whether the key was used and that the
    // date changed as expected.
    for (const auto &c : cases) {
        MonthModel m(c.from, TDayOfWeek::Sunday, true);
        m.model.CalendarViewSet(c.view);
        const QString label = c.from.toString(Qt::ISODate) + QStringLiteral(" view %1 key %2").arg(c.view).arg(c.key);
        EXPECT_EQ(m.model.KeyPress(c.key, c.modifiers), c.used) << qPrintable(label);
        EXPECT_EQ(m.model.Date(), c.to) << qPrintable(label);
    }
}

// The first DateSet happens before the recorder is attached, so it is not logged. Each later step
// refreshes the title before its change event. A view change logs the layout, then, because
// UseDaysEnabled is on, the query for the new view (month type 2, the shown month), then the title
// and the view change. Setting the year view a second time logs nothing.
TEST(TQtCalendarModel, ChangesRefreshTheTitleBeforeTheirEvents)
{
    TQtCalendarModel model;
    model.DateSet(D(2009, 3, 15));
    Recorder recorder(model);
    model.UseDaysEnabledSet(true);
    recorder.answer = true;

    model.DateSet(D(2009, 4, 2));
    model.CalendarViewSet(cvMonthView);
    model.MonthNext();
    model.CalendarViewSet(cvYearView);
    model.CalendarViewSet(cvYearView);
    EXPECT_EQ(recorder.log, QStringList({
                                "title 2009", "change 2009-04-02",
                                "layout", "monthinfo 2009-4 2", "title April 2009", "viewchange",
                                "monthinfo 2009-5 2", "title Mai 2009", "change 2009-05-02",
                                "layout", "yearinfo 2009", "title 2009", "viewchange",
                            }));
}

// Without UseDaysEnabled, no handler is asked and both queries return false. With it, the
// handler's answer is returned. A refusal adds a disabled report, naming the month or the year,
// only once SelectOnlyEnabled is on.
TEST(TQtCalendarModel, InformationQueriesNeedUseDaysEnabled)
{
    TQtCalendarModel model;
    Recorder recorder(model);
    EXPECT_FALSE(model.MonthInfoQuery(2009, 3, mimtPrev));
    EXPECT_FALSE(model.YearInfoQuery(2009));
    EXPECT_EQ(recorder.log, QStringList());

    model.UseDaysEnabledSet(true);
    EXPECT_FALSE(model.MonthInfoQuery(2009, 3, mimtPrev));
    EXPECT_FALSE(model.YearInfoQuery(2009));
    // A refusal is reported only with SelectOnlyEnabled.
    model.SelectOnlyEnabledSet(true);
    EXPECT_FALSE(model.MonthInfoQuery(2009, 3, mimtNext));
    EXPECT_FALSE(model.YearInfoQuery(2010));
    recorder.answer = true;
    EXPECT_TRUE(model.MonthInfoQuery(2009, 4, mimtCurrent));
    EXPECT_TRUE(model.YearInfoQuery(2011));
    EXPECT_EQ(recorder.log, QStringList({"monthinfo 2009-3 0", "yearinfo 2009", "monthinfo 2009-3 1", "disabled 1 3",
                                         "yearinfo 2010", "disabled 0 2010", "monthinfo 2009-4 2", "yearinfo 2011"}));
}

// In the year view, navigation moves one year and asks for that year's information. In the month
// view it moves one month and keeps or clamps the day (31 March to 30 April, then back to 30
// March). The false answer never stops a move.
TEST(TQtCalendarModel, NavigationAsksForInformationButMovesWhateverTheAnswer)
{
    TQtCalendarModel model;
    model.OptionsSet(TQtCalendarModel::OptionsAll);
    model.DateSet(D(2009, 3, 31));
    Recorder recorder(model);
    model.UseDaysEnabledSet(true);

    model.NavigateNext();
    model.NavigatePrev();
    model.ViewToggle();
    model.NavigateNext();
    model.NavigatePrev();
    EXPECT_EQ(recorder.log, QStringList({
                                "yearinfo 2010", "title 2010", "change 2010-03-31",
                                "yearinfo 2009", "title 2009", "change 2009-03-31",
                                "layout", "monthinfo 2009-3 2", "title März 2009", "viewchange",
                                "monthinfo 2009-4 2", "title April 2009", "change 2009-04-30",
                                "monthinfo 2009-3 2", "title März 2009", "change 2009-03-30",
                            }));

    model.OptionsSet(TQtCalendarModel::OptionsAll & ~TCalendarOptions(coAllowViewChange));
    model.ViewToggle();
    EXPECT_EQ(model.CalendarView(), cvMonthView);
}

// Year-view cells number the months row by row, four to a row from row 1: month = (row - 1) * 4 +
// col + 1. For example, (2, 2) gives 7. In the month view the call throws with the message
// CellToMonthIndex.
TEST(TQtCalendarModel, CellToMonthIndexOnlyInTheYearView)
{
    TQtCalendarModel model;
    const struct
    {
        int col;
        int row;
        int month;
    } cases[] = {{0, 1, 1}, {3, 1, 4}, {0, 2, 5}, {2, 2, 7}, {1, 3, 10}, {3, 3, 12}};
    for (const auto &c : cases)
        EXPECT_EQ(model.CellToMonthIndex(c.col, c.row), c.month) << c.col << "," << c.row;
    model.CalendarViewSet(cvMonthView);
    EXPECT_EQ(ErrorOf([&] { model.CellToMonthIndex(0, 1); }), QStringLiteral("CellToMonthIndex"));
}

// A fixed clock makes 12 March today. Each case sets UseDaysEnabled and reads the colours
// CellPaintGet picks for one cell from a default colour set. Heading and week cells take the title
// colours and are fixed, and plain days use white text. Enabled days switch to the Enabled_
// colours and the enabled style only while UseDaysEnabled is on. Today and the selected day get
// their own fill and frame, while their border stays BackColor.
TEST(TQtCalendarModel, CellsArePaintedByTheDrawingSteps)
{
    const TQtCalendarColors colors;
    MonthModel m(D(2009, 3, 10), TDayOfWeek::Sunday, true);
    m.model.ClockSet([] { return D(2009, 3, 12); });
    m.model.EnabledDaysSet({10, 12, 14}, mimtCurrent);
    m.model.EnabledDaysSet({28}, mimtPrev);

    struct Case
    {
        const char *what;
        bool useDaysEnabled;
        QPoint cell;
        QColor background;
        QColor text;
        QColor border;
        QColor cellFrame;
        bool enabledStyle;
        bool fixed;
    };
    const QColor white(255, 255, 255);
    const auto at = [&](QDate date) { return m.model.DateToCell(date); };
    const Case cases[] = {
        {"heading", true, QPoint(3, 0), colors.TitleBackColor(), colors.TitleTextColor(), colors.TitleBackColor(),
         colors.TitleBackColor(), false, true},
        {"week number", true, QPoint(0, 2), colors.TitleBackColor(), colors.TitleTextColor(), colors.TitleBackColor(),
         colors.TitleBackColor(), false, true},
        {"day", true, at(D(2009, 3, 11)), colors.BackColor(), white, colors.BackColor(), colors.BackColor(), false,
         false},
        {"enabled day", true, at(D(2009, 3, 14)), colors.BackColor(), colors.Enabled_TextColor(), colors.BackColor(),
         colors.BackColor(), true, false},
        {"day, enabled days unused", false, at(D(2009, 3, 14)), colors.BackColor(), white, colors.BackColor(),
         colors.BackColor(), false, false},
        {"enabled today", true, at(D(2009, 3, 12)), colors.Enabled_TodaysColor(), colors.Enabled_TodaysTextColor(),
         colors.BackColor(), colors.Enabled_TodaysBorderColor(), true, false},
        {"today", false, at(D(2009, 3, 12)), colors.TodaysColor(), colors.TodaysTextColor(), colors.BackColor(),
         colors.TodaysBorderColor(), false, false},
        {"enabled selection", true, at(D(2009, 3, 10)), colors.Enabled_SelectedColor(),
         colors.Enabled_SelectedTextColor(), colors.BackColor(), colors.Enabled_SelectedBorderColor(), true, false},
        {"selection", false, at(D(2009, 3, 10)), colors.SelectedColor(), colors.SelectedTextColor(),
         colors.BackColor(), colors.SelectedBorderColor(), false, false},
        {"trailing day", true, at(D(2009, 2, 27)), colors.BackColor(), colors.TrailingTextColor(), colors.BackColor(),
         colors.BackColor(), false, false},
        {"enabled trailing day", true, at(D(2009, 2, 28)), colors.BackColor(), colors.Enabled_TrailingTextColor(),
         colors.BackColor(), colors.BackColor(), true, false},
        {"trailing day, enabled days unused", false, at(D(2009, 2, 28)), colors.BackColor(),
         colors.TrailingTextColor(), colors.BackColor(), colors.BackColor(), false, false},
    };
    for (const Case &c : cases) {
        m.model.UseDaysEnabledSet(c.useDaysEnabled);
        const TCalendarCellPaint paint = m.model.CellPaintGet(c.cell.x(), c.cell.y(), colors);
        EXPECT_EQ(paint.background, c.background) << c.what;
        EXPECT_EQ(paint.text, c.text) << c.what;
        EXPECT_EQ(paint.border, c.border) << c.what;
        EXPECT_EQ(paint.cellFrame, c.cellFrame) << c.what;
        EXPECT_EQ(paint.enabledStyle, c.enabledStyle) << c.what;
        EXPECT_EQ(paint.fixed, c.fixed) << c.what;
    }

    // In the year view the enabled months.
    m.model.UseDaysEnabledSet(true);
    m.model.CalendarViewSet(cvYearView);
    m.model.EnabledMonthsSet({5});
    EXPECT_EQ(m.model.CellPaintGet(0, 2, colors).text, colors.Enabled_TextColor());
    EXPECT_EQ(m.model.CellPaintGet(1, 2, colors).text, white);
    EXPECT_EQ(m.model.CellPaintGet(2, 1, colors).background, colors.SelectedColor());
}

// Every case lays out a 142 x 139 area. Without lines, the week-number column takes 23 and the
// seven day columns share the rest: 142 - 23 = 119 = 7 × 17. The year view's heading row takes 19
// and its three month rows split the remainder: 19 + 3 × 40 = 139 without lines, and 19 + 3 × 39
// plus three one-pixel lines = 139 with them.
TEST(TQtCalendarModel, LayoutSharesTheGridBetweenRowsAndColumns)
{
    const struct
    {
        int lineWidth;
        TCalendarView view;
        bool weekNumbers;
        QList<int> colWidths;
        QList<int> rowHeights;
    } cases[] = {
        {0, cvMonthView, false, QList<int>(7, 20), QList<int>(7, 19)},
        {0, cvMonthView, true, {23, 17, 17, 17, 17, 17, 17, 17}, QList<int>(7, 19)},
        {0, cvYearView, true, QList<int>(4, 35), {19, 40, 40, 40}},
        {1, cvMonthView, false, QList<int>(7, 19), QList<int>(7, 19)},
        {1, cvMonthView, true, {23, 16, 16, 16, 16, 16, 16, 16}, QList<int>(7, 19)},
        {1, cvYearView, false, QList<int>(4, 34), {19, 39, 39, 39}},
    };
    for (const auto &c : cases) {
        const TCalendarLayout layout = TCalendarLayout::Calc(QSize(142, 139), c.lineWidth, c.view, c.weekNumbers);
        EXPECT_EQ(layout.colWidths, c.colWidths) << c.lineWidth << " " << c.view << " " << c.weekNumbers;
        EXPECT_EQ(layout.rowHeights, c.rowHeights) << c.lineWidth << " " << c.view << " " << c.weekNumbers;
    }

    const TCalendarLayout lined = TCalendarLayout::Calc(QSize(142, 139), 1, cvMonthView, false);
    // With lines, cell (1,2) starts at x = 20, which is column 0's 19 pixels plus one line. It
    // starts at y = 40, which is two rows of 19 plus two lines. Seven rows of 19 and six lines
    // fill y = 0..138, so y = 139 is off the grid.
    EXPECT_EQ(lined.CellRect(1, 2), QRect(20, 40, 19, 19));
    EXPECT_EQ(lined.CellAt(QPoint(20, 40)), QPoint(1, 2));
    EXPECT_EQ(lined.CellAt(QPoint(38, 58)), QPoint(1, 2));
    EXPECT_EQ(lined.CellAt(QPoint(19, 45)), QPoint(-1, -1)); // on a grid line
    EXPECT_EQ(lined.CellAt(QPoint(5, 139)), QPoint(-1, -1)); // below the last row
}

// Walks the class's own properties, skipping those of its base, in declaration order. That order
// must match both the names here and the TQtCalendarColor order that Color() indexes, and the
// property count must equal Count.
TEST(TQtCalendarColors, DefaultsInTheirOrder)
{
    const struct
    {
        const char *name;
        int red, green, blue;
    } defaults[] = {
        {"BackColor", 0, 0, 0},
        {"TextColor", 255, 255, 255},
        {"TitleBackColor", 79, 79, 79},
        {"TitleTextColor", 255, 255, 255},
        {"MonthBackColor", 0, 0, 0},
        {"TrailingTextColor", 128, 128, 128},
        {"TodaysColor", 95, 95, 191},
        {"TodaysBorderColor", 0, 0, 255},
        {"TodaysTextColor", 255, 255, 255},
        {"SelectedBorderColor", 192, 192, 192},
        {"SelectedColor", 128, 128, 128},
        {"SelectedTextColor", 255, 255, 255},
        {"FlyByColor", 255, 0, 0},
        {"Enabled_TextColor", 255, 255, 0},
        {"Enabled_TrailingTextColor", 255, 255, 0},
        {"Enabled_TodaysColor", 255, 0, 0},
        {"Enabled_TodaysBorderColor", 0, 0, 255},
        {"Enabled_TodaysTextColor", 255, 0, 0},
        {"Enabled_SelectedBorderColor", 0, 0, 0},
        {"Enabled_SelectedColor", 255, 255, 255},
        {"Enabled_SelectedTextColor", 255, 255, 0},
    };
    const TQtCalendarColors colors;
    const QMetaObject *meta = colors.metaObject();
    ASSERT_EQ(meta->propertyCount() - meta->propertyOffset(), TQtCalendarColors::Count);
    for (int i = 0; i < TQtCalendarColors::Count; ++i) {
        const QMetaProperty property = meta->property(meta->propertyOffset() + i);
        const auto &d = defaults[i];
        EXPECT_STREQ(property.name(), d.name);
        EXPECT_EQ(property.read(&colors).value<QColor>(), QColor(d.red, d.green, d.blue)) << d.name;
        EXPECT_EQ(colors.Color(TQtCalendarColor(i)), QColor(d.red, d.green, d.blue)) << d.name;
    }
}

// Gives each index a distinct source colour (i, 2i, 3i). Assign copies every colour and raises
// OnChange for each index. Assigning a plain QObject or null throws EConvertError with the German
// messages shown and leaves the colours as they were, so TitleBackColor keeps (2, 4, 6).
TEST(TQtCalendarColors, AssignCopiesAllColoursFromAnotherSetOnly)
{
    TQtCalendarColors source;
    for (int i = 0; i < TQtCalendarColors::Count; ++i)
        source.ColorSet(TQtCalendarColor(i), QColor(i, 2 * i, 3 * i));
    QList<int> changed;
    TQtCalendarColors target;
    target.OnChangeSet([&](TQtCalendarColors *, TQtCalendarColor color) { changed << color; });

    target.Assign(&source);
    for (int i = 0; i < TQtCalendarColors::Count; ++i) {
        EXPECT_EQ(target.Color(TQtCalendarColor(i)), QColor(i, 2 * i, 3 * i)) << i;
        EXPECT_TRUE(changed.contains(i)) << i;
    }

    const QObject other;
    EXPECT_EQ(ErrorOf([&] { target.Assign(&other); }),
              QStringLiteral("QObject kann nicht zu  TQtCalendarColors zugewiesen werden"));
    EXPECT_THROW(target.Assign(&other), EConvertError);
    EXPECT_EQ(ErrorOf([&] { target.Assign(nullptr); }),
              QStringLiteral("nil kann nicht zu  TQtCalendarColors zugewiesen werden"));
    EXPECT_EQ(target.TitleBackColor(), QColor(2, 4, 6));

    changed.clear();
    target.TitleBackColorSet(QColor(1, 1, 1));
    target.TitleBackColorSet(QColor(1, 1, 1));
    // Setting the same colour twice raises OnChange both times.
    EXPECT_EQ(changed, QList<int>({qccTitleBackColor, qccTitleBackColor}));
}
