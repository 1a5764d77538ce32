#pragma once

// The "Calibrate Motion Detector" dialog: a USB camera's shown motion detector (the recording one
// in record-on-motion mode, else the e-mail-alert one) tuned while its test window shows what it
// sees. Every change goes to the detector, which stores it, at once. From showing to hiding the
// detector calibrates: it is enabled and reports no motion to the camera; its own enabled and
// calibrating states come back afterwards.
//
// Main thread only; made and owned by the camera settings dialog, which gives it the camera before
// each showing and takes the camera away (closing the dialog first) before the camera may go.
// Stored detector values outside a control's range are shown at the range's end and left as stored.

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QWidget;
class TfrSV_MotionDetectorWindow;
class TfrSV_Spin;
class TSV_Camera;
class TSV_MotionDetector;

class TfrmSV_MotionDetectorCalibrateDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmSV_MotionDetectorCalibrateDialog(QWidget *parent = nullptr);

    // Stores the camera (borrowed) and hands it to the test window.
    void CameraSet(TSV_Camera *camera);
    TSV_Camera *CameraGet() const { return m_camera; }
    // While set, the controls' change events write nothing back.
    bool LoadingGet() const { return m_loading; }
    void LoadingSet(bool loading) { m_loading = loading; }

    // The shown detector's values into the controls, under the loading flag; the unchanged-time
    // panel only in record-on-motion mode.
    void ValuesLoad();
    // Each applies the value to the detector, then moves its track bar and spin to it.
    void ThresholdPixelSet(int value);
    void ThresholdFrameSet(int value);
    void ThresholdChangedSet(int value);
    // In milliseconds; the spin shows seconds.
    void TimeUnchangedSet(int milliseconds);

    QLabel *lblPrompt;
    QGroupBox *gbProperties;
    QLabel *lblThresholdPixel;
    QSlider *trbThresholdPixel;
    TfrSV_Spin *frSpin_ThresholdPixel;
    QLabel *lblThresholdFrame;
    QSlider *trbThresholdFrame;
    TfrSV_Spin *frSpin_ThresholdFrame;
    QLabel *lblCountChanged;
    TfrSV_Spin *frSpin_CountChanged;
    QLabel *lblCountChangedAfter;
    QSlider *trbCountChanged;
    TfrSV_MotionDetectorWindow *frSV_MotionDetectorWindow;
    QWidget *pnlTimeUnchanged;
    TfrSV_Spin *frSpin_TimeUnchanged;
    QPushButton *btnClose;

protected:
    // Preview on, values loaded, calibration started.
    void showEvent(QShowEvent *event) override;
    // Preview off, calibration stopped.
    void hideEvent(QHideEvent *event) override;

private:
    TSV_MotionDetector *DetectorGet() const;
    // A change of a control: the setter, unless loading or a setter is moving the controls.
    void ControlChange(void (TfrmSV_MotionDetectorCalibrateDialog::*setter)(int), int value);
    // Moves the pair to the value (held within their range) without writing back.
    void ControlsMove(QSlider *bar, TfrSV_Spin *spin, int value);

    TSV_Camera *m_camera = nullptr;
    // The detector calibrating since the dialog showed.
    TSV_MotionDetector *m_calibrated = nullptr;
    bool m_loading = false;
    bool m_moving = false;
};

// The prompt above the controls.
extern const QString SV_MotionDetectorCalibratePrompt;
