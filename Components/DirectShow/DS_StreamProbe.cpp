/*
 * Gives fixed answers for a test device: YUYV at two frame sizes, each offering the same four
 * frame durations, with no device asked.
 */
#include "Components/DirectShow/DS_StreamProbe.h"

#include <linux/videodev2.h>

namespace {

// In 100-ns units: 333333 is a thirtieth of a second, so 30, 15, 10 and 5 frames a second.
const REFERENCE_TIME TestDeviceDurations[] = {333333, 666667, 1000000, 2000000};

struct TestDeviceSize
{
    std::uint32_t width;
    std::uint32_t height;
};

const TestDeviceSize TestDeviceSizes[] = {{320, 240}, {640, 480}};

} // namespace

std::vector<TDS_NativeFormat> TDS_TestDeviceProbe::FormatsGet()
{
    std::vector<TDS_NativeFormat> formats;
    for (const TestDeviceSize &size : TestDeviceSizes) {
        TDS_NativeFormat format;
        format.pixelFormat = V4L2_PIX_FMT_YUYV;
        format.width = size.width;
        format.height = size.height;
        // YUYV takes 2 bytes per pixel, so 320x240 gives 153600 bytes.
        format.sizeImage = size.width * size.height * 2;
        format.frameDurations.assign(std::begin(TestDeviceDurations), std::end(TestDeviceDurations));
        formats.push_back(std::move(format));
    }
    return formats;
}

std::vector<REFERENCE_TIME> TDS_TestDeviceProbe::FrameDurationsGet(std::uint32_t pixelFormat,
                                                                   std::uint32_t width, std::uint32_t height)
{
    // Any other pixel format, or a size not in the table, gets an empty list.
    for (const TestDeviceSize &size : TestDeviceSizes)
        if (pixelFormat == V4L2_PIX_FMT_YUYV && width == size.width && height == size.height)
            return {std::begin(TestDeviceDurations), std::end(TestDeviceDurations)};
    return {};
}
