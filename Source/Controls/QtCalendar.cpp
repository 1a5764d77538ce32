/*
 * Turns mouse, keys and resizes into calls on the panel's TQtCalendarModel and paints what the
 * model reports. TCalendarButton swaps between its fly-by and normal text colours as the mouse
 * enters and leaves. It emits clicked on a left release inside it and, while held, on its repeat
 * timer's ticks. TCalendarGrid keeps a TCalendarLayout that is recalculated on resize and on
 * layout refresh, maps mouse points to cells through it, and paints each cell from the model's
 * text, fixed flag and cursor. TQtCalendar builds these children, sends button clicks to the
 * model's navigation, routes colour changes to its palette, the grid and the buttons, and takes
 * the model's title, grid and layout refresh calls between registering with the model in its
 * constructor and detaching in its destructor.
 */
#include "Source/Controls/QtCalendar.h"

#include "Source/Footage/SV_CatalogueCommon.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

// ---------------------------------------------------------------------------------------------
// TCalendarButton

TCalendarButton::TCalendarButton(QWidget *parent) : QLabel(parent), m_textColor(palette().color(QPalette::WindowText))
{
    setAlignment(Qt::AlignVCenter);
    // A precise timer keeps the 400 ms and 100 ms repeat gaps from being coarsened.
    m_repeatTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_repeatTimer, &QTimer::timeout, this, &TCalendarButton::RepeatTick);
}

void TCalendarButton::FlyByColorSet(const QColor &color)
{
    m_flyByColor = color;
    // Only a hovered button shows the new colour now; otherwise enterEvent applies it on the next
    // entry.
    if (m_flyBy)
        TextColorShow(color);
    update();
}

void TCalendarButton::EnabledSet(bool enabled)
{
    m_enabled = enabled;
    update();
}

void TCalendarButton::TextColorSet(const QColor &color)
{
    m_textColor = color;
    // While hovered the colour is only stored, and leaveEvent shows it.
    if (!m_flyBy)
        TextColorShow(color);
}

void TCalendarButton::TextColorShow(const QColor &color)
{
    QPalette colors = palette();
    colors.setColor(QPalette::WindowText, color);
    setPalette(colors);
}

void TCalendarButton::enterEvent(QEnterEvent *event)
{
    // A disabled button never highlights, and because m_flyBy stays false its leaveEvent changes
    // nothing.
    if (m_enabled) {
        m_flyBy = true;
        TextColorShow(m_flyByColor);
    }
    QLabel::enterEvent(event);
}

void TCalendarButton::leaveEvent(QEvent *event)
{
    if (m_flyBy) {
        m_flyBy = false;
        TextColorShow(m_textColor);
    }
    // Dragging a held button off it stops the repeats; m_pressed stays set, but the release
    // outside fails the rect check below.
    RepeatStop();
    QLabel::leaveEvent(event);
}

void TCalendarButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    // The press itself emits nothing; clicks come from the release and from timer ticks.
    m_pressed = true;
    // Hands focus to the grid so the arrow keys keep working after a button is used.
    if (m_focusControl)
        m_focusControl->setFocus(Qt::MouseFocusReason);
    if (m_allowTimer && m_enabled) {
        // The first tick comes after RepeatDelay, and RepeatTick shortens the gap. Holding for 650
        // ms gives ticks at 400, 500 and 600 ms, so three clicks, and a release inside adds a
        // fourth.
        m_repeatTimer.setInterval(RepeatDelay);
        m_repeatTimer.start();
    }
}

void TCalendarButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    // Captured before clearing, so a release without a press on this button emits nothing.
    const bool pressed = m_pressed;
    m_pressed = false;
    RepeatStop();
    // Releasing after dragging off the button cancels the click.
    if (pressed && m_enabled && rect().contains(event->position().toPoint()))
        emit clicked();
}

void TCalendarButton::RepeatTick()
{
    // From the second tick on, the gap is RepeatInterval.
    m_repeatTimer.setInterval(RepeatInterval);
    if (m_pressed && m_enabled)
        emit clicked();
}

void TCalendarButton::RepeatStop()
{
    m_repeatTimer.stop();
}

// ---------------------------------------------------------------------------------------------
// TCalendarGrid

TQtCalendar *TCalendarGrid::OwnerCheck(QObject *owner)
{
    // Called twice in the constructor's initialiser list: once for the QWidget parent and once for
    // the model reference, both before the body runs.
    auto *calendar = qobject_cast<TQtCalendar *>(owner);
    if (!calendar)
        throw EConvertError(QStringLiteral("Owner must be TQtCalendar component."));
    return calendar;
}

