#pragma once

// The month-and-year calendar without widgets: the shown date and view, the options, the start of
// the week, the enabled days and months, how grid cells map to dates and texts, the selection
// rules, navigation, mouse and keys, the information queries and the order of the events.
// `TQtCalendar` (QtCalendar) paints a model it owns; the footage browser's model drives the same
// model directly. Main thread only; it takes no locks. It trusts its callers, except that day and
// month numbers (which come from footage folder names) are checked before they are stored.

#include "Platform/Runtime/Exception.h"

#include <QColor>
#include <QDate>
#include <QFlags>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <functional>

// The calendar's enumerations, with their names for the meta-object system (the names properties
// are streamed with).
namespace QtCalendarTypes {
Q_NAMESPACE

// Set bits in their order.
enum TCalOption {
    coAllowViewChange = 0x001,
    coPerformTrailingDay = 0x002,
    coShowTrailingDays = 0x004,
    coShowHorzLines = 0x008,
    coShowHeading = 0x010,
    coAcceptHoliday = 0x020,
    coShowFocusRect = 0x040,
    coShowFrame = 0x080,
    coShowCellFrames = 0x100,
    coShowWeekNumbers = 0x200,
    coShowNavButtons = 0x400,
    coShowTitle = 0x800
};
Q_DECLARE_FLAGS(TCalendarOptions, TCalOption)
Q_FLAG_NS(TCalendarOptions)

enum TCalendarView { cvMonthView, cvYearView };
Q_ENUM_NS(TCalendarView)

enum TTypeOfCell { dtHeading, dtWeekNo, dtTrailingDay, dtDay, dtMonth };
Q_ENUM_NS(TTypeOfCell)

// The month before, the month after and the shown month.
enum TMonthInfo_MonthType { mimtPrev, mimtNext, mimtCurrent };
Q_ENUM_NS(TMonthInfo_MonthType)

enum TDatePart { dpYear, dpMonth, dpDay };
Q_ENUM_NS(TDatePart)

enum class TDayOfWeek { Sunday, Monday, Tuesday, Wednesday, Thursday, Friday, Saturday };
Q_ENUM_NS(TDayOfWeek)

} // namespace QtCalendarTypes

Q_DECLARE_OPERATORS_FOR_FLAGS(QtCalendarTypes::TCalendarOptions)

using QtCalendarTypes::TCalendarOptions;
using QtCalendarTypes::TCalendarView;
using QtCalendarTypes::TCalOption;
using QtCalendarTypes::TDatePart;
using QtCalendarTypes::TDayOfWeek;
using QtCalendarTypes::TMonthInfo_MonthType;
using QtCalendarTypes::TTypeOfCell;
using enum QtCalendarTypes::TCalOption;
using enum QtCalendarTypes::TCalendarView;
using enum QtCalendarTypes::TTypeOfCell;
using enum QtCalendarTypes::TMonthInfo_MonthType;
using enum QtCalendarTypes::TDatePart;

// A list of enabled days or months that the calendar refuses.
KIVO_DECLARE_EXCEPTION(EEnabledDates, Exception);

// The calendar's colours, in their order.
enum TQtCalendarColor {
    qccBackColor,
    qccTextColor,
    qccTitleBackColor,
    qccTitleTextColor,
    qccMonthBackColor,
    qccTrailingTextColor,
    qccTodaysColor,
    qccTodaysBorderColor,
    qccTodaysTextColor,
    qccSelectedBorderColor,
    qccSelectedColor,
    qccSelectedTextColor,
    qccFlyByColor,
    qccEnabled_TextColor,
    qccEnabled_TrailingTextColor,
    qccEnabled_TodaysColor,
    qccEnabled_TodaysBorderColor,
    qccEnabled_TodaysTextColor,
    qccEnabled_SelectedBorderColor,
    qccEnabled_SelectedColor,
    qccEnabled_SelectedTextColor
};

