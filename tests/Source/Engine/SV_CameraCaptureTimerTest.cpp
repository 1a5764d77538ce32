/*
 * Tests the recording and upload timers of the capture managers over the fake camera. A timer's
 * period comes from its mode and two intervals, read from the camera's store with defaults and
 * kept no faster than the camera's frames while its graph runs. Each tick, if the manager is
 * capturing, asks the camera for a snapshot under the camera's lock and puts it in a snapshot
 * queue. Ticks that lose a snapshot are counted, reported through a skip handler, and logged: the
 * first at once, the rest when the minute ends or the timer stops. Most tests check the log by
 * reading the global log file that the fixture sets up per test.
 */
#include "Source/Engine/SV_CameraCaptureTimer.h"

#include "Source/Base/SV_Logger.h"
#include "Source/Engine/SV_CameraCaptureManager.h"
#include "Source/Engine/SV_Queue.h"
#include "Source/Engine/SV_SaveFailures.h"
#include "tests/Source/Engine/FakeCaptureCamera.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>

#include <gtest/gtest.h>

namespace {

// A USB camera with its manager on a fresh store, and a snapshot queue of the given capacity.
class CaptureTimerTest : public ::testing::Test
{
protected:
    // Each test gets a fresh program folder and its own global logger, freed in TearDown, so log
    // lines from one test never reach another.
    void SetUp() override
    {
        LogProgramFileSet(TestEnvironment::newFolder(QStringLiteral("program")) + QStringLiteral("/Kivo"));
        GlobalLoggerCreate();
    }
    void TearDown() override { GlobalLoggerFree(); }

    // The capacity is written to the general settings before the queue is built from those
    // settings; 0 gives a queue that is always full.
    std::unique_ptr<TSV_SnapshotQueue> queueOf(int capacity)
    {
        settings.WriteInteger(SV_General::Section, SV_General::SnapshotQueueCapacity, capacity);
        return std::make_unique<TSV_SnapshotQueue>(&settings);
    }

    QString stored(const QString &name) { return camera.cameraSettings.ValueRead(name); }

    // LogWritesWait gives pending writes up to 60,000 ms to reach the file. A file that cannot be
    // opened reads as no lines; lines are split on CRLF and empty ones are dropped.
    QStringList logLines() const
    {
        LogWritesWait(60000);
        QFile log(GlobalLogFileNameGet());
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)
                                             : QStringList();
    }

    TSV_Settings settings;
    // The camera is declared before its manager, so it is built first and destroyed last.
    FakeCaptureCamera camera{settings, QStringLiteral("usb-1")};
    TSV_CameraCaptureManager manager{camera, camera.cameraSettings};
};

} // namespace

TEST_F(CaptureTimerTest, DefaultPeriodsAndIntervalChangesRearm)
{
    // On an empty store, Load gives a recording period of 333 ms and an upload period of 60,000
    // ms, and the recording timer starts disabled.
    manager.Load();
    TSV_CameraCaptureTimer &recording = manager.CaptureTimerGet();
    TSV_CameraCaptureUploadTimer &upload = manager.UploadTimerGet();
    EXPECT_EQ(recording.Timer().Period(), 333);
    EXPECT_EQ(upload.Timer().Period(), 60000);
    EXPECT_EQ(upload.KeySuffix(), QStringLiteral("_U"));
    EXPECT_FALSE(recording.Enabled());

    // Mode 1 switches the period to the motion interval, 250 by default, and stores the mode at
    // once.
    recording.ModeSet(TSV_CameraCaptureTimerBase::ModeOnMotion);
    EXPECT_EQ(recording.Timer().Period(), 250);
    EXPECT_EQ(stored(SV_Camera::Mode), QStringLiteral("1"));
    recording.IntervalSet(1, 400);
    EXPECT_EQ(recording.Timer().Period(), 400);
    EXPECT_EQ(stored(SV_Camera::MD_Interval), QStringLiteral("400"));
    // The other mode's interval is stored, the period stays.
    recording.IntervalSet(0, 1000);
    EXPECT_EQ(recording.Timer().Period(), 400);
    EXPECT_EQ(stored(SV_Camera::Interval), QStringLiteral("1000"));
    recording.ModeSet(TSV_CameraCaptureTimerBase::ModeContinuous);
    EXPECT_EQ(recording.Timer().Period(), 1000);

    upload.IntervalSet(0, 120000);
    EXPECT_EQ(upload.Timer().Period(), 120000);
    EXPECT_EQ(stored(SV_Camera::Interval_U), QStringLiteral("120000"));

    // DefaultsLoad puts back mode 0 at 333 ms and the motion interval of 250. Only modes and
    // intervals 0 and 1 exist, so index 2 throws ERangeError.
    recording.DefaultsLoad();
    EXPECT_EQ(recording.Timer().Period(), 333);
    EXPECT_EQ(recording.IntervalGet(1), 250);
    EXPECT_THROW(recording.ModeSet(2), ERangeError);
    EXPECT_THROW(recording.IntervalSet(2, 100), ERangeError);
}

