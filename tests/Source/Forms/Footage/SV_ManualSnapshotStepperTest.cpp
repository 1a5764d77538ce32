/*
 * Checks the manual snapshot stepper against a small footage tree. It covers how long a step of
 * each unit is, which stored frame a step lands on, and the ask-and-answer loop that runs while
 * target minutes are empty. It also covers when stepping reports the end of footage. Each test
 * builds a `Footage` fixture, sets a stepper's position, calls `Step` or `Answer`, and then reads
 * `File`, `Target` or `Position`.
 */
#include "Source/Forms/Footage/SV_ManualSnapshotStepper.h"

#include "Source/Footage/SV_Catalogue.h"
#include "tests/support/FootageTree.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

namespace {

using TStepper = TSV_ManualSnapshotStepper;

// Gives the stepper positions in the same `TDateTime` encoding that its `Target` and `Position`
// results are compared in.
TDateTime Time(const QDateTime &time)
{
    return DateTimeEncode(time.date(), time.time());
}

// All footage lies on one day, so each case needs only a clock time.
QDateTime At(int hour, int minute, int second)
{
    return FootageTree::at(2024, 3, 5, hour, minute, second);
}

// Camera 1 has two frames in 10:00, none in 10:01 and 10:02 (where camera 2 has one), and one in
// 10:03; camera 1 also has one on the hour before.
struct Footage
{
    FootageTree tree{TestEnvironment::newFolder(QStringLiteral("footage"))};
    TSV_Catalogue catalogue{nullptr};

    Footage()
    {
        // The catalogue is rooted at the tree's folder. Camera 1 then gets four frames and camera
        // 2 gets two, as the comment above lays out.
        catalogue.RootSet(tree.root());
        for (const QDateTime &time : {At(9, 3, 0), At(10, 0, 5), At(10, 0, 20), At(10, 3, 10)})
            tree.add(1, time);
        tree.add(2, At(10, 1, 30));
        tree.add(2, At(10, 2, 30));
    }

    // Only camera 1's paths are needed, because every stepper checked with `Path` is opened for
    // camera "001".
    QString Path(const QDateTime &time) const { return tree.pathOf(1, time); }
};

} // namespace

// Values of 0 and -4 both give a 60000 ms minute, and stepping back negates the length. A frame
// step yields 0 whatever its value, so frames are found by order rather than by a time offset.
TEST(TSV_ManualSnapshotStepper, StepsOfEachUnitWithValuesBelowOneCountingAsOne)
{
    struct Case {
        int unit;
        int value;
        bool forward;
        qint64 milliseconds;
    } cases[] = {
        {niiuFrame, 5, true, 0},
        {niiuMinute, 1, true, 60000},
        {niiuMinute, 0, true, 60000},
        {niiuMinute, -4, true, 60000},
        {niiuMinute, 3, false, -180000},
        {niiuHour, 2, true, 7200000},
        {niiuDay, 1, true, 86400000},
        {niiuDay, 0, false, -86400000},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TStepper::StepGet(c.unit, c.value, c.forward), c.milliseconds) << c.unit << " " << c.value;
    // Unit 4 is past `niiuDay`, so `StepGet` raises an error instead of returning a length.
    EXPECT_EQ(ErrorOf([] { TStepper::StepGet(4, 1, true); }), QStringLiteral("Case expression 4 is not handled"));
    const char *names[] = {"Frame(s)", "Minute(s)", "Hour(s)", "Day(s)"};
    // `names` is indexed by unit, so this loop relies on the units running 0 to 3 from `niiuFrame`
    // to `niiuDay`.
    for (int unit = niiuFrame; unit <= niiuDay; ++unit)
        EXPECT_EQ(TStepper::UnitName(unit), QString::fromLatin1(names[unit]));
}

