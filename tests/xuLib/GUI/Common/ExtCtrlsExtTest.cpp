/*
 * Checks TPaintBox and ShapeMake. TPaintBox paints through its OnPaint handler, and when that
 * handler raises an Exception it logs a warning made of the object name, Paint and the message.
 * ShapeMake returns a named frame filled with one colour and outlined one pixel wide with the
 * other. Labels inside the frame take the outline colour as their text colour.
 */
#include "xuLib/GUI/Common/ExtCtrlsExt.h"

#include "Platform/Runtime/Exception.h"
#include "tests/support/WarningCapture.h"

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>
#include <QPainter>

#include <gtest/gtest.h>

TEST(ExtCtrlsExt, PaintBoxPaintsThroughItsHandlerAndLogsItsFailures)
{
    TPaintBox box;
    box.setObjectName(QStringLiteral("pbxTest"));
    box.resize(10, 10);
    box.OnPaint = [&](QPainter &canvas) { canvas.fillRect(box.rect(), Qt::red); };
    EXPECT_EQ(box.grab().toImage().pixelColor(5, 5), QColor(Qt::red));

    WarningCapture warnings;
    box.OnPaint = [](QPainter &) { throw Exception(QStringLiteral("no picture")); };
    // Rendering calls the throwing handler, and the test expects the paint to end with one warning
    // rather than an escaping exception.
    box.grab();
    EXPECT_EQ(warnings.texts(), QStringList{QStringLiteral("pbxTest.Paint: no picture")});
}

TEST(ExtCtrlsExt, ShapeIsFilledOutlinedAndGivesItsTextThePenColour)
{
    QWidget form;
    QFrame *shape = ShapeMake(&form, QStringLiteral("shpBackground"), Qt::white, Qt::blue);
    EXPECT_EQ(shape->objectName(), QStringLiteral("shpBackground"));
    auto *label = new QLabel(QStringLiteral("text"), shape);
    (new QVBoxLayout(shape))->addWidget(label);
    shape->resize(60, 40);
    const QImage image = shape->grab().toImage();
    // The corner pixels show the one-pixel blue outline, and the pixels just inside show the white
    // fill.
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(59, 39), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(58, 38), QColor(Qt::white));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::blue));
}
