/*
 * Exercises the camera video pane at two levels. The overlay painter and the rate-unit helper are
 * checked as free functions on an image and a plain state. Pane tests run first on a pane with no
 * camera, then on a pane bound to the single test camera of a started controller from the fixture.
 * They cover frames moving and stopping with visibility, the coupling of two alert buttons,
 * releasing a pane while its dialogs are open, a device without formats, and full screen. Optional
 * screenshots are saved for inspection.
 */
#include "Source/Forms/Cameras/SV_VideoWindow.h"

#include "Components/DirectShow/DS_CaptureGraph.h"
#include "Components/DirectShow/DS_Painter.h"
#include "Components/DirectShow/DS_VideoWindow.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Engine/SV_Camera.h"
#include "Source/Engine/SV_Cameras.h"
#include "Source/Engine/SV_Controller.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Forms/Cameras/SV_CameraPropertiesDialog.h"
#include "Source/Forms/Cameras/SV_CameraThumbnails.h"
#include "Source/Forms/Cameras/SV_MotionDetectorCalibrateDialog.h"
#include "Source/Forms/Cameras/SV_MotionDetectorWindow.h"
#include "tests/Components/DirectShow/DS_TestSupport.h"
#include "tests/Source/Engine/CameraTestSupport.h"
#include "tests/Source/Forms/ModalDialogDriver.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScopeGuard>
#include <QScreen>
#include <QSet>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace {

// The first five fields are inputs copied into the overlay state. drawn is the expected return of
// the painter, aqua means the cyan size text appears and red means the red motion mark appears.
struct OverlayCase
{
    const char *name;
    bool camera;
    bool info;
    bool motion;
    bool calibrating;
    bool drawn;
    bool aqua;
    bool red;
};

// Whether any pixel of the colour lies within the rectangle.
bool ColourIn(const QImage &image, const QRect &area, QRgb colour)
{
    // Bounds are inclusive on both ends, and the alpha byte is masked off so a half-transparent
    // pixel of the colour still counts.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                return true;
    return false;
}

} // namespace

TEST(VideoOverlayTest, DrawsTheFrameSizeAndRateWithTheInformationFlagAndTheMotionMarkOnlyOutsideCalibration)
{
    // Without a camera nothing is drawn even with both flags set. Calibration suppresses only the
    // motion mark, so "motion while calibrating" draws nothing at all.
    const OverlayCase cases[] = {
        {"no camera", false, true, true, false, false, false, false},
        {"nothing set", true, false, false, false, false, false, false},
        {"information", true, true, false, false, true, true, false},
        {"motion", true, false, true, false, true, false, true},
        {"motion while calibrating", true, false, true, true, false, false, false},
        {"both", true, true, true, false, true, true, true},
    };
    for (const OverlayCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A 333 ms interval yields rate 3 in FPS, as the next test shows; only the flags vary per
        // case.
        TSV_VideoOverlayState state = VideoOverlayRateFill({}, 333);
        state.camera = c.camera;
        state.info = c.info;
        state.motion = c.motion;
        state.calibrating = c.calibrating;
        QImage overlay(320, 240, QImage::Format_ARGB32);
        // A fully transparent start means any cyan or red pixel found later must come from the
        // painter.
        overlay.fill(0);
        bool drawn = false;
        {
            QPainter painter(&overlay);
            // The overlay is 320 by 240, matching the "[320x240]" text the aqua check looks for.
            drawn = VideoOverlayPaint(painter, 240, 320, state);
        }
        EXPECT_EQ(drawn, c.drawn);
        // "[320x240]" in the upper left quarter; the mark in the lower left.
        EXPECT_EQ(ColourIn(overlay, QRect(0, 0, 160, 120), qRgb(0, 255, 255)), c.aqua);
        EXPECT_EQ(ColourIn(overlay, QRect(0, 120, 160, 120), qRgb(255, 0, 0)), c.red);
    }
}

TEST(VideoOverlayTest, TheRateOfTheCurrentIntervalIsShownInItsShortUnit)
{
    const struct {
        qint64 interval;
        qint64 rate;
        const char *unit;
    } cases[] = {{333, 3, "FPS"}, {1000, 1, "FPS"}, {2000, 30, "FPM"}, {120000, 30, "FPH"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.interval);
        const TSV_VideoOverlayState state = VideoOverlayRateFill({}, c.interval);
        EXPECT_EQ(state.rate, c.rate);
        EXPECT_EQ(state.unit, QString::fromLatin1(c.unit));
    }
}

