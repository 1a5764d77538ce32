/*
 * Converts among milliseconds, 100-ns reference time and frames per second, rounding every
 * division to the nearest integer with halves going to even through DS_DivRound.
 */
#include "Components/DirectShow/DS_Time.h"

#include "Components/DirectShow/DS_Base.h"

#include <QtGlobal>

namespace {

void NotZeroAssert(std::int64_t value, int line)
{
    if (value == 0)
        qFatal("Assertion failure: time value is 0 (%s, line %d)", __FILE__, line);
}

} // namespace

std::int64_t DS_DivRound(std::int64_t numerator, std::int64_t denominator)
{
    std::int64_t quotient = numerator / denominator;
    const std::int64_t remainder = numerator % denominator;
    if (remainder == 0)
        return quotient;
    // Compare twice the remainder with the divisor in magnitude without overflowing.
    const std::uint64_t rest = remainder < 0 ? 0 - std::uint64_t(remainder) : std::uint64_t(remainder);
    const std::uint64_t divisor =
        denominator < 0 ? 0 - std::uint64_t(denominator) : std::uint64_t(denominator);
    const std::uint64_t other = divisor - rest;
    const bool negative = (numerator < 0) != (denominator < 0);
    // Example: 7 / 2 gives quotient 3, rest 1, other 1; that tie with an odd quotient moves to 4.
    // -7 / 2 truncates to -3 and, being negative, moves to -4. 5 / 2 stays 2.
    if (rest > other || (rest == other && quotient % 2 != 0))
        quotient += negative ? -1 : 1;
    return quotient;
}

std::int64_t FrameRateFromInterval(std::int64_t ms)
{
    NotZeroAssert(ms, __LINE__);
    // Example: an interval of 33 ms gives 1000 / 33 = 30.3, so 30.
    return DS_DivRound(1000, ms);
}

std::int64_t FrameRateFromDuration(REFERENCE_TIME duration)
{
    NotZeroAssert(duration, __LINE__);
    return DS_DivRound(DS_UnitsPerSecond, duration);
}

REFERENCE_TIME RefTimeFromMs(std::int64_t ms)
{
    REFERENCE_TIME result = 0;
    // The GCC/Clang builtin reports whether ms × 10000 fits in 64 bits instead of letting it wrap.
    if (__builtin_mul_overflow(ms, DS_UnitsPerMs, &result))
        throw EDS_Error(QStringLiteral("Reference time overflow: %1 ms").arg(ms));
    return result;
}

std::int64_t MsFromRefTime(REFERENCE_TIME duration)
{
    // Example: 25000 units is 2.5 ms and rounds to 2; 15000 units is 1.5 ms and also rounds to 2.
    return DS_DivRound(duration, DS_UnitsPerMs);
}
