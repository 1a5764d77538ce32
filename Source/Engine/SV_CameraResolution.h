#pragma once

// Packed camera resolutions: width in the low 16 bits, height in the high 16 bits (320 x 240 is
// 15,728,960), as the camera value "Resolution" stores them. Pure functions, any thread. Sizes come
// from devices: a side outside 0 to 65,535 cannot be packed and raises ERangeError.

#include "Components/DirectShow/DS_MediaTypes.h"

#include <QString>

#include <cstdint>

using TSV_Resolution = std::uint32_t;

// 320 x 240: what a camera starts at when its stored resolution is missing or not supported.
constexpr TSV_Resolution SV_ResolutionDefault = 15728960;

// Raises ERangeError when a side is negative or above 65,535.
TSV_Resolution ResolutionPack(std::int64_t width, std::int64_t height);
constexpr int ResolutionWidth(TSV_Resolution resolution) { return int(resolution & 0xFFFFu); }
constexpr int ResolutionHeight(TSV_Resolution resolution) { return int(resolution >> 16); }
// "%u x %u": width, then height.
QString ResolutionToStr(TSV_Resolution resolution);
// The resolution of a video type's VideoInfo header; 0 for a type without one. Raises ERangeError
// for a side the packing cannot hold.
TSV_Resolution ResolutionOf(const TDS_MediaType &mediaType);
