/*
 * Three timers built on Qt and Linux timerfd. TWinTimer wraps a QTimer and runs a handler on each
 * tick, but only while it is enabled, has a non-zero interval and has a handler set.
 * TWaitableTimer is a synchronization object over two timer descriptors. The monotonic one, its
 * handle, serves relative due times and periods; the wall-clock one serves absolute due dates and,
 * at its expiry, hands the period over to the monotonic one. TWaitableThread blocks on such an
 * object and delivers each signal to a handler, on its own thread or through Synchronize.
 * TPreciseTimer joins the two into a timer whose ticks arrive from that thread.
 */
#include "xuLib/Common/Timers.h"

#include "xuLib/Common/DateTimeExt.h"

#include <QDateTime>
#include <QPointer>

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

timespec millisecondsToTimespec(qint64 milliseconds)
{
    // Example: 1500 ms gives 1 second and 500000000 nanoseconds.
    return timespec{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
}

// Arms (or, with a zero value, stops) a timer; false with errno set on failure.
bool timerSet(int timer, int flags, const itimerspec &setting)
{
    return ::timerfd_settime(timer, flags, &setting, nullptr) == 0;
}

} // namespace

// TWinTimer

TWinTimer::TWinTimer()
{
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { Timer(); });
}

TWinTimer::~TWinTimer()
{
    // Clearing the flag first makes Rearm stop the QTimer without restarting it.
    m_enabled = false;
    Rearm();
}

void TWinTimer::EnabledSet(bool value)
{
    if (value == m_enabled)
        return;
    m_enabled = value;
    Rearm();
}

void TWinTimer::IntervalSet(int milliseconds)
{
    if (milliseconds == m_interval)
        return;
    m_interval = milliseconds;
    Rearm();
}

void TWinTimer::OnTimerSet(TTimerEvent handler)
{
    m_onTimer = std::move(handler);
    Rearm();
}

void TWinTimer::Rearm()
{
    // Stopping first restarts the count from zero whenever a setting changes.
    m_timer.stop();
    if (m_interval == 0 || !m_enabled || !m_onTimer)
        return;
    m_timer.start(m_interval);
    if (!m_timer.isActive())
        throw EOutOfResources(QStringLiteral("Not enough timers available"));
}

void TWinTimer::Timer()
{
    // A copy: the handler may replace itself or free this timer.
    const TTimerEvent handler = m_onTimer;
    if (!handler)
        return;
    // Tracks whether the handler destroyed this object, since m_timer is a member and dies with
    // it.
    const QPointer<QTimer> alive(&m_timer);
    QString failure;
    try {
        handler(this);
    } catch (...) {
        failure = TThread::ExceptionMessage(std::current_exception());
    }
    // Freed by its handler: its failure is logged, nothing of it touched.
    if (alive && failure == m_failure)
        return;
    // A failure equal to the previous one returns above, so a handler that fails the same way on
    // every tick is logged once. A successful tick clears the remembered failure.
    if (!failure.isEmpty())
        qWarning("Timer tick failed: %s", qUtf8Printable(failure));
    if (alive)
        m_failure = failure;
}

// TWaitableTimer

TWaitableTimer::TWaitableTimer() : TSynchronizationObject(-1) {}

TWaitableTimer::~TWaitableTimer()
{
    HandleCloseQuietly();
}

void TWaitableTimer::ActiveSet(bool value)
{
    // The lock serializes settings changes with DueDateExpired, WallClockChanged and WaitersWake.
    std::lock_guard lock(m_lock);
    if (value == m_active)
        return;
    // m_active keeps its old value when Apply raises.
    Apply(value);
    m_active = value;
}

void TWaitableTimer::DueDateTimeSet(double value)
{
    std::lock_guard lock(m_lock);
    if (value == m_dueDateTime)
        return;
    m_dueDateTime = value;
    // Changing a setting of an inactive timer only stores it, since Apply(false) just disarms
    // again.
    Apply(m_active);
}

void TWaitableTimer::PeriodSet(qint64 milliseconds)
{
    std::lock_guard lock(m_lock);
    if (milliseconds == m_period)
        return;
    m_period = milliseconds;
    Apply(m_active);
}

void TWaitableTimer::DueTimeRelativeSet(qint64 milliseconds)
{
    std::lock_guard lock(m_lock);
    if (milliseconds == m_dueTimeRelative)
        return;
    m_dueTimeRelative = milliseconds;
    Apply(m_active);
}

