/*
 * Lists what a video4linux capture node offers, as one entry per pixel format and frame size, each
 * with the driver's bytes per frame and its frame durations. Each walk opens the node through
 * m_open and asks VIDIOC_ENUM_FMT. For each format it asks VIDIOC_ENUM_FRAMESIZES, and for each
 * size VIDIOC_TRY_FMT and VIDIOC_ENUM_FRAMEINTERVALS. Ask tells the end of a list apart from a
 * real failure. Stepwise and continuous answers shrink to their two ends plus the CommonSizes or
 * CommonIntervals entries that lie on their grid.
 */
#include "Components/DirectShow/DS_V4L2Probe.h"

#include "Components/DirectShow/DS_MediaTypes.h"
#include "xuLib/Common/SysUtilsExt.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

struct FrameSize
{
    std::uint32_t width;
    std::uint32_t height;
};

// Sizes offered from a size range when they lie on its grid.
const FrameSize CommonSizes[] = {
    {160, 120},  {176, 144},  {320, 180},   {320, 240},   {352, 288},   {640, 360},
    {640, 480},  {800, 600},  {960, 540},   {1024, 768},  {1280, 720},  {1280, 960},
    {1280, 1024}, {1600, 1200}, {1920, 1080}, {2560, 1440}, {3840, 2160},
};

// Frame intervals (seconds) offered from an interval range when they lie on its grid, fastest first.
const v4l2_fract CommonIntervals[] = {
    {1, 60}, {1, 50}, {1, 30}, {1, 25}, {1, 24}, {1, 20}, {1, 15}, {1, 10}, {2, 15}, {1, 5}, {1, 2}, {1, 1},
};

// Asks the driver: false at the end of an enumeration (EINVAL) or for a request it does not
// support (ENOTTY); raises for any other failure.
bool Ask(IDS_V4L2Io &io, unsigned long request, void *argument, const char *name)
{
    // errno is copied at once, before later calls can change it. ENOTTY lets a driver without
    // frame-size or interval enumeration give an empty list instead of an error.
    if (io.Ioctl(request, argument) == 0)
        return true;
    const int error = errno;
    if (error == EINVAL || error == ENOTTY)
        return false;
    throw EDS_Error(QStringLiteral("%1 failed. %2").arg(QLatin1String(name), SystemErrorMessageGet(error)));
}

bool SizeValid(std::uint32_t width, std::uint32_t height)
{
    return width > 0 && height > 0 && width <= std::uint32_t(DS_MaxVideoSide)
           && height <= std::uint32_t(DS_MaxVideoSide);
}

void SizeAdd(std::vector<FrameSize> &sizes, std::uint32_t width, std::uint32_t height)
{
    if (!SizeValid(width, height))
        return;
    for (const FrameSize &size : sizes)
        if (size.width == width && size.height == height)
            return;
    sizes.push_back({width, height});
}

// A step of 0 admits every value of the range.
bool OnSizeGrid(std::uint32_t value, std::uint32_t min, std::uint32_t max, std::uint32_t step)
{
    return value >= min && value <= max && (step == 0 || (value - min) % step == 0);
}

std::vector<FrameSize> RangeSizes(v4l2_frmsize_stepwise range, bool continuous)
{
    // A continuous range gets a step of 0, which OnSizeGrid takes as any value.
    if (continuous)
        range.step_width = range.step_height = 0;
    std::vector<FrameSize> sizes;
    // Example: 160x120 to 1280x720 in steps of 16 and 8 admits 176x144 (16 and 24 above the
    // minimum) and 640x480, but not 1600x1200. The list runs minimum, common sizes in table order,
    // maximum, with repeats dropped.
    if (range.max_width < range.min_width || range.max_height < range.min_height)
        return sizes;
    SizeAdd(sizes, range.min_width, range.min_height);
    for (const FrameSize &common : CommonSizes)
        if (OnSizeGrid(common.width, range.min_width, range.max_width, range.step_width)
            && OnSizeGrid(common.height, range.min_height, range.max_height, range.step_height))
            SizeAdd(sizes, common.width, common.height);
    SizeAdd(sizes, range.max_width, range.max_height);
    return sizes;
}

