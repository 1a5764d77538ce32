// The signals are sent to a process of the test's own that starts with them blocked, as a program's
// main blocks them first: in this process, threads that do not block them would take them with
// their default action.
#include "Platform/Threads/TerminationSignals.h"

#include "tests/support/EventServing.h"
#include "tests/support/FatStick.h"
#include "tests/support/TestChildProcess.h"

#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using THandler = void (*)(int);

constexpr std::chrono::milliseconds NoBound = std::chrono::hours(1);

THandler HandlerOf(int signal)
{
    struct sigaction action;
    ::sigaction(signal, nullptr, &action);
    return action.sa_handler;
}

} // namespace

// The first signal is told on the object's own thread while the main thread serves no events, and
// reaches the handler once, from the event loop. The signals' handling is never changed, and one
// object lives at a time.
TEST(TTerminationSignals, TheFirstSignalIsToldAtOnceAndReachesTheHandlerFromTheEventLoop)
{
    if (TestChild::RunInFreshProcessSignalsBlocked())
        return;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        const THandler before = HandlerOf(signal);
        std::mutex lock;
        std::condition_variable changed;
        QList<int> told;
        QList<int> received;
        {
            TTerminationSignals handling([&](int taken) { received << taken; },
                                         [&](int taken) {
                                             const std::lock_guard guard(lock);
                                             told << taken;
                                             changed.notify_all();
                                         },
                                         {}, NoBound);
            EXPECT_THROW(TTerminationSignals([](int) {}, {}, {}, NoBound), ETerminationSignals);
            ASSERT_EQ(::kill(::getpid(), signal), 0);
            {
                // No event is served meanwhile.
                std::unique_lock guard(lock);
                ASSERT_TRUE(changed.wait_for(guard, std::chrono::minutes(2), [&] { return !told.isEmpty(); }));
            }
            EXPECT_EQ(told, QList<int>({signal}));
            EXPECT_TRUE(received.isEmpty());
            EXPECT_TRUE(EventServing::ServeUntil([&] { return !received.isEmpty(); }));
            EXPECT_EQ(received, QList<int>({signal}));
        }
        EXPECT_EQ(HandlerOf(signal), before);
    }
}

// Started with SIGHUP ignored (nohup): it stays ignored while the object lives and after, and is
// never taken for a first signal.
TEST(TTerminationSignals, ASignalIgnoredAtTheStartStaysIgnored)
{
    if (TestChild::RunInFreshProcessSignalsBlocked())
        return;
    std::signal(SIGHUP, SIG_IGN);
    QList<int> received;
    {
        TTerminationSignals handling([&](int signal) { received << signal; }, {}, {}, NoBound);
        EXPECT_EQ(HandlerOf(SIGHUP), SIG_IGN);
        ASSERT_EQ(::kill(::getpid(), SIGHUP), 0);
        ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
        EXPECT_TRUE(EventServing::ServeUntil([&] { return !received.isEmpty(); }));
        EXPECT_EQ(received, QList<int>({SIGTERM}));
    }
    EXPECT_EQ(HandlerOf(SIGHUP), SIG_IGN);
}

namespace {

const char StickVariable[] = "KIVO_TEST_SIGNALS_STICK";
const char BoundVariable[] = "KIVO_TEST_SIGNALS_BOUND_MS";

void Say(const QString &line)
{
    std::puts(qPrintable(line));
    std::fflush(stdout);
}

// Starts the child test (a DISABLED_ one of this executable) with the signals blocked, as a program
// starts.
void ChildStart(QProcess &child, const QProcessEnvironment &environment, const char *test)
{
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    TestChild::TerminationSignalsBlockedSet(child);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + QLatin1String(test)});
}

// Whether the process's main thread is in a statfs call.
bool InStatfs(qint64 processId)
{
    QFile file(QStringLiteral("/proc/%1/syscall").arg(processId));
    return file.open(QIODevice::ReadOnly) && file.readAll().split(' ').value(0) == QByteArray::number(SYS_statfs);
}

} // namespace

// In the child: the object says what it tells, and then the main thread sleeps, in a call on the
// stick or waiting for nothing, and serves no events.
TEST(TTerminationSignals, DISABLED_MainThreadAsleep)
{
    const QByteArray stick = qgetenv(StickVariable);
    TTerminationSignals handling(
        [](int) {}, [](int signal) { Say(QStringLiteral("told ") + TTerminationSignals::SignalName(signal)); },
        [](int signal, TTerminationSignals::TEnd end) {
            Say(QStringLiteral("last words ") + TTerminationSignals::SignalName(signal)
                + (end == TTerminationSignals::TEnd::SignalAgain ? QStringLiteral(" again") : QStringLiteral(" bound")));
        },
        std::chrono::milliseconds(qEnvironmentVariableIntValue(BoundVariable)));
    Say(QStringLiteral("ready"));
    if (!stick.isEmpty()) {
        // Sleeps in the kernel until the stick's daemon goes on.
        struct statfs info;
        ::statfs(stick.constData(), &info);
    }
    std::promise<void> never;
    never.get_future().wait();
}