void TWaitableTimer::Apply(bool active)
{
    if (!active) {
        m_dueDateWaiting = false;
        if (HandleAllocated()
            && (!timerSet(int(HandleGet()), 0, itimerspec{}) || !timerSet(m_wallClockTimer, 0, itimerspec{})))
            ErrorRaise(QStringLiteral("CancelWaitableTimer"), QStringLiteral("Failed"));
        return;
    }
    // Out-of-range values are rejected before anything is armed.
    if (m_dueTimeRelative > std::numeric_limits<qint64>::max() / 10000)
        throw Exception(QStringLiteral("Arithmetic overflow"));
    if (m_period > std::numeric_limits<qint32>::max() || m_period < std::numeric_limits<qint32>::min())
        throw ERangeError(QStringLiteral("Range check error"));
    // A negative period fails as an invalid argument, reported with EINVAL.
    if (m_period < 0)
        ErrorRaise(QStringLiteral("SetWaitableTimer"), QStringLiteral("Failed"), EINVAL);
    const int monotonic = int(HandleGet());
    m_dueDateWaiting = false;
    bool armed;
    // A positive relative time takes precedence over the due date. The wall-clock timer is
    // stopped, and the monotonic one fires after that many milliseconds, then every period; a
    // period of 0 fires once.
    if (m_dueTimeRelative > 0)
        armed = timerSet(m_wallClockTimer, 0, itimerspec{})
            && timerSet(monotonic, 0, {millisecondsToTimespec(m_period), millisecondsToTimespec(m_dueTimeRelative)});
    else
        armed = DueDateArm();
    if (!armed)
        ErrorRaise(QStringLiteral("SetWaitableTimer"), QStringLiteral("Failed"));
}

bool TWaitableTimer::DueDateArm()
{
    const int monotonic = int(HandleGet());
    const qint64 due = DateTimeToQDateTime(m_dueDateTime).toMSecsSinceEpoch();
    // Remembered so that a clock change (ECANCELED) or WallClockChanged knows an absolute date is
    // still pending.
    m_dueDateWaiting = due > WallClockNow();
    // TFD_TIMER_CANCEL_ON_SET makes a read fail with ECANCELED when the system clock is set, so a
    // clock jump is noticed instead of firing at the wrong moment.
    if (m_dueDateWaiting)
        return timerSet(monotonic, 0, itimerspec{})
            && timerSet(m_wallClockTimer, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET,
                        {timespec{}, millisecondsToTimespec(due)});
    // Due already: at once, then every period.
    return timerSet(m_wallClockTimer, 0, itimerspec{})
        && timerSet(monotonic, 0, {millisecondsToTimespec(m_period), timespec{0, 1}});
}

bool TWaitableTimer::DueDateExpired(bool &failed)
{
    std::lock_guard lock(m_lock);
    std::uint64_t expiries = 0;
    // A successful read consumes the expiry count and resets the descriptor's readiness.
    if (::read(m_wallClockTimer, &expiries, sizeof expiries) == sizeof expiries) {
        // The period runs on from here on the monotonic clock; the wall-clock timer rests.
        m_dueDateWaiting = false;
        // Without a period, the due date fires once and the monotonic timer stays idle.
        failed = !timerSet(m_wallClockTimer, 0, itimerspec{})
            || (m_period > 0
                && !timerSet(int(HandleGet()), 0, {millisecondsToTimespec(m_period), millisecondsToTimespec(m_period)}));
        return !failed;
    }
    // The wall clock was set: an expiry it caused is dropped with this read, so the due date is
    // judged again.
    if (errno == ECANCELED)
        failed = m_dueDateWaiting && !DueDateArm();
    else
        failed = errno != EAGAIN && errno != EINTR;
    return false;
}

void TWaitableTimer::WallClockChanged()
{
    std::lock_guard lock(m_lock);
    // Only a pending absolute date needs rearming; relative schedules and dates already passed do
    // not depend on the clock.
    if (m_dueDateWaiting && !DueDateArm())
        ErrorRaise(QStringLiteral("SetWaitableTimer"), QStringLiteral("Failed"));
}

qint64 TWaitableTimer::WallClockNow() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

void TWaitableTimer::WaitersWake()
{
    // Firing the monotonic timer after 1 ns makes a thread blocked in ObjectWait return. This
    // replaces the monotonic timer's current schedule.
    std::lock_guard lock(m_lock);
    // The system refuses this only for a closed descriptor or a bad time, neither of which can be
    // here: the waiter has no time-out to end its wait otherwise.
    if (HandleAllocated())
        timerSet(int(HandleGet()), 0, {timespec{}, timespec{0, 1}});
}

THandle TWaitableTimer::ObjectCreate()
{
    // Non-blocking descriptors let a waiter that lost the race for an expiry get EAGAIN instead of
    // blocking in read.
    const int monotonic = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (monotonic < 0)
        return -1;
    const int wallClock = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (wallClock < 0) {
        // errno is saved across close, so the caller reports the creation error.
        const int error = errno;
        ::close(monotonic);
        errno = error;
        return -1;
    }
    m_wallClockTimer = wallClock;
    return monotonic;
}

