/*
 * Adds a resolution choice and a motion detector calibration button to the common camera
 * properties dialog, for cameras that are TSV_Camera. CameraSet swaps the camera and refills the
 * resolution list. showEvent selects the camera's current resolution and labels the calibration by
 * capture mode. Save writes resolution and name before the common settings. Settings and capture
 * timer access go through CameraGet, which throws when no camera is set.
 */
#include "Source/Forms/Cameras/SV_CameraPropertiesDialog.h"

#include "Platform/Runtime/Exception.h"
#include "Source/Base/SV_Logger.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Engine/SV_Camera.h"
#include "Source/Forms/Cameras/SV_MotionDetectorCalibrateDialog.h"
#include "xuLib/Common/LoggerExt.h"
#include "xuLib/Common/Prompter.h"
#include "xuLib/GUI/Common/ControlsExt.h"
#include "xuLib/GUI/Common/FormsExt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <vector>

// Shown before calibration when the camera is active and its capture timer is in mode 1.
const QString SV_RecordOnMotionCalibrationWarning = QStringLiteral(
    "Camera being configured is currently in a Record On Motion mode and is turned on. During motion detector "
    "calibration process no motion will be recorded to prevent accidental recording if the motion detector "
    "sensitivity is set too low.  The Camera will start recording motion after calibration dialog is closed.\r\n\r\n"
    "Press Cancel button if you want to cancel motion detector calibration, or OK button to continue");

TfrmSV_CameraPropertiesDialog::TfrmSV_CameraPropertiesDialog(QWidget *parent)
    : TfrmSV_CameraPropertiesDialogCommon(parent),
      cbCameraResolution(new QComboBox(this)),
      btnMotionDetectorCalibrate(new QPushButton(QStringLiteral("Calibrate Motion &Detector"), this)),
      m_calibrateDialog(new TfrmSV_MotionDetectorCalibrateDialog(this))
{
    cbCameraResolution->setObjectName(QStringLiteral("cbCameraResolution"));
    btnMotionDetectorCalibrate->setObjectName(QStringLiteral("btnMotionDetectorCalibrate"));
    lblCameraResolution = BuddyLabelMake(QStringLiteral("&Resolution:"), cbCameraResolution, this);
    cbMotionDetectorLog_Enabled->hide();

    auto *resolution = new QHBoxLayout;
    resolution->addWidget(lblCameraResolution);
    resolution->addWidget(cbCameraResolution, 1);
    KindLayoutGet()->addLayout(resolution);
    KindLayoutGet()->addWidget(btnMotionDetectorCalibrate);

    // Picking a resolution counts as a change to the common settings.
    connect(cbCameraResolution, &QComboBox::currentIndexChanged, this, [this] { CommonControlChange(); });
    connect(btnMotionDetectorCalibrate, &QPushButton::clicked, this,
            GuardedSlot([this] { btnMotionDetectorCalibrateClick(); }));
}

void TfrmSV_CameraPropertiesDialog::CameraSet(ISV_CaptureCamera *camera)
{
    // The cast gives null for any camera that is not a TSV_Camera, which leaves the combo empty.
    // Setting the same camera again returns at once, so the user's pick survives.
    auto *usb = dynamic_cast<TSV_Camera *>(camera);
    if (usb == m_camera)
        return;
    // The calibration dialog belongs to the old camera, so it is closed and detached before the
    // switch.
    if (m_calibrateDialog->isVisible())
        m_calibrateDialog->reject();
    m_calibrateDialog->CameraSet(nullptr);
    m_camera = usb;
    // Blocking signals keeps the clear and refill from reporting a change.
    const QSignalBlocker quiet(cbCameraResolution);
    cbCameraResolution->clear();
    if (!usb)
        return;
    std::vector<TSV_ResolutionItem> items;
    usb->ResolutionsGet().ResolutionsList(items);
    for (const TSV_ResolutionItem &item : items)
        cbCameraResolution->addItem(item.text, QVariant::fromValue<uint>(item.resolution));
}

