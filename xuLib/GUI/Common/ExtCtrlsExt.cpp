#include "xuLib/GUI/Common/ExtCtrlsExt.h"

#include <QPainter>
#include <QtDebug>

#include <exception>

TPaintBox::TPaintBox(QWidget *parent) : QWidget(parent) {}

void TPaintBox::paintEvent(QPaintEvent *)
{
    if (!OnPaint)
        return;
    QPainter canvas(this);
    try {
        OnPaint(canvas);
    } catch (const std::exception &e) {
        qWarning().noquote() << objectName() + QStringLiteral(".Paint: ") + QString::fromUtf8(e.what());
    } catch (...) {
        qWarning().noquote() << objectName() + QStringLiteral(".Paint: unknown exception");
    }
}
