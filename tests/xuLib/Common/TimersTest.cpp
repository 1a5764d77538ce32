#include "xuLib/Common/Timers.h"

#include "tests/support/DeadlockGuard.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestHelpers.h"
#include "tests/support/WarningCapture.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QElapsedTimer>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

constexpr int Signaled = wrSignaled;
constexpr int Timeout = wrTimeout;

void runEventLoop(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the main thread's event loop until the condition holds (true) or the time-out passes.
bool runEventLoopUntil(const std::function<bool()> &condition, int timeout = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < timeout)
        runEventLoop(5);
    return condition();
}

// The current local time as a TDateTime, plus an offset.
double localNowPlus(int milliseconds)
{
    const QDateTime at = QDateTime::currentDateTime().addMSecs(milliseconds);
    return QDate(1899, 12, 30).daysTo(at.date()) + at.time().msecsSinceStartOfDay() / 86400000.0;
}

// The kernel's view of a timer descriptor (/proc/self/fdinfo).
struct TimerView
{
    int clockId = -1; // 0 wall clock (CLOCK_REALTIME), 1 monotonic
    int flags = -1;   // of the last setting: 1 absolute time, 2 cancelled when the wall clock is set
    qint64 valueMs = -1;
    qint64 intervalMs = -1;
};

TimerView timerView(int fd)
{
    QFile file(QStringLiteral("/proc/self/fdinfo/%1").arg(fd));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    TimerView view;
    const auto milliseconds = [](const QString &pair) {
        const QStringList parts = QString(pair).remove(u'(').remove(u')').split(u',');
        return parts.size() == 2 ? parts[0].trimmed().toLongLong() * 1000 + parts[1].trimmed().toLongLong() / 1000000
                                 : -1;
    };
    for (const QString &line : QString::fromLatin1(file.readAll()).split(u'\n')) {
        const QString value = line.section(u':', 1).trimmed();
        if (line.startsWith(QLatin1String("clockid:")))
            view.clockId = value.toInt();
        else if (line.startsWith(QLatin1String("settime flags:")))
            view.flags = value.toInt(nullptr, 8);
        else if (line.startsWith(QLatin1String("it_value:")))
            view.valueMs = milliseconds(value);
        else if (line.startsWith(QLatin1String("it_interval:")))
            view.intervalMs = milliseconds(value);
    }
    return view;
}

// The timer descriptors of this process.
QSet<int> timerFds()
{
    QSet<int> fds;
    for (const QString &name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System)) {
        char target[64] = {};
        const QByteArray path = "/proc/self/fd/" + name.toLatin1();
        if (::readlink(path.constData(), target, sizeof target - 1) > 0 && QByteArray(target) == "anon_inode:[timerfd]")
            fds.insert(name.toInt());
    }
    return fds;
}

// A waitable timer whose wall clock the test sets, and which it tells of the change.
class ClockShiftedTimer : public TWaitableTimer
{
public:
    using TWaitableTimer::WallClockChanged;
    qint64 shift = 0;

protected:
    qint64 WallClockNow() const override { return TWaitableTimer::WallClockNow() + shift; }
};

// Counts the ticks of a precise timer and checks that each runs on the main thread.
struct TickCounter
{
    std::atomic<int> ticks{0};
    std::atomic<bool> allOnMainThread{true};
    TWaitableThread *sender = nullptr;

    TWaitableThread::TSignalEvent handler()
    {
        return [this](TWaitableThread *from) {
            sender = from;
            if (!TThread::IsMainThread())
                allOnMainThread = false;
            ++ticks;
        };
    }
};

} // namespace

TEST(TWaitableTimer, FiresAtOnceWithoutADueTimeAndOnceWithoutAPeriod)
{
    TWaitableTimer timer;
    EXPECT_EQ(timer.WaitFor(0), Timeout);
    timer.ActiveSet(true);
    EXPECT_EQ(timer.WaitFor(5000), Signaled);
    EXPECT_EQ(timer.WaitFor(100), Timeout);
    // Still active in the wrapper's view: activating again does not re-arm it, a new due time does.
    timer.ActiveSet(true);
    EXPECT_EQ(timer.WaitFor(100), Timeout);
    timer.DueTimeRelativeSet(30);
    EXPECT_EQ(timer.WaitFor(5000), Signaled);
}

