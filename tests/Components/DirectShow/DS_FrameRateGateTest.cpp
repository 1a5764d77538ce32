#include "Components/DirectShow/DS_FrameRateGate.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr std::int64_t Second = 1000000000;
constexpr std::int64_t Millisecond = 1000000;

// Frames passed in three seconds of a stream at that rate, stamps truncated to nanoseconds.
int PassedInThreeSeconds(TDS_FrameRateGate &gate, int framesPerSecond)
{
    int passed = 0;
    for (int i = 0; i < 3 * framesPerSecond; ++i)
        passed += gate.Pass(std::int64_t(i) * Second / framesPerSecond) ? 1 : 0;
    return passed;
}

} // namespace

TEST(DS_FrameRateGate, PassesAtMostFifteenFramesASecondOfAnyStream)
{
    const struct
    {
        int framesPerSecond;
        int passed;
    } cases[] = {
        {60, 45}, {30, 45}, {25, 45}, {15, 45}, {10, 30}, {5, 15}, {1, 3},
    };
    for (const auto &c : cases) {
        TDS_FrameRateGate gate(Second / 15, 2 * Millisecond);
        EXPECT_EQ(PassedInThreeSeconds(gate, c.framesPerSecond), c.passed) << c.framesPerSecond << " fps";
    }
}

TEST(DS_FrameRateGate, FramesWithoutStampsAndRestartedStreamsPass)
{
    TDS_FrameRateGate gate(Second / 15, 2 * Millisecond);
    EXPECT_TRUE(gate.Pass(10 * Second));
    EXPECT_FALSE(gate.Pass(10 * Second + 33 * Millisecond));
    EXPECT_TRUE(gate.Pass(-1));
    // Stamps that go back to the start of a new stream.
    EXPECT_TRUE(gate.Pass(0));
    EXPECT_FALSE(gate.Pass(33 * Millisecond));
    EXPECT_TRUE(gate.Pass(67 * Millisecond));
    gate.Reset();
    EXPECT_TRUE(gate.Pass(68 * Millisecond));
}
