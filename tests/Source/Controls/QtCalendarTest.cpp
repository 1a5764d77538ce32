/*
 * Tests the calendar widget by driving it the way a user does: synthetic mouse, enter, leave and
 * key events are sent straight to its child widgets. The checks then read back the model date, the
 * title text, geometry, palettes and grabbed pixels. Most tests build a ShownCalendar, which pins
 * "today" and the selected date before anything is shown, so that cell positions and titles are
 * the same on every run. The helpers in the anonymous namespace turn a date into a grid-local
 * point and a point into a press/release pair.
 */
#include "Source/Controls/QtCalendar.h"

#include "Source/Footage/SV_CatalogueCommon.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestHelpers.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

QDate D(int year, int month, int day)
{
    return QDate(year, month, day);
}

// Sends one mouse event synchronously through the application, so any handler has run by the time
// this returns. A release reports no held buttons, because Qt gives the button state after the
// event. The global position is mapped from the widget-local point.
void Mouse(QWidget *widget, QEvent::Type type, QPoint position, Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(position), QPointF(widget->mapToGlobal(position)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// A click is a press followed by a release at the same point. Widgets that act on release, such as
// the title button, see exactly one action.
void Click(QWidget *widget, QPoint position)
{
    Mouse(widget, QEvent::MouseButtonPress, position);
    Mouse(widget, QEvent::MouseButtonRelease, position);
}

// Fly-by and title colours are checked through the WindowText role of the widget's palette.
QColor TextColorOf(const QWidget *widget)
{
    return widget->palette().color(QPalette::WindowText);
}

// A shown calendar in the month view of March 2009, "today" being the 12th.
struct ShownCalendar
{
    TQtCalendar calendar;

    // The clock is set before the date and the view, so "today" is fixed before anything is laid
    // out or painted.
    ShownCalendar()
    {
        calendar.Model().ClockSet([] { return D(2009, 3, 12); });
        calendar.Model().DateSet(D(2009, 3, 10));
        calendar.ViewStyleSet(cvMonthView);
        calendar.show();
    }

    // Maps a date to its column and row in the model, then to the centre of that cell in the grid
    // layout. The result is in grid-local coordinates, which is what a click on the grid expects.
    QPoint CellCentre(QDate date) const
    {
        const QPoint cell = calendar.Model().DateToCell(date);
        return calendar.Grid()->Layout().CellRect(cell.x(), cell.y()).center();
    }
};

} // namespace

TEST(TQtCalendar, StartsWithItsDesignedDefaults)
{
    TQtCalendar calendar;
    EXPECT_STREQ(calendar.metaObject()->className(), "TQtCalendar");
    EXPECT_STREQ(calendar.Grid()->metaObject()->className(), "TCalendarGrid");
    EXPECT_STREQ(calendar.TitleButton()->metaObject()->className(), "TCalendarButton");

    // Worked geometry: the grid's width is 158 less two 8-pixel borders, which gives 142. It
    // starts at 8 + 15 = 23 under the title row, and its height is 170 - 23 - 8 = 139.
    EXPECT_EQ(calendar.size(), QSize(158, 170));
    EXPECT_EQ(calendar.Options(), TQtCalendarModel::OptionsAll);
    EXPECT_EQ(calendar.ViewStyle(), cvYearView);
    EXPECT_EQ(calendar.Caption4Year(), QStringLiteral("Monat auswählen"));
    EXPECT_EQ(calendar.StartOfWeek(), TDayOfWeek::Monday);
    EXPECT_EQ(calendar.TitleButton()->text(), QString::number(calendar.Year()));
    EXPECT_EQ(calendar.PrevButton()->text(), QStringLiteral("←"));
    EXPECT_EQ(calendar.NextButton()->text(), QStringLiteral("→"));
    EXPECT_TRUE(calendar.PrevButton()->AllowTimer());
    EXPECT_TRUE(calendar.NextButton()->AllowTimer());
    EXPECT_FALSE(calendar.TitleButton()->AllowTimer());

    // The title row over the grid, inside the 8-pixel border.
    EXPECT_EQ(calendar.TitlePanel()->geometry(), QRect(8, 8, 142, 15));
    EXPECT_EQ(calendar.Grid()->geometry(), QRect(8, 23, 142, 139));
    EXPECT_EQ(calendar.PrevButton()->geometry().left(), 0);
    EXPECT_EQ(calendar.NextButton()->geometry().right(), 141);
    EXPECT_EQ(calendar.TitleButton()->geometry().left(), calendar.PrevButton()->geometry().right() + 1);
    EXPECT_EQ(calendar.TitleButton()->geometry().right(), calendar.NextButton()->geometry().left() - 1);

    // The default colours act on the controls.
    const TQtCalendarColors defaults;
    EXPECT_EQ(calendar.palette().color(QPalette::Window), defaults.BackColor());
    EXPECT_EQ(calendar.Grid()->FixedColor(), defaults.TitleBackColor());
    for (const TCalendarButton *button : {calendar.PrevButton(), calendar.TitleButton(), calendar.NextButton()}) {
        EXPECT_EQ(button->FlyByColor(), defaults.FlyByColor());
        EXPECT_EQ(TextColorOf(button), defaults.TitleTextColor());
    }

    // The options are published by name.
    const QMetaProperty options =
        calendar.metaObject()->property(calendar.metaObject()->indexOfProperty("Options"));
    ASSERT_TRUE(options.isFlagType());
    // valueToKeys spells out the default flags in declaration order, joined by "|".
    EXPECT_EQ(QString::fromLatin1(options.enumerator().valueToKeys(TQtCalendarModel::OptionsDefault.toInt())),
              QStringLiteral("coAllowViewChange|coPerformTrailingDay|coShowTrailingDays|coShowHorzLines|"
                             "coAcceptHoliday|coShowFocusRect|coShowCellFrames|coShowWeekNumbers"));
    // The string properties are set by key name, which only works because the enums are registered
    // with the meta-object system.
    EXPECT_TRUE(calendar.setProperty("ViewStyle", QStringLiteral("cvMonthView")));
    EXPECT_EQ(calendar.ViewStyle(), cvMonthView);
    EXPECT_TRUE(calendar.setProperty("StartOfWeek", QStringLiteral("Sunday")));
    // StartOfWeek set on the calendar is checked on the grid's own property, so the value must be
    // passed down to the grid.
    EXPECT_EQ(calendar.Grid()->property("StartOfWeek").value<TDayOfWeek>(), TDayOfWeek::Sunday);
}

TEST(TCalendarGrid, OwnerMustBeACalendar)
{
    QWidget panel;
    // A parent that is not a calendar is refused with a message. A null parent is refused as a
    // conversion error.
    EXPECT_EQ(ErrorOf([&] { TCalendarGrid grid(&panel); }), QStringLiteral("Owner must be TQtCalendar component."));
    EXPECT_THROW(TCalendarGrid grid(nullptr), EConvertError);
    // The failed constructions leave no child behind on the panel.
    EXPECT_TRUE(panel.children().isEmpty());
}

TEST(TQtCalendar, ColoursActOnTheControls)
{
    TQtCalendar calendar;
    calendar.Colors()->BackColorSet(QColor(1, 2, 3));
    calendar.Colors()->TitleBackColorSet(QColor(4, 5, 6));
    calendar.Colors()->FlyByColorSet(QColor(7, 8, 9));
    EXPECT_EQ(calendar.palette().color(QPalette::Window), QColor(1, 2, 3));
    EXPECT_EQ(calendar.Grid()->palette().color(QPalette::Window), QColor(1, 2, 3));
    EXPECT_EQ(calendar.Grid()->FixedColor(), QColor(4, 5, 6));
    for (const TCalendarButton *button : {calendar.PrevButton(), calendar.TitleButton(), calendar.NextButton()})
        EXPECT_EQ(button->FlyByColor(), QColor(7, 8, 9));

    // ColorsSet takes the values of another colours object, so the controls fall back to that
    // object's defaults.
    TQtCalendarColors colors;
    calendar.ColorsSet(&colors);
    EXPECT_EQ(calendar.Grid()->FixedColor(), colors.TitleBackColor());
    EXPECT_EQ(calendar.palette().color(QPalette::Window), colors.BackColor());
}

TEST(TQtCalendar, OptionsShowAndHideTheTitleRowAndItsButtons)
{
    TQtCalendar calendar;
    calendar.OptionsSet(TQtCalendarModel::OptionsAll & ~TCalendarOptions(coShowNavButtons));
    EXPECT_TRUE(calendar.PrevButton()->isHidden());
    EXPECT_TRUE(calendar.NextButton()->isHidden());
    // With the navigation buttons hidden, the title button spans the whole 142-pixel title panel.
    EXPECT_EQ(calendar.TitleButton()->geometry(), QRect(0, 0, 142, 15));

    calendar.OptionsSet(TQtCalendarModel::OptionsAll & ~TCalendarOptions(coShowTitle));
    EXPECT_TRUE(calendar.TitlePanel()->isHidden());
    EXPECT_FALSE(calendar.PrevButton()->isHidden());
    // With no title row, the grid moves up to the border at y = 8 and gains its 15 pixels: 170 -
    // 16 = 154.
    EXPECT_EQ(calendar.Grid()->geometry(), QRect(8, 8, 142, 154));

    calendar.OptionsSet(TQtCalendarModel::OptionsAll & ~TCalendarOptions(coAllowViewChange));
    EXPECT_FALSE(calendar.TitlePanel()->isHidden());
    EXPECT_FALSE(calendar.TitleButton()->Enabled());
    calendar.show();
    // The title button is disabled, so this click leaves the year view unchanged.
    Click(calendar.TitleButton(), QPoint(5, 5));
    EXPECT_EQ(calendar.ViewStyle(), cvYearView);

    calendar.OptionsSet(TQtCalendarModel::OptionsAll);
    EXPECT_TRUE(calendar.TitleButton()->Enabled());
    Click(calendar.TitleButton(), QPoint(5, 5));
    EXPECT_EQ(calendar.ViewStyle(), cvMonthView);
    EXPECT_EQ(calendar.Grid()->Layout().colWidths.size(), 8);
    calendar.OptionsSet(TQtCalendarModel::OptionsAll & ~TCalendarOptions(coShowWeekNumbers));
    // Without the week-number column, the month view has seven day columns of 20 pixels each, 140
    // in all.
    EXPECT_EQ(calendar.Grid()->Layout().colWidths, QList<int>(7, 20));
}

TEST(TQtCalendar, ButtonsNavigateByMonthOrByYear)
{
    QStringList log;
    ShownCalendar shown;
    TQtCalendar &calendar = shown.calendar;
    calendar.Model().UseDaysEnabledSet(true);
    // The year-info handler logs plain year numbers. The change handler logs the title, which has
    // already been updated when it runs.
    calendar.Model().OnYearInfoGetSet([&](TQtCalendarModel *, int year, bool &) { log << QString::number(year); });
    // Handlers see the new title.
    calendar.Model().OnChangeSet([&](TQtCalendarModel *) { log << calendar.TitleButton()->text(); });

    Click(calendar.NextButton(), QPoint(3, 5));
    Click(calendar.PrevButton(), QPoint(3, 5));
    Click(calendar.PrevButton(), QPoint(3, 5));
    Click(calendar.TitleButton(), QPoint(20, 5));
    Click(calendar.NextButton(), QPoint(3, 5));
    EXPECT_EQ(calendar.Model().Date(), D(2010, 2, 10));
    // Trace: from March 2009, next, previous and previous give April, März and Februar. The title
    // click enters the year view and logs "2009". The next step in that view moves a whole year to
    // 10 February 2010 and logs "2010" twice. Focus ends on the grid, not on the buttons that were
    // clicked.
    EXPECT_EQ(log, QStringList({"April 2009", "März 2009", "Februar 2009", "2009", "2010", "2010"}));
    EXPECT_EQ(calendar.focusWidget(), calendar.Grid());
}

TEST(TCalendarButton, HeldNavigationButtonRepeatsAfter400MsThenEvery100Ms)
{
    // The repeat timer's intervals, read as each click comes: no wall-clock gaps, which a busy
    // machine stretches and shrinks.
    struct TClick
    {
        int interval;
        bool active;
    };
    QList<TClick> clicks;
    ShownCalendar shown;
    TQtCalendar &calendar = shown.calendar;
    const QTimer &timer = calendar.NextButton()->RepeatTimer();
    // Each model change records the timer's state at that moment, so the test checks intervals
    // instead of measuring time.
    calendar.Model().OnChangeSet([&](TQtCalendarModel *) { clicks.append({timer.interval(), timer.isActive()}); });

    // The press only arms a 400 ms repeating precise timer; no month step has happened yet.
    Mouse(calendar.NextButton(), QEvent::MouseButtonPress, QPoint(3, 5));
    EXPECT_TRUE(clicks.isEmpty()) << "the press itself does not click";
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), 400);
    EXPECT_EQ(timer.timerType(), Qt::PreciseTimer);
    EXPECT_FALSE(timer.isSingleShot());
    // Waits for six timer-driven steps, giving up after 20 seconds on a stalled machine.
    ASSERT_TRUE(EventWait::Until([&] { return clicks.size() >= 6; }, 20000));
    const int held = clicks.size();
    // Each repeated click comes from the timer, which runs on at 100 ms from the first one on.
    for (int i = 0; i < held; ++i) {
        EXPECT_EQ(clicks[i].interval, 100) << i;
        EXPECT_TRUE(clicks[i].active) << i;
    }
    Mouse(calendar.NextButton(), QEvent::MouseButtonRelease, QPoint(3, 5));

    // The release clicks once more and stops the timer: the button is quiet.
    EXPECT_EQ(clicks.size(), held + 1);
    EXPECT_FALSE(clicks.last().active);
    EXPECT_FALSE(timer.isActive());
    // Each held step and the release step add a month. For example, held = 6 moves 10 March 2009
    // by seven months, to 10 October 2009.
    EXPECT_EQ(calendar.Model().Date(), D(2009, 3, 10).addMonths(held + 1));
}