TEST(TWaitableTimer, APeriodicTimerSignalsUntilMadeInactive)
{
    TWaitableTimer timer;
    timer.DueTimeRelativeSet(20);
    timer.PeriodSet(20);
    timer.ActiveSet(true);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(timer.WaitFor(5000), Signaled);
    timer.ActiveSet(false);
    EXPECT_EQ(timer.WaitFor(150), Timeout);
}

TEST(TWaitableTimer, AFutureDueDateTimeIsWaitedFor)
{
    TWaitableTimer timer;
    timer.DueDateTimeSet(localNowPlus(400));
    timer.ActiveSet(true);
    EXPECT_EQ(timer.WaitFor(50), Timeout);
    EXPECT_EQ(timer.WaitFor(5000), Signaled);
}

TEST(TWaitableTimer, ValuesTheTimerCannotTakeRaiseOnActivation)
{
    const struct
    {
        qint64 relative;
        qint64 period;
        QString message;
    } cases[] = {
        {0, qint64(std::numeric_limits<qint32>::max()) + 1, QStringLiteral("Range check error")},
        {std::numeric_limits<qint64>::max() / 10000 + 1, 0, QStringLiteral("Arithmetic overflow")},
        {0, -5,
         QStringLiteral("TWaitableTimer.SetWaitableTimer() Failed LastErrorCode: %1, LastErrorMessage: %2")
             .arg(EINVAL)
             .arg(QString::fromLocal8Bit(std::strerror(EINVAL)))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        TWaitableTimer timer;
        timer.DueTimeRelativeSet(c.relative);
        timer.PeriodSet(c.period);
        EXPECT_EQ(ErrorOf([&] { timer.ActiveSet(true); }), c.message);
        EXPECT_FALSE(timer.Active());
    }
}

// Only a due date still ahead waits on the wall clock (absolute, cancelled when the clock is set);
// a period, a relative due time and a due date already passed run on the monotonic clock.
TEST(TWaitableTimer, IntervalsRunOnTheMonotonicClockAndOnlyADueDateOnTheWallClock)
{
    const struct
    {
        const char *name;
        qint64 relative;
        int dueDateOffset; // ms from now; 0 for none
        qint64 period;
        bool wallClock;
    } cases[] = {
        {"period only", 0, 0, 60000, false},
        {"relative due time", 60000, 0, 1000, false},
        {"due date passed", 0, -60000, 60000, false},
        {"due date ahead", 0, 3600000, 1000, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QSet<int> before = timerFds();
        TWaitableTimer timer;
        timer.DueTimeRelativeSet(c.relative);
        if (c.dueDateOffset != 0)
            timer.DueDateTimeSet(localNowPlus(c.dueDateOffset));
        timer.PeriodSet(c.period);
        timer.ActiveSet(true);
        const int handle = int(timer.HandleGet());
        const QSet<int> others = timerFds() - before - QSet<int>{handle};
        ASSERT_EQ(others.size(), 1);
        const TimerView monotonic = timerView(handle);
        const TimerView wallClock = timerView(*others.begin());
        EXPECT_EQ(monotonic.clockId, 1);
        EXPECT_EQ(wallClock.clockId, 0);
        if (c.wallClock) {
            EXPECT_EQ(wallClock.flags, 3);
            EXPECT_GT(wallClock.valueMs, 3500000);
            EXPECT_EQ(monotonic.valueMs, 0);
            EXPECT_EQ(monotonic.intervalMs, 0);
        } else {
            EXPECT_EQ(monotonic.intervalMs, c.period);
            EXPECT_EQ(wallClock.valueMs, 0);
        }
    }
}

// Once the due date has fired, the period runs on from it on the monotonic clock.
TEST(TWaitableTimer, AfterItsDueDateAPeriodicTimerTicksOnTheMonotonicClock)
{
    TWaitableTimer timer;
    timer.DueDateTimeSet(localNowPlus(300));
    timer.PeriodSet(60000);
    timer.ActiveSet(true);
    EXPECT_EQ(timer.WaitFor(5000), Signaled);
    const TimerView monotonic = timerView(int(timer.HandleGet()));
    EXPECT_EQ(monotonic.clockId, 1);
    EXPECT_EQ(monotonic.intervalMs, 60000);
    EXPECT_GT(monotonic.valueMs, 50000);
    EXPECT_EQ(timer.WaitFor(100), Timeout);
}

// A wall-clock change judges a waiting due date again: set back, it still waits for its date; set
// past it, it fires at once; a due date that has fired does not fire again.
TEST(TWaitableTimer, ASetWallClockArmsAWaitingDueDateAgain)
{
    const QSet<int> before = timerFds();
    ClockShiftedTimer timer;
    timer.DueDateTimeSet(localNowPlus(3600000));
    timer.ActiveSet(true);
    const QSet<int> wallClockFds = timerFds() - before - QSet<int>{int(timer.HandleGet())};
    ASSERT_EQ(wallClockFds.size(), 1);
    const int wallClock = *wallClockFds.begin();

    timer.shift = -3600000;
    timer.WallClockChanged();
    EXPECT_EQ(timerView(wallClock).flags, 3);
    EXPECT_GT(timerView(wallClock).valueMs, 3500000);
    EXPECT_EQ(timer.WaitFor(100), Timeout);

    timer.shift = 7200000;
    timer.WallClockChanged();
    EXPECT_EQ(timer.WaitFor(5000), Signaled);
    EXPECT_EQ(timerView(wallClock).valueMs, 0);

    timer.WallClockChanged();
    EXPECT_EQ(timer.WaitFor(100), Timeout);
}

TEST(TPreciseTimer, TicksOnTheMainThreadAtItsIntervalUntilMadeInactive)
{
    TPreciseTimer timer;
    TickCounter counter;
    timer.OnTimerSet(counter.handler());
    timer.DueTimeRelativeSet(50);
    timer.PeriodSet(50);
    QElapsedTimer clock;
    clock.start();
    timer.ActiveSet(true);
    ASSERT_TRUE(runEventLoopUntil([&] { return counter.ticks >= 5; }));
    // Five ticks 50 ms apart, the first after 50 ms: never sooner than the interval allows.
    EXPECT_GE(clock.elapsed(), 200);
    EXPECT_TRUE(counter.allOnMainThread);
    EXPECT_NE(counter.sender, nullptr);

    timer.ActiveSet(false);
    runEventLoop(200);
    const int ticksWhenStopped = counter.ticks;
    runEventLoop(300);
    EXPECT_EQ(counter.ticks, ticksWhenStopped);
}

namespace {

// The state letter of one of this process's threads (/proc), or 0 once it has ended.
char threadState(pid_t tid)
{
    QFile file(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = file.readAll();
    const qsizetype at = line.lastIndexOf(')');
    return at < 0 || at + 2 >= line.size() ? 0 : line.at(at + 2);
}

} // namespace

TEST(TPreciseTimer, OnItsOwnThreadItTicksWithoutTheMainThreadAndAStopWaitsForTheRunningTick)
{
    DeadlockGuard guard(30, "a timer ticking on its own thread");
    auto timer = std::make_unique<TPreciseTimer>(TSignalThread::Own);
    std::atomic<int> ticks{0};
    std::atomic<bool> offMain{true};
    TEvent held;
    TEvent release;
    timer->OnTimerSet([&](TWaitableThread *) {
        if (TThread::IsMainThread())
            offMain = false;
        if (++ticks == 2) {
            held.SetEvent();
            release.WaitFor(TSynchronizationObject::Infinite);
        }
    });
    timer->DueTimeRelativeSet(1);
    timer->PeriodSet(1);
    timer->ActiveSet(true);
    // The main thread runs no event loop here.
    ASSERT_EQ(held.WaitFor(10000), Signaled);
    EXPECT_TRUE(offMain);

    std::atomic<pid_t> stopperTid{0};
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        stopperTid = ::gettid();
        timer->Stop();
        stopped = true;
    });
    // Until the stop is asleep waiting for the tick (or, wrongly, has returned).
    ASSERT_TRUE(EventWait::Until([&] { return stopped || (stopperTid != 0 && threadState(stopperTid) == 'S'); }));
    EXPECT_FALSE(stopped) << "the stop returned while a tick ran";
    release.SetEvent();
    stopper.join();
    EXPECT_TRUE(stopped);
    timer.reset();
    EXPECT_EQ(ticks, 2) << "no tick after the stop";
}

TEST(TPreciseTimer, FiresAtOnceWhenActivatedWithoutADueTime)
{
    TPreciseTimer timer;
    TickCounter counter;
    timer.OnTimerSet(counter.handler());
    timer.PeriodSet(60000);
    timer.ActiveSet(true);
    EXPECT_TRUE(runEventLoopUntil([&] { return counter.ticks == 1; }));
}

TEST(TPreciseTimer, AThrowingTickIsLoggedAndTheTimerKeepsTicking)
{
    WarningCapture warnings;
    TPreciseTimer timer;
    std::atomic<int> ticks{0};
    timer.OnTimerSet([&](TWaitableThread *) {
        ++ticks;
        throw Exception(QStringLiteral("capture failed"));
    });
    timer.DueTimeRelativeSet(20);
    timer.PeriodSet(20);
    timer.ActiveSet(true);
    EXPECT_TRUE(runEventLoopUntil([&] { return ticks >= 3; }));
    EXPECT_TRUE(warnings.contains(QStringLiteral("Timer tick failed: capture failed")));
}

TEST(TPreciseTimer, ExpiriesWhileTheMainThreadIsBlockedMakeTwoTicks)
{
    TPreciseTimer timer;
    TickCounter counter;
    timer.OnTimerSet(counter.handler());
    timer.DueTimeRelativeSet(600);
    timer.PeriodSet(600);
    timer.ActiveSet(true);
    // 3.5 periods without serving the main thread; the next expiry is half a period away.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    runEventLoopUntil([&] { return counter.ticks >= 2; }, 250);
    EXPECT_EQ(counter.ticks, 2);
}

TEST(TPreciseTimer, DestroyingATimerWhoseTickWaitsForTheMainThreadReturns)
{
    TickCounter counter;
    auto timer = std::make_unique<TPreciseTimer>();
    timer->OnTimerSet(counter.handler());
    timer->PeriodSet(10);
    timer->ActiveSet(true);
    // The first tick is now waiting for the main thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    {
        DeadlockGuard guard(10, "destroying a precise timer with a pending tick");
        timer.reset();
    }
    EXPECT_EQ(counter.ticks, 0);
    runEventLoop(50);
    EXPECT_EQ(counter.ticks, 0);
}

