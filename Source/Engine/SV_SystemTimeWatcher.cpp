/*
 * Keeps a precise timer due at the next full local hour and runs OnTimer on it and on each
 * clock-change notice. OnTimer rearms before Check, so the next hour is set even when Check
 * throws.
 */
#include "Source/Engine/SV_SystemTimeWatcher.h"

#include "xuLib/Common/DateTimeExt.h"

namespace {

constexpr qint64 HourMs = 3600000;

} // namespace

TSV_SystemTimeWatcher::TSV_SystemTimeWatcher()
    : m_timer(std::make_unique<TPreciseTimer>()), m_clock(&QDateTime::currentDateTime)
{
    // Stop clears this handler, so no timer tick runs Check after it.
    m_timer->OnTimerSet([this](TWaitableThread *) { OnTimer(); });
    m_timer->PeriodSet(Period);
}

TSV_SystemTimeWatcher::~TSV_SystemTimeWatcher()
{
    Stop();
}

void TSV_SystemTimeWatcher::Start()
{
    TimerArm();
    m_clockChange = std::make_unique<TClockChangeSubscription>([this] { OnTimer(); });
}

void TSV_SystemTimeWatcher::Stop()
{
    m_clockChange.reset();
    if (m_timer)
        m_timer->OnTimerSet({});
}

void TSV_SystemTimeWatcher::TimerArm()
{
    const QDateTime now = m_clock();
    // The start of the local hour plus one hour: the next full hour on the clock, also across a
    // daylight-saving change.
    const QDateTime hourStart = now.addMSecs(-(now.time().msecsSinceStartOfDay() % HourMs));
    // Switched off while its due time changes, then on again.
    m_timer->ActiveSet(false);
    m_timer->DueDateTimeSet(DateTimeFromQDateTime(hourStart.addMSecs(HourMs)));
    m_timer->ActiveSet(true);
}

void TSV_SystemTimeWatcher::OnTimer()
{
    TimerArm();
    Check();
}

void TSV_SystemTimeWatcher::ClockSet(TClock clock)
{
    m_clock = clock ? std::move(clock) : TClock(&QDateTime::currentDateTime);
}