TEST(TCalendarButton, TitleButtonDoesNotRepeat)
{
    int views = 0;
    ShownCalendar shown;
    TQtCalendar &calendar = shown.calendar;
    calendar.Model().OnViewChangeSet([&](TQtCalendarModel *) { ++views; });
    Mouse(calendar.TitleButton(), QEvent::MouseButtonPress, QPoint(20, 5));
    // Holding the title button for 700 ms, past the 400 ms delay, must not repeat. Only the
    // release switches the view.
    EventWait::For(700);
    EXPECT_EQ(views, 0);
    Mouse(calendar.TitleButton(), QEvent::MouseButtonRelease, QPoint(20, 5));
    EXPECT_EQ(views, 1);
}

TEST(TCalendarButton, ShowsItsFlyByColourWhileTheMouseIsOver)
{
    TQtCalendar calendar;
    TCalendarButton *button = calendar.NextButton();
    button->FlyByColorSet(QColor(0, 255, 0));
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QEvent leave(QEvent::Leave);

    QApplication::sendEvent(button, &enter);
    EXPECT_EQ(TextColorOf(button), QColor(0, 255, 0));
    QApplication::sendEvent(button, &leave);
    // Leaving restores the plain title text colour.
    EXPECT_EQ(TextColorOf(button), QColor(255, 255, 255));

    // A disabled button ignores the mouse entering, so its text keeps the plain colour.
    button->EnabledSet(false);
    QApplication::sendEvent(button, &enter);
    EXPECT_EQ(TextColorOf(button), QColor(255, 255, 255));
    // The leave event is sent so the button does not stay in the hovered state when the test ends.
    QApplication::sendEvent(button, &leave);
}

