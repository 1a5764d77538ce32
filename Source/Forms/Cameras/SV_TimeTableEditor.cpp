/*
 * Draws the weekly schedule editor at fixed pixel positions inside the group box "Select time
 * period". From top to bottom it shows a day/night strip, an hour scale, a row of hour buttons and
 * the 24×7 grid, with day buttons to the left of the grid. The grid paints through a const
 * reference to the editor's own m_timeTable and keeps a rectangular selection from an anchor cell
 * and a cursor cell. It emits selecting while the selection changes and selected on release; the
 * editor answers by refreshing the radio buttons and the description. The radio buttons, their
 * colour samples and the Record Always/Never buttons write values with RangeSet, then call
 * TimeTableChanged to repaint.
 */
#include "Source/Forms/Cameras/SV_TimeTableEditor.h"

#include "xuLib/GUI/Common/ExtCtrlsExt.h"
#include "xuLib/GUI/Common/HintsExt.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace {

// Cells marked to record are filled blue and cells marked off are filled white; the Edit Selection
// samples use the same two colours.
const QColor RecordColour(0, 0, 255);
const QColor OffColour(255, 255, 255);
// Colour value 12632256.
const QColor HatchColour(192, 192, 192);
const QColor GridLineColour(128, 128, 128);

// Where the parts sit inside the group "Select time period".
constexpr int Margin = 8;
constexpr int DayButtonWidth = 84;
// 8 + 84 + 4 = 96: the grid starts 96 px in, to the right of the day buttons.
constexpr int GridLeft = Margin + DayButtonWidth + 4;
// 24 × 20 = 480 px wide and, on the next line, 7 × 20 = 140 px high.
constexpr int GridWidth = TimeTableHours * TSV_TimeTableGrid::CellWidth;
constexpr int GridHeight = TimeTableDays * TSV_TimeTableGrid::CellHeight;
constexpr int DayNightTop = 20;
constexpr int DayNightHeight = 16;
// The strip is at y 20 to 36, the scale starts at 38, the hour buttons at 50, and the grid at 50 +
// 12 + 2 = 64.
constexpr int ScaleTop = DayNightTop + DayNightHeight + 2;
constexpr int ScaleHeight = 12;
constexpr int HourButtonTop = ScaleTop + ScaleHeight;
constexpr int HourButtonHeight = 12;
constexpr int GridTop = HourButtonTop + HourButtonHeight + 2;
// 96 + 480 + 8 = 584 px, which is the width of both group boxes and of the editor.
constexpr int SelectWidth = GridLeft + GridWidth + Margin;

// The tag is stored as the dynamic property "Tag". With TabFocus, a mouse click on a button does
// not take keyboard focus away from the grid.
QPushButton *ButtonMake(QWidget *parent, const char *name, const QString &caption, int tag)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setProperty("Tag", tag);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

QLabel *LabelMake(QWidget *parent, const char *name, const QString &caption)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// Cuts a crescent by subtracting a circle of radius 5.5, shifted up and to the right, from a disc
// of radius 6.
void MoonPaint(QPainter &canvas, QPointF centre)
{
    QPainterPath moon;
    moon.addEllipse(centre, 6, 6);
    QPainterPath bite;
    bite.addEllipse(centre + QPointF(3.5, -2), 5.5, 5.5);
    canvas.fillPath(moon.subtracted(bite), QColor(70, 70, 140));
}

// Draws eight rays 45° apart, each from 4.5 to 7.5 px out from the centre, then a disc of radius 4
// over their inner ends.
void SunPaint(QPainter &canvas, QPointF centre)
{
    canvas.setPen(QPen(QColor(230, 150, 0), 1.5));
    for (int ray = 0; ray < 8; ++ray) {
        canvas.save();
        canvas.translate(centre);
        canvas.rotate(ray * 45.0);
        canvas.drawLine(QPointF(0, 4.5), QPointF(0, 7.5));
        canvas.restore();
    }
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(QColor(255, 200, 0));
    canvas.drawEllipse(centre, 4, 4);
}

