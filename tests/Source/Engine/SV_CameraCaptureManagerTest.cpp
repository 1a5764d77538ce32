/*
 * Tests the capture managers of USB and network cameras over the fake camera. Each manager decides
 * whether its camera is capturing from the camera's active flag, its recording mode, its motion
 * and its time table of blocked hours; the table reads the time from a clock the test moves.
 * Update, CapturingSet, TimeTableCheck and table changes switch capturing, and the events they
 * fire are checked to run while the camera's lock is held. The last tests load a stored table and
 * timer settings, and check the network manager's extra rule that capturing needs a picture.
 */
#include "Source/Engine/SV_CameraCaptureManager.h"

#include "tests/Source/Engine/FakeCaptureCamera.h"

#include <gtest/gtest.h>

namespace {

// Wednesday 2024-01-10 (day 4 of the week that starts on Sunday) at the given time.
QDateTime wednesday(int hour, int minute = 30)
{
    return QDateTime(QDate(2024, 1, 10), QTime(hour, minute));
}
// Days count from Sunday as 1, and the stored table holds 24 characters per day, so Wednesday
// 10:00 is at (4 - 1) * 24 + 10 = 82.
constexpr int Wednesday = 4;
constexpr int BlockedHour = 10;

// The events a manager fires, with the camera's lock depth seen by each.
struct ManagerEvents
{
    QList<bool> capturing;
    QList<bool> blocked;
    // Stays true only if the camera's lock depth was above zero in every event, meaning the
    // manager fires its events while holding the camera's lock.
    bool allUnderLock = true;

    void watch(TSV_CameraCaptureManagerBase &manager, FakeCaptureCamera &camera)
    {
        // Each handler also checks that the event names the watched camera as its sender.
        manager.CapturingChangedHandlerSet([this, &camera](ISV_CaptureCamera &sender, bool value) {
            EXPECT_EQ(&sender, &camera);
            allUnderLock = allUnderLock && camera.lockDepth > 0;
            capturing.append(value);
        });
        manager.TimeTableStateHandlerSet([this, &camera](ISV_CaptureCamera &sender, bool value) {
            EXPECT_EQ(&sender, &camera);
            allUnderLock = allUnderLock && camera.lockDepth > 0;
            blocked.append(value);
        });
    }
};

// A USB camera whose table blocks Wednesday 10:00 to 11:00, read on a clock the test moves.
class CaptureManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clock is given to the table first and set to 9:30, an hour that is not blocked, so
        // the setup itself never meets a blocked hour.
        manager.TimeTableGet().ClockSet(clock.clock());
        clock.now = wednesday(9);
        manager.TimeTableGet().OffSet(Wednesday, BlockedHour, true);
        events.watch(manager, camera);
    }

    TSV_Settings settings;
    // The camera is declared before the manager, so it is built first and outlives the manager,
    // which is given references to it and its settings.
    FakeCaptureCamera camera{settings, QStringLiteral("usb-1")};
    TSV_CameraCaptureManager manager{camera, camera.cameraSettings};
    FakeClock clock;
    ManagerEvents events;
};

} // namespace

TEST_F(CaptureManagerTest, StartInABlockedHourLeavesCapturingOff)
{
    // Start inside the blocked hour: the camera is active, yet Update leaves capturing off and
    // fires no event.
    clock.now = wednesday(BlockedHour);
    camera.active = true;
    manager.Update();
    EXPECT_FALSE(manager.CapturingGet());
    // In mode 1 the motion handler's switch-on is refused just the same.
    manager.CaptureTimerGet().ModeSet(TSV_CameraCaptureTimerBase::ModeOnMotion);
    camera.motion = true;
    manager.CapturingSet(true);
    EXPECT_FALSE(manager.CapturingGet());
    EXPECT_TRUE(events.capturing.isEmpty());
    // Switching off is always allowed.
    clock.now = wednesday(BlockedHour + 1);
    manager.CapturingSet(true);
    clock.now = wednesday(BlockedHour);
    manager.CapturingSet(false);
    EXPECT_EQ(events.capturing, (QList<bool>{true, false}));
    EXPECT_TRUE(events.allUnderLock);
}

