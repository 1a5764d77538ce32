/*
 * Checks the pure geometry of the balloon hint. BalloonLayoutCalc works out the balloon's client
 * size from the picture, title and text sizes, then chooses a tail orientation and window position
 * that keep the balloon on the desktop and places the contents. BalloonShapeCalc and
 * BalloonShapeRegion turn a client size and orientation into a rounded body with a tail.
 * BalloonFrameRegion derives the one-pixel border of any region. W and H are the client size
 * expected for the default parts, so the placement and shape cases are written in terms of them.
 */
#include "Source/Controls/BalloonHintsGeometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const QSize Picture(16, 16);
const QSize Title(100, 15);
const QSize Text(300, 45);
// A 1024 by 768 desktop at the origin; the placement cases probe its right edge at x 1024 and
// bottom edge at y 768.
const QRect Desktop(0, 0, 1024, 768);

// Width max(100 + 16, 300) + 25, height 16 + 45 + 20 + 25.
constexpr int W = 325;
constexpr int H = 106;

// Adds up the rectangles a QRegion is made of. Qt keeps those rectangles from overlapping, so the
// sum is the pixel count; for example, a 10 by 6 rectangle less its 8 by 4 interior gives 60 - 32
// = 28.
int RegionArea(const QRegion &region)
{
    int area = 0;
    for (const QRect &part : region)
        area += part.width() * part.height();
    return area;
}

} // namespace