TEST(TCalendarGrid, ClicksPickDaysAndTrailingDaysMoveToTheirMonth)
{
    QList<int> refused;
    ShownCalendar shown;
    TQtCalendar &calendar = shown.calendar;
    TCalendarGrid *grid = calendar.Grid();

    Click(grid, shown.CellCentre(D(2009, 3, 19)));
    EXPECT_EQ(calendar.Model().Date(), D(2009, 3, 19));
    // 2 April is a trailing day in the March view. Clicking it selects the date and moves the view
    // to April.
    Click(grid, shown.CellCentre(D(2009, 4, 2)));
    EXPECT_EQ(calendar.Model().Date(), D(2009, 4, 2));
    EXPECT_EQ(calendar.TitleButton()->text(), QStringLiteral("April 2009"));

    // A click on a day without footage changes nothing and is reported.
    calendar.Model().OnSelectDisabledAttemptSet([&](TQtCalendarModel *, TDatePart part, int value) {
        EXPECT_EQ(part, dpDay);
        refused << value;
    });
    calendar.UseDaysEnabledSet(true);
    calendar.SelectOnlyEnabledSet(true);
    // With only the 2nd and 20th enabled and selection limited to enabled days, a click on the
    // 21st is refused. The refusal is reported as the day part with value 21.
    calendar.Model().EnabledDaysSet({2, 20}, mimtCurrent);
    Click(grid, shown.CellCentre(D(2009, 4, 21)));
    EXPECT_EQ(calendar.Model().Date(), D(2009, 4, 2));
    EXPECT_EQ(refused, QList<int>({21}));
    Click(grid, shown.CellCentre(D(2009, 4, 20)));
    EXPECT_EQ(calendar.Model().Date(), D(2009, 4, 20));

    // Keys go to the model.
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    // Key presses on the grid are passed to the model: Left moves back one day, from the 20th to
    // the 19th.
    QApplication::sendEvent(grid, &left);
    EXPECT_EQ(calendar.Model().Date(), D(2009, 4, 19));
}

