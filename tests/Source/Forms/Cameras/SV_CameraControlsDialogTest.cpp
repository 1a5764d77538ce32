/*
 * Checks the camera controls dialog against an in-memory webcam. Rows are found by control id
 * through the dialog's model, and the widget for a row is fetched and cast to the kind the test
 * expects. The fake is read directly after the dialog has taken it, so every change and each of
 * Cancel, Apply, Default and Ok can be checked on the device side as well as in the widgets.
 */
#include "Source/Forms/Cameras/SV_CameraControlsDialog.h"

#include "tests/support/FakeV4L2ControlSource.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

namespace {

// Returns the position of the row with the given control id in the dialog's model, or -1 when no
// row has it.
int IndexOf(const TfrmSV_CameraControlsDialog &dialog, std::uint32_t id)
{
    const std::vector<TSV_CameraControlRow> &rows = dialog.ModelGet().RowsGet();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id == id)
            return int(i);
    return -1;
}

template <typename Control>
Control *ControlOf(const TfrmSV_CameraControlsDialog &dialog, std::uint32_t id)
{
    const int row = IndexOf(dialog, id);
    // Gives nullptr when the row is missing or its widget is of another type, so a wrong kind
    // fails at the test's ASSERT_NE.
    return row < 0 ? nullptr : qobject_cast<Control *>(dialog.RowControlGet(row));
}

// The dialog on a webcam in memory; the fake stays readable after the dialog took it.
struct WebcamDialog
{
    // Member order matters: owned is made first, webcam binds to the object it holds, then the
    // dialog takes it. Moving the unique_ptr does not move the fake, so the reference stays valid.
    std::unique_ptr<TFakeV4L2ControlSource> owned = TFakeV4L2ControlSource::WebcamMake();
    TFakeV4L2ControlSource &webcam = *owned;
    TfrmSV_CameraControlsDialog dialog{std::move(owned), QStringLiteral("Webcam Properties")};
};

} // namespace

TEST(TfrmSV_CameraControlsDialog, ShowsARowPerControlByItsKindAndDisablesTheOnesThatCannotChange)
{
    WebcamDialog d;
    TfrmSV_CameraControlsDialog &dialog = d.dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Webcam Properties"));
    // A dialog that has controls creates no 'no controls' label at all.
    EXPECT_EQ(dialog.lblNoControls, nullptr);
    EXPECT_EQ(dialog.ModelGet().RowsGet().size(), 7u);

    QSlider *brightness = ControlOf<QSlider>(dialog, V4L2_CID_BRIGHTNESS);
    ASSERT_NE(brightness, nullptr);
    EXPECT_EQ(brightness->minimum(), -64);
    EXPECT_EQ(brightness->maximum(), 64);
    EXPECT_EQ(brightness->value(), 10);
    EXPECT_TRUE(brightness->isEnabled());

    QCheckBox *automatic = ControlOf<QCheckBox>(dialog, V4L2_CID_AUTO_WHITE_BALANCE);
    ASSERT_NE(automatic, nullptr);
    EXPECT_TRUE(automatic->isChecked());
    QSlider *temperature = ControlOf<QSlider>(dialog, V4L2_CID_WHITE_BALANCE_TEMPERATURE);
    ASSERT_NE(temperature, nullptr);
    // The temperature is disabled while automatic white balance is checked, and its single step is
    // 10.
    EXPECT_FALSE(temperature->isEnabled());
    EXPECT_EQ(temperature->singleStep(), 10);
    QSlider *zoom = ControlOf<QSlider>(dialog, V4L2_CID_ZOOM_ABSOLUTE);
    ASSERT_NE(zoom, nullptr);
    EXPECT_FALSE(zoom->isEnabled());

    QComboBox *exposure = ControlOf<QComboBox>(dialog, V4L2_CID_EXPOSURE_AUTO);
    ASSERT_NE(exposure, nullptr);
    // The exposure menu offers exactly two entries, the first being Manual Mode.
    ASSERT_EQ(exposure->count(), 2);
    EXPECT_EQ(exposure->itemText(0), QStringLiteral("Manual Mode"));
    EXPECT_EQ(exposure->currentText(), QStringLiteral("Aperture Priority Mode"));
    QComboBox *backlight = ControlOf<QComboBox>(dialog, V4L2_CID_BACKLIGHT_COMPENSATION);
    ASSERT_NE(backlight, nullptr);
    // The backlight entry is shown as the plain number 2.
    EXPECT_EQ(backlight->itemText(1), QStringLiteral("2"));

    EXPECT_TRUE(dialog.btnDefault->isEnabled());
    // Apply starts disabled and turns on only after a change.
    EXPECT_FALSE(dialog.btnApply->isEnabled());
}

