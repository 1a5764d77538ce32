/*
 * Draws nothing itself in the paint box but hands each repaint to the owner's OnPaint callback,
 * shielding the event loop from whatever that callback throws; ShapeMake builds a plain framed
 * QFrame whose palette sets its fill and outline colours.
 */
#include "xuLib/GUI/Common/ExtCtrlsExt.h"

#include <QFrame>
#include <QPainter>
#include <QtDebug>

#include <exception>

TPaintBox::TPaintBox(QWidget *parent) : QWidget(parent) {}

void TPaintBox::paintEvent(QPaintEvent *)
{
    // Without a handler no painter is opened and nothing is drawn, so the box stays see-through.
    if (!OnPaint)
        return;
    QPainter canvas(this);
    // The text is logged under the box's object name, and the paint event returns normally.
    try {
        OnPaint(canvas);
    } catch (const std::exception &e) {
        qWarning().noquote() << objectName() + QStringLiteral(".Paint: ") + QString::fromUtf8(e.what());
    } catch (...) {
        qWarning().noquote() << objectName() + QStringLiteral(".Paint: unknown exception");
    }
}

QFrame *ShapeMake(QWidget *parent, const QString &name, const QColor &brush, const QColor &pen)
{
    auto *shape = new QFrame(parent);
    shape->setObjectName(name);
    shape->setFrameStyle(QFrame::Box | QFrame::Plain);
    shape->setLineWidth(1);
    QPalette palette = shape->palette();
    palette.setColor(QPalette::Window, brush);
    palette.setColor(QPalette::WindowText, pen);
    shape->setPalette(palette);
    shape->setAutoFillBackground(true);
    return shape;
}