TEST(VideoWindowPaneTest, APaneWithoutCameraSaysSoAndOffersNothing)
{
    // A default-constructed pane has no camera, so every camera action is disabled and preview and
    // snapshot requests fail.
    TfrSV_VideoWindow pane;
    EXPECT_EQ(pane.Caption(), QStringLiteral("Camera not assigned"));
    EXPECT_FALSE(pane.actConfigure->isEnabled());
    EXPECT_FALSE(pane.actRecStart->isEnabled());
    EXPECT_FALSE(pane.actSnapshot->isEnabled());
    EXPECT_FALSE(pane.PreviewSet(true));
    EXPECT_EQ(pane.LiveSnapshotGet(), nullptr);
    EXPECT_FALSE(pane.miDEBUGCapabilities->isVisible());
    // Asking for the snapshot queue without a camera throws a std::exception with this exact
    // message.
    try {
        pane.SnapshotQueueGet();
        ADD_FAILURE() << "no exception";
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "Failed to get snapshots queue");
    }
}

namespace {

// The pane on a test camera of the controller (KIVO_TEST_CAMERAS=1).
class UsbVideoWindowPaneTest : protected UsbTestCameraController, public ::testing::Test
{
};

} // namespace

TEST_F(UsbVideoWindowPaneTest, ShowsMovingFramesAndHidingOnlyStopsTakingThem)
{
    controller.Start();
    ASSERT_EQ(controller.CamerasGet().CountGet(), 1);
    TSV_Camera &camera = *controller.CamerasGet().ItemGet(0);
    // Heap-allocated and handed to Release at the end instead of being deleted by the test.
    auto *pane = new TfrSV_VideoWindow;
    pane->CatalogueSet(&footage.catalogue);
    pane->resize(320, 260);
    pane->CameraSet(&camera);
    pane->show();
    EXPECT_EQ(pane->Caption(), QStringLiteral("Test Camera 1 - Constant Capture"));
    EXPECT_TRUE(pane->actConfigure->isEnabled());
    ASSERT_NE(camera.CaptureGraphGet().VideoWindowGet(), nullptr);

    TVideoWindow &video = *pane->VideoWindowGet();
    // Two taken frames prove delivery. Waiting for a frame unlike the first proves the picture
    // moves rather than repeating.
    ASSERT_TRUE(EventWait::Until([&] { return video.FramesTakenGet() >= 2; }));
    const QImage first = video.FrameGet();
    ASSERT_TRUE(EventWait::Until([&] { return video.FrameGet() != first; }));

    pane->hide();
    // The 300 ms pause lets frames already in flight arrive. After that the count must stay fixed
    // for 500 ms while the capture graph keeps running and keeps the video window attached.
    EventWait::For(300);
    const int taken = video.FramesTakenGet();
    EventWait::For(500);
    EXPECT_EQ(video.FramesTakenGet(), taken);
    EXPECT_TRUE(camera.CaptureGraphGet().IsRunning());
    EXPECT_NE(camera.CaptureGraphGet().VideoWindowGet(), nullptr);

    pane->show();
    EXPECT_TRUE(EventWait::Until([&] { return video.FramesTakenGet() > taken; }));
    EXPECT_TRUE(camera.CaptureGraphGet().IsRunning());

    // Release detaches the video window from the capture graph, yet capture itself goes on.
    pane->Release();
    EXPECT_EQ(camera.CaptureGraphGet().VideoWindowGet(), nullptr);
    EXPECT_TRUE(camera.CaptureGraphGet().IsRunning());
}

namespace {

// The bytes of the frame the camera's grabber holds now (empty without one).
QByteArray GrabbedFrame(TSV_Camera &camera)
{
    // Copies only width times 3 bytes of each row, so row padding cannot make two equal pictures
    // differ.
    TBGRFrame frame;
    if (!camera.CaptureGraphGet().GrabberGet().FrameBitmapGet(frame))
        return {};
    QByteArray bytes;
    for (int y = 0; y < frame.Height(); ++y)
        bytes.append(reinterpret_cast<const char *>(frame.Row(y)), qsizetype(frame.Width()) * 3);
    return bytes;
}

} // namespace