TEST_F(CaptureTimerTest, NeverFasterThanTheCameraDeliversOnceItsGraphRuns)
{
    manager.Load();
    TSV_CameraCaptureTimer &recording = manager.CaptureTimerGet();
    // Frame durations are in 100-ns units: 5,000,000 is 500 ms between frames.
    camera.frameDuration = 5000000; // 2 frames per second
    recording.TimerArm();
    // While the graph is not running, the stored 333 ms is used even though the camera is slower.
    EXPECT_EQ(recording.Timer().Period(), 333);
    // The camera's start runs the graph, then switches its recording timer on.
    camera.graphRunning = true;
    recording.EnabledSet(true);
    // Once the graph runs and the timer is switched on, the period is raised to the frame
    // duration: 500 ms instead of 333.
    EXPECT_EQ(recording.Timer().Period(), 500);
    // A format change to 10 frames per second re-arms it.
    camera.frameDuration = 1000000;
    recording.TimerArm();
    // At 100 ms a frame the camera is faster than 333 ms, so the stored interval stands.
    EXPECT_EQ(recording.Timer().Period(), 333);
    // A rate that rounds: 1/15 s is 66.7 ms.
    camera.frameDuration = 666667;
    recording.IntervalSet(0, 50);
    // 666,667 * 100 ns is 66.67 ms, rounded to 67, which is slower than the asked 50.
    EXPECT_EQ(recording.Timer().Period(), 67);
    recording.EnabledSet(false);
    camera.graphRunning = false;
    recording.TimerArm();
    // With the graph stopped the cap goes, and the stored 50 ms is the period again.
    EXPECT_EQ(recording.Timer().Period(), 50);
}

TEST_F(CaptureTimerTest, FullQueueSkipsTheTickWithoutTakingASnapshot)
{
    const std::unique_ptr<TSV_SnapshotQueue> queue = queueOf(2);
    TSV_CameraCaptureTimer &recording = manager.CaptureTimerGet();
    camera.active = true;
    manager.Update();
    ASSERT_TRUE(manager.CapturingGet());

    // Without a queue nothing is taken.
    recording.OnTimer();
    EXPECT_EQ(camera.snapshotsAsked, 0);

    recording.QueueSet(queue.get());
    recording.OnTimer();
    recording.OnTimer();
    EXPECT_EQ(queue->Count(), 2);
    EXPECT_EQ(camera.snapshotsAsked, 2);
    // The queue of two is full, so the third tick is skipped before the camera is asked, and only
    // this tick counts as a QueueFull loss.
    recording.OnTimer();
    EXPECT_EQ(camera.snapshotsAsked, 2);
    EXPECT_EQ(queue->Count(), 2);
    // Every snapshot was asked while the camera's lock was held.
    EXPECT_EQ(camera.snapshotsAskedUnlocked, 0);
    EXPECT_EQ(queue->Pop()->CameraNumber(), camera.cameraSettings.IndexGet());
    EXPECT_EQ(recording.LossesGet().CountGet(TSV_SnapshotLossLog::TLoss::QueueFull), 1);
    EXPECT_EQ(recording.LossesGet().CountGet(TSV_SnapshotLossLog::TLoss::NoFreshFrame), 0);
}