TEST_F(CaptureManagerTest, TableChangeIsCheckedAtOnce)
{
    clock.now = wednesday(BlockedHour + 2);
    camera.active = true;
    manager.Update();
    ASSERT_TRUE(manager.CapturingGet());
    // Events from the start are dropped so that only those caused by the table changes are
    // compared.
    events.blocked.clear();

    // Blocking the current hour (12) switches capturing off at once, and the stored table shows
    // '1' at (4 - 1) * 24 + 12 = 84.
    manager.TimeTableGet().OffSet(Wednesday, BlockedHour + 2, true);
    EXPECT_FALSE(manager.CapturingGet());
    EXPECT_EQ(camera.cameraSettings.ValueRead(SV_Camera::TimeTable).at((Wednesday - 1) * 24 + BlockedHour + 2), u'1');
    manager.TimeTableGet().OffSet(Wednesday, BlockedHour + 2, false);
    EXPECT_TRUE(manager.CapturingGet());
    // The first true is the Update at the start; blocking and unblocking then give false and true.
    EXPECT_EQ(events.capturing, (QList<bool>{true, false, true}));
    EXPECT_EQ(events.blocked, (QList<bool>{true, false}));
    EXPECT_TRUE(events.allUnderLock);
}

TEST_F(CaptureManagerTest, TimeTableCheckFollowsTheRules)
{
    // Each case gives the state before the check and the capturing expected after it. For example
    // {true, false, 0, ...} stays on while inactive in a free hour, and {false, true, 1, true,
    // false, true} switches on in mode 1 with motion in a free hour.
    const struct
    {
        bool capturing;
        bool active;
        int mode;
        bool motion;
        bool blocked;
        bool after;
    } cases[] = {
        {true, false, 0, false, false, true},  {true, true, 1, false, true, false}, {false, true, 0, false, false, true},
        {false, true, 0, false, true, false},  {false, true, 1, true, false, true}, {false, true, 1, false, false, false},
        {false, false, 0, false, false, false}, {false, true, 1, true, true, false}, {false, false, 1, true, false, false},
    };
    for (const auto &c : cases) {
        // Every case builds a new camera and manager over the shared store under one identifier,
        // and its table is set again in the case.
        FakeCaptureCamera tableCamera(settings, QStringLiteral("usb-rules"));
        TSV_CameraCaptureManager rules(tableCamera, tableCamera.cameraSettings);
        rules.TimeTableGet().ClockSet(clock.clock());
        // Capturing is set at 9:30, before the hour is blocked, so CapturingSet is not refused.
        clock.now = wednesday(BlockedHour - 1);
        rules.CaptureTimerGet().ModeSet(c.mode);
        rules.CapturingSet(c.capturing);
        rules.TimeTableGet().OffSet(Wednesday, BlockedHour, true);
        tableCamera.active = c.active;
        tableCamera.motion = c.motion;
        clock.now = wednesday(c.blocked ? BlockedHour : BlockedHour + 1);
        // blockedSeen starts at the opposite of the expected state, so the check below passes only
        // if the handler fires during the check, with the right value.
        bool blockedSeen = !c.blocked;
        rules.TimeTableStateHandlerSet([&](ISV_CaptureCamera &, bool blocked) { blockedSeen = blocked; });
        rules.TimeTableCheck();
        EXPECT_EQ(rules.CapturingGet(), c.after)
            << c.capturing << c.active << " mode " << c.mode << c.motion << c.blocked;
        EXPECT_EQ(blockedSeen, c.blocked);
    }
}

TEST_F(CaptureManagerTest, UpdateFollowsTheActiveFlagAndTheRecordingMode)
{
    // Update in mode 0 follows the active flag and clears the email snapshot buffer once when it
    // switches on. In mode 1 it switches the motion detector on instead and does not capture. In
    // every case it updates the email alert detector exactly once.
    const struct
    {
        bool active;
        int mode;
        bool capturing;
        bool detector;
        int bufferClears;
    } cases[] = {
        {true, 0, true, false, 1},
        {false, 0, false, false, 0},
        {true, 1, false, true, 0},
        {false, 1, false, false, 0},
    };
    for (const auto &c : cases) {
        FakeCaptureCamera tableCamera(settings, QStringLiteral("usb-update"));
        TSV_CameraCaptureManager updated(tableCamera, tableCamera.cameraSettings);
        updated.TimeTableGet().ClockSet(clock.clock());
        updated.CaptureTimerGet().ModeSet(c.mode);
        tableCamera.active = c.active;
        tableCamera.bufferClears = 0;
        tableCamera.emailAlertDetectorUpdates = 0;
        updated.Update();
        EXPECT_EQ(updated.CapturingGet(), c.capturing) << c.active << " mode " << c.mode;
        EXPECT_EQ(tableCamera.detectorEnabled, c.detector) << c.active << " mode " << c.mode;
        EXPECT_EQ(tableCamera.bufferClears, c.bufferClears) << c.active << " mode " << c.mode;
        EXPECT_EQ(tableCamera.emailAlertDetectorUpdates, 1);
    }
}

