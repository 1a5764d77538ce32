/*
 * Checks how TSV_CameraStreamFormats narrows a pad's capabilities to one format per image size,
 * and how it answers frame-rate and lookup questions for a size. The fixture lists media types in
 * config and binds TDS_StreamCapabilities to the pad, so constructing TSV_CameraStreamFormats
 * reads them. A second constructor argument of true keeps every listed capability, audio included,
 * while false keeps only the chosen video formats.
 */
#include "Source/Engine/SV_CameraStreamFormats.h"

#include "tests/Components/DirectShow/DS_ListedStreamConfig.h"
#include "tests/Source/Engine/CameraTestSupport.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

namespace {

// Capabilities read from a pad whose configuration the test lists.
class StreamFormatsTest : private GstTestFixture, public ::testing::Test
{
protected:
    StreamFormatsTest() { capabilities.InterfaceSet(GST_OBJECT(pad.pad)); }

    // Gives the capability a single rate, since its minimum and maximum interval are equal.
    void Add(const TDS_MediaType &type, REFERENCE_TIME minInterval)
    {
        VIDEO_STREAM_CONFIG_CAPS caps{};
        caps.guid = FORMAT_VideoInfo;
        caps.MinFrameInterval = minInterval;
        caps.MaxFrameInterval = minInterval;
        config.capabilities.emplace_back(type, caps);
    }
    void AddVideo(const QUuid &subtype, int width, int height, REFERENCE_TIME minInterval)
    {
        Add(TDS_MediaType::VideoCreate(subtype, width, height, minInterval), minInterval);
    }

    ProgramLog log;
    ListedStreamConfig config;
    ConfiguredPad pad{&config};
    TDS_StreamCapabilities capabilities;
};

// An audio major type with a wave format, which the per-size list leaves out.
TDS_MediaType AudioType()
{
    AM_MEDIA_TYPE record;
    record.majortype = MEDIATYPE_Audio;
    record.formattype = FORMAT_WaveFormatEx;
    return TDS_MediaType(record);
}

} // namespace

TEST_F(StreamFormatsTest, OneNativeFormatPerSizeTheFastestThereYuy2OnATie)
{
    AddVideo(MEDIASUBTYPE_YUY2, 640, 480, 666667);
    AddVideo(MEDIASUBTYPE_MJPG, 640, 480, 333333);
    AddVideo(MEDIASUBTYPE_MJPG, 320, 240, 333333);
    AddVideo(MEDIASUBTYPE_YUY2, 320, 240, 333333);
    AddVideo(MEDIASUBTYPE_NV12, 1280, 720, 1000000);
    AddVideo(MEDIASUBTYPE_MJPG, 1280, 720, 0); // no rate known: the slowest
    Add(AudioType(), 0);

    TSV_CameraStreamFormats formats(&capabilities, false);
    ASSERT_EQ(formats.CountGet(), 3);
    struct Expected
    {
        int width;
        int height;
        QUuid subtype;
        int index;
    };
    // Per size the shortest interval wins. At 640 x 480, MJPG at 333333 beats YUY2 at 666667; at
    // 320 x 240 both take 333333 and YUY2 wins the tie; at 1280 x 720, NV12 at 1000000 beats MJPG
    // at 0. Items keep the order in which each size first appears, and Index is the position among
    // all listed capabilities.
    const Expected expected[] = {
        {640, 480, MEDIASUBTYPE_MJPG, 1},
        {320, 240, MEDIASUBTYPE_YUY2, 3},
        {1280, 720, MEDIASUBTYPE_NV12, 4},
    };
    for (int i = 0; i < 3; ++i) {
        const Expected &e = expected[i];
        const TSV_Resolution resolution = ResolutionPack(e.width, e.height);
        EXPECT_EQ(ResolutionOf(formats.ItemGet(i).MediaType()), resolution) << i;
        const TDS_StreamCapability *format = formats.FormatOf(resolution, true);
        EXPECT_EQ(format->Index(), e.index) << i;
        EXPECT_EQ(formats.MediaTypeOf(resolution)->SubTypeGet(), e.subtype) << i;
    }

    TSV_CameraStreamFormats all(&capabilities, true);
    // Six video entries plus the audio one.
    EXPECT_EQ(all.CountGet(), 7);
    EXPECT_EQ(log.Count(QStringLiteral("WN: StreamFormats.Count = 0")), 0);
}

