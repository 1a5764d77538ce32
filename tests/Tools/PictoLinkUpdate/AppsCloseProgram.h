#pragma once

// A program of its own process for the closing tests: a second process of this test executable
// (AppsCloseChild.DISABLED_Program) with a message window of the class.

#include "tests/support/TestChildProcess.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

// A program of its own process: a message window of the class that, on WM_CLOSEREQUEST, exits at
// once ("exit"), ignores it ("ignore"), or closes its window and exits two seconds later ("linger").
struct TProgram
{
    TProgram(const QString &className, const QString &instancing, const QString &behaviour)
        : process(QStringLiteral("AppsCloseChild.DISABLED_Program"))
    {
        const QStringList reply = process.Request({QStringLiteral("listen"), className, instancing, behaviour})
                                      .split(u' ');
        EXPECT_EQ(reply.value(0), QStringLiteral("listening"));
        processId = reply.value(1).toLongLong();
    }

    TestChildProcess process;
    qint64 processId = 0;
};
