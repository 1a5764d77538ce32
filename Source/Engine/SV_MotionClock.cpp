#include "Source/Engine/SV_MotionClock.h"

#include "xuLib/Common/Timers.h"

#include <chrono>

namespace {

// A precise timer used as a one-shot. Relative due times run on the monotonic clock, which the
// expiry check reads too.
class TSV_PreciseOneShotTimer final : public ISV_OneShotTimer
{
public:
    using Clock = std::chrono::steady_clock;

    void OnTickSet(TTickEvent handler) override
    {
        m_timer.OnTimerSet([handler = std::move(handler)](TWaitableThread *) {
            if (handler)
                handler();
        });
    }

    qint64 DueTimeGet() const override { return m_timer.DueTimeRelative(); }

    void DueTimeSet(qint64 milliseconds) override
    {
        // Taken before the timer is set, so an expiry is never seen before the recorded due time.
        if (m_timer.Active())
            m_armedAt = Clock::now();
        m_timer.DueTimeRelativeSet(milliseconds);
    }

    bool ActiveGet() const override { return m_timer.Active(); }

    void ActiveSet(bool value) override
    {
        if (value && !m_timer.Active())
            m_armedAt = Clock::now();
        m_timer.ActiveSet(value);
    }

    bool Expired() const override
    {
        return m_timer.Active()
            && Clock::now() - m_armedAt >= std::chrono::milliseconds(m_timer.DueTimeRelative());
    }

private:
    TPreciseTimer m_timer;
    Clock::time_point m_armedAt;
};

class TSV_SystemMotionClock final : public ISV_MotionClock
{
public:
    TDateTime Now() override { return DateTimeNow(); }

    std::unique_ptr<ISV_OneShotTimer> OneShotTimerCreate() override
    {
        return std::make_unique<TSV_PreciseOneShotTimer>();
    }
};

} // namespace

ISV_MotionClock &SystemMotionClock()
{
    static TSV_SystemMotionClock clock;
    return clock;
}