TEST(TCalendarGrid, DoubleClickInTheYearViewOpensTheMonthAndIgnoresTheNextMouseUp)
{
    ShownCalendar shown;
    TQtCalendar &calendar = shown.calendar;
    TCalendarGrid *grid = calendar.Grid();
    calendar.ViewStyleSet(cvYearView);
    calendar.Model().DateSet(D(2009, 3, 15));

    // December's cell lies where the month view shows trailing days of January.
    const QPoint point = grid->Layout().CellRect(3, 3).center();
    // In the year view, a single click picks a month and keeps the day: 15 March becomes 15
    // December.
    Click(grid, point);
    EXPECT_EQ(calendar.Model().Date(), D(2009, 12, 15));
    // The double click switches to the month view of December. The same point now lies on a
    // trailing day of January.
    Mouse(grid, QEvent::MouseButtonDblClick, point);
    EXPECT_EQ(calendar.ViewStyle(), cvMonthView);
    EXPECT_EQ(calendar.TitleButton()->text(), QStringLiteral("Dezember 2009"));
    const QPoint cell = grid->Layout().CellAt(point);
    ASSERT_EQ(calendar.Model().CellType(cell.x(), cell.y()), dtTrailingDay);
    const QDate trailing = calendar.Model().CellDate(cell.x(), cell.y());

    // The release that ends the double click is swallowed, so the January day under the pointer is
    // not selected.
    Mouse(grid, QEvent::MouseButtonRelease, point);
    EXPECT_EQ(calendar.Model().Date(), D(2009, 12, 15));

    // The next click there is a click again: it moves to January.
    Click(grid, point);
    // Only after that swallowed release does a click on the trailing day select it again.
    EXPECT_EQ(calendar.Model().Date(), trailing);
    EXPECT_EQ(trailing.month(), 1);
}