std::vector<FrameSize> FrameSizes(IDS_V4L2Io &io, std::uint32_t pixelFormat)
{
    std::vector<FrameSize> sizes;
    for (std::uint32_t index = 0; index < TDS_V4L2Probe::MaxEntries; ++index) {
        v4l2_frmsizeenum size{};
        size.index = index;
        size.pixel_format = pixelFormat;
        if (!Ask(io, VIDIOC_ENUM_FRAMESIZES, &size, "VIDIOC_ENUM_FRAMESIZES"))
            break;
        // A stepwise or continuous answer counts only as the first entry, where it stands for the
        // whole list; one that arrives after discrete sizes ends the walk with the sizes found so
        // far.
        if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE)
            SizeAdd(sizes, size.discrete.width, size.discrete.height);
        else if (index == 0)
            return RangeSizes(size.stepwise, size.type == V4L2_FRMSIZE_TYPE_CONTINUOUS);
        else
            break;
    }
    return sizes;
}

// 100-ns units of an interval; 0 for an interval of 0 or one without a denominator.
REFERENCE_TIME DurationOf(const v4l2_fract &interval)
{
    if (interval.numerator == 0 || interval.denominator == 0)
        return 0;
    // The numerator is at most 2^32 - 1, so ten million times it stays far below 2^63. Example:
    // 1001/30000 s gives 10010000000 / 30000 = 333666.67, so 333667 units.
    return DS_DivRound(DS_UnitsPerSecond * std::int64_t(interval.numerator), interval.denominator);
}

void DurationAdd(std::vector<REFERENCE_TIME> &durations, REFERENCE_TIME duration)
{
    if (duration > 0 && std::find(durations.begin(), durations.end(), duration) == durations.end())
        durations.push_back(duration);
}

// a <= b, exactly, for two intervals with denominators.
bool NotAbove(const v4l2_fract &a, const v4l2_fract &b)
{
    // Cross-multiplied in 64 bits: each factor fits in 32 bits, so neither product overflows and
    // no rounding enters. Example: 1/30 against 1/25 compares 25 with 30.
    return std::uint64_t(a.numerator) * b.denominator <= std::uint64_t(b.numerator) * a.denominator;
}

long double Units(const v4l2_fract &interval)
{
    return static_cast<long double>(DS_UnitsPerSecond) * interval.numerator / interval.denominator;
}

// The interval lies within the range and a whole number of steps above its minimum, to within the
// 100-ns resolution of frame durations (drivers give ranges in simplified fractions of that unit);
// a step of 0 admits every interval of the range.
bool OnIntervalGrid(const v4l2_fract &interval, const v4l2_frmival_stepwise &range)
{
    if (!NotAbove(range.min, interval) || !NotAbove(interval, range.max))
        return false;
    if (range.step.numerator == 0 || range.step.denominator == 0)
        return true;
    const long double step = Units(range.step);
    const long double above = Units(interval) - Units(range.min);
    // Example: for 1/30 s to 1 s in steps of 1/30 s, the interval 1/15 s lies 333333.3 units above
    // the minimum, exactly one step, so it passes. The interval 1/25 s lies 66666.7 units above,
    // 0.2 steps, and is 66666.7 units off the grid, so it fails.
    return std::fabs(above - std::round(above / step) * step) < 0.5L;
}

std::vector<REFERENCE_TIME> RangeDurations(v4l2_frmival_stepwise range, bool continuous)
{
    // A continuous range gets a zero step, which OnIntervalGrid takes as any interval in the
    // range.
    if (continuous)
        range.step = {0, 1};
    std::vector<REFERENCE_TIME> durations;
    if (range.min.denominator == 0 || range.max.denominator == 0 || !NotAbove(range.min, range.max))
        return durations;
    // The order is the minimum interval, then the common intervals fastest first, then the
    // maximum; DurationAdd drops repeats and durations of 0.
    DurationAdd(durations, DurationOf(range.min));
    for (const v4l2_fract &common : CommonIntervals)
        if (OnIntervalGrid(common, range))
            DurationAdd(durations, DurationOf(common));
    DurationAdd(durations, DurationOf(range.max));
    return durations;
}

