/*
 * Hands a worker's answer to the waiting post thread: Done and Cancel set their flag under the
 * lock and wake the waiter, and Fill waits until either is set or the bound passes.
 */
#include "Source/PictoLink/PL_DataFillLater.h"

#include <chrono>

TPL_DataFillLater::TPL_DataFillLater(int boundMs, TFill fallback) : m_boundMs(boundMs), m_fallback(std::move(fallback))
{
}

void TPL_DataFillLater::Done(TFill fill)
{
    {
        const std::lock_guard hold(m_lock);
        if (m_done)
            return;
        m_done = true;
        m_fill = std::move(fill);
    }
    m_changed.notify_all();
}

void TPL_DataFillLater::Cancel()
{
    {
        const std::lock_guard hold(m_lock);
        m_cancelled = true;
    }
    m_changed.notify_all();
}

TPL_DataFillLater::TOutcome TPL_DataFillLater::Fill(TPL_DataResponse &response)
{
    TFill fill;
    TOutcome outcome = TOutcome::BoundPassed;
    {
        std::unique_lock hold(m_lock);
        m_changed.wait_for(hold, std::chrono::milliseconds(m_boundMs), [this] { return m_done || m_cancelled; });
        // Done is checked before Cancel, so a fill that arrived before the cancel is still
        // applied.
        if (m_done) {
            fill = std::move(m_fill);
            outcome = fill ? TOutcome::Filled : TOutcome::NoFill;
        } else if (m_cancelled) {
            outcome = TOutcome::Cancelled;
        }
    }
    // Applied outside the lock, so a slow fill never holds up Done or Cancel.
    if (fill)
        fill(response);
    else if (m_fallback)
        m_fallback(response);
    return outcome;
}
