/*
 * Tests the camera controls dialog and the pages that open it, mostly on an in-memory webcam whose
 * values map each test reads to see what reached the camera. IndexOf and ControlOf find a row's
 * widget by control id through the dialog's model. WebcamDialog hands the fake to the dialog but
 * keeps a reference to it. WebcamPages replaces the device opener, so Show records the path it
 * asked for and opens the fake instead. Modal dialogs are driven by TModalDialogDriver callbacks,
 * which act on the dialog and then close it.
 */
#include "Source/Forms/SV_CameraControlsDialog.h"

#include "Source/Base/SV_Settings.h"
#include "Source/Engine/SV_Camera.h"
#include "Source/Engine/SV_Cameras.h"
#include "Source/Engine/SV_Controller.h"
#include "Source/Forms/SV_VideoWindow.h"
#include "tests/Components/DirectShow/DS_TestSupport.h"
#include "tests/Source/Engine/CameraTestSupport.h"
#include "tests/Source/Forms/ModalDialogDriver.h"
#include "tests/support/FakeV4L2ControlSource.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

namespace {

// Scans the model's rows in order for the control id. The result is the row index RowControlGet
// takes, and -1 means the camera has no such control.
int IndexOf(const TfrmSV_CameraControlsDialog &dialog, std::uint32_t id)
{
    const std::vector<TSV_CameraControlRow> &rows = dialog.ModelGet().RowsGet();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id == id)
            return int(i);
    return -1;
}

// Returns null both when the id has no row and when the row's widget is not of the asked type, so
// callers ASSERT_NE before using it.
template <typename Control>
Control *ControlOf(const TfrmSV_CameraControlsDialog &dialog, std::uint32_t id)
{
    const int row = IndexOf(dialog, id);
    return row < 0 ? nullptr : qobject_cast<Control *>(dialog.RowControlGet(row));
}

// The dialog on a webcam in memory; the fake stays readable after the dialog took it.
struct WebcamDialog
{
    std::unique_ptr<TFakeV4L2ControlSource> owned = TFakeV4L2ControlSource::WebcamMake();
    // Members initialise in declaration order, so webcam binds to the fake before dialog moves
    // owned away. After that, owned is null but webcam still refers to the object the dialog now
    // holds.
    TFakeV4L2ControlSource &webcam = *owned;
    TfrmSV_CameraControlsDialog dialog{std::move(owned), QStringLiteral("Webcam Properties")};
};

// A v4l2src on a device node, in a bin named as a graph names the camera's filter.
class CameraFilter
{
public:
    // The inner bin, not the v4l2src, is handed out as the filter. Its name "USB Camera" is what
    // shows up in the dialog title "USB Camera Properties" below.
    explicit CameraFilter(const QString &devicePath)
    {
        GstTestInit();
        m_graph = gst_bin_new("graph");
        GstElement *source = gst_bin_new("USB Camera");
        GstElement *device = gst_element_factory_make("v4l2src", nullptr);
        // toUtf8 returns a temporary that lives until the end of the full expression, so constData
        // stays valid for the g_object_set call.
        g_object_set(device, "device", devicePath.toUtf8().constData(), nullptr);
        gst_bin_add(GST_BIN(source), device);
        gst_bin_add(GST_BIN(m_graph), source);
        m_filter = source;
    }
    // gst_bin_add takes the floating references of the inner bin and the source, so unrefing the
    // outer graph releases all three.
    ~CameraFilter() { gst_object_unref(m_graph); }
    // A copy would unref the same graph a second time, so copying is forbidden.
    CameraFilter(const CameraFilter &) = delete;
    CameraFilter &operator=(const CameraFilter &) = delete;

    GstElement *Get() const { return m_filter; }

private:
    GstElement *m_graph;
    GstElement *m_filter;
};

// The pages with the webcam in memory in place of the device node, recording the path asked for.
struct WebcamPages
{
    TFakeV4L2ControlSource *webcam = nullptr;
    QString openedPath;
    // The opener captures this, so a WebcamPages must stay where it was built. webcam stays null
    // until Show opens a device, and then points into the source the pages own.
    TSV_CameraControlsPages pages{[this](const QString &devicePath) {
        openedPath = devicePath;
        auto source = TFakeV4L2ControlSource::WebcamMake();
        webcam = source.get();
        return source;
    }};
};

