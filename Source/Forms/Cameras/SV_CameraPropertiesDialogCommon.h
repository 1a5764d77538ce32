#pragma once

// The "Edit Camera Settings" dialog as far as every camera kind shares it: name, location, the
// capture intervals of constant capture and of capture on motion, and the "&Save Motion Data"
// switch. Apply stores the edits at once; OK closes with OK and the pane then calls Save. What
// depends on the camera kind (its recording timer, its settings wrapper, the camera itself) comes
// through the virtual operations each kind implements; a kind adds its own controls to
// KindLayoutGet.
//
// Main thread only; made once by a camera pane, which owns it and shows it modally. The values it
// loads come from the settings store through the camera; an empty name is refused.

#include "Source/Forms/Cameras/SV_VideoWindowCommon.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class TfrSV_Interval;
class TSV_CameraCaptureTimerBase;

class TfrmSV_CameraPropertiesDialogCommon : public QDialog, public ISV_CameraPropertiesDialog
{
    Q_OBJECT

public:
    explicit TfrmSV_CameraPropertiesDialogCommon(QWidget *parent = nullptr);

    QDialog &DialogGet() override { return *this; }

    // The camera's recording timer and settings wrapper.
    virtual TSV_CameraCaptureTimerBase &CaptureTimerGet() = 0;
    virtual TSV_CameraSettingsWrapper &SettingsWrapperGet() = 0;
    // Name and location from the wrapper, the intervals of modes 0 and 1 from the recording timer,
    // Apply off, the motion-log switch from the wrapper.
    void Load() override;
    // Each value into its setter, which writes its camera value.
    void Save() override;
    bool AppliedGet() const override { return m_applied; }

    // OK: the name is checked, then the dialog closes with OK. Apply: the name is checked, then
    // Save and Apply off. A name that is empty shows NameValidate's warning and does nothing more.
    virtual void btnOkClick();
    virtual void btnApplyClick();
    // An edit of a control that Apply saves.
    void CommonControlChange();

    QLabel *lblName;
    QLineEdit *edName;
    QLabel *lblLocation;
    QPlainTextEdit *mmLocation;
    QGroupBox *gbFrameRates;
    QLabel *lblConstantCapture;
    TfrSV_Interval *frSV_IntervalConstantCapture;
    QLabel *lblMotionCapture;
    TfrSV_Interval *frSV_IntervalMotionDetector;
    QCheckBox *cbMotionDetectorLog_Enabled;
    QPushButton *btnOk;
    QPushButton *btnCancel;
    QPushButton *btnApply;

protected:
    // Where a kind puts its controls, between the common ones and the buttons.
    QVBoxLayout *KindLayoutGet() const { return m_kindLayout; }

private:
    // Raises the silent abort after the warning when the edited name is empty.
    void NameCheck();

    QVBoxLayout *m_kindLayout;
    bool m_applied = false;
};

// The dialog's caption.
inline const QString SV_CameraPropertiesDialogCaption = QStringLiteral("Edit Camera Settings");
