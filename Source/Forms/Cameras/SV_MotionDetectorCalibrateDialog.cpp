/*
 * Builds the calibration dialog and keeps its track bars, spins and the shown camera's motion
 * detector in step. A user change goes through ControlChange to one setter, which writes the
 * detector and then moves both controls under m_moving, so their own change signals are dropped.
 * ValuesLoad fills the controls the same way under m_loading. Showing the dialog turns the test
 * window's preview on, loads the values and starts calibration; hiding it undoes this on the
 * detector remembered at show time. The controls read from a camera only when the dialog is shown.
 */
#include "Source/Forms/Cameras/SV_MotionDetectorCalibrateDialog.h"

#include "Source/Controls/SV_Spin.h"
#include "Source/Engine/SV_Camera.h"
#include "Source/Forms/Cameras/SV_MotionDetectorWindow.h"
#include "xuLib/GUI/Common/ControlsExt.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

const QString SV_MotionDetectorCalibratePrompt = QStringLiteral(
    "Use this Test Window/Motion Level Indicator to Adjust Motion Sensor\r\n"
    "Sensitivity for each camera. DECREASE Relative Pixel Threshold, Relative\r\n"
    "Frame Threshold, and Start Recording after Changed Frames Detected to make\r\n"
    "motion sensors MORE SENSITIVE");