TEST_F(UsbVideoWindowPaneTest, AHiddenPaneConvertsAndPaintsNothingAndTakesTheNextFrameWhenShown)
{
    controller.Start();
    ASSERT_EQ(controller.CamerasGet().CountGet(), 1);
    TSV_Camera &camera = *controller.CamerasGet().ItemGet(0);
    auto *pane = new TfrSV_VideoWindow;
    // The guard releases the pane even when an ASSERT below returns early.
    const auto release = qScopeGuard([pane] { pane->Release(); });
    pane->CatalogueSet(&footage.catalogue);
    pane->resize(320, 260);
    pane->CameraSet(&camera);
    pane->show();
    // The information overlay wants the painter.
    pane->InfoFlagSet(true);
    TDS_Painter &painter = camera.CaptureGraphGet().PainterGet();
    EXPECT_TRUE(painter.EnabledGet());
    TVideoWindow &video = *pane->VideoWindowGet();
    const TDS_VideoWindow &renderer = video.RendererGet();
    ASSERT_TRUE(EventWait::Until([&] { return video.FramesTakenGet() >= 2; }));

    pane->hide();
    // A frame already on its way when the pane was hidden may still be handed on; none after it.
    const int posted = renderer.FramesPostedGet() + 1;
    QSet<QByteArray> frames;
    // Four distinct grabbed frames show the camera still produces new pictures while the renderer
    // posts nothing further.
    ASSERT_TRUE(EventWait::Until([&] {
        frames.insert(GrabbedFrame(camera));
        return frames.size() >= 4;
    }));
    EXPECT_LE(renderer.FramesPostedGet(), posted);
    // Hiding turns the painter off, and showing the pane again turns it back on before new frames
    // are taken.
    EXPECT_FALSE(painter.EnabledGet());
    EXPECT_TRUE(camera.CaptureGraphGet().IsRunning());

    const int taken = video.FramesTakenGet();
    pane->show();
    EXPECT_TRUE(painter.EnabledGet());
    EXPECT_TRUE(EventWait::Until([&] { return video.FramesTakenGet() > taken; }));
}

TEST_F(UsbVideoWindowPaneTest, RecordOnMotionAndEmailAlertSwitchEachOthersButtonsOff)
{
    controller.Start();
    ASSERT_EQ(controller.CamerasGet().CountGet(), 1);
    TSV_Camera &camera = *controller.CamerasGet().ItemGet(0);
    TfrSV_VideoWindow pane;
    pane.CatalogueSet(&footage.catalogue);
    pane.CameraSet(&camera);

    // Each switch is made by setting the check state and then calling the toggle handler. Turning
    // record-on-motion on clears both the camera's e-mail alerts and the e-mail button. Turning
    // e-mail back on clears the record-on-motion button.
    pane.actEmailAlert->setChecked(true);
    pane.EmailAlertToggle();
    ASSERT_TRUE(camera.EmailAlertsEnabled());
    EXPECT_TRUE(pane.actEmailAlert->isChecked());

    pane.actRecordOnMotion->setChecked(true);
    pane.RecordOnMotionToggle();
    EXPECT_TRUE(pane.actRecordOnMotion->isChecked());
    EXPECT_FALSE(camera.EmailAlertsEnabled());
    EXPECT_FALSE(pane.actEmailAlert->isChecked());

    pane.actEmailAlert->setChecked(true);
    pane.EmailAlertToggle();
    EXPECT_TRUE(pane.actEmailAlert->isChecked());
    EXPECT_FALSE(pane.actRecordOnMotion->isChecked());
    // The camera is detached before the stack pane is destroyed.
    pane.CameraSet(nullptr);
}

