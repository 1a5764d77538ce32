#pragma once

// The frame-rate model of the interval frame: a capture interval in milliseconds shown as a count
// of frames per second, minute or hour. Pure functions; any thread. A unit index outside the table
// raises ERangeError ("Range check error").

#include <QString>
#include <QtGlobal>

struct TFrameRateUnit
{
    // "frame(s) per second", ...
    const char *text;
    // "FPS", ... (the live pane's frame-rate display)
    const char *shortText;
    qint64 seconds;
    qint64 minimum;
    qint64 maximum;
};

// Second, minute, hour; the index is stored with the rate.
inline constexpr int FrameRateUnitCount = 3;
const TFrameRateUnit &FrameRateUnitGet(int unit);
QString FrameRateUnitText(int unit);
QString FrameRateUnitShortText(int unit);

// A count of frames per unit.
struct TFrameRate
{
    int unit = 0;
    qint64 count = 1;
    bool operator==(const TFrameRate &) const = default;
};

TFrameRate RateCreate(int unit, qint64 count);
// The unit's length in ms divided by the count, rounded, halves to the even neighbour. A count
// below 1 counts as 1.
qint64 IntervalFromRate(const TFrameRate &rate);
// The first unit whose length is at least the interval, with the count its length divided by the
// interval, rounded. An interval of 0 or less gives the first unit's maximum (30 frame(s) per
// second); one longer than an hour gives 1 frame(s) per hour.
TFrameRate RateFromInterval(qint64 milliseconds);
// The count brought into the unit's limits.
TFrameRate RateClamp(const TFrameRate &rate);
