#pragma once

// The paint box: a control without a look of its own whose owner paints it. Main thread.

#include <QWidget>

#include <functional>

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
