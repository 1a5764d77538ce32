#include "Components/DirectShow/DS_FrameRateGate.h"

TDS_FrameRateGate::TDS_FrameRateGate(std::int64_t period, std::int64_t tolerance)
    : m_period(period), m_tolerance(tolerance)
{
}

bool TDS_FrameRateGate::Pass(std::int64_t stamp)
{
    if (stamp < 0)
        return true;
    if (m_started && stamp + m_tolerance < m_due && stamp >= m_due - 2 * m_period)
        return false;
    // Due frames keep the schedule; a late frame or a restarted stream sets it from its own stamp.
    m_due = m_started && stamp + m_tolerance >= m_due && stamp < m_due + m_period ? m_due + m_period
                                                                                  : stamp + m_period;
    m_started = true;
    return true;
}
