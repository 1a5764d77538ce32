/*
 * Tests TfrSV_Interval, which shows a millisecond interval as a rate: a unit in cbFrameRate (item
 * data 0, 1, 2 for second, minute, hour) and a count in the frSpin_FrameRate spinner, with
 * RateCreate(unit, count) as the rate. IntervalGet turns the rate back into the unit's length
 * divided by the count, so a round trip can change the interval. The tests pin down the unit
 * chosen, the spinner limits per unit, the OnChange count, and when an interval too long for any
 * rate is kept.
 */
#include "Source/Controls/SV_Interval.h"

#include "Source/Controls/SV_Spin.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct TShown
{
    QString unit;
    QString count;
};

TShown Shown(const TfrSV_Interval &frame)
{
    return {frame.cbFrameRate->currentText(), frame.frSpin_FrameRate->edValue->text()};
}

} // namespace

TEST(TfrSV_Interval, StartsAtOneFramePerSecondWithItsUnitsAndHints)
{
    TfrSV_Interval frame;
    EXPECT_EQ(QString::fromLatin1(frame.metaObject()->className()), QStringLiteral("TfrSV_Interval"));
    EXPECT_EQ(frame.cbFrameRate->objectName(), QStringLiteral("cbFrameRate"));
    EXPECT_EQ(frame.frSpin_FrameRate->objectName(), QStringLiteral("frSpin_FrameRate"));
    EXPECT_EQ(frame.cbFrameRate->toolTip(), QStringLiteral("Frame rate type"));
    EXPECT_EQ(frame.frSpin_FrameRate->toolTip(), QStringLiteral("Frame rate value"));
    ASSERT_EQ(frame.cbFrameRate->count(), 3);
    const char *texts[] = {"frame(s) per second", "frame(s) per minute", "frame(s) per hour"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(frame.cbFrameRate->itemText(i), QString::fromLatin1(texts[i]));
        EXPECT_EQ(frame.cbFrameRate->itemData(i), QVariant(i));
    }
    // Unit 0 with count 1 is one frame per second, which IntervalGet gives as 1000 ms.
    EXPECT_EQ(frame.Rate(), RateCreate(0, 1));
    EXPECT_EQ(Shown(frame).count, QStringLiteral("1"));
    EXPECT_EQ(frame.frSpin_FrameRate->Min(), 1);
    EXPECT_EQ(frame.frSpin_FrameRate->Max(), 30);
    EXPECT_EQ(frame.IntervalGet(), 1000);
}

TEST(TfrSV_Interval, IntervalShowsAsAFrameRate)
{
    struct Case
    {
        const char *name;
        qint64 interval;
        const char *unit;
        const char *count;
        int max;
        qint64 back;
    };
    // Worked: 90000 ms is under one per minute, so it shows per hour as 3600000 / 90000 = 40; 400
    // ms shows 1000 / 400 = 2 per second, which gives back 500; 0 ms takes the maximum 30 per
    // second, giving 1000 / 30 = 33.
    const Case cases[] = {
        {"333 ms", 333, "frame(s) per second", "3", 30, 333},
        {"a minute", 60000, "frame(s) per minute", "1", 59, 60000},
        {"90 s", 90000, "frame(s) per hour", "40", 59, 90000},
        {"400 ms shows 2 per second and gives back 500", 400, "frame(s) per second", "2", 30, 500},
        {"0 ms shows the fastest rate", 0, "frame(s) per second", "30", 30, 33},
        // Longer than an hour: the longest rate shows, and the interval is kept.
        {"two hours", 7200000, "frame(s) per hour", "1", 59, 7200000},
        {"an hour", 3600000, "frame(s) per hour", "1", 59, 3600000},
    };
    int changes = 0;
    TfrSV_Interval frame;
    frame.OnChange = [&](TfrSV_Interval *sender) {
        EXPECT_EQ(sender, &frame);
        ++changes;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Reset per case: each IntervalSet must fire OnChange exactly once, even when the unit
        // shown stays the same, as for two hours followed by one hour.
        changes = 0;
        frame.IntervalSet(c.interval);
        EXPECT_EQ(Shown(frame).unit, QString::fromLatin1(c.unit));
        EXPECT_EQ(Shown(frame).count, QString::fromLatin1(c.count));
        EXPECT_EQ(frame.frSpin_FrameRate->Max(), c.max);
        EXPECT_EQ(frame.frSpin_FrameRate->Min(), 1);
        EXPECT_EQ(frame.IntervalGet(), c.back);
        EXPECT_EQ(changes, 1);
    }
}