// Moon over the night hours, sun over the day hours, moon again.
QPixmap DayNightPicture()
{
    // With 20 px cells, the bands are x 0–120 (hours 0–5, night), 120–360 (hours 6–17, day) and
    // 360–480 (hours 18–23, night). The icons are centred on hours 3, 12 and 21.
    QPixmap picture(GridWidth, DayNightHeight);
    picture.fill(Qt::transparent);
    QPainter canvas(&picture);
    canvas.setRenderHint(QPainter::Antialiasing);
    const int cell = TSV_TimeTableGrid::CellWidth;
    const double middle = DayNightHeight / 2.0;
    canvas.fillRect(QRect(0, 0, 6 * cell, DayNightHeight), QColor(215, 215, 235));
    canvas.fillRect(QRect(6 * cell, 0, 12 * cell, DayNightHeight), QColor(255, 245, 200));
    canvas.fillRect(QRect(18 * cell, 0, 6 * cell, DayNightHeight), QColor(215, 215, 235));
    MoonPaint(canvas, QPointF(3 * cell, middle));
    SunPaint(canvas, QPointF(12 * cell, middle));
    MoonPaint(canvas, QPointF(21 * cell, middle));
    return picture;
}

// Ticks at each hour and the hour's number every three hours, 12-hour style.
QPixmap HourScalePicture(const QFont &font)
{
    // Each label sits 1 px right of its tick in a box two cells wide. For example, hour 15 gives
    // 15 % 12 = 3 and is labelled "3", and hour 0 is labelled "12".
    QPixmap picture(GridWidth, ScaleHeight);
    picture.fill(Qt::transparent);
    QPainter canvas(&picture);
    QFont small = font;
    small.setPixelSize(9);
    canvas.setFont(small);
    canvas.setPen(Qt::black);
    const int cell = TSV_TimeTableGrid::CellWidth;
    for (int hour = 0; hour < TimeTableHours; ++hour) {
        const int x = hour * cell;
        canvas.drawLine(x, ScaleHeight - 3, x, ScaleHeight - 1);
        if (hour % 3 == 0)
            canvas.drawText(QRect(x + 1, 0, 2 * cell, ScaleHeight - 2), Qt::AlignLeft | Qt::AlignVCenter,
                            QString::number(hour % 12 == 0 ? 12 : hour % 12));
    }
    // The loop draws a tick only at the left edge of each hour, so the closing tick of hour 24 is
    // drawn at the right edge here.
    canvas.drawLine(GridWidth - 1, ScaleHeight - 3, GridWidth - 1, ScaleHeight - 1);
    return picture;
}

} // namespace

// TSV_TimeTableGrid

TSV_TimeTableGrid::TSV_TimeTableGrid(const TSV_TimeTable &table, QWidget *parent) : QWidget(parent), m_table(table)
{
    // StrongFocus lets the grid take focus by click or by Tab, which the arrow-key selection
    // needs.
    setObjectName(QStringLiteral("dgTimeTable"));
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
}

QSize TSV_TimeTableGrid::sizeHint() const
{
    return {GridWidth, GridHeight};
}

void TSV_TimeTableGrid::SelectionSet(const TSV_TimeTableSelection &selection)
{
    // The anchor becomes the top-left corner and the cursor the bottom-right one, so Shift+arrow
    // continues from the bottom-right of a selection made by a button.
    m_selection = selection;
    m_anchor = QPoint(selection.left, selection.top);
    m_cursor = QPoint(selection.right, selection.bottom);
    update();
}

QPoint TSV_TimeTableGrid::CellAt(QPoint position) const
{
    // Integer division turns pixels into cells, and the clamp keeps a drag outside the widget on
    // the edge cells. For example, x = -25 gives -1, which becomes 0, and x = 700 gives 35, which
    // becomes 23.
    return {std::clamp(position.x() / CellWidth, 0, TimeTableHours - 1),
            std::clamp(position.y() / CellHeight, 0, TimeTableDays - 1)};
}

QRect TSV_TimeTableGrid::CellRect(int hour, int dayRow) const
{
    return {hour * CellWidth, dayRow * CellHeight, CellWidth, CellHeight};
}

