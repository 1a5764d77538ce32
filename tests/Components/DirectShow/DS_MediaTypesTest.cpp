/*
 * Checks the conversions of TDS_MediaType and the free helpers around AM_MEDIA_TYPE records:
 * readable descriptions, compression names, copying and comparing, and round trips to GStreamer
 * caps and V4L2 formats. Video records are built by hand with a BITMAPINFOHEADER placed at a
 * chosen offset in the format block, so the description code reads real bytes. Durations are in
 * 100-nanosecond units, so 30 frames per second is 333333. Sizes that are zero or too large, and
 * unsupported pixel formats, are expected to throw rather than produce a record.
 */
#include "Components/DirectShow/DS_MediaTypes.h"

#include "tests/Components/DirectShow/DS_TestSupport.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cstring>

namespace {

// Builds an RGB24 video record whose format block is zero bytes up to headerOffset followed by a
// 320x240, 24-bit header with the given compression; 48 and 72 are where the bitmap header sits in
// the well-known VIDEOINFOHEADER and VIDEOINFOHEADER2 layouts.
AM_MEDIA_TYPE VideoRecord(const QUuid &formatType, int headerOffset, std::uint32_t compression)
{
    AM_MEDIA_TYPE record;
    record.majortype = MEDIATYPE_Video;
    record.subtype = MEDIASUBTYPE_RGB24;
    record.formattype = formatType;
    record.format = QByteArray(headerOffset + int(sizeof(BITMAPINFOHEADER)), '\0');
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(header);
    header.biWidth = 320;
    header.biHeight = 240;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = compression;
    std::memcpy(record.format.data() + headerOffset, &header, sizeof(header));
    return record;
}

} // namespace

