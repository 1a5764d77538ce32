/*
 * Tests the text and rectangle geometry helpers with tables of inputs and expected results. The
 * helpers elide text to a pixel width, either at the end or in the middle of a path. Others fit
 * one rectangle into another while keeping its shape, or centre a rectangle on another while
 * keeping it inside bounds. Widths come from the application font's metrics, so the text
 * expectations check prefixes, suffixes and that the result fits, rather than exact strings.
 */
#include "xuLib/GUI/Common/GraphicsExt.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

TEST(GraphicsExt, EllipsisShape)
{
    const QFontMetrics metrics(QApplication::font());
    const QString path = QStringLiteral("/home/owner/Kivo Rizi Footage/Archives/2026 December");
    const QString windowsPath = QStringLiteral("D:\\Footage\\Archives\\Kitchen camera\\December");
    const QString ten = QStringLiteral("0123456789");
    const int pathWidth = metrics.horizontalAdvance(path);
    // Width of the last folder with its separator; the path-mode widths are built from it so that
    // the tail just fits or just does not.
    const int tailWidth = metrics.horizontalAdvance(QStringLiteral("/2026 December"));

    struct Case
    {
        QString text;
        int width;
        TTextEllipsisMode mode;
        QString prefix; // the result begins with it
        QString suffix; // and ends with it
        bool unchanged;
    };
    // The first three rows give an empty result for zero width, empty text and negative width.
    // Text at exactly its own width comes back unchanged in both modes. Backslash paths are cut
    // like slash paths. Thirty digits without any separator keep their first and last digit around
    // the dots.
    const Case cases[] = {
        {ten, 0, temEnd, {}, {}, false},
        {QString(), 200, temPath, {}, {}, false},
        {ten, -5, temPath, {}, {}, false},
        {ten, metrics.horizontalAdvance(ten), temEnd, ten, ten, true},
        {ten, metrics.horizontalAdvance(ten), temPath, ten, ten, true},
        {path, pathWidth / 2 + tailWidth / 2, temPath, QStringLiteral("/ho"), QStringLiteral(".../2026 December"),
         false},
        {windowsPath, metrics.horizontalAdvance(windowsPath) * 2 / 3, temPath, QStringLiteral("D:\\F"),
         QStringLiteral("...\\December"), false},
        {path, pathWidth / 2, temEnd, QStringLiteral("/ho"), QStringLiteral("..."), false},
        // Not even the last folder fits: its start stays between two ellipses.
        {path, tailWidth * 3 / 4 + metrics.horizontalAdvance(QStringLiteral("......")), temPath,
         QStringLiteral(".../20"), QStringLiteral("..."), false},
        {ten + ten + ten, metrics.horizontalAdvance(ten), temPath, QStringLiteral("0"), QStringLiteral("9"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.text.toStdString() << " in " << c.width);
        const QString result = DrawTextEllipsis(metrics, c.text, c.width, c.mode);
        if (c.prefix.isEmpty()) {
            EXPECT_TRUE(result.isEmpty()) << result.toStdString();
            continue;
        }
        EXPECT_TRUE(result.startsWith(c.prefix)) << result.toStdString();
        EXPECT_TRUE(result.endsWith(c.suffix)) << result.toStdString();
        // The result never exceeds the width, whichever way it was cut.
        EXPECT_LE(metrics.horizontalAdvance(result), c.width) << result.toStdString();
        // The result is unchanged exactly when the text already fitted, and every shortened result
        // holds three dots.
        EXPECT_EQ(result == c.text, c.unchanged) << result.toStdString();
        if (!c.unchanged) {
            EXPECT_TRUE(result.contains(QStringLiteral("..."))) << result.toStdString();
        }
    }
}

TEST(GraphicsExt, CanvasTextEllipsisUsesTheCanvasFont)
{
    QImage image(10, 10, QImage::Format_RGB32);
    QPainter painter(&image);
    const QString text = QStringLiteral("A rather long caption for a narrow place");
    const int width = painter.fontMetrics().horizontalAdvance(text) / 2;
    // Gives the same string as DrawTextEllipsis on the painter's own font metrics; a null painter
    // gives an empty string.
    EXPECT_EQ(CanvasTextEllipsis(&painter, text, width, temEnd),
              DrawTextEllipsis(painter.fontMetrics(), text, width, temEnd));
    EXPECT_TRUE(CanvasTextEllipsis(nullptr, text, width, temEnd).isEmpty());
}

TEST(GraphicsExt, RectFitProportionalOnlyShrinksAndCentres)
{
    struct Case
    {
        QRect source, target, expected;
    };
    // Only shrinks and centres, ignoring the source's position. For example, 200x100 into 100x100
    // halves to 100x50 at y = (100 - 50) / 2 = 25. Likewise, 100x300 becomes 33x100 at x = (100 -
    // 33) / 2 = 33 after truncation. A 50x50 source in a larger target keeps its size, and the
    // target's offset moves it to 10 + 25, 20 + 15.
    const Case cases[] = {
        {{0, 0, 50, 50}, {0, 0, 100, 80}, {25, 15, 50, 50}},
        {{0, 0, 50, 50}, {10, 20, 100, 80}, {35, 35, 50, 50}},
        {{0, 0, 200, 100}, {0, 0, 100, 100}, {0, 25, 100, 50}},
        {{0, 0, 100, 300}, {0, 0, 100, 100}, {33, 0, 33, 100}},
        {{0, 0, 640, 480}, {0, 0, 160, 160}, {0, 20, 160, 120}},
        {{5, 5, 30, 30}, {0, 0, 31, 31}, {0, 0, 30, 30}},
        {{0, 0, 0, 0}, {0, 0, 16, 16}, {8, 8, 0, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RectFitProportional(c.source, c.target), c.expected);
}

TEST(GraphicsExt, RectFitAspectTakesTheLargestRectangleOfTheFramesShapeCentred)
{
    struct Case
    {
        QSize frame;
        QRect area, expected;
    };
    // Worked example: 320x240 in 400x200 takes the full height, with width 200 * 4 / 3 = 266.7
    // rounded to 267, at x = (400 - 267) / 2 = 66. In 200x400 it takes the full width, with height
    // 150 at y = 125.
    const Case cases[] = {
        // 4:3 and 16:9 in a tall and in a wide area.
        {{320, 240}, {0, 0, 200, 400}, {0, 125, 200, 150}},
        {{320, 240}, {0, 0, 400, 200}, {66, 0, 267, 200}},
        {{640, 360}, {0, 0, 200, 400}, {0, 143, 200, 113}},
        {{640, 360}, {0, 0, 400, 200}, {22, 0, 356, 200}},
        // Grows as well as shrinks; an area of the frame's shape is taken whole, wherever it lies.
        {{160, 120}, {0, 0, 640, 480}, {0, 0, 640, 480}},
        {{640, 480}, {10, 20, 320, 240}, {10, 20, 320, 240}},
        {{320, 240}, {10, 20, 400, 200}, {76, 20, 267, 200}},
        // A frame or an area without a size: the area.
        {{0, 0}, {5, 5, 100, 50}, {5, 5, 100, 50}},
        {{320, 240}, {0, 0, 0, 50}, {0, 0, 0, 50}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RectFitAspect(c.frame, c.area), c.expected) << c.frame.width() << 'x' << c.frame.height() << " in "
                                                                << c.area.width() << 'x' << c.area.height();
}

TEST(GraphicsExt, RectCentredOnStaysInsideTheBounds)
{
    struct Case
    {
        QSize size;
        QRect owner, bounds, expected;
    };
    const QRect screen(0, 0, 1280, 1024);
    // The size is centred on the owner, then pushed back inside the bounds. Owner 1100,900,180,124
    // has its centre at 1190,962, which would place the rect at 990,862; the right and bottom
    // edges move it to 1280 - 400 = 880 and 1024 - 200 = 824. A size wider than the bounds keeps x
    // at 0, and empty bounds leave the centred rect unclamped.
    const Case cases[] = {
        {{400, 200}, {100, 100, 800, 600}, screen, {300, 300, 400, 200}},
        {{400, 200}, {0, 0, 200, 100}, screen, {0, 0, 400, 200}},
        {{400, 200}, {1100, 900, 180, 124}, screen, {880, 824, 400, 200}},
        {{1500, 200}, {100, 100, 800, 600}, screen, {0, 300, 1500, 200}},
        {{400, 200}, {100, 100, 800, 600}, QRect(), {300, 300, 400, 200}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RectCentredOn(c.size, c.owner, c.bounds), c.expected);
}
