/*
 * Tests the camera list over an in-memory USB device tree, scripted monikers or the built-in test
 * cameras, always on the test's own settings store. The list enumerates on Start, DeviceChange and
 * Reenumerate, and also follows plugging and unplugging on its own after Start; it adds, keeps or
 * removes cameras and reports each through its added, removed and error handlers. Tests cover
 * which devices are listed, failures while making or starting a device, deleting and forcing a
 * camera back, the order of stamping and freeing on removal, fitting connecting cameras into a
 * root hub's bandwidth, lookup by number, switching all cameras together, the time table watcher
 * and e-mail alert detectors.
 */
#include "Source/Engine/SV_Cameras.h"

#include "Source/Alerts/SV_Email.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Engine/SV_Queue.h"
#include "Source/Footage/SV_Catalogue.h"
#include "tests/Source/Engine/CameraTestSupport.h"
#include "tests/support/DeadlockGuard.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestHelpers.h"
#include "xuLib/Common/SysUtilsExt.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>

#include <cerrno>

#include <map>

namespace {

// A camera list over a device tree in memory and the test's own store, with the test cameras off
// unless a test asks for them.
class CameraListTest : private GstTestFixture, public ::testing::Test
{
protected:
    // The stored value of the camera with that display name.
    QString Stored(const QString &displayName, const QString &name)
    {
        // The false argument only looks the camera up, so a value is read only from an entry that
        // exists.
        return settings.CameraValueRead(settings.CameraIndexGet(displayName, SV_Camera::TypeUSB, false), name);
    }
    QStringList Names(TSV_Cameras &cameras)
    {
        QStringList names;
        for (int i = 0; i < cameras.CountGet(); ++i)
            names.append(cameras.ItemGet(i)->DisplayNameGet());
        return names;
    }

    ProgramLog log;
    UsbCameraTree devices;
    // Both variables are unset for each test and restored afterwards; a test that wants test
    // cameras or a pattern sets them again in its own scope.
    ScopedEnvironment testCameras{"KIVO_TEST_CAMERAS", std::nullopt};
    ScopedEnvironment testPattern{"KIVO_TEST_CAMERA_PATTERN", std::nullopt};
    TSV_Settings settings;
};

} // namespace

TEST_F(CameraListTest, TestCamerasAreStoredStartedAndPushNumberedSnapshots)
{
    // Two test cameras replace the device tree as the camera source for this list.
    ScopedEnvironment count("KIVO_TEST_CAMERAS", QByteArray("2"));
    TSV_SnapshotQueue queue(&settings);
    std::vector<int> added;
    TSV_Cameras cameras(&settings);
    // The handler gives each new camera the shared queue as it is added, and the indexes it
    // receives are the cameras' places in the list.
    cameras.CameraAddedHandlerSet([&](TSV_Camera *camera, int index) {
        camera->SnapshotQueueSet(&queue);
        added.push_back(index);
    });
    cameras.Start();
    ASSERT_EQ(Names(cameras), (QStringList{"kivo:test-camera:1", "kivo:test-camera:2"}));
    EXPECT_EQ(added, (std::vector<int>{0, 1}));

    std::map<int, int> snapshots; // camera number -> count
    for (int i = 0; i < cameras.CountGet(); ++i) {
        TSV_Camera &camera = *cameras.ItemGet(i);
        const QString displayName = camera.DisplayNameGet();
        // A camera's number is the index of its entry in the store, so snapshots can be told apart
        // by number.
        EXPECT_EQ(camera.CameraNumberGet(), settings.CameraIndexGet(displayName, SV_Camera::TypeUSB, false));
        EXPECT_EQ(Stored(displayName, SV_Camera::ID), displayName);
        EXPECT_EQ(Stored(displayName, SV_Camera::Type), QStringLiteral("2"));
        EXPECT_EQ(Stored(displayName, SV_Camera::Name), QStringLiteral("Test Camera %1").arg(i + 1));
        EXPECT_EQ(Stored(displayName, SV_Camera::FirstAdded).size(), 17);
        EXPECT_TRUE(camera.ActiveGet());
        snapshots[camera.CameraNumberGet()] = 0;
    }
    EXPECT_TRUE(EventWait::Until([&] {
        // The queue is popped only while it holds items, so Pop is never called on an empty queue;
        // every snapshot must come from a listed camera at the default 320 x 240.
        while (std::unique_ptr<TSV_Snapshot> snapshot = queue.Count() > 0 ? queue.Pop() : nullptr) {
            EXPECT_EQ(snapshot->Bitmap().Width(), 320);
            EXPECT_EQ(snapshot->Bitmap().Height(), 240);
            EXPECT_TRUE(snapshots.count(snapshot->CameraNumber())) << snapshot->CameraNumber();
            ++snapshots[snapshot->CameraNumber()];
        }
        // The wait ends only when every camera has pushed at least three snapshots.
        return std::all_of(snapshots.begin(), snapshots.end(), [](const auto &entry) { return entry.second >= 3; });
    }));
}