TEST(TQtCalendar, PaintsTheCellsInTheirColours)
{
    ShownCalendar shown;
    TQtCalendar &calendar = shown.calendar;
    calendar.Model().UseDaysEnabledSet(true);
    calendar.Model().EnabledDaysSet({14}, mimtCurrent);
    const TQtCalendarColors defaults;
    const QImage image = calendar.grab().toImage();
    const QPoint grid = calendar.Grid()->pos();

    // Inside the cell frame, below the text, lies the cell's background.
    const auto background = [&](QDate date) {
        // Each cell is sampled 2 pixels right of and 2 pixels above its bottom-left corner, inside
        // the frame and below the text. The grid's position is added because the grab covers the
        // whole calendar.
        const QPoint cell = calendar.Model().DateToCell(date);
        const QRect rect = calendar.Grid()->Layout().CellRect(cell.x(), cell.y());
        return image.pixelColor(grid + rect.bottomLeft() + QPoint(2, -2));
    };
    // The selected day, today and a plain enabled day are painted in the selected, today's and
    // back colours.
    EXPECT_EQ(background(D(2009, 3, 10)), defaults.SelectedColor());
    EXPECT_EQ(background(D(2009, 3, 12)), defaults.TodaysColor());
    EXPECT_EQ(background(D(2009, 3, 14)), defaults.BackColor());
    // Heading cells on the title background, the frame 3 pixels in.
    EXPECT_EQ(image.pixelColor(grid + calendar.Grid()->Layout().CellRect(2, 0).topLeft() + QPoint(1, 1)),
              defaults.TitleBackColor());
    // At x = 3 the frame in the 8-pixel border shows the title background. At x = 1, outside the
    // frame, the back colour shows.
    EXPECT_EQ(image.pixelColor(QPoint(3, 80)), defaults.TitleBackColor());
    EXPECT_EQ(image.pixelColor(QPoint(1, 80)), defaults.BackColor());

    calendar.OptionsSet(TQtCalendarModel::OptionsAll & ~TCalendarOptions(coShowFrame));
    // With coShowFrame cleared, the same pixel shows the back colour.
    EXPECT_EQ(calendar.grab().toImage().pixelColor(QPoint(3, 80)), defaults.BackColor());
}
