#pragma once

// The balloon's geometry, without widgets: its client size from the sizes of its parts, the corner
// its tail points from, where the picture, title and text go, where the window opens, and its
// shape (a rounded rectangle joined with a triangular tail). The balloon window (BalloonHintsFrm)
// lays itself out with it. Pure functions; any thread.

#include <QPainterPath>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>

// Orientation bits: the tail sits on the right side (else the left) and at the bottom (else the
// top). 0: from the top-left corner, 1: top-right, 2: bottom-left, 3: bottom-right.
inline constexpr int BalloonTailRight = 1;
inline constexpr int BalloonTailBottom = 2;

struct TBalloonLayout
{
    QSize clientSize;
    int orientation = 0;
    QPoint picturePos;
    QPoint titlePos;
    QPoint textPos;
    // The window's top-left corner on the desktop.
    QPoint windowPos;
    // The window's shape in client coordinates.
    QPainterPath shape;
};

// The layout of a balloon whose picture, title and text have these sizes, opening at the hint
// position on a desktop of that geometry. The tail turns right (left) when the balloon would pass
// the desktop's right edge, and to the bottom when it would pass its bottom edge.
TBalloonLayout BalloonLayoutCalc(QSize picture, QSize title, QSize text, QPoint position, const QRect &desktop);

// The shape of a balloon of that size whose tail points from the orientation's corner.
QPainterPath BalloonShapeCalc(QSize size, int orientation);

// The pixels a shape covers (the window's mask).
QRegion BalloonShapeRegion(const QPainterPath &shape);
// The one-pixel frame just inside the region: its pixels with a neighbour outside it.
QRegion BalloonFrameRegion(const QRegion &region);

// Where the balloon points for a pointer resting at the given point: where the ordinary tooltip
// would open, just below the pointer's arrow.
QPoint BalloonHintPosition(QPoint pointer);