TEST_F(CameraListTest, OnlyUsbImagingDevicesAreListedAndOneThatCannotStartStaysInactive)
{
    // Cameras are hung under a root hub in the device tree; the string argument is the hub's speed
    // as the tree records it.
    const QString hub = devices.RootHubAdd(1, QStringLiteral("480"));
    // /dev/null opens but answers no video request: a device without formats.
    const QString webcam = devices.CameraAdd(hub, 1, 1, QStringLiteral("Webcam"), QStringLiteral("/dev/null"));
    const QString platform =
        devices.PlatformCameraAdd(QStringLiteral("vivid.0"), QStringLiteral("vivid"), QStringLiteral("/dev/null"));
    TSV_Cameras cameras(&settings);
    QStringList errors;
    // The handler collects device names, so an empty list shows that listing a camera which fails
    // to start is not an enumeration error.
    cameras.ErrorHandlerSet([&](TDS_SysDevEnum *, const QString &name, const Exception &) { errors.append(name); });
    cameras.Start();
    ASSERT_EQ(Names(cameras), QStringList{webcam});
    EXPECT_TRUE(errors.isEmpty());
    // The platform camera is not on USB, so it is neither listed nor given a store entry.
    EXPECT_EQ(settings.CameraIndexGet(platform, SV_Camera::TypeUSB, false), -1);

    TSV_Camera *camera = cameras.ItemGet(0);
    EXPECT_FALSE(camera->ActiveGet());
    EXPECT_FALSE(camera->SettingsWrapperGet().Active());
    EXPECT_FALSE(camera->GraphRunning());
    EXPECT_FALSE(camera->CapturePin()->IsConnected());
    EXPECT_EQ(camera->ResolutionGet(), 0u);
    EXPECT_EQ(camera->BandwidthGet(), 0);
    for (const char *text : {"WN: Capabilities of MEDIASUBTYPE_RGB24 not found", "WN: StreamFormats.Count = 0",
                             "WN: Failed to get Resolutions for camera Webcam", "CameraCapabilities:",
                             "WN: Failed to get BandwidthList for camera Webcam",
                             "Er: CaptureGraph.Connect error: The device offers no stream format."})
        EXPECT_EQ(log.Count(QLatin1String(text)), 1) << text << "\n" << log.Text().toStdString();

    // A device change keeps the camera; the user's start fails the same way.
    cameras.DeviceChange();
    // After a device change the same camera object stays in the list rather than being made again.
    ASSERT_EQ(cameras.CountGet(), 1);
    EXPECT_EQ(cameras.ItemGet(0), camera);
    // Starting by hand throws EDS_Error and logs the connect error a second time, and the camera
    // stays inactive.
    EXPECT_THROW(camera->ActiveSet(true), EDS_Error);
    EXPECT_FALSE(camera->ActiveGet());
    EXPECT_EQ(log.Count(QStringLiteral("Er: CaptureGraph.Connect error: The device offers no stream format.")), 2);
}

