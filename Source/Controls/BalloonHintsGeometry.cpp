/*
 * Computes the balloon's layout and shape with no widgets involved. BalloonLayoutCalc sizes the
 * client area from its parts and picks the tail corner from the desktop edges. It then places the
 * parts inside that area and the window outside it, and asks BalloonShapeCalc for the outline.
 * BalloonShapeRegion turns that outline into a pixel mask, and BalloonFrameRegion takes the mask's
 * one-pixel border for painting.
 */
#include "Source/Controls/BalloonHintsGeometry.h"

#include <QPolygonF>

#include <algorithm>

namespace {

// The band the tail takes above the body, and below it (where the body ends 18 pixels short).
constexpr int TailBandTop = 20;
constexpr int TailBandBottom = 18;
// The tail's vertical side lies this far inside the near side edge; its base is 20 pixels wide.
constexpr int TailInset = 8;
constexpr int TailBase = 20;
// The body's corner ellipse is 16 by 16.
constexpr qreal CornerRadius = 8;

} // namespace

TBalloonLayout BalloonLayoutCalc(QSize picture, QSize title, QSize text, QPoint position, const QRect &desktop)
{
    TBalloonLayout layout;
    // Example: picture 32x32, title 100x15 and text 150x40 give a width of max(132, 150) + 25 =
    // 175 and a height of 32 + 40 + 20 + 25 = 117.
    const int width = std::max(title.width() + picture.width(), text.width()) + 25;
    const int height = picture.height() + text.height() + 20 + 25;
    layout.clientSize = QSize(width, height);

    // With the example size, position (1800, 500) on a 1920x1080 desktop at (0, 0) gives 1975 >
    // 1920, so the tail goes right; 617 <= 1080, so it stays at the top, which is orientation 1.
    if (position.x() + width > desktop.x() + desktop.width())
        layout.orientation |= BalloonTailRight;
    if (position.y() + height > desktop.y() + desktop.height())
        layout.orientation |= BalloonTailBottom;
    const bool tailBottom = layout.orientation & BalloonTailBottom;

    // The parts start 10 pixels inside the body: with the tail at the top the body begins below
    // the 20-pixel tail band, hence 30.
    layout.picturePos = QPoint(10, tailBottom ? 10 : 30);
    layout.titlePos = layout.picturePos + QPoint(picture.width() + 2, 2);
    layout.textPos = layout.picturePos + QPoint(0, picture.height() + 5);

    const int x = position.x();
    const int y = position.y();
    // The tail's corner stays near the position and the body extends away from it. In the example,
    // orientation 1 puts the window at (1800 - 175 + 8, 500 - 15) = (1633, 485).
    switch (layout.orientation) {
    case 0:
        layout.windowPos = QPoint(x, y);
        break;
    case BalloonTailRight:
        layout.windowPos = QPoint(x - width + 8, y - 15);
        break;
    case BalloonTailBottom:
        layout.windowPos = QPoint(x - 8, y - height - 15);
        break;
    default:
        layout.windowPos = QPoint(x - width + 8, y - height - 15);
        break;
    }
    layout.shape = BalloonShapeCalc(layout.clientSize, layout.orientation);
    return layout;
}

QPainterPath BalloonShapeCalc(QSize size, int orientation)
{
    const qreal width = size.width();
    const qreal height = size.height();
    const bool tailRight = orientation & BalloonTailRight;
    const bool tailBottom = orientation & BalloonTailBottom;

    const QRectF body = tailBottom ? QRectF(0, 0, width, height - TailBandBottom)
                                   : QRectF(0, TailBandTop, width, height - TailBandTop);
    // The tail is a right triangle. Its vertical side runs at x = side from the tip row to the
    // body's edge, and its base runs 20 pixels along that edge toward the middle.
    const qreal side = tailRight ? width - TailInset : TailInset;
    const qreal base = tailRight ? side - TailBase : side + TailBase;
    const qreal edge = tailBottom ? body.bottom() : body.top();
    const qreal tip = tailBottom ? height : 0;

    QPainterPath shape;
    shape.addRoundedRect(body, CornerRadius, CornerRadius);
    shape.addPolygon(QPolygonF({QPointF(side, tip), QPointF(side, edge), QPointF(base, edge)}));
    shape.closeSubpath();
    return shape;
}

QRegion BalloonShapeRegion(const QPainterPath &shape)
{
    // Body and tail are separate outlines that touch along the tail's base: united as pixel sets.
    QRegion region;
    for (const QPolygonF &outline : shape.toFillPolygons())
        region += QRegion(outline.toPolygon(), Qt::WindingFill);
    return region;
}

QRegion BalloonFrameRegion(const QRegion &region)
{
    // A pixel stays in `inner` only when all four of its neighbours are in the region. Subtracting
    // `inner` leaves the border: a 3x3 square keeps its 8 outer pixels.
    const QRegion inner = region & region.translated(1, 0) & region.translated(-1, 0) & region.translated(0, 1) &
                          region.translated(0, -1);
    return region - inner;
}

QPoint BalloonHintPosition(QPoint pointer)
{
    return pointer + QPoint(2, 16);
}