TEST(DS_MediaTypes, DescriptionTexts)
{
    AM_MEDIA_TYPE noBlock = VideoRecord(FORMAT_VideoInfo, 48, BI_RGB);
    // With no format block, or one cut to 60 bytes, short of 48 plus the 40-byte header, the
    // description stops at the format type name.
    noBlock.format.clear();
    AM_MEDIA_TYPE shortBlock = VideoRecord(FORMAT_VideoInfo, 48, BI_RGB);
    shortBlock.format.truncate(60);
    AM_MEDIA_TYPE unknown;
    // A major type outside the known set describes as Unknown, with an empty format text.
    unknown.majortype = QUuid(QStringLiteral("{11111111-2222-3333-4444-555555555555}"));
    unknown.subtype = unknown.majortype;
    unknown.formattype = unknown.majortype;
    AM_MEDIA_TYPE wave;
    wave.majortype = MEDIATYPE_Audio;
    wave.formattype = FORMAT_WaveFormatEx;
    // An 18-byte WAVEFORMATEX block: tag at offset 0, channels at 2, sample rate at 4 and bits per
    // sample at 14; tag 1 is described as PCM.
    wave.format = QByteArray(18, '\0');
    const std::uint16_t tag = 1, channels = 2, bits = 16;
    const std::uint32_t rate = 44100;
    std::memcpy(wave.format.data(), &tag, 2);
    std::memcpy(wave.format.data() + 2, &channels, 2);
    std::memcpy(wave.format.data() + 4, &rate, 4);
    std::memcpy(wave.format.data() + 14, &bits, 2);

    const struct
    {
        AM_MEDIA_TYPE record;
        const char *expected;
    } cases[] = {
        {VideoRecord(FORMAT_VideoInfo, 48, BI_RGB),
         "Major Type: Video; Sub Type: RGB, 24 bits per pixel; Format: VideoInfo RGB 320X240, 24 bits"},
        {VideoRecord(FORMAT_VideoInfo2, 72, 0x47504A4D),
         "Major Type: Video; Sub Type: RGB, 24 bits per pixel; Format: VideoInfo2 MJPG 320X240, 24 bits"},
        {noBlock, "Major Type: Video; Sub Type: RGB, 24 bits per pixel; Format: VideoInfo"},
        {shortBlock, "Major Type: Video; Sub Type: RGB, 24 bits per pixel; Format: VideoInfo"},
        {unknown, "Major Type: Unknown; Sub Type: Unknown; Format: "},
        {wave, "Major Type: Audio; Sub Type: Not defined; Format: WaveFormatEx PCM, 44100 Hertz, 16 Bits, 2 Channels"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MediaTypeDescription(c.record), QString::fromLatin1(c.expected));
    // FormatDescription on a null record yields Unknown.
    EXPECT_EQ(FormatDescription(nullptr), QStringLiteral("Unknown"));
    // The holder's DescriptionGet matches the free function on the same record.
    EXPECT_EQ(TDS_MediaType(cases[0].record).DescriptionGet(), QString::fromLatin1(cases[0].expected));
}

TEST(DS_MediaTypes, CompressionNames)
{
    const struct
    {
        std::uint32_t compression;
        const char *expected;
    } cases[] = {{0, "RGB"}, {1, "RLE8"}, {2, "RLE4"}, {3, "BITFIELDS"}, {0x47504A4D, "MJPG"}, {0x32595559, "YUY2"}};
    for (const auto &c : cases)
        EXPECT_EQ(CompressionName(c.compression), QString::fromLatin1(c.expected));
}

TEST(DS_MediaTypes, HolderBasics)
{
    // A new holder already owns a record with fixed-size samples and a sample size of 1; after
    // Clear it is unassigned, describes as empty, and MediaTypeGet returns a record with sample
    // size 0.
    TDS_MediaType fresh;
    ASSERT_TRUE(fresh.IsAssigned());
    EXPECT_TRUE(fresh.Record()->bFixedSizeSamples);
    EXPECT_EQ(fresh.Record()->lSampleSize, 1u);
    fresh.Clear();
    EXPECT_FALSE(fresh.IsAssigned());
    EXPECT_EQ(fresh.DescriptionGet(), QString());
    EXPECT_EQ(fresh.MediaTypeGet().lSampleSize, 0u);

    AM_MEDIA_TYPE info2 = VideoRecord(FORMAT_VideoInfo2, 72, BI_RGB);
    // The holder copies the VideoInfo2 record and reports its zero frame duration.
    TDS_MediaType second(info2);
    EXPECT_EQ(second.AvgTimePerFrameGet(), 0);
    second.AvgTimePerFrameSet(333333);
    EXPECT_TRUE(second.Equals(info2));

    TDS_MediaType video = TDS_MediaType::VideoCreate(MEDIASUBTYPE_RGB24, 320, 240, 333333);
    EXPECT_EQ(video.AvgTimePerFrameGet(), 333333);
    // On a record made by VideoCreate the frame duration reads back as set.
    video.AvgTimePerFrameSet(666667);
    EXPECT_EQ(video.AvgTimePerFrameGet(), 666667);

    AM_MEDIA_TYPE longer = *video.Record();
    // Equals compares the format block by size too: one extra trailing byte makes the records
    // differ, while a holder built from a copy compares equal.
    longer.format.append('\0');
    EXPECT_FALSE(video.Equals(longer));
    EXPECT_TRUE(video.Equals(*TDS_MediaType(*video.Record()).Record()));
}

TEST(DS_MediaTypes, CapsRoundTrips)
{
    GstTestInit();
    const struct
    {
        const char *caps;
        QUuid subtype;
        std::uint32_t sizeImage;
        REFERENCE_TIME duration;
    } cases[] = {
        {"video/x-raw, format=(string)BGR, width=(int)642, height=(int)480, framerate=(fraction)30/1",
         MEDIASUBTYPE_RGB24, 1928 * 480, 333333},
        {"video/x-raw, format=(string)YUY2, width=(int)640, height=(int)480, framerate=(fraction)15/1",
         MEDIASUBTYPE_YUY2, 640 * 2 * 480, 666667},
        {"image/jpeg, width=(int)1280, height=(int)720, framerate=(fraction)30000/1001",
         MEDIASUBTYPE_MJPG, 1280 * 3 * 720, 333667},
        {"video/x-raw, format=(string)BGR, width=(int)320, height=(int)240, framerate=(fraction)15/2",
         MEDIASUBTYPE_RGB24, 960 * 240, 1333333},
    };
    // Each caps string becomes a VideoInfo record and then back into equal caps.
    for (const auto &c : cases) {
        GstCaps *caps = gst_caps_from_string(c.caps);
        const TDS_MediaType type = TDS_MediaType::FromCaps(caps);
        EXPECT_EQ(type.MajorTypeGet(), MEDIATYPE_Video);
        EXPECT_EQ(type.SubTypeGet(), c.subtype) << c.caps;
        EXPECT_EQ(type.FormatTypeGet(), FORMAT_VideoInfo);
        ASSERT_TRUE(type.VideoInfoGet()) << c.caps;
        // biSizeImage uses rows padded to four bytes: width 642 at 3 bytes is 1926, rounded up to
        // 1928; MJPG is sized as 24-bit, 1280*3*720.
        EXPECT_EQ(type.VideoInfoGet()->bmiHeader.biSizeImage, c.sizeImage) << c.caps;
        // Durations are 10000000 divided by the rate, rounded to nearest: 30000/1001 gives
        // 333666.67, stored as 333667, and 15/2 gives 1333333.
        EXPECT_EQ(type.AvgTimePerFrameGet(), c.duration) << c.caps;
        GstCaps *back = type.CapsGet();
        EXPECT_TRUE(gst_caps_is_equal(caps, back)) << c.caps << " -> " << gst_caps_to_string(back);
        gst_caps_unref(back);
        gst_caps_unref(caps);
    }
}

TEST(DS_MediaTypes, V4L2RoundTrips)
{
    const struct
    {
        std::uint32_t pixelFormat;
        QUuid subtype;
        v4l2_fract interval;
    } cases[] = {
        {V4L2_PIX_FMT_BGR24, MEDIASUBTYPE_RGB24, {1, 30}},
        {V4L2_PIX_FMT_YUYV, MEDIASUBTYPE_YUY2, {1, 15}},
        {V4L2_PIX_FMT_MJPEG, MEDIASUBTYPE_MJPG, {1001, 30000}},
        {V4L2_PIX_FMT_MJPEG, MEDIASUBTYPE_MJPG, {2, 15}},
    };
    for (const auto &c : cases) {
        // FromV4L2 takes a frame interval in seconds per frame; V4L2FormatGet gives back the same
        // pixel format, size and interval fraction unreduced, including 1001/30000 and 2/15.
        const TDS_MediaType type = TDS_MediaType::FromV4L2(c.pixelFormat, 640, 480, c.interval);
        EXPECT_EQ(type.SubTypeGet(), c.subtype);
        std::uint32_t pixelFormat = 0, width = 0, height = 0;
        v4l2_fract interval{};
        ASSERT_TRUE(type.V4L2FormatGet(pixelFormat, width, height, interval));
        EXPECT_EQ(pixelFormat, c.pixelFormat);
        EXPECT_EQ(width, 640u);
        EXPECT_EQ(height, 480u);
        EXPECT_EQ(interval.numerator, c.interval.numerator);
        EXPECT_EQ(interval.denominator, c.interval.denominator);
    }
}

TEST(DS_MediaTypes, DeviceSizesAreCheckedBeforeUse)
{
    GstTestInit();
    const v4l2_fract interval{1, 30};
    // Zero width, a width times height past 32 bits (0x80000000 times 2), a 100000x100000 frame
    // and the SGRBG8 pixel format are all rejected.
    EXPECT_THROW(TDS_MediaType::FromV4L2(V4L2_PIX_FMT_YUYV, 0, 480, interval), EDS_Error);
    EXPECT_THROW(TDS_MediaType::FromV4L2(V4L2_PIX_FMT_YUYV, 0x80000000u, 2, interval), EDS_Error);
    EXPECT_THROW(TDS_MediaType::FromV4L2(V4L2_PIX_FMT_YUYV, 100000, 100000, interval), EDS_Error);
    EXPECT_THROW(TDS_MediaType::FromV4L2(V4L2_PIX_FMT_SGRBG8, 640, 480, interval), EDS_Error);
    // A zero interval or frame rate gives an unknown duration, not a division by zero.
    EXPECT_EQ(TDS_MediaType::FromV4L2(V4L2_PIX_FMT_YUYV, 640, 480, v4l2_fract{1, 0}).AvgTimePerFrameGet(), 0);

    GstCaps *huge = gst_caps_from_string("video/x-raw, format=(string)BGR, width=(int)2000000, height=(int)2000000");
    // Caps too large to describe throw from FromCaps but are skipped by MediaTypesFromCaps, which
    // returns an empty list.
    EXPECT_THROW(TDS_MediaType::FromCaps(huge), EDS_Error);
    EXPECT_TRUE(MediaTypesFromCaps(huge).empty());
    gst_caps_unref(huge);
    GstCaps *still = gst_caps_from_string("video/x-raw, format=(string)BGR, width=(int)64, height=(int)48, framerate=(fraction)0/1");
    // A 0/1 frame rate gives a duration of 0.
    EXPECT_EQ(TDS_MediaType::FromCaps(still).AvgTimePerFrameGet(), 0);
    gst_caps_unref(still);
}

TEST(DS_MediaTypes, CapsListsExpandIntoOneTypePerFormatAndRate)
{
    GstTestInit();
    GstCaps *caps = gst_caps_from_string(
        "video/x-raw, format=(string){ YUY2, GRAY8 }, width=(int)640, height=(int)480, "
        "framerate=(fraction){ 30/1, 15/1 }; "
        "image/jpeg, width=(int)320, height=(int)240, framerate=(fraction)30/1; "
        "video/x-raw, format=(string)BGR, width=(int)[ 1, 100 ], height=(int)[ 1, 100 ]");
    const std::vector<TDS_MediaType> types = MediaTypesFromCaps(caps);
    gst_caps_unref(caps);
    // Lists in a caps structure expand per format and rate: the first structure contributes two
    // types, YUY2 at 30 fps then a 15 fps one, with GRAY8 giving none; the JPEG structure gives
    // one and the ranged BGR structure one.
    ASSERT_EQ(types.size(), 4u);
    EXPECT_EQ(types[0].SubTypeGet(), MEDIASUBTYPE_YUY2);
    EXPECT_EQ(types[0].AvgTimePerFrameGet(), 333333);
    EXPECT_EQ(types[1].AvgTimePerFrameGet(), 666667);
    EXPECT_EQ(types[2].SubTypeGet(), MEDIASUBTYPE_MJPG);
    EXPECT_EQ(types[3].SubTypeGet(), MEDIASUBTYPE_RGB24);
    // Ranged width and height give no fixed size, so that type carries no video header.
    EXPECT_FALSE(types[3].VideoInfoGet());
}

TEST(DS_MediaTypes, PinMediaTypesNeedABinding)
{
    GstTestInit();
    TDS_PinMediaTypes types;
    try {
        // A pin media-type list throws Not bind until bound to a pad; bound to the test source's
        // src pad it lists its types, including RGB24, and Clear both empties and unbinds it.
        types.InterfaceGet();
        FAIL() << "no exception";
    } catch (const EDS_Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Not bind"));
    }
    // gst_object_ref_sink takes over the floating element so the unref at the end frees it; the
    // static pad is a separate reference released on its own.
    GstElement *source = GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("videotestsrc", nullptr)));
    GstPad *pad = gst_element_get_static_pad(source, "src");
    types.InterfaceSet(GST_OBJECT(pad));
    EXPECT_GT(types.Count(), 0);
    bool bgr = false;
    for (int i = 0; i < types.Count(); ++i)
        bgr = bgr || types.Items(i).SubTypeGet() == MEDIASUBTYPE_RGB24;
    EXPECT_TRUE(bgr);
    types.Clear();
    EXPECT_EQ(types.Count(), 0);
    EXPECT_FALSE(types.IsBound());
    gst_object_unref(pad);
    gst_object_unref(source);
}
