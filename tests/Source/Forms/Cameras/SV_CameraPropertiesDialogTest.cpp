/*
 * Tests the camera properties dialog against the one USB test camera of a started controller. The
 * fixture keeps a non-modal dialog, and Open() assigns the camera, loads the controls and shows
 * it. Some tests edit widgets directly and then read back the camera's stored settings and capture
 * timer. Others open the dialog through a video pane's configure action and drive it from a
 * TModalDialogDriver callback, while TScriptedPrompter answers each message box in turn. The
 * calibration tests run the calibration dialog as a modal child of this dialog, driven by the same
 * driver.
 */
#include "Source/Forms/Cameras/SV_CameraPropertiesDialog.h"

#include "Source/Base/SV_Global.h"
#include "Source/Controls/SV_Interval.h"
#include "Source/Controls/SV_Spin.h"
#include "Source/Engine/SV_CameraCaptureTimer.h"
#include "Source/Engine/SV_Cameras.h"
#include "Source/Engine/SV_Controller.h"
#include "Source/Forms/Cameras/SV_MotionDetectorCalibrateDialog.h"
#include "Source/Forms/Cameras/SV_VideoWindow.h"
#include "tests/Source/Engine/CameraTestSupport.h"
#include "tests/Source/Forms/ModalDialogDriver.h"
#include "tests/support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

// The USB dialog on the controller's test camera, loaded as the pane loads it.
class CameraPropertiesDialogTest : protected UsbTestCameraController, public ::testing::Test
{
protected:
    CameraPropertiesDialogTest()
    {
        // The controller is started first, so its camera list holds the test camera that
        // ItemGet(0) takes; the first test asserts that it is not null.
        controller.Start();
        camera = controller.CamerasGet().ItemGet(0);
        // Shown without a modal loop of its own, so that only what it opens is modal.
        dialog.setModal(false);
    }

    // The order is assign, load, show. Tests hide the dialog and call Open again, so each opening
    // reloads the controls from the camera's current settings.
    void Open()
    {
        dialog.CameraSet(camera);
        dialog.Load();
        dialog.show();
    }
    // Reads straight from the camera's settings store, so a test sees what was saved rather than
    // what the dialog shows.
    QString Stored(const QString &name) { return camera->CameraSettingsGet().ValueRead(name); }
    // Interval 0 is the constant-capture interval and interval 1 the motion-detector interval, as
    // the tests below use them. ModeSet(1) switches the timer to record on motion.
    TSV_CameraCaptureTimerBase &Timer() { return camera->ManagerGet().CaptureTimerGet(); }

    TSV_Camera *camera = nullptr;
    TfrmSV_CameraPropertiesDialog dialog;
};

} // namespace

TEST_F(CameraPropertiesDialogTest, ShowsTheCameraWithItsResolutionsAndNoMotionDataSwitch)
{
    ASSERT_NE(camera, nullptr);
    // A 333 ms interval is 1000 / 333 ≈ 3.003 frames a second, which the rate spin shows as 3.
    camera->ManagerGet().CaptureTimerGet().IntervalSet(0, 333);
    Open();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Edit Camera Settings"));
    EXPECT_EQ(dialog.edName->text(), QStringLiteral("Test Camera 1"));
    EXPECT_EQ(dialog.frSV_IntervalConstantCapture->cbFrameRate->currentText(), QStringLiteral("frame(s) per second"));
    EXPECT_EQ(dialog.frSV_IntervalConstantCapture->frSpin_FrameRate->Value(), 3);
    // For this camera the motion-data log switch stays hidden.
    EXPECT_FALSE(dialog.cbMotionDetectorLog_Enabled->isVisible());
    ASSERT_GT(dialog.cbCameraResolution->count(), 0);
    for (int index = 0; index < dialog.cbCameraResolution->count(); ++index) {
        // Each item's data is a packed resolution stored as uint; ResolutionWidth and
        // ResolutionToStr unpack it.
        const TSV_Resolution packed = dialog.cbCameraResolution->itemData(index).toUInt();
        EXPECT_GE(ResolutionWidth(packed), 320);
        EXPECT_TRUE(dialog.cbCameraResolution->itemText(index).startsWith(ResolutionToStr(packed)));
        // Comparing the two bools checks both directions: the default resolution has the suffix,
        // and no other item has it.
        EXPECT_EQ(dialog.cbCameraResolution->itemText(index).endsWith(QStringLiteral(" (default)")),
                  packed == SV_ResolutionDefault);
    }
    EXPECT_EQ(dialog.cbCameraResolution->currentData().toUInt(), camera->ResolutionGet());
    EXPECT_EQ(dialog.btnMotionDetectorCalibrate->text(), QStringLiteral("Send E-Mail On Motion calibration"));
    // With the timer's mode at start the button names e-mail on motion. After ModeSet(1) and a new
    // show it names record on motion, so the text is set again on every show.
    dialog.hide();
    Timer().ModeSet(1);
    dialog.show();
    EXPECT_EQ(dialog.btnMotionDetectorCalibrate->text(), QStringLiteral("Record On Motion calibration"));
}

