#pragma once

// The "Edit Camera Settings" dialog of a network camera: the common settings (no separate
// motion-capture rate) and the "Camera address..." button, which edits the dialog's copies of the
// camera's address, port and login; they are written only by Save (OK or Apply), so Cancel leaves
// the camera as it was. Save then sets the camera's motion-data receiver up again with the new
// address. Main thread only; made once by the network camera pane, which owns it and shows it
// modally. The address edits are checked by the address frame; the setters check them again.

#include "Source/Forms/Cameras/SV_CameraPropertiesDialogCommon.h"

class TSV_IPCameraBase;

class TfrmSV_IPCameraPropertiesDialog : public TfrmSV_CameraPropertiesDialogCommon
{
    Q_OBJECT

public:
    explicit TfrmSV_IPCameraPropertiesDialog(QWidget *parent = nullptr);

    // The camera (a network camera, or none).
    void CameraSet(ISV_CaptureCamera *camera) override;
    // Raises "TfrmSV_IPCameraPropertiesDialog: camera is not assigned" without a camera.
    TSV_IPCameraBase &CameraGet() const;
    TSV_CameraCaptureTimerBase &CaptureTimerGet() override;
    TSV_CameraSettingsWrapper &SettingsWrapperGet() override;
    // The common values, then the copies of address, port and login.
    void Load() override;
    // The name through the camera list, the common values, the copies; then the motion detector
    // off, given the new address, and on again with the camera's active state when "MDL_Enabled".
    void Save() override;

    // The edit dialog on the copies; OK changes only them.
    void btnCameraAddressClick();

    QPushButton *btnCameraAddress;

private:
    TSV_IPCameraBase *m_camera = nullptr;
    QString m_address;
    int m_port = 80;
    QString m_userName;
    QString m_password;
};
