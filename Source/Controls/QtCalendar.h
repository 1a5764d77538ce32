#pragma once

// The program's own month-and-year calendar: a panel with a title row (previous button, title
// button, next button) over a painted grid of days or months. The footage browser shows on it which
// days and months hold footage and lets the user pick a day. The logic, the operations and the
// events (OnChange, OnViewChange, OnMonthInfoGet, OnYearInfoGet, OnSelectDisabledAttempt) are its
// model's (`Model()`, QtCalendarModel); these widgets paint it and feed it mouse and keys.
// Main thread only. The calendar owns its model, colours and child widgets; it trusts no outside
// input (dates and enabled days come through the model).

#include "Source/Controls/QtCalendarModel.h"

#include <QFont>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QPainter;
class TCalendarGrid;

// A flat caption button of the title row: shows its fly-by colour while the mouse is over it and,
// with `AllowTimer`, clicks again every 100 ms after being held for 400 ms. A click comes on the
// left mouse-up inside it and from every repeat; a button whose own `Enabled` is off does none.
class TCalendarButton : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QColor FlyByColor READ FlyByColor WRITE FlyByColorSet)
    Q_PROPERTY(bool Enabled READ Enabled WRITE EnabledSet)
    Q_PROPERTY(bool AllowTimer READ AllowTimer WRITE AllowTimerSet)

public:
    static constexpr int RepeatDelay = 400;
    static constexpr int RepeatInterval = 100;

    explicit TCalendarButton(QWidget *parent = nullptr);

    QColor FlyByColor() const { return m_flyByColor; }
    void FlyByColorSet(const QColor &color);
    bool Enabled() const { return m_enabled; }
    void EnabledSet(bool enabled);
    bool AllowTimer() const { return m_allowTimer; }
    void AllowTimerSet(bool allow) { m_allowTimer = allow; }
    // The control a press focuses (borrowed; it outlives the button).
    void FocusControlSet(QWidget *control) { m_focusControl = control; }
    // The text colour when the mouse is not over the button.
    void TextColorSet(const QColor &color);
    // Runs while the button is held: RepeatDelay to the first repeated click, then RepeatInterval.
    const QTimer &RepeatTimer() const { return m_repeatTimer; }

signals:
    void clicked();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void RepeatTick();
    void RepeatStop();
    void TextColorShow(const QColor &color);

    QColor m_flyByColor{255, 0, 0};
    bool m_enabled = true;
    bool m_allowTimer = true;
    bool m_pressed = false;
    bool m_flyBy = false;
    QColor m_textColor;
    QWidget *m_focusControl = nullptr;
    QTimer m_repeatTimer;
};

// How a cell is drawn: selected (the cursor cell), focused (the selected cell of a focused grid),
// fixed (day names, week numbers, the year view's caption row).
enum TGridDrawStateFlag { gdSelected = 0x1, gdFocused = 0x2, gdFixed = 0x4 };
Q_DECLARE_FLAGS(TGridDrawState, TGridDrawStateFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridDrawState)

class TQtCalendar;

// The calendar's grid: lays out and paints the model's cells, and hands mouse and keys to the
// model. Its owner must be a TQtCalendar.
class TCalendarGrid : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int Day READ Day WRITE DaySet)
    Q_PROPERTY(int Month READ Month WRITE MonthSet)
    Q_PROPERTY(int Year READ Year WRITE YearSet)
    Q_PROPERTY(QString Caption4Year READ Caption4Year WRITE Caption4YearSet)
    Q_PROPERTY(QtCalendarTypes::TDayOfWeek StartOfWeek READ StartOfWeek WRITE StartOfWeekSet)
    Q_PROPERTY(QtCalendarTypes::TCalendarOptions CalOptions READ CalOptions WRITE CalOptionsSet)
    Q_PROPERTY(int WeekNumber READ WeekNumber)
    Q_PROPERTY(QtCalendarTypes::TCalendarView CalendarView READ CalendarView WRITE CalendarViewSet)

public:
    // Draws one cell in place of the plain centred text.
    using TDrawCalendarCellEvent =
        std::function<void(TCalendarGrid *sender, QPainter &painter, const QString &text, int col, int row,
                           const QRect &rect, TGridDrawState state, TTypeOfCell cellType)>;

    static constexpr int GridLineWidth = 0;

    // Raises EConvertError "Owner must be TQtCalendar component." for any other owner.
    explicit TCalendarGrid(QObject *owner);

    int Day() const { return m_model.Day(); }
    void DaySet(int day) { m_model.DaySet(day); }
    int Month() const { return m_model.Month(); }
    void MonthSet(int month) { m_model.MonthSet(month); }
    int Year() const { return m_model.Year(); }
    void YearSet(int year) { m_model.YearSet(year); }
    QString Caption4Year() const { return m_model.Caption4Year(); }
    void Caption4YearSet(const QString &caption) { m_model.Caption4YearSet(caption); }
    TDayOfWeek StartOfWeek() const { return m_model.StartOfWeek(); }
    void StartOfWeekSet(TDayOfWeek day) { m_model.StartOfWeekSet(day); }
    TCalendarOptions CalOptions() const { return m_model.Options(); }
    void CalOptionsSet(TCalendarOptions options) { m_model.OptionsSet(options); }
    int WeekNumber() const { return m_model.WeekNumber(); }
    TCalendarView CalendarView() const { return m_model.CalendarView(); }
    void CalendarViewSet(TCalendarView view) { m_model.CalendarViewSet(view); }

    // Fixed cells' colour, the year caption's background and the horizontal lines.
    QColor FixedColor() const { return m_fixedColor; }
    void FixedColorSet(const QColor &color);
    void OnDrawCalendarCellSet(TDrawCalendarCellEvent handler) { m_onDrawCalendarCell = std::move(handler); }

    // Sizes of the cells for the current size, view and options.
    const TCalendarLayout &Layout() const { return m_layout; }
    void LayoutUpdate();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    static TQtCalendar *OwnerCheck(QObject *owner);

    TQtCalendarModel &m_model;
    TCalendarLayout m_layout;
    QColor m_fixedColor{128, 128, 128};
    TDrawCalendarCellEvent m_onDrawCalendarCell;
};

