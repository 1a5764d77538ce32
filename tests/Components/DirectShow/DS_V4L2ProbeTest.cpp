/*
 * Tests TDS_V4L2Probe against RecordedIo, which answers V4L2 enumeration and TRY_FMT requests from
 * a RecordedDevice table, so probing needs no hardware. The tests check the per-format and
 * per-size entries, how stepwise and continuous ranges are reduced to their ends plus common
 * values on the grid, that invalid answers are dropped and runaway lists bounded, and that
 * failures carry the system text. One test puts the probe into a TDS_SourceBin and checks the
 * media types of the stream capabilities built from it.
 */
#include "Components/DirectShow/DS_V4L2Probe.h"

#include "Components/DirectShow/DS_Base.h"
#include "Components/DirectShow/DS_SourceBin.h"
#include "tests/Components/DirectShow/DS_TestSupport.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cerrno>
#include <functional>
#include <map>
#include <ostream>
#include <tuple>

namespace {

v4l2_frmsizeenum SizeAnswer(std::uint32_t width, std::uint32_t height)
{
    v4l2_frmsizeenum answer{};
    // The index stays 0 here; RecordedIo writes back the asked index when it answers.
    answer.type = V4L2_FRMSIZE_TYPE_DISCRETE;
    answer.discrete = {width, height};
    return answer;
}

v4l2_frmsizeenum SizeRangeAnswer(std::uint32_t type, v4l2_frmsize_stepwise range)
{
    v4l2_frmsizeenum answer{};
    answer.type = type;
    answer.stepwise = range;
    return answer;
}

v4l2_frmivalenum IntervalAnswer(std::uint32_t numerator, std::uint32_t denominator)
{
    v4l2_frmivalenum answer{};
    answer.type = V4L2_FRMIVAL_TYPE_DISCRETE;
    answer.discrete = {numerator, denominator};
    return answer;
}

v4l2_frmivalenum IntervalRangeAnswer(std::uint32_t type, v4l2_fract min, v4l2_fract max, v4l2_fract step)
{
    v4l2_frmivalenum answer{};
    answer.type = type;
    answer.stepwise = {min, max, step};
    return answer;
}

// A device's recorded answers. Interval lists are keyed by format and size; a key with size 0x0
// answers for every size of the format. TRY_FMT answers the size image rule of the format.
struct RecordedDevice
{
    std::vector<std::uint32_t> formats;
    std::map<std::uint32_t, std::vector<v4l2_frmsizeenum>> sizes;
    // Keyed by format, width and height; a 0x0 key answers every size of its format.
    std::map<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>, std::vector<v4l2_frmivalenum>> intervals;
    // Formats without a rule answer TRY_FMT with EINVAL, which the expected entries show as a size
    // image of 0.
    std::map<std::uint32_t, std::function<std::uint32_t(std::uint32_t, std::uint32_t)>> sizeImages;
    // Answers every enumeration index with its last entry instead of ending the list.
    bool endless = false;
    // The errno of every request, when not 0.
    int failure = 0;
    // Counts every request, including ones that fail.
    int requests = 0;
};

class RecordedIo : public IDS_V4L2Io
{
public:
    explicit RecordedIo(RecordedDevice &device) : m_device(device) {}

