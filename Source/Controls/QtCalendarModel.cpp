/*
 * Keeps the calendar's state: the selected date, the shown month, the view, the options, the first
 * weekday and the enabled day and month sets. It also maps grid cells to days or months and back.
 * Month view has a heading row and six rows of seven day cells, plus a week-number column when
 * that option is on; year view has a caption row over three rows of four months. Every date change
 * goes through DateSet, which refreshes the grid and then calls Changed for the title and
 * OnChange. Navigation first asks OnMonthInfoGet or OnYearInfoGet so the enabled sets can be
 * filled. Refused selections are reported through OnSelectDisabledAttempt. TQtCalendarColors
 * stores the colours in an array with a change callback, and TCalendarLayout divides the grid's
 * size among the cells.
 */
#include "Source/Controls/QtCalendarModel.h"

#include "Source/Footage/SV_CatalogueCommon.h"

#include <QLocale>

#include <algorithm>

namespace {

std::array<QColor, TQtCalendarColors::Count> ColorsDefault()
{
    // Entry i is the colour of TQtCalendarColor(i), since ColorSet and Assign index the array by
    // that value.
    return {
        QColor(0, 0, 0),       // BackColor
        QColor(255, 255, 255), // TextColor
        QColor(79, 79, 79),    // TitleBackColor
        QColor(255, 255, 255), // TitleTextColor
        QColor(0, 0, 0),       // MonthBackColor
        QColor(128, 128, 128), // TrailingTextColor
        QColor(95, 95, 191),   // TodaysColor
        QColor(0, 0, 255),     // TodaysBorderColor
        QColor(255, 255, 255), // TodaysTextColor
        QColor(192, 192, 192), // SelectedBorderColor
        QColor(128, 128, 128), // SelectedColor
        QColor(255, 255, 255), // SelectedTextColor
        QColor(255, 0, 0),     // FlyByColor
        QColor(255, 255, 0),   // Enabled_TextColor
        QColor(255, 255, 0),   // Enabled_TrailingTextColor
        QColor(255, 0, 0),     // Enabled_TodaysColor
        QColor(0, 0, 255),     // Enabled_TodaysBorderColor
        QColor(255, 0, 0),     // Enabled_TodaysTextColor
        QColor(0, 0, 0),       // Enabled_SelectedBorderColor
        QColor(255, 255, 255), // Enabled_SelectedColor
        QColor(255, 255, 0),   // Enabled_SelectedTextColor
    };
}

// A 53rd week: 1 January on Sunday to Thursday and 31 December on Thursday to Saturday.
bool YearHasWeek53(int year)
{
    const int first = QDate(year, 1, 1).dayOfWeek(); // Monday = 1 … Sunday = 7
    const int last = QDate(year, 12, 31).dayOfWeek();
    return (first == Qt::Sunday || first <= Qt::Thursday) && last >= Qt::Thursday && last <= Qt::Saturday;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TQtCalendarColors

TQtCalendarColors::TQtCalendarColors(QObject *parent) : QObject(parent), m_colors(ColorsDefault()) {}

void TQtCalendarColors::ColorSet(TQtCalendarColor color, const QColor &value)
{
    // Every change, even to an equal colour, reaches the owner's callback with its index;
    // TQtCalendar routes it from there.
    m_colors[color] = value;
    if (m_onChange)
        m_onChange(this, color);
}

void TQtCalendarColors::Assign(const QObject *source)
{
    const auto *colors = qobject_cast<const TQtCalendarColors *>(source);
    // A null or foreign source throws; the message carries its class name or "nil".
    if (!colors)
        throw EConvertError(QStringLiteral("%1 kann nicht zu  %2 zugewiesen werden")
                                .arg(source ? QString::fromLatin1(source->metaObject()->className())
                                            : QStringLiteral("nil"),
                                     QString::fromLatin1(staticMetaObject.className())));
    // Goes through ColorSet so the owner hears each of the Count colours.
    for (int i = 0; i < Count; ++i)
        ColorSet(TQtCalendarColor(i), colors->m_colors[i]);
}

// ---------------------------------------------------------------------------------------------
// TCalendarLayout

TCalendarLayout TCalendarLayout::Calc(QSize size, int lineWidth, TCalendarView view, bool weekNumbers)
{
    const int g = lineWidth;
    const int width = size.width();
    const int height = size.height();
    // Negative space counts as 0, so a widget smaller than its lines gets empty cells rather than
    // negative sizes. The integer division leaves the remainder unused at the right and bottom.
    const auto part = [](int space, int count) { return std::max(0, space) / count; };
    // For a 142 × 139 grid and a line width of 0, rows are 139 / 7 = 19 high. The year view's
    // caption row uses the same height.
    const int rowHeight = part(height - 6 * g, 7);

    TCalendarLayout layout;
    layout.lineWidth = g;
    if (view == cvYearView) {
        // In the same grid the three month rows get (139 - 19) / 3 = 40 each, and the four columns
        // 142 / 4 = 35.
        const int monthRowHeight = part(height - 3 * g - rowHeight, 3);
        layout.colWidths = QList<int>(4, part(width - 3 * g, 4));
        layout.rowHeights = {rowHeight, monthRowHeight, monthRowHeight, monthRowHeight};
        return layout;
    }
    layout.rowHeights = QList<int>(7, rowHeight);
    if (weekNumbers) {
        const int weekColWidth = part(width - 7 * g, 8);
        layout.colWidths = QList<int>(8, weekColWidth);
        // With week numbers, 142 / 8 gives 17 per column, and column 0 takes the rest: 142 - 7 ×
        // 17 = 23.
        layout.colWidths[0] = std::max(0, width - 7 * g - 7 * weekColWidth);
    } else {
        layout.colWidths = QList<int>(7, part(width - 6 * g, 7));
    }
    return layout;
}

QRect TCalendarLayout::CellRect(int col, int row) const
{
    // Sums the preceding sizes plus one line per gap; col and row must be in range, because the
    // lists are indexed unchecked.
    int x = col * lineWidth;
    for (int i = 0; i < col; ++i)
        x += colWidths[i];
    int y = row * lineWidth;
    for (int i = 0; i < row; ++i)
        y += rowHeights[i];
    return QRect(x, y, colWidths[col], rowHeights[row]);
}

QPoint TCalendarLayout::CellAt(QPoint point) const
{
    // Scans the cells in order. A point in a gap between cells, or past the last cell, matches
    // none and gives -1. With seven 20-pixel columns, x = 145 gives -1.
    const auto find = [this](const QList<int> &sizes, int position) {
        int start = 0;
        for (int i = 0; i < sizes.size(); ++i) {
            if (position >= start && position < start + sizes[i])
                return i;
            start += sizes[i] + lineWidth;
        }
        return -1;
    };
    const int col = find(colWidths, point.x());
    const int row = find(rowHeights, point.y());
    // A miss on either axis gives (-1,-1).
    if (col < 0 || row < 0)
        return QPoint(-1, -1);
    return QPoint(col, row);
}

// ---------------------------------------------------------------------------------------------
// TQtCalendarModel: date

TQtCalendarModel::TQtCalendarModel()
    : m_date(QDate::currentDate()), m_shownYear(m_date.year()), m_shownMonth(m_date.month())
{
}

QDate TQtCalendarModel::Today() const
{
    // A set clock function replaces the system date, and with it which cell paints as today.
    return m_clock ? m_clock() : QDate::currentDate();
}

void TQtCalendarModel::DateSet(const QDate &date)
{
    // Invalid dates are dropped silently: no repaint and no OnChange.
    if (!date.isValid())
        return;
    // Compared before m_date changes; Changed then records the new month as the shown one.
    const bool sameMonth = date.year() == m_shownYear && date.month() == m_shownMonth;
    m_date = date;
    GridRefresh(sameMonth && m_view == cvMonthView);
    Changed();
}

void TQtCalendarModel::Changed()
{
    m_shownYear = Year();
    m_shownMonth = Month();
    if (m_widgets)
        m_widgets->TitleRefresh();
    if (m_onChange)
        m_onChange(this);
}

void TQtCalendarModel::GridRefresh(bool now)
{
    if (m_widgets)
        m_widgets->GridRefresh(now);
}

QDate TQtCalendarModel::DateClamped(int year, int month, int day)
{
    // Moving day 31 into a 30-day month gives day 30, and into a non-leap February day 28.
    return QDate(year, month, std::min(day, MonthLength(year, month)));
}

void TQtCalendarModel::YearSet(int year)
{
    // Years below 1 and the current year are ignored, so neither fires OnChange.
    if (year < 1 || year == Year())
        return;
    DateSet(DateClamped(year, Month(), Day()));
}

void TQtCalendarModel::MonthSet(int month)
{
    if (month < 1 || month > 12 || month == Month())
        return;
    DateSet(DateClamped(Year(), month, Day()));
}

void TQtCalendarModel::DaySet(int day)
{
    // The day is checked against the current month's length before any change.
    if (day < 1 || day > MonthLength(Year(), Month()) || day == Day())
        return;
    DateSet(QDate(Year(), Month(), day));
}

int TQtCalendarModel::WeekNumberOf(const QDate &date)
{
    if (!date.isValid())
        return 0;
    const QDate first(date.year(), 1, 1);
    // Weekdays counted from Monday = 1 to Sunday = 7.
    qint64 n = first.daysTo(date) + 7 - date.dayOfWeek();
    if (first.dayOfWeek() <= Qt::Thursday)
        n += 7;
    const int week = int(n / 7);
    if (week == 0)
        return YearHasWeek53(date.year() - 1) ? 53 : 52;
    // Days counted into a week 53 that the year lacks belong to the next year's week 1.
    if (week == 53 && !YearHasWeek53(date.year()))
        return 1;
    return week;
}

int TQtCalendarModel::MonthLength(int year, int month)
{
    // month must be 1 to 12, or the QDate is invalid.
    return QDate(year, month, 1).daysInMonth();
}

// ---------------------------------------------------------------------------------------------
// View, options and texts

void TQtCalendarModel::CalendarViewSet(TCalendarView view)
{
    if (view == m_view)
        return;
    // The layout is refreshed before ViewChanged, so the grid has its new shape before the info
    // queries and the title refresh.
    m_view = view;
    if (m_widgets)
        m_widgets->LayoutRefresh();
    ViewChanged();
}

void TQtCalendarModel::ViewChanged()
{
    // Asks about the newly shown year or month so its handler can fill the enabled sets.
    if (m_view == cvYearView)
        YearInfoQuery(Year());
    else
        MonthInfoQuery(Year(), Month(), mimtCurrent);
    if (m_widgets)
        m_widgets->TitleRefresh();
    if (m_onViewChange)
        m_onViewChange(this);
}

void TQtCalendarModel::OptionsSet(TCalendarOptions options)
{
    // Equal options cause no layout refresh.
    if (options == m_options)
        return;
    m_options = options;
    if (m_widgets)
        m_widgets->LayoutRefresh();
}

void TQtCalendarModel::StartOfWeekSet(TDayOfWeek day)
{
    if (day == m_startOfWeek)
        return;
    m_startOfWeek = day;
    GridRefresh(false);
}

void TQtCalendarModel::Caption4YearSet(const QString &caption)
{
    m_caption4Year = caption;
    GridRefresh(false);
}

QString TQtCalendarModel::Title() const
{
    if (m_view == cvYearView)
        return QString::number(Year());
    // In month view the title is the locale's standalone month name, a space, then the year.
    return QLocale::system().standaloneMonthName(Month(), QLocale::LongFormat) + u' ' + QString::number(Year());
}

// ---------------------------------------------------------------------------------------------
// Enabled days and months

void TQtCalendarModel::UseDaysEnabledSet(bool value)
{
    m_useDaysEnabled = value;
    GridRefresh(false);
}

void TQtCalendarModel::SelectOnlyEnabledSet(bool value)
{
    m_selectOnlyEnabled = value;
    GridRefresh(false);
}

quint32 &TQtCalendarModel::DaySetOf(TMonthInfo_MonthType monthType)
{
    // One 32-bit set per month type, so trailing days of the previous and next months can be
    // looked up.
    return m_enabledDays[monthType];
}

void TQtCalendarModel::EnabledDaysSet(const QList<int> &days, TMonthInfo_MonthType monthType)
{
    // Day n sets bit n, so bits 0 to 31 are all usable. The days {1, 15} give 0x2 | 0x8000 =
    // 0x8002.
    quint32 set = 0;
    for (const int day : days) {
        // Outside the set's range a day can never be shown.
        if (day >= 0 && day <= 31)
            set |= quint32(1) << day;
    }
    DaySetOf(monthType) = set;
    GridRefresh(false);
}

void TQtCalendarModel::EnabledDaysClear(TMonthInfo_MonthType monthType)
{
    DaySetOf(monthType) = 0;
    GridRefresh(false);
}

bool TQtCalendarModel::DayEnabled(int day, TMonthInfo_MonthType monthType) const
{
    // The range is checked before shifting, since a shift by 32 or more is undefined.
    return day >= 0 && day <= 31 && (m_enabledDays[monthType] & (quint32(1) << day));
}

void TQtCalendarModel::EnabledMonthsSet(const QList<int> &months)
{
    // More than 12 months throws before the set is touched.
    if (months.size() > 12)
        throw EEnabledDates(QStringLiteral("Max month count is 12, passed - %1").arg(months.size()));
    // The set is cleared before checking, so a bad month throws after the months before it were
    // stored and the grid repainted.
    m_enabledMonths = 0;
    for (const int month : months) {
        if (month < 1 || month > 12) {
            GridRefresh(false);
            throw EEnabledDates(QStringLiteral("Value must be between 1 and 12, passed - %1").arg(month));
        }
        // Month m uses bit m, so bit 0 of the 16-bit set is unused.
        m_enabledMonths |= quint16(1 << month);
    }
    GridRefresh(false);
}

bool TQtCalendarModel::MonthEnabled(int month) const
{
    return month >= 1 && month <= 12 && (m_enabledMonths & (1 << month));
}

// ---------------------------------------------------------------------------------------------
// Navigation

void TQtCalendarModel::MonthShift(int delta)
{
    const int day = Day();
    // Steps delta days out of the month from its first or last day, so ±1 always lands in the
    // adjacent month. Moving back one from the 31st of a month gives the previous month's day
    // clamped, 28 or 29 for February.
    const QDate edge = delta <= 0 ? QDate(Year(), Month(), 1) : QDate(Year(), Month(), MonthLength(Year(), Month()));
    const QDate landed = edge.addDays(delta);
    const QDate date = DateClamped(landed.year(), landed.month(), day);
    // Asked before DateSet so the handler can fill the new month's enabled days; its answer does
    // not stop the move.
    MonthInfoQuery(date.year(), date.month(), mimtCurrent);
    DateSet(date);
}

void TQtCalendarModel::YearShift(int delta)
{
    // Clamping turns 29 February into 28 February in a non-leap year.
    DateSet(DateClamped(Year() + delta, Month(), Day()));
}

void TQtCalendarModel::Navigate(int delta)
{
    if (m_view == cvYearView) {
        // The year's info is asked for before the move.
        YearInfoQuery(Year() + delta);
        YearShift(delta);
    } else {
        MonthShift(delta);
    }
}

void TQtCalendarModel::ViewToggle()
{
    // Without coAllowViewChange the title button does nothing.
    if (m_options & coAllowViewChange)
        CalendarViewSet(m_view == cvYearView ? cvMonthView : cvYearView);
}

// ---------------------------------------------------------------------------------------------
// Grid cells

int TQtCalendarModel::ColCount() const
{
    if (m_view == cvYearView)
        return 4;
    return (m_options & coShowWeekNumbers) ? 8 : 7;
}

int TQtCalendarModel::RowCount() const
{
    return m_view == cvYearView ? 4 : 7;
}

int TQtCalendarModel::FixedCols() const
{
    return (m_view == cvMonthView && (m_options & coShowWeekNumbers)) ? 1 : 0;
}

bool TQtCalendarModel::CellValid(int col, int row) const
{
    return col >= 0 && col < ColCount() && row >= 0 && row < RowCount();
}

bool TQtCalendarModel::CellFixed(int col, int row) const
{
    return col < FixedCols() || row < FixedRows();
}

int TQtCalendarModel::Offset() const
{
    // Day of the week of the 1st with Sunday = 1 … Saturday = 7.
    const int first = QDate(Year(), Month(), 1).dayOfWeek() % 7 + 1;
    // w is the 1st's column plus one, with 0 standing for the last column. With the week starting
    // on Sunday (0, as CellText counts it) and the 1st on a Monday (2), w = 2 and the result is 0,
    // so column 1 of row 1 holds day 1.
    const int w = (first - int(m_startOfWeek) + 7) % 7;
    const int o = 2 - w;
    // A 1st in the last column gives -5, which puts day 1 at column 6 of row 1.
    return o == 2 ? -5 : o;
}

int TQtCalendarModel::DayColumn(int col) const
{
    // Day columns start after the week-number column.
    return col - FixedCols();
}

int TQtCalendarModel::CellDayNumber(int col, int row) const
{
    const int o = Offset();
    // Offset 1 means the 1st falls in column 0; the extra week moves it to row 2, so row 1 shows
    // days -6 to 0, all trailing.
    return DayColumn(col) + o + 7 * (row - (o == 1 ? 2 : 1));
}

TTypeOfCell TQtCalendarModel::CellType(int col, int row) const
{
    if (row == 0)
        return dtHeading;
    if (m_view == cvYearView)
        return dtMonth;
    if (col < FixedCols())
        return dtWeekNo;
    const int day = CellDayNumber(col, row);
    // Day numbers below 1 or past the month's end belong to the previous or next month.
    return (day < 1 || day > MonthLength(Year(), Month())) ? dtTrailingDay : dtDay;
}

QDate TQtCalendarModel::CellDate(int col, int row) const
{
    if (m_view != cvMonthView || !CellValid(col, row) || CellFixed(col, row))
        return QDate();
    // Adding from the 1st turns trailing day numbers into real dates: 0 gives the previous month's
    // last day.
    return QDate(Year(), Month(), 1).addDays(CellDayNumber(col, row) - 1);
}

QPoint TQtCalendarModel::DateToCell(const QDate &date) const
{
    const QPoint none(-1, -1);
    if (!date.isValid())
        return none;
    if (m_view == cvYearView) {
        if (date.year() != Year())
            return none;
        // Month 6 lands at column 1, row 2.
        return QPoint((date.month() - 1) % 4, (date.month() - 1) / 4 + 1);
    }
    const qint64 day = QDate(Year(), Month(), 1).daysTo(date) + 1;
    const int o = Offset();
    // Position among the 42 day cells, row 1 column 0 being 0.
    const qint64 position = day - o + (o == 1 ? 7 : 0);
    if (position < 0 || position >= 42)
        return none;
    // The week-number column is added back to get grid coordinates.
    return QPoint(int(position % 7) + FixedCols(), int(position / 7) + 1);
}

QString TQtCalendarModel::CellText(int col, int row) const
{
    const QLocale locale = QLocale::system();
    switch (CellType(col, row)) {
    case dtHeading: {
        if (m_view == cvYearView || col < FixedCols())
            return QString();
        const int day = (int(m_startOfWeek) + DayColumn(col)) % 7; // Sunday = 0
        return locale.standaloneDayName(day == 0 ? Qt::Sunday : day, QLocale::ShortFormat);
    }
    case dtWeekNo:
        // The number comes from the date in the row's first day column.
        return QString::number(WeekNumberOf(CellDate(FixedCols(), row)));
    case dtTrailingDay:
        // Hidden trailing days have empty text, which makes CellSelectable refuse them.
        return (m_options & coShowTrailingDays) ? QString::number(CellDate(col, row).day()) : QString();
    case dtDay:
        return QString::number(CellDayNumber(col, row));
    case dtMonth: {
        const int month = CellToMonthIndex(col, row);
        return MonthCellTextGet(locale.standaloneMonthName(month, QLocale::LongFormat),
                                locale.standaloneMonthName(month, QLocale::ShortFormat));
    }
    }
    return QString();
}

int TQtCalendarModel::CellToMonthIndex(int col, int row) const
{
    if (m_view != cvYearView)
        throw Exception(QStringLiteral("CellToMonthIndex"));
    // Rows 1 to 3 give months 1 to 12.
    return (row - 1) * 4 + col + 1;
}

QString TQtCalendarModel::MonthCellTextGet(const QString &longName, const QString &shortName)
{
    // Long names under five characters are shown whole; longer ones are replaced by the short name
    // with a full stop.
    if (longName.size() < 5)
        return longName;
    // Some locales' short names already end in a full stop.
    return shortName.endsWith(u'.') ? shortName : shortName + u'.';
}

bool TQtCalendarModel::CellEnabled(int col, int row) const
{
    switch (CellType(col, row)) {
    case dtDay:
        return DayEnabled(CellDayNumber(col, row), mimtCurrent);
    case dtTrailingDay:
        // The sign of the day number picks the previous or next month's set.
        return DayEnabled(CellDate(col, row).day(), CellDayNumber(col, row) < 1 ? mimtPrev : mimtNext);
    case dtMonth:
        return MonthEnabled(CellToMonthIndex(col, row));
    case dtHeading:
    case dtWeekNo:
        break;
    }
    // Headings and week numbers count as enabled.
    return true;
}

bool TQtCalendarModel::CellSelectable(int col, int row) const
{
    if (!CellValid(col, row) || CellFixed(col, row) || CellText(col, row).isEmpty())
        return false;
    // Disabled cells are refused only when both flags are on.
    return !(m_useDaysEnabled && m_selectOnlyEnabled) || CellEnabled(col, row);
}

bool TQtCalendarModel::SelectCell(int col, int row)
{
    if (CellSelectable(col, row))
        return true;
    // Only real, non-empty cells refused by the enabled check report an attempt, and the report
    // itself needs both flags and a handler.
    if (CellValid(col, row) && !CellFixed(col, row) && !CellText(col, row).isEmpty()) {
        if (m_view == cvYearView)
            SelectDisabledAttemptFire(dpMonth, CellToMonthIndex(col, row));
        else
            SelectDisabledAttemptFire(dpDay, CellDate(col, row).day());
    }
    return false;
}

TCalendarCellPaint TQtCalendarModel::CellPaintGet(int col, int row, const TQtCalendarColors &colors) const
{
    TCalendarCellPaint paint;
    paint.background = paint.border = paint.cellFrame = colors.BackColor();
    paint.text = QColor(255, 255, 255);

    const TTypeOfCell type = CellType(col, row);
    // Enabled styling applies to day and month cells only when UseDaysEnabled is on.
    const bool enabled = m_useDaysEnabled && (type == dtDay || type == dtMonth) && CellEnabled(col, row);
    if (enabled) {
        paint.text = colors.Enabled_TextColor();
        paint.enabledStyle = true;
    }
    if (type == dtTrailingDay) {
        if (m_useDaysEnabled && CellEnabled(col, row)) {
            paint.text = colors.Enabled_TrailingTextColor();
            paint.enabledStyle = true;
        } else {
            paint.text = colors.TrailingTextColor();
        }
    }
    // Later steps override earlier ones, so the cursor's colours win over today's and today's over
    // the enabled and trailing ones.
    if (CellFixed(col, row)) {
        paint.background = paint.border = paint.cellFrame = colors.TitleBackColor();
        paint.text = colors.TitleTextColor();
        paint.fixed = true;
    }
    // Only a day of the shown month paints as today.
    if (type == dtDay && CellDate(col, row) == Today()) {
        paint.background = enabled ? colors.Enabled_TodaysColor() : colors.TodaysColor();
        paint.text = enabled ? colors.Enabled_TodaysTextColor() : colors.TodaysTextColor();
        paint.cellFrame = enabled ? colors.Enabled_TodaysBorderColor() : colors.TodaysBorderColor();
    }
    if (QPoint(col, row) == Cursor()) {
        paint.background = enabled ? colors.Enabled_SelectedColor() : colors.SelectedColor();
        paint.text = enabled ? colors.Enabled_SelectedTextColor() : colors.SelectedTextColor();
        paint.cellFrame = enabled ? colors.Enabled_SelectedBorderColor() : colors.SelectedBorderColor();
    }
    return paint;
}

// ---------------------------------------------------------------------------------------------
// Mouse and keys

void TQtCalendarModel::CellClick(int col, int row)
{
    if (!SelectCell(col, row))
        return;
    // In month view the day number is read from the cell's text.
    if (m_view == cvYearView)
        MonthSet(CellToMonthIndex(col, row));
    else
        DaySet(CellText(col, row).toInt());
}

void TQtCalendarModel::CellDoubleClick(int col, int row)
{
    // Double clicks act only in year view with view changes allowed.
    if (m_view != cvYearView || !(m_options & coAllowViewChange))
        return;
    // The press before has already reported a disabled month.
    if (!CellValid(col, row) || CellType(col, row) != dtMonth || !CellSelectable(col, row))
        return;
    MonthSet(CellToMonthIndex(col, row));
    CalendarViewSet(cvMonthView);
    // The release that follows lands on the new month view; this flag makes CellMouseUp skip it.
    m_mouseUpIgnore = true;
}

void TQtCalendarModel::CellMouseUp(int col, int row)
{
    if (m_mouseUpIgnore) {
        m_mouseUpIgnore = false;
        return;
    }
    // A trailing day moves the date into its month only on release, and only with both
    // trailing-day options on.
    if (m_view != cvMonthView || !(m_options & coShowTrailingDays) || !(m_options & coPerformTrailingDay))
        return;
    if (!CellValid(col, row) || CellType(col, row) != dtTrailingDay || !CellSelectable(col, row))
        return;
    DateSet(CellDate(col, row));
}

bool TQtCalendarModel::KeyPress(int key, Qt::KeyboardModifiers modifiers)
{
    // Without Shift, Left and Right, and keypad minus and plus, step the date by a day in month
    // view or a month in year view, bypassing the grid cursor. With Shift held, Left and Right
    // fall through and move the cursor instead.
    if (!(modifiers & Qt::ShiftModifier)) {
        const bool keypad = modifiers & Qt::KeypadModifier;
        int step = 0;
        if (key == Qt::Key_Left || (key == Qt::Key_Minus && keypad))
            step = -1;
        else if (key == Qt::Key_Right || (key == Qt::Key_Plus && keypad))
            step = 1;
        if (step != 0) {
            if (m_view == cvMonthView)
                DateSet(m_date.addDays(step));
            else
                MonthShift(step);
            return true;
        }
    }

    const bool control = modifiers & Qt::ControlModifier;
    const QPoint cursor = Cursor();
    QPoint target = cursor;
    switch (key) {
    case Qt::Key_Up:
        target.ry() -= 1;
        break;
    case Qt::Key_Down:
        target.ry() += 1;
        break;
    case Qt::Key_Left:
        target.rx() -= 1;
        break;
    case Qt::Key_Right:
        target.rx() += 1;
        break;
    case Qt::Key_Home:
        // Ctrl+Home goes to the first non-fixed cell; Home alone goes to the first non-fixed
        // column of the current row.
        target = control ? QPoint(FixedCols(), FixedRows()) : QPoint(FixedCols(), cursor.y());
        break;
    case Qt::Key_End:
        target = control ? QPoint(ColCount() - 1, RowCount() - 1) : QPoint(ColCount() - 1, cursor.y());
        break;
    case Qt::Key_PageUp:
        target.setY(FixedRows());
        break;
    case Qt::Key_PageDown:
        target.setY(RowCount() - 1);
        break;
    default:
        return false;
    }
    // The clamps keep the cursor out of the fixed row and column.
    target.setX(std::clamp(target.x(), FixedCols(), ColCount() - 1));
    target.setY(std::clamp(target.y(), FixedRows(), RowCount() - 1));
    // CellClick goes through SelectCell, so a disabled target reports the attempt and the cursor
    // stays.
    if (target != cursor)
        CellClick(target.x(), target.y());
    // A handled key is consumed even when the cursor is already at an edge.
    return true;
}

// ---------------------------------------------------------------------------------------------
// Information queries

bool TQtCalendarModel::MonthInfoQuery(int year, int month, TMonthInfo_MonthType monthType)
{
    // Without UseDaysEnabled no handler is asked and the answer is false.
    if (!m_useDaysEnabled)
        return false;
    bool canChange = false;
    // The handler reports through canChange; with no handler, or no permission, the refusal is
    // reported as an attempt on the month.
    if (m_onMonthInfoGet)
        m_onMonthInfoGet(this, year, month, monthType, canChange);
    if (!canChange)
        SelectDisabledAttemptFire(dpMonth, month);
    return canChange;
}

bool TQtCalendarModel::YearInfoQuery(int year)
{
    if (!m_useDaysEnabled)
        return false;
    bool canChange = false;
    if (m_onYearInfoGet)
        m_onYearInfoGet(this, year, canChange);
    if (!canChange)
        SelectDisabledAttemptFire(dpYear, year);
    return canChange;
}

void TQtCalendarModel::SelectDisabledAttemptFire(TDatePart datePart, int value)
{
    // The attempt is reported only with both flags on and a handler set.
    if (m_useDaysEnabled && m_selectOnlyEnabled && m_onSelectDisabledAttempt)
        m_onSelectDisabledAttempt(this, datePart, value);
}