namespace {

// How long recording may go on after motion stops, in seconds.
constexpr int TimeUnchangedMaxSeconds = 3600;

QSlider *TrackBarMake(QWidget *parent, const char *name, int max, const QString &hint)
{
    auto *bar = new QSlider(Qt::Horizontal, parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setRange(0, max);
    bar->setTickPosition(QSlider::TicksBelow);
    // Ticks fall every 16 steps on the 0–255 pixel range and every 10 steps on the 0–100 ranges,
    // about sixteen and ten ticks.
    bar->setTickInterval(max > 100 ? 16 : 10);
    bar->setToolTip(hint);
    bar->setMinimumWidth(220);
    return bar;
}

TfrSV_Spin *SpinMake(QWidget *parent, const char *name, int max)
{
    auto *spin = new TfrSV_Spin(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->MaxSet(max);
    spin->MinSet(0);
    return spin;
}

} // namespace

TfrmSV_MotionDetectorCalibrateDialog::TfrmSV_MotionDetectorCalibrateDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      lblPrompt(new QLabel(this)),
      gbProperties(new QGroupBox(QStringLiteral("Motion Detector Properties"), this)),
      frSV_MotionDetectorWindow(new TfrSV_MotionDetectorWindow(this)),
      pnlTimeUnchanged(new QWidget(this)),
      btnClose(new QPushButton(QStringLiteral("&Close"), this))
{
    setObjectName(QStringLiteral("frmSV_MotionDetectorCalibrateDialog"));
    setWindowTitle(QStringLiteral("Calibrate Motion Detector"));
    setModal(true);
    const QString frameHint = QStringLiteral("Higher value will require more pixels to be changed to record motion");
    trbThresholdPixel = TrackBarMake(gbProperties, "trbThresholdPixel", 255,
                                     QStringLiteral("Higher value will make more pixels to be marked as \"moved\""));
    frSpin_ThresholdPixel = SpinMake(gbProperties, "frSpin_ThresholdPixel", 255);
    trbThresholdFrame = TrackBarMake(gbProperties, "trbThresholdFrame", 100, frameHint);
    frSpin_ThresholdFrame = SpinMake(gbProperties, "frSpin_ThresholdFrame", 100);
    trbCountChanged = TrackBarMake(gbProperties, "trbCountChanged", 100, frameHint);
    frSpin_CountChanged = SpinMake(gbProperties, "frSpin_CountChanged", 100);
    // The unchanged time is edited in whole seconds, up to TimeUnchangedMaxSeconds, and has no
    // track bar.
    frSpin_TimeUnchanged = SpinMake(pnlTimeUnchanged, "frSpin_TimeUnchanged", TimeUnchangedMaxSeconds);
    lblThresholdPixel = BuddyLabelMake(QStringLiteral("Relative &Pixel Threshold:"), trbThresholdPixel, gbProperties);
    lblThresholdFrame = BuddyLabelMake(QStringLiteral("Relative &Frame Threshold:"), trbThresholdFrame, gbProperties);
    lblCountChanged = BuddyLabelMake(QStringLiteral("&Start recording motion only after "), frSpin_CountChanged, gbProperties);
    lblCountChangedAfter = new QLabel(QStringLiteral("changed frames detected"), gbProperties);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    gbProperties->setObjectName(QStringLiteral("gbProperties"));
    pnlTimeUnchanged->setObjectName(QStringLiteral("pnlTimeUnchanged"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);
    frSV_MotionDetectorWindow->setMinimumSize(320, 280);

    auto *grid = new QGridLayout(gbProperties);
    grid->addWidget(lblThresholdPixel, 0, 0, 1, 2);
    grid->addWidget(trbThresholdPixel, 1, 0);
    grid->addWidget(frSpin_ThresholdPixel, 1, 1);
    grid->addWidget(lblThresholdFrame, 2, 0, 1, 2);
    grid->addWidget(trbThresholdFrame, 3, 0);
    grid->addWidget(frSpin_ThresholdFrame, 3, 1);
    auto *count = new QHBoxLayout;
    count->addWidget(lblCountChanged);
    count->addWidget(frSpin_CountChanged);
    count->addWidget(lblCountChangedAfter);
    count->addStretch(1);
    grid->addLayout(count, 4, 0, 1, 2);
    // The count bar gets its own row under the sentence holding its spin, because the label, the
    // spin and the trailing text share one row.
    grid->addWidget(trbCountChanged, 5, 0);
    auto *unchanged = new QHBoxLayout(pnlTimeUnchanged);
    unchanged->setContentsMargins(0, 0, 0, 0);
    unchanged->addWidget(BuddyLabelMake(QStringLiteral("&After motion stops"), frSpin_TimeUnchanged, pnlTimeUnchanged));
    unchanged->addWidget(new QLabel(QStringLiteral("continue recording for"), pnlTimeUnchanged));
    unchanged->addWidget(frSpin_TimeUnchanged);
    unchanged->addWidget(new QLabel(QStringLiteral("seconds"), pnlTimeUnchanged));
    unchanged->addStretch(1);
    auto *controls = new QVBoxLayout;
    controls->addWidget(gbProperties);
    controls->addWidget(pnlTimeUnchanged);
    controls->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    controls->addLayout(buttons);
    auto *row = new QHBoxLayout;
    row->addLayout(controls);
    // The test window takes all extra width in the row.
    row->addWidget(frSV_MotionDetectorWindow, 1);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->addWidget(lblPrompt);
    column->addLayout(row, 1);

    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    // Every slider and spin goes through ControlChange. A signal raised while a setter moves the
    // controls, or while values load, is dropped instead of being written back.
    connect(trbThresholdPixel, &QSlider::valueChanged, this,
            [this](int value) { ControlChange(&TfrmSV_MotionDetectorCalibrateDialog::ThresholdPixelSet, value); });
    connect(trbThresholdFrame, &QSlider::valueChanged, this,
            [this](int value) { ControlChange(&TfrmSV_MotionDetectorCalibrateDialog::ThresholdFrameSet, value); });
    connect(trbCountChanged, &QSlider::valueChanged, this,
            [this](int value) { ControlChange(&TfrmSV_MotionDetectorCalibrateDialog::ThresholdChangedSet, value); });
    frSpin_ThresholdPixel->OnChange = [this](TfrSV_Spin *spin) {
        ControlChange(&TfrmSV_MotionDetectorCalibrateDialog::ThresholdPixelSet, spin->Value());
    };
    frSpin_ThresholdFrame->OnChange = [this](TfrSV_Spin *spin) {
        ControlChange(&TfrmSV_MotionDetectorCalibrateDialog::ThresholdFrameSet, spin->Value());
    };
    frSpin_CountChanged->OnChange = [this](TfrSV_Spin *spin) {
        ControlChange(&TfrmSV_MotionDetectorCalibrateDialog::ThresholdChangedSet, spin->Value());
    };
    frSpin_TimeUnchanged->OnChange = [this](TfrSV_Spin *spin) {
        // Seconds become milliseconds here: 5 in the spin sets 5000 on the detector.
        ControlChange(&TfrmSV_MotionDetectorCalibrateDialog::TimeUnchangedSet, spin->Value() * 1000);
    };
    lblPrompt->setText(SV_MotionDetectorCalibratePrompt);
}

void TfrmSV_MotionDetectorCalibrateDialog::CameraSet(TSV_Camera *camera)
{
    m_camera = camera;
    frSV_MotionDetectorWindow->CameraSet(camera);
}

TSV_MotionDetector *TfrmSV_MotionDetectorCalibrateDialog::DetectorGet() const
{
    // Without a camera there is no detector, and the setters then only move the controls.
    return m_camera ? &m_camera->MotionDetectorGet() : nullptr;
}

void TfrmSV_MotionDetectorCalibrateDialog::ValuesLoad()
{
    TSV_MotionDetector *detector = DetectorGet();
    if (!detector)
        return;
    // Each setter below also writes the value it just read back to the detector, while m_loading
    // keeps the controls' change signals out.
    m_loading = true;
    ThresholdPixelSet(detector->ThresholdPixelGet());
    ThresholdFrameSet(detector->ThresholdFrameGet());
    ThresholdChangedSet(detector->ThresholdChangedGet());
    TimeUnchangedSet(detector->TimeUnchangedGet());
    // The unchanged-time panel is shown only when the camera's capture timer is in ModeOnMotion.
    pnlTimeUnchanged->setVisible(m_camera->ManagerGet().CaptureTimerGet().Mode() == TSV_CameraCaptureTimerBase::ModeOnMotion);
    m_loading = false;
}

void TfrmSV_MotionDetectorCalibrateDialog::ThresholdPixelSet(int value)
{
    if (TSV_MotionDetector *detector = DetectorGet())
        detector->ThresholdPixelSet(value);
    ControlsMove(trbThresholdPixel, frSpin_ThresholdPixel, value);
}

void TfrmSV_MotionDetectorCalibrateDialog::ThresholdFrameSet(int value)
{
    if (TSV_MotionDetector *detector = DetectorGet())
        detector->ThresholdFrameSet(value);
    ControlsMove(trbThresholdFrame, frSpin_ThresholdFrame, value);
}

void TfrmSV_MotionDetectorCalibrateDialog::ThresholdChangedSet(int value)
{
    if (TSV_MotionDetector *detector = DetectorGet())
        detector->ThresholdChangedSet(value);
    ControlsMove(trbCountChanged, frSpin_CountChanged, value);
}

void TfrmSV_MotionDetectorCalibrateDialog::TimeUnchangedSet(int milliseconds)
{
    if (TSV_MotionDetector *detector = DetectorGet())
        detector->TimeUnchangedSet(milliseconds);
    // The spin shows rounded seconds: 1500 ms gives lround(1.5) = 2, and 400 ms gives 0.
    ControlsMove(nullptr, frSpin_TimeUnchanged, int(std::lround(milliseconds / 1000.0)));
}

void TfrmSV_MotionDetectorCalibrateDialog::ControlChange(void (TfrmSV_MotionDetectorCalibrateDialog::*setter)(int),
                                                         int value)
{
    // Without the m_moving test, a setter moving a slider would raise valueChanged and call the
    // setter again.
    if (!m_loading && !m_moving)
        (this->*setter)(value);
}

void TfrmSV_MotionDetectorCalibrateDialog::ControlsMove(QSlider *bar, TfrSV_Spin *spin, int value)
{
    m_moving = true;
    if (bar)
        bar->setValue(value);
    // The slider keeps its value within its own range; the spin's value is clamped here. Example:
    // a stored pixel threshold of 300 shows as 255 on both controls. The detector keeps 300
    // because m_moving drops the resulting change signals.
    spin->ValueSet(std::clamp(value, spin->Min(), spin->Max()));
    m_moving = false;
}

void TfrmSV_MotionDetectorCalibrateDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Shows raised by the window system, such as restoring from minimised, are skipped, so
    // calibration starts only when the dialog is opened.
    if (event->spontaneous())
        return;
    frSV_MotionDetectorWindow->PreviewSet(true);
    ValuesLoad();
    // The detector is remembered so that hideEvent stops the one it started, even if CameraSet
    // changes the camera meanwhile.
    m_calibrated = DetectorGet();
    if (m_calibrated)
        m_calibrated->CalibrationStart();
}

void TfrmSV_MotionDetectorCalibrateDialog::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    // Only a hide from the program ends the preview and calibration; a spontaneous one, such as
    // minimising, does not.
    if (event->spontaneous())
        return;
    frSV_MotionDetectorWindow->PreviewSet(false);
    if (m_calibrated) {
        m_calibrated->CalibrationStop();
        // Cleared so that a second hide does not stop calibration twice.
        m_calibrated = nullptr;
    }
}