TEST(TPreciseTimer, AHandlerMayReplaceItself)
{
    TPreciseTimer timer;
    int firstTicks = 0;
    TickCounter second;
    timer.OnTimerSet([&](TWaitableThread *) {
        ++firstTicks;
        timer.OnTimerSet(second.handler());
    });
    timer.DueTimeRelativeSet(10);
    timer.PeriodSet(10);
    timer.ActiveSet(true);
    EXPECT_TRUE(runEventLoopUntil([&] { return second.ticks >= 2; }));
    EXPECT_EQ(firstTicks, 1);
}

// The tick's thread waits for the tick that frees the timer: that wait must not hang.
TEST(TPreciseTimer, AHandlerMayFreeItsTimer)
{
    auto timer = std::make_unique<TPreciseTimer>();
    int ticks = 0;
    timer->OnTimerSet([&](TWaitableThread *) {
        ++ticks;
        timer.reset();
    });
    timer->PeriodSet(10);
    DeadlockGuard guard(20, "freeing a precise timer in its own tick");
    timer->ActiveSet(true);
    EXPECT_TRUE(runEventLoopUntil([&] { return timer == nullptr; }));
    runEventLoop(50);
    EXPECT_EQ(ticks, 1);
}

namespace {

// What the threads of LongSliceTimers did; outlives the timers and their threads.
struct SliceLog
{
    std::atomic<bool> stopAsked{false};
    std::atomic<int> longWaits{0}; // long waits begun
    std::atomic<int> late{0};      // long waits that ran out after the stop was asked
};

// A precise timer whose thread waits in slices far longer than a test runs (once the timer is
// made): a thread that is only told to stop would see it when its slice runs out.
class LongSliceTimer final : public TPreciseTimer
{
public:
    explicit LongSliceTimer(SliceLog &log) : m_log(log) {}

protected:
    TWaitResult ObjectWait(THandle handle, quint32) override
    {
        ++m_log.longWaits;
        const TWaitResult result = TPreciseTimer::ObjectWait(handle, 20000);
        if (result == wrTimeout && m_log.stopAsked)
            ++m_log.late;
        return result;
    }

private:
    SliceLog &m_log;
};

} // namespace

