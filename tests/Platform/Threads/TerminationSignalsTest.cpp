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
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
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
const char SentVariable[] = "KIVO_TEST_SIGNALS_SENT";
const char RecordVariable[] = "KIVO_TEST_SIGNALS_RECORD";

// What the child of the exit's test writes down of its end, on the monotonic clock every process
// shares (ns), into a file that outlives it.
struct TEndRecord
{
    // Just before the child sent itself the first signal.
    std::int64_t sent = 0;
    // Once the signals thread had taken the signals (none is pending any more); 0 if the process
    // ended first.
    std::int64_t taken = 0;
    // The last moment at which every other thread of the child was seen asleep: the bound's action,
    // which wakes the signals thread, had not fired then. The time the signals thread then waits for
    // a processor, the kernel's end of the process and the parent's wait are no part of it.
    std::int64_t asleep = 0;
};

std::int64_t MonotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// In the child: whether every thread of the process but the calling one sleeps (state S).
bool OthersAsleep()
{
    const pid_t self = pid_t(::syscall(SYS_gettid));
    DIR *tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return false;
    bool asleep = true;
    while (const dirent *task = ::readdir(tasks)) {
        const long tid = std::strtol(task->d_name, nullptr, 10);
        if (tid <= 0 || tid == self)
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/task/%ld/stat", tid);
        char stat[512];
        const int file = ::open(path, O_RDONLY | O_CLOEXEC);
        const ssize_t count = file < 0 ? -1 : ::read(file, stat, sizeof stat - 1);
        if (file >= 0)
            ::close(file);
        if (count <= 0)
            continue;
        stat[count] = '\0';
        // "tid (name) S ...": the name may hold spaces and parentheses.
        const char *nameEnd = std::strrchr(stat, ')');
        if (!nameEnd || nameEnd[1] != ' ' || nameEnd[2] != 'S') {
            asleep = false;
            break;
        }
    }
    ::closedir(tasks);
    return asleep;
}

// The child's record, mapped from the file the parent made.
TEndRecord *g_record = nullptr;
std::vector<int> g_sentDuringExit;

} // namespace

// In the child: a program's end. The object is kept to the process's end (after the first signal,
// when asked) and the exit handlers then wait for ever, as one that waits for a held disk would.
// The child sends its signals itself and writes down its end (TEndRecord).
TEST(TTerminationSignals, DISABLED_ExitThatHangs)
{
    const int file = ::open(qgetenv(RecordVariable).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(file, 0);
    void *mapped = ::mmap(nullptr, sizeof(TEndRecord), PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    ::close(file);
    ASSERT_NE(mapped, MAP_FAILED);
    g_record = static_cast<TEndRecord *>(mapped);
    std::thread([] {
        for (;;) {
            const std::int64_t now = MonotonicNs();
            if (OthersAsleep())
                std::atomic_ref(g_record->asleep).store(now);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }).detach();
    for (const QByteArray &signal : qgetenv(SentVariable).split(','))
        g_sentDuringExit.push_back(signal.toInt());

    std::promise<void> told;
    auto handling = std::make_unique<TTerminationSignals>(
        [](int) {},
        [&told](int signal) {
            std::atomic_ref(g_record->taken).store(MonotonicNs());
            Say(QStringLiteral("told ") + TTerminationSignals::SignalName(signal));
            told.set_value();
        },
        TTerminationSignals::TLastWords(), std::chrono::milliseconds(qEnvironmentVariableIntValue(BoundVariable)));
    if (qEnvironmentVariableIsSet(SignalBeforeVariable)) {
        const int signal = std::exchange(g_sentDuringExit, {}).front();
        g_record->sent = MonotonicNs();
        ASSERT_EQ(::kill(::getpid(), signal), 0);
        told.get_future().wait();
    }
    TTerminationSignals::ProcessEndKeep(std::move(handling));
    std::atexit([] {
        Say(QStringLiteral("exiting"));
        if (!g_sentDuringExit.empty()) {
            g_record->sent = MonotonicNs();
            for (const int signal : g_sentDuringExit)
                ::kill(::getpid(), signal);
            // Sent to the process and blocked in every thread, a signal stays pending until the
            // signals thread reads it.
            const auto pending = [] {
                sigset_t set;
                ::sigpending(&set);
                return std::any_of(g_sentDuringExit.begin(), g_sentDuringExit.end(),
                                   [&set](int signal) { return sigismember(&set, signal) == 1; });
            };
            while (pending())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::atomic_ref(g_record->taken).store(MonotonicNs());
        }
        for (;;)
            ::pause();
    });
    std::exit(0);
}

// Kept to the process's end, the object ends a program whose exit handlers wait for ever: a signal
// that came before ends it when its bound runs out, one that comes during the exit starts the bound
// then, and a second one ends it at once; the process ends by the signal's default action. The end
// begins no sooner than the bound less EndMs after the signal, and early enough to leave the kernel
// what it would have with last words: what the end itself and a loaded machine add is measured apart
// (TEndRecord).
TEST(TTerminationSignals, KeptToTheProcessEndTheBoundHoldsThroughTheExit)
{
    using namespace std::chrono;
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
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        QFile recordFile(folder.filePath(QStringLiteral("end")));
        ASSERT_TRUE(recordFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(recordFile.write(QByteArray(sizeof(TEndRecord), '\0')), qint64(sizeof(TEndRecord)));
        recordFile.close();
        QStringList sent;
        for (const int signal : c.sent)
            sent << QString::number(signal);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(BoundVariable), QString::number(c.boundMs));
        environment.insert(QString::fromLatin1(SentVariable), sent.join(QLatin1Char(',')));
        environment.insert(QString::fromLatin1(RecordVariable), recordFile.fileName());
        if (c.signalBefore)
            environment.insert(QString::fromLatin1(SignalBeforeVariable), QStringLiteral("1"));
        QProcess child;
        ChildStart(child, environment, "TTerminationSignals.DISABLED_ExitThatHangs");
        ASSERT_TRUE(child.waitForStarted());
        if (c.signalBefore) {
            ASSERT_TRUE(TestChild::LineWait(child, "told " + TTerminationSignals::SignalName(c.sent.front()).toLatin1()));
        }
        ASSERT_TRUE(TestChild::LineWait(child, "exiting"));
        // Only the object's end can end the child now.
        ASSERT_TRUE(child.waitForFinished(120000));
        const std::int64_t ended = MonotonicNs();
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        if (c.ending != 0)
            EXPECT_EQ(child.exitCode(), c.ending);
        else
            EXPECT_TRUE(std::find(c.sent.begin(), c.sent.end(), child.exitCode()) != c.sent.end()) << child.exitCode();

        ASSERT_TRUE(recordFile.open(QIODevice::ReadOnly));
        const QByteArray bytes = recordFile.readAll();
        recordFile.close();
        ASSERT_EQ(bytes.size(), qsizetype(sizeof(TEndRecord)));
        TEndRecord record;
        std::memcpy(&record, bytes.constData(), sizeof record);
        ASSERT_NE(record.sent, 0);
        if (c.sent.size() == 1) {
            EXPECT_GE(nanoseconds(ended - record.sent), milliseconds(c.boundMs - TTerminationSignals::EndMs));
        }
        const milliseconds endBegun(
            std::min(c.boundMs - (TTerminationSignals::EndMs - TTerminationSignals::LastWordsMs), 60000));
        EXPECT_LE(nanoseconds(record.asleep - std::max(record.sent, record.taken)), endBegun);
    }
}
