/*
 * An up-down attached to a line edit: it reparents itself into the edit, reserves a right text
 * margin, keeps its buttons at the edit's right end on every resize, and takes the edit's Up and
 * Down keys. Buttons, keys and setters all go through PositionSet, which clamps and writes the
 * edit only when its text differs.
 */
#include "Source/Controls/UpDown.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int ButtonWidth = 16;

QToolButton *ArrowButtonCreate(QWidget *parent, Qt::ArrowType arrow)
{
    auto *button = new QToolButton(parent);
    button->setArrowType(arrow);
    // Auto-repeat steps again while a button is held; no focus keeps typing in the edit.
    button->setAutoRepeat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    return button;
}

} // namespace

TUpDown::TUpDown(QWidget *parent)
    : QWidget(parent), btnUp(ArrowButtonCreate(this, Qt::UpArrow)), btnDown(ArrowButtonCreate(this, Qt::DownArrow))
{
    btnUp->setObjectName(QStringLiteral("btnUp"));
    btnDown->setObjectName(QStringLiteral("btnDown"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(btnUp);
    layout->addWidget(btnDown);
    connect(btnUp, &QToolButton::clicked, this, [this] { Step(1); });
    connect(btnDown, &QToolButton::clicked, this, [this] { Step(-1); });
}

void TUpDown::MinSet(int min)
{
    m_min = min;
    // Re-clamps the position into the new range and rewrites the edit; example: position 80, then
    // MaxSet(50), gives 50.
    PositionSet(m_position);
}

void TUpDown::MaxSet(int max)
{
    m_max = max;
    PositionSet(m_position);
}

void TUpDown::PositionSet(int position)
{
    // std::clamp needs the low bound not above the high one, hence the min and max: limits given
    // in reverse still work.
    m_position = std::clamp(position, std::min(m_min, m_max), std::max(m_min, m_max));
    if (!m_associate)
        return;
    bool number = false;
    // Text that already reads the number is left alone, so "007" stays for 7, and no needless
    // textChanged is sent.
    if (m_associate->text().toInt(&number) != m_position || !number)
        m_associate->setText(QString::number(m_position));
}

void TUpDown::Step(int delta)
{
    PositionSet(m_position + delta);
}

void TUpDown::AssociateSet(QLineEdit *edit)
{
    if (m_associate)
        m_associate->removeEventFilter(this);
    m_associate = edit;
    if (!edit)
        return;
    // The edit becomes its parent and frees it; show is needed because setParent leaves a widget
    // hidden.
    setParent(edit);
    edit->installEventFilter(this);
    edit->setTextMargins(0, 0, ButtonWidth, 0);
    Place();
    show();
    PositionSet(m_position);
}

void TUpDown::Place()
{
    const int frame = m_associate->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, m_associate);
    // Example: an edit 80 by 24 with frame width 2 gets the buttons at x 62, y 2, sized 16 by 20.
    setGeometry(m_associate->width() - frame - ButtonWidth, frame, ButtonWidth, m_associate->height() - 2 * frame);
}

bool TUpDown::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_associate)
        return false;
    if (event->type() == QEvent::Resize) {
        Place();
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Step(key == Qt::Key_Up ? 1 : -1);
            // Consumed, so the edit does not handle the arrow key itself.
            return true;
        }
    }
    return false;
}