// EXPECT_NE is used because ASSERT_NE only works in functions returning void. The failure is
// reported and the null is still returned.
TfrmSV_CameraControlsDialog *DialogOf(QWidget *widget)
{
    auto *dialog = qobject_cast<TfrmSV_CameraControlsDialog *>(widget);
    EXPECT_NE(dialog, nullptr);
    return dialog;
}

} // namespace

TEST(TfrmSV_CameraControlsDialog, ShowsARowPerControlByItsKindAndDisablesTheOnesThatCannotChange)
{
    WebcamDialog d;
    TfrmSV_CameraControlsDialog &dialog = d.dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Webcam Properties"));
    // A null no-controls label means the dialog built rows instead.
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
    // Auto white balance is checked, so the temperature it rules starts disabled, while its step
    // of 10 is still taken from the control.
    EXPECT_FALSE(temperature->isEnabled());
    EXPECT_EQ(temperature->singleStep(), 10);
    QSlider *zoom = ControlOf<QSlider>(dialog, V4L2_CID_ZOOM_ABSOLUTE);
    ASSERT_NE(zoom, nullptr);
    EXPECT_FALSE(zoom->isEnabled());

    QComboBox *exposure = ControlOf<QComboBox>(dialog, V4L2_CID_EXPOSURE_AUTO);
    ASSERT_NE(exposure, nullptr);
    ASSERT_EQ(exposure->count(), 2);
    EXPECT_EQ(exposure->itemText(0), QStringLiteral("Manual Mode"));
    EXPECT_EQ(exposure->currentText(), QStringLiteral("Aperture Priority Mode"));
    QComboBox *backlight = ControlOf<QComboBox>(dialog, V4L2_CID_BACKLIGHT_COMPENSATION);
    ASSERT_NE(backlight, nullptr);
    EXPECT_EQ(backlight->itemText(1), QStringLiteral("2"));

    EXPECT_TRUE(dialog.btnDefault->isEnabled());
    // Nothing has changed yet, so Apply starts disabled, while Default is available as soon as
    // there are rows.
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

    // Each edit is written to the camera at once, before any button is pressed, and it turns Apply
    // on.
    brightness->setValue(40);
    EXPECT_EQ(d.webcam.values.value(V4L2_CID_BRIGHTNESS), 40);
    EXPECT_TRUE(dialog.btnApply->isEnabled());
    automatic->click();
    EXPECT_EQ(d.webcam.values.value(V4L2_CID_AUTO_WHITE_BALANCE), 0);
    // The temperature was ruled by the automatic mode; now it can be set.
    EXPECT_TRUE(temperature->isEnabled());
    temperature->setValue(3200);
    EXPECT_EQ(d.webcam.values.value(V4L2_CID_WHITE_BALANCE_TEMPERATURE), 3200);
    // activated is emitted directly because Qt only emits it for user picks, not for
    // setCurrentIndex.
    emit frequency->activated(2);
    EXPECT_EQ(d.webcam.values.value(V4L2_CID_POWER_LINE_FREQUENCY), 2);

    // Cancel writes every opening value back: brightness 10, auto 1, temperature 4600 and
    // frequency 1. This includes the temperature, which was only writable after auto had been
    // turned off.
    QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(d.webcam.values.value(V4L2_CID_BRIGHTNESS), 10);
    EXPECT_EQ(d.webcam.values.value(V4L2_CID_AUTO_WHITE_BALANCE), 1);
    EXPECT_EQ(d.webcam.values.value(V4L2_CID_WHITE_BALANCE_TEMPERATURE), 4600);
    EXPECT_EQ(d.webcam.values.value(V4L2_CID_POWER_LINE_FREQUENCY), 1);
    // The widgets follow the restored values, not only the camera.
    EXPECT_EQ(brightness->value(), 10);
}

