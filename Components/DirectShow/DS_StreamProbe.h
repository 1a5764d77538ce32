#pragma once

// What a capture device can deliver: its native formats, frame sizes and frame intervals. A probe
// is owned by the device's source bin and asked on the main thread. Implementations pass on only
// sizes of 1 to 16384 per side and frame durations above 0, each list bounded.

#include "Components/DirectShow/DS_Time.h"

#include <cstdint>
#include <vector>

// One native format at one frame size.
struct TDS_NativeFormat
{
    std::uint32_t pixelFormat = 0; // V4L2 FourCC
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t sizeImage = 0; // bytes of one frame as the driver gives them; 0 when unknown
    std::vector<REFERENCE_TIME> frameDurations; // 100-ns units, in the device's order
};

class IDS_StreamProbe
{
public:
    virtual ~IDS_StreamProbe() = default;

    // Every native format and frame size, in the device's order; raises EDS_Error when the device
    // cannot be asked.
    virtual std::vector<TDS_NativeFormat> FormatsGet() = 0;
    // The frame durations offered for one format and size; empty when the device offers none.
    virtual std::vector<REFERENCE_TIME> FrameDurationsGet(std::uint32_t pixelFormat, std::uint32_t width,
                                                          std::uint32_t height) = 0;
};

// The fixed answers of a test device: YUY2 at 320x240 and 640x480, each at 30, 15, 10 and 5 frames
// a second.
class TDS_TestDeviceProbe : public IDS_StreamProbe
{
public:
    std::vector<TDS_NativeFormat> FormatsGet() override;
    std::vector<REFERENCE_TIME> FrameDurationsGet(std::uint32_t pixelFormat, std::uint32_t width,
                                                  std::uint32_t height) override;
};