// Accessors of one colour, for the meta-object properties below.
#define KIVO_CALENDAR_COLOR(Name)                                       \
    QColor Name() const { return m_colors[qcc##Name]; }                 \
    void Name##Set(const QColor &value) { ColorSet(qcc##Name, value); }

// The calendar's colour set. Every assignment fires `OnChange`, also when the colour is unchanged.
class TQtCalendarColors : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QColor BackColor READ BackColor WRITE BackColorSet)
    Q_PROPERTY(QColor TextColor READ TextColor WRITE TextColorSet)
    Q_PROPERTY(QColor TitleBackColor READ TitleBackColor WRITE TitleBackColorSet)
    Q_PROPERTY(QColor TitleTextColor READ TitleTextColor WRITE TitleTextColorSet)
    Q_PROPERTY(QColor MonthBackColor READ MonthBackColor WRITE MonthBackColorSet)
    Q_PROPERTY(QColor TrailingTextColor READ TrailingTextColor WRITE TrailingTextColorSet)
    Q_PROPERTY(QColor TodaysColor READ TodaysColor WRITE TodaysColorSet)
    Q_PROPERTY(QColor TodaysBorderColor READ TodaysBorderColor WRITE TodaysBorderColorSet)
    Q_PROPERTY(QColor TodaysTextColor READ TodaysTextColor WRITE TodaysTextColorSet)
    Q_PROPERTY(QColor SelectedBorderColor READ SelectedBorderColor WRITE SelectedBorderColorSet)
    Q_PROPERTY(QColor SelectedColor READ SelectedColor WRITE SelectedColorSet)
    Q_PROPERTY(QColor SelectedTextColor READ SelectedTextColor WRITE SelectedTextColorSet)
    Q_PROPERTY(QColor FlyByColor READ FlyByColor WRITE FlyByColorSet)
    Q_PROPERTY(QColor Enabled_TextColor READ Enabled_TextColor WRITE Enabled_TextColorSet)
    Q_PROPERTY(QColor Enabled_TrailingTextColor READ Enabled_TrailingTextColor WRITE Enabled_TrailingTextColorSet)
    Q_PROPERTY(QColor Enabled_TodaysColor READ Enabled_TodaysColor WRITE Enabled_TodaysColorSet)
    Q_PROPERTY(QColor Enabled_TodaysBorderColor READ Enabled_TodaysBorderColor WRITE Enabled_TodaysBorderColorSet)
    Q_PROPERTY(QColor Enabled_TodaysTextColor READ Enabled_TodaysTextColor WRITE Enabled_TodaysTextColorSet)
    Q_PROPERTY(QColor Enabled_SelectedBorderColor READ Enabled_SelectedBorderColor WRITE Enabled_SelectedBorderColorSet)
    Q_PROPERTY(QColor Enabled_SelectedColor READ Enabled_SelectedColor WRITE Enabled_SelectedColorSet)
    Q_PROPERTY(QColor Enabled_SelectedTextColor READ Enabled_SelectedTextColor WRITE Enabled_SelectedTextColorSet)

public:
    static constexpr int Count = qccEnabled_SelectedTextColor + 1;
    using TChangeEvent = std::function<void(TQtCalendarColors *sender, TQtCalendarColor color)>;

    explicit TQtCalendarColors(QObject *parent = nullptr);

    QColor Color(TQtCalendarColor color) const { return m_colors[color]; }
    void ColorSet(TQtCalendarColor color, const QColor &value);
    // Copies all colours from another colour set; anything else (or null) raises EConvertError
    // "<its class> kann nicht zu  TQtCalendarColors zugewiesen werden".
    void Assign(const QObject *source);

    void OnChangeSet(TChangeEvent handler) { m_onChange = std::move(handler); }

    KIVO_CALENDAR_COLOR(BackColor)
    KIVO_CALENDAR_COLOR(TextColor)
    KIVO_CALENDAR_COLOR(TitleBackColor)
    KIVO_CALENDAR_COLOR(TitleTextColor)
    KIVO_CALENDAR_COLOR(MonthBackColor)
    KIVO_CALENDAR_COLOR(TrailingTextColor)
    KIVO_CALENDAR_COLOR(TodaysColor)
    KIVO_CALENDAR_COLOR(TodaysBorderColor)
    KIVO_CALENDAR_COLOR(TodaysTextColor)
    KIVO_CALENDAR_COLOR(SelectedBorderColor)
    KIVO_CALENDAR_COLOR(SelectedColor)
    KIVO_CALENDAR_COLOR(SelectedTextColor)
    KIVO_CALENDAR_COLOR(FlyByColor)
    KIVO_CALENDAR_COLOR(Enabled_TextColor)
    KIVO_CALENDAR_COLOR(Enabled_TrailingTextColor)
    KIVO_CALENDAR_COLOR(Enabled_TodaysColor)
    KIVO_CALENDAR_COLOR(Enabled_TodaysBorderColor)
    KIVO_CALENDAR_COLOR(Enabled_TodaysTextColor)
    KIVO_CALENDAR_COLOR(Enabled_SelectedBorderColor)
    KIVO_CALENDAR_COLOR(Enabled_SelectedColor)
    KIVO_CALENDAR_COLOR(Enabled_SelectedTextColor)

private:
    std::array<QColor, Count> m_colors;
    TChangeEvent m_onChange;
};