// A device whose node does not exist fails on opening, and the failure is reported and tried again
// on each enumeration.
TEST_F(CameraListTest, DeviceThatCannotBeMadeIsLoggedAndTriedAgain)
{
    const QString hub = devices.RootHubAdd(1, QStringLiteral("480"));
    const QString path = QStringLiteral("/dev/kivo-no-such-video");
    devices.CameraAdd(hub, 1, 1, QStringLiteral("Broken"), path);
    TSV_Cameras cameras(&settings);
    QStringList errors;
    cameras.ErrorHandlerSet([&](TDS_SysDevEnum *, const QString &name, const Exception &error) {
        errors.append(name + QStringLiteral(": ") + error.message());
    });
    cameras.Start();
    // Start and DeviceChange each enumerate, so the error handler and the log each see the failure
    // twice and no camera is ever added.
    cameras.DeviceChange();
    EXPECT_EQ(cameras.CountGet(), 0);
    const QString message = QStringLiteral("Opening \"%1\" failed. %2").arg(path, SystemErrorMessageGet(ENOENT));
    // The message joins the device path with the system's text for ENOENT, which is the errno for
    // a missing file.
    EXPECT_EQ(errors, QStringList(2, QStringLiteral("Broken: ") + message));
    EXPECT_EQ(log.Count(QStringLiteral("Er: Error enumerating device Broken: %1.").arg(message)), 2);
}

TEST_F(CameraListTest, DeletedCameraStaysAwayUntilAForcedRefreshShowsItAgain)
{
    ScopedEnvironment count("KIVO_TEST_CAMERAS", QByteArray("2"));
    QStringList removed;
    TSV_Cameras cameras(&settings);
    cameras.CameraRemovedHandlerSet([&](TSV_Camera *camera, int) { removed.append(camera->DisplayNameGet()); });
    cameras.Start();
    ASSERT_EQ(cameras.CountGet(), 2);
    const QString first = QStringLiteral("kivo:test-camera:1");
    // Delete reports the removal to the handler and marks the camera deleted in the store.
    cameras.Delete(cameras.ItemGet(0));
    EXPECT_EQ(removed, QStringList{first});
    EXPECT_EQ(Stored(first, SV_Camera::Deleted), QStringLiteral("True"));
    EXPECT_TRUE(settings.CameraIsDeleted(first));

    cameras.DeviceChange();
    // Neither a device change nor a refresh without force lists a deleted camera again.
    cameras.Reenumerate(false);
    EXPECT_EQ(Names(cameras), QStringList{"kivo:test-camera:2"});

    // The camera is also stored as hidden, so the forced refresh must reset Visible as well as
    // Deleted.
    settings.CameraValueWrite(settings.CameraIndexGet(first, SV_Camera::TypeUSB, false), SV_Camera::Visible,
                              QStringLiteral("False"));
    // A forced refresh lists the deleted camera again at the end of the list and starts it.
    cameras.Reenumerate(true);
    ASSERT_EQ(Names(cameras), (QStringList{"kivo:test-camera:2", first}));
    TSV_Camera &back = *cameras.ItemGet(1);
    EXPECT_FALSE(back.SettingsWrapperGet().Deleted());
    EXPECT_TRUE(back.SettingsWrapperGet().Visible());
    EXPECT_EQ(Stored(first, SV_Camera::Deleted), QStringLiteral("False"));
    EXPECT_EQ(Stored(first, SV_Camera::Visible), QStringLiteral("True"));
    EXPECT_TRUE(back.ActiveGet());
}