TEST_F(CaptureTimerTest, TicksThatLoseASnapshotAreCountedAndLoggedOnce)
{
    const std::unique_ptr<TSV_SnapshotQueue> queue = queueOf(1);
    TSV_CameraCaptureTimer &recording = manager.CaptureTimerGet();
    camera.active = true;
    manager.Update();
    ASSERT_TRUE(manager.CapturingGet());
    recording.QueueSet(queue.get());

    // With no frame, the two ticks each count as NoFreshFrame. Then one snapshot fills the queue
    // of one, and the last tick counts as QueueFull.
    camera.hasFrame = false;
    recording.OnTimer();
    recording.OnTimer();
    camera.hasFrame = true;
    recording.OnTimer();
    recording.OnTimer();
    EXPECT_EQ(queue->Count(), 1);
    EXPECT_EQ(recording.LossesGet().CountGet(TSV_SnapshotLossLog::TLoss::NoFreshFrame), 2);
    EXPECT_EQ(recording.LossesGet().CountGet(TSV_SnapshotLossLog::TLoss::QueueFull), 1);
    // The first loss is logged at once; the others wait for the minute to end.
    const QStringList lost = logLines().filter(QStringLiteral("not taken"));
    ASSERT_EQ(lost.size(), 1);
    EXPECT_TRUE(lost[0].contains(QStringLiteral("1 snapshot(s) not taken: 1 found no fresh frame, 0 found the queue full")))
        << qPrintable(lost[0]);
}

// The snapshots skipped within the minute are logged when the camera stops (its timer is switched
// off), goes (its timer is freed) or Kivo closes (its timer is stopped), for a USB and a network
// camera, and each skip for a full queue is told to the skip handler.
TEST_F(CaptureTimerTest, TheSkipsNotLoggedYetAreLoggedWhenTheCameraStopsGoesOrKivoCloses)
{
    // A queue of capacity 0 turns every tick into a full-queue skip.
    const std::unique_ptr<TSV_SnapshotQueue> full = queueOf(0);
    enum TEnd { SwitchedOff, Freed, Stopped };
    const struct
    {
        const char *name;
        bool network;
        TEnd end;
    } cases[] = {
        {"USB camera stopped", false, SwitchedOff}, {"USB camera deleted", false, Freed},
        {"USB camera at the close", false, Stopped}, {"network camera stopped", true, SwitchedOff},
        {"network camera deleted", true, Freed},     {"network camera at the close", true, Stopped},
    };
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses its own identifier, camera-1 to camera-6, so it gets its own key in the
        // shared store.
        FakeCaptureCamera device(settings, QStringLiteral("camera-%1").arg(++index),
                                 c.network ? SV_Camera::TypeNetwork : SV_Camera::TypeUSB);
        device.active = true;
        const QString name = QString::fromUtf8(c.name);
        // The name is set so the held-skips line can be matched to this case's camera.
        device.wrapper.NameSet(name);
        std::unique_ptr<TSV_CameraCaptureManagerBase> owner;
        if (c.network)
            owner = std::make_unique<TSV_IPCameraCaptureManager>(device, device.cameraSettings);
        else
            owner = std::make_unique<TSV_CameraCaptureManager>(device, device.cameraSettings);
        owner->Update();
        ASSERT_TRUE(owner->CapturingGet());
        TSV_CameraCaptureTimerBase &timer = owner->CaptureTimerGet();
        timer.QueueSet(full.get());
        int skipped = 0;
        // Only Skipped notices are counted, and each is answered with 1; notices of any other kind
        // are answered with 0.
        timer.SkippedHandlerSet([&skipped](TSV_CameraCaptureTimerBase::TSkip skip) {
            if (skip != TSV_CameraCaptureTimerBase::TSkip::Skipped)
                return qint64(0);
            ++skipped;
            return qint64(1);
        });
        const auto lost = [this] { return logLines().filter(QStringLiteral("not taken")); };
        // The log is shared by all cases, so lines are counted from what earlier cases left.
        const qsizetype before = lost().size();
        for (int tick = 0; tick < 3; ++tick)
            timer.OnTimer();
        EXPECT_EQ(skipped, 3);
        EXPECT_EQ(device.snapshotsAsked, 0);
        // Three skips give one line now, the first skip; the other two are held.
        ASSERT_EQ(lost().size(), before + 1);
        switch (c.end) {
        case SwitchedOff: timer.EnabledSet(false); break;
        case Freed: owner.reset(); break;
        case Stopped: owner->TimersStop(); break;
        }
        // Each kind of end logs the two held skips in one more line, naming the camera.
        ASSERT_EQ(lost().size(), before + 2);
        EXPECT_TRUE(lost().last().contains(QStringLiteral("Camera \"%1\": 2 snapshot(s) not taken since the last report: 0 found "
                                                          "no fresh frame, 2 found the queue full")
                                               .arg(name)))
            << qPrintable(lost().last());
        // A second reset, or a first one after TimersStop, adds no line, so held skips are logged
        // once only.
        owner.reset();
        EXPECT_EQ(lost().size(), before + 2);
    }
}

