/*
 * Tests one test camera built straight on a settings store, without a camera list: its resolution
 * handling, timers, frame skipping, stop and free, e-mail alert versus record-on-motion switching,
 * stored switches, graph build errors and how switching off interacts with a preview window. Each
 * test writes the values it needs through Store first, then calls CameraMake, because the camera
 * reads its settings when it is constructed. PatternSourceOf reaches into a running camera's
 * GStreamer bin so a test can cap the frames the pattern source gives. Cameras live in a
 * unique_ptr inside the test body, so each is freed before the fixture's log, footage and
 * settings.
 */
#include "Source/Engine/SV_Camera.h"

#include "Source/Base/SV_Settings.h"
#include "Components/DirectShow/DS_VideoWindow.h"
#include "Source/Engine/SV_CameraCaptureGraph.h"
#include "Source/Engine/SV_Queue.h"
#include "tests/Source/Engine/CameraTestSupport.h"
#include "tests/support/DeadlockGuard.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// One test camera on the test's own store, outside any camera list.
class CameraTest : private GstTestFixture, public ::testing::Test
{
protected:
    // Stores a value of the test camera before it is made.
    void Store(const QString &name, const QString &value)
    {
        // The third argument lets CameraIndexGet create the camera's entry, so a value can be
        // stored before the camera exists; CameraMake then finds the same number for the same
        // moniker.
        const int number = settings.CameraIndexGet(TestCameraMoniker().DisplayNameGet(), SV_Camera::TypeUSB, true);
        settings.CameraValueWrite(number, name, value);
    }
    // A camera with its detectors wired as the controller does.
    std::unique_ptr<TSV_Camera> CameraMake()
    {
        // The camera has no owner list (null) and reads and writes the fixture's settings, so
        // values stored with Store before this call are the ones it loads.
        auto camera = std::make_unique<TSV_Camera>(nullptr, &settings, TestCameraMoniker());
        // Without this wiring the motion tests would have no detectors fed or capturing to check.
        DetectorsWire(*camera, footage.catalogue);
        return camera;
    }

    // Members are built in this order and destroyed in reverse, so settings go first, then
    // footage, then the log.
    ProgramLog log;
    FootageCatalogue footage;
    TSV_Settings settings;
};

// The pattern source of a test camera, to limit the frames it gives.
GstElement *PatternSourceOf(TSV_Camera &camera)
{
    GstElement *found = nullptr;
    // Recursing walks nested bins too, so the source is found however deep the capture graph puts
    // it.
    GstIterator *children = gst_bin_iterate_recurse(GST_BIN(camera.ElementGet()));
    GValue item = G_VALUE_INIT;
    // The loop stops at the first match or at any result other than GST_ITERATOR_OK, including
    // DONE and RESYNC; in those cases the function returns nullptr.
    while (!found && gst_iterator_next(children, &item) == GST_ITERATOR_OK) {
        auto *child = GST_ELEMENT(g_value_get_object(&item));
        if (QLatin1String(GST_OBJECT_NAME(gst_element_get_factory(child))) == QLatin1String("videotestsrc"))
            found = child;
        // Resetting drops the reference the iterator put in item before the next call fills it
        // again.
        g_value_reset(&item);
    }
    // The returned pointer holds no reference of its own; it stays valid only while the camera's
    // bin holds the element.
    g_value_unset(&item);
    gst_iterator_free(children);
    return found;
}

// Width sits in the low 16 bits and height in the high ones: 640 + 480 × 65536 = 31,457,920.
constexpr TSV_Resolution Resolution640x480 = 640 | (480 << 16);

} // namespace

