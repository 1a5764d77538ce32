#pragma once

#include "Source/Engine/SV_MotionClock.h"

#include <QDateTime>

#include <algorithm>
#include <mutex>
#include <vector>

// A motion clock that stands still until the test moves it. Its timers tick on the thread that
// moves the clock (the test's main thread) when their due time is reached.
class FakeMotionClock final : public ISV_MotionClock
{
public:
    explicit FakeMotionClock(const QDateTime &start) : m_start(DateTimeEncode(start.date(), start.time())) {}

    TDateTime Now() override
    {
        std::lock_guard lock(m_lock);
        return m_start + m_elapsedMs / 86400000.0;
    }

    std::unique_ptr<ISV_OneShotTimer> OneShotTimerCreate() override { return std::make_unique<Timer>(*this); }

    // Moves the clock on and runs the tick of every timer that falls due.
    void Advance(qint64 milliseconds)
    {
        {
            std::lock_guard lock(m_lock);
            m_elapsedMs += milliseconds;
        }
        const std::vector<Timer *> timers = m_timers;
        for (Timer *timer : timers)
            if (timer->Expired() && timer->tick)
                timer->tick();
    }

    // Jumps to another date-time (a clock that is set).
    void Set(const QDateTime &time)
    {
        std::lock_guard lock(m_lock);
        m_start = DateTimeEncode(time.date(), time.time());
        m_elapsedMs = 0;
    }

private:
    struct Timer final : ISV_OneShotTimer
    {
        explicit Timer(FakeMotionClock &owner) : clock(owner) { clock.m_timers.push_back(this); }
        ~Timer() override { std::erase(clock.m_timers, this); }

        void OnTickSet(TTickEvent handler) override { tick = std::move(handler); }
        qint64 DueTimeGet() const override { return due; }
        void DueTimeSet(qint64 milliseconds) override
        {
            due = milliseconds;
            armedAt = clock.ElapsedMs();
        }
        bool ActiveGet() const override { return active; }
        void ActiveSet(bool value) override
        {
            if (value && !active)
                armedAt = clock.ElapsedMs();
            active = value;
        }
        bool Expired() const override { return active && clock.ElapsedMs() - armedAt >= due; }

        FakeMotionClock &clock;
        TTickEvent tick;
        qint64 due = 0;
        bool active = false;
        qint64 armedAt = 0;
    };

    qint64 ElapsedMs()
    {
        std::lock_guard lock(m_lock);
        return m_elapsedMs;
    }

    std::mutex m_lock;
    TDateTime m_start;
    qint64 m_elapsedMs = 0;
    std::vector<Timer *> m_timers;
};
