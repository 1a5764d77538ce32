/*
 * Tests the bandwidth list, whose entries pair a resolution and a frame duration with the
 * bandwidth they need and are sorted by that bandwidth. FindBest picks one entry for a query
 * (resolution, capture interval, whether the resolution is changing) under a bandwidth limit. The
 * first test checks the choice on a list the test builds. The second checks the list built for the
 * test camera, asked with the camera's own query.
 */
#include "Source/Engine/SV_CameraBandwidthList.h"

#include "Source/Base/SV_Settings.h"
#include "Source/Engine/SV_Camera.h"
#include "tests/Source/Engine/CameraTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// A resolution packs the width in the low 16 bits and the height in the bits above, so 320 x 240
// is 320 | (240 << 16).
constexpr TSV_Resolution R320 = 320 | (240 << 16);
constexpr TSV_Resolution R640 = 640 | (480 << 16);
constexpr TSV_Resolution R1280 = 1280 | (720 << 16);

// A test camera, whose list is asked with its own state, and a list of pairs the test makes.
class BandwidthListTest : private GstTestFixture, public ::testing::Test
{
protected:
    ProgramLog log;
    TSV_Settings settings;
    TSV_Camera camera{nullptr, &settings, TestCameraMoniker()};
};

// The answer a case expects from FindBest, compared field by field.
struct Pair
{
    TSV_Resolution resolution;
    REFERENCE_TIME frameDuration;
};

} // namespace

TEST_F(BandwidthListTest, FindBestTriesTheOrdersInTurn)
{
    TSV_CameraBandwidthList list(camera);
    // Image sizes of 320x240, 640x480 and 1280x720 YUY2 frames.
    const std::int64_t s320 = 153600;
    // Each size is width times height times the two bytes a YUY2 pixel takes, for example 640 *
    // 480 * 2 = 614,400.
    const std::int64_t s640 = 614400;
    const std::int64_t s1280 = 1843200;
    // Frame durations are in 100-ns units, so 333,333 is 30 frames a second; the figures beside
    // each line are frame bytes times frames a second, for example 153,600 * 30 = 4,608,000.
    list.Add(R320, 333333, s320);   // 4,608,000 bytes a second
    list.Add(R320, 1000000, s320);  // 1,536,000
    list.Add(R320, 5000000, s320);  //   307,200
    list.Add(R640, 333333, s640);   // 18,432,000
    list.Add(R640, 666667, s640);   //  9,216,000
    list.Add(R640, 2000000, s640);  //  3,072,000
    list.Add(R1280, 1000000, s1280); // 18,432,000
    list.Add(R1280, 5000000, s1280); //  3,686,400
    // After sorting, bandwidths must not fall; the two 18,432,000 entries tie, so the check allows
    // equal neighbours.
    list.Sort();
    for (int i = 1; i < list.CountGet(); ++i)
        EXPECT_LE(list.ItemGet(i - 1).bandwidth, list.ItemGet(i).bandwidth);

    struct Case
    {
        const char *name;
        TSV_BandwidthQuery query;
        std::int64_t limit;
        std::optional<Pair> expected;
    };
    // A worked case: for 640 x 480 at 1,000,000 under a 2,000,000 limit, no 640 x 480 entry fits
    // (its smallest is 3,072,000), and 320 x 240 at 1,000,000 (1,536,000) is chosen. With a
    // 100,000 limit even the smallest entry, 307,200, is too much, so no entry is found.
    const Case cases[] = {
        {"its resolution within the capture interval", {R640, 666667, false}, 10000000, Pair{R640, 666667}},
        {"another resolution within the interval", {R640, 1000000, false}, 2000000, Pair{R320, 1000000}},
        {"resolution changing: kept, at the fastest rate that fits", {R640, 3330000, true}, 10000000,
         Pair{R640, 666667}},
        {"otherwise: within the interval, the largest resolution that fits", {R640, 3330000, false}, 10000000,
         Pair{R1280, 5000000}},
        {"resolution changing and none of it fits: within the interval", {R640, 3330000, true}, 3000000,
         Pair{R320, 5000000}},
        {"neither kept: the highest bandwidth that fits", {R640, 6000000, false}, 2000000, Pair{R320, 1000000}},
        {"nothing fits", {R640, 333333, false}, 100000, std::nullopt},
        {"a pair needing the limit exactly fits", {R640, 333333, false}, 18432000, Pair{R640, 333333}},
    };
    for (const Case &c : cases) {
        const TSV_BandwidthEntry *entry = list.FindBest(c.query, c.limit);
        ASSERT_EQ(entry != nullptr, c.expected.has_value()) << c.name;
        if (!entry)
            continue;
        EXPECT_EQ(ResolutionToStr(entry->resolution), ResolutionToStr(c.expected->resolution)) << c.name;
        EXPECT_EQ(entry->frameDuration, c.expected->frameDuration) << c.name;
        // Whatever is chosen never needs more than the limit; the last case shows that needing
        // exactly the limit counts as fitting.
        EXPECT_LE(entry->bandwidth, c.limit) << c.name;
    }
}

TEST_F(BandwidthListTest, TheCamerasOwnListIsAskedWithItsState)
{
    // The camera's list holds 320 x 240 and 640 x 480 at four rates, from 153,600 * 5 = 768,000 up
    // to 614,400 * 30 = 18,432,000.
    TSV_CameraBandwidthList &list = camera.ResolutionsGet().BandwidthListGet();
    // Two sizes at 30, 15, 10 and 5 frames a second.
    ASSERT_EQ(list.CountGet(), 8);
    EXPECT_EQ(list.ItemGet(0).bandwidth, 768000);
    EXPECT_EQ(list.ItemGet(7).bandwidth, 18432000);
    const TSV_BandwidthQuery query = camera.BandwidthQueryGet();
    EXPECT_EQ(query.resolution, R320);
    // 3,330,000 in 100-ns units is one picture every 333 ms.
    EXPECT_EQ(query.captureInterval, 3330000);
    EXPECT_FALSE(query.resolutionChanging);
    // No rate is as slow as one frame in 333 ms: the camera keeps 320 x 240 at the fastest that fits.
    const TSV_BandwidthEntry *entry = list.FindBest(5000000);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->resolution, R320);
    EXPECT_EQ(entry->frameDuration, 333333);
}