TEST(TfrSV_Interval, KeptLongIntervalLastsUntilTheUserChangesTheRate)
{
    TfrSV_Interval frame;
    frame.IntervalSet(7200000);
    // Choosing the unit shown again is no change of the rate.
    frame.cbFrameRate->setFocus();
    // Key_End picks the last unit, per hour, which is already shown for 7200000 ms.
    QTest::keyClick(frame.cbFrameRate, Qt::Key_End);
    EXPECT_EQ(frame.IntervalGet(), 7200000);

    // Moving to per minute keeps count 1, so the kept interval gives way to 60000 ms.
    QTest::keyClick(frame.cbFrameRate, Qt::Key_Up);
    EXPECT_EQ(Shown(frame).unit, QStringLiteral("frame(s) per minute"));
    EXPECT_EQ(frame.IntervalGet(), 60000);

    // 5400000 ms is kept like the two hours above; typing count 2 makes the rate 2 per hour, and
    // 3600000 / 2 = 1800000 ms.
    frame.IntervalSet(5400000);
    EXPECT_EQ(frame.IntervalGet(), 5400000);
    frame.frSpin_FrameRate->edValue->selectAll();
    QTest::keyClicks(frame.frSpin_FrameRate->edValue, QStringLiteral("2"));
    EXPECT_EQ(frame.Rate(), RateCreate(2, 2));
    EXPECT_EQ(frame.IntervalGet(), 1800000);

    frame.IntervalSet(5400000);
    // RateSet also ends a kept interval: 5 per second gives 1000 / 5 = 200 ms.
    frame.RateSet(RateCreate(0, 5));
    EXPECT_EQ(frame.IntervalGet(), 200);
}

TEST(TfrSV_Interval, SwitchingTheUnitClampsTheCountToItsLimits)
{
    int changes = 0;
    TfrSV_Interval frame;
    frame.OnChange = [&](TfrSV_Interval *) { ++changes; };
    frame.cbFrameRate->setFocus();

    frame.RateSet(RateCreate(0, 30));
    changes = 0;
    // 30 is within the hour's limit of 59, so switching to per hour keeps the count and reports a
    // single change.
    QTest::keyClick(frame.cbFrameRate, Qt::Key_End);
    EXPECT_EQ(frame.Rate(), RateCreate(2, 30));
    EXPECT_EQ(Shown(frame).count, QStringLiteral("30"));
    EXPECT_EQ(frame.frSpin_FrameRate->Max(), 59);
    EXPECT_EQ(changes, 1);

    frame.frSpin_FrameRate->edValue->selectAll();
    QTest::keyClicks(frame.frSpin_FrameRate->edValue, QStringLiteral("45"));
    EXPECT_EQ(frame.Rate(), RateCreate(2, 45));
    changes = 0;
    // Back at per second, 45 is over the limit of 30 and is clamped; the unit switch and the clamp
    // together report one change, and 1000 / 30 = 33 ms.
    QTest::keyClick(frame.cbFrameRate, Qt::Key_Home);
    EXPECT_EQ(frame.Rate(), RateCreate(0, 30));
    EXPECT_EQ(Shown(frame).unit, QStringLiteral("frame(s) per second"));
    EXPECT_EQ(Shown(frame).count, QStringLiteral("30"));
    EXPECT_EQ(frame.frSpin_FrameRate->Max(), 30);
    EXPECT_EQ(frame.IntervalGet(), 33);
    EXPECT_EQ(changes, 1);

    // The spinner's limits follow the unit: 99 typed into a count limited to 30 goes back.
    frame.frSpin_FrameRate->edValue->setText(QStringLiteral("99"));
    EXPECT_EQ(Shown(frame).count, QStringLiteral("30"));
    EXPECT_EQ(frame.Rate(), RateCreate(0, 30));
}

TEST(TfrSV_Interval, RateSetShowsTheCountWithinItsUnit)
{
    TfrSV_Interval frame;
    // 500 exceeds the minute's limit of 59, so the spinner shows 59 while IntervalGet still works
    // from 500: 60000 / 500 = 120 ms.
    frame.RateSet(RateCreate(1, 500));
    EXPECT_EQ(Shown(frame).unit, QStringLiteral("frame(s) per minute"));
    EXPECT_EQ(Shown(frame).count, QStringLiteral("59"));
    // The rate itself is stored as given.
    EXPECT_EQ(frame.Rate(), RateCreate(1, 500));
    EXPECT_EQ(frame.IntervalGet(), 120);
}