TEST_F(CameraTest, LoadedCameraRunsAtTheDefaultResolutionAndOffersItsSizes)
{
    auto camera = CameraMake();
    EXPECT_TRUE(camera->ActiveGet());
    EXPECT_EQ(camera->NameGet(), QStringLiteral("Test Camera 1"));
    // With no stored resolution the camera falls back to SV_ResolutionDefault, which the offered
    // list labels 320 x 240.
    EXPECT_EQ(camera->ResolutionGet(), SV_ResolutionDefault);
    std::vector<TSV_ResolutionItem> offered;
    // ResolutionsList fills the vector in the order the camera offers; the default comes first and
    // carries the "(default)" suffix in its text.
    camera->ResolutionsGet().ResolutionsList(offered);
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0].text, QStringLiteral("320 x 240 (default)"));
    EXPECT_EQ(offered[0].resolution, SV_ResolutionDefault);
    EXPECT_EQ(offered[1].text, QStringLiteral("640 x 480"));
    EXPECT_EQ(offered[1].resolution, Resolution640x480);
    // A snapshot only exists once a frame has come through, so waiting for it proves the graph
    // delivers before GraphRunning is checked.
    EXPECT_TRUE(EventWait::Until([&] { return camera->SnapshotGet() != nullptr; }));
    EXPECT_TRUE(camera->GraphRunning());
    // 30 frames a second.
    EXPECT_EQ(camera->FrameDurationGet(), 333333);
}

TEST_F(CameraTest, TimersNeverTickFasterThanTheCameraDeliversOnceItsRateIsKnown)
{
    // A stored interval of 10 ms is faster than the 33 ms between frames at 30 frames a second, so
    // the timer must be raised to the frame period.
    Store(SV_Camera::Interval, QStringLiteral("10"));
    auto camera = CameraMake();
    TSV_CameraCaptureTimer &recording = camera->ManagerGet().CaptureTimerGet();
    EXPECT_TRUE(recording.Enabled());
    // 30 frames a second: a frame every 33 ms.
    EXPECT_TRUE(EventWait::Until([&] { return recording.Timer().Period() == 33; })) << recording.Timer().Period();
    // The upload timer stays at 60000 ms; the 10 ms interval does not change it.
    EXPECT_EQ(camera->ManagerGet().UploadTimerGet().Timer().Period(), 60000);
}

TEST_F(CameraTest, StoredResolutionIsTakenOnlyWhenTheCameraOffersIt)
{
    struct Case
    {
        const char *name;
        std::optional<QString> stored;
        TSV_Resolution expected;
    };
    // Each case stores its value on the same store and builds a fresh camera, which is freed at
    // the end of its loop pass before the next Store.
    const Case cases[] = {
        {"offered", QString::number(Resolution640x480), Resolution640x480},
        {"not offered (1280 x 720)", QString::number(1280 | (720 << 16)), SV_ResolutionDefault},
        {"no number", QStringLiteral("640x480"), SV_ResolutionDefault},
        {"missing", std::nullopt, SV_ResolutionDefault},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The missing case stores an empty string, so the camera sees no usable number and takes
        // the default.
        Store(SV_Camera::Resolution, c.stored.value_or(QString()));
        auto camera = CameraMake();
        EXPECT_EQ(camera->ResolutionGet(), c.expected);
        std::unique_ptr<TSV_Snapshot> snapshot;
        // The snapshot's bitmap size proves the graph really runs at the chosen resolution, not
        // only that ResolutionGet reports it.
        ASSERT_TRUE(EventWait::Until([&] { return (snapshot = camera->SnapshotGet()) != nullptr; }));
        EXPECT_EQ(snapshot->Bitmap().Width(), ResolutionWidth(c.expected));
        EXPECT_EQ(snapshot->Bitmap().Height(), ResolutionHeight(c.expected));
    }
}

