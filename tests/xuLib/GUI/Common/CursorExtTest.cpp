/*
 * Checks that TWaitCursor keeps the wait cursor as the application override while any instance
 * lives, nested ones included. Leaving the scope through an exception must pop every override it
 * pushed.
 */
#include "xuLib/GUI/Common/CursorExt.h"

#include "Platform/Runtime/Exception.h"

#include <QCursor>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

bool Waiting()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}

} // namespace

TEST(TWaitCursor, TheHourglassGoesAlsoWhenTheOperationRaises)
{
    ASSERT_FALSE(Waiting());
    try {
        TWaitCursor outer;
        EXPECT_TRUE(Waiting());
        {
            TWaitCursor inner;
            EXPECT_TRUE(Waiting());
        }
        EXPECT_TRUE(Waiting());
        throw Exception(QStringLiteral("folder gone"));
    } catch (const Exception &) {
    }
    EXPECT_FALSE(Waiting());
    // No override remains, so the nested instance left nothing extra on the stack.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