TEST(TfrmSV_CameraControlsDialog, ChangesGoToTheCameraAtOnceAndCancelRestoresTheOpeningValues)
{
    WebcamDialog d;
    TfrmSV_CameraControlsDialog &dialog = d.dialog;
    dialog.show();
    QSlider *brightness = ControlOf<QSlider>(dialog, V4L2_CID_BRIGHTNESS);
    QCheckBox *automatic = ControlOf<QCheckBox>(dialog, V4L2_CID_AUTO_WHITE_BALANCE);
    QSlider *temperature = ControlOf<QSlider>(dialog, V4L2_CID_WHITE_BALANCE_TEMPERATURE);
    QComboBox *frequency = ControlOf<QComboBox>(dialog, V4L2_CID_POWER_LINE_FREQUENCY);

    // Moving the slider writes to the fake at once, before any button is pressed.
    brightness->setValue(40);
    EXPECT_EQ(d.webcam.values.value(V4L2_CID_BRIGHTNESS), 40);
    EXPECT_TRUE(dialog.btnApply->isEnabled());
    automatic->click();
    EXPECT_EQ(d.webcam.values.value(V4L2_CID_AUTO_WHITE_BALANCE), 0);
    // The temperature was ruled by the automatic mode; now it can be set.
    EXPECT_TRUE(temperature->isEnabled());
    temperature->setValue(3200);
    EXPECT_EQ(d.webcam.values.value(V4L2_CID_WHITE_BALANCE_TEMPERATURE), 3200);
    // activated is emitted by hand, as a user's pick would emit it, because setting the current
    // index alone does not emit that signal.
    emit frequency->activated(2);
    EXPECT_EQ(d.webcam.values.value(V4L2_CID_POWER_LINE_FREQUENCY), 2);

    // Cancel writes back every opening value, including the return to automatic white balance, and
    // puts the slider back to 10.
    QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(d.webcam.values.value(V4L2_CID_BRIGHTNESS), 10);
    EXPECT_EQ(d.webcam.values.value(V4L2_CID_AUTO_WHITE_BALANCE), 1);
    EXPECT_EQ(d.webcam.values.value(V4L2_CID_WHITE_BALANCE_TEMPERATURE), 4600);
    EXPECT_EQ(d.webcam.values.value(V4L2_CID_POWER_LINE_FREQUENCY), 1);
    EXPECT_EQ(brightness->value(), 10);
}

TEST(TfrmSV_CameraControlsDialog, ApplyKeepsTheValuesForCancelAndDefaultSetsTheDefaults)
{
    WebcamDialog d;
    TfrmSV_CameraControlsDialog &dialog = d.dialog;
    dialog.show();
    QSlider *brightness = ControlOf<QSlider>(dialog, V4L2_CID_BRIGHTNESS);
    brightness->setValue(40);
    // Apply makes brightness 40 the value Cancel returns to, and disables itself.
    QTest::mouseClick(dialog.btnApply, Qt::LeftButton);
    EXPECT_FALSE(dialog.btnApply->isEnabled());

    // Default sets brightness to 0 and frequency to 2, shown as 60 Hz, and counts as a change, so
    // Apply turns on again.
    QTest::mouseClick(dialog.btnDefault, Qt::LeftButton);
    EXPECT_EQ(d.webcam.values.value(V4L2_CID_BRIGHTNESS), 0);
    EXPECT_EQ(d.webcam.values.value(V4L2_CID_POWER_LINE_FREQUENCY), 2);
    EXPECT_EQ(brightness->value(), 0);
    EXPECT_EQ(ControlOf<QComboBox>(dialog, V4L2_CID_POWER_LINE_FREQUENCY)->currentText(), QStringLiteral("60 Hz"));
    EXPECT_TRUE(dialog.btnApply->isEnabled());

    // Escape rejects like Cancel: brightness goes back to the applied 40, not the opening 10, and
    // frequency goes back to 1.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(d.webcam.values.value(V4L2_CID_BRIGHTNESS), 40);
    EXPECT_EQ(d.webcam.values.value(V4L2_CID_POWER_LINE_FREQUENCY), 1);
}

TEST(TfrmSV_CameraControlsDialog, OkKeepsTheChanges)
{
    WebcamDialog d;
    d.dialog.show();
    ControlOf<QSlider>(d.dialog, V4L2_CID_BRIGHTNESS)->setValue(-5);
    // Ok accepts and leaves the device at -5.
    QTest::mouseClick(d.dialog.btnOk, Qt::LeftButton);
    EXPECT_EQ(d.dialog.result(), QDialog::Accepted);
    EXPECT_EQ(d.webcam.values.value(V4L2_CID_BRIGHTNESS), -5);
}
