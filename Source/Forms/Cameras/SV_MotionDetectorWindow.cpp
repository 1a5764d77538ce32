/*
 * Runs the calibration test window. A 50 ms timer reads the preview frame, motion flag,
 * changed-frame flag and level from the detector whose preview this window switched on, and paints
 * the picture, the state caption and the level gauge. PreviewSet pairs each switch-on with a later
 * switch-off of the same detector, and CameraSet and the destructor switch the preview off first.
 * MotionGaugePosition and MotionStateTextGet turn detector readings into what the bottom bar
 * shows.
 */
#include "Source/Forms/Cameras/SV_MotionDetectorWindow.h"

#include "Source/Base/SV_Settings.h"
#include "Source/Engine/SV_Camera.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// 20 reads per second while the preview is on.
constexpr int PreviewIntervalMs = 50;
const QColor MotionColour(255, 0, 0);
// Colour value 8,421,504.
const QColor NoMotionColour(128, 128, 128);
const QColor FrameChangedColour(255, 0, 0);
const QColor FrameSameColour(0, 128, 0);

void TextColourSet(QWidget *widget, QPalette::ColorRole role, const QColor &colour)
{
    QPalette colours = widget->palette();
    colours.setColor(role, colour);
    widget->setPalette(colours);
}

} // namespace

int MotionGaugePosition(std::uint8_t level)
{
    // Example: level 49 gives sqrt 7, so 70. Level 255 gives 159.6, truncated to 159 and held at
    // 100, so the gauge is full from level 100 up.
    return std::min(100, int(std::sqrt(double(level)) * 10));
}

TSV_MotionStateText MotionStateTextGet(bool motion, int recordingMode)
{
    if (!motion)
        return {QStringLiteral("Motion Not Detected"), NoMotionColour};
    // With motion, the caption depends on the recording mode: any mode other than ModeOnMotion
    // reads as an e-mail sent.
    if (recordingMode == TSV_CameraCaptureTimerBase::ModeOnMotion)
        return {QStringLiteral("MOTION DETECTED!"), MotionColour};
    return {QStringLiteral("E-MAIL SENT!"), MotionColour};
}

TfrSV_MotionDetectorWindow::TfrSV_MotionDetectorWindow(QWidget *parent)
    : TfrSV_DrawWindow(parent),
      lblLevel(new QLabel(QStringLiteral("Motion Level:"), pnlBottom)),
      ggLevel(new QProgressBar(pnlBottom)),
      pnlMotionDetected(new QLabel(pnlBottom)),
      tmrPreview(new QTimer(this))
{
    setObjectName(QStringLiteral("frSV_MotionDetectorWindow"));
    lblLevel->setObjectName(QStringLiteral("lblLevel"));
    ggLevel->setObjectName(QStringLiteral("ggLevel"));
    ggLevel->setToolTip(QStringLiteral("Relative level of Motion."));
    ggLevel->setRange(0, 100);
    ggLevel->setValue(0);
    ggLevel->setTextVisible(false);
    ggLevel->setMaximumHeight(14);
    pnlMotionDetected->setObjectName(QStringLiteral("pnlMotionDetected"));
    pnlMotionDetected->setToolTip(QStringLiteral("Shows whether Motion is detected with currently selected parameters"));
    pnlMotionDetected->setAlignment(Qt::AlignCenter);
    QFont bold = pnlMotionDetected->font();
    bold.setBold(true);
    pnlMotionDetected->setFont(bold);
    // Sized for the longest caption, so the panel does not resize as the text changes.
    pnlMotionDetected->setMinimumWidth(pnlMotionDetected->fontMetrics().horizontalAdvance(QStringLiteral("MOTION DETECTED!")) + 8);
    auto *bar = new QHBoxLayout(pnlBottom);
    bar->setContentsMargins(4, 2, 4, 2);
    bar->addWidget(lblLevel);
    bar->addWidget(ggLevel, 1);
    bar->addWidget(pnlMotionDetected);
    tmrPreview->setObjectName(QStringLiteral("tmrPreview"));
    tmrPreview->setInterval(PreviewIntervalMs);
    connect(tmrPreview, &QTimer::timeout, this, &TfrSV_MotionDetectorWindow::tmrPreviewTimer);
    CaptionSet(QStringLiteral("Camera not assigned"));
}

TfrSV_MotionDetectorWindow::~TfrSV_MotionDetectorWindow()
{
    PreviewSet(false);
}

void TfrSV_MotionDetectorWindow::CameraSet(TSV_Camera *camera)
{
    // Setting the same camera again leaves the preview as it is.
    if (camera == m_camera)
        return;
    PreviewSet(false);
    m_camera = camera;
    // A new camera does not start the preview; PreviewSet(true) has to follow.
    ActiveSet(camera != nullptr);
    CaptionSet(camera ? camera->SettingsWrapperGet().Name() : QStringLiteral("Camera not assigned"));
}

void TfrSV_MotionDetectorWindow::PreviewSet(bool on)
{
    // The previous detector is switched off first, so a second PreviewSet(true) restarts the
    // preview on the current camera's detector.
    if (m_previewed) {
        m_previewed->PreviewSet(false);
        m_previewed = nullptr;
    }
    if (m_camera && on) {
        m_previewed = &m_camera->MotionDetectorGet();
        m_previewed->PreviewSet(true);
        tmrPreview->start();
    } else {
        tmrPreview->stop();
    }
}

void TfrSV_MotionDetectorWindow::tmrPreviewTimer()
{
    // If the preview was switched off on the detector elsewhere, the logo shows while the timer
    // keeps running.
    if (!m_camera || !m_previewed || !m_previewed->PreviewGet()) {
        LogoVisibleSet(true);
        return;
    }
    TSV_MotionDetector &detector = *m_previewed;
    // The frame buffer is reused on each tick; a frame with no image shows the logo.
    detector.PreviewFrameGet(m_frame);
    if (const QImage *picture = m_frame.HandleGet()) {
        LogoVisibleSet(false);
        HandleDraw(*picture);
    } else {
        LogoVisibleSet(true);
    }
    const TSV_MotionStateText state =
        MotionStateTextGet(detector.MotionGet(), m_camera->ManagerGet().CaptureTimerGet().Mode());
    pnlMotionDetected->setText(state.text);
    TextColourSet(pnlMotionDetected, QPalette::WindowText, state.colour);
    // The gauge turns red when the latest frame changed and green otherwise.
    TextColourSet(ggLevel, QPalette::Highlight, detector.FrameChangedGet() ? FrameChangedColour : FrameSameColour);
    ggLevel->setValue(MotionGaugePosition(detector.LevelGet()));
}