// m_model refers to the owner's model, so the grid must not outlive its TQtCalendar.
TCalendarGrid::TCalendarGrid(QObject *owner) : QWidget(OwnerCheck(owner)), m_model(OwnerCheck(owner)->Model())
{
    // The grid needs focus to receive keys and to draw the gdFocused state.
    setFocusPolicy(Qt::StrongFocus);
    LayoutUpdate();
}

void TCalendarGrid::FixedColorSet(const QColor &color)
{
    m_fixedColor = color;
    update();
}

void TCalendarGrid::LayoutUpdate()
{
    // The week-number column is only laid out in month view.
    m_layout = TCalendarLayout::Calc(size(), GridLineWidth, m_model.CalendarView(),
                                     m_model.Options() & coShowWeekNumbers);
    update();
}

void TCalendarGrid::resizeEvent(QResizeEvent *event)
{
    LayoutUpdate();
    QWidget::resizeEvent(event);
}

void TCalendarGrid::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Clears the whole grid first, including the pixels left over below and to the right of the
    // cells.
    painter.fillRect(rect(), palette().color(QPalette::Window));

    const QPoint cursor = m_model.Cursor();
    const int cols = m_model.ColCount();
    const int rows = m_model.RowCount();
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col) {
            const QRect cell = m_layout.CellRect(col, row);
            const QString text = m_model.CellText(col, row);
            TGridDrawState state;
            if (m_model.CellFixed(col, row))
                state |= gdFixed;
            if (QPoint(col, row) == cursor) {
                state |= gdSelected;
                if (hasFocus())
                    state |= gdFocused;
            }
            // save and restore keep a handler's pen, brush and font changes from leaking into the
            // next cell or the caption.
            painter.save();
            if (m_onDrawCalendarCell)
                m_onDrawCalendarCell(this, painter, text, col, row, cell, state, m_model.CellType(col, row));
            else
                painter.drawText(cell, Qt::AlignCenter, text);
            painter.restore();
        }
    }

    // In year view row 0's cells are painted over by one caption spanning all four columns, the
    // union of cells (0,0) and (3,0).
    if (m_model.CalendarView() == cvYearView) {
        const QRect caption = m_layout.CellRect(0, 0).united(m_layout.CellRect(cols - 1, 0));
        painter.fillRect(caption, m_fixedColor);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(caption, Qt::AlignCenter, m_model.Caption4Year());
    }

    // Each line is drawn at bottom + 1 of a row. With a GridLineWidth of 0 that is the first pixel
    // of the next row, which is why CellDraw starts its frames one pixel lower.
    if (m_model.Options() & coShowHorzLines) {
        painter.setPen(m_fixedColor);
        for (int row = 0; row < rows - 1; ++row) {
            const int y = m_layout.CellRect(0, row).bottom() + 1;
            painter.drawLine(0, y, width() - 1, y);
        }
    }
}

void TCalendarGrid::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // CellAt gives (-1,-1) off the cells; the model's validity check then ignores the click.
    const QPoint cell = m_layout.CellAt(event->position().toPoint());
    m_model.CellClick(cell.x(), cell.y());
}

void TCalendarGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const QPoint cell = m_layout.CellAt(event->position().toPoint());
    m_model.CellMouseUp(cell.x(), cell.y());
}

void TCalendarGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Not the base class's handler: that would press the cell a second time.
    if (event->button() != Qt::LeftButton) {
        // Ignored so the event goes on to the parent.
        event->ignore();
        return;
    }
    const QPoint cell = m_layout.CellAt(event->position().toPoint());
    m_model.CellDoubleClick(cell.x(), cell.y());
}

