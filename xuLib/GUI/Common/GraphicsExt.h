#pragma once

// Text shortening with an ellipsis and proportional rectangle fitting.

#include <QRect>
#include <QString>

class QColor;
class QFontMetrics;
class QImage;
class QPainter;

enum TTextEllipsisMode {
    // Keeps the last path element ("/" or "\" and what follows) and shortens the text before it;
    // a text without a separator loses its middle.
    temPath = 0,
    // Shortens the end.
    temEnd = 1,
};

// The text shortened with "..." to fit width pixels in the font, unchanged when it fits; empty for
// an empty text or a width of 0 or less.
QString DrawTextEllipsis(const QFontMetrics &metrics, const QString &text, int width, TTextEllipsisMode mode);
// As DrawTextEllipsis in the canvas's font; empty without a canvas.
QString CanvasTextEllipsis(QPainter *canvas, const QString &text, int width, TTextEllipsisMode mode);

// The source's shape made only ever smaller until it fits the target, centred in the target.
QRect RectFitProportional(const QRect &source, const QRect &target);
// The largest rectangle of the frame's shape inside the area, centred in it; the whole area for a
// frame without a size.
QRect RectFitAspect(const QSize &frame, const QRect &area);
// A rectangle of the size centred on the owner's rectangle, moved as little as needed to lie inside
// the bounds where it fits them (the bounds' top left where it is larger).
QRect RectCentredOn(const QSize &size, const QRect &owner, const QRect &bounds);
// Stretches the image over RectFitAspect of the box and fills the rest of the box with the
// background; returns the image's rectangle.
QRect ImageDrawFitted(QPainter &canvas, const QRect &box, const QImage &image, const QColor &background);