TEST_F(UsbVideoWindowPaneTest, ReleaseWithThePropertiesDialogOpenClosesItWithCancelAndFreesThePaneAtIdle)
{
    controller.Start();
    ASSERT_EQ(controller.CamerasGet().CountGet(), 1);
    TSV_Camera &camera = *controller.CamerasGet().ItemGet(0);
    TSV_MotionDetector &detector = camera.MotionDetectorGet();
    const bool detectorEnabled = detector.EnabledGet();
    TfrSV_CameraThumbnails page;
    page.CamerasSet(&controller.CamerasGet());
    page.CatalogueSet(&footage.catalogue);
    page.SettingsSet(&settings);
    page.resize(800, 600);
    page.show();
    // The first pass removes the camera while the properties dialog is on top. The second removes
    // it while the calibration dialog opened from it is on top.
    for (const bool calibrating : {false, true}) {
        SCOPED_TRACE(calibrating ? "calibrating" : "settings");
        page.CameraAdd(camera);
        QPointer<TfrSV_VideoWindowCommon> pane = page.PaneFind(camera);
        ASSERT_FALSE(pane.isNull());
        QPointer<TfrmSV_CameraPropertiesDialog> shown;
        // Removing the camera from the page while a dialog is open must leave the pane alive until
        // that dialog closes.
        const auto release = [&](QWidget *) {
            page.CameraRemove(camera);
            // The pane waits for its dialog.
            EXPECT_FALSE(pane.isNull());
        };
        // The first action handles the properties dialog. It edits the name so that a save would
        // be visible, then either opens calibration, whose dialog the chained release handles, or
        // releases at once.
        TModalDialogDriver driver({[&](QWidget *dialog) {
            shown = qobject_cast<TfrmSV_CameraPropertiesDialog *>(dialog);
            ASSERT_FALSE(shown.isNull());
            shown->edName->setText(QStringLiteral("Never saved"));
            if (calibrating)
                shown->btnMotionDetectorCalibrate->click();
            else
                release(dialog);
        }});
        if (calibrating)
            driver.Then(release);
        // Triggering returns only after the modal dialogs have closed, so every check below sees
        // the final state.
        pane->actConfigure->trigger();
        EXPECT_EQ(driver.ActionsLeft(), 0);
        ASSERT_FALSE(shown.isNull());
        // The dialog ends as cancelled: calibration is closed, the detector is back to its prior
        // enabled state and the edited name was never stored.
        EXPECT_EQ(shown->result(), QDialog::Rejected);
        EXPECT_FALSE(shown->CalibrateDialogGet()->isVisible());
        EXPECT_FALSE(detector.CalibratingGet());
        EXPECT_EQ(detector.EnabledGet(), detectorEnabled);
        EXPECT_EQ(camera.SettingsWrapperGet().Name(), QStringLiteral("Test Camera 1"));
        ASSERT_FALSE(pane.isNull());
        EXPECT_TRUE(pane->isHidden());
        EXPECT_FALSE(pane->BusyGet());
        // An event loop that waits for events goes idle.
        QEventLoop loop;
        QObject::connect(pane, &QObject::destroyed, &loop, &QEventLoop::quit);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        EXPECT_TRUE(pane.isNull());
        // Deleting the pane also detaches its video window from the capture graph.
        EXPECT_EQ(camera.CaptureGraphGet().VideoWindowGet(), nullptr);
    }
}

TEST_F(UsbVideoWindowPaneTest, ACameraThatCannotRunKeepsTheLogoUpAndRaisesNothing)
{
    // The added device sits on a new root hub; its number and speed string are passed as the
    // device table expects them.
    const QString hub = devices.RootHubAdd(1, QStringLiteral("480"));
    // /dev/null opens but answers no video request: a device without formats.
    devices.CameraAdd(hub, 1, 1, QStringLiteral("Webcam"), QStringLiteral("/dev/null"));
    controller.Start();
    TSV_Camera *webcam = nullptr;
    // The fixture's own test camera is also present, so the webcam is looked up by name.
    for (int index = 0; index < controller.CamerasGet().CountGet(); ++index)
        if (controller.CamerasGet().ItemGet(index)->SettingsWrapperGet().Name() == QStringLiteral("Webcam"))
            webcam = controller.CamerasGet().ItemGet(index);
    ASSERT_NE(webcam, nullptr);
    ASSERT_FALSE(webcam->ActiveGet());
    {
        TfrSV_VideoWindow pane;
        pane.CatalogueSet(&footage.catalogue);
        // Binding a camera that cannot run must not throw; the pane keeps its logo and leaves
        // preview off.
        EXPECT_NO_THROW(pane.CameraSet(webcam));
        EXPECT_TRUE(pane.LogoVisible());
        EXPECT_FALSE(pane.actPreview->isChecked());
        EXPECT_EQ(webcam->CaptureGraphGet().VideoWindowGet(), nullptr);
        EXPECT_FALSE(pane.PreviewSet(true));
        // Exactly two error entries are expected once CameraSet and the explicit PreviewSet call
        // have both run.
        EXPECT_EQ(log.Count(QStringLiteral("Er: TfrSV_VideoWindow.PreviewSet: The device offers no stream format.")), 2)
            << log.Text().toStdString();
    }
    // The failed preview attempts leave the camera inactive after the pane is gone.
    EXPECT_FALSE(webcam->ActiveGet());
}