#undef KIVO_CALENDAR_COLOR

// Column widths and row heights of the grid, cells separated by grid lines of lineWidth pixels.
struct TCalendarLayout
{
    QList<int> colWidths;
    QList<int> rowHeights;
    int lineWidth = 0;

    // Sizes for a grid of the given client size: 7 rows of days (row 0 the day names), with week
    // numbers 8 columns whose first takes what the others leave; or 4 columns of months under a
    // caption row of the day rows' height.
    static TCalendarLayout Calc(QSize size, int lineWidth, TCalendarView view, bool weekNumbers);

    QRect CellRect(int col, int row) const;
    // The cell under a point; (-1, -1) outside every cell.
    QPoint CellAt(QPoint point) const;
};

// Colours and style of one cell, as the calendar paints it.
struct TCalendarCellPaint
{
    QColor background;
    QColor border;
    QColor cellFrame;
    QColor text;
    bool enabledStyle = false; // the style of `FontDaysEnabled` instead of the calendar font's
    bool fixed = false;
};

// What the widgets of a calendar do when its model changes. The model calls them before it fires
// its own events, so handlers see the widgets up to date.
class IQtCalendarWidgets
{
public:
    // The title text (`TQtCalendarModel::Title`) changed.
    virtual void TitleRefresh() = 0;
    // Cells changed: paint the grid now, or at the next paint.
    virtual void GridRefresh(bool now) = 0;
    // The view or the options changed: apply the options' effects, lay out and repaint.
    virtual void LayoutRefresh() = 0;

protected:
    ~IQtCalendarWidgets() = default;
};

class TQtCalendarModel
{
public:
    using TNotifyEvent = std::function<void(TQtCalendarModel *sender)>;
    using TMonthInfoGetEvent = std::function<void(TQtCalendarModel *sender, int year, int month,
                                                  TMonthInfo_MonthType monthType, bool &canChange)>;
    using TYearInfoGetEvent = std::function<void(TQtCalendarModel *sender, int year, bool &canChange)>;
    using TSelectDisabledAttemptEvent = std::function<void(TQtCalendarModel *sender, TDatePart datePart, int value)>;
    // Today's date, for the initial date and the today cell.
    using TClock = std::function<QDate()>;

    // The grid's options before the calendar sets its own (`OptionsAll`).
    static constexpr TCalendarOptions OptionsDefault{coAllowViewChange | coPerformTrailingDay | coShowTrailingDays |
                                                     coShowHorzLines | coAcceptHoliday | coShowFocusRect |
                                                     coShowCellFrames | coShowWeekNumbers};
    static constexpr TCalendarOptions OptionsAll = TCalendarOptions::fromInt(0xFFF);

    // Today, the year view, `OptionsDefault`, the week starting on Monday, nothing enabled.
    TQtCalendarModel();

    TQtCalendarModel(const TQtCalendarModel &) = delete;
    TQtCalendarModel &operator=(const TQtCalendarModel &) = delete;

    // The widgets that show the model (borrowed; null for none).
    void WidgetsSet(IQtCalendarWidgets *widgets) { m_widgets = widgets; }

    // --- date ---
    QDate Date() const { return m_date; }
    // Stores a valid date (an invalid one is ignored) and fires the change, also when the date is
    // the same.
    void DateSet(const QDate &date);
    int Year() const { return m_date.year(); }
    int Month() const { return m_date.month(); }
    int Day() const { return m_date.day(); }
    // Values below 1 and unchanged values are ignored, months above 12 and days above the month's
    // length too. A day that the new year or month does not have becomes that month's last day.
    void YearSet(int year);
    void MonthSet(int month);
    void DaySet(int day);
    // Week number of the date (see `WeekNumberOf`).
    int WeekNumber() const { return WeekNumberOf(m_date); }
    // Weeks start on Monday; week 1 holds the year's first Thursday (0 for an invalid date).
    static int WeekNumberOf(const QDate &date);
    static int MonthLength(int year, int month);

