/*
 * Checks how TSV_CameraImageResolutions sorts a camera's formats by size, which of them it offers,
 * and which frame durations and bandwidths it keeps. The fixture lists YUY2 formats on a pad and
 * binds the capabilities to that pad. It then passes a TSV_CameraStreamFormats built from them to
 * Fill, with a callback that answers for the device. The listed and failing maps, set before Fill,
 * decide per capability index whether the callback returns durations, returns none or throws.
 */
#include "Source/Engine/SV_CameraImageResolutions.h"

#include "Source/Base/SV_Settings.h"
#include "Source/Engine/SV_Camera.h"
#include "tests/Components/DirectShow/DS_ListedStreamConfig.h"
#include "tests/Source/Engine/CameraTestSupport.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Resolutions of formats the test lists, filled for a test camera with frame rates the test gives.
class ImageResolutionsTest : private GstTestFixture, public ::testing::Test
{
protected:
    ImageResolutionsTest() { capabilities.InterfaceSet(GST_OBJECT(pad.pad)); }

    // A YUY2 format of that size whose capability gives the interval range.
    void Add(int width, int height, REFERENCE_TIME minInterval, REFERENCE_TIME maxInterval)
    {
        // The minimum interval also becomes the media type's own frame interval. The caps range is
        // what Fill falls back on when no durations are listed.
        VIDEO_STREAM_CONFIG_CAPS caps{};
        caps.guid = FORMAT_VideoInfo;
        caps.MinFrameInterval = minInterval;
        caps.MaxFrameInterval = maxInterval;
        config.capabilities.emplace_back(TDS_MediaType::VideoCreate(MEDIASUBTYPE_YUY2, width, height, minInterval),
                                         caps);
    }
    // Fills with the durations listed per capability index; an index with no entry lists none.
    void Fill(TSV_CameraImageResolutions &resolutions)
    {
        TSV_CameraStreamFormats formats(&capabilities, false);
        // Only the capability index picks the answer; leaving list untouched means the device
        // listed nothing.
        resolutions.Fill(formats, [this](int, int, int index, std::vector<REFERENCE_TIME> &list) {
            if (failing.count(index))
                throw EDS_Error(QStringLiteral("The device is gone."));
            if (listed.count(index))
                list = listed[index];
        });
    }

    ProgramLog log;
    ListedStreamConfig config;
    // Declared after config because it keeps config's address, and members are built in
    // declaration order.
    ConfiguredPad pad{&config};
    TDS_StreamCapabilities capabilities;
    std::map<int, std::vector<REFERENCE_TIME>> listed;
    std::map<int, bool> failing;
    TSV_Settings settings;
    TSV_Camera camera{nullptr, &settings, TestCameraMoniker()};
};

} // namespace

TEST_F(ImageResolutionsTest, SortedByWidthThenHeightAndOnlyThe320WideOnesOffered)
{
    Add(640, 480, 333333, 333333);
    Add(160, 120, 333333, 333333);
    Add(320, 240, 333333, 333333);
    Add(640, 360, 333333, 333333);
    Add(176, 144, 333333, 333333);
    TSV_CameraImageResolutions resolutions(camera);
    Fill(resolutions);
    QStringList sorted;
    for (int i = 0; i < resolutions.CountGet(); ++i)
        sorted.append(ResolutionToStr(resolutions.ItemGet(i)));
    EXPECT_EQ(sorted, (QStringList{"160 x 120", "176 x 144", "320 x 240", "640 x 360", "640 x 480"}));
    // A missing size gives -1 when the second argument is false and raises when it is true.
    EXPECT_EQ(resolutions.ResolutionIndexGet(ResolutionPack(640, 360), true), 3);
    EXPECT_EQ(resolutions.ResolutionIndexGet(ResolutionPack(800, 600), false), -1);
    EXPECT_FALSE(resolutions.IsSupported(ResolutionPack(800, 600)));
    EXPECT_EQ(ErrorOf([&] { resolutions.ResolutionIndexGet(ResolutionPack(800, 600), true); }),
              QStringLiteral("TSV_CameraImageResolutions.ResolutionIndexGet: Resolution not found"));

    // The stale entry must vanish, because ResolutionsList replaces the vector's contents rather
    // than appending to them.
    std::vector<TSV_ResolutionItem> offered{{QStringLiteral("stale"), 1}};
    resolutions.ResolutionsList(offered);
    QStringList texts;
    for (const TSV_ResolutionItem &item : offered)
        texts.append(item.text);
    // The two sizes narrower than 320 are counted but not offered; 320 x 240 is labelled default
    // and carries SV_ResolutionDefault as its value.
    EXPECT_EQ(texts, (QStringList{"320 x 240 (default)", "640 x 360", "640 x 480"}));
    EXPECT_EQ(offered[0].resolution, SV_ResolutionDefault);
}

