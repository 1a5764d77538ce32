#include "Components/DirectShow/DS_CaptureSource.h"

#include <algorithm>

namespace {

constexpr REFERENCE_TIME ShortestFrameDuration = 333333;
constexpr REFERENCE_TIME LongestFrameDuration = 10000000;

} // namespace

REFERENCE_TIME FrameDurationClamp(REFERENCE_TIME duration)
{
    if (duration <= 0)
        return LongestFrameDuration;
    return std::clamp(duration, ShortestFrameDuration, LongestFrameDuration);
}

QString DeviceInstanceIdGet(const QString &displayName)
{
    return displayName;
}