TEST(TPreciseTimer, StoppedTimersWakeTheirThreadsAndEndWithoutWaitingOutASlice)
{
    SliceLog log;
    std::vector<std::unique_ptr<LongSliceTimer>> timers;
    for (int i = 0; i < 8; ++i) {
        timers.push_back(std::make_unique<LongSliceTimer>(log));
        timers.back()->PeriodSet(3600000);
        // A first tick at once: a thread's first wait may begin before its timer is fully made and
        // then never end by itself; after the tick each thread waits in a long slice.
        timers.back()->DueTimeRelativeSet(1);
        timers.back()->ActiveSet(true);
    }
    ASSERT_TRUE(runEventLoopUntil([&] { return log.longWaits >= 8; }));
    log.stopAsked = true;
    for (const auto &timer : timers)
        timer->Stop();
    timers.clear();
    EXPECT_EQ(log.late, 0);

    // Destroying a timer that was not stopped wakes its thread too.
    SliceLog single;
    auto timer = std::make_unique<LongSliceTimer>(single);
    timer->PeriodSet(3600000);
    timer->DueTimeRelativeSet(1);
    timer->ActiveSet(true);
    ASSERT_TRUE(runEventLoopUntil([&] { return single.longWaits >= 1; }));
    single.stopAsked = true;
    timer.reset();
    EXPECT_EQ(single.late, 0);
}