TSV_Camera &TfrmSV_CameraPropertiesDialog::CameraGet() const
{
    if (!m_camera)
        throw Exception(QStringLiteral("TfrmSV_CameraPropertiesDialog: camera is not assigned"));
    return *m_camera;
}

TSV_CameraCaptureTimerBase &TfrmSV_CameraPropertiesDialog::CaptureTimerGet()
{
    return CameraGet().ManagerGet().CaptureTimerGet();
}

TSV_CameraSettingsWrapper &TfrmSV_CameraPropertiesDialog::SettingsWrapperGet()
{
    return CameraGet().SettingsWrapperGet();
}

// Without a camera the common fields are not loaded at all.
void TfrmSV_CameraPropertiesDialog::Load()
{
    if (m_camera)
        TfrmSV_CameraPropertiesDialogCommon::Load();
}

void TfrmSV_CameraPropertiesDialog::Save()
{
    // Throws before anything is saved when no camera is set.
    TSV_Camera &camera = CameraGet();
    TSV_Resolution resolution = SV_ResolutionDefault;
    if (cbCameraResolution->currentIndex() >= 0) {
        resolution = cbCameraResolution->currentData().toUInt();
    } else {
        const QString warning =
            QStringLiteral("Camera ") + camera.SettingsWrapperGet().Name() + QStringLiteral(": resolutions list empty");
        Log(GlobalLogger(), warning, lmtWarning);
        MessageDlgEx(warning, mtWarning, {mbOK}, 0);
    }
    camera.ResolutionSet(resolution);
    camera.NameSet(edName->text());
    // Resolution and name go to the camera before the common settings are saved.
    TfrmSV_CameraPropertiesDialogCommon::Save();
}

void TfrmSV_CameraPropertiesDialog::btnMotionDetectorCalibrateClick()
{
    if (!m_camera)
        return;
    // Mode 1 is the mode showEvent labels Record On Motion; only then is the user asked first.
    if (m_camera->ActiveGet() && m_camera->ManagerGet().CaptureTimerGet().Mode() == 1) {
        // The message box runs its own event loop, so the dialog, its visibility or its camera can
        // change before it returns.
        const QPointer<TfrmSV_CameraPropertiesDialog> self(this);
        const int answer = MessageBoxShow(SV_RecordOnMotionCalibrationWarning, QStringLiteral("Record On Motion Warning"),
                                          mtWarning, {mbOK, mbCancel}, this);
        // The pane may have closed the dialog meanwhile.
        if (!self || !isVisible() || !m_camera || answer != mrOk)
            return;
    }
    m_calibrateDialog->CameraSet(m_camera);
    m_calibrateDialog->LoadingSet(true);
    m_calibrateDialog->exec();
}

void TfrmSV_CameraPropertiesDialog::showEvent(QShowEvent *event)
{
    TfrmSV_CameraPropertiesDialogCommon::showEvent(event);
    // A window brought back from the taskbar keeps the user's choice.
    if (!m_camera || event->spontaneous())
        return;
    {
        const QSignalBlocker quiet(cbCameraResolution);
        const int index = cbCameraResolution->findData(QVariant::fromValue<uint>(m_camera->ResolutionGet()));
        // A resolution missing from the list selects the first entry. With an empty list no entry
        // is selected, and Save then falls back to the default.
        cbCameraResolution->setCurrentIndex(index >= 0 ? index : 0);
    }
    // The button text and the calibration window's title both follow the capture timer's mode.
    const QString calibration = m_camera->ManagerGet().CaptureTimerGet().Mode() == 1
                                    ? QStringLiteral("Record On Motion calibration")
                                    : QStringLiteral("Send E-Mail On Motion calibration");
    btnMotionDetectorCalibrate->setText(calibration);
    m_calibrateDialog->setWindowTitle(calibration);
}