TEST_F(StreamFormatsTest, WarningsWhenNothingIsUsable)
{
    // A null capability source warns and counts no formats.
    TSV_CameraStreamFormats none(nullptr, false);
    EXPECT_EQ(none.CountGet(), 0);
    EXPECT_EQ(log.Count(QStringLiteral("WN: Capabilities are not assigned")), 1);

    Add(AudioType(), 0);
    TSV_CameraStreamFormats formats(&capabilities, false);
    EXPECT_EQ(log.Count(QStringLiteral("WN: Capabilities of MEDIASUBTYPE_RGB24 not found")), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(formats.CountGet(), 0);
    // Once for each list, however often it is counted.
    EXPECT_EQ(log.Count(QStringLiteral("WN: StreamFormats.Count = 0")), 2);
}

TEST_F(StreamFormatsTest, RatesOfAResolution)
{
    AddVideo(MEDIASUBTYPE_YUY2, 320, 240, 333333);
    AddVideo(MEDIASUBTYPE_YUY2, 640, 480, 666667);
    AddVideo(MEDIASUBTYPE_YUY2, 800, 600, 0);
    TSV_CameraStreamFormats formats(&capabilities, false);
    const TSV_Resolution r320 = ResolutionPack(320, 240);
    const TSV_Resolution r640 = ResolutionPack(640, 480);
    const TSV_Resolution r800 = ResolutionPack(800, 600);
    // The maximum rate is 10^7 divided by the minimum interval, rounded to the nearest whole
    // number: 333333 gives 30 and 666667 gives 15, while a 0 interval gives 0.
    EXPECT_EQ(formats.MaxFrameRate(r320), 30);
    EXPECT_EQ(formats.MaxFrameRate(r640), 15);
    EXPECT_EQ(formats.MaxFrameRate(r800), 0);

    struct Case
    {
        TSV_Resolution resolution;
        qint64 intervalMs;
        bool supported;
    };
    // Intervals are whole milliseconds, checked against minimums of about 33.3 ms at 320 x 240 and
    // 66.7 ms at 640 x 480. So 33 and 65 pass but 20 and 60 fail, meaning a small shortfall is
    // accepted. Zero, a negative value and a size with no known rate fail.
    const Case cases[] = {
        {r320, 33, true},  {r320, 20, false}, {r640, 66, true}, {r640, 65, true},
        {r640, 60, false}, {r640, 0, false},  {r640, -5, false}, {r800, 1000, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formats.FrameRateSupported(c.resolution, c.intervalMs), c.supported)
            << ResolutionToStr(c.resolution).toStdString() << " every " << c.intervalMs << " ms";

    const TSV_Resolution absent = ResolutionPack(1024, 768);
    // A missing size gives null when the second argument is false and raises when it is true;
    // MaxFrameRate raises the same error.
    EXPECT_EQ(formats.FormatOf(absent, false), nullptr);
    EXPECT_EQ(formats.MediaTypeOf(absent), nullptr);
    EXPECT_EQ(ErrorOf([&] { formats.FormatOf(absent, true); }),
              QStringLiteral("CameraStreamFormat not found for resolution 1024 x 768"));
    EXPECT_EQ(ErrorOf([&] { formats.MaxFrameRate(absent); }),
              QStringLiteral("CameraStreamFormat not found for resolution 1024 x 768"));
}

TEST_F(StreamFormatsTest, AFormatWiderThanSixteenBitsRaises)
{
    AddVideo(MEDIASUBTYPE_YUY2, 320, 240, 333333);
    Add(VideoTypeOfWidth(65536), 333333);
    // The width check runs while the list is built, so construction itself raises.
    EXPECT_THROW(TSV_CameraStreamFormats(&capabilities, false), ERangeError);
}