// Snapshots skipped while the footage's disk is silent, from its last answer on (also those before
// the silence is found), are counted by the end of the silence; those skipped while the disk still
// answered, or after it answered again, by the camera's own lines: whoever adds up the log finds each
// skip once, as the controller wires the timer to the failure state.
TEST_F(CaptureTimerTest, EachSnapshotSkippedWhileTheDiskIsSilentIsCountedOnceInTheLog)
{
    const std::unique_ptr<TSV_SnapshotQueue> full = queueOf(0);
    // The failure state reads its time from now, in milliseconds, which the test moves by hand.
    qint64 now = 0;
    TSV_SaveFailures failures([&now] { return now; });
    constexpr int Number = 7;
    failures.CameraCapturingSet(Number, true);
    TSV_CameraCaptureTimer &recording = manager.CaptureTimerGet();
    recording.QueueSet(full.get());
    using TSkip = TSV_CameraCaptureTimerBase::TSkip;
    // The fixture's timer outlives the failure state: its end tells the handler no more.
    const auto handlerReset = qScopeGuard([&recording] { recording.SkippedHandlerSet({}); });
    recording.SkippedHandlerSet([&failures](TSkip skip) {
        // A skip counts as the camera's own only if the failure state does not take it; skips the
        // failure state hands back are added, and an Ended notice asks for all of them.
        const qint64 own = skip == TSkip::Skipped && !failures.SnapshotSkipped(Number) ? 1 : 0;
        return own + failures.SkipsHandBack(Number, skip == TSkip::Ended);
    });
    camera.active = true;
    manager.Update();
    // The disk call begins at time 0, and every tick below is skipped because the queue is full.
    const int call = failures.DiskCallBegin(QStringLiteral("/footage"));
    int ticks = 0;
    const auto tick = [&](int count) {
        for (int i = 0; i < count; ++i, ++ticks)
            recording.OnTimer();
    };
    // While the disk answers the call in time, before the disk is found silent, while it is, and
    // after it answered again.
    tick(2);
    now = 4000;
    failures.DiskCallAnswered(call);
    // Two ticks at 4000 ms, after the call was answered; these count toward the silence, since it
    // runs from the last answer.
    tick(2);
    now += TSV_SaveFailures::DiskAnswerMs;
    // DiskAnswerMs after the last answer, Check finds the disk silent and the state failing.
    failures.Check();
    ASSERT_TRUE(failures.StateGet().Failing());
    tick(5);
    now += 20000;
    // The call ends 20,000 ms later, ending the silence, and the last three ticks are the camera's
    // own again; LossesTell logs any skips still held.
    failures.DiskCallEnd(call);
    tick(3);
    recording.LossesTell();

    const QRegularExpression cameraLine(QStringLiteral(": (\\d+) snapshot\\(s\\) not taken"));
    // The regex accepts both "snapshot was" and "snapshots were".
    const QRegularExpression silenceLine(QStringLiteral("answers again after \\d+ s; (\\d+) snapshots? w(as|ere) not taken"));
    qint64 logged = 0;
    int silences = 0;
    for (const QString &line : logLines()) {
        if (const QRegularExpressionMatch match = cameraLine.match(line); match.hasMatch())
            logged += match.captured(1).toLongLong();
        if (const QRegularExpressionMatch match = silenceLine.match(line); match.hasMatch()) {
            logged += match.captured(1).toLongLong();
            ++silences;
        }
    }
    EXPECT_EQ(silences, 1) << logLines().join(u'\n').toStdString();
    // The silence runs from the last answer at 4000 ms to the end of the call, 30 s, and holds 7
    // skips: the 2 before it was found and the 5 while it was known.
    EXPECT_EQ(logLines().filter(QStringLiteral("answers again after 30 s; 7 snapshots were not taken meanwhile")).size(), 1)
        << logLines().join(u'\n').toStdString();
    // The camera's lines (2 + 3) plus the silence's 7 add up to all 12 ticks, so no skip is logged
    // twice or lost.
    EXPECT_EQ(logged, ticks) << logLines().join(u'\n').toStdString();
    // Only the five skips the camera reports itself enter its loss count.
    EXPECT_EQ(recording.LossesGet().CountGet(TSV_SnapshotLossLog::TLoss::QueueFull), 5);
}