TEST(TfrmSV_CameraControlsDialog, ApplyKeepsTheValuesForCancelAndDefaultSetsTheDefaults)
{
    WebcamDialog d;
    TfrmSV_CameraControlsDialog &dialog = d.dialog;
    dialog.show();
    QSlider *brightness = ControlOf<QSlider>(dialog, V4L2_CID_BRIGHTNESS);
    brightness->setValue(40);
    // Apply makes 40 the value Cancel returns to, and disables itself again.
    QTest::mouseClick(dialog.btnApply, Qt::LeftButton);
    EXPECT_FALSE(dialog.btnApply->isEnabled());

    // Default writes each control's default value to the camera: brightness 0, and frequency 2,
    // which the combo shows as "60 Hz".
    QTest::mouseClick(dialog.btnDefault, Qt::LeftButton);
    EXPECT_EQ(d.webcam.values.value(V4L2_CID_BRIGHTNESS), 0);
    EXPECT_EQ(d.webcam.values.value(V4L2_CID_POWER_LINE_FREQUENCY), 2);
    EXPECT_EQ(brightness->value(), 0);
    EXPECT_EQ(ControlOf<QComboBox>(dialog, V4L2_CID_POWER_LINE_FREQUENCY)->currentText(), QStringLiteral("60 Hz"));
    EXPECT_TRUE(dialog.btnApply->isEnabled());

    // Escape rejects like Cancel. It restores the applied brightness 40 rather than the opening
    // 10, and the frequency 1 that was current at Apply.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(d.webcam.values.value(V4L2_CID_BRIGHTNESS), 40);
    EXPECT_EQ(d.webcam.values.value(V4L2_CID_POWER_LINE_FREQUENCY), 1);
}

TEST(TfrmSV_CameraControlsDialog, OkKeepsTheChanges)
{
    WebcamDialog d;
    d.dialog.show();
    // Accepting restores nothing, so the written -5 stays on the camera.
    ControlOf<QSlider>(d.dialog, V4L2_CID_BRIGHTNESS)->setValue(-5);
    QTest::mouseClick(d.dialog.btnOk, Qt::LeftButton);
    EXPECT_EQ(d.dialog.result(), QDialog::Accepted);
    EXPECT_EQ(d.webcam.values.value(V4L2_CID_BRIGHTNESS), -5);
}

TEST(TSV_CameraControlsPages, ARefusedChangeShowsThePanesPropertyPageWarning)
{
    // The path only has to be recorded, because the opener of WebcamPages ignores it and opens the
    // fake.
    CameraFilter filter(QStringLiteral("/dev/video7"));
    WebcamPages pages;
    TfrSV_VideoWindow pane;
    // One scripted OK answers the warning box.
    TScriptedPrompter prompter({mrOk});
    TModalDialogDriver driver({[&](QWidget *widget) {
        TfrmSV_CameraControlsDialog *dialog = DialogOf(widget);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("USB Camera Properties"));
        EXPECT_EQ(dialog->parentWidget(), &pane);
        // Refusal is switched on only after the dialog has loaded its values. The refused write
        // then leaves the combo on its previous "50 Hz".
        pages.webcam->refused.insert(V4L2_CID_POWER_LINE_FREQUENCY);
        QComboBox *frequency = ControlOf<QComboBox>(*dialog, V4L2_CID_POWER_LINE_FREQUENCY);
        emit frequency->activated(2);
        EXPECT_EQ(frequency->currentText(), QStringLiteral("50 Hz"));
        dialog->btnOk->click();
    }});

    pages.pages.Show(filter.Get(), &pane);
    EXPECT_EQ(pages.openedPath, QStringLiteral("/dev/video7"));
    // The refused write yields exactly one warning. It uses the pane's property page wording and
    // carries the fake's own error text, which names /dev/fake rather than the asked-for path.
    ASSERT_EQ(prompter.Prompts().size(), 1);
    EXPECT_EQ(prompter.Last().type, mtWarning);
    EXPECT_EQ(prompter.Last().message,
              QStringLiteral("Exception occured while showing property page for the camera. Error details:\n"
                             "/dev/fake: setting \"Power Line Frequency\" to 2 failed. Input/output error"));
}