void TSV_TimeTableGrid::paintEvent(QPaintEvent *)
{
    QPainter canvas(this);
    for (int day = 0; day < TimeTableDays; ++day) {
        for (int hour = 0; hour < TimeTableHours; ++hour) {
            // The last pixel column and row of each cell are left unfilled for the grid lines
            // drawn below.
            const QRect cell = CellRect(hour, day).adjusted(0, 0, -1, -1);
            // Grid rows start at 0 but the table counts days from 1, hence day + 1.
            const QColor colour = m_table.IsOff(day + 1, hour) ? OffColour : RecordColour;
            canvas.fillRect(cell, colour);
            if (m_selection.Contains(hour, day))
                canvas.fillRect(cell, QBrush(HatchColour, Qt::DiagCrossPattern));
        }
    }
    canvas.setPen(GridLineColour);
    // The lines fall at x = 19, 39, … 479 and y = 19, 39, … 139, the right and bottom pixel of
    // each cell.
    for (int hour = 1; hour <= TimeTableHours; ++hour)
        canvas.drawLine(hour * CellWidth - 1, 0, hour * CellWidth - 1, GridHeight - 1);
    for (int day = 1; day <= TimeTableDays; ++day)
        canvas.drawLine(0, day * CellHeight - 1, GridWidth - 1, day * CellHeight - 1);
}

// Only the left button starts a selection. Focus is taken so the following arrow keys reach the
// grid. The new selection is the single cell under the pointer.
void TSV_TimeTableGrid::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    m_anchor = CellAt(event->position().toPoint());
    m_cursor = m_anchor;
    m_selection = TimeTableSelectionSpan(m_anchor.x(), m_anchor.y(), m_cursor.x(), m_cursor.y());
    update();
    emit selecting();
}

void TSV_TimeTableGrid::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint cell = CellAt(event->position().toPoint());
    // Moves within the same cell cause neither a repaint nor a signal.
    if (cell == m_cursor)
        return;
    m_cursor = cell;
    m_selection = TimeTableSelectionSpan(m_anchor.x(), m_anchor.y(), m_cursor.x(), m_cursor.y());
    update();
    emit selecting();
}

// Any button release ends the selection and emits selected, even when the press was ignored.
void TSV_TimeTableGrid::mouseReleaseEvent(QMouseEvent *)
{
    emit selected();
}

// Arrow keys move the cursor by one cell; all other keys go to QWidget.
void TSV_TimeTableGrid::keyPressEvent(QKeyEvent *event)
{
    QPoint cell = m_cursor;
    switch (event->key()) {
    case Qt::Key_Left: cell.rx() -= 1; break;
    case Qt::Key_Right: cell.rx() += 1; break;
    case Qt::Key_Up: cell.ry() -= 1; break;
    case Qt::Key_Down: cell.ry() += 1; break;
    default: QWidget::keyPressEvent(event); return;
    }
    m_cursor = QPoint(std::clamp(cell.x(), 0, TimeTableHours - 1), std::clamp(cell.y(), 0, TimeTableDays - 1));
    // Without Shift the anchor follows the cursor, leaving a single cell. For example, from cell
    // (3,2), Shift+Right twice gives hours 3–5 on row 2.
    if (!(event->modifiers() & Qt::ShiftModifier))
        m_anchor = m_cursor;
    m_selection = TimeTableSelectionSpan(m_anchor.x(), m_anchor.y(), m_cursor.x(), m_cursor.y());
    update();
    emit selecting();
}

// Auto-repeat releases are skipped, so holding an arrow emits selecting on each repeat and
// selected only once, when the key is let go. Any key release, not only an arrow, emits selected.
void TSV_TimeTableGrid::keyReleaseEvent(QKeyEvent *event)
{
    if (event->isAutoRepeat())
        return;
    emit selected();
}

// TfrSV_TimeTableEditor

