/*
 * Shortens text with "..." until its pixel width fits, and computes rectangles that scale or
 * centre one shape inside another. The three local helpers each try ever shorter candidates from
 * longest to shortest and take the first that fits, falling back to the bare ellipsis.
 * DrawTextEllipsis picks among them by mode. RectFitAspect also serves ImageDrawFitted.
 */
#include "xuLib/GUI/Common/GraphicsExt.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace {

const QString Ellipsis = QStringLiteral("...");

bool Fits(const QFontMetrics &metrics, const QString &text, int width)
{
    return metrics.horizontalAdvance(text) <= width;
}

QString EndEllipsis(const QFontMetrics &metrics, const QString &text, int width)
{
    // Tries keeping size-1 characters down to 1; for "abcdef", "abcde..." first, then "abcd...",
    // and so on.
    for (qsizetype kept = text.size() - 1; kept > 0; --kept) {
        const QString candidate = text.left(kept) + Ellipsis;
        if (Fits(metrics, candidate, width))
            return candidate;
    }
    return Ellipsis;
}

QString MiddleEllipsis(const QFontMetrics &metrics, const QString &text, int width)
{
    for (qsizetype kept = text.size() - 1; kept > 0; --kept) {
        // Kept characters split with the odd one in front: kept = 5 keeps 3 leading and 2 trailing
        // characters.
        const QString candidate = text.left((kept + 1) / 2) + Ellipsis + text.right(kept / 2);
        if (Fits(metrics, candidate, width))
            return candidate;
    }
    return Ellipsis;
}

QString PathEllipsis(const QFontMetrics &metrics, const QString &text, int width)
{
    // The later of the two separator kinds counts; the tail keeps the separator, so for
    // "C:/dir/file.txt" the head is "C:/dir" and the tail "/file.txt".
    const qsizetype separator = std::max(text.lastIndexOf(QLatin1Char('/')), text.lastIndexOf(QLatin1Char('\\')));
    if (separator < 0)
        return MiddleEllipsis(metrics, text, width);
    const QString head = text.left(separator);
    const QString tail = text.mid(separator);
    // The loop goes down to kept = 0, so "..." followed by the whole tail is tried before the tail
    // itself is cut.
    for (qsizetype kept = head.size() - 1; kept >= 0; --kept) {
        const QString candidate = head.left(kept) + Ellipsis + tail;
        if (Fits(metrics, candidate, width))
            return candidate;
    }
    // Not even the last element fits: its start is kept.
    for (qsizetype kept = tail.size() - 1; kept > 0; --kept) {
        // The tail still begins with its separator, so the result looks like ".../fi...".
        const QString candidate = Ellipsis + tail.left(kept) + Ellipsis;
        if (Fits(metrics, candidate, width))
            return candidate;
    }
    return Ellipsis;
}

} // namespace

QString DrawTextEllipsis(const QFontMetrics &metrics, const QString &text, int width, TTextEllipsisMode mode)
{
    if (text.isEmpty() || width <= 0)
        return QString();
    if (Fits(metrics, text, width))
        return text;
    // temEnd and any other mode value shorten the end.
    return mode == temPath ? PathEllipsis(metrics, text, width) : EndEllipsis(metrics, text, width);
}

QString CanvasTextEllipsis(QPainter *canvas, const QString &text, int width, TTextEllipsisMode mode)
{
    if (!canvas)
        return QString();
    return DrawTextEllipsis(canvas->fontMetrics(), text, width, mode);
}

QRect RectFitProportional(const QRect &source, const QRect &target)
{
    // A factor above 1 is never used, so a smaller source keeps its size: source 200x100 in a
    // 100x100 target scales by 0.5 to 100x50, placed 25 pixels down.
    const double horizontal =
        source.width() > target.width() ? double(target.width()) / source.width() : 1.0;
    const double vertical = source.height() > target.height() ? double(target.height()) / source.height() : 1.0;
    const double scale = std::min(horizontal, vertical);
    const int width = int(source.width() * scale);
    const int height = int(source.height() * scale);
    return QRect(target.left() + (target.width() - width) / 2, target.top() + (target.height() - height) / 2, width,
                 height);
}

QRect RectFitAspect(const QSize &frame, const QRect &area)
{
    if (frame.isEmpty() || area.isEmpty())
        return area;
    const qint64 frameWidth = frame.width();
    const qint64 frameHeight = frame.height();
    // Rounded to the nearest pixel: a * b / c.
    const auto scaled = [](qint64 a, qint64 b, qint64 c) { return int((2 * a * b + c) / (2 * c)); };
    int width = area.width();
    int height = area.height();
    // Compares the aspect ratios by cross-multiplying: frame 16x9 in a 100x100 area gives 1600 >
    // 900, so the area is wider than needed; height becomes (1800 + 16) / 32 = 56 and the
    // rectangle sits 22 pixels down.
    if (frameWidth * height > qint64(width) * frameHeight)
        height = scaled(width, frameHeight, frameWidth);
    else
        width = scaled(height, frameWidth, frameHeight);
    return QRect(area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2, width, height);
}

QRect ImageDrawFitted(QPainter &canvas, const QRect &box, const QImage &image, const QColor &background)
{
    const QRect picture = RectFitAspect(image.size(), box);
    // The box minus the picture gives up to four margin strips, so only they are filled and the
    // image is not overdrawn.
    for (const QRect &margin : QRegion(box).subtracted(picture))
        canvas.fillRect(margin, background);
    canvas.drawImage(picture, image);
    return picture;
}

QRect RectCentredOn(const QSize &size, const QRect &owner, const QRect &bounds)
{
    QRect placed(QPoint(0, 0), size);
    placed.moveCenter(owner.center());
    if (bounds.isEmpty())
        return placed;
    // right()+1 because QRect's right edge is inclusive; the outer max wins when the size is wider
    // than the bounds, pinning the rectangle to the bounds' left.
    placed.moveLeft(std::max(bounds.left(), std::min(placed.left(), bounds.right() + 1 - size.width())));
    placed.moveTop(std::max(bounds.top(), std::min(placed.top(), bounds.bottom() + 1 - size.height())));
    return placed;
}
