#include "Platform/Threads/DetachedProcess.h"

#include "Platform/Threads/TerminationSignals.h"
#include "tests/support/EventServing.h"
#include "tests/support/FatStick.h"
#include "tests/support/TestChildProcess.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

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

// A process whose thread writes a file on a stick that stops answering (as the snapshot writer
// does) starts a program all the same: the start neither closes the process's files on the way
// (each close of a file there waits for the stick) nor waits for a child that does.
TEST(DetachedProcessStart, ReturnsWhileAThreadWritesOnADiskThatDoesNotAnswer)
{
    FatStick stick(16);
    if (!stick.Unavailable().isEmpty())
        GTEST_SKIP() << stick.Unavailable().toStdString();
    const int file = ::open(QFile::encodeName(stick.Root() + QStringLiteral("/picture.tmp")).constData(),
                            O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    const auto closed = qScopeGuard([file] { ::close(file); });
    const QByteArray bytes(4096, 'x');
    ASSERT_EQ(::write(file, bytes.constData(), size_t(bytes.size())), bytes.size());
    FatStickHold hold(stick, 120);
    ASSERT_TRUE(hold.Held());
    std::thread writer([&] {
        [[maybe_unused]] const ssize_t written = ::write(file, bytes.constData(), size_t(bytes.size()));
    });
    const auto writerJoined = qScopeGuard([&] {
        hold.Release();
        writer.join();
    });
    ASSERT_TRUE(EventServing::ServeUntil([] { return FatStick::CallsWaiting() > 0; }));

    std::atomic<qint64> program{-1};
    std::thread starter([&] { program = DetachedProcessStart(QStringLiteral("true"), {}, QString()); });
    // The bound only ends a start that would wait for the stick.
    EXPECT_TRUE(EventServing::ServeUntil([&] { return program.load() >= 0; }, 60000));
    EXPECT_TRUE(hold.Release());
    starter.join();
    EXPECT_GT(program.load(), 0);
}