    int Ioctl(unsigned long request, void *argument) override
    {
        // Counted before the failure check so a failing device still shows how often it was asked.
        ++m_device.requests;
        if (m_device.failure != 0)
            return Fail(m_device.failure);
        switch (request) {
        case VIDIOC_ENUM_FMT: {
            auto *answer = static_cast<v4l2_fmtdesc *>(argument);
            // Only the capture buffer type is answered; any other type ends the list at once.
            if (answer->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
                return Fail(EINVAL);
            const std::uint32_t *format = Entry(m_device.formats, answer->index);
            if (!format)
                return Fail(EINVAL);
            answer->pixelformat = *format;
            return 0;
        }
        case VIDIOC_ENUM_FRAMESIZES: {
            auto *answer = static_cast<v4l2_frmsizeenum *>(argument);
            const auto found = m_device.sizes.find(answer->pixel_format);
            const v4l2_frmsizeenum *entry =
                found == m_device.sizes.end() ? nullptr : Entry(found->second, answer->index);
            if (!entry)
                return Fail(EINVAL);
            // The copy overwrites the caller's index, so it is restored to match what a driver
            // returns.
            const std::uint32_t index = answer->index;
            *answer = *entry;
            answer->index = index;
            return 0;
        }
        case VIDIOC_ENUM_FRAMEINTERVALS: {
            auto *answer = static_cast<v4l2_frmivalenum *>(argument);
            // An exact size wins; otherwise the 0x0 entry for the format answers.
            auto found = m_device.intervals.find({answer->pixel_format, answer->width, answer->height});
            if (found == m_device.intervals.end())
                found = m_device.intervals.find({answer->pixel_format, 0, 0});
            const v4l2_frmivalenum *entry =
                found == m_device.intervals.end() ? nullptr : Entry(found->second, answer->index);
            if (!entry)
                return Fail(EINVAL);
            // The shared 0x0 entry carries zero fields, so the asked format and size are written
            // back over them.
            const v4l2_frmivalenum asked = *answer;
            *answer = *entry;
            answer->index = asked.index;
            answer->pixel_format = asked.pixel_format;
            answer->width = asked.width;
            answer->height = asked.height;
            return 0;
        }
        case VIDIOC_TRY_FMT: {
            auto *answer = static_cast<v4l2_format *>(argument);
            const auto rule = m_device.sizeImages.find(answer->fmt.pix.pixelformat);
            if (rule == m_device.sizeImages.end())
                return Fail(EINVAL);
            // Only sizeimage is set, from the format's rule applied to the asked width and height.
            answer->fmt.pix.sizeimage = rule->second(answer->fmt.pix.width, answer->fmt.pix.height);
            return 0;
        }
        default:
            // Any other request answers ENOTTY.
            return Fail(ENOTTY);
        }
    }

private:
    // Reports failure the way ioctl does, -1 with errno set.
    static int Fail(int error)
    {
        errno = error;
        return -1;
    }

    // Past the end it answers the last element when the device is endless, otherwise nullptr,
    // which ends the enumeration with EINVAL; an empty list always gives nullptr.
    template <typename T>
    const T *Entry(const std::vector<T> &list, std::uint32_t index) const
    {
        if (index < list.size())
            return &list[index];
        return m_device.endless && !list.empty() ? &list.back() : nullptr;
    }

    RecordedDevice &m_device;
};

TDS_V4L2Probe ProbeOf(RecordedDevice &device)
{
    // Each call of the factory makes a new RecordedIo on the same device, which must outlive the
    // probe.
    return TDS_V4L2Probe([&device] { return std::make_unique<RecordedIo>(device); });
}

constexpr std::uint32_t H264 = V4L2_PIX_FMT_H264;

// A UVC camera as uvcvideo answers for it: YUYV at discrete sizes and rates; MJPG over a size range
// of step 1 with an interval range of step 100 ns; H264 at one size.
RecordedDevice UvcCamera()
{
    RecordedDevice device;
    device.formats = {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_MJPEG, H264};
    device.sizes[V4L2_PIX_FMT_YUYV] = {SizeAnswer(640, 480), SizeAnswer(160, 120), SizeAnswer(320, 240),
                                       SizeAnswer(1280, 720)};
    const std::vector<v4l2_frmivalenum> everyRate = {IntervalAnswer(1, 30), IntervalAnswer(1, 25),
                                                     IntervalAnswer(1, 20), IntervalAnswer(1, 15),
                                                     IntervalAnswer(1, 10), IntervalAnswer(1, 5)};
    device.intervals[{V4L2_PIX_FMT_YUYV, 640, 480}] = everyRate;
    device.intervals[{V4L2_PIX_FMT_YUYV, 160, 120}] = everyRate;
    device.intervals[{V4L2_PIX_FMT_YUYV, 320, 240}] = everyRate;
    // 2/15 s and 1/5 s give 1333333 and 2000000, matching the expected 1280x720 entry.
    device.intervals[{V4L2_PIX_FMT_YUYV, 1280, 720}] = {IntervalAnswer(2, 15), IntervalAnswer(1, 5)};
    device.sizes[V4L2_PIX_FMT_MJPEG] = {
        SizeRangeAnswer(V4L2_FRMSIZE_TYPE_STEPWISE, {160, 1920, 1, 120, 1080, 1})};
    // One stepwise interval range from 1/30 s to 1 s in 100-ns steps serves every MJPG size
    // through the 0x0 key.
    device.intervals[{V4L2_PIX_FMT_MJPEG, 0, 0}] = {
        IntervalRangeAnswer(V4L2_FRMIVAL_TYPE_STEPWISE, {1, 30}, {1, 1}, {1, 10000000})};
    device.sizes[H264] = {SizeAnswer(1920, 1080)};
    device.intervals[{H264, 1920, 1080}] = {IntervalAnswer(1, 30)};
    // Two bytes per pixel, so 640x480 gives 614400.
    device.sizeImages[V4L2_PIX_FMT_YUYV] = [](std::uint32_t w, std::uint32_t h) { return w * h * 2; };
    device.sizeImages[V4L2_PIX_FMT_MJPEG] = [](std::uint32_t w, std::uint32_t h) { return w * h + 4160; };
    return device;
}

} // namespace

// Lets EXPECT_EQ compare vectors of entries field by field.
bool operator==(const TDS_NativeFormat &a, const TDS_NativeFormat &b)
{
    return a.pixelFormat == b.pixelFormat && a.width == b.width && a.height == b.height
           && a.sizeImage == b.sizeImage && a.frameDurations == b.frameDurations;
}

// Gives gtest readable output: the pixel format's four bytes as characters, the size, size image
// and durations.
void PrintTo(const TDS_NativeFormat &format, std::ostream *out)
{
    *out << std::string(reinterpret_cast<const char *>(&format.pixelFormat), 4) << ' ' << format.width << 'x'
         << format.height << " size " << format.sizeImage << " durations";
    for (REFERENCE_TIME duration : format.frameDurations)
        *out << ' ' << duration;
}

TEST(DS_V4L2Probe, UvcCameraGivesOneEntryPerFormatAndSizeWithBoundedRanges)
{
    RecordedDevice device = UvcCamera();
    // The YUYV rates 30, 25, 20, 15, 10 and 5 per second as durations, sorted from shortest
    // although the driver lists them from fastest.
    const std::vector<REFERENCE_TIME> yuyvRates = {333333, 400000, 500000, 666667, 1000000, 2000000};
    // The MJPG range of 1/30 s to 1 s in steps of 100 ns: its ends and the common rates on it.
    const std::vector<REFERENCE_TIME> mjpgRates = {333333,  400000,  416667,  500000,  666667,
                                                   1000000, 1333333, 2000000, 5000000, 10000000};
    // YUYV sizes keep the driver's order, 640x480 before 160x120.
    std::vector<TDS_NativeFormat> expected = {
        {V4L2_PIX_FMT_YUYV, 640, 480, 614400, yuyvRates},
        {V4L2_PIX_FMT_YUYV, 160, 120, 38400, yuyvRates},
        {V4L2_PIX_FMT_YUYV, 320, 240, 153600, yuyvRates},
        {V4L2_PIX_FMT_YUYV, 1280, 720, 1843200, {1333333, 2000000}},
    };
    const std::pair<std::uint32_t, std::uint32_t> mjpgSizes[] = {
        {160, 120},  {176, 144},  {320, 180},   {320, 240},  {352, 288},  {640, 360},   {640, 480},
        {800, 600},  {960, 540},  {1024, 768},  {1280, 720}, {1280, 960}, {1280, 1024}, {1920, 1080}};
    // Fourteen common sizes that lie in the range of 160x120 to 1920x1080.
    for (const auto &[width, height] : mjpgSizes)
        expected.push_back({V4L2_PIX_FMT_MJPEG, width, height, width * height + 4160, mjpgRates});
    // The size range of step 1 is never walked step by step, nor is the interval range.
    expected.push_back({H264, 1920, 1080, 0, {333333}});

    TDS_V4L2Probe probe = ProbeOf(device);
    EXPECT_EQ(probe.FormatsGet(), expected);
    // A walk over a step-1 size range or a 100-ns interval range would need far more requests than
    // this bound.
    EXPECT_LT(device.requests, 200);

    EXPECT_EQ(probe.FrameDurationsGet(V4L2_PIX_FMT_YUYV, 1280, 720), (std::vector<REFERENCE_TIME>{1333333, 2000000}));
    EXPECT_EQ(probe.FrameDurationsGet(V4L2_PIX_FMT_MJPEG, 800, 600), mjpgRates);
    // A size the driver never listed has no durations.
    EXPECT_TRUE(probe.FrameDurationsGet(V4L2_PIX_FMT_YUYV, 800, 600).empty());
}

TEST(DS_V4L2Probe, UvcCameraCapabilitiesDescribeEveryFormatAndSizeAMediaTypeCan)
{
    GstTestInit();
    RecordedDevice device = UvcCamera();
    // Takes ownership of the floating reference; it is dropped once the bin has been built from
    // the element.
    GstElement *element = GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("videotestsrc", nullptr)));
    TDS_SourceBin bin(element,
                      std::make_unique<TDS_V4L2Probe>([&device] { return std::make_unique<RecordedIo>(device); }));
    gst_object_unref(element);
    TDS_StreamPin pin(bin.CapturePadGet());
    TDS_StreamCapabilities &capabilities = pin.StreamConfigGet().CapabilitiesGet();

    // Four YUYV sizes and fourteen MJPG sizes; H264 has no media type here.
    ASSERT_EQ(capabilities.CountGet(), 18);
    std::vector<TDS_StreamCapability *> mjpg;
    capabilities.Select(nullptr, &MEDIASUBTYPE_MJPG, nullptr, &mjpg);
    ASSERT_EQ(mjpg.size(), 14u);
    // MJPG follows the four YUYV entries, so its first capability has index 4.
    EXPECT_EQ(mjpg.front()->Index(), 4);

    struct Expected
    {
        int index;
        QUuid subtype;
        int width;
        int height;
        std::uint32_t sizeImage;
        REFERENCE_TIME minInterval;
        REFERENCE_TIME maxInterval;
    };
    const Expected expected[] = {
        {0, MEDIASUBTYPE_YUY2, 640, 480, 614400, 333333, 2000000},
        {3, MEDIASUBTYPE_YUY2, 1280, 720, 1843200, 1333333, 2000000},
        {4, MEDIASUBTYPE_MJPG, 160, 120, 160 * 120 + 4160, 333333, 10000000},
        {17, MEDIASUBTYPE_MJPG, 1920, 1080, 1920 * 1080 + 4160, 333333, 10000000},
    };
    for (const Expected &e : expected) {
        const TDS_StreamCapability &capability = *capabilities.ItemGet(e.index);
        const VIDEOINFOHEADER info = *capability.MediaType().VideoInfoGet();
        EXPECT_EQ(capability.MediaType().SubTypeGet(), e.subtype) << e.index;
        EXPECT_EQ(info.bmiHeader.biWidth, e.width) << e.index;
        EXPECT_EQ(info.bmiHeader.biHeight, e.height) << e.index;
        EXPECT_EQ(info.bmiHeader.biSizeImage, e.sizeImage) << e.index;
        // The average frame time is the shortest interval of the entry.
        EXPECT_EQ(info.AvgTimePerFrame, e.minInterval) << e.index;
        EXPECT_EQ(capability.MinFrameInterval(), e.minInterval) << e.index;
        EXPECT_EQ(capability.MaxFrameInterval(), e.maxInterval) << e.index;
        EXPECT_EQ(capability.MaxOutputSize().cx, e.width) << e.index;
    }
    // Capability 11 is the eighth MJPG size, 800x600, with the MJPG rates.
    EXPECT_EQ(bin.FrameDurationsGet(11, 800, 600),
              (std::vector<REFERENCE_TIME>{333333, 400000, 416667, 500000, 666667, 1000000, 1333333, 2000000,
                                           5000000, 10000000}));
    // Capability 1 is YUYV 160x120 with the discrete YUYV rates.
    EXPECT_EQ(bin.FrameDurationsGet(1, 160, 120),
              (std::vector<REFERENCE_TIME>{333333, 400000, 500000, 666667, 1000000, 2000000}));
}

