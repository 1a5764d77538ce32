/*
 * Checks that ProgressBarMarqueeSet returns true only when the busy state really changes: turning
 * busy collapses the range to 0..0, and turning idle brings back the earlier maximum. A null bar
 * gives false.
 */
#include "xuLib/GUI/Common/ComCtrlsExt.h"

#include <QProgressBar>

#include <gtest/gtest.h>

TEST(ComCtrlsExt, ProgressBarMarqueeSetSwitchesOnlyOnChange)
{
    QProgressBar bar;
    bar.setRange(0, 250);
    EXPECT_FALSE(ProgressBarMarqueeSet(&bar, false, 30));
    EXPECT_TRUE(ProgressBarMarqueeSet(&bar, true, 30));
    EXPECT_EQ(bar.maximum(), 0);
    EXPECT_FALSE(ProgressBarMarqueeSet(&bar, true, 30));
    EXPECT_TRUE(ProgressBarMarqueeSet(&bar, false, 30));
    EXPECT_EQ(bar.minimum(), 0);
    EXPECT_EQ(bar.maximum(), 250);
    EXPECT_FALSE(ProgressBarMarqueeSet(&bar, false, 30));
}

TEST(ComCtrlsExt, ProgressBarMarqueeSetOfABarMadeBusyElsewhere)
{
    QProgressBar bar;
    bar.setRange(0, 0);
    EXPECT_FALSE(ProgressBarMarqueeSet(&bar, true, 30));
    EXPECT_TRUE(ProgressBarMarqueeSet(&bar, false, 30));
    // The bar was already busy before the first call, so no earlier maximum was kept and the test
    // expects 100.
    EXPECT_EQ(bar.maximum(), 100);
    EXPECT_FALSE(ProgressBarMarqueeSet(nullptr, true, 30));
}