TEST_F(CameraTest, ChangingTheResolutionWhileRunningStoresItAndRestartsAtTheNewSize)
{
    auto camera = CameraMake();
    ASSERT_TRUE(EventWait::Until([&] { return camera->SnapshotGet() != nullptr; }));
    // ResolutionSet is called while frames flow, so it must stop the graph, store the value and
    // restart.
    camera->ResolutionSet(Resolution640x480);
    // The change has finished by the time ResolutionSet returns; the camera is active again and
    // its capture timer enabled.
    EXPECT_FALSE(camera->ResolutionChangingGet());
    EXPECT_EQ(camera->ResolutionGet(), Resolution640x480);
    EXPECT_EQ(camera->CameraSettingsGet().ValueRead(SV_Camera::Resolution), QString::number(Resolution640x480));
    EXPECT_TRUE(camera->ActiveGet());
    EXPECT_TRUE(camera->ManagerGet().CaptureTimerGet().Enabled());
    EXPECT_TRUE(EventWait::Until([&] {
        const std::unique_ptr<TSV_Snapshot> snapshot = camera->SnapshotGet();
        return snapshot && snapshot->Bitmap().Width() == 640;
    }));
    // A resolution the camera does not offer changes nothing.
    camera->ResolutionSet(1280 | (720 << 16));
    // 1280 x 720 is not in the offered list, so both the running resolution and the stored value
    // stay at 640 x 480.
    EXPECT_EQ(camera->ResolutionGet(), Resolution640x480);
}

TEST_F(CameraTest, SkippedFramesAreNeverCapturedWhileTheDetectorsGetThem)
{
    // Skip count 5 with a source that gives only 5 buffers means every frame is skipped; Mode "1"
    // turns on recording on motion and MD_Interval is its detector's interval.
    Store(SV_Camera::SkipFramesCount, QStringLiteral("5"));
    Store(SV_Camera::Mode, QStringLiteral("1"));
    Store(SV_Camera::MD_Interval, QStringLiteral("20"));
    // The queue must outlive the camera, which keeps a pointer to it from SnapshotQueueSet.
    TSV_SnapshotQueue queue(&settings);
    auto camera = CameraMake();
    camera->SnapshotQueueSet(&queue);
    EXPECT_EQ(camera->CaptureGraphGet().FrameSkipperGet().SkipFramesCountGet(), 5);

    // Five frames only: the ball moves in them, the recording detector starts capturing on motion,
    // and yet nothing is captured.
    camera->ActiveSet(false);
    // The videotestsrc "num-buffers" property ends the stream after that many buffers; it is set
    // while the camera is off and takes effect when it is switched back on.
    g_object_set(PatternSourceOf(*camera), "num-buffers", 5, nullptr);
    camera->ActiveSet(true);
    // Both motion and capturing must be seen, so the absence of snapshots below cannot come from
    // capture never starting.
    ASSERT_TRUE(EventWait::Until([&] { return camera->MotionDetected() && camera->ManagerGet().CapturingGet(); }));
    // A pause gives any frame that wrongly passed the skipper time to reach the queue.
    EventWait::For(500);
    EXPECT_FALSE(camera->FrameSkipperPassed());
    EXPECT_EQ(queue.Count(), 0);

    // With frames going on, the camera captures after them.
    camera->ActiveSet(false);
    // -1 lifts the buffer limit, so frames after the first five pass the skipper and reach the
    // queue.
    g_object_set(PatternSourceOf(*camera), "num-buffers", -1, nullptr);
    camera->ActiveSet(true);
    EXPECT_TRUE(EventWait::Until([&] { return queue.Count() > 0; }));
    EXPECT_TRUE(camera->FrameSkipperPassed());
}

TEST_F(CameraTest, StopWhileFramesAreSkippedReturns)
{
    // A skip count of 1,000,000 is never reached within the test, so the camera stays in the
    // skipping state throughout.
    Store(SV_Camera::SkipFramesCount, QStringLiteral("1000000"));
    Store(SV_Camera::Mode, QStringLiteral("1"));
    auto camera = CameraMake();
    // Waiting for the detector to count pixels shows frames are flowing before the stop is tried.
    ASSERT_TRUE(EventWait::Until([&] { return camera->RecordingDetectorGet().PixelTotalGet() > 0; }));
    // If a stop or the final free below hangs, the guard reports this text instead of the test
    // never ending.
    const DeadlockGuard guard(60, "stopping a camera that skips frames");
    // Five rounds show that each stop returns, with the graph stopped and the skipper still not
    // passed, and that each restart turns the camera active again.
    for (int round = 0; round < 5; ++round) {
        camera->ActiveSet(false);
        EXPECT_FALSE(camera->GraphRunning());
        EXPECT_FALSE(camera->FrameSkipperPassed());
        camera->ActiveSet(true);
        EXPECT_TRUE(camera->ActiveGet());
    }
    // Freed while it skips.
    camera.reset();
}

