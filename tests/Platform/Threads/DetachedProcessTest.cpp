#include "Platform/Threads/DetachedProcess.h"

#include "Platform/Threads/TerminationSignals.h"
#include "tests/support/EventServing.h"
#include "tests/support/TestChildProcess.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// The "SigBlk:" line of a process's or thread's status: the signals it blocks.
QByteArray BlockedLine(const QString &status)
{
    QFile file(status);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("SigBlk:"))
            return line;
    }
    return {};
}

// Ended, or ended and not reaped (its parent is the system, which may reap late).
bool Ended(qint64 processId)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(processId));
    if (!file.open(QIODevice::ReadOnly))
        return true;
    const QByteArray stat = file.readAll();
    return stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z";
}

} // namespace

// A program started by a process whose main blocked the termination signals (as Kivo's does) gets
// the mask that process was started with, so a SIGTERM ends it as it ends any program.
TEST(DetachedProcessStart, TheProgramGetsTheMaskThatTheStarterWasStartedWith)
{
    if (TestChild::RunInFreshProcess())
        return;
    const QByteArray started = BlockedLine(QStringLiteral("/proc/thread-self/status"));
    ASSERT_FALSE(started.isEmpty());
    TTerminationSignals::Block();
    ASSERT_NE(BlockedLine(QStringLiteral("/proc/thread-self/status")), started);

    const qint64 program = DetachedProcessStart(QStringLiteral("sleep"), {QStringLiteral("600")}, QString());
    ASSERT_GT(program, 0);
    const QString folder = QStringLiteral("/proc/%1").arg(program);
    // It runs the program already.
    EXPECT_EQ(QFileInfo(folder + QStringLiteral("/exe")).canonicalFilePath(),
              QFileInfo(QStandardPaths::findExecutable(QStringLiteral("sleep"))).canonicalFilePath());
    EXPECT_EQ(BlockedLine(folder + QStringLiteral("/status")), started);
    ASSERT_EQ(::kill(pid_t(program), SIGTERM), 0);
    EXPECT_TRUE(EventServing::ServeUntil([&] { return Ended(program); }));
}