// A thread asleep in the kernel (here the main thread, in a call on a FUSE stick whose daemon is
// held) cannot take a signal: one left pending on it would wait as long as the call, and a second
// would merge with it. The object's thread takes each at once: the first is told while the main
// thread sleeps, and a second one, or the bound running out after the first, ends the process with
// the signal's default action once its last words are told.
TEST(TTerminationSignals, ASecondSignalOrTheBoundEndsTheProcessWhateverTheMainThreadWaitsFor)
{
    FatStick stick;
    const struct
    {
        bool onStick;
        std::vector<int> sent;
        int boundMs;
        const char *lastWords;
        int ending;
    } cases[] = {
        {true, {SIGTERM, SIGTERM}, 3600000, "last words SIGTERM again", SIGTERM},
        {true, {SIGTERM}, 500, "last words SIGTERM bound", SIGTERM},
        {false, {SIGINT, SIGHUP}, 3600000, "last words SIGHUP again", SIGHUP},
        {false, {SIGHUP}, 500, "last words SIGHUP bound", SIGHUP},
    };
    QStringList skipped;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lastWords);
        if (c.onStick && !stick.Unavailable().isEmpty()) {
            skipped << QString::fromLatin1(c.lastWords);
            continue;
        }
        if (c.onStick) {
            ASSERT_TRUE(stick.Stop());
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(StickVariable), c.onStick ? stick.Root() : QString());
        environment.insert(QString::fromLatin1(BoundVariable), QString::number(c.boundMs));
        QProcess child;
        ChildStart(child, environment, "TTerminationSignals.DISABLED_MainThreadAsleep");
        ASSERT_TRUE(child.waitForStarted());
        const qint64 pid = child.processId();
        ASSERT_TRUE(TestChild::LineWait(child, "ready"));
        if (c.onStick) {
            ASSERT_TRUE(EventServing::ServeUntil([&] { return InStatfs(pid); }));
        }
        ASSERT_EQ(::kill(pid_t(pid), c.sent.front()), 0);
        ASSERT_TRUE(TestChild::LineWait(child, "told " + TTerminationSignals::SignalName(c.sent.front()).toLatin1()));
        for (std::size_t i = 1; i < c.sent.size(); ++i)
            ASSERT_EQ(::kill(pid_t(pid), c.sent[i]), 0);
        EXPECT_TRUE(TestChild::LineWait(child, c.lastWords));
        ASSERT_TRUE(child.waitForFinished(120000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(child.exitCode(), c.ending);
        if (c.onStick) {
            ASSERT_TRUE(stick.Continue());
        }
    }
    if (!skipped.isEmpty())
        GTEST_SKIP() << "no FUSE stick for " << skipped.join(QStringLiteral(", ")).toStdString() << ": "
                     << stick.Unavailable().toStdString();
}

namespace {

const char SignalBeforeVariable[] = "KIVO_TEST_SIGNALS_BEFORE_KEEP";

} // namespace

// In the child: a program's end. The object is kept to the process's end (after the first signal,
// when asked) and the exit handlers then wait for ever, as one that waits for a held disk would.
TEST(TTerminationSignals, DISABLED_ExitThatHangs)
{
    auto handling = std::make_unique<TTerminationSignals>(
        [](int) {}, [](int signal) { Say(QStringLiteral("told ") + TTerminationSignals::SignalName(signal)); },
        TTerminationSignals::TLastWords(), std::chrono::milliseconds(qEnvironmentVariableIntValue(BoundVariable)));
    Say(QStringLiteral("ready"));
    if (qEnvironmentVariableIsSet(SignalBeforeVariable)) {
        // Goes on once the parent has seen the signal told.
        char line[64];
        ASSERT_NE(std::fgets(line, sizeof line, stdin), nullptr);
    }
    TTerminationSignals::ProcessEndKeep(std::move(handling));
    std::atexit([] {
        Say(QStringLiteral("exiting"));
        for (;;)
            ::pause();
    });
    std::exit(0);
}

// Kept to the process's end, the object ends a program whose exit handlers wait for ever: a signal
// that came before ends it when its bound runs out, one that comes during the exit starts the bound
// then, and a second one ends it at once; the process ends within the bound, by the signal's
// default action.
TEST(TTerminationSignals, KeptToTheProcessEndTheBoundHoldsThroughTheExit)
{
    const struct
    {
        const char *label;
        bool signalBefore;
        std::vector<int> sent;
        int boundMs;
        // 0: either signal sent (the kernel hands two pending signals over lowest first).
        int ending;
    } cases[] = {
        {"a signal before, its bound", true, {SIGTERM}, 3000, SIGTERM},
        {"a signal during the exit, its bound", false, {SIGHUP}, 3000, SIGHUP},
        {"a signal during the exit and a second", false, {SIGTERM, SIGINT}, 3600000, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(BoundVariable), QString::number(c.boundMs));
        if (c.signalBefore)
            environment.insert(QString::fromLatin1(SignalBeforeVariable), QStringLiteral("1"));
        QProcess child;
        ChildStart(child, environment, "TTerminationSignals.DISABLED_ExitThatHangs");
        ASSERT_TRUE(child.waitForStarted());
        const pid_t pid = pid_t(child.processId());
        ASSERT_TRUE(TestChild::LineWait(child, "ready"));
        std::chrono::steady_clock::time_point sent;
        if (c.signalBefore) {
            sent = std::chrono::steady_clock::now();
            ASSERT_EQ(::kill(pid, c.sent.front()), 0);
            ASSERT_TRUE(TestChild::LineWait(child, "told " + TTerminationSignals::SignalName(c.sent.front()).toLatin1()));
            child.write("go\n");
            ASSERT_TRUE(TestChild::LineWait(child, "exiting"));
        } else {
            ASSERT_TRUE(TestChild::LineWait(child, "exiting"));
            sent = std::chrono::steady_clock::now();
            for (const int signal : c.sent)
                ASSERT_EQ(::kill(pid, signal), 0);
        }
        ASSERT_TRUE(child.waitForFinished(120000));
        EXPECT_LE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(std::min(c.boundMs, 60000)));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        if (c.ending != 0)
            EXPECT_EQ(child.exitCode(), c.ending);
        else
            EXPECT_TRUE(std::find(c.sent.begin(), c.sent.end(), child.exitCode()) != c.sent.end()) << child.exitCode();
    }
}
