/*
 * Tests the motion-detector calibration dialog and the rules of its test window. Two table tests
 * cover the gauge position and the state text. The fixture starts the controller's USB test
 * camera, switches it off and opens the dialog on it. The capture mode decides which detector is
 * shown: mode 1 shows the recording detector and mode 0 shows the e-mail alert detector. The tests
 * check that the dialog loads and clamps values without changing them, that controls write changes
 * through only when not loading, and that the shown detector calibrates while the dialog is open
 * and gets its states back when it is hidden. They also check the test window's preview timer.
 */
#include "Source/Forms/Cameras/SV_MotionDetectorCalibrateDialog.h"

#include "Source/Base/SV_SettingsKeys.h"
#include "Source/Controls/SV_Spin.h"
#include "Source/Engine/SV_CameraCaptureTimer.h"
#include "Source/Engine/SV_Cameras.h"
#include "Source/Engine/SV_Controller.h"
#include "Source/Forms/Cameras/SV_MotionDetectorWindow.h"
#include "tests/Source/Engine/CameraTestSupport.h"
#include "tests/support/EventWait.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSlider>

TEST(MotionDetectorWindowRules, TheGaugeShowsTenTimesTheRootOfTheLevel)
{
    const struct {
        int level;
        int position;
    } cases[] = {{0, 0}, {1, 10}, {2, 14}, {25, 50}, {99, 99}, {100, 100}, {255, 100}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(MotionGaugePosition(std::uint8_t(c.level)), c.position);
    }
}