TEST_F(ImageResolutionsTest, CameraOfOnly160x120And176x144OffersNothing)
{
    Add(160, 120, 333333, 333333);
    Add(176, 144, 333333, 333333);
    TSV_CameraImageResolutions resolutions(camera);
    Fill(resolutions);
    EXPECT_EQ(resolutions.CountGet(), 2);
    std::vector<TSV_ResolutionItem> offered;
    resolutions.ResolutionsList(offered);
    EXPECT_TRUE(offered.empty());
}

TEST_F(ImageResolutionsTest, DurationsComeFromTheDeviceElseFromTheCapabilitysRange)
{
    Add(320, 240, 333333, 2000000); // listed: 30, 0 (left out) and 15 frames a second
    Add(640, 480, 666667, 2000000); // nothing listed: its range
    Add(800, 600, 1000000, 1000000); // the device cannot be asked: its range, once
    Add(1024, 768, 0, 0);            // nothing known: no rate at all
    listed[0] = {333333, 0, 666667};
    failing[2] = true;
    TSV_CameraImageResolutions resolutions(camera);
    Fill(resolutions);
    // Listed durations keep their order with zeros dropped. Unlisted or failing formats fall back
    // to the caps range, which gives one value when its ends are equal and none for 0..0.
    EXPECT_EQ(resolutions.FrameRateListGet(0), (std::vector<REFERENCE_TIME>{333333, 666667}));
    EXPECT_EQ(resolutions.FrameRateListGet(1), (std::vector<REFERENCE_TIME>{666667, 2000000}));
    EXPECT_EQ(resolutions.FrameRateListGet(2), (std::vector<REFERENCE_TIME>{1000000}));
    EXPECT_TRUE(resolutions.FrameRateListGet(3).empty());

    // Each pair at the format's image size, from the lowest bandwidth up.
    TSV_CameraBandwidthList &list = resolutions.BandwidthListGet();
    std::vector<std::int64_t> bandwidths;
    for (int i = 0; i < list.CountGet(); ++i)
        bandwidths.push_back(list.ItemGet(i).bandwidth);
    // Each value is width × height × 2 × frames a second. For example, 320 x 240 at 666667 (15 a
    // second) gives 76800 × 2 × 15 = 2304000, and 1024 x 768, with no rate, adds no pair.
    EXPECT_EQ(bandwidths, (std::vector<std::int64_t>{2304000, 3072000, 4608000, 9216000, 9600000}));
    EXPECT_EQ(log.Count(QStringLiteral("WN: Failed to get BandwidthList for camera Test Camera 1")), 0);
}

TEST_F(ImageResolutionsTest, NoUsableFormatIsReportedWithTheCapabilities)
{
    TSV_CameraImageResolutions resolutions(camera);
    Fill(resolutions);
    // With no format at all, the resolutions warning and the bandwidth warning are each logged
    // once, and the capabilities are dumped once.
    EXPECT_EQ(resolutions.CountGet(), 0);
    EXPECT_EQ(log.Count(QStringLiteral("WN: Failed to get Resolutions for camera Test Camera 1")), 1);
    EXPECT_EQ(log.Count(QStringLiteral("CameraCapabilities:")), 1);
    EXPECT_EQ(log.Count(QStringLiteral("WN: Failed to get BandwidthList for camera Test Camera 1")), 1);
}