// The size never depends on where the balloon goes; only the orientation and window position do.
// At x 800, 800 + 325 = 1125 passes 1024, so the tail goes right and the window starts at 800 -
// 325 + 8 = 483, at y 100 - 15 = 85.
TEST(BalloonLayoutCalc, PlacesTheBalloonForEachOrientation)
{
    struct Case
    {
        const char *name;
        QPoint position;
        QRect desktop;
        int orientation;
        QPoint windowPos;
    };
    // The edge pairs pin the boundary: at x 699 (1024 - 325) the balloon ends exactly on the edge
    // and keeps orientation 0, while at 700 it flips right. Likewise at y 662 (768 - 106) it stays
    // below, and at 663 it flips up. The last two cases use a desktop starting at x -1280, so
    // negative positions must count as on-screen.
    const Case cases[] = {
        {"room below and right", {100, 100}, Desktop, 0, {100, 100}},
        {"near the right edge", {800, 100}, Desktop, BalloonTailRight, {800 - W + 8, 100 - 15}},
        {"near the bottom edge", {100, 700}, Desktop, BalloonTailBottom, {100 - 8, 700 - H - 15}},
        {"near the bottom-right corner: above and left of the pointer", {900, 700}, Desktop,
         BalloonTailRight | BalloonTailBottom, {900 - W + 8, 700 - H - 15}},
        {"ends on the right edge", {1024 - W, 100}, Desktop, 0, {1024 - W, 100}},
        {"one pixel past the right edge", {1024 - W + 1, 100}, Desktop, BalloonTailRight, {1024 - W + 1 - W + 8, 85}},
        {"ends on the bottom edge", {100, 768 - H}, Desktop, 0, {100, 768 - H}},
        {"one pixel past the bottom edge", {100, 768 - H + 1}, Desktop, BalloonTailBottom, {92, 768 - H + 1 - H - 15}},
        {"a desktop reaching left of the primary screen", {-1000, 100}, QRect(-1280, 0, 2304, 1024), 0, {-1000, 100}},
        {"its right edge", {900, 950}, QRect(-1280, 0, 2304, 1024), BalloonTailRight | BalloonTailBottom,
         {900 - W + 8, 950 - H - 15}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TBalloonLayout layout = BalloonLayoutCalc(Picture, Title, Text, c.position, c.desktop);
        EXPECT_EQ(layout.clientSize, QSize(W, H));
        EXPECT_EQ(layout.orientation, c.orientation);
        EXPECT_EQ(layout.windowPos, c.windowPos);
    }
}

// Width is max(picture width + title width, text width) + 25, and height is picture height + text
// height + 45. For example, the large picture gives max(32 + 100, 120) + 25 = 157 by 32 + 15 + 45
// = 92, and empty parts still give 25 by 45.
TEST(BalloonLayoutCalc, SizesTheBalloonAfterItsParts)
{
    struct Case
    {
        const char *name;
        QSize picture, title, text;
        QSize client;
    };
    const Case cases[] = {
        {"text wider than picture and title", Picture, Title, Text, {W, H}},
        {"title wider than the text", Picture, {400, 15}, {200, 30}, {16 + 400 + 25, 16 + 30 + 45}},
        {"large picture", {32, 32}, {100, 15}, {120, 15}, {32 + 100 + 25, 32 + 15 + 45}},
        {"nothing to show", {0, 0}, {0, 0}, {0, 0}, {25, 45}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BalloonLayoutCalc(c.picture, c.title, c.text, {0, 0}, Desktop).clientSize, c.client);
    }
}

// Only the vertical side of the tail moves the contents. Both top-tail cases put everything 20
// pixels lower than the bottom-tail ones, whichever horizontal side the tail takes.
TEST(BalloonLayoutCalc, ContentsMoveDownWhenTheTailIsAtTheTop)
{
    struct Case
    {
        QPoint position;
        QPoint picture, title, text;
    };
    const Case cases[] = {
        {{100, 100}, {10, 30}, {28, 32}, {10, 51}},
        {{900, 100}, {10, 30}, {28, 32}, {10, 51}},
        {{100, 700}, {10, 10}, {28, 12}, {10, 31}},
        {{900, 700}, {10, 10}, {28, 12}, {10, 31}},
    };
    for (const Case &c : cases) {
        const TBalloonLayout layout = BalloonLayoutCalc(Picture, Title, Text, c.position, Desktop);
        // The cases have no names, so any failure is labelled with the orientation that was
        // chosen.
        SCOPED_TRACE(layout.orientation);
        EXPECT_EQ(layout.picturePos, c.picture);
        EXPECT_EQ(layout.titlePos, c.title);
        EXPECT_EQ(layout.textPos, c.text);
    }
}

// Each orientation is checked by probing points that must fall inside or outside the mask, rather
// than by comparing whole regions. For the top-left case, the rounded corners leave (0, 20) and (W
// - 1, 20) outside on the body's top row, while (10, 20) is inside where the tail joins.
TEST(BalloonShapeCalc, ARoundedBodyWithATailAtTheOrientationsCorner)
{
    struct Case
    {
        const char *name;
        int orientation;
        std::vector<QPoint> inside;
        std::vector<QPoint> outside;
    };
    const Case cases[] = {
        {"top-left",
         0,
         // Tail from (8, 0) down to its base from x 8 to 28 on the body's top at y 20.
         {{8, 1}, {9, 10}, {26, 19}, {10, 20}, {10, 21}, {162, 60}, {0, 60}, {W - 1, 60}, {162, H - 1}},
         {{7, 10}, {20, 5}, {100, 10}, {W - 10, 10}, {0, 20}, {W - 1, 20}, {0, H - 1}, {W - 1, H - 1}, {162, H}}},
        {"top-right",
         BalloonTailRight,
         {{W - 9, 1}, {W - 10, 10}, {W - 27, 19}, {162, 60}},
         {{W - 8, 10}, {W - 21, 5}, {20, 10}, {W - 1, 20}, {0, 20}}},
        {"bottom-left",
         BalloonTailBottom,
         // Body from y 0 to H - 18, tail from its base down to (8, H).
         {{8, H - 1}, {9, H - 10}, {26, H - 18}, {162, H - 19}, {162, 0}, {0, 40}},
         {{7, H - 10}, {20, H - 5}, {100, H - 10}, {162, H - 18}, {0, 0}, {W - 1, 0}, {0, H - 19}}},
        {"bottom-right",
         BalloonTailRight | BalloonTailBottom,
         {{W - 9, H - 1}, {W - 10, H - 10}, {W - 27, H - 18}, {162, 50}},
         {{W - 8, H - 10}, {W - 25, H - 6}, {20, H - 10}, {0, 0}, {W - 1, H - 19}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QRegion region = BalloonShapeRegion(BalloonShapeCalc({W, H}, c.orientation));
        // The shape must never reach beyond the W by H window it will mask.
        EXPECT_TRUE(QRect(0, 0, W, H).contains(region.boundingRect()));
        for (const QPoint &point : c.inside)
            EXPECT_TRUE(region.contains(point)) << point.x() << "," << point.y();
        for (const QPoint &point : c.outside)
            EXPECT_FALSE(region.contains(point)) << point.x() << "," << point.y();
    }
}

// For a plain rectangle the frame is just its outline: 10 by 6 less the 8 by 4 interior leaves 2 *
// 10 + 2 * 4 = 28 pixels.
TEST(BalloonFrameRegion, IsTheOnePixelBorderInsideTheShape)
{
    const QRegion rectangle(0, 0, 10, 6);
    const QRegion frame = BalloonFrameRegion(rectangle);
    EXPECT_EQ(RegionArea(frame), 2 * 10 + 2 * 4);
    EXPECT_EQ(frame, rectangle - QRegion(1, 1, 8, 4));

    // The balloon's frame follows its tail and corners and stays inside the shape.
    const QRegion balloon = BalloonShapeRegion(BalloonShapeCalc({W, H}, 0));
    const QRegion balloonFrame = BalloonFrameRegion(balloon);
    // Subtracting the shape from its frame leaves nothing, which is how "inside the shape" is
    // checked.
    EXPECT_EQ(balloonFrame - balloon, QRegion());
    EXPECT_TRUE(balloonFrame.contains(QPoint(8, 10)));
    // (162, 20) is on the body's top edge away from the tail, (0, 60) is on its left edge, and
    // (162, 60) is deep inside, where no frame pixel belongs.
    EXPECT_TRUE(balloonFrame.contains(QPoint(162, 20)));
    EXPECT_TRUE(balloonFrame.contains(QPoint(0, 60)));
    EXPECT_FALSE(balloonFrame.contains(QPoint(162, 60)));
    EXPECT_FALSE(balloonFrame.contains(QPoint(12, 20))) << "the tail opens into the body";
}
