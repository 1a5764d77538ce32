// The close on termination signals that a program's start-up installs, in a process of its own: the
// test sends the signals to it.
#include "Source/Forms/Shared/SV_CloseSignals.h"

#include "Platform/Threads/TerminationSignals.h"
#include "Source/Base/SV_Logger.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestChildProcess.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdio>
#include <future>

#include <csignal>

namespace {

const char LogFolderVariable[] = "KIVO_TEST_CLOSE_SIGNALS_LOG";

QString LogText(const QString &folder)
{
    return QString::fromUtf8(FileRead(folder + QStringLiteral("/Logs/Kivo.log")));
}

} // namespace

// In the child: the first signal is handled, and then the close hangs.
TEST(TSV_CloseSignals, DISABLED_CloseThatHangs)
{
    const QString folder = qEnvironmentVariable(LogFolderVariable);
    ASSERT_FALSE(folder.isEmpty());
    LogProgramFileSet(folder + QStringLiteral("/Kivo"));
    GlobalLoggerCreate();
    const TSV_CloseSignals closeSignals;
    std::puts("ready");
    std::fflush(stdout);
    ASSERT_TRUE(EventWait::Until([&] { return LogText(folder).contains(QStringLiteral("SIGTERM received: closing")); }, 120000));
    std::puts("hanging");
    std::fflush(stdout);
    std::promise<void> never;
    never.get_future().wait();
}

// In the child: a start that keeps the main thread busy, so no handler call runs.
TEST(TSV_CloseSignals, DISABLED_BusyStart)
{
    const QString folder = qEnvironmentVariable(LogFolderVariable);
    ASSERT_FALSE(folder.isEmpty());
    LogProgramFileSet(folder + QStringLiteral("/Kivo"));
    GlobalLoggerCreate();
    const TSV_CloseSignals closeSignals;
    std::puts("ready");
    std::fflush(stdout);
    std::promise<void> never;
    never.get_future().wait();
}

// A second signal while the close hangs, or while the start keeps the main thread busy, is logged
// and ends the program as the signal does by default, a SIGHUP too; the first one is logged too,
// once.
TEST(TSV_CloseSignals, ASecondSignalWhileTheCloseHangsOrTheStartIsBusyEndsTheProgram)
{
    const struct
    {
        const char *child;
        // Whether the child tells that it handled the first signal; else its log tells that it got it.
        bool saysHanging;
        int second;
    } cases[] = {{"TSV_CloseSignals.DISABLED_CloseThatHangs", true, SIGTERM},
                 {"TSV_CloseSignals.DISABLED_BusyStart", false, SIGTERM},
                 {"TSV_CloseSignals.DISABLED_CloseThatHangs", true, SIGHUP}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.child);
        SCOPED_TRACE(c.second);
        const QString folder = TestEnvironment::newFolder(QStringLiteral("program"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(LogFolderVariable), folder);
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        TestChild::TerminationSignalsBlockedSet(child);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + QLatin1String(c.child)});
        ASSERT_TRUE(child.waitForStarted());
        const pid_t pid = pid_t(child.processId());
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(TestChild::LineWait(child, "ready"));
        ::kill(pid, SIGTERM);
        if (c.saysHanging)
            ASSERT_TRUE(TestChild::LineWait(child, "hanging"));
        else
            ASSERT_TRUE(EventWait::Until([&] { return LogText(folder).contains(QStringLiteral("SIGTERM received: closing")); },
                                         120000))
                << LogText(folder).toStdString();
        ::kill(pid, c.second);
        if (!child.waitForFinished(120000)) {
            child.kill();
            child.waitForFinished();
            FAIL() << "the second signal did not end the program";
        }
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(child.exitCode(), c.second);
        const QString log = LogText(folder);
        EXPECT_EQ(log.count(QStringLiteral("SIGTERM received: closing")), 1) << log.toStdString();
        const QString again = QStringLiteral("Er: %1 received again while closing: ending at once")
                                  .arg(TTerminationSignals::SignalName(c.second));
        EXPECT_EQ(log.count(again), 1) << log.toStdString();
    }
}
