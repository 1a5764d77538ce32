/*
 * Tests the pure rules behind the extended track bar. They cover which values get labels and their
 * text, where a label is centred and starts, which inner labels are dropped so none overlap, the
 * highlighted segment for a value, the highlight band, and when change and delayed-position events
 * are due. BarMake builds a scale and channel from a range and a tick spacing, so the expected
 * pixels can be worked out by hand.
 */
#include "Source/Controls/ExTrackBarRules.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A bar whose thumb is 15 pixels long and whose ticks lie `step` pixels apart, the first on pixel 7
// (the thumb's centre at the minimum); the channel runs from 0 to the thumb's far end at the maximum.
struct TBar
{
    TTrackBarScale scale;
    TTrackBarChannel channel;
};

// For example, -10 to 10 with step 14 gives a span of 280: ticks run from pixel 7 over 280 pixels,
// and the channel runs from 0 to 295.
TBar BarMake(int minimum, int maximum, int step)
{
    const int span = (maximum - minimum) * step;
    return {{minimum, maximum, 7, span, false}, {0, span + 15, 15}};
}

struct TExpectedLabel
{
    int value;
    const char *text;
    TTrackBarLabelKind kind;
};

} // namespace

// The second setting switches the end labels on and off. Inner labels come first in value order,
// followed by the low and high end labels. The minimum and maximum only ever appear as end labels.
TEST(ExTrackBarRules, LabelSetAndPlacesAlongTheBar)
{
    struct Case
    {
        const char *name;
        int minimum, maximum;
        TTrackBarLabelSettings settings;
        std::vector<TExpectedLabel> labels;
    };
    const Case cases[] = {
        {"-10 to 10 every 5: inner labels under their ticks, the ends at the ends",
         -10,
         10,
         {5, true, 1, foMul, {}},
         {{-5, "-5", tlkInner}, {0, "0", tlkInner}, {5, "5", tlkInner}, {-10, "-10", tlkLow}, {10, "10", tlkHigh}}},
        {"without first and last",
         -10,
         10,
         {5, false, 1, foMul, {}},
         {{-5, "-5", tlkInner}, {0, "0", tlkInner}, {5, "5", tlkInner}}},
        {"the minimum and maximum are never inner labels, even when divisible",
         0,
         10,
         {5, true, 1, foMul, {}},
         {{5, "5", tlkInner}, {0, "0", tlkLow}, {10, "10", tlkHigh}}},
        {"factor and suffix on every label",
         1,
         4,
         {2, true, 60, foMul, QStringLiteral(" s")},
         {{2, "120 s", tlkInner}, {1, "60 s", tlkLow}, {4, "240 s", tlkHigh}}},
        {"an interval below 1 labels every value", 0, 3, {0, true, 1, foMul, {}},
         {{1, "1", tlkInner}, {2, "2", tlkInner}, {0, "0", tlkLow}, {3, "3", tlkHigh}}},
        {"a bar without a range has its end labels only", 4, 4, {1, true, 1, foMul, {}},
         {{4, "4", tlkLow}, {4, "4", tlkHigh}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // With step 14, value v centres at 7 + (v - minimum) * 14; for example, 0 on -10 to 10
        // lands on 147.
        const TBar bar = BarMake(c.minimum, c.maximum, 14);
        const QList<TTrackBarLabel> labels = TrackBarLabelsGet(bar.scale, bar.channel, c.settings);
        ASSERT_EQ(labels.size(), qsizetype(c.labels.size()));
        for (qsizetype i = 0; i < labels.size(); ++i) {
            const TExpectedLabel &expected = c.labels[std::size_t(i)];
            SCOPED_TRACE(expected.text);
            EXPECT_EQ(labels[i].value, expected.value);
            EXPECT_EQ(labels[i].text, QString::fromUtf8(expected.text));
            EXPECT_EQ(labels[i].kind, expected.kind);
            // Every label is centred on its value's tick mark, the ends as well: the channel's ends
            // lie half a thumb beyond them.
            EXPECT_EQ(labels[i].centre, 7 + (expected.value - c.minimum) * 14);
        }
    }
}

// Values -5, 0 and 5 lie 5, 10 and 15 values above the minimum -10, so they sit on inner tick
// marks 4, 9 and 14.
TEST(ExTrackBarRules, InnerLabelsSitOnTheInnerTickMarks)
{
    const TBar bar = BarMake(-10, 10, 9);
    const QList<TTrackBarLabel> labels = TrackBarLabelsGet(bar.scale, bar.channel, {5, false, 1, foMul, {}});
    ASSERT_EQ(labels.size(), 3);
    // Inner tick marks count from 0 at the value after the minimum.
    EXPECT_EQ(labels[0].centre, bar.scale.TickMark(4));
    EXPECT_EQ(labels[1].centre, bar.scale.TickMark(9));
    EXPECT_EQ(labels[2].centre, bar.scale.TickMark(14));
}

// Exact halves go to the even neighbour: 1.5 and 2.5 both give 2, 3.5 gives 4, and -4.5 gives -4.
// Other fractions round to the nearest. 2147483647 * 2 = 4294967294 must come out whole, so the
// product cannot be held in a 32-bit int.
TEST(ExTrackBarRules, LabelTextRoundsHalvesToEven)
{
    struct Case
    {
        int value, factor;
        TLabelsFactorOperation operation;
        const char *suffix;
        const char *text;
    };
    const Case cases[] = {
        {6, 4, foDiv, "", "2"},   // 1.5
        {10, 4, foDiv, "", "2"},  // 2.5
        {14, 4, foDiv, "", "4"},  // 3.5
        {-6, 4, foDiv, "", "-2"}, // -1.5
        {7, 4, foDiv, "", "2"},   // 1.75
        {5, 4, foDiv, "", "1"},   // 1.25
        {9, -2, foDiv, "", "-4"}, // -4.5
        {3, 5, foMul, " s", "15 s"},
        {-10, 2, foMul, "", "-20"},
        {2147483647, 2, foMul, "", "4294967294"},
        {0, 1, foMul, "%", "0%"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << (c.operation == foMul ? " * " : " / ") << c.factor);
        EXPECT_EQ(TrackBarLabelText(c.value, c.factor, c.operation, QString::fromUtf8(c.suffix)),
                  QString::fromUtf8(c.text));
    }
}

// A label starts at its centre less half its size, so 50 - 11 / 2 gives 45, and inner labels may
// start off the control. A low label starts no earlier than pixel 1, so 7 - 10 = -3 becomes 1. A
// high label starts no later than extent - size - 1, so 190 - 10 = 180 becomes 179.
TEST(ExTrackBarRules, EndLabelsStayInsideTheControl)
{
    struct Case
    {
        const char *name;
        TTrackBarLabelKind kind;
        int centre, size, extent, start;
    };
    const Case cases[] = {
        {"inner label centred", tlkInner, 50, 11, 200, 45},
        {"inner label may leave the control", tlkInner, 2, 11, 200, -3},
        {"low end label starting before pixel 1 starts there", tlkLow, 7, 20, 200, 1},
        {"low end label that fits is centred", tlkLow, 30, 20, 200, 20},
        {"high end label reaching the right edge ends one pixel inside", tlkHigh, 192, 20, 200, 179},
        {"high end label ending two pixels inside stays", tlkHigh, 188, 20, 200, 178},
        {"high end label ending on the last pixel moves one pixel left", tlkHigh, 190, 20, 200, 179},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TTrackBarLabel label;
        label.centre = c.centre;
        label.kind = c.kind;
        EXPECT_EQ(TrackBarLabelStart(label, c.size, c.extent), c.start);
    }
}

// Starts are worked out as in the end-label test, then an inner label is dropped if fewer than 3
// pixels separate it from the label before it or from the end labels. In the minutes case, 55
// spans 184 to 196, and the 59 label is pulled back to start at 187. In the last case, 4 ends at
// 16 and 8 starts at 19, exactly 3 apart, so both stay.
TEST(ExTrackBarRules, InnerLabelsThatWouldRunIntoAnotherAreLeftOut)
{
    // Six pixels a character, labels three pixels apart at least, on a control 200 pixels long.
    const auto size = [](const QString &text) { return int(text.size()) * 6; };
    struct Case
    {
        const char *name;
        QList<TTrackBarLabel> labels;
        QList<QPair<int, int>> drawn; // value, first pixel
    };
    const Case cases[] = {
        {"minutes: 55 would touch the end label 59",
         {{5, "5", 20, tlkInner}, {10, "10", 35, tlkInner}, {55, "55", 190, tlkInner}, {0, "0", 5, tlkLow},
          {59, "59", 196, tlkHigh}},
         {{5, 17}, {10, 29}, {0, 2}, {59, 187}}},
        {"frames: 169 would run into 175",
         {{165, "165", 150, tlkInner}, {169, "169", 176, tlkInner}, {1, "1", 7, tlkLow}, {175, "175", 192, tlkHigh}},
         {{165, 141}, {1, 4}, {175, 181}}},
        {"a low end label keeps its neighbour off too",
         {{2, "2", 9, tlkInner}, {4, "4", 26, tlkInner}, {0, "100", 7, tlkLow}, {9, "9", 190, tlkHigh}},
         {{4, 23}, {0, 1}, {9, 187}}},
        {"inner labels too close to the one before",
         {{4, "4", 10, tlkInner}, {8, "8", 16, tlkInner}, {12, "12", 30, tlkInner}},
         {{4, 7}, {12, 24}}},
        {"exactly the gap apart: all stay",
         {{4, "4", 13, tlkInner}, {8, "8", 22, tlkInner}, {0, "0", 1, tlkLow}, {99, "99", 195, tlkHigh}},
         {{4, 10}, {8, 19}, {0, 1}, {99, 187}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<QPair<int, int>> drawn;
        for (const TTrackBarPlacedLabel &placed : TrackBarLabelsPlace(c.labels, size, 200, 3))
            drawn.append({placed.label.value, placed.start});
        EXPECT_EQ(drawn, c.drawn);
    }
}

// An inner value spans from its tick to the next one, the minimum starts at the channel's start,
// and maximum - 1 runs to the channel's end. The maximum takes that last segment moved on by one
// spacing: 97 + 9 = 106 to 115 + 9 = 124.
TEST(ExTrackBarRules, HighlightedSegmentsFollowTheTickMarks)
{
    // 0..10, ticks 10 pixels apart from pixel 7: tick mark n (value n + 1) is on 17 + 10 n; the
    // channel runs from 0 to 115.
    const TBar bar = BarMake(0, 10, 10);
    struct Case
    {
        const char *name;
        int value;
        std::optional<TPixelRange> segment;
    };
    const Case cases[] = {
        {"minimum: channel start to the first tick mark", 0, TPixelRange{0, 17}},
        {"inner value: its tick to the next", 4, TPixelRange{47, 57}},
        {"first inner value", 1, TPixelRange{17, 27}},
        {"maximum - 1: its tick to the channel end", 9, TPixelRange{97, 115}},
        // The spacing is (97 - 17) / 9 inner tick marks = 8.9, rounded to 9.
        {"maximum: that segment one tick spacing on", 10, TPixelRange{106, 124}},
        {"below the range", -1, std::nullopt},
        {"above the range", 11, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TrackBarSegmentGet(bar.scale, bar.channel, c.value), c.segment);
    }

    // The same pixels result for a range moved to -10: -6 is four values above the minimum, like 4
    // above, and 9 is maximum - 1, ending at the channel end of 200 + 15.
    const TBar shifted = BarMake(-10, 10, 10);
    EXPECT_EQ(TrackBarSegmentGet(shifted.scale, shifted.channel, -10), (TPixelRange{0, 17}));
    EXPECT_EQ(TrackBarSegmentGet(shifted.scale, shifted.channel, -6), (TPixelRange{47, 57}));
    EXPECT_EQ(TrackBarSegmentGet(shifted.scale, shifted.channel, 9), (TPixelRange{197, 215}));
    // A bar whose minimum equals its maximum has no segment for any value.
    const TBar flat = BarMake(3, 3, 10);
    EXPECT_EQ(TrackBarSegmentGet(flat.scale, flat.channel, 3), std::nullopt);
}

// Unlowered, the band keeps 4 pixels clear at the top and bottom of the 15-pixel channel at y 10.
// Lowered, it starts at y 19 and reaches the channel's bottom edge at 25.
TEST(ExTrackBarRules, HighlightBandLiesInsideTheChannelOrLowered)
{
    const QRect channel(0, 10, 100, 15);
    EXPECT_EQ(TrackBarHighlightBand(channel, false), QRect(0, 14, 100, 7));
    EXPECT_EQ(TrackBarHighlightBand(channel, true), QRect(0, 19, 100, 6));
}

// A change is due only when the position differs from the last one seen, and the rule starts at
// the position it is given, so 0 at first is not due. A delay only starts when enabled; while
// disabled, the delayed position stays 0. Each enabled start records its position, so the latest
// one wins.
TEST(ExTrackBarRules, ChangeOnlyForANewPositionAndDelayOnlyWhenEnabled)
{
    TTrackBarEventRule rule(0);
    EXPECT_FALSE(rule.ChangeDue(0));
    EXPECT_TRUE(rule.ChangeDue(3));
    EXPECT_FALSE(rule.ChangeDue(3));
    EXPECT_TRUE(rule.ChangeDue(0));

    EXPECT_FALSE(rule.DelayStart(false, 7));
    EXPECT_EQ(rule.DelayedPosition(), 0);
    EXPECT_TRUE(rule.DelayStart(true, 7));
    EXPECT_TRUE(rule.DelayStart(true, 8));
    EXPECT_EQ(rule.DelayedPosition(), 8);
}