TEST_F(CaptureTimerTest, CapturesOnlyWhileCapturingAndPastTheSkippedFrames)
{
    const std::unique_ptr<TSV_SnapshotQueue> queue = queueOf(50);
    TSV_CameraCaptureTimer &recording = manager.CaptureTimerGet();
    recording.QueueSet(queue.get());
    // A snapshot is queued only when the camera is active (so Update switches capturing on), its
    // frame skipper passes and it has a frame. The queue is emptied after each case.
    const struct
    {
        bool active;
        bool skipperPassed;
        bool hasFrame;
        int queued;
    } cases[] = {
        {false, true, true, 0},
        {true, false, true, 0},
        {true, true, false, 0},
        {true, true, true, 1},
    };
    for (const auto &c : cases) {
        camera.active = c.active;
        camera.skipperPassed = c.skipperPassed;
        camera.hasFrame = c.hasFrame;
        manager.Update();
        recording.OnTimer();
        EXPECT_EQ(queue->Count(), c.queued) << c.active << c.skipperPassed << c.hasFrame;
        while (queue->Count() > 0)
            queue->Pop();
    }
}

TEST_F(CaptureTimerTest, SnapshotIsMarkedForAnAlertOnlyWithAlertsSenderAndMotion)
{
    const std::unique_ptr<TSV_SnapshotQueue> queue = queueOf(50);
    TSV_CameraCaptureTimer &recording = manager.CaptureTimerGet();
    recording.QueueSet(queue.get());
    camera.active = true;
    manager.Update();
    // Every tick queues one snapshot; it is marked for an email alert only when alerts, the sender
    // and the alert's motion are all on.
    const struct
    {
        bool alerts, sender, motion, marked;
    } cases[] = {
        {true, true, true, true},   {false, true, true, false}, {true, false, true, false},
        {true, true, false, false}, {false, false, false, false},
    };
    for (const auto &c : cases) {
        camera.emailAlerts = c.alerts;
        camera.senderEnabled = c.sender;
        camera.emailAlertMotion = c.motion;
        recording.OnTimer();
        ASSERT_EQ(queue->Count(), 1);
        EXPECT_EQ(queue->Pop()->EmailAlert(), c.marked) << c.alerts << c.sender << c.motion;
    }
}

TEST_F(CaptureTimerTest, ModeOneSwitchesEmailAlertsOffAndUpdatesTheManager)
{
    manager.Load();
    camera.active = true;
    camera.emailAlerts = true;
    manager.Update();
    ASSERT_TRUE(manager.CapturingGet());
    // The Update that switches capturing on clears the email snapshot buffer once.
    EXPECT_EQ(camera.bufferClears, 1);

    // Mode 1 turns email alerts off, switches the motion detector on, stops capturing and stores
    // the mode.
    manager.CaptureTimerGet().ModeSet(TSV_CameraCaptureTimerBase::ModeOnMotion);
    EXPECT_FALSE(camera.emailAlerts);
    EXPECT_TRUE(camera.detectorEnabled);
    EXPECT_FALSE(manager.CapturingGet());
    EXPECT_EQ(stored(SV_Camera::Mode), QStringLiteral("1"));

    // Back in mode 0 the alerts stay off; capturing follows the active flag again.
    manager.CaptureTimerGet().ModeSet(TSV_CameraCaptureTimerBase::ModeContinuous);
    EXPECT_FALSE(camera.emailAlerts);
    EXPECT_FALSE(camera.detectorEnabled);
    EXPECT_TRUE(manager.CapturingGet());
    // The switch back on clears the buffer again, and every lock taken was released.
    EXPECT_EQ(camera.bufferClears, 2);
    EXPECT_EQ(camera.lockDepth, 0);
}

