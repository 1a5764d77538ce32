#include "xuLib/Common/Timers.h"

#include "xuLib/Common/DateTimeExt.h"

#include <QDateTime>

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

void logTickFailure(const std::exception_ptr &error)
{
    qWarning("Timer tick failed: %s", qUtf8Printable(TThread::ExceptionMessage(error)));
}

// A TDateTime (days since 1899-12-30, local time; the fraction of a negative value counts forward
// from its day) as milliseconds since the Unix epoch.
timespec millisecondsToTimespec(qint64 milliseconds)
{
    return timespec{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
}

} // namespace

// TWinTimer

TWinTimer::TWinTimer()
{
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { Timer(); });
}

TWinTimer::~TWinTimer()
{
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
    try {
        handler(this);
    } catch (...) {
        logTickFailure(std::current_exception());
    }
}

// TWaitableTimer

TWaitableTimer::TWaitableTimer() : TSynchronizationObject(-1) {}

TWaitableTimer::~TWaitableTimer()
{
    HandleCloseQuietly();
}

void TWaitableTimer::ActiveSet(bool value)
{
    if (value == m_active)
        return;
    Apply(value);
    m_active = value;
}

void TWaitableTimer::DueDateTimeSet(double value)
{
    if (value == m_dueDateTime)
        return;
    m_dueDateTime = value;
    Apply(m_active);
}

void TWaitableTimer::PeriodSet(qint64 milliseconds)
{
    if (milliseconds == m_period)
        return;
    m_period = milliseconds;
    Apply(m_active);
}

void TWaitableTimer::DueTimeRelativeSet(qint64 milliseconds)
{
    if (milliseconds == m_dueTimeRelative)
        return;
    m_dueTimeRelative = milliseconds;
    Apply(m_active);
}

void TWaitableTimer::Apply(bool active)
{
    if (!active) {
        const itimerspec stopped{};
        if (HandleAllocated() && ::timerfd_settime(int(HandleGet()), 0, &stopped, nullptr) != 0)
            ErrorRaise(QStringLiteral("CancelWaitableTimer"), QStringLiteral("Failed"));
        return;
    }
    itimerspec setting{};
    int flags = 0;
    if (m_dueTimeRelative > 0) {
        if (m_dueTimeRelative > std::numeric_limits<qint64>::max() / 10000)
            throw Exception(QStringLiteral("Arithmetic overflow"));
        setting.it_value = millisecondsToTimespec(m_dueTimeRelative);
    } else {
        // An absolute time in the past (or before 1970) fires at once.
        const qint64 due = DateTimeToQDateTime(m_dueDateTime).toMSecsSinceEpoch();
        setting.it_value = due > 0 ? millisecondsToTimespec(due) : timespec{0, 1};
        flags = TFD_TIMER_ABSTIME;
    }
    if (m_period > std::numeric_limits<qint32>::max() || m_period < std::numeric_limits<qint32>::min())
        throw ERangeError(QStringLiteral("Range check error"));
    if (m_period < 0)
        ErrorRaise(QStringLiteral("SetWaitableTimer"), QStringLiteral("Failed"), EINVAL);
    setting.it_interval = millisecondsToTimespec(m_period);
    if (::timerfd_settime(int(HandleGet()), flags, &setting, nullptr) != 0)
        ErrorRaise(QStringLiteral("SetWaitableTimer"), QStringLiteral("Failed"));
}

THandle TWaitableTimer::ObjectCreate()
{
    // Relative times on the real-time clock run on the monotonic base; absolute ones follow the wall clock.
    return ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
}

TWaitResult TWaitableTimer::ObjectWait(THandle handle, quint32 timeout)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout);
    for (;;) {
        int wait = -1;
        if (timeout != Infinite) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            wait = int(std::clamp<qint64>(left, 0, std::numeric_limits<int>::max()));
        }
        pollfd waiter{int(handle), POLLIN, 0};
        const int ready = ::poll(&waiter, 1, wait);
        if (ready < 0 && errno != EINTR)
            return wrFailed;
        if (ready > 0) {
            // Reading resets the timer; another waiter may have taken this expiry first.
            std::uint64_t expiries = 0;
            if (::read(int(handle), &expiries, sizeof expiries) == sizeof expiries)
                return wrSignaled;
            if (errno != EAGAIN && errno != EINTR)
                return wrFailed;
        }
        if (ready == 0 && wait == 0)
            return wrTimeout;
    }
}

bool TWaitableTimer::HandleDestroy(THandle handle)
{
    return ::close(int(handle)) == 0 || errno == EINTR;
}

// TWaitableThread

TWaitableThread::TWaitableThread(TSynchronizationObject &object) : m_object(object)
{
    Start();
}

TWaitableThread::~TWaitableThread()
{
    Terminate();
    WaitFor();
}

void TWaitableThread::OnSignalSet(TSignalEvent handler)
{
    std::lock_guard lock(m_lock);
    m_onSignal = std::move(handler);
}

void TWaitableThread::Execute()
{
    while (!Terminated()) {
        if (m_object.WaitFor(500) == wrSignaled && !Terminated())
            Synchronize([this] { Signal(); });
    }
}

void TWaitableThread::Signal()
{
    // A thread being stopped delivers nothing more: its owner may be going away.
    if (Terminated())
        return;
    std::lock_guard lock(m_lock);
    // A copy: the handler may replace itself.
    const TSignalEvent handler = m_onSignal;
    if (!handler)
        return;
    try {
        handler(this);
    } catch (...) {
        logTickFailure(std::current_exception());
    }
}

// TPreciseTimer

TPreciseTimer::TPreciseTimer()
{
    HandleGet();
    m_thread = std::make_unique<TWaitableThread>(*this);
}

TPreciseTimer::~TPreciseTimer()
{
    m_thread.reset();
}

void TPreciseTimer::OnTimerSet(TWaitableThread::TSignalEvent handler)
{
    m_thread->OnSignalSet(std::move(handler));
}