std::vector<REFERENCE_TIME> FrameDurations(IDS_V4L2Io &io, std::uint32_t pixelFormat, std::uint32_t width,
                                           std::uint32_t height)
{
    std::vector<REFERENCE_TIME> durations;
    for (std::uint32_t index = 0; index < TDS_V4L2Probe::MaxEntries; ++index) {
        v4l2_frmivalenum interval{};
        interval.index = index;
        interval.pixel_format = pixelFormat;
        interval.width = width;
        interval.height = height;
        if (!Ask(io, VIDIOC_ENUM_FRAMEINTERVALS, &interval, "VIDIOC_ENUM_FRAMEINTERVALS"))
            break;
        if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE)
            DurationAdd(durations, DurationOf(interval.discrete));
        else if (index == 0)
            return RangeDurations(interval.stepwise, interval.type == V4L2_FRMIVAL_TYPE_CONTINUOUS);
        else
            break;
    }
    return durations;
}

// The driver's bytes per frame for the format and size; 0 when it does not say or would change
// the format.
std::uint32_t SizeImageGet(IDS_V4L2Io &io, std::uint32_t pixelFormat, std::uint32_t width, std::uint32_t height)
{
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.pixelformat = pixelFormat;
    format.fmt.pix.width = width;
    format.fmt.pix.height = height;
    format.fmt.pix.field = V4L2_FIELD_ANY;
    // TRY_FMT only negotiates and leaves the device's format as it was. It calls Ioctl directly
    // instead of Ask, so any failure here gives 0 rather than an exception.
    if (io.Ioctl(VIDIOC_TRY_FMT, &format) != 0)
        return 0;
    const v4l2_pix_format &answer = format.fmt.pix;
    return answer.pixelformat == pixelFormat && answer.width == width && answer.height == height
               ? answer.sizeimage
               : 0;
}

} // namespace

TDS_V4L2DeviceIo::TDS_V4L2DeviceIo(const QString &devicePath)
    : m_handle(::open(devicePath.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC))
{
    if (m_handle < 0)
        throw EDS_Error(QStringLiteral("Opening \"%1\" failed. %2").arg(devicePath, SystemErrorMessageGet(errno)));
}

TDS_V4L2DeviceIo::~TDS_V4L2DeviceIo()
{
    ::close(m_handle);
}

int TDS_V4L2DeviceIo::Ioctl(unsigned long request, void *argument)
{
    int result;
    do
        result = ::ioctl(m_handle, request, argument);
    while (result == -1 && errno == EINTR);
    return result;
}

TDS_V4L2Probe::TDS_V4L2Probe(const QString &devicePath)
    : m_open([devicePath] { return std::make_unique<TDS_V4L2DeviceIo>(devicePath); })
{
}

TDS_V4L2Probe::TDS_V4L2Probe(TDS_V4L2IoOpen open) : m_open(std::move(open)) {}

std::vector<TDS_NativeFormat> TDS_V4L2Probe::FormatsGet()
{
    // The node stays open for this walk only and closes when io goes, also when Ask raises.
    const std::unique_ptr<IDS_V4L2Io> io = m_open();
    std::vector<TDS_NativeFormat> formats;
    for (std::uint32_t index = 0; index < MaxEntries; ++index) {
        v4l2_fmtdesc description{};
        description.index = index;
        description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (!Ask(*io, VIDIOC_ENUM_FMT, &description, "VIDIOC_ENUM_FMT"))
            break;
        for (const FrameSize &size : FrameSizes(*io, description.pixelformat)) {
            TDS_NativeFormat format;
            format.pixelFormat = description.pixelformat;
            format.width = size.width;
            format.height = size.height;
            // A size at which TRY_FMT adjusts anything gets 0.
            format.sizeImage = SizeImageGet(*io, format.pixelFormat, size.width, size.height);
            format.frameDurations = FrameDurations(*io, format.pixelFormat, size.width, size.height);
            formats.push_back(std::move(format));
        }
    }
    return formats;
}

std::vector<REFERENCE_TIME> TDS_V4L2Probe::FrameDurationsGet(std::uint32_t pixelFormat, std::uint32_t width,
                                                             std::uint32_t height)
{
    const std::unique_ptr<IDS_V4L2Io> io = m_open();
    return FrameDurations(*io, pixelFormat, width, height);
}