TEST_F(CaptureManagerTest, LoadTakesTheStoredTableThenTheTimers)
{
    FakeCaptureCamera stored(settings, QStringLiteral("usb-stored"));
    // An all-free table of 7 * 24 = 168 characters, with Wednesday 7:00 blocked at index 3 * 24 +
    // 7 = 79.
    QString table(168, u'0');
    table[(Wednesday - 1) * 24 + 7] = u'1';
    stored.cameraSettings.ValueWrite(SV_Camera::TimeTable, table);
    stored.cameraSettings.ValueWrite(SV_Camera::Mode, QStringLiteral("1"));
    stored.cameraSettings.ValueWrite(SV_Camera::MD_Interval, QStringLiteral("125"));
    stored.cameraSettings.ValueWrite(SV_Camera::Interval_U, QStringLiteral("30000"));
    TSV_CameraCaptureManager loaded(stored, stored.cameraSettings);
    // With mode 1 stored, the recording period is the motion interval (125); the upload timer
    // takes its period from Interval_U.
    loaded.Load();
    EXPECT_EQ(loaded.TimeTableGet().Data(), table);
    EXPECT_EQ(loaded.CaptureTimerGet().Mode(), 1);
    EXPECT_EQ(loaded.CaptureTimerGet().Timer().Period(), 125);
    EXPECT_EQ(loaded.UploadTimerGet().Timer().Period(), 30000);
}

TEST(TSV_IPCameraCaptureManager, CapturingAsksForThePictureAndAMissingPictureStillSwitchesOff)
{
    TSV_Settings settings;
    FakeCaptureCamera camera(settings, QStringLiteral("net-1"), SV_Camera::TypeNetwork);
    // The network manager is checked on its own, with its own clock and events.
    TSV_IPCameraCaptureManager manager(camera, camera.cameraSettings);
    FakeClock clock;
    clock.now = wednesday(BlockedHour - 1);
    manager.TimeTableGet().ClockSet(clock.clock());
    manager.TimeTableGet().OffSet(Wednesday, BlockedHour, true);
    ManagerEvents events;
    events.watch(manager, camera);

    camera.active = true;
    camera.motion = true;
    manager.Update();
    EXPECT_TRUE(manager.CapturingGet());
    // The camera reports motion, yet the manager's motion flag stays false.
    EXPECT_FALSE(manager.MotionDetectedGet());
    bool picture = false;
    // Installing a handler that refuses the picture turns capturing off at once, without another
    // Update.
    manager.CanCaptureHandlerSet([&](ISV_CaptureCamera &) { return picture; });
    EXPECT_FALSE(manager.CapturingGet());

    // The hour becomes blocked while the picture is missing: capturing goes off and stays off when
    // the picture comes back.
    clock.now = wednesday(BlockedHour);
    // The block is found while capturing is already off for the missing picture; capturing does
    // not come back with the picture, and exactly one blocked event (true) is fired.
    manager.TimeTableCheck();
    picture = true;
    EXPECT_FALSE(manager.CapturingGet());
    EXPECT_EQ(events.blocked, QList<bool>{true});

    // Mode 1 gives no capturing: network cameras do not record on motion.
    clock.now = wednesday(BlockedHour + 1);
    manager.CaptureTimerGet().ModeSet(TSV_CameraCaptureTimerBase::ModeOnMotion);
    // In mode 1, Update and the table check leave capturing off; back in mode 0 one Update
    // switches it on.
    manager.Update();
    manager.TimeTableCheck();
    EXPECT_FALSE(manager.CapturingGet());
    manager.CaptureTimerGet().ModeSet(TSV_CameraCaptureTimerBase::ModeContinuous);
    manager.Update();
    EXPECT_TRUE(manager.CapturingGet());
}
