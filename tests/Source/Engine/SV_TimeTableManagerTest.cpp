/*
 * Checks the time-table managers that keep cameras in step with their weekly tables. A manager
 * arms a timer for the next full local hour. On a timer tick or a clock-change notice it walks its
 * camera list, switching capturing off inside a blocked hour and back on outside it. Every fake
 * camera reads one shared FakeClock and blocks Wednesday 10:00 to 11:00, so the tests move
 * `clock.now` and then fire OnTimer or ClockChangeNotify. The fake lists count their locks and
 * record any walk made without the lock.
 */
#include "Source/Engine/SV_TimeTableManager.h"

#include "tests/Source/Engine/FakeCaptureCamera.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Day number in the table's 1..7 week that starts on Sunday.
constexpr int Wednesday = 4;
constexpr int BlockedHour = 10;

// Minute defaults to 30, so a bare hour lands mid-hour.
QDateTime wednesday(int hour, int minute = 30, int second = 0, int ms = 0)
{
    return QDateTime(QDate(2024, 1, 10), QTime(hour, minute, second, ms));
}

// Milliseconds are kept so tests can see that arming lands exactly on .000.
QString dueText(const TSV_SystemTimeWatcher &watcher)
{
    return DateTimeToQDateTime(watcher.Timer().DueDateTime()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// A camera and its manager whose table blocks Wednesday 10:00 to 11:00 on the shared clock.
struct WatchedCamera
{
    // The network flag picks the IP-camera manager instead of the USB one.
    WatchedCamera(TSV_Settings &settings, const QString &identifier, FakeClock &clock, bool network = false)
        : camera(settings, identifier, network ? SV_Camera::TypeNetwork : SV_Camera::TypeUSB)
    {
        if (network)
            manager = std::make_unique<TSV_IPCameraCaptureManager>(camera, camera.cameraSettings);
        else
            manager = std::make_unique<TSV_CameraCaptureManager>(camera, camera.cameraSettings);
        // The clock is set before anything asks the table, so every check reads the test's time.
        manager->TimeTableGet().ClockSet(clock.clock());
        manager->TimeTableGet().OffSet(Wednesday, BlockedHour, true);
    }

    // Starts the camera in the given mode.
    void start(int mode)
    {
        // Mode and active flag are set before Update, so Update decides capturing with both in
        // place.
        manager->CaptureTimerGet().ModeSet(mode);
        camera.active = true;
        manager->Update();
    }

    FakeCaptureCamera camera;
    // Held through the base type so USB and network cameras share the same test code.
    std::unique_ptr<TSV_CameraCaptureManagerBase> manager;
};

} // namespace

TEST(TSV_TimeTableManager, ArmsForTheNextFullLocalHour)
{
    // A zone with summer time, so the last case crosses the hour that is skipped when clocks go
    // forward.
    TimeZoneSet("Europe/Berlin");
    FakeCameraList cameras;
    FakeClock clock;
    SV_IPCameras::TSV_TimeTableManager watcher(cameras);
    watcher.ClockSet(clock.clock());
    const struct
    {
        QDateTime now;
        // 10:30:15.250 and exactly 10:00 both arm for 11:00, so an instant on the hour waits for
        // the next one. 23:59:59.999 rolls over to midnight of the next day.
        const char *due;
    } cases[] = {
        {wednesday(10, 30, 15, 250), "2024-01-10 11:00:00.000"},
        {wednesday(10, 0), "2024-01-10 11:00:00.000"},
        {wednesday(23, 59, 59, 999), "2024-01-11 00:00:00.000"},
        // Clocks go forward at 2:00: the next full hour after 1:30 is 3:00.
        {QDateTime(QDate(2024, 3, 31), QTime(1, 30)), "2024-03-31 03:00:00.000"},
    };
    for (const auto &c : cases) {
        clock.now = c.now;
        watcher.TimerArm();
        EXPECT_EQ(dueText(watcher), QString::fromLatin1(c.due)) << c.due;
        EXPECT_TRUE(watcher.Timer().Active());
        EXPECT_EQ(watcher.Timer().Period(), TSV_SystemTimeWatcher::Period);
    }
}

TEST(TSV_TimeTableManager, ClockChangeRechecksEveryCameraAndRearmsForTheNewHour)
{
    TSV_Settings settings;
    FakeClock clock;
    // Starts at 9:30, an hour before the blocked one, so all three cameras capture.
    clock.now = wednesday(BlockedHour - 1);
    WatchedCamera first(settings, QStringLiteral("usb-1"), clock);
    WatchedCamera second(settings, QStringLiteral("usb-2"), clock);
    WatchedCamera network(settings, QStringLiteral("net-1"), clock, true);
    FakeCameraList usbCameras;
    usbCameras.managers = {first.manager.get(), second.manager.get()};
    FakeCameraList networkCameras;
    networkCameras.managers = {network.manager.get()};
    for (WatchedCamera *watched : {&first, &second, &network}) {
        watched->start(TSV_CameraCaptureTimerBase::ModeContinuous);
        ASSERT_TRUE(watched->manager->CapturingGet());
    }
    SV_Cameras::TSV_TimeTableManager usbWatcher(usbCameras);
    SV_IPCameras::TSV_TimeTableManager networkWatcher(networkCameras);
    usbWatcher.ClockSet(clock.clock());
    networkWatcher.ClockSet(clock.clock());

    // The clock is set forward into the blocked hour.
    clock.now = wednesday(BlockedHour, 20);
    // The notice reaches both watchers, though neither is passed to it.
    ClockChangeNotify();
    for (WatchedCamera *watched : {&first, &second, &network})
        EXPECT_FALSE(watched->manager->CapturingGet());
    // After the jump to 10:20, both watchers rearm for 11:00, the next full hour.
    EXPECT_EQ(dueText(usbWatcher), QStringLiteral("2024-01-10 11:00:00.000"));
    EXPECT_EQ(dueText(networkWatcher), QStringLiteral("2024-01-10 11:00:00.000"));

    // And back, out of it.
    clock.now = wednesday(BlockedHour - 2, 45);
    // Back at 8:45 capturing returns and the timer rearms for 9:00, earlier than before.
    ClockChangeNotify();
    for (WatchedCamera *watched : {&first, &second, &network})
        EXPECT_TRUE(watched->manager->CapturingGet());
    EXPECT_EQ(dueText(usbWatcher), QStringLiteral("2024-01-10 09:00:00.000"));
    // Every walk of the USB list took its lock.
    EXPECT_GT(usbCameras.locks, 0);
    EXPECT_FALSE(usbCameras.walkedUnlocked);
}

TEST(TSV_TimeTableManager, NextAllowedHourSwitchesCapturingOn)
{
    TSV_Settings settings;
    FakeClock clock;
    // Blocked hour, 10:30 by the default minute.
    clock.now = wednesday(BlockedHour);
    WatchedCamera continuous(settings, QStringLiteral("usb-continuous"), clock);
    WatchedCamera inMotion(settings, QStringLiteral("usb-motion"), clock);
    WatchedCamera still(settings, QStringLiteral("usb-still"), clock);
    FakeCameraList cameras;
    cameras.managers = {continuous.manager.get(), inMotion.manager.get(), still.manager.get()};
    SV_Cameras::TSV_TimeTableManager watcher(cameras);
    watcher.ClockSet(clock.clock());

    continuous.start(TSV_CameraCaptureTimerBase::ModeContinuous);
    inMotion.start(TSV_CameraCaptureTimerBase::ModeOnMotion);
    still.start(TSV_CameraCaptureTimerBase::ModeOnMotion);
    // The motion handler's switch-on is refused in the blocked hour.
    inMotion.camera.motion = true;
    // The camera shows motion, but the switch-on is refused as the hour is blocked.
    inMotion.manager->CapturingSet(true);
    for (WatchedCamera *watched : {&continuous, &inMotion, &still})
        EXPECT_FALSE(watched->manager->CapturingGet());

    // One millisecond into the first allowed hour.
    clock.now = wednesday(BlockedHour + 1, 0, 0, 1);
    watcher.OnTimer();
    EXPECT_TRUE(continuous.manager->CapturingGet());
    EXPECT_TRUE(inMotion.manager->CapturingGet());
    // The motion camera with its flag still set comes back on. The other motion camera saw no
    // motion and stays off, and the continuous one resumes.
    EXPECT_FALSE(still.manager->CapturingGet());
    // Rearmed for the following hour.
    EXPECT_EQ(dueText(watcher), QStringLiteral("2024-01-10 12:00:00.000"));
    EXPECT_FALSE(cameras.walkedUnlocked);
}
