#pragma once

// Thins a stream of frames out to at most a given rate, judged by the frames' own time stamps
// (no clock is read): a frame passes when it is due, and the next one is due a period later.
// A stream at twice the rate passes every other frame; one at the rate or slower passes whole;
// a stream whose stamps jump back (a restart) starts afresh. Not locked: one streaming thread.

#include <cstdint>

class TDS_FrameRateGate
{
public:
    // Stamps come in nanoseconds. Frames up to `tolerance` early still pass, so that stamps
    // rounded by the source do not drop every second due frame.
    explicit TDS_FrameRateGate(std::int64_t period, std::int64_t tolerance);

    // Whether the frame with that stamp passes; a frame without a stamp (negative) always does.
    bool Pass(std::int64_t stamp);
    void Reset() { m_started = false; }

private:
    const std::int64_t m_period;
    const std::int64_t m_tolerance;
    bool m_started = false;
    std::int64_t m_due = 0;
};
