/*
 * Tests TBalloonHintArming, which decides when a balloon hint appears. A first Request at a
 * pointer position arms it, and a later Request at the same position, once ReshowTimeout has
 * passed, shows the balloon. ReaskDelay tells a timer how long to wait, with -1 meaning there is
 * nothing to ask. MouseMove reports whether a shown balloon must hide.
 */
#include "Source/Controls/BalloonHintsArming.h"

#include <gtest/gtest.h>

namespace {

const QPoint Rest(200, 150);
const QPoint Moved(203, 150);

} // namespace

TEST(TBalloonHintArming, ShowsAtTheSecondRequestWhileThePointerRests)
{
    TBalloonHintArming arming;
    EXPECT_EQ(arming.ReaskDelay(Rest, 0), -1);
    EXPECT_EQ(arming.Request(Rest, 1000), TBalloonHintArming::rrArmed);

    // The timer asks again once ReshowTimeout has passed; a wake-up before that waits the rest.
    struct Case
    {
        qint64 tick;
        QPoint pointer;
        qint64 delay;
    };
    // Armed at 1000, the wait is 100 at 1000 and 40 at 1060, so the timeout is 100. From 1100 on
    // the wait is 0, and at another position it is -1.
    const Case cases[] = {{1000, Rest, 100}, {1060, Rest, 40}, {1100, Rest, 0}, {1450, Rest, 0}, {1100, Moved, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tick);
        EXPECT_EQ(arming.ReaskDelay(c.pointer, c.tick), c.delay);
    }

    EXPECT_EQ(arming.Request(Rest, 1100), TBalloonHintArming::rrShow);
    // Shown and disarmed: nothing more to ask while the pointer rests.
    EXPECT_EQ(arming.ReaskDelay(Rest, 1200), -1);
}

TEST(TBalloonHintArming, APointerThatMovedArmsAgainAtItsNewPosition)
{
    TBalloonHintArming arming;
    EXPECT_EQ(arming.Request(Rest, 0), TBalloonHintArming::rrArmed);
    EXPECT_EQ(arming.ReaskDelay(Moved, 100), -1);
    // Arming again at the new position restarts the timing from that tick: armed at 800, the wait
    // at 850 is 50, and 900 shows.
    EXPECT_EQ(arming.Request(Moved, 800), TBalloonHintArming::rrArmed);
    EXPECT_EQ(arming.ReaskDelay(Moved, 850), 50);
    EXPECT_EQ(arming.Request(Moved, 900), TBalloonHintArming::rrShow);
}

TEST(TBalloonHintArming, TheFirstMoveAwayHidesTheBalloonAndEndsTheWatch)
{
    TBalloonHintArming arming;
    EXPECT_FALSE(arming.MouseMove(Moved)) << "nothing shown, nothing watched";

    arming.Request(Rest, 0);
    EXPECT_FALSE(arming.MouseMove(Moved)) << "armed only";
    arming.Request(Moved, 700);
    ASSERT_EQ(arming.Request(Moved, 800), TBalloonHintArming::rrShow);

    // Only a move to another position hides the balloon, and it does so once.
    EXPECT_FALSE(arming.MouseMove(Moved)) << "a move event at the balloon's own position";
    EXPECT_TRUE(arming.MouseMove(Rest));
    EXPECT_FALSE(arming.MouseMove(Moved)) << "the watch has ended";
}

TEST(TBalloonHintArming, AfterAShowTheNextRequestArmsAgain)
{
    TBalloonHintArming arming;
    arming.Request(Rest, 0);
    ASSERT_EQ(arming.Request(Rest, 100), TBalloonHintArming::rrShow);
    EXPECT_EQ(arming.Request(Rest, 5000), TBalloonHintArming::rrArmed);
    // Still watched while armed for the next balloon: a move away ends the shown one.
    EXPECT_TRUE(arming.MouseMove(Moved));
    EXPECT_EQ(arming.ReaskDelay(Rest, 5100), 0);
}