TEST(DS_V4L2Probe, RangesKeepTheirEndsAndTheCommonValuesOnTheirGrid)
{
    struct Case
    {
        const char *name;
        v4l2_frmivalenum intervals;
        std::vector<REFERENCE_TIME> expected;
    };
    // On a 1/30 s grid from 1/30 s to 1/2 s, 1/25 s is off the grid and left out while 2/15 s and
    // 1/5 s are kept; an unsimplified range keeps just its two ends; a minimum above the maximum
    // or a zero denominator gives nothing.
    const Case cases[] = {
        {"steps of 1/30 s", IntervalRangeAnswer(V4L2_FRMIVAL_TYPE_STEPWISE, {1, 30}, {1, 2}, {1, 30}),
         {333333, 666667, 1000000, 1333333, 2000000, 5000000}},
        {"continuous", IntervalRangeAnswer(V4L2_FRMIVAL_TYPE_CONTINUOUS, {1, 60}, {1, 10}, {1, 1}),
         {166667, 200000, 333333, 400000, 416667, 500000, 666667, 1000000}},
        {"unsimplified 100-ns units",
         IntervalRangeAnswer(V4L2_FRMIVAL_TYPE_STEPWISE, {333333, 10000000}, {666666, 10000000}, {333333, 10000000}),
         {333333, 666666}},
        {"minimum above maximum", IntervalRangeAnswer(V4L2_FRMIVAL_TYPE_STEPWISE, {1, 5}, {1, 30}, {1, 30}), {}},
        {"no denominator", IntervalRangeAnswer(V4L2_FRMIVAL_TYPE_STEPWISE, {1, 0}, {1, 5}, {1, 30}), {}},
    };
    for (const Case &c : cases) {
        RecordedDevice device;
        device.intervals[{V4L2_PIX_FMT_YUYV, 0, 0}] = {c.intervals};
        EXPECT_EQ(ProbeOf(device).FrameDurationsGet(V4L2_PIX_FMT_YUYV, 640, 480), c.expected) << c.name;
    }

    struct SizeCase
    {
        const char *name;
        v4l2_frmsizeenum sizes;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> expected;
    };
    // On a 16x8 grid from 160x120, 176x144 is kept but 320x180 is not, since 60 is no multiple of
    // 8; a continuous range gives only common sizes, and a maximum below the minimum gives none.
    const SizeCase sizeCases[] = {
        {"steps of 16x8", SizeRangeAnswer(V4L2_FRMSIZE_TYPE_STEPWISE, {160, 800, 16, 120, 600, 8}),
         {{160, 120}, {176, 144}, {320, 240}, {352, 288}, {640, 360}, {640, 480}, {800, 600}}},
        {"continuous to 65535", SizeRangeAnswer(V4L2_FRMSIZE_TYPE_CONTINUOUS, {0, 65535, 1, 0, 65535, 1}),
         {{160, 120}, {176, 144}, {320, 180}, {320, 240}, {352, 288}, {640, 360}, {640, 480}, {800, 600},
          {960, 540}, {1024, 768}, {1280, 720}, {1280, 960}, {1280, 1024}, {1600, 1200}, {1920, 1080},
          {2560, 1440}, {3840, 2160}}},
        {"maximum below minimum", SizeRangeAnswer(V4L2_FRMSIZE_TYPE_STEPWISE, {640, 320, 1, 480, 240, 1}), {}},
    };
    for (const SizeCase &c : sizeCases) {
        RecordedDevice device;
        device.formats = {V4L2_PIX_FMT_YUYV};
        device.sizes[V4L2_PIX_FMT_YUYV] = {c.sizes};
        std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
        for (const TDS_NativeFormat &format : ProbeOf(device).FormatsGet())
            sizes.emplace_back(format.width, format.height);
        EXPECT_EQ(sizes, c.expected) << c.name;
    }
}