TEST_F(CaptureTimerTest, StoredModesAndIntervalsOutOfRangeReadTheirDefaults)
{
    // Each case stores one value and expects the mode and intervals Load reads. A number out of
    // range (0, negative, 2147483648, a mode other than 0 or 1) reads the default and logs one
    // warning. Text that is not a number reads the default silently, and 2147483647 is still
    // accepted.
    const struct
    {
        const char *name;
        const char *stored;
        bool upload;
        int mode;
        qint64 interval0;
        qint64 interval1;
        bool logged;
    } cases[] = {
        {"Mode", "2", false, 0, 333, 250, true},
        {"Mode", "0", false, 0, 333, 250, false},
        {"Mode", "-5", false, 0, 333, 250, true},
        {"Mode", "1", false, 1, 333, 250, false},
        {"Mode", "motion", false, 0, 333, 250, false},
        {"Interval", "2", false, 0, 2, 250, false},
        {"Interval", "0", false, 0, 333, 250, true},
        {"Interval", "-5", false, 0, 333, 250, true},
        {"Interval", "2147483648", false, 0, 333, 250, true},
        {"Interval", "2147483647", false, 0, 2147483647, 250, false},
        {"Interval", "fast", false, 0, 333, 250, false},
        {"MD_Interval", "2", false, 0, 333, 2, false},
        {"MD_Interval", "0", false, 0, 333, 250, true},
        {"MD_Interval", "-5", false, 0, 333, 250, true},
        {"Mode_U", "2", true, 0, 60000, 250, true},
        {"Mode_U", "-5", true, 0, 60000, 250, true},
        {"Interval_U", "2", true, 0, 2, 250, false},
        {"Interval_U", "0", true, 0, 60000, 250, true},
        {"Interval_U", "-5", true, 0, 60000, 250, true},
        {"MD_Interval_U", "-5", true, 0, 60000, 250, true},
    };
    // A new identifier per case keeps one case's stored value out of the next.
    int camerasMade = 0;
    for (const auto &c : cases) {
        const QString name = QString::fromLatin1(c.name);
        const QString text = QString::fromLatin1(c.stored);
        FakeCaptureCamera tableCamera(settings, QStringLiteral("usb-table-%1").arg(++camerasMade));
        tableCamera.cameraSettings.ValueWrite(name, text);
        TSV_CameraCaptureManager storedManager(tableCamera, tableCamera.cameraSettings);
        // Lines already in the log are skipped, so only the warnings from this Load are checked.
        const int linesBefore = int(logLines().size());
        TSV_CameraCaptureTimerBase &timer =
            c.upload ? static_cast<TSV_CameraCaptureTimerBase &>(storedManager.UploadTimerGet()) : storedManager.CaptureTimerGet();
        timer.Load();
        EXPECT_EQ(timer.Mode(), c.mode) << c.name << "=" << c.stored;
        EXPECT_EQ(timer.IntervalGet(0), c.interval0) << c.name << "=" << c.stored;
        EXPECT_EQ(timer.IntervalGet(1), c.interval1) << c.name << "=" << c.stored;
        // The period is the interval of whichever mode was read.
        EXPECT_EQ(timer.Timer().Period(), c.mode == 0 ? c.interval0 : c.interval1) << c.name << "=" << c.stored;
        const QStringList lines = logLines().mid(linesBefore);
        if (c.logged) {
            ASSERT_EQ(lines.size(), 1) << c.name << "=" << c.stored;
            // The warning names the camera's key, the value's name and the stored text.
            const QString expected = QStringLiteral("WN: Cameras\\%1\\%2 value %3 ")
                                         .arg(TSV_Settings::CameraKeyFormat(tableCamera.cameraSettings.IndexGet()), name, text);
            EXPECT_TRUE(lines.at(0).contains(expected)) << lines.at(0).toStdString();
        } else {
            EXPECT_TRUE(lines.isEmpty()) << c.name << "=" << c.stored;
        }
    }
}

