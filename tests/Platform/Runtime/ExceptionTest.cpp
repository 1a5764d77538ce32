/*
 * Checks that a type from KIVO_DECLARE_EXCEPTION, caught as Exception, keeps its message, reports
 * its declared name, and returns the message from what().
 */
#include "Platform/Runtime/Exception.h"

#include <gtest/gtest.h>

KIVO_DECLARE_EXCEPTION(ETestError, Exception);

TEST(Exception, KeepsMessageAndDesignedName)
{
    try {
        throw ETestError(QStringLiteral("disk full"));
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("disk full"));
        EXPECT_EQ(e.className(), QStringLiteral("ETestError"));
        EXPECT_STREQ(e.what(), "disk full");
    }
}
