/*
 * Checks packing an image size into one TSV_Resolution value and the range checks on each side.
 */
#include "Source/Engine/SV_CameraResolution.h"

#include "Platform/Runtime/Exception.h"

#include "tests/Source/Engine/CameraTestSupport.h"

#include <gtest/gtest.h>

TEST(SV_CameraResolution, PacksWidthLowAndHeightHigh)
{
    struct Case
    {
        std::int64_t width;
        std::int64_t height;
        TSV_Resolution packed;
        const char *text;
    };
    // Width fills the low 16 bits and height the high 16, so 320 + 240 × 65536 = 15728960, and
    // 65535 x 65535 fills all 32 bits.
    const Case cases[] = {
        {320, 240, 15728960, "320 x 240"},
        {640, 480, 31457920, "640 x 480"},
        {0, 0, 0, "0 x 0"},
        {65535, 65535, 0xFFFFFFFFu, "65535 x 65535"},
    };
    for (const Case &c : cases) {
        const TSV_Resolution packed = ResolutionPack(c.width, c.height);
        EXPECT_EQ(packed, c.packed) << c.text;
        EXPECT_EQ(ResolutionWidth(packed), c.width) << c.text;
        EXPECT_EQ(ResolutionHeight(packed), c.height) << c.text;
        EXPECT_EQ(ResolutionToStr(packed), QLatin1String(c.text));
    }
    EXPECT_EQ(SV_ResolutionDefault, ResolutionPack(320, 240));
}

TEST(SV_CameraResolution, SidesBeyondSixteenBitsRaise)
{
    // 65536 needs a seventeenth bit and -1 is below zero, so each pair raises ERangeError; reading
    // a media type of that width raises the same way.
    const std::int64_t sides[][2] = {{65536, 240}, {320, 65536}, {-1, 240}};
    for (const auto &side : sides)
        EXPECT_THROW(ResolutionPack(side[0], side[1]), ERangeError) << side[0] << "x" << side[1];
    EXPECT_THROW(ResolutionOf(VideoTypeOfWidth(65536)), ERangeError);
    EXPECT_EQ(ResolutionOf(VideoTypeOfWidth(65535)), ResolutionPack(65535, 240));
}

TEST(SV_CameraResolution, MediaTypeGivesItsHeaderSize)
{
    EXPECT_EQ(ResolutionOf(TDS_MediaType::VideoCreate(MEDIASUBTYPE_MJPG, 1280, 720, 333333)),
              ResolutionPack(1280, 720));
    // A default TDS_MediaType gives 0, which is also the packed value of 0 x 0.
    EXPECT_EQ(ResolutionOf(TDS_MediaType()), 0u);
}