    // --- view, options and texts ---
    TCalendarView CalendarView() const { return m_view; }
    // A change relayouts the grid, then asks for the shown year's or month's information, then
    // refreshes the title and fires `OnViewChange`.
    void CalendarViewSet(TCalendarView view);
    TCalendarOptions Options() const { return m_options; }
    void OptionsSet(TCalendarOptions options);
    TDayOfWeek StartOfWeek() const { return m_startOfWeek; }
    void StartOfWeekSet(TDayOfWeek day);
    // Caption of the year view's top row.
    const QString &Caption4Year() const { return m_caption4Year; }
    void Caption4YearSet(const QString &caption);
    // The year (year view), or the locale's month name, a blank and the year (month view).
    QString Title() const;

    // --- enabled days and months ---
    bool UseDaysEnabled() const { return m_useDaysEnabled; }
    void UseDaysEnabledSet(bool value);
    bool SelectOnlyEnabled() const { return m_selectOnlyEnabled; }
    void SelectOnlyEnabledSet(bool value);
    // Replaces that month type's days; numbers outside 0..31 are ignored.
    void EnabledDaysSet(const QList<int> &days, TMonthInfo_MonthType monthType);
    void EnabledDaysClear(TMonthInfo_MonthType monthType);
    bool DayEnabled(int day, TMonthInfo_MonthType monthType) const;
    // Replaces the enabled months. More than 12 entries raise EEnabledDates "Max month count is
    // 12, passed - <count>" and change nothing; an entry outside 1..12 raises EEnabledDates "Value
    // must be between 1 and 12, passed - <value>", the entries before it being set.
    void EnabledMonthsSet(const QList<int> &months);
    bool MonthEnabled(int month) const;

    // --- navigation ---
    // Moves by months (only the sign counts) keeping the day where the month has it, else taking
    // the month's last day; asks for the new month's information without heeding the answer.
    void MonthShift(int delta);
    void MonthPrev() { MonthShift(-1); }
    void MonthNext() { MonthShift(1); }
    // 29 February becomes 28 February of the other year.
    void YearPrev() { YearShift(-1); }
    void YearNext() { YearShift(1); }
    // The previous and next buttons: a year (after asking for its information) in the year view, a
    // month in the month view.
    void NavigatePrev() { Navigate(-1); }
    void NavigateNext() { Navigate(1); }
    // The title button: toggles the view when `coAllowViewChange` is on.
    void ViewToggle();

    // --- grid cells (column, row); row 0 and, with week numbers in the month view, column 0 are fixed ---
    int ColCount() const;
    int RowCount() const;
    int FixedCols() const;
    int FixedRows() const { return 1; }
    bool CellValid(int col, int row) const;
    bool CellFixed(int col, int row) const;
    // The first day's offset o: the day number of a month-view cell is its day column + o + 7 ×
    // (row − 1), with one row more when o = 1 (a month that begins in the first column is preceded
    // by a full row of the month before).
    int Offset() const;
    TTypeOfCell CellType(int col, int row) const;
    // Day number of a month-view day or trailing cell (below 1 or above the month's length for the
    // neighbouring months).
    int CellDayNumber(int col, int row) const;
    // Date of a month-view day or trailing cell, else an invalid date.
    QDate CellDate(int col, int row) const;
    // The month-view cell that shows a date, or in the year view the cell of its month, when the
    // shown month or year holds it; else (-1, -1).
    QPoint DateToCell(const QDate &date) const;
    // The selected cell: the cell of the date.
    QPoint Cursor() const { return DateToCell(m_date); }
    QString CellText(int col, int row) const;
    // The month of a year-view cell: (row − 1) × 4 + column + 1. Raises Exception
    // "CellToMonthIndex" outside the year view.
    int CellToMonthIndex(int col, int row) const;
    // Text of a month cell: the long name when it has fewer than 5 characters, else the short name
    // ending in ".".
    static QString MonthCellTextGet(const QString &longName, const QString &shortName);
    // Whether a cell may be selected: it has text and, with `UseDaysEnabled` and
    // `SelectOnlyEnabled`, its day or month is enabled.
    bool CellSelectable(int col, int row) const;
    // `CellSelectable`; a cell refused only for being disabled fires `OnSelectDisabledAttempt`
    // with its day (`dpDay`) or month (`dpMonth`).
    bool SelectCell(int col, int row);
    TCalendarCellPaint CellPaintGet(int col, int row, const TQtCalendarColors &colors) const;

