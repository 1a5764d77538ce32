/*
 * Tests the entry that opens camera controls for a pipeline element. It reaches the video device
 * behind the element, opens that device's controls through a factory, and runs the controls dialog
 * modally. Tests give it a GStreamer bin holding a v4l2src, or an element with no device, and put
 * the in-memory webcam in place of the device through the factory. TModalDialogDriver runs the
 * test callbacks while the dialog is open. Device errors surface either as a warning prompt or as
 * a thrown EV4L2Control.
 */
#include "Source/Forms/Cameras/SV_CameraControlsPages.h"

#include "Source/Engine/SV_Cameras.h"
#include "Source/Engine/SV_Controller.h"
#include "Source/Forms/Cameras/SV_CameraControlsDialog.h"
#include "Source/Forms/Cameras/SV_VideoWindow.h"
#include "tests/Components/DirectShow/DS_TestSupport.h"
#include "tests/Source/Engine/CameraTestSupport.h"
#include "tests/Source/Forms/ModalDialogDriver.h"
#include "tests/support/FakeV4L2ControlSource.h"
#include "tests/support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace {

// A v4l2src on a device node, in a bin named as a graph names the camera's filter.
class CameraFilter
{
public:
    // Builds a graph bin holding a "USB Camera" bin that holds a v4l2src with the device path set;
    // the dialog's title comes from the inner bin's name.
    explicit CameraFilter(const QString &devicePath)
    {
        GstTestInit();
        m_graph = gst_bin_new("graph");
        GstElement *source = gst_bin_new("USB Camera");
        GstElement *device = gst_element_factory_make("v4l2src", nullptr);
        g_object_set(device, "device", devicePath.toUtf8().constData(), nullptr);
        gst_bin_add(GST_BIN(source), device);
        gst_bin_add(GST_BIN(m_graph), source);
        m_filter = source;
    }
    // Unreffing the graph releases the inner bin and the v4l2src as well, since a bin owns the
    // children added to it.
    ~CameraFilter() { gst_object_unref(m_graph); }
    CameraFilter(const CameraFilter &) = delete;
    CameraFilter &operator=(const CameraFilter &) = delete;

    // Gives the inner bin, not the v4l2src, as the graph would name the camera's filter.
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
    // The factory records the asked-for path and keeps a raw pointer to the fake it hands away, so
    // webcam is used only while the dialog holds the fake.
    TSV_CameraControlsPages pages{[this](const QString &devicePath) {
        openedPath = devicePath;
        auto source = TFakeV4L2ControlSource::WebcamMake();
        webcam = source.get();
        return source;
    }};
};

// A failed cast records a test failure and returns null.
TfrmSV_CameraControlsDialog *DialogOf(QWidget *widget)
{
    auto *dialog = qobject_cast<TfrmSV_CameraControlsDialog *>(widget);
    EXPECT_NE(dialog, nullptr);
    return dialog;
}

} // namespace

TEST(TSV_CameraControlsPages, ARefusedChangeShowsThePanesPropertyPageWarning)
{
    CameraFilter filter(QStringLiteral("/dev/video7"));
    WebcamPages pages;
    TfrSV_VideoWindow pane;
    TScriptedPrompter prompter({mrOk});
    TModalDialogDriver driver({[&](QWidget *widget) {
        TfrmSV_CameraControlsDialog *dialog = DialogOf(widget);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("USB Camera Properties"));
        EXPECT_EQ(dialog->parentWidget(), &pane);
        // Refused only after the dialog has loaded, so only the change fails.
        pages.webcam->refused.insert(V4L2_CID_POWER_LINE_FREQUENCY);
        // The webcam's first menu.
        QComboBox *frequency = dialog->findChildren<QComboBox *>().first();
        emit frequency->activated(2);
        // After the refusal the combo shows the device's value, 50 Hz, again.
        EXPECT_EQ(frequency->currentText(), QStringLiteral("50 Hz"));
        dialog->btnOk->click();
    }});

    pages.pages.Show(filter.Get(), &pane);
    EXPECT_EQ(pages.openedPath, QStringLiteral("/dev/video7"));
    // One warning, with the pane's wording and the device's text on a second line.
    ASSERT_EQ(prompter.Prompts().size(), 1);
    EXPECT_EQ(prompter.Last().type, mtWarning);
    EXPECT_EQ(prompter.Last().message,
              QStringLiteral("Exception occured while showing property page for the camera. Error details:\n"
                             "/dev/fake: setting \"Power Line Frequency\" to 2 failed. Input/output error"));
}

TEST(TSV_CameraControlsPages, AFilterWithoutVideoDeviceShowsACameraWithoutControls)
{
    GstTestInit();
    // A fakesink has no video device, so the factory is never called and the dialog opens with the
    // no-controls label and the bare title.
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
    pages.pages.Show(sink, nullptr);
    EXPECT_TRUE(pages.openedPath.isEmpty());
    gst_object_unref(sink);
}

TEST(TSV_CameraControlsPages, ANodeThatIsNoCameraRaisesItsReason)
{
    // Default pages open the real node, and its ioctl error comes back as a thrown EV4L2Control
    // instead of a prompt.
    CameraFilter filter(QStringLiteral("/dev/null"));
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
    auto *owner = new QWidget;
    // Deleting the owner from inside the modal callback also destroys the dialog, its child; the
    // test passes when Show returns without crashing.
    TModalDialogDriver driver({[owner](QWidget *) { delete owner; }});
    pages.pages.Show(filter.Get(), owner);
}

TEST(TSV_CameraControlsPages, OnceInstalledTheUsbPanesCameraAdjustmentsSayATestCameraHasNoAdjustableProperties)
{
    UsbTestCameraSetup setup;
    FootageCatalogue footage;
    TSV_Controller controller(&setup.settings, &footage.catalogue);
    controller.Start();
    ASSERT_EQ(controller.CamerasGet().CountGet(), 1);
    TfrSV_VideoWindow pane;
    pane.CatalogueSet(&footage.catalogue);
    pane.CameraSet(controller.CamerasGet().ItemGet(0));
    // Installs the pages as the filter property page provider; setting the provider to nullptr
    // after the trigger undoes this for other tests.
    CameraControlsPagesInstall();
    bool shown = false;
    TModalDialogDriver driver({[&](QWidget *widget) {
        TfrmSV_CameraControlsDialog *dialog = DialogOf(widget);
        ASSERT_NE(dialog->lblNoControls, nullptr);
        EXPECT_EQ(dialog->lblNoControls->text(), SV_CameraControlsNone);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Test Camera 1 Properties"));
        EXPECT_EQ(dialog->parentWidget(), &pane);
        shown = true;
        dialog->btnCancel->click();
    }});
    // The pane's Adjustments action opens the dialog for the test camera, which has no controls,
    // so the label shows SV_CameraControlsNone.
    pane.actAdjustments->trigger();
    FilterPropertyPagesProviderSet(nullptr);
    EXPECT_TRUE(shown);
    // Detaches the pane from the camera while the controller still holds it.
    pane.CameraSet(nullptr);
}