// From 10:00:05 a two-frame step skips 10:00:20 and lands on 10:03:10. From 10:02:59 a one-minute
// step targets minute 10:03, whose first frame, 10:03:10, comes earlier than the target second.
TEST(TSV_ManualSnapshotStepper, FindsTheFrameOfEachStep)
{
    Footage footage;
    struct Case {
        QDateTime from;
        int unit;
        int value;
        QDateTime found;
    } cases[] = {
        // One frame on: the camera's next stored frame, in this minute or any later one.
        {At(10, 0, 5), niiuFrame, 1, At(10, 0, 20)},
        {At(10, 0, 20), niiuFrame, 1, At(10, 3, 10)},
        {At(10, 0, 5), niiuFrame, 2, At(10, 3, 10)},
        {At(10, 0, 5), niiuFrame, 0, At(10, 0, 20)},
        // A time step: the first frame of the target minute.
        {At(10, 2, 59), niiuMinute, 1, At(10, 3, 10)},
        {At(9, 59, 0), niiuMinute, 1, At(10, 0, 5)},
        {At(9, 3, 40), niiuHour, 1, At(10, 3, 10)},
        {FootageTree::at(2024, 3, 4, 10, 0, 0), niiuDay, 1, At(10, 0, 5)},
    };
    for (const Case &c : cases) {
        // A new stepper per case keeps any pending question from carrying over into the next case.
        TStepper stepper(footage.catalogue, QStringLiteral("001"));
        stepper.PositionSet(Time(c.from));
        EXPECT_EQ(stepper.Step(c.unit, c.value, true), TStepper::msFound) << c.from.toString().toStdString();
        EXPECT_EQ(stepper.File(), footage.Path(c.found)) << c.from.toString().toStdString();
    }
}

// From 10:00:20 the target is 10:01:20, where camera 1 has no frame. `Step` then moves `Position`
// to the target, leaves `File` empty and waits for an answer. Answering yes goes one more minute
// to 10:02:20, which is still empty, and then to 10:03:20, whose minute holds 10:03:10.
TEST(TSV_ManualSnapshotStepper, EmptyMinutesAskAndTheAnswersGoOnOrStop)
{
    Footage footage;
    TStepper stepper(footage.catalogue, QStringLiteral("001"));
    stepper.PositionSet(Time(At(10, 0, 20)));
    EXPECT_EQ(stepper.Step(niiuMinute, 1, true), TStepper::msNotFound);
    EXPECT_EQ(stepper.Target(), Time(At(10, 1, 20)));
    EXPECT_EQ(stepper.Position(), Time(At(10, 1, 20)));
    EXPECT_TRUE(stepper.File().isEmpty());
    EXPECT_EQ(stepper.Answer(true), TStepper::msNotFound);
    EXPECT_EQ(stepper.Target(), Time(At(10, 2, 20)));
    EXPECT_EQ(stepper.Answer(true), TStepper::msFound);
    EXPECT_EQ(stepper.File(), footage.Path(At(10, 3, 10)));

    // Cancel stops; the next step goes on from the minute asked about.
    stepper.PositionSet(Time(At(10, 0, 20)));
    EXPECT_EQ(stepper.Step(niiuMinute, 1, true), TStepper::msNotFound);
    // Cancelling keeps the position at the minute asked about, 10:01:20, so the next step targets
    // 10:02:20.
    EXPECT_EQ(stepper.Answer(false), TStepper::msStopped);
    EXPECT_EQ(stepper.Position(), Time(At(10, 1, 20)));
    EXPECT_EQ(stepper.Step(niiuMinute, 1, true), TStepper::msNotFound);
    EXPECT_EQ(stepper.Target(), Time(At(10, 2, 20)));

    // The first `Answer` consumes the question left open by the step above. The second finds
    // nothing pending and raises an error.
    EXPECT_EQ(ErrorOf([&] {
                  stepper.Answer(false);
                  stepper.Answer(true);
              }),
              QStringLiteral("TSV_ManualSnapshotStepper.Answer: nothing was asked"));
}

// After camera 1's last frame at 10:03:10, even a minute or hour step reports end of footage
// rather than an empty minute. Camera 2 behaves the same from its last frame at 10:02:30.
TEST(TSV_ManualSnapshotStepper, PastTheLastFrameIsTheEndOfFootage)
{
    Footage footage;
    for (int unit : {int(niiuFrame), int(niiuMinute), int(niiuHour)}) {
        TStepper stepper(footage.catalogue, QStringLiteral("001"));
        stepper.PositionSet(Time(At(10, 3, 10)));
        EXPECT_EQ(stepper.Step(unit, 1, true), TStepper::msEndOfFootage) << unit;
    }
    TStepper other(footage.catalogue, QStringLiteral("002"));
    other.PositionSet(Time(At(10, 2, 30)));
    EXPECT_EQ(other.Step(niiuFrame, 1, true), TStepper::msEndOfFootage);
}
