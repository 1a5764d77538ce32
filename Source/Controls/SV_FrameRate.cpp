/*
 * Converts between capture intervals in milliseconds and a count of frames per second, minute or
 * hour. A three-row unit table gives each unit's length and count limits. Lookups go through
 * FrameRateUnitGet, which checks the index.
 */
#include "Source/Controls/SV_FrameRate.h"

#include "Platform/Runtime/Exception.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr TFrameRateUnit Units[FrameRateUnitCount] = {
    {"frame(s) per second", "FPS", 1, 1, 30},
    {"frame(s) per minute", "FPM", 60, 1, 59},
    {"frame(s) per hour", "FPH", 3600, 1, 59},
};

qint64 UnitMilliseconds(int unit)
{
    return FrameRateUnitGet(unit).seconds * 1000;
}

// numerator / denominator for positive numbers, rounded, halves to the even neighbour.
qint64 DivideRounded(qint64 numerator, qint64 denominator)
{
    return qint64(std::nearbyint(double(numerator) / double(denominator)));
}

} // namespace

const TFrameRateUnit &FrameRateUnitGet(int unit)
{
    if (unit < 0 || unit >= FrameRateUnitCount)
        throw ERangeError(QStringLiteral("Range check error"));
    return Units[unit];
}

QString FrameRateUnitText(int unit)
{
    return QString::fromLatin1(FrameRateUnitGet(unit).text);
}

QString FrameRateUnitShortText(int unit)
{
    return QString::fromLatin1(FrameRateUnitGet(unit).shortText);
}

TFrameRate RateCreate(int unit, qint64 count)
{
    return {unit, count};
}

qint64 IntervalFromRate(const TFrameRate &rate)
{
    // Example: 1 frame per minute gives 60000 / 1 = 60000 ms; 7 per second gives 1000 / 7 ≈
    // 142.86, rounded to 143.
    return DivideRounded(UnitMilliseconds(rate.unit), std::max<qint64>(rate.count, 1));
}

TFrameRate RateFromInterval(qint64 milliseconds)
{
    if (milliseconds <= 0)
        return RateCreate(0, Units[0].maximum);
    // Example: 2500 ms passes seconds (1000 < 2500) and stops at minutes, giving 60000 / 2500 = 24
    // frame(s) per minute.
    for (int unit = 0; unit < FrameRateUnitCount; ++unit)
        if (UnitMilliseconds(unit) >= milliseconds)
            return RateCreate(unit, DivideRounded(UnitMilliseconds(unit), milliseconds));
    return RateCreate(FrameRateUnitCount - 1, 1);
}

TFrameRate RateClamp(const TFrameRate &rate)
{
    const TFrameRateUnit &unit = FrameRateUnitGet(rate.unit);
    return RateCreate(rate.unit, std::clamp(rate.count, unit.minimum, unit.maximum));
}