TEST_F(CaptureTimerTest, UploadTimerFollowsEnabledUAndWritesUTEnabled)
{
    // With nothing stored, Load leaves the upload timer off and writes "False" to UTEnabled.
    TSV_CameraCaptureUploadTimer &upload = manager.UploadTimerGet();
    upload.Load();
    EXPECT_FALSE(upload.Enabled());
    EXPECT_EQ(stored(SV_Camera::UTEnabled), QStringLiteral("False"));

    // The general Enabled_U setting drives the upload timer; Load mirrors it into the camera's
    // UTEnabled.
    settings.WriteBool(SV_General::Section, SV_General::Enabled_U, true);
    upload.Load();
    EXPECT_TRUE(upload.Enabled());
    EXPECT_EQ(stored(SV_Camera::UTEnabled), QStringLiteral("True"));
    EXPECT_EQ(upload.Timer().Period(), 60000);

    // DefaultsLoad switches it off and writes "False" again.
    upload.DefaultsLoad();
    EXPECT_FALSE(upload.Enabled());
    EXPECT_EQ(stored(SV_Camera::UTEnabled), QStringLiteral("False"));

    // A store that cannot be read (a folder where its file should be) reads as false.
    const QByteArray home = qgetenv("XDG_CONFIG_HOME");
    const QString broken = TestEnvironment::newFolder(QStringLiteral("broken"));
    // A folder made where the settings file should be leaves the store unreadable; XDG_CONFIG_HOME
    // is put back right after the Load that reads it.
    ASSERT_TRUE(QDir().mkpath(broken + QStringLiteral("/Xarn/Kivo.ini")));
    qputenv("XDG_CONFIG_HOME", broken.toUtf8());
    upload.EnabledSet(true);
    upload.Load();
    qputenv("XDG_CONFIG_HOME", home);
    // Even though the timer was switched on just before, the unreadable store reads as false and
    // is mirrored as such.
    EXPECT_FALSE(upload.Enabled());
    EXPECT_EQ(stored(SV_Camera::UTEnabled), QStringLiteral("False"));
}

TEST_F(CaptureTimerTest, NetworkCameraTimersCaptureWhileTheManagerSaysSoAndNeverMark)
{
    const std::unique_ptr<TSV_SnapshotQueue> queue = queueOf(50);
    FakeCaptureCamera network(settings, QStringLiteral("net-1"), SV_Camera::TypeNetwork);
    TSV_IPCameraCaptureManager ipManager(network, network.cameraSettings);
    ipManager.Load();
    TSV_IPCameraCaptureTimer &recording = ipManager.CaptureTimerGet();
    EXPECT_EQ(recording.Timer().Period(), 333);
    EXPECT_EQ(ipManager.UploadTimerGet().Timer().Period(), 60000);
    recording.QueueSet(queue.get());
    network.active = true;
    network.emailAlerts = network.senderEnabled = network.emailAlertMotion = true;
    ipManager.Update();
    bool picture = false;
    // The manager asks this handler, naming the network camera, before a snapshot is taken; while
    // it answers false the camera is never asked.
    ipManager.CanCaptureHandlerSet([&](ISV_CaptureCamera &camera) {
        EXPECT_EQ(&camera, &network);
        return picture;
    });
    recording.OnTimer();
    EXPECT_EQ(network.snapshotsAsked, 0);
    picture = true;
    recording.OnTimer();
    ASSERT_EQ(queue->Count(), 1);
    // All three alert conditions are on, yet the network camera's snapshot is not marked.
    EXPECT_FALSE(queue->Pop()->EmailAlert());
    // Its upload timer has no queue and takes nothing.
    ipManager.UploadTimerGet().OnTimer();
    // The upload timer was given no queue, so its tick asks the camera for nothing and the count
    // stays at one.
    EXPECT_EQ(network.snapshotsAsked, 1);
}

TEST_F(CaptureTimerTest, ArmedTimerTicksSnapshotsIntoTheQueueOnTheMainThread)
{
    const std::unique_ptr<TSV_SnapshotQueue> queue = queueOf(50);
    TSV_CameraCaptureTimer &recording = manager.CaptureTimerGet();
    recording.QueueSet(queue.get());
    // A 20 ms interval with the fake's frame duration of 0, so the running graph does not slow the
    // timer.
    recording.IntervalSet(0, 20);
    camera.active = true;
    camera.graphRunning = true;
    manager.Update();
    recording.EnabledSet(true);
    // The real timer ticks through the event loop of the main thread, which EventWait::Until runs
    // until three snapshots are queued.
    EXPECT_TRUE(EventWait::Until([&] { return queue->Count() >= 3; }));
    recording.EnabledSet(false);
    // Snapshots asked by the real timer were also asked under the camera's lock.
    EXPECT_EQ(camera.snapshotsAskedUnlocked, 0);
}