// The removed handler must see the camera still running and its LastRemoved value already stored,
// so stamping comes before freeing.
TEST_F(CameraListTest, UnpluggedCameraIsReportedAndStampedBeforeItIsFreed)
{
    ScriptedCameraSource source;
    source.monikers = {TestCameraMoniker(QStringLiteral("kivo:test-camera:1"), QStringLiteral("Test Camera 1")),
                       TestCameraMoniker(QStringLiteral("kivo:test-camera:2"), QStringLiteral("Test Camera 2"))};
    struct Removal
    {
        QString name;
        int index;
        bool running;
        QString lastRemoved;
    };
    std::vector<Removal> removals;
    TSV_Cameras cameras(&settings, &source);
    cameras.Start();
    ASSERT_EQ(cameras.CountGet(), 2);
    TSV_Camera *staying = cameras.ItemGet(1);
    ASSERT_TRUE(EventWait::Until([&] { return cameras.ItemGet(0)->SnapshotGet() && staying->SnapshotGet(); }));

    // The handler is set after Start, so only the removal below reaches it.
    cameras.CameraRemovedHandlerSet([&](TSV_Camera *camera, int index) {
        removals.push_back({camera->DisplayNameGet(), index, camera->GraphRunning(),
                            camera->CameraSettingsGet().ValueRead(SV_Camera::LastRemoved)});
    });
    // Dropping the first moniker makes the next device change treat that camera as unplugged.
    source.monikers.removeFirst();
    cameras.DeviceChange();
    ASSERT_EQ(removals.size(), 1u);
    EXPECT_EQ(removals[0].name, QStringLiteral("kivo:test-camera:1"));
    EXPECT_EQ(removals[0].index, 0);
    EXPECT_TRUE(removals[0].running);
    // The stamp is non-empty and has the same length here as the FirstAdded stamp in the first
    // test.
    EXPECT_EQ(removals[0].lastRemoved.size(), 17);
    EXPECT_EQ(Stored(QStringLiteral("kivo:test-camera:1"), SV_Camera::LastRemoved), removals[0].lastRemoved);
    EXPECT_TRUE(Stored(QStringLiteral("kivo:test-camera:2"), SV_Camera::LastRemoved).isEmpty());

    ASSERT_EQ(cameras.CountGet(), 1);
    EXPECT_EQ(cameras.ItemGet(0), staying);
    EXPECT_TRUE(staying->GraphRunning());
    // The remaining camera must keep delivering snapshots after the other is freed.
    EventWait::For(300);
    EXPECT_NE(staying->SnapshotGet(), nullptr);
}

TEST_F(CameraListTest, CameraTakenAwayWhileFramesFlowAndDetectorsRunIsFreedCleanly)
{
    FootageCatalogue footage;
    TSV_EmailSender sender(&settings);
    // The sender is enabled before Start, so the alerting camera's e-mail-alert detector runs from
    // the outset.
    sender.EnabledSet(true);
    TSV_SnapshotQueue queue(&settings);
    ScriptedCameraSource source;
    const QString recording = QStringLiteral("kivo:test-camera:1");
    const QString alerting = QStringLiteral("kivo:test-camera:2");
    source.monikers = {TestCameraMoniker(recording, QStringLiteral("Recording")),
                       TestCameraMoniker(alerting, QStringLiteral("Alerting"))};
    // The first records on motion, the second sends e-mail alerts: each runs one detector.
    const int recordingNumber = settings.CameraIndexGet(recording, SV_Camera::TypeUSB, true);
    // Mode "1" records on motion on the first camera; the second gets e-mail alerts instead, so
    // each camera runs one detector.
    settings.CameraValueWrite(recordingNumber, SV_Camera::Mode, QStringLiteral("1"));
    settings.CameraValueWrite(settings.CameraIndexGet(alerting, SV_Camera::TypeUSB, true),
                              SV_Camera::EmailAlertsEnabled, QStringLiteral("1"));
    TSV_Cameras cameras(&settings, &source);
    // Each camera added after this call gets the sender, which must outlive the list.
    cameras.EmailSenderSet(&sender);
    // What the controller does with a new camera.
    cameras.CameraAddedHandlerSet([&](TSV_Camera *camera, int) {
        camera->SnapshotQueueSet(&queue);
        DetectorsWire(*camera, footage.catalogue);
    });
    cameras.Start();
    ASSERT_EQ(cameras.CountGet(), 2);
    TSV_Camera &first = *cameras.ItemGet(0);
    TSV_Camera &second = *cameras.ItemGet(1);
    EXPECT_TRUE(first.RecordingDetectorGet().EnabledGet());
    EXPECT_TRUE(second.EmailAlertDetectorGet().EnabledGet());
    ASSERT_TRUE(EventWait::Until([&] {
        return first.RecordingDetectorGet().PixelTotalGet() > 0 && second.EmailAlertDetectorGet().PixelTotalGet() > 0
               && queue.Count() > 0;
    }));
    // A second and more of levels, so the motion log has lines to write.
    EventWait::For(1200);

    // Clearing every moniker makes the device change below remove both running cameras at once.
    source.monikers.clear();
    {
        // If freeing cameras while frames and detectors run hangs, the guard reports it; the guard
        // ends with its block, right after the device change.
        const DeadlockGuard guard(60, "taking running cameras away");
        cameras.DeviceChange();
    }
    EXPECT_EQ(cameras.CountGet(), 0);
    // The recording camera's last levels were written under its number.
    QDirIterator logs(footage.root, {QStringLiteral("%1.mdl").arg(recordingNumber)}, QDir::Files,
                      QDirIterator::Subdirectories);
    // A file named after the recording camera's number, with an .mdl extension, must exist
    // somewhere under the footage root.
    EXPECT_TRUE(logs.hasNext());
}