TEST_F(CameraPropertiesDialogTest, ApplyIsOffAtOpeningOnAfterAnyEditAndOffAgainOnceApplied)
{
    const struct {
        const char *name;
        std::function<void(TfrmSV_CameraPropertiesDialog &)> edit;
    } cases[] = {
        {"name", [](TfrmSV_CameraPropertiesDialog &d) { d.edName->setText(QStringLiteral("Porch")); }},
        {"location", [](TfrmSV_CameraPropertiesDialog &d) { d.mmLocation->setPlainText(QStringLiteral("Back door")); }},
        {"resolution",
         [](TfrmSV_CameraPropertiesDialog &d) {
             // Moves to the next item, wrapping from the last item back to 0, so the selection
             // changes wherever it started.
             d.cbCameraResolution->setCurrentIndex((d.cbCameraResolution->currentIndex() + 1) %
                                                   d.cbCameraResolution->count());
         }},
        {"constant capture", [](TfrmSV_CameraPropertiesDialog &d) { d.frSV_IntervalConstantCapture->frSpin_FrameRate->ValueSet(7); }},
        {"motion capture unit",
         [](TfrmSV_CameraPropertiesDialog &d) {
             QComboBox *unit = d.frSV_IntervalMotionDetector->cbFrameRate;
             unit->setCurrentIndex(2);
             // Qt raises activated only on a user's choice and not on setCurrentIndex, so the
             // signal is emitted by hand.
             emit unit->activated(2);
         }},
    };
    // The count is read before any edit. Unit item 2 keeps the count and turns the interval into
    // 3600000 ms divided by it, a rate per hour; a count of 2, for example, gives 1800000 ms.
    const qint64 motionCount = RateFromInterval(Timer().IntervalGet(1)).count;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Every round reopens the dialog, so Apply must be off again at each opening even after
        // earlier rounds applied.
        Open();
        EXPECT_FALSE(dialog.btnApply->isEnabled());
        c.edit(dialog);
        EXPECT_TRUE(dialog.btnApply->isEnabled());
        dialog.btnApply->click();
        EXPECT_FALSE(dialog.btnApply->isEnabled());
        // Apply saves without closing the dialog.
        EXPECT_TRUE(dialog.isVisible());
        dialog.hide();
    }
    EXPECT_EQ(camera->SettingsWrapperGet().Name(), QStringLiteral("Porch"));
    EXPECT_EQ(Stored(QStringLiteral("Location")), QStringLiteral("Back door"));
    // Seven frames a second is 1000 / 7 = 142.86 ms, stored rounded as 143.
    EXPECT_EQ(Timer().IntervalGet(0), 143);
    EXPECT_EQ(Timer().IntervalGet(1), 3600000 / motionCount);
}

TEST_F(CameraPropertiesDialogTest, CancelAfterApplyKeepsWhatApplySaved)
{
    TfrSV_VideoWindow pane;
    // The pane opens the dialog itself, so these tests take the route that a user's Configure
    // click takes.
    pane.CatalogueSet(&footage.catalogue);
    pane.CameraSet(camera);
    // The driver runs each callback in turn as a modal widget is shown. Here it applies one set of
    // edits, makes a second set, then cancels.
    TModalDialogDriver driver({[](QWidget *shown) {
        auto *settings = qobject_cast<TfrmSV_CameraPropertiesDialog *>(shown);
        ASSERT_NE(settings, nullptr);
        settings->edName->setText(QStringLiteral("Porch"));
        settings->frSV_IntervalConstantCapture->IntervalSet(2000);
        settings->btnApply->click();
        settings->edName->setText(QStringLiteral("Garden"));
        settings->frSV_IntervalConstantCapture->IntervalSet(500);
        settings->btnCancel->click();
    }});
    pane.actConfigure->trigger();
    // Every queued action was used, so the dialog was shown exactly once.
    EXPECT_EQ(driver.ActionsLeft(), 0);
    // The pane is no longer busy once the dialog it opened has closed.
    EXPECT_FALSE(pane.BusyGet());
    EXPECT_EQ(camera->SettingsWrapperGet().Name(), QStringLiteral("Porch"));
    EXPECT_EQ(Stored(QStringLiteral("Name")), QStringLiteral("Porch"));
    EXPECT_EQ(Timer().IntervalGet(0), 2000);
    // The pane shows what was applied.
    EXPECT_EQ(pane.Caption(), QStringLiteral("Porch - Constant Capture"));

    // A later Cancel without Apply changes nothing more.
    TModalDialogDriver cancel({[](QWidget *shown) {
        auto *settings = qobject_cast<TfrmSV_CameraPropertiesDialog *>(shown);
        EXPECT_EQ(settings->edName->text(), QStringLiteral("Porch"));
        // A fresh opening starts with the applied flag off; Apply in the earlier opening does not
        // carry over.
        EXPECT_FALSE(settings->AppliedGet());
        settings->edName->setText(QStringLiteral("Garden"));
        // reject() takes the same route as the Cancel button. The edited name must not reach the
        // store.
        settings->reject();
    }});
    pane.actConfigure->trigger();
    EXPECT_EQ(Stored(QStringLiteral("Name")), QStringLiteral("Porch"));
    pane.CameraSet(nullptr);
}

