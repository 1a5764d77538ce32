/*
 * An integer spinner: a line edit with a TUpDown attached inside it, the up-down holding the
 * limits and the position. The setters check the 16-bit range before passing values on, and
 * edValueChange either hands a valid typed number to the up-down and reports OnChange, or puts the
 * up-down's position back into the edit.
 */
#include "Source/Controls/SV_Spin.h"

#include "Platform/Runtime/Exception.h"
#include "Source/Controls/UpDown.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyle>

#include <algorithm>

namespace {

// The up-down's numbers are 16-bit signed.
int SmallIntCheck(int value)
{
    if (value < -32768 || value > 32767)
        throw ERangeError(QStringLiteral("Range check error"));
    return value;
}

} // namespace

TfrSV_Spin::TfrSV_Spin(QWidget *parent) : QFrame(parent), edValue(new QLineEdit(this)), udValue(new TUpDown)
{
    setObjectName(QStringLiteral("frSV_Spin"));
    edValue->setObjectName(QStringLiteral("edValue"));
    udValue->setObjectName(QStringLiteral("udValue"));
    edValue->setText(QStringLiteral("0"));
    // The up-down is made without a parent; attaching reparents it into the edit, which then owns
    // it.
    udValue->AssociateSet(edValue);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edValue);
    setFocusProxy(edValue);
    // textChanged fires for the up-down's own writes too, so arrow steps also reach edValueChange
    // and OnChange.
    connect(edValue, &QLineEdit::textChanged, this, &TfrSV_Spin::edValueChange);
}

int TfrSV_Spin::Min() const
{
    return udValue->Min();
}

void TfrSV_Spin::MinSet(int min)
{
    udValue->MinSet(SmallIntCheck(min));
}

int TfrSV_Spin::Max() const
{
    return udValue->Max();
}

void TfrSV_Spin::MaxSet(int max)
{
    udValue->MaxSet(SmallIntCheck(max));
}

int TfrSV_Spin::Value() const
{
    return qint16(udValue->Position());
}

void TfrSV_Spin::ValueSet(int value)
{
    udValue->PositionSet(SmallIntCheck(value));
}

QSize TfrSV_Spin::sizeHint() const
{
    const QSize edit = edValue->sizeHint();
    const int frame = edValue->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edValue);
    const QMargins margins = edValue->textMargins();
    const int text = edValue->fontMetrics().horizontalAdvance(QStringLiteral("-32768"));
    // "-32768" is the widest 16-bit number; the text margins include the room the up-down reserves
    // on the right, then both frame sides and 6 pixels are added, and the result is never wider
    // than the edit's own hint.
    return {std::min(edit.width(), text + margins.left() + margins.right() + 2 * frame + 6), edit.height()};
}

void TfrSV_Spin::edValueChange()
{
    bool number = false;
    const int value = edValue->text().toInt(&number);
    const int low = std::min(Min(), Max());
    const int high = std::max(Min(), Max());
    // Limits in either order are accepted, as the up-down clamps that way. Example with 0..100:
    // "150" or an empty text fails, and the edit shows the position again.
    if (number && value >= low && value <= high) {
        udValue->PositionSet(value);
        if (OnChange)
            OnChange(this);
        return;
    }
    // The blocker keeps the restoring setText from coming back here and firing OnChange.
    const QSignalBlocker blocker(edValue);
    edValue->setText(QString::number(udValue->Position()));
}