TEST_F(CameraListTest, BallTestCameraWithDefaultSettingsSeesMotionAndASolidOneNever)
{
    struct Case
    {
        const char *pattern;
        bool motion;
    };
    // Each pattern gets its own list and environment in its pass, while the store and the camera's
    // entry carry over.
    for (const Case c : {Case{"ball", true}, Case{"solid", false}}) {
        SCOPED_TRACE(c.pattern);
        ScopedEnvironment count("KIVO_TEST_CAMERAS", QByteArray("1"));
        ScopedEnvironment pattern("KIVO_TEST_CAMERA_PATTERN", QByteArray(c.pattern));
        // Mode "1" is stored before the list starts, so the recording detector is enabled on the
        // camera it makes.
        const int number = settings.CameraIndexGet(QStringLiteral("kivo:test-camera:1"), SV_Camera::TypeUSB, true);
        settings.CameraValueWrite(number, SV_Camera::Mode, QStringLiteral("1"));
        TSV_Cameras cameras(&settings);
        cameras.Start();
        ASSERT_EQ(cameras.CountGet(), 1);
        TSV_Camera &camera = *cameras.ItemGet(0);
        ASSERT_TRUE(camera.RecordingDetectorGet().EnabledGet());
        if (c.motion) {
            // A moving ball must start capture within 5000 ms; the longer wait allows for the
            // detector to build up motion.
            EXPECT_TRUE(EventWait::Until([&] { return camera.ManagerGet().CapturingGet(); }, 5000));
            EXPECT_TRUE(camera.MotionDetected());
        } else {
            // Frames must first reach the detector, so the two seconds after that test a detector
            // that sees a still picture rather than one that sees nothing.
            EXPECT_TRUE(EventWait::Until([&] { return camera.RecordingDetectorGet().PixelTotalGet() > 0; }));
            EventWait::For(2000);
            EXPECT_FALSE(camera.MotionDetected());
            EXPECT_FALSE(camera.ManagerGet().CapturingGet());
            EXPECT_EQ(camera.RecordingDetectorGet().LevelGet(), 0);
        }
    }
}