TEST_F(CameraPropertiesDialogTest, OkSavesThroughThePaneAndAnEmptyNameIsRefused)
{
    TfrSV_VideoWindow pane;
    pane.CatalogueSet(&footage.catalogue);
    pane.CameraSet(camera);
    // One answer is given here and one more by Answer below, one for each of the two refusals.
    TScriptedPrompter prompter({mrOk});
    TModalDialogDriver driver({[&](QWidget *shown) {
        auto *settings = qobject_cast<TfrmSV_CameraPropertiesDialog *>(shown);
        ASSERT_NE(settings, nullptr);
        // A name of spaces only counts as empty. OK refuses it with a warning and the dialog stays
        // open, and Apply refuses it the same way.
        settings->edName->setText(QStringLiteral("  "));
        settings->btnOk->click();
        EXPECT_TRUE(settings->isVisible());
        settings->btnApply->click();
        EXPECT_EQ(prompter.Prompts().size(), 2);
        settings->edName->setText(QStringLiteral("Porch"));
        settings->btnOk->click();
    }});
    prompter.Answer(mrOk);
    // The pane's configure button is a second route into the same dialog.
    pane.sbtnConfigure->click();
    ASSERT_EQ(prompter.Prompts().size(), 2);
    EXPECT_EQ(prompter.Last().message, QStringLiteral("Please specify Camera name"));
    EXPECT_EQ(prompter.Last().type, mtWarning);
    EXPECT_EQ(Stored(QStringLiteral("Name")), QStringLiteral("Porch"));
    EXPECT_EQ(pane.Caption(), QStringLiteral("Porch - Constant Capture"));
    pane.CameraSet(nullptr);
}

TEST_F(CameraPropertiesDialogTest, ANameWithALineBreakIsRefused)
{
    Open();
    const QString stored = Stored(QStringLiteral("Name"));
    TScriptedPrompter prompter({mrOk, mrOk});
    // Both Apply and OK refuse a name with a line break, each with the NameIncorrectText warning,
    // and the stored name is left unchanged.
    dialog.edName->setText(QStringLiteral("Front\r\n[Catalogue]"));
    dialog.btnApply->click();
    dialog.btnOk->click();
    ASSERT_EQ(prompter.Prompts().size(), 2);
    EXPECT_EQ(prompter.Last().message, NameIncorrectText(QStringLiteral("Camera")));
    EXPECT_EQ(prompter.Last().type, mtWarning);
    EXPECT_EQ(Stored(QStringLiteral("Name")), stored);
    EXPECT_TRUE(dialog.isVisible());
    dialog.hide();
}

TEST_F(CameraPropertiesDialogTest, ACurrentResolutionMissingFromTheListSelectsTheFirstItem)
{
    // Load without show: the list is filled and the current resolution chosen, then taken away
    // before the dialog is first shown.
    dialog.CameraSet(camera);
    dialog.Load();
    // The items hold uint data, so the search value is built as uint for findData to match it.
    const int current = dialog.cbCameraResolution->findData(QVariant::fromValue<uint>(camera->ResolutionGet()));
    ASSERT_GE(current, 0);
    dialog.cbCameraResolution->removeItem(current);
    dialog.cbCameraResolution->setCurrentIndex(-1);
    ASSERT_GT(dialog.cbCameraResolution->count(), 0);
    dialog.show();
    // Showing the dialog settles the selection: with the camera's resolution gone, the first item
    // is chosen.
    EXPECT_EQ(dialog.cbCameraResolution->currentIndex(), 0);
}