namespace {

// A precise timer that notes the time-out of every wait its thread begins after the first tick (a
// thread's first wait may begin before the timer is fully made).
class WaitNotingTimer final : public TPreciseTimer
{
public:
    std::atomic<bool> noting{false};
    std::atomic<int> waits{0};
    std::atomic<int> timedWaits{0}; // waits that would end by themselves, due or not

protected:
    TWaitResult ObjectWait(THandle handle, quint32 timeout) override
    {
        if (noting) {
            ++waits;
            if (timeout != Infinite)
                ++timedWaits;
        }
        return TPreciseTimer::ObjectWait(handle, timeout);
    }
};

} // namespace

TEST(TPreciseTimer, ItsThreadWakesOnlyWhenTheTimerIsDue)
{
    // Once due and then at rest, and ticking: no wait ends but by an expiry or a stop.
    const struct
    {
        const char *name;
        qint64 period;
        int ticks;
    } cases[] = {{"once", 0, 1}, {"ticking", 10, 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WaitNotingTimer timer;
        TickCounter counter;
        const TWaitableThread::TSignalEvent count = counter.handler();
        timer.OnTimerSet([&](TWaitableThread *sender) {
            count(sender);
            timer.noting = true;
        });
        timer.DueTimeRelativeSet(10);
        timer.PeriodSet(c.period);
        timer.ActiveSet(true);
        // Each tick is followed by a wait for the next.
        ASSERT_TRUE(runEventLoopUntil([&] { return counter.ticks >= c.ticks && timer.waits >= c.ticks; }));
        EXPECT_EQ(timer.timedWaits, 0);
    }
}

TEST(TWinTimer, RunsOnlyWithAHandlerWhileEnabledWithAnInterval)
{
    TWinTimer timer;
    int ticks = 0;
    TWinTimer *sender = nullptr;
    timer.IntervalSet(0);
    timer.OnTimerSet([&](TWinTimer *from) {
        sender = from;
        ++ticks;
    });
    runEventLoop(150);
    EXPECT_EQ(ticks, 0);

    timer.IntervalSet(30);
    EXPECT_TRUE(runEventLoopUntil([&] { return ticks >= 2; }));
    EXPECT_EQ(sender, &timer);

    timer.EnabledSet(false);
    const int ticksWhenDisabled = ticks;
    runEventLoop(150);
    EXPECT_EQ(ticks, ticksWhenDisabled);
}

TEST(TWinTimer, AThrowingHandlerIsLoggedAndTheTimerKeepsRunning)
{
    WarningCapture warnings;
    TWinTimer timer;
    int ticks = 0;
    timer.IntervalSet(20);
    timer.OnTimerSet([&](TWinTimer *) {
        ++ticks;
        throw Exception(QStringLiteral("slide missing"));
    });
    EXPECT_TRUE(runEventLoopUntil([&] { return ticks >= 3; }));
    EXPECT_TRUE(warnings.contains(QStringLiteral("Timer tick failed: slide missing")));
}

TEST(TWinTimer, AFailingTickIsLoggedOncePerChangeOfItsError)
{
    // What each tick raises (empty: it runs through); the last one repeats.
    const char *const raised[] = {"slide missing", "slide missing", "slide missing", "folder gone", "", "folder gone"};
    const int planned = int(std::size(raised));
    WarningCapture warnings;
    TWinTimer timer;
    int ticks = 0;
    timer.IntervalSet(10);
    timer.OnTimerSet([&](TWinTimer *) {
        const char *text = raised[qMin(ticks++, planned - 1)];
        if (*text)
            throw Exception(QString::fromLatin1(text));
    });
    EXPECT_TRUE(runEventLoopUntil([&] { return ticks >= planned + 2; }));
    timer.EnabledSet(false);
    EXPECT_EQ(warnings.texts(), QStringList({"Timer tick failed: slide missing", "Timer tick failed: folder gone",
                                             "Timer tick failed: folder gone"}));
}

TEST(TWinTimer, AHandlerMayFreeItsTimer)
{
    auto timer = std::make_unique<TWinTimer>();
    int ticks = 0;
    timer->IntervalSet(10);
    timer->OnTimerSet([&](TWinTimer *) {
        ++ticks;
        timer.reset();
    });
    EXPECT_TRUE(runEventLoopUntil([&] { return timer == nullptr; }));
    runEventLoop(50);
    EXPECT_EQ(ticks, 1);
}

TEST(TWaitableThread, RunsItsHandlerOnTheMainThreadForEachSignal)
{
    TEvent event;
    TickCounter counter;
    auto thread = std::make_unique<TWaitableThread>(event, [&event] { event.SetEvent(); });
    thread->OnSignalSet(counter.handler());
    std::thread setter([&] { event.SetEvent(); });
    EXPECT_TRUE(runEventLoopUntil([&] { return counter.ticks == 1; }));
    setter.join();
    event.SetEvent();
    EXPECT_TRUE(runEventLoopUntil([&] { return counter.ticks == 2; }));
    EXPECT_TRUE(counter.allOnMainThread);
    EXPECT_EQ(counter.sender, thread.get());
    DeadlockGuard guard(10, "destroying a waitable thread");
    thread.reset();
}