TEST_F(UsbVideoWindowPaneTest, FullScreenCoversTheScreenAndComesBackIntoThePane)
{
    controller.Start();
    ASSERT_EQ(controller.CamerasGet().CountGet(), 1);
    TfrSV_VideoWindow pane;
    pane.CatalogueSet(&footage.catalogue);
    pane.CameraSet(controller.CamerasGet().ItemGet(0));
    pane.show();
    TVideoWindow &video = *pane.VideoWindowGet();
    // Full screen turns the video widget into a top-level window over its whole screen, titled
    // with the pane caption. Leaving full screen puts it back under pnlPreview.
    video.FullScreenSet(true);
    EXPECT_TRUE(video.isWindow());
    EXPECT_EQ(video.geometry(), video.screen()->geometry());
    EXPECT_EQ(video.windowTitle(), pane.Caption());
    video.FullScreenSet(false);
    EXPECT_FALSE(video.isWindow());
    EXPECT_EQ(video.parentWidget(), pane.pnlPreview);
    pane.CameraSet(nullptr);
}

// Screenshots of the pane, its full screen and its dialogs on a moving test camera for the
// developer to look at, written only when KIVO_SHOTS_DIR names a folder.
TEST_F(UsbVideoWindowPaneTest, Screenshots)
{
    const QString folder = qEnvironmentVariable("KIVO_SHOTS_DIR");
    // Without the variable the test is skipped rather than failed.
    if (folder.isEmpty())
        GTEST_SKIP() << "KIVO_SHOTS_DIR is not set";
    controller.Start();
    ASSERT_EQ(controller.CamerasGet().CountGet(), 1);
    TSV_Camera &camera = *controller.CamerasGet().ItemGet(0);
    // Mode 1 is the "Record on Motion" mode of the header rules, so motion detection runs for the
    // first shot.
    camera.ManagerGet().CaptureTimerGet().ModeSet(1);
    TfrSV_VideoWindow pane;
    pane.CatalogueSet(&footage.catalogue);
    pane.resize(480, 400);
    pane.CameraSet(&camera);
    pane.show();
    TVideoWindow &video = *pane.VideoWindowGet();
    // Waits until motion has been detected and more than ten frames have been taken, so the shot
    // shows a live picture with the mark.
    ASSERT_TRUE(EventWait::Until([&] { return camera.MotionDetectorGet().MotionGet() && video.FramesTakenGet() > 10; }));
    EventWait::For(400);
    ASSERT_TRUE(pane.grab().save(QDir(folder).filePath(QStringLiteral("pane-motion-detected.png"))));

    video.FullScreenSet(true);
    EventWait::For(600);
    EXPECT_EQ(video.geometry(), video.screen()->geometry());
    // The whole screen is grabbed because the video is then a separate top-level window, not part
    // of the pane.
    ASSERT_TRUE(video.screen()->grabWindow(0).save(QDir(folder).filePath(QStringLiteral("pane-full-screen.png"))));
    video.FullScreenSet(false);

    TfrmSV_CameraPropertiesDialog settingsDialog;
    settingsDialog.CameraSet(&camera);
    // Load fills the dialog from the camera before one field is overwritten for the picture.
    settingsDialog.Load();
    settingsDialog.mmLocation->setPlainText(QStringLiteral("Back door, ground floor"));
    settingsDialog.show();
    EventWait::For(200);
    ASSERT_TRUE(settingsDialog.grab().save(QDir(folder).filePath(QStringLiteral("edit-camera-settings.png"))));
    settingsDialog.hide();

    TfrmSV_MotionDetectorCalibrateDialog calibration;
    calibration.CameraSet(&camera);
    calibration.setWindowTitle(QStringLiteral("Record On Motion calibration"));
    calibration.show();
    TfrSV_MotionDetectorWindow &window = *calibration.frSV_MotionDetectorWindow;
    // The shot waits until the calibration window shows video and its level bar has risen above
    // zero.
    ASSERT_TRUE(EventWait::Until([&] { return !window.LogoVisible() && window.ggLevel->value() > 0; }));
    EventWait::For(300);
    ASSERT_TRUE(calibration.grab().save(QDir(folder).filePath(QStringLiteral("calibrate-motion-detector.png"))));
    calibration.hide();
    // Every view is detached from the camera before the stack objects are destroyed.
    calibration.CameraSet(nullptr);
    settingsDialog.CameraSet(nullptr);
    pane.CameraSet(nullptr);
}
