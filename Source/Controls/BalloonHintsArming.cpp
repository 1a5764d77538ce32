/*
 * Keeps the pointer-rest state of the balloon. Request arms at a position and reports rrShow on a
 * second request at that same position. ReaskDelay times the next ask, and MouseMove ends the
 * watch.
 */
#include "Source/Controls/BalloonHintsArming.h"

#include <algorithm>

TBalloonHintArming::TRequestResult TBalloonHintArming::Request(QPoint pointer, qint64 tick)
{
    if (m_armed && pointer == m_position) {
        m_armed = false;
        m_watching = true;
        return rrShow;
    }
    m_position = pointer;
    m_armedTick = tick;
    m_armed = true;
    return rrArmed;
}

qint64 TBalloonHintArming::ReaskDelay(QPoint pointer, qint64 tick) const
{
    if (!m_armed || pointer != m_position)
        return -1;
    // For example, armed at 1000 and asked at 1040, it gives 1000 + 100 − 1040 = 60 ms; asked at
    // 1150, the −50 is clamped to 0, meaning ask now.
    return std::max<qint64>(0, m_armedTick + ReshowTimeout - tick);
}

bool TBalloonHintArming::MouseMove(QPoint pointer)
{
    if (!m_watching || pointer == m_position)
        return false;
    m_watching = false;
    return true;
}