TEST(DS_V4L2Probe, InvalidAnswersAreSkippedAndEnumerationsBounded)
{
    RecordedDevice device;
    device.formats = {V4L2_PIX_FMT_YUYV};
    // Zero sides, a width of 16385 and a height of 20000 are dropped; 16384x16384 is kept.
    device.sizes[V4L2_PIX_FMT_YUYV] = {SizeAnswer(0, 480), SizeAnswer(640, 0), SizeAnswer(16385, 480),
                                       SizeAnswer(640, 20000), SizeAnswer(16384, 16384), SizeAnswer(640, 480)};
    // A zero numerator, a zero denominator and an interval too short to be a whole 100-ns unit are
    // dropped, leaving 1/30 s.
    device.intervals[{V4L2_PIX_FMT_YUYV, 0, 0}] = {IntervalAnswer(0, 30), IntervalAnswer(1, 0),
                                                   IntervalAnswer(1, 100000000), IntervalAnswer(1, 30)};
    EXPECT_EQ(ProbeOf(device).FormatsGet(),
              (std::vector<TDS_NativeFormat>{{V4L2_PIX_FMT_YUYV, 16384, 16384, 0, {333333}},
                                             {V4L2_PIX_FMT_YUYV, 640, 480, 0, {333333}}}));

    // A driver that never ends a list is asked a bounded number of times.
    RecordedDevice endless;
    endless.endless = true;
    endless.formats = {V4L2_PIX_FMT_YUYV};
    endless.sizes[V4L2_PIX_FMT_YUYV] = {SizeAnswer(640, 480)};
    endless.intervals[{V4L2_PIX_FMT_YUYV, 0, 0}] = {IntervalAnswer(1, 30)};
    const std::vector<TDS_NativeFormat> formats = ProbeOf(endless).FormatsGet();
    // The endless device answers every index, so the format count stops at the cap.
    EXPECT_EQ(formats.size(), TDS_V4L2Probe::MaxEntries);
    const int perFormat = 1 + TDS_V4L2Probe::MaxEntries + 1 + TDS_V4L2Probe::MaxEntries;
    // The exact request count shows every enumeration stops at MaxEntries.
    EXPECT_EQ(endless.requests, int(TDS_V4L2Probe::MaxEntries) * perFormat);
}

TEST(DS_V4L2Probe, DeviceFailuresRaiseTheSystemText)
{
    RecordedDevice gone = UvcCamera();
    // Every request fails with ENODEV, so the first format enumeration reports it with the system
    // text.
    gone.failure = ENODEV;
    EXPECT_EQ(ErrorOf([&] { ProbeOf(gone).FormatsGet(); }),
              QStringLiteral("VIDIOC_ENUM_FMT failed. No such device"));

    EXPECT_EQ(ErrorOf([] { TDS_V4L2Probe(QStringLiteral("/dev/video-missing")).FormatsGet(); }),
              QStringLiteral("Opening \"/dev/video-missing\" failed. No such file or directory"));
    // A node that is no video device answers no format.
    EXPECT_TRUE(TDS_V4L2Probe(QStringLiteral("/dev/null")).FormatsGet().empty());
}