TEST_F(CameraListTest, ConnectingCamerasAreFittedIntoWhatTheirRootHubHasLeft)
{
    constexpr TSV_Resolution R320 = 320 | (240 << 16);
    constexpr TSV_Resolution R640 = 640 | (480 << 16);
    // 60,000,000 bytes a second, a fifth of it held back: 48,000,000 for the cameras.
    const QString hub = devices.RootHubAdd(1, QStringLiteral("480"));
    // Monikers come from the script, while bandwidth is judged from where each display name sits
    // in the device tree.
    ScriptedCameraSource source;
    TSV_Cameras cameras(&settings, &source);
    cameras.Start();

    struct Step
    {
        const char *name;
        int port; // 0: a test camera on no hub
        TSV_Resolution stored;
        int intervalMs; // 0: the default
        bool resolutionChange; // the camera of the step before changes to `stored`
        TSV_Resolution fitted;
        REFERENCE_TIME frameDuration;
    };
    // Durations are in 100 ns units: 333333 is 30 frames a second, 666667 is 15 and 2000000 is one
    // frame each 200 ms. Each step's remaining bandwidth follows from the ones before, e.g. going
    // from 1,920,000 left to 1,152,000 left means the fourth camera's 320 x 240 at 2000000 takes
    // 768,000.
    const Step steps[] = {
        {"first camera: what it asks", 1, R640, 0, false, R640, 333333},
        {"second camera: what it asks", 2, R640, 0, false, R640, 333333},
        {"third camera: what it asks still fits", 3, R320, 0, false, R320, 333333},
        // 11,136,000 left without it: no 640 x 480 rate within 333 ms, the fastest that fits.
        {"third camera changing to 640 x 480 keeps it", 3, R640, 0, true, R640, 666667},
        // 1,920,000 left: no 640 x 480 rate fits, one within 200 ms at another size does.
        {"fourth camera: within its capture interval at another size", 4, R640, 200, false, R320, 2000000},
        // 1,152,000 left: nothing within 333 ms, the highest bandwidth that fits.
        {"fifth camera: neither kept", 5, R640, 0, false, R320, 2000000},
        // 384,000 left: nothing fits, the camera connects as it asked.
        {"sixth camera: nothing fits", 6, R640, 0, false, R640, 333333},
        {"camera on no hub", 0, R640, 0, false, R640, 333333},
    };
    // Steps run in order and the third camera's resolution change reuses the camera made in the
    // step before it.
    TSV_Camera *camera = nullptr;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        // The change step keeps the camera it has and only resizes it; the other steps add a new
        // camera.
        if (step.resolutionChange) {
            camera->ResolutionSet(step.stored);
            EXPECT_EQ(camera->ResolutionGet(), step.stored);
            EXPECT_EQ(camera->CameraSettingsGet().ValueRead(SV_Camera::Resolution), QString::number(step.stored));
        } else {
            // Port 0 names a test camera with no hub in the tree, so no hub budget applies and it
            // gets what it asks for.
            const QString displayName = step.port ? devices.CameraAdd(hub, 1, step.port, QStringLiteral("Cam"),
                                                                      QStringLiteral("/dev/null"))
                                                  : QStringLiteral("kivo:test-camera:9");
            const int number = settings.CameraIndexGet(displayName, SV_Camera::TypeUSB, true);
            // The requested resolution and any interval are stored before the camera exists, so
            // the fitting starts from them.
            settings.CameraValueWrite(number, SV_Camera::Resolution, QString::number(step.stored));
            if (step.intervalMs)
                settings.CameraValueWrite(number, SV_Camera::Interval, QString::number(step.intervalMs));
            source.monikers.append(TestCameraMoniker(displayName, QStringLiteral("Cam %1").arg(step.port)));
            // Each new moniker is picked up by this device change, and the new camera is appended
            // to the end of the list.
            cameras.DeviceChange();
            camera = cameras.ItemGet(cameras.CountGet() - 1);
            ASSERT_EQ(camera->DisplayNameGet(), displayName);
            // The camera keeps the resolution it was given; only its connection is fitted.
            EXPECT_EQ(camera->ResolutionGet(), step.stored);
        }
        // The connected stream format shows what was fitted, which can differ from the resolution
        // the camera reports.
        const TDS_MediaType format = camera->CapturePin()->StreamConfigGet().FormatGet();
        EXPECT_EQ(ResolutionToStr(ResolutionOf(format)), ResolutionToStr(step.fitted));
        EXPECT_EQ(format.AvgTimePerFrameGet(), step.frameDuration);
        // What the hub carries of it from now on, measured.
        const std::int64_t bandwidth =
            TSV_CameraBandwidthList::BandwidthOf(step.frameDuration, format.VideoInfoGet()->bmiHeader.biSizeImage);
        // The measured bandwidth must settle at what the fitted frame size and duration give.
        EXPECT_TRUE(EventWait::Until([&] { return camera->BandwidthGet() == bandwidth; }))
            << camera->BandwidthGet() << " instead of " << bandwidth;
    }
}