TWaitResult TWaitableTimer::ObjectWait(THandle handle, quint32 timeout)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout);
    for (;;) {
        int wait = -1;
        // With Infinite, wait stays -1 and poll blocks. Otherwise the remaining time is recomputed
        // on every pass and clamped to 0..INT_MAX.
        if (timeout != Infinite) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            wait = int(std::clamp<qint64>(left, 0, std::numeric_limits<int>::max()));
        }
        pollfd waiters[] = {{int(handle), POLLIN, 0}, {m_wallClockTimer, POLLIN, 0}};
        const int ready = ::poll(waiters, 2, wait);
        if (ready < 0 && errno != EINTR)
            return wrFailed;
        // The wall-clock descriptor is checked first, so an expired due date counts even when the
        // monotonic one is also ready.
        if (ready > 0 && waiters[1].revents) {
            bool failed = false;
            if (DueDateExpired(failed))
                return wrSignaled;
            if (failed)
                return wrFailed;
        }
        if (ready > 0 && waiters[0].revents) {
            // Reading resets the timer; another waiter may have taken this expiry first.
            std::uint64_t expiries = 0;
            if (::read(int(handle), &expiries, sizeof expiries) == sizeof expiries)
                return wrSignaled;
            if (errno != EAGAIN && errno != EINTR)
                return wrFailed;
        }
        // A time-out is reported only after a zero-wait poll finds nothing, so a passed deadline
        // still gets one last look. A timeout of 0 is a single non-blocking poll.
        if (ready == 0 && wait == 0)
            return wrTimeout;
    }
}

bool TWaitableTimer::HandleDestroy(THandle handle)
{
    // The exchange makes a second call find -1 and skip the wall-clock close.
    const int wallClock = m_wallClockTimer.exchange(-1);
    // EINTR from close is counted as closed.
    const bool wallClockClosed = wallClock < 0 || ::close(wallClock) == 0 || errno == EINTR;
    return (::close(int(handle)) == 0 || errno == EINTR) && wallClockClosed;
}

// TWaitableThread

TWaitableThread::TWaitableThread(TSynchronizationObject &object, std::function<void()> wake,
                                 TSignalThread signalThread)
    : m_object(object), m_wake(std::move(wake)), m_signalThread(signalThread)
{
    // The thread starts at once, so the object and the wake function must already be usable when
    // the constructor runs.
    Start();
}

TWaitableThread::~TWaitableThread()
{
    Terminate();
    // WaitFor waits for Execute to end, so the object and the handler are not touched after
    // destruction.
    WaitFor();
}

void TWaitableThread::TerminatedSet()
{
    // The worker waits without a time-out, so a stop request only takes effect once wake makes the
    // object signaled.
    m_wake();
}

void TWaitableThread::OnSignalSet(TSignalEvent handler)
{
    std::lock_guard lock(*m_lock);
    m_onSignal = std::move(handler);
}

void TWaitableThread::Execute()
{
    while (!Terminated()) {
        // Terminated is checked again after the wait, so the wake used to stop the thread is not
        // delivered as a tick.
        if (m_object.WaitFor(TSynchronizationObject::Infinite) != wrSignaled || Terminated())
            continue;
        if (m_signalThread == TSignalThread::Own)
            Signal();
        else
            Synchronize([this] { Signal(); });
    }
}

void TWaitableThread::SignalsEnd()
{
    Terminate();
    // Taking and releasing the lock waits for a Signal in progress; any later Signal sees
    // Terminated and returns.
    const std::lock_guard lock(*m_lock);
}

void TWaitableThread::Signal()
{
    // Copies: the handler may replace itself or free this thread.
    const std::shared_ptr<TCriticalSection> section = m_lock;
    // The copied shared pointer keeps the lock alive until it is released, even if the handler
    // destroys this thread.
    std::lock_guard lock(*section);
    // A thread being stopped delivers nothing more: its owner may be going away.
    if (Terminated())
        return;
    const TSignalEvent handler = m_onSignal;
    if (!handler)
        return;
    try {
        handler(this);
    } catch (...) {
        // A failing handler is logged, and the thread keeps running.
        qWarning("Timer tick failed: %s", qUtf8Printable(TThread::ExceptionMessage(std::current_exception())));
    }
}

// TPreciseTimer

TPreciseTimer::TPreciseTimer(TSignalThread tickThread)
{
    // The handle is fetched before the worker thread starts waiting on this object.
    HandleGet();
    m_thread = std::make_unique<TWaitableThread>(*this, [this] { WaitersWake(); }, tickThread);
}

TPreciseTimer::~TPreciseTimer()
{
    // Signals are ended before the thread is freed, so no handler runs during teardown. The
    // thread's destructor then stops it and waits for it.
    Stop();
    m_thread.reset();
}

void TPreciseTimer::Stop()
{
    m_thread->SignalsEnd();
}

void TPreciseTimer::OnTimerSet(TWaitableThread::TSignalEvent handler)
{
    // Replacing the handler waits for a delivery in progress, since both take the same lock.
    m_thread->OnSignalSet(std::move(handler));
}