TEST(MotionDetectorWindowRules, TheStatePanelSaysWhatMotionMeansInTheRecordingMode)
{
    const struct {
        bool motion;
        int mode;
        const char *text;
        QRgb colour;
    } cases[] = {
        {false, 0, "Motion Not Detected", qRgb(128, 128, 128)},
        {false, 1, "Motion Not Detected", qRgb(128, 128, 128)},
        {true, 0, "E-MAIL SENT!", qRgb(255, 0, 0)},
        {true, 1, "MOTION DETECTED!", qRgb(255, 0, 0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const TSV_MotionStateText state = MotionStateTextGet(c.motion, c.mode);
        EXPECT_EQ(state.text, QString::fromLatin1(c.text));
        EXPECT_EQ(state.colour.rgb(), c.colour);
    }
}

namespace {

// The dialog on the controller's test camera, switched off so that no frame changes the detectors'
// state under the test.
class MotionDetectorCalibrateDialogTest : protected UsbTestCameraController, public ::testing::Test
{
protected:
    MotionDetectorCalibrateDialogTest()
    {
        // The controller is started before the camera is taken, so the first camera exists. It is
        // then switched off so no frame changes detector state during a test.
        controller.Start();
        camera = controller.CamerasGet().ItemGet(0);
        camera->ActiveSet(false);
    }
    // The camera is cleared in the destructor body, before the dialog member is destroyed, so the
    // dialog holds no camera while it is torn down.
    ~MotionDetectorCalibrateDialogTest() override { dialog.CameraSet(nullptr); }

    // Loading is turned on before show, and the check on LoadingGet shows that showing the dialog
    // loads the values and turns the flag off again.
    void Open()
    {
        dialog.CameraSet(camera);
        dialog.LoadingSet(true);
        dialog.show();
    }
    QString Stored(const QString &name) { return camera->CameraSettingsGet().ValueRead(name); }
    // The mode is set on the camera's capture timer, which is what picks the detector the dialog
    // shows.
    void ModeSet(int mode) { camera->ManagerGet().CaptureTimerGet().ModeSet(mode); }

    TSV_Camera *camera = nullptr;
    TfrmSV_MotionDetectorCalibrateDialog dialog;
};

} // namespace

TEST_F(MotionDetectorCalibrateDialogTest, ShowsTheDetectorsValuesUnderItsCaptionAndPrompt)
{
    ModeSet(1);
    TSV_MotionDetector &detector = camera->RecordingDetectorGet();
    detector.ThresholdPixelSet(40);
    detector.ThresholdFrameSet(7);
    detector.ThresholdChangedSet(3);
    detector.TimeUnchangedSet(4600);
    Open();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Calibrate Motion Detector"));
    EXPECT_TRUE(dialog.lblPrompt->text().startsWith(QStringLiteral("Use this Test Window/Motion Level Indicator to Adjust Motion Sensor\r\nSensitivity")));
    EXPECT_EQ(dialog.trbThresholdPixel->value(), 40);
    EXPECT_EQ(dialog.frSpin_ThresholdPixel->Value(), 40);
    EXPECT_EQ(dialog.trbThresholdFrame->value(), 7);
    EXPECT_EQ(dialog.frSpin_CountChanged->Value(), 3);
    EXPECT_EQ(dialog.trbCountChanged->value(), 3);
    // The detector's 4600 ms appears in seconds. 4.6 s shows as 5, so the value is rounded and not
    // cut off.
    EXPECT_EQ(dialog.frSpin_TimeUnchanged->Value(), 5);
    EXPECT_FALSE(dialog.LoadingGet());
    EXPECT_EQ(dialog.frSV_MotionDetectorWindow->Caption(), QStringLiteral("Test Camera 1"));
}

TEST_F(MotionDetectorCalibrateDialogTest, TheUnchangedTimeSpinStoresMillisecondsAndShowsOnlyForRecordOnMotion)
{
    ModeSet(1);
    Open();
    EXPECT_TRUE(dialog.pnlTimeUnchanged->isVisible());
    // The spin shows seconds. Typing 3 stores 3000 ms in the detector and in the camera's saved
    // settings.
    dialog.frSpin_TimeUnchanged->edValue->setText(QStringLiteral("3"));
    EXPECT_EQ(camera->RecordingDetectorGet().TimeUnchangedGet(), 3000);
    EXPECT_EQ(Stored(SV_Camera::MD_Time_Unchanged), QStringLiteral("3000"));
    dialog.hide();

    // Continuous capture shows the e-mail-alert detector with its fixed half second.
    ModeSet(0);
    Open();
    EXPECT_FALSE(dialog.pnlTimeUnchanged->isVisible());
    // In continuous mode the e-mail alert detector keeps its fixed unchanged time, and the panel
    // that would edit it is hidden.
    EXPECT_EQ(camera->EmailAlertDetectorGet().TimeUnchangedGet(), SV_Camera::EA_MD_Time_UnchangedFixed);
}

TEST_F(MotionDetectorCalibrateDialogTest, ControlsWriteTheShownDetectorButNotWhileLoading)
{
    ModeSet(1);
    Open();
    TSV_MotionDetector &detector = camera->RecordingDetectorGet();
    // While loading is on, moving a slider or typing in a spin must not reach the detector.
    dialog.LoadingSet(true);
    dialog.trbThresholdPixel->setValue(77);
    dialog.frSpin_ThresholdFrame->edValue->setText(QStringLiteral("55"));
    EXPECT_NE(detector.ThresholdPixelGet(), 77);
    EXPECT_NE(detector.ThresholdFrameGet(), 55);
    dialog.LoadingSet(false);

    // Each slider and spin mirror each other, and every change is written to the detector and the
    // stored settings.
    dialog.trbThresholdPixel->setValue(78);
    EXPECT_EQ(detector.ThresholdPixelGet(), 78);
    EXPECT_EQ(dialog.frSpin_ThresholdPixel->Value(), 78);
    EXPECT_EQ(Stored(SV_Camera::MD_Threshold_Pixel), QStringLiteral("78"));
    dialog.frSpin_ThresholdFrame->edValue->setText(QStringLiteral("12"));
    EXPECT_EQ(detector.ThresholdFrameGet(), 12);
    EXPECT_EQ(dialog.trbThresholdFrame->value(), 12);
    dialog.trbCountChanged->setValue(9);
    EXPECT_EQ(detector.ThresholdChangedGet(), 9);
    EXPECT_EQ(dialog.frSpin_CountChanged->Value(), 9);
    // The other detector is left alone.
    EXPECT_NE(camera->EmailAlertDetectorGet().ThresholdPixelGet(), 78);
}

TEST_F(MotionDetectorCalibrateDialogTest, AStoredValueBeyondAControlIsShownAtItsEnd)
{
    ModeSet(1);
    // Both values are beyond the controls' ranges. The spins show their maximum, and 500 shows as
    // 100, but the detector keeps the stored numbers.
    camera->RecordingDetectorGet().TimeUnchangedSet(100000000);
    camera->RecordingDetectorGet().ThresholdFrameSet(500);
    Open();
    EXPECT_EQ(dialog.frSpin_TimeUnchanged->Value(), dialog.frSpin_TimeUnchanged->Max());
    EXPECT_EQ(dialog.frSpin_ThresholdFrame->Value(), 100);
    EXPECT_EQ(camera->RecordingDetectorGet().TimeUnchangedGet(), 100000000);
    EXPECT_EQ(camera->RecordingDetectorGet().ThresholdFrameGet(), 500);
}

TEST_F(MotionDetectorCalibrateDialogTest, TheShownDetectorCalibratesWhileShownAndGetsItsStatesBack)
{
    // Each row holds a mode and the detector's enabled and calibrating states before opening.
    // While the dialog is shown all three flags are on, and hiding it restores the prior states
    // and turns preview off.
    const struct {
        int mode;
        bool enabled;
        bool calibrating;
    } cases[] = {{1, false, false}, {1, true, false}, {1, false, true}, {0, false, false}, {0, true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " enabled " << c.enabled << " calibrating " << c.calibrating);
        ModeSet(c.mode);
        TSV_MotionDetector &shown = camera->MotionDetectorGet();
        shown.EnabledSet(c.enabled);
        shown.CalibratingSet(c.calibrating);
        Open();
        EXPECT_TRUE(shown.EnabledGet());
        EXPECT_TRUE(shown.CalibratingGet());
        EXPECT_TRUE(shown.PreviewGet());
        dialog.hide();
        EXPECT_EQ(shown.EnabledGet(), c.enabled);
        EXPECT_EQ(shown.CalibratingGet(), c.calibrating);
        EXPECT_FALSE(shown.PreviewGet());
    }
}

TEST_F(MotionDetectorCalibrateDialogTest, TheTestWindowShowsTheLevelAndTheStateOfTheShownDetector)
{
    ModeSet(1);
    Open();
    TfrSV_MotionDetectorWindow &window = *dialog.frSV_MotionDetectorWindow;
    EXPECT_TRUE(window.tmrPreview->isActive());
    camera->RecordingDetectorGet().LevelSet(25);
    // The timer slot is called directly instead of waiting for the timer. Level 25 moves the gauge
    // to 50, and since no motion is present the state text is grey.
    window.tmrPreviewTimer();
    EXPECT_EQ(window.ggLevel->value(), 50);
    EXPECT_EQ(window.pnlMotionDetected->text(), QStringLiteral("Motion Not Detected"));
    EXPECT_EQ(window.pnlMotionDetected->palette().color(QPalette::WindowText), QColor(128, 128, 128));
    // No frame came: the logo stays.
    EXPECT_TRUE(window.LogoVisible());
    dialog.hide();
    EXPECT_FALSE(window.tmrPreview->isActive());
    // Without a camera, the window's caption changes to the unassigned text.
    window.CameraSet(nullptr);
    EXPECT_EQ(window.Caption(), QStringLiteral("Camera not assigned"));
}

TEST_F(MotionDetectorCalibrateDialogTest, WithTheCameraRunningTheTestWindowShowsTheDetectorsPicture)
{
    // With the camera running, the test waits for the first frame to replace the logo.
    camera->ActiveSet(true);
    ModeSet(1);
    Open();
    TfrSV_MotionDetectorWindow &window = *dialog.frSV_MotionDetectorWindow;
    EXPECT_TRUE(EventWait::Until([&] { return !window.LogoVisible(); }));
    dialog.hide();
}