void TCalendarGrid::keyPressEvent(QKeyEvent *event)
{
    // The model returns false for keys it does not use, and those go to QWidget's default
    // handling.
    if (!m_model.KeyPress(event->key(), event->modifiers()))
        QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------------
// TQtCalendar

TQtCalendar::TQtCalendar(QWidget *parent) : QWidget(parent)
{
    // Takes the 158 × 170 default size before the children are placed.
    resize(sizeHint());
    setAutoFillBackground(true);

    // m_model is declared before m_grid, so the model the grid binds to already exists.
    m_grid = std::make_unique<TCalendarGrid>(this);
    // Drops the sender and cell type; CellDraw asks the model for everything else.
    m_grid->OnDrawCalendarCellSet([this](TCalendarGrid *, QPainter &painter, const QString &text, int col, int row,
                                         const QRect &rect, TGridDrawState state,
                                         TTypeOfCell) { CellDraw(painter, text, col, row, rect, state); });

    m_titlePanel = std::make_unique<QWidget>(this);
    m_btnPrev = new TCalendarButton(m_titlePanel.get());
    m_btnTitle = new TCalendarButton(m_titlePanel.get());
    m_btnNext = new TCalendarButton(m_titlePanel.get());
    m_btnPrev->setText(QStringLiteral("←"));
    m_btnNext->setText(QStringLiteral("→"));
    for (TCalendarButton *button : {m_btnPrev, m_btnNext}) {
        QFont font = button->font();
        font.setPointSize(9);
        button->setFont(font);
    }
    m_btnTitle->setAlignment(Qt::AlignCenter);
    // No repeat on the title button, so holding it toggles the view only once.
    m_btnTitle->AllowTimerSet(false);
    for (TCalendarButton *button : {m_btnPrev, m_btnTitle, m_btnNext})
        button->FocusControlSet(m_grid.get());
    connect(m_btnPrev, &TCalendarButton::clicked, this, [this] { m_model.NavigatePrev(); });
    connect(m_btnTitle, &TCalendarButton::clicked, this, [this] { m_model.ViewToggle(); });
    connect(m_btnNext, &TCalendarButton::clicked, this, [this] { m_model.NavigateNext(); });

    // The handler is set first. Only these three colours are pushed to widgets; CellDraw reads the
    // others from m_colors on each paint.
    m_colors.OnChangeSet([this](TQtCalendarColors *, TQtCalendarColor color) { ColorChange(color); });
    for (const TQtCalendarColor color : {qccBackColor, qccTitleBackColor, qccFlyByColor})
        ColorChange(color);
    for (TCalendarButton *button : {m_btnPrev, m_btnTitle, m_btnNext})
        button->TextColorSet(m_colors.TitleTextColor());

    // From here on, model changes reach TitleRefresh, GridRefresh and LayoutRefresh.
    m_model.WidgetsSet(this);
    // When these options differ from the model's current ones, OptionsSet calls LayoutRefresh,
    // which shows the buttons and places the children.
    m_model.OptionsSet(TQtCalendarModel::OptionsAll);
    m_model.Caption4YearSet(QStringLiteral("Monat auswählen"));
    TitleRefresh();
}

TQtCalendar::~TQtCalendar()
{
    // Detaches the panel before its members are destroyed, so the model can no longer call back
    // into the children or the panel.
    m_model.WidgetsSet(nullptr);
}

QSize TQtCalendar::sizeHint() const
{
    return QSize(158, 170);
}

void TQtCalendar::FontDaysEnabledSet(const QFont &font)
{
    m_fontDaysEnabled = font;
    m_grid->update();
}

void TQtCalendar::TitleRefresh()
{
    m_btnTitle->setText(m_model.Title());
}

void TQtCalendar::GridRefresh(bool now)
{
    // repaint draws at once; update queues a paint. The model asks for an immediate repaint when
    // the date moves within the shown month in month view.
    if (now)
        m_grid->repaint();
    else
        m_grid->update();
}

void TQtCalendar::LayoutRefresh()
{
    const TCalendarOptions options = m_model.Options();
    // The visibility set here is read by ChildrenPlace through isHidden, so it must come first.
    m_btnPrev->setHidden(!(options & coShowNavButtons));
    m_btnNext->setHidden(!(options & coShowNavButtons));
    m_titlePanel->setHidden(!(options & coShowTitle));
    // A disabled title button neither highlights nor clicks, so the view cannot be toggled from
    // it.
    m_btnTitle->EnabledSet(options & coAllowViewChange);
    ChildrenPlace();
    // Called explicitly because a view or week-number change alters the cells without resizing the
    // grid, so no resizeEvent would come.
    m_grid->LayoutUpdate();
    update();
}

void TQtCalendar::ColorChange(TQtCalendarColor color)
{
    const QColor value = m_colors.Color(color);
    switch (color) {
    case qccBackColor: {
        QPalette colors = palette();
        colors.setColor(QPalette::Window, value);
        setPalette(colors);
        break;
    }
    case qccTitleBackColor:
        m_grid->FixedColorSet(value);
        break;
    case qccFlyByColor:
        for (TCalendarButton *button : {m_btnPrev, m_btnTitle, m_btnNext})
            button->FlyByColorSet(value);
        break;
    default:
        break;
    }
    // Both are repainted because CellDraw reads the colours during paint.
    update();
    m_grid->update();
}

void TQtCalendar::ChildrenPlace()
{
    // For 158 × 170 the area is 142 × 154 at (8,8). With the title shown, the panel is 142 × 15
    // and the grid gets 142 × 139 at (8,23).
    QRect area = rect().adjusted(BorderWidth, BorderWidth, -BorderWidth, -BorderWidth);
    if (!m_titlePanel->isHidden()) {
        m_titlePanel->setGeometry(area.x(), area.y(), area.width(), TitleHeight);
        area.setTop(area.top() + TitleHeight);
    }
    m_grid->setGeometry(area);

    // Button positions are in the title panel's coordinates.
    int left = 0;
    int right = m_titlePanel->width();
    if (!m_btnPrev->isHidden()) {
        const int width = m_btnPrev->sizeHint().width();
        m_btnPrev->setGeometry(0, 0, width, TitleHeight);
        left = width;
    }
    if (!m_btnNext->isHidden()) {
        const int width = m_btnNext->sizeHint().width();
        m_btnNext->setGeometry(right - width, 0, width, TitleHeight);
        right -= width;
    }
    // Clamped so a panel narrower than both arrows gives the title a width of 0 rather than a
    // negative one.
    m_btnTitle->setGeometry(left, 0, std::max(0, right - left), TitleHeight);
}

void TQtCalendar::resizeEvent(QResizeEvent *event)
{
    ChildrenPlace();
    QWidget::resizeEvent(event);
}

void TQtCalendar::changeEvent(QEvent *event)
{
    // The arrows' size hints depend on the font, so the title row is laid out again.
    if (event->type() == QEvent::FontChange) {
        for (TCalendarButton *button : {m_btnPrev, m_btnTitle, m_btnNext})
            button->TextColorSet(m_colors.TitleTextColor());
        ChildrenPlace();
    }
    QWidget::changeEvent(event);
}

void TQtCalendar::paintEvent(QPaintEvent *)
{
    // Without the frame option nothing is painted here; the background comes from the auto-filled
    // palette.
    if (!(m_model.Options() & coShowFrame))
        return;
    QPainter painter(this);
    painter.setPen(m_grid->FixedColor());
    // A one-pixel pen drawRect covers width + 1 pixels, hence the extra -1. At 158 wide the frame
    // runs from x 3 to x 154.
    painter.drawRect(rect().adjusted(FrameInset, FrameInset, -FrameInset - 1, -FrameInset - 1));
}

void TQtCalendar::CellDraw(QPainter &painter, const QString &text, int col, int row, const QRect &rect,
                           TGridDrawState state)
{
    // The model chooses every colour; this method only draws them.
    const TCalendarCellPaint paint = m_model.CellPaintGet(col, row, m_colors);
    const TCalendarOptions options = m_model.Options();

    QFont font = this->font();
    // Only the style flags come from FontDaysEnabled; family and size stay the panel's.
    if (paint.enabledStyle) {
        font.setBold(m_fontDaysEnabled.bold());
        font.setItalic(m_fontDaysEnabled.italic());
        font.setUnderline(m_fontDaysEnabled.underline());
        font.setStrikeOut(m_fontDaysEnabled.strikeOut());
    }
    painter.fillRect(rect, paint.background);
    painter.setFont(font);
    painter.setPen(paint.text);
    painter.drawText(rect, Qt::AlignCenter, text);

    // Below a horizontal line the frames start one pixel lower.
    QRect frame = rect;
    if (options & coShowHorzLines)
        frame.setTop(frame.top() + 1);
    painter.setBrush(Qt::NoBrush);
    // Fixed cells get no border in their own colour.
    if (!paint.fixed) {
        painter.setPen(paint.border);
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
    }
    // The dotted focus rectangle uses the cell's text colour, so it stays visible on selected and
    // today colours.
    if ((state & gdFocused) && (options & coShowFocusRect)) {
        painter.setPen(QPen(paint.text, 1, Qt::DotLine));
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
    }
    if (options & coShowCellFrames) {
        painter.setPen(paint.cellFrame);
        // The cell frame sits one pixel inside the border.
        painter.drawRect(frame.adjusted(1, 1, -2, -2));
    }
}
