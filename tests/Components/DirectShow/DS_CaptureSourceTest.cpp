#include "Components/DirectShow/DS_CaptureSource.h"

#include <gtest/gtest.h>

TEST(DS_CaptureSource, FrameDurationIsHeldBetweenThirtyAndOneFrameASecond)
{
    const struct
    {
        REFERENCE_TIME measured;
        REFERENCE_TIME reported;
    } cases[] = {
        {200000, 333333},     {333332, 333333},     {333333, 333333},     {666667, 666667},
        {10000000, 10000000}, {10000001, 10000000}, {20000000, 10000000},
        // No rate at all.
        {0, 10000000},        {-1, 10000000},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FrameDurationClamp(c.measured), c.reported) << c.measured;
}