// The calendar panel, 158 × 170 pixels by default.
class TQtCalendar : public QWidget, private IQtCalendarWidgets
{
    Q_OBJECT
    Q_PROPERTY(QString Caption4Year READ Caption4Year WRITE Caption4YearSet)
    Q_PROPERTY(QFont FontDaysEnabled READ FontDaysEnabled WRITE FontDaysEnabledSet)
    Q_PROPERTY(QtCalendarTypes::TDayOfWeek StartOfWeek READ StartOfWeek WRITE StartOfWeekSet)
    Q_PROPERTY(int Day READ Day WRITE DaySet)
    Q_PROPERTY(int Month READ Month WRITE MonthSet)
    Q_PROPERTY(int Year READ Year WRITE YearSet)
    Q_PROPERTY(TQtCalendarColors *Colors READ Colors WRITE ColorsSet)
    Q_PROPERTY(QtCalendarTypes::TCalendarView ViewStyle READ ViewStyle WRITE ViewStyleSet)
    Q_PROPERTY(QtCalendarTypes::TCalendarOptions Options READ Options WRITE OptionsSet)
    Q_PROPERTY(bool SelectOnlyEnabled READ SelectOnlyEnabled WRITE SelectOnlyEnabledSet)
    Q_PROPERTY(bool UseDaysEnabled READ UseDaysEnabled WRITE UseDaysEnabledSet)

public:
    static constexpr int BorderWidth = 8;
    static constexpr int TitleHeight = 15;
    static constexpr int FrameInset = 3;

    // All options on, `Caption4Year` "Monat auswählen", the default colours applied.
    explicit TQtCalendar(QWidget *parent = nullptr);
    ~TQtCalendar() override;

    TQtCalendarModel &Model() { return m_model; }
    const TQtCalendarModel &Model() const { return m_model; }

    QString Caption4Year() const { return m_model.Caption4Year(); }
    void Caption4YearSet(const QString &caption) { m_model.Caption4YearSet(caption); }
    QFont FontDaysEnabled() const { return m_fontDaysEnabled; }
    void FontDaysEnabledSet(const QFont &font);
    TDayOfWeek StartOfWeek() const { return m_model.StartOfWeek(); }
    void StartOfWeekSet(TDayOfWeek day) { m_model.StartOfWeekSet(day); }
    int Day() const { return m_model.Day(); }
    void DaySet(int day) { m_model.DaySet(day); }
    int Month() const { return m_model.Month(); }
    void MonthSet(int month) { m_model.MonthSet(month); }
    int Year() const { return m_model.Year(); }
    void YearSet(int year) { m_model.YearSet(year); }
    TQtCalendarColors *Colors() { return &m_colors; }
    // Copies the colours (TQtCalendarColors::Assign).
    void ColorsSet(TQtCalendarColors *colors) { m_colors.Assign(colors); }
    TCalendarView ViewStyle() const { return m_model.CalendarView(); }
    void ViewStyleSet(TCalendarView view) { m_model.CalendarViewSet(view); }
    TCalendarOptions Options() const { return m_model.Options(); }
    void OptionsSet(TCalendarOptions options) { m_model.OptionsSet(options); }
    bool SelectOnlyEnabled() const { return m_model.SelectOnlyEnabled(); }
    void SelectOnlyEnabledSet(bool value) { m_model.SelectOnlyEnabledSet(value); }
    bool UseDaysEnabled() const { return m_model.UseDaysEnabled(); }
    void UseDaysEnabledSet(bool value) { m_model.UseDaysEnabledSet(value); }

    TCalendarGrid *Grid() const { return m_grid.get(); }
    QWidget *TitlePanel() const { return m_titlePanel.get(); }
    TCalendarButton *PrevButton() const { return m_btnPrev; }
    TCalendarButton *TitleButton() const { return m_btnTitle; }
    TCalendarButton *NextButton() const { return m_btnNext; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void TitleRefresh() override;
    void GridRefresh(bool now) override;
    void LayoutRefresh() override;

    void ColorChange(TQtCalendarColor color);
    void ChildrenPlace();
    // The calendar's handler of the grid's cell drawing.
    void CellDraw(QPainter &painter, const QString &text, int col, int row, const QRect &rect, TGridDrawState state);

    TQtCalendarModel m_model;
    TQtCalendarColors m_colors;
    QFont m_fontDaysEnabled;
    // Children, freed before the model they show; the buttons (which focus the grid) first.
    std::unique_ptr<TCalendarGrid> m_grid;
    std::unique_ptr<QWidget> m_titlePanel;
    TCalendarButton *m_btnPrev = nullptr;  // owned by the title panel
    TCalendarButton *m_btnTitle = nullptr; // owned by the title panel
    TCalendarButton *m_btnNext = nullptr;  // owned by the title panel
};
