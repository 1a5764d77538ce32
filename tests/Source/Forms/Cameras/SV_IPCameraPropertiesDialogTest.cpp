/*
 * Tests the network camera properties dialog on a camera served by a loopback HTTP server. The
 * fixture sets up the log file and footage folders, serves the motion-data path, adds the camera,
 * ties its motion detector to the catalogue, deactivates the camera and loads the dialog. The
 * tests check that the motion capture rate controls are hidden and that an unassigned camera
 * raises an Exception. They check that address edits made through the add dialog reach the camera
 * only on Save. They check that Save re-enables the motion detector only when the log box is
 * checked and the camera is active.
 */
#include "Source/Forms/Cameras/SV_IPCameraPropertiesDialog.h"

#include "Source/Base/SV_Settings.h"
#include "Source/Controls/SV_Interval.h"
#include "Source/Engine/SV_IPCameras.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Forms/Cameras/SV_IPCameraAdd.h"
#include "Source/Forms/Cameras/SV_IPCameraAddressFrame.h"
#include "tests/Source/Engine/NetworkCameraPeers.h"
#include "tests/Source/Forms/ModalDialogDriver.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace NetworkCameraPeers;
using Server = LoopbackHttpServer;

namespace {

// A network camera on a loopback camera whose motion data stays open without a record.
class IPCameraPropertiesDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The log file and the catalogue root get new folders before the camera is created, so its
        // files and footage land in test-only places.
        LogProgramFileSet(TestEnvironment::newFolder(QStringLiteral("program")) + QStringLiteral("/Kivo"));
        catalogue.RootValueSet(TestEnvironment::newFolder(QStringLiteral("footage")));
        // The route is registered before the camera is added, because the camera is added with
        // this server's port.
        server.route("/axis-cgi/motion/motiondata.cgi", MotionData({}, true));
        camera = cameras.Add(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("root"), QStringLiteral("s3cret")).Camera;
        camera->MotionDetectorGet().CatalogueSet(&catalogue);
        // The camera is inactive when the dialog loads. Each test then chooses when to switch it
        // on.
        camera->ActiveSet(false);
        dialog.CameraSet(camera);
        dialog.Load();
    }

    // Members are destroyed in reverse order. The dialog goes first, and the server and catalogue
    // outlive the cameras that use them. The cameras take settings by reference, so settings is
    // declared earlier.
    TSV_Settings settings;
    TSV_Catalogue catalogue{nullptr};
    Server server;
    TSV_IPCameras cameras{settings};
    TSV_IPCameraBase *camera = nullptr;
    TfrmSV_IPCameraPropertiesDialog dialog;
};

} // namespace

TEST_F(IPCameraPropertiesDialogTest, OffersTheAddressButtonAndNoMotionCaptureRate)
{
    EXPECT_EQ(dialog.btnCameraAddress->text(), QStringLiteral("Camera address..."));
    EXPECT_TRUE(dialog.frSV_IntervalMotionDetector->isHidden());
    EXPECT_TRUE(dialog.lblMotionCapture->isHidden());
    dialog.CameraSet(nullptr);
    // EXPECT_THROW only checks the type, so the try block below repeats the call to check the
    // exception's message.
    EXPECT_THROW(dialog.CameraGet(), Exception);
    try {
        dialog.CameraGet();
    } catch (const Exception &error) {
        EXPECT_EQ(error.message(), QStringLiteral("TfrmSV_IPCameraPropertiesDialog: camera is not assigned"));
    }
}

TEST_F(IPCameraPropertiesDialogTest, TheAddressIsWrittenOnlyBySaveAndNotAfterCancel)
{
    const QString port = QString::number(server.port());
    // The driver hands its two callbacks to the two modal dialogs in the order they open. The
    // first button click cancels, and the second one saves.
    TModalDialogDriver driver({[&](QWidget *shown) {
                                   auto *edit = qobject_cast<TfrmSV_IPCameraAdd *>(shown);
                                   ASSERT_NE(edit, nullptr);
                                   EXPECT_EQ(edit->frSV_IPCameraAddress->edIP->text(), QStringLiteral("127.0.0.1"));
                                   EXPECT_EQ(edit->frSV_IPCameraAddress->edPort->text(), port);
                                   EXPECT_EQ(edit->edUserName->text(), QStringLiteral("root"));
                                   edit->frSV_IPCameraAddress->edIP->setText(QStringLiteral("cancelled"));
                                   edit->btnCancel->click();
                               },
                               [&](QWidget *shown) {
                                   auto *edit = qobject_cast<TfrmSV_IPCameraAdd *>(shown);
                                   ASSERT_NE(edit, nullptr);
                                   // The cancelled edit left the copies as they were.
                                   EXPECT_EQ(edit->frSV_IPCameraAddress->edIP->text(), QStringLiteral("127.0.0.1"));
                                   edit->frSV_IPCameraAddress->edIP->setText(QStringLiteral("http://localhost"));
                                   edit->edPassword->setText(QStringLiteral("n3w"));
                                   edit->btnOk->click();
                               }});
    dialog.btnCameraAddress->click();
    dialog.btnCameraAddress->click();
    // An accepted address edit counts as a change, so Apply becomes enabled.
    EXPECT_TRUE(dialog.btnApply->isEnabled());
    // Nothing is written before Save: a Cancel of the settings dialog leaves the camera as it was.
    const TSV_IPCameraSettingsWrapper &wrapper = camera->SettingsWrapperGet();
    EXPECT_EQ(wrapper.URL(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(wrapper.Password(), QStringLiteral("s3cret"));
    dialog.Save();
    EXPECT_EQ(wrapper.URL(), QStringLiteral("localhost"));
    EXPECT_EQ(wrapper.Password(), QStringLiteral("n3w"));
    EXPECT_EQ(wrapper.UserName(), QStringLiteral("root"));
    EXPECT_EQ(wrapper.Port(), server.port());
}

TEST_F(IPCameraPropertiesDialogTest, SaveRearmsTheMotionDetectorOnlyWithTheMotionLogSwitch)
{
    const struct
    {
        const char *name;
        bool motionLog;
        bool active;
        bool enabled;
    } cases[] = {
        {"log on, active", true, true, true},
        {"log on, inactive", true, false, false},
        {"log off, active", false, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The stored switch is reset to on before each Load, so every row starts from the same
        // loaded state.
        camera->SettingsWrapperGet().MotionLogEnabledSet(true);
        camera->ActiveSet(c.active);
        dialog.Load();
        dialog.cbMotionDetectorLog_Enabled->setChecked(c.motionLog);
        dialog.Save();
        EXPECT_EQ(camera->SettingsWrapperGet().MDL_Enabled(), c.motionLog);
        if (c.enabled)
            EXPECT_TRUE(EventWait::Until([&] { return camera->MotionDetectorGet().EnabledGet(); }));
        else
            EXPECT_FALSE(camera->MotionDetectorGet().EnabledGet());
        // The camera is switched off again so the next row starts inactive.
        camera->ActiveSet(false);
    }
}
