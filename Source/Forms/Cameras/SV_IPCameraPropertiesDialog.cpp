/*
 * Adapts the common camera settings dialog to a network camera. It finds the camera by cast and
 * reaches the capture timer and settings through it. Between Load and Save it keeps the address,
 * port, user name and password in members. The address button edits only these members; Save
 * writes them to the settings and to the camera's motion detector.
 */
#include "Source/Forms/Cameras/SV_IPCameraPropertiesDialog.h"

#include "Platform/Runtime/Exception.h"
#include "Source/Controls/SV_Interval.h"
#include "Source/Engine/SV_IPCameraBase.h"
#include "Source/Forms/Cameras/SV_IPCameraAdd.h"
#include "xuLib/GUI/Common/FormsExt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmSV_IPCameraPropertiesDialog::TfrmSV_IPCameraPropertiesDialog(QWidget *parent)
    : TfrmSV_CameraPropertiesDialogCommon(parent),
      btnCameraAddress(new QPushButton(QStringLiteral("Camera address..."), this))
{
    btnCameraAddress->setObjectName(QStringLiteral("btnCameraAddress"));
    // A network camera has no separate motion-capture rate.
    frSV_IntervalMotionDetector->hide();
    lblMotionCapture->hide();
    auto *row = new QHBoxLayout();
    row->addWidget(btnCameraAddress);
    row->addStretch(1);
    KindLayoutGet()->addLayout(row);
    connect(btnCameraAddress, &QPushButton::clicked, this, GuardedSlot([this] { btnCameraAddressClick(); }));
}

void TfrmSV_IPCameraPropertiesDialog::CameraSet(ISV_CaptureCamera *camera)
{
    // A camera of another kind casts to null, and CameraGet then throws on every use.
    m_camera = dynamic_cast<TSV_IPCameraBase *>(camera);
}

TSV_IPCameraBase &TfrmSV_IPCameraPropertiesDialog::CameraGet() const
{
    if (!m_camera)
        throw Exception(QStringLiteral("TfrmSV_IPCameraPropertiesDialog: camera is not assigned"));
    return *m_camera;
}

TSV_CameraCaptureTimerBase &TfrmSV_IPCameraPropertiesDialog::CaptureTimerGet()
{
    return CameraGet().CaptureManagerGet().CaptureTimerGet();
}

TSV_CameraSettingsWrapper &TfrmSV_IPCameraPropertiesDialog::SettingsWrapperGet()
{
    return CameraGet().SettingsWrapperGet();
}

void TfrmSV_IPCameraPropertiesDialog::Load()
{
    TfrmSV_CameraPropertiesDialogCommon::Load();
    const TSV_IPCameraSettingsWrapper &wrapper = CameraGet().SettingsWrapperGet();
    m_address = wrapper.URL();
    m_password = wrapper.Password();
    m_port = wrapper.Port();
    m_userName = wrapper.UserName();
}

void TfrmSV_IPCameraPropertiesDialog::Save()
{
    TSV_IPCameraBase &camera = CameraGet();
    // The name goes to the camera before the common Save runs.
    camera.NameSet(edName->text());
    TfrmSV_CameraPropertiesDialogCommon::Save();
    TSV_IPCameraSettingsWrapper &wrapper = camera.SettingsWrapperGet();
    wrapper.URLSet(m_address);
    wrapper.PasswordSet(m_password);
    wrapper.PortSet(m_port);
    wrapper.UserNameSet(m_userName);
    TSV_MotionDetectorAxis &detector = camera.MotionDetectorGet();
    // The detector is switched off before its address and login change. It is switched on again
    // only when MDL_Enabled is set, and then follows the camera's active state; otherwise it stays
    // off.
    detector.EnabledSet(false);
    detector.AddressSet(m_address, m_port);
    detector.CredentialsSet(m_userName, m_password);
    if (wrapper.MDL_Enabled())
        detector.EnabledSet(camera.ActiveGet());
}

void TfrmSV_IPCameraPropertiesDialog::btnCameraAddressClick()
{
    // The members are passed by reference, and only an OK reports a change through
    // CommonControlChange.
    if (IPCameraEditShow(m_address, m_port, m_userName, m_password, this))
        CommonControlChange();
}