TEST_F(CameraTest, EmailAlertsAndRecordingOnMotionExcludeEachOther)
{
    // Mode "1" makes the capture timer start in ModeOnMotion, and the recording detector is then
    // the camera's motion detector.
    Store(SV_Camera::Mode, QStringLiteral("1"));
    auto camera = CameraMake();
    TSV_CameraCaptureTimer &timer = camera->ManagerGet().CaptureTimerGet();
    ASSERT_EQ(timer.Mode(), TSV_CameraCaptureTimerBase::ModeOnMotion);
    EXPECT_TRUE(camera->RecordingDetectorGet().EnabledGet());
    EXPECT_EQ(&camera->MotionDetectorGet(), &camera->RecordingDetectorGet());

    // Turning e-mail alerts on switches the timer to continuous, stores Mode "0", disables the
    // recording detector and makes the e-mail-alert detector the motion detector.
    camera->EmailAlertsGet().EnabledSet(true);
    EXPECT_EQ(timer.Mode(), TSV_CameraCaptureTimerBase::ModeContinuous);
    EXPECT_EQ(camera->CameraSettingsGet().ValueRead(SV_Camera::Mode), QStringLiteral("0"));
    EXPECT_EQ(camera->CameraSettingsGet().ValueRead(SV_Camera::EmailAlertsEnabled), QStringLiteral("1"));
    EXPECT_FALSE(camera->RecordingDetectorGet().EnabledGet());
    EXPECT_TRUE(camera->ManagerGet().CapturingGet());
    EXPECT_EQ(&camera->MotionDetectorGet(), static_cast<TSV_MotionDetector *>(&camera->EmailAlertDetectorGet()));
    // Without an e-mail sender the e-mail-alert detector stays off.
    EXPECT_FALSE(camera->EmailAlertDetectorGet().EnabledGet());

    // Going back to record on motion turns e-mail alerts off again and stores "0" for them, so the
    // two are never on together.
    timer.ModeSet(TSV_CameraCaptureTimerBase::ModeOnMotion);
    EXPECT_FALSE(camera->EmailAlertsGet().EnabledGet());
    EXPECT_EQ(camera->CameraSettingsGet().ValueRead(SV_Camera::EmailAlertsEnabled), QStringLiteral("0"));
    EXPECT_TRUE(camera->RecordingDetectorGet().EnabledGet());
}

TEST_F(CameraTest, StoredSwitchesAndLastMailAreRead)
{
    struct Case
    {
        QString emailAlerts;
        QString skipFrames;
        QString lastSent;
        bool alertsOn;
        int skip;
        double last;
    };
    // "1" and "2" read as on while "0" and "True" read as off; a negative skip count is kept as
    // stored; "many", "x" and empty values read as 0.
    const Case cases[] = {
        {QStringLiteral("1"), QStringLiteral("7"), QStringLiteral("45000.5"), true, 7, 45000.5},
        {QStringLiteral("2"), QStringLiteral("-3"), QStringLiteral("x"), true, -3, 0},
        {QStringLiteral("0"), QStringLiteral("many"), QString(), false, 0, 0},
        {QStringLiteral("True"), QString(), QString(), false, 0, 0},
    };
    // Each pass stores all three values on the shared store before making a fresh camera, so no
    // case depends on the one before.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.emailAlerts.toStdString());
        Store(SV_Camera::EmailAlertsEnabled, c.emailAlerts);
        Store(SV_Camera::SkipFramesCount, c.skipFrames);
        Store(SV_Camera::LastEmailSent, c.lastSent);
        auto camera = CameraMake();
        EXPECT_EQ(camera->EmailAlertsGet().EnabledGet(), c.alertsOn);
        EXPECT_EQ(camera->CaptureGraphGet().FrameSkipperGet().SkipFramesCountGet(), c.skip);
        EXPECT_EQ(camera->EmailAlertsGet().LastEmailSentGet(), c.last);
    }
    auto camera = CameraMake();
    // The written double is stored as its plain decimal text, 45001.25.
    camera->EmailAlertsGet().LastEmailSentWrite(45001.25);
    EXPECT_EQ(camera->CameraSettingsGet().ValueRead(SV_Camera::LastEmailSent), QStringLiteral("45001.25"));
}

