#pragma once

// The "Edit Camera Settings" dialog of a USB camera: the common settings, the resolution (each
// item of the list holds its packed resolution) and the motion-detector calibration. The "&Save
// Motion Data" switch is not offered. Main thread only; made once by the USB camera pane, which
// owns it, shows it modally and takes the camera away from it when it detaches the camera (an
// open calibration ends first). The resolutions come from the device through the camera.

#include "Source/Forms/Cameras/SV_CameraPropertiesDialogCommon.h"

class QComboBox;
class TfrmSV_MotionDetectorCalibrateDialog;
class TSV_Camera;

class TfrmSV_CameraPropertiesDialog : public TfrmSV_CameraPropertiesDialogCommon
{
    Q_OBJECT

public:
    explicit TfrmSV_CameraPropertiesDialog(QWidget *parent = nullptr);

    // When it changes: a calibration in progress ends, then the camera (a USB camera, or none) and
    // its resolutions in the list.
    void CameraSet(ISV_CaptureCamera *camera) override;
    // Raises "TfrmSV_CameraPropertiesDialog: camera is not assigned" without a camera.
    TSV_Camera &CameraGet() const;
    TSV_CameraCaptureTimerBase &CaptureTimerGet() override;
    TSV_CameraSettingsWrapper &SettingsWrapperGet() override;
    // The common values, with a camera.
    void Load() override;
    // The selected resolution (with an empty list: warned, and 320 x 240), the name, then the
    // common values.
    void Save() override;

    // The warning for a camera that records on motion while it is on (OK and Cancel; Cancel ends
    // here), then the calibration dialog on the camera, modally.
    void btnMotionDetectorCalibrateClick();
    TfrmSV_MotionDetectorCalibrateDialog *CalibrateDialogGet() const { return m_calibrateDialog; }

    QLabel *lblCameraResolution;
    QComboBox *cbCameraResolution;
    QPushButton *btnMotionDetectorCalibrate;

protected:
    // The resolution of the camera selected (else the first item) and the calibration caption of
    // the camera's recording mode on the button and the calibration dialog.
    void showEvent(QShowEvent *event) override;

private:
    TSV_Camera *m_camera = nullptr;
    TfrmSV_MotionDetectorCalibrateDialog *m_calibrateDialog;
};

// The text of the "Record On Motion Warning" box.
extern const QString SV_RecordOnMotionCalibrationWarning;