TEST_F(CameraPropertiesDialogTest, AnEmptyResolutionListIsWarnedAndSavesTheDefault)
{
    Open();
    // Save is called directly on an empty list. It warns in a message box, logs the same text once
    // with a "WN: " prefix, and stores SV_ResolutionDefault.
    dialog.cbCameraResolution->clear();
    TScriptedPrompter prompter({mrOk});
    dialog.Save();
    EXPECT_EQ(prompter.Last().message, QStringLiteral("Camera Test Camera 1: resolutions list empty"));
    EXPECT_EQ(log.Count(QStringLiteral("WN: Camera Test Camera 1: resolutions list empty")), 1);
    EXPECT_EQ(camera->ResolutionGet(), SV_ResolutionDefault);
}

TEST_F(CameraPropertiesDialogTest, WithoutACameraTheDialogSaysSo)
{
    try {
        // With no camera assigned, CameraGet throws an exception derived from std::exception that
        // carries this message.
        dialog.CameraGet();
        ADD_FAILURE() << "no exception";
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "TfrmSV_CameraPropertiesDialog: camera is not assigned");
    }
}

TEST_F(CameraPropertiesDialogTest, TheCalibrationWarningComesOnlyForAnActiveCameraRecordingOnMotion)
{
    // The warning comes only when the camera is active and in mode 1. Cancel on the warning keeps
    // the calibration dialog from opening, which is why that case has no driver action.
    const struct {
        const char *name;
        bool active;
        int mode;
        QList<int> warningAnswers;
        bool calibrated;
    } cases[] = {
        {"active, constant capture", true, 0, {}, true},
        {"off, record on motion", false, 1, {}, true},
        {"active, record on motion, OK", true, 1, {mrOk}, true},
        {"active, record on motion, Cancel", true, 1, {mrCancel}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one camera, so each case sets both active and mode again.
        camera->ActiveSet(c.active);
        Timer().ModeSet(c.mode);
        Open();
        TSV_MotionDetector &shown = camera->MotionDetectorGet();
        TScriptedPrompter prompter(c.warningAnswers);
        bool calibrating = false;
        TModalDialogDriver driver;
        if (c.calibrated)
            driver.Then([&](QWidget *calibration) {
                EXPECT_EQ(calibration, dialog.CalibrateDialogGet());
                // While the calibration dialog is up, the detector must be both calibrating and
                // enabled.
                calibrating = shown.CalibratingGet() && shown.EnabledGet();
                qobject_cast<QDialog *>(calibration)->accept();
            });
        dialog.btnMotionDetectorCalibrate->click();
        EXPECT_EQ(driver.ActionsLeft(), 0);
        EXPECT_EQ(calibrating, c.calibrated);
        ASSERT_EQ(prompter.Prompts().size(), c.warningAnswers.size());
        if (!c.warningAnswers.isEmpty()) {
            EXPECT_EQ(prompter.Last().caption, QStringLiteral("Record On Motion Warning"));
            EXPECT_EQ(prompter.Last().message, SV_RecordOnMotionCalibrationWarning);
            EXPECT_EQ(prompter.Last().buttons, (TMsgDlgButtons{mbOK, mbCancel}));
            // The warning box is owned by the properties dialog.
            EXPECT_EQ(prompter.Last().owner, &dialog);
        }
        // In every case calibration is off again once the calibration dialog has closed or was
        // never opened.
        EXPECT_FALSE(shown.CalibratingGet());
        dialog.hide();
    }
}

TEST_F(CameraPropertiesDialogTest, TakingTheCameraAwayEndsACalibrationInProgress)
{
    Timer().ModeSet(1);
    Open();
    TSV_MotionDetector &shown = camera->RecordingDetectorGet();
    // The detector's enabled state is noted before calibration, so the test can check that taking
    // the camera away restores it.
    const bool enabled = shown.EnabledGet();
    TModalDialogDriver driver({[&](QWidget *) {
        ASSERT_TRUE(shown.CalibratingGet());
        // Taking the camera away from inside the calibration dialog's modal loop closes that
        // dialog, ends calibration, and clears the calibration dialog's camera too.
        dialog.CameraSet(nullptr);
    }});
    TScriptedPrompter prompter({mrOk});
    dialog.btnMotionDetectorCalibrate->click();
    EXPECT_FALSE(dialog.CalibrateDialogGet()->isVisible());
    EXPECT_FALSE(shown.CalibratingGet());
    EXPECT_EQ(shown.EnabledGet(), enabled);
    EXPECT_EQ(dialog.CalibrateDialogGet()->CameraGet(), nullptr);
}