TEST_F(CameraListTest, CamerasAreFoundByNumberSwitchedTogetherAndCheckedByTheWatcher)
{
    ScopedEnvironment count("KIVO_TEST_CAMERAS", QByteArray("2"));
    TSV_Cameras cameras(&settings);
    // Asking for the sender before one is set throws with this message.
    EXPECT_EQ(ErrorOf([&] { cameras.EmailSenderGet(); }), QStringLiteral("FEmailSender is not assigned"));
    cameras.Start();
    ASSERT_EQ(cameras.CountGet(), 2);
    TSV_Camera *second = cameras.ItemGet(1);
    EXPECT_EQ(cameras.Find(second->CameraNumberGet()), second);
    // Find looks a camera up by its number; a number no camera has gives nullptr.
    EXPECT_EQ(cameras.Find(999), nullptr);
    EXPECT_EQ(cameras.CaptureManagerCount(), 2);
    EXPECT_EQ(&cameras.CaptureManagerGet(1), &second->ManagerGet());

    // ActiveAllSet stops or starts every camera in the list.
    cameras.ActiveAllSet(false);
    for (int i = 0; i < cameras.CountGet(); ++i)
        EXPECT_FALSE(cameras.ItemGet(i)->GraphRunning()) << i;
    cameras.ActiveAllSet(true);
    for (int i = 0; i < cameras.CountGet(); ++i)
        EXPECT_TRUE(cameras.ItemGet(i)->ActiveGet()) << i;

    // At the full hour the watcher brings back the capturing of every active camera.
    second->ManagerGet().CapturingSet(false);
    // Check brings back capturing that was switched off on an active camera.
    cameras.TimeTableManagerGet().Check();
    EXPECT_TRUE(second->ManagerGet().CapturingGet());

    // With an enabled sender, a camera's e-mail alerts run its e-mail-alert detector.
    TSV_EmailSender sender(&settings);
    // The sender is disabled at first, so turning alerts on alone does not enable the detector.
    cameras.EmailSenderSet(&sender);
    EXPECT_EQ(&cameras.EmailSenderGet(), &sender);
    second->EmailAlertsGet().EnabledSet(true);
    EXPECT_FALSE(second->EmailAlertDetectorGet().EnabledGet());
    sender.EnabledSet(true);
    // Enabling the sender does not reach the detector by itself; EmailAlertDetectorUpdate has to
    // be called.
    second->EmailAlertDetectorUpdate();
    EXPECT_TRUE(second->EmailAlertDetectorGet().EnabledGet());
    second->ActiveSet(false);
    EXPECT_FALSE(second->EmailAlertDetectorGet().EnabledGet());
    // The sender was declared after the list and is destroyed before it, so the list stops
    // pointing at it here.
    cameras.EmailSenderSet(nullptr);
}

TEST_F(CameraListTest, PluggingAndUnpluggingIsFollowedAfterStart)
{
    // Only a hub exists at Start, so the list starts empty and has to notice the webcam when it
    // appears.
    const QString hub = devices.RootHubAdd(1, QStringLiteral("480"));
    std::vector<QString> removed; // "LastRemoved" as the handler saw it
    TSV_Cameras cameras(&settings);
    // The handler records the LastRemoved value as it was when the handler ran, to compare with
    // the store afterwards.
    cameras.CameraRemovedHandlerSet([&](TSV_Camera *camera, int) {
        removed.push_back(camera->CameraSettingsGet().ValueRead(SV_Camera::LastRemoved));
    });
    cameras.Start();
    EXPECT_EQ(cameras.CountGet(), 0);

    const QString webcam = devices.CameraAdd(hub, 1, 3, QStringLiteral("Webcam"), QStringLiteral("/dev/null"));
    // No DeviceChange is called here; the list must pick up the new device on its own, hence the
    // wait.
    ASSERT_TRUE(EventWait::Until([&] { return cameras.CountGet() == 1; }));
    EXPECT_EQ(cameras.ItemGet(0)->DisplayNameGet(), webcam);
    EXPECT_EQ(cameras.ItemGet(0)->NameGet(), QStringLiteral("Webcam"));

    // Removing the webcam's parent node from the tree is what counts as unplugging it.
    devices.tree.Remove(webcam.left(webcam.lastIndexOf(QLatin1Char('/'))));
    ASSERT_TRUE(EventWait::Until([&] { return cameras.CountGet() == 0; }));
    ASSERT_EQ(removed.size(), 1u);
    // The stamp was written before the handler ran and stays in the store after the camera is
    // freed.
    EXPECT_EQ(removed[0].size(), 17);
    EXPECT_EQ(Stored(webcam, SV_Camera::LastRemoved), removed[0]);
}
