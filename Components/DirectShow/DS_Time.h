#pragma once

#include <cstdint>

// A reference time: a 64-bit count of 100-nanosecond units.
using REFERENCE_TIME = std::int64_t;

constexpr REFERENCE_TIME DS_UnitsPerSecond = 10000000;
constexpr REFERENCE_TIME DS_UnitsPerMs = 10000;

// numerator / denominator rounded to the nearest integer, halves to even; denominator not 0.
std::int64_t DS_DivRound(std::int64_t numerator, std::int64_t denominator);

// Frames per second of a frame interval in milliseconds (not 0).
std::int64_t FrameRateFromInterval(std::int64_t ms);
// Frames per second of a frame duration (not 0); also turns frames per second into a duration.
std::int64_t FrameRateFromDuration(REFERENCE_TIME duration);
// Milliseconds as reference time; raises EDS_Error when the product overflows.
REFERENCE_TIME RefTimeFromMs(std::int64_t ms);
// Reference time as milliseconds.
std::int64_t MsFromRefTime(REFERENCE_TIME duration);