TEST(TSV_CameraControlsPages, AFilterWithoutVideoDeviceShowsACameraWithoutControls)
{
    GstTestInit();
    // ref_sink takes the floating reference, so the unref at the end frees the sink. A fakesink is
    // no camera bin, so Show never calls the opener, and openedPath stays empty.
    auto *sink = GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("fakesink", nullptr)));
    WebcamPages pages;
    TModalDialogDriver driver({[](QWidget *widget) {
        TfrmSV_CameraControlsDialog *dialog = DialogOf(widget);
        ASSERT_NE(dialog->lblNoControls, nullptr);
        EXPECT_EQ(dialog->lblNoControls->text(), QStringLiteral("This camera has no adjustable properties."));
        EXPECT_FALSE(dialog->btnDefault->isEnabled());
        EXPECT_FALSE(dialog->btnApply->isEnabled());
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Properties"));
        dialog->btnOk->click();
    }});
    // A null owner is accepted, and the title falls back to plain "Properties".
    pages.pages.Show(sink, nullptr);
    EXPECT_TRUE(pages.openedPath.isEmpty());
    gst_object_unref(sink);
}

TEST(TSV_CameraControlsPages, ANodeThatIsNoCameraRaisesItsReason)
{
    CameraFilter filter(QStringLiteral("/dev/null"));
    // Default-constructed pages open the real node. /dev/null opens but refuses the video4linux
    // ioctl, and Show passes the EV4L2Control on to the caller with the system's reason appended.
    TSV_CameraControlsPages pages;
    try {
        pages.Show(filter.Get(), nullptr);
        ADD_FAILURE() << "showed the controls of /dev/null";
    } catch (const EV4L2Control &e) {
        EXPECT_EQ(e.message(), QStringLiteral("/dev/null is no video4linux device. Inappropriate ioctl for device"));
    }
}

TEST(TSV_CameraControlsPages, AnOwnerFreedWhileTheDialogRunsTakesTheDialogAlong)
{
    CameraFilter filter(QStringLiteral("/dev/video7"));
    WebcamPages pages;
    // The owner is created with plain new because the callback deletes it while the modal dialog
    // runs. The dialog goes with its owner, and Show must still return normally.
    auto *owner = new QWidget;
    TModalDialogDriver driver({[owner](QWidget *) { delete owner; }});
    pages.pages.Show(filter.Get(), owner);
}

namespace {

// A pane on a test camera of the controller (KIVO_TEST_CAMERAS=1), with the dialog installed.
class CameraControlsPaneTest : private GstTestFixture, public ::testing::Test
{
protected:
    // The fixture installs the dialog as the provider of filter property pages and clears the
    // provider again on destruction, so later tests don't inherit it.
    CameraControlsPaneTest() { CameraControlsPagesInstall(); }
    ~CameraControlsPaneTest() override { FilterPropertyPagesProviderSet(nullptr); }

    ProgramLog log;
    UsbCameraTree devices;
    ScopedEnvironment testCameras{"KIVO_TEST_CAMERAS", QByteArray("1")};
    // nullopt keeps the pattern variable unset while the fixture lives.
    ScopedEnvironment testPattern{"KIVO_TEST_CAMERA_PATTERN", std::nullopt};
    TSV_Settings settings;
    FootageCatalogue footage;
    // The controller is declared last, so the environment, settings and catalogue it uses exist
    // before it is built.
    TSV_Controller controller{&settings, &footage.catalogue};
};

} // namespace

TEST_F(CameraControlsPaneTest, CameraAdjustmentsOfATestCameraSayItHasNoAdjustableProperties)
{
    controller.Start();
    // With KIVO_TEST_CAMERAS=1 the controller starts exactly one test camera.
    ASSERT_EQ(controller.CamerasGet().CountGet(), 1);
    TfrSV_VideoWindow pane;
    pane.CatalogueSet(&footage.catalogue);
    pane.CameraSet(controller.CamerasGet().ItemGet(0));
    bool shown = false;
    TModalDialogDriver driver({[&](QWidget *widget) {
        TfrmSV_CameraControlsDialog *dialog = DialogOf(widget);
        ASSERT_NE(dialog->lblNoControls, nullptr);
        EXPECT_EQ(dialog->lblNoControls->text(), SV_CameraControlsNone);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Test Camera 1 Properties"));
        shown = true;
        dialog->btnCancel->click();
    }});
    // The adjustments action opens the dialog through the installed provider, and shown proves the
    // driver's callback ran.
    pane.actAdjustments->trigger();
    EXPECT_TRUE(shown);
    // The pane lets go of the controller's camera before the pane goes out of scope.
    pane.CameraSet(nullptr);
}
