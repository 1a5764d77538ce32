/*
 * Adds a tool button inside the right end of a line edit and keeps it there. The constructor
 * creates the button and places it, resizeEvent and GlyphSet place it again, and a click on it
 * re-emits as buttonClicked.
 */
#include "Source/Controls/ButtonEdit.h"

#include <QPixmap>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

TButtonEdit::TButtonEdit(QWidget *parent) : QLineEdit(parent), Button(new QToolButton(this))
{
    Button->setObjectName(QStringLiteral("Button"));
    // With no focus, clicking the button leaves the keyboard focus and the cursor in the text.
    Button->setFocusPolicy(Qt::NoFocus);
    // Otherwise the edit's text cursor shape would show over the button.
    Button->setCursor(Qt::ArrowCursor);
    Button->setText(QStringLiteral("..."));
    Button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(Button, &QToolButton::clicked, this, &TButtonEdit::buttonClicked);
    ButtonPlace();
}

void TButtonEdit::GlyphSet(const QPixmap &glyph)
{
    Button->setIcon(glyph);
    Button->setIconSize(glyph.size());
    Button->setToolButtonStyle(glyph.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    ButtonPlace();
}

void TButtonEdit::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    ButtonPlace();
}

void TButtonEdit::ButtonPlace()
{
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const int height = this->height() - 2 * frame;
    // The button fills the height inside the frame and is at least square. Example: height 24 and
    // frame 2 give a 20-pixel button at least 20 wide. The right text margin keeps typed text from
    // running under it.
    const int width = std::max(Button->sizeHint().width(), height);
    Button->setGeometry(this->width() - frame - width, frame, width, height);
    setTextMargins(0, 0, width, 0);
}