    // --- mouse and keys on the grid ---
    // A press on a cell: when it may be selected, the month (year view) or the day of the cell's
    // number (month view) is taken.
    void CellClick(int col, int row);
    // In the year view with `coAllowViewChange`: opens the month of a selectable month cell; the
    // next mouse-up is then ignored.
    void CellDoubleClick(int col, int row);
    // A left mouse-up: on a trailing cell with `coShowTrailingDays` and `coPerformTrailingDay`, the
    // date becomes the cell's date (when the cell may be selected).
    void CellMouseUp(int col, int row);
    // Left/Right (or the keypad's minus and plus) without Shift step a day (month view) or a month
    // (year view); the arrows (Left/Right with Shift), Home, End, Page Up and Page Down move the
    // selection over the cells as a grid does. Answers whether the key was used.
    bool KeyPress(int key, Qt::KeyboardModifiers modifiers);

    // --- information queries (only with `UseDaysEnabled`; otherwise they answer false) ---
    // `OnMonthInfoGet` with can-change false; when it stays false, a disabled attempt on the month.
    bool MonthInfoQuery(int year, int month, TMonthInfo_MonthType monthType);
    // `OnYearInfoGet`; when the answer is false, a disabled attempt on the year.
    bool YearInfoQuery(int year);
    // Fires `OnSelectDisabledAttempt` when `UseDaysEnabled` and `SelectOnlyEnabled` are both on.
    void SelectDisabledAttemptFire(TDatePart datePart, int value);

    // --- events ---
    // Any change of the date: after the title is refreshed.
    void OnChangeSet(TNotifyEvent handler) { m_onChange = std::move(handler); }
    // A view change: after the information query and the title.
    void OnViewChangeSet(TNotifyEvent handler) { m_onViewChange = std::move(handler); }
    void OnMonthInfoGetSet(TMonthInfoGetEvent handler) { m_onMonthInfoGet = std::move(handler); }
    void OnYearInfoGetSet(TYearInfoGetEvent handler) { m_onYearInfoGet = std::move(handler); }
    void OnSelectDisabledAttemptSet(TSelectDisabledAttemptEvent handler)
    {
        m_onSelectDisabledAttempt = std::move(handler);
    }

    QDate Today() const;
    // For tests: replaces the system clock (null restores it).
    void ClockSet(TClock clock) { m_clock = std::move(clock); }

private:
    // Remembers the shown month, refreshes the title and fires `OnChange`.
    void Changed();
    void ViewChanged();
    void GridRefresh(bool now);
    void YearShift(int delta);
    void Navigate(int delta);
    // The date with another year or month, the day lowered to that month's length.
    static QDate DateClamped(int year, int month, int day);
    // Whether a cell's day or month is in its enabled set (trailing cells: the neighbouring
    // month's set).
    bool CellEnabled(int col, int row) const;
    int DayColumn(int col) const;
    quint32 &DaySetOf(TMonthInfo_MonthType monthType);

    QDate m_date;
    int m_shownYear = 0;
    int m_shownMonth = 0;
    TCalendarView m_view = cvYearView;
    TCalendarOptions m_options = OptionsDefault;
    TDayOfWeek m_startOfWeek = TDayOfWeek::Monday;
    QString m_caption4Year;
    bool m_useDaysEnabled = false;
    bool m_selectOnlyEnabled = false;
    std::array<quint32, 3> m_enabledDays{}; // bit d: day d, indexed by TMonthInfo_MonthType
    quint16 m_enabledMonths = 0;            // bit m: month m
    bool m_mouseUpIgnore = false;
    IQtCalendarWidgets *m_widgets = nullptr;
    TNotifyEvent m_onChange;
    TNotifyEvent m_onViewChange;
    TMonthInfoGetEvent m_onMonthInfoGet;
    TYearInfoGetEvent m_onYearInfoGet;
    TSelectDisabledAttemptEvent m_onSelectDisabledAttempt;
    TClock m_clock;
};