TfrSV_TimeTableEditor::TfrSV_TimeTableEditor(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("frSV_TimeTableEditor"));
    gbSelect = new QGroupBox(QStringLiteral("Select time period"), this);
    gbSelect->setObjectName(QStringLiteral("gbSelect"));
    // The grid holds a reference to m_timeTable, so it always paints the editor's current values
    // without a copy.
    dgTimeTable = new TSV_TimeTableGrid(m_timeTable, gbSelect);
    dgTimeTable->move(GridLeft, GridTop);

    imgDayNight = LabelMake(gbSelect, "imgDayNight", QString());
    imgDayNight->setPixmap(DayNightPicture());
    imgDayNight->setGeometry(GridLeft, DayNightTop, GridWidth, DayNightHeight);
    imgHourScale = LabelMake(gbSelect, "imgHourScale", QString());
    imgHourScale->setPixmap(HourScalePicture(font()));
    imgHourScale->setGeometry(GridLeft, ScaleTop, GridWidth, ScaleHeight);

    btnAll = ButtonMake(gbSelect, "btnAll", QStringLiteral("&All"), 0);
    // The button spans from the scale's top to just above the grid: 64 − 38 − 2 = 24 px, to the
    // left of the scale and the hour buttons.
    btnAll->setGeometry(Margin, ScaleTop, DayButtonWidth, GridTop - ScaleTop - 2);
    connect(btnAll, &QPushButton::clicked, this, [this] { btnAllClick(); });

    // The order matches the grid rows, Sunday first, so the index is both the row and the tag.
    static const char *const dayNames[] = {"btnSunday",   "btnMonday", "btnTuesday", "btnWednesday",
                                           "btnThursday", "btnFriday", "btnSaturday"};
    static const char *const dayCaptions[] = {"&Sunday",   "&Monday", "&Tuesday", "&Wednesday",
                                              "T&hursday", "&Friday", "Sat&urday"};
    for (int day = 0; day < TimeTableDays; ++day) {
        QPushButton *button = ButtonMake(gbSelect, dayNames[day], QString::fromLatin1(dayCaptions[day]), day);
        button->setGeometry(Margin, GridTop + day * TSV_TimeTableGrid::CellHeight, DayButtonWidth,
                            TSV_TimeTableGrid::CellHeight);
        connect(button, &QPushButton::clicked, this, [this, day] { btnDayClick(day); });
        dayButtons.append(button);
    }
    for (int hour = 0; hour < TimeTableHours; ++hour) {
        // The name is set on the next line because it needs the hour number, e.g. "btnHour7".
        QPushButton *button = ButtonMake(gbSelect, "", QString(), hour);
        button->setObjectName(QStringLiteral("btnHour%1").arg(hour));
        button->setGeometry(GridLeft + hour * TSV_TimeTableGrid::CellWidth, HourButtonTop,
                            TSV_TimeTableGrid::CellWidth, HourButtonHeight);
        // The hint names the hour's span; hour 13, for example, gives "1 PM to 2 PM".
        HintSet(button, TimeTableHourHint(hour));
        connect(button, &QPushButton::clicked, this, [this, hour] { btnHourClick(hour); });
        hourButtons.append(button);
    }

    // 64 + 140 + 8 = 212, so the Record Always/Never row starts 8 px below the grid.
    const int belowGrid = GridTop + GridHeight + 8;
    btnRecordAlways = ButtonMake(gbSelect, "btnRecordAlways", QStringLiteral("Record A&lways"), 0);
    btnRecordAlways->setGeometry(GridLeft, belowGrid, 110, 25);
    // Tag 0 means record, and RecordAllClick turns tag 1 into "off".
    connect(btnRecordAlways, &QPushButton::clicked, this, [this] { RecordAllClick(0); });
    btnRecordNever = ButtonMake(gbSelect, "btnRecordNever", QStringLiteral("Record &Never"), 1);
    btnRecordNever->setGeometry(GridLeft + 118, belowGrid, 110, 25);
    connect(btnRecordNever, &QPushButton::clicked, this, [this] { RecordAllClick(1); });
    lblSelected = LabelMake(gbSelect, "lblSelected", QStringLiteral("Selected:"));
    lblSelected->setGeometry(Margin, belowGrid + 33, DayButtonWidth, 18);
    lblDescription = LabelMake(gbSelect, "lblDescription", QString());
    lblDescription->setGeometry(GridLeft, belowGrid + 33, GridWidth, 18);
    // 212 + 33 + 18 + 8 = 271 px: the description line plus the bottom margin.
    const int selectHeight = belowGrid + 33 + 18 + Margin;
    gbSelect->setGeometry(0, 0, SelectWidth, selectHeight);

    gbEdit = new QGroupBox(QStringLiteral("Edit Selection"), this);
    gbEdit->setObjectName(QStringLiteral("gbEdit"));
    // gbEdit spans y 277 to 328, so the editor's fixed height below comes to 329.
    gbEdit->setGeometry(0, selectHeight + 6, SelectWidth, 52);
    rbOnTime = new QRadioButton(QStringLiteral("&Record"), gbEdit);
    rbOnTime->setObjectName(QStringLiteral("rbOnTime"));
    rbOffTime = new QRadioButton(QStringLiteral("&Don't Record"), gbEdit);
    rbOffTime->setObjectName(QStringLiteral("rbOffTime"));
    // Neither is checked for a mixed selection: the two are kept apart by hand.
    rbOnTime->setAutoExclusive(false);
    rbOffTime->setAutoExclusive(false);
    rbOnTime->setGeometry(GridLeft, 22, 90, 20);
    shpOnTime = ShapeMake(gbEdit, QStringLiteral("shpOnTime"), RecordColour, Qt::black);
    shpOnTime->setGeometry(GridLeft + 94, 24, 16, 16);
    rbOffTime->setGeometry(GridLeft + 150, 22, 110, 20);
    shpOffTime = ShapeMake(gbEdit, QStringLiteral("shpOffTime"), OffColour, Qt::black);
    shpOffTime->setGeometry(GridLeft + 264, 24, 16, 16);
    // The filter turns a press on a colour sample into a click on its radio button.
    for (QFrame *sample : {shpOnTime, shpOffTime})
        sample->installEventFilter(this);
    connect(rbOnTime, &QRadioButton::clicked, this, [this] { rbTimeClick(true); });
    connect(rbOffTime, &QRadioButton::clicked, this, [this] { rbTimeClick(false); });
    setFixedSize(SelectWidth, gbEdit->geometry().bottom() + 1);

    // During a drag only the radio buttons follow the selection; the description is rewritten
    // once, on selected.
    connect(dgTimeTable, &TSV_TimeTableGrid::selecting, this, [this] { RadioUpdate(); });
    connect(dgTimeTable, &TSV_TimeTableGrid::selected, this, [this] {
        DescriptionUpdate();
        RadioUpdate();
    });
    // Starts with the single cell Sunday, hour 0, so the description and the radio buttons have a
    // state from the start.
    SelectionSet(TimeTableSelectionSpan(0, 0, 0, 0));
}