TEST_F(CameraTest, CaptureGraphThatCannotBeBuiltIsLoggedAsAnError)
{
    auto camera = CameraMake();
    // The camera is in its own graph already.
    TSV_CameraCaptureGraph second(*camera);
    // Building a second capture graph for a camera that is already in one fails with
    // VFW_E_DUPLICATE_FILTER, and Build throws that error's text.
    EXPECT_EQ(ErrorOf([&] { second.Build(); }), ErrorTextGet(VFW_E_DUPLICATE_FILTER));
    // The failure is logged exactly once with the "Er:" prefix as well as thrown.
    EXPECT_EQ(log.Count(QStringLiteral("Er: Error building capture graph: ") + ErrorTextGet(VFW_E_DUPLICATE_FILTER)), 1);
}

TEST_F(CameraTest, SwitchingOffStopsTheGraphAndTellsTheOwnerButAPreviewKeepsItRunning)
{
    std::vector<bool> changes;
    auto camera = CameraMake();
    // The handler captures camera by reference, so the comparison uses the unique_ptr's current
    // pointer.
    camera->ActiveChangedHandlerSet([&](TSV_Camera *sender, bool active) {
        EXPECT_EQ(sender, camera.get());
        changes.push_back(active);
    });
    ASSERT_TRUE(EventWait::Until([&] { return camera->GraphRunning(); }));
    EXPECT_TRUE(camera->ManagerGet().CapturingGet());

    // Switching off stops the graph, disconnects the capture pin, clears the stored active switch,
    // stops capturing and its timer, drops the snapshot and reports zero bandwidth.
    camera->ActiveSet(false);
    EXPECT_EQ(changes, std::vector<bool>{false});
    EXPECT_FALSE(camera->GraphRunning());
    EXPECT_FALSE(camera->CapturePin()->IsConnected());
    EXPECT_FALSE(camera->SettingsWrapperGet().Active());
    EXPECT_FALSE(camera->ManagerGet().CapturingGet());
    EXPECT_FALSE(camera->ManagerGet().CaptureTimerGet().Enabled());
    EXPECT_EQ(camera->SnapshotGet(), nullptr);
    EXPECT_EQ(camera->BandwidthGet(), 0);
    // A second switch-off changes nothing, so the handler is not called again.
    camera->ActiveSet(false);
    EXPECT_EQ(changes.size(), 1u);

    // A preview shows an inactive camera; switching it on and off again leaves the preview running.
    QObject owner;
    int pictures = 0;
    TDS_VideoWindow window;
    window.OwnerSet(&owner, [&](const QImage &) { ++pictures; });
    // Setting a video window runs the graph for the preview even though the camera is inactive,
    // and capturing stays off.
    camera->CaptureGraphGet().VideoWindowSet(&window);
    EXPECT_TRUE(EventWait::Until([&] { return pictures > 2; }));
    EXPECT_FALSE(camera->ManagerGet().CapturingGet());
    // While a preview is set, switching on starts capturing and switching off stops only
    // capturing; the graph keeps running and each change still reaches the handler.
    camera->ActiveSet(true);
    EXPECT_TRUE(camera->ManagerGet().CapturingGet());
    camera->ActiveSet(false);
    EXPECT_EQ(changes, (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(camera->GraphRunning());
    const int shown = pictures;
    EXPECT_TRUE(EventWait::Until([&] { return pictures > shown + 2; }));

    // Removing the window while the camera is inactive stops the graph and disconnects the capture
    // pin.
    camera->CaptureGraphGet().VideoWindowSet(nullptr);
    EXPECT_FALSE(camera->GraphRunning());
    EXPECT_FALSE(camera->CapturePin()->IsConnected());
}
