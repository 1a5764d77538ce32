#include "xuLib/GUI/Common/ExtCtrlsExt.h"

#include "Platform/Runtime/Exception.h"
#include "tests/support/WarningCapture.h"

#include <QImage>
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
    box.grab();
    EXPECT_EQ(warnings.texts(), QStringList{QStringLiteral("pbxTest.Paint: no picture")});
}