void TfrSV_TimeTableEditor::TimeTableChanged()
{
    dgTimeTable->update();
    RadioUpdate();
}

void TfrSV_TimeTableEditor::btnDayClick(int dayRow)
{
    SelectionSet(TimeTableDaySelection(dayRow));
}

void TfrSV_TimeTableEditor::btnHourClick(int hour)
{
    SelectionSet(TimeTableHourSelection(hour));
}

void TfrSV_TimeTableEditor::btnAllClick()
{
    SelectionSet(TimeTableAllSelection());
}

// Converts the 0-based rows to table days and passes "off", the opposite of record. For example,
// rows 1–5 and hours 9–16 with record give RangeSet(2, 6, 9, 16, false). TimeTableChanged then
// re-derives both radio states, which keeps the two buttons apart by hand.
void TfrSV_TimeTableEditor::rbTimeClick(bool record)
{
    const TSV_TimeTableSelection &selection = dgTimeTable->Selection();
    m_timeTable.RangeSet(selection.top + 1, selection.bottom + 1, selection.left, selection.right, !record);
    TimeTableChanged();
}

void TfrSV_TimeTableEditor::RecordAllClick(int tag)
{
    // Tag 1 sets every hour of days 1–7 off; any other tag sets them all to record.
    m_timeTable.RangeSet(1, TimeTableDays, 0, TimeTableHours - 1, tag == 1);
    TimeTableChanged();
}

bool TfrSV_TimeTableEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        QRadioButton *radio = watched == shpOnTime ? rbOnTime : watched == shpOffTime ? rbOffTime : nullptr;
        // A press on the sample of an already checked radio is not consumed and rewrites nothing.
        // Otherwise the press is consumed after checking the radio and applying its value.
        if (radio && !radio->isChecked()) {
            radio->setChecked(true);
            rbTimeClick(radio == rbOnTime);
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// The grid takes the selection first, because both updates read it back from dgTimeTable.
void TfrSV_TimeTableEditor::SelectionSet(const TSV_TimeTableSelection &selection)
{
    dgTimeTable->SelectionSet(selection);
    DescriptionUpdate();
    RadioUpdate();
}

void TfrSV_TimeTableEditor::DescriptionUpdate()
{
    lblDescription->setText(TimeTableDescription(dgTimeTable->Selection(), QLocale::system()));
}

void TfrSV_TimeTableEditor::RadioUpdate()
{
    // Neither leaves both buttons unchecked, which is the mixed-selection case.
    const TSV_TimeTableRadio state = TimeTableRadioState(m_timeTable, dgTimeTable->Selection());
    rbOnTime->setChecked(state == TSV_TimeTableRadio::Record);
    rbOffTime->setChecked(state == TSV_TimeTableRadio::DontRecord);
}
