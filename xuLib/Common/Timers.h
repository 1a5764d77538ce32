#pragma once

#include "Platform/Runtime/Exception.h"
#include "Platform/Threads/Thread.h"
#include "xuLib/Common/KernelObjects.h"

#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

KIVO_DECLARE_EXCEPTION(EOutOfResources, Exception);

// A timer on the thread that creates it (the main thread), armed while it is enabled, has an
// interval above 0 and a handler. A handler that throws is logged once per change of the error's
// text (again after a tick that runs through) and the timer keeps running.
class TWinTimer
{
public:
    using TTimerEvent = std::function<void(TWinTimer *sender)>;

    TWinTimer();
    ~TWinTimer();

    TWinTimer(const TWinTimer &) = delete;
    TWinTimer &operator=(const TWinTimer &) = delete;

    bool Enabled() const { return m_enabled; }
    int Interval() const { return m_interval; }
    // Each change re-arms the timer from the full interval; setting the handler always does.
    void EnabledSet(bool value);
    void IntervalSet(int milliseconds);
    void OnTimerSet(TTimerEvent handler);

private:
    void Rearm();
    void Timer();

    bool m_enabled = true;
    int m_interval = 1000;
    TTimerEvent m_onTimer;
    QTimer m_timer;
    // The error of the failing ticks; empty while they run through.
    QString m_failure;
};

// A timer that threads wait on: it is signalled at its due time and then every period, and a
// satisfied wait resets it. The due time is relative (ms from activation) when above 0, else the
// local date-time `DueDateTime` (a past one fires at once).
//
// Intervals run on the monotonic clock (the handle): setting the wall clock neither delays nor
// hastens a relative due time or a period. Only a due date still ahead waits on the wall clock, on
// a second timer armed with cancel-on-set; when the wall clock is set, that due date is armed again
// (and fires at once when it has passed). The period then runs on the monotonic clock from the due
// date's expiry. Setters run on the owner's thread, waits on any thread.
class TWaitableTimer : public TSynchronizationObject
{
public:
    TWaitableTimer();
    ~TWaitableTimer() override;

    bool Active() const { return m_active; }
    double DueDateTime() const { return m_dueDateTime; }
    qint64 Period() const { return m_period; }
    qint64 DueTimeRelative() const { return m_dueTimeRelative; }
    // Arms or cancels the timer; nothing when unchanged.
    void ActiveSet(bool value);
    // Each of these stores a changed value and applies the active state again.
    void DueDateTimeSet(double value);
    void PeriodSet(qint64 milliseconds);
    void DueTimeRelativeSet(qint64 milliseconds);

    QString ClassName() const override { return QStringLiteral("TWaitableTimer"); }

protected:
    THandle ObjectCreate() override;
    TWaitResult ObjectWait(THandle handle, quint32 timeout) override;
    bool HandleDestroy(THandle handle) override;
    // The wall clock has been set: a due date still waited for is armed again, or fires at once
    // when it has passed. A change the wall-clock timer reports itself (ECANCELED) is met the same
    // way inside the wait.
    void WallClockChanged();
    // Milliseconds since the Unix epoch on the wall clock.
    virtual qint64 WallClockNow() const;
    // Makes a wait on the timer end at once as at an expiry, whatever the settings; for a waiting
    // thread that is being stopped.
    void WaitersWake();

private:
    // Both called with m_lock held; DueDateArm returns false with errno set when the system refuses.
    void Apply(bool active);
    bool DueDateArm();
    // Takes m_lock: whether the due date has expired now (failed: the timer broke).
    bool DueDateExpired(bool &failed);

    // Guards the settings and the arming of both timers against a waiting thread.
    std::mutex m_lock;
    // The due date's timer on the wall clock; made and closed with the handle.
    std::atomic<int> m_wallClockTimer{-1};
    // A due date is armed on the wall-clock timer and has not expired yet.
    bool m_dueDateWaiting = false;
    bool m_active = false;
    double m_dueDateTime = 0;
    qint64 m_period = 0;
    qint64 m_dueTimeRelative = 0;
};

// Where a waitable thread runs its handler.
enum class TSignalThread { Main, Own };

// A thread that waits on one object, with no time-out, and runs `OnSignal` each time the object is
// signalled: on the main thread, or with `TSignalThread::Own` on this thread itself; it wakes only
// then. A handler that throws is logged and the thread keeps waiting; a handler on the main thread
// may free the thread.
// Destroying it stops the thread: `wake` makes the object's wait end at once; a signal still
// pending then is not delivered.
class TWaitableThread final : public TThread
{
public:
    using TSignalEvent = std::function<void(TWaitableThread *sender)>;

    // Starts waiting at once. The object must outlive the thread; `wake` may run on any thread.
    TWaitableThread(TSynchronizationObject &object, std::function<void()> wake,
                    TSignalThread signalThread = TSignalThread::Main);
    ~TWaitableThread() override;

    // Waits until a running handler has finished.
    void OnSignalSet(TSignalEvent handler);
    // Delivers nothing more once a running handler has finished, which it waits for (any thread; at
    // once from inside the handler).
    void SignalsEnd();

protected:
    void Execute() override;
    // Wakes the wait on the object.
    void TerminatedSet() override;

private:
    void Signal();

    TSynchronizationObject &m_object;
    const std::function<void()> m_wake;
    const TSignalThread m_signalThread;
    // Shared with a running handler, which may free this thread.
    const std::shared_ptr<TCriticalSection> m_lock = std::make_shared<TCriticalSection>();
    TSignalEvent m_onSignal;
};

// A waitable timer with its own waiting thread: every expiry runs the handler on the main thread,
// or with `TSignalThread::Own` on the waiting thread (a tick that needs nothing of the main thread).
// Expiries that fall while a tick waits for or runs make one more tick. A handler on the main thread
// may free its own timer. Destruction stops the thread at once (see Stop) and joins it.
class TPreciseTimer : public TWaitableTimer
{
public:
    explicit TPreciseTimer(TSignalThread tickThread = TSignalThread::Main);
    ~TPreciseTimer() override;

    // The handler receives the waiting thread as sender.
    void OnTimerSet(TWaitableThread::TSignalEvent handler);
    // Tells the waiting thread to end and wakes it, without waiting for the thread: no tick runs
    // after this (a tick running on the waiting thread is waited for, unless this is called from
    // it). The destructor joins the thread; an owner of many timers stops them all before it frees
    // any, so their threads end together rather than one after another.
    void Stop();

    QString ClassName() const override { return QStringLiteral("TPreciseTimer"); }

private:
    std::unique_ptr<TWaitableThread> m_thread;
};
