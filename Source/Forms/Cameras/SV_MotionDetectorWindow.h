#pragma once

// The test window of the motion-detector calibration: the shown detector's preview picture (the
// live frame with its changed pixels painted over), the motion level as a gauge, and whether motion
// is detected with the current settings. A timer reads the detector every 50 ms while the preview
// is on. Main thread only; owned by the calibration dialog. The camera is borrowed: its owner
// takes it away (CameraSet(nullptr)) before the camera goes. Frames come from the device through
// the detector, which hands out copies.

#include "Components/DirectShow/SV_Bitmap.h"
#include "Source/Controls/SV_DrawWindow.h"

#include <QColor>
#include <QString>

#include <cstdint>

class QLabel;
class QProgressBar;
class QTimer;
class TSV_Camera;
class TSV_MotionDetector;

// The gauge position of a motion level: the square root of the level times 10, truncated, at most
// 100.
int MotionGaugePosition(std::uint8_t level);

// What the state panel reads for the detector's motion state and the camera's recording mode.
struct TSV_MotionStateText
{
    QString text;
    QColor colour;
};
TSV_MotionStateText MotionStateTextGet(bool motion, int recordingMode);

class TfrSV_MotionDetectorWindow : public TfrSV_DrawWindow
{
    Q_OBJECT

public:
    explicit TfrSV_MotionDetectorWindow(QWidget *parent = nullptr);
    // Switches the preview off.
    ~TfrSV_MotionDetectorWindow() override;

    TSV_Camera *CameraGet() const { return m_camera; }
    // When it changes: the preview of the previous camera off; the header active with a camera and
    // reading its name, else "Camera not assigned".
    void CameraSet(TSV_Camera *camera);
    // The shown detector paints its preview frame or not; the timer runs while a camera is set and
    // the preview is on.
    void PreviewSet(bool on);
    // The timer's work: the picture (or the logo), the state panel and the gauge.
    void tmrPreviewTimer();

    QLabel *lblLevel;
    QProgressBar *ggLevel;
    QLabel *pnlMotionDetected;
    QTimer *tmrPreview;

private:
    TSV_Camera *m_camera = nullptr;
    // The detector whose preview was switched on, so the same one is switched off.
    TSV_MotionDetector *m_previewed = nullptr;
    TSV_Bitmap m_frame;
};
