#pragma once

// The paint box: a control without a look of its own whose owner paints it; and the shape, a
// filled, outlined rectangle other controls sit on. Main thread.

#include <QColor>
#include <QWidget>

#include <functional>

class QFrame;
class QPainter;

// Paints only from its paint event, through OnPaint with a painter on the box. A handler that
// raises is logged; the exception never leaves the paint event. Transparent: without a handler
// the parent shows through.
class TPaintBox : public QWidget
{
    Q_OBJECT

public:
    using TPaintEvent = std::function<void(QPainter &canvas)>;

    explicit TPaintBox(QWidget *parent = nullptr);

    TPaintEvent OnPaint;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A rectangle filled with the brush colour and outlined one pixel wide in the pen colour, which is
// also the text colour of the controls on it.
QFrame *ShapeMake(QWidget *parent, const QString &name, const QColor &brush, const QColor &pen);
