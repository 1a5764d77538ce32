/*
 * Builds and runs the part of the settings dialog that every camera kind shares. The constructor
 * creates the common controls and lays them out around an empty layout that a kind fills. It also
 * links edits of the name, the location and both intervals to enabling Apply. Load and Save move
 * values between these controls and the settings wrapper and recording timer that the kind's
 * overrides return. Apply checks the name, saves and turns itself off; OK only checks the name and
 * closes with Accepted, and m_applied records whether Apply stored values since the last Load.
 */
#include "Source/Forms/Cameras/SV_CameraPropertiesDialogCommon.h"

#include "Source/Base/SV_Global.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Controls/SV_Interval.h"
#include "Source/Engine/SV_CameraCaptureTimer.h"
#include "xuLib/Common/Prompter.h"
#include "xuLib/Common/ControlChars.h"
#include "xuLib/GUI/Common/ControlsExt.h"
#include "xuLib/GUI/Common/FormsExt.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Only the title, system-menu and close hints are given, so the window offers no minimize or
// maximize button. Every control gets its parent at creation, the two interval controls the group
// box; m_kindLayout gets no parent here and belongs to the column layout once it is added below.
TfrmSV_CameraPropertiesDialogCommon::TfrmSV_CameraPropertiesDialogCommon(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      edName(new QLineEdit(this)),
      mmLocation(new QPlainTextEdit(this)),
      gbFrameRates(new QGroupBox(QStringLiteral("Camera capture frame rates "), this)),
      frSV_IntervalConstantCapture(new TfrSV_Interval(gbFrameRates)),
      frSV_IntervalMotionDetector(new TfrSV_Interval(gbFrameRates)),
      cbMotionDetectorLog_Enabled(new QCheckBox(QStringLiteral("&Save Motion Data"), this)),
      btnOk(new QPushButton(QStringLiteral("&Ok"), this)),
      btnCancel(new QPushButton(QStringLiteral("&Cancel"), this)),
      btnApply(new QPushButton(QStringLiteral("&Apply"), this)),
      m_kindLayout(new QVBoxLayout)
{
    setObjectName(QStringLiteral("frmSV_CameraPropertiesDialog"));
    setWindowTitle(SV_CameraPropertiesDialogCaption);
    setModal(true);
    edName->setObjectName(QStringLiteral("edName"));
    mmLocation->setObjectName(QStringLiteral("mmLocation"));
    // A fixed 60-pixel height keeps the location editor a few lines tall whatever room the layout
    // offers.
    mmLocation->setFixedHeight(60);
    gbFrameRates->setObjectName(QStringLiteral("gbFrameRates"));
    frSV_IntervalConstantCapture->setObjectName(QStringLiteral("frSV_IntervalConstantCapture"));
    frSV_IntervalMotionDetector->setObjectName(QStringLiteral("frSV_IntervalMotionDetector"));
    cbMotionDetectorLog_Enabled->setObjectName(QStringLiteral("cbMotionDetectorLog_Enabled"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnApply->setObjectName(QStringLiteral("btnApply"));
    // As the default button, OK is the one that Enter presses while focus is in a field such as
    // the name editor.
    btnOk->setDefault(true);
    lblName = BuddyLabelMake(QStringLiteral("Camera &Name:"), edName, this);
    lblLocation = BuddyLabelMake(QStringLiteral("Camera &Location:"), mmLocation, this);
    lblConstantCapture = BuddyLabelMake(QStringLiteral("Con&stant capture:"), frSV_IntervalConstantCapture, gbFrameRates);
    lblMotionCapture = BuddyLabelMake(QStringLiteral("&Motion capture:"), frSV_IntervalMotionDetector, gbFrameRates);

    auto *rates = new QGridLayout(gbFrameRates);
    rates->addWidget(lblConstantCapture, 0, 0);
    rates->addWidget(frSV_IntervalConstantCapture, 0, 1);
    rates->addWidget(lblMotionCapture, 1, 0);
    rates->addWidget(frSV_IntervalMotionDetector, 1, 1);
    auto *fields = new QGridLayout;
    fields->addWidget(lblName, 0, 0);
    fields->addWidget(edName, 0, 1);
    // Top alignment keeps the location label beside the editor's first line rather than beside its
    // vertical middle.
    fields->addWidget(lblLocation, 1, 0, Qt::AlignTop);
    fields->addWidget(mmLocation, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnApply);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->addLayout(fields);
    column->addWidget(gbFrameRates);
    column->addWidget(cbMotionDetectorLog_Enabled);
    // The kind's layout sits between the motion-data switch and the button row; while nothing is
    // added to it, it takes no space.
    column->addLayout(m_kindLayout);
    column->addLayout(buttons);
    // With a fixed-size constraint the dialog takes its layout's size hint and the user cannot
    // resize it; controls that a kind adds later make it grow.
    column->setSizeConstraint(QLayout::SetFixedSize);

    // Text set from code emits these signals too, which is why Load turns Apply off again after it
    // fills the fields.
    connect(edName, &QLineEdit::textChanged, this, [this] { CommonControlChange(); });
    connect(mmLocation, &QPlainTextEdit::textChanged, this, [this] { CommonControlChange(); });
    frSV_IntervalConstantCapture->OnChange = [this](TfrSV_Interval *) { CommonControlChange(); };
    frSV_IntervalMotionDetector->OnChange = [this](TfrSV_Interval *) { CommonControlChange(); };
    // A refused name stops btnOkClick and btnApplyClick before done() or Save() is reached. Cancel
    // rejects at once, with no check and nothing saved.
    connect(btnOk, &QPushButton::clicked, this, GuardedSlot([this] { btnOkClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnApply, &QPushButton::clicked, this, GuardedSlot([this] { btnApplyClick(); }));
    // Apply starts off, and only an edit turns it on.
    btnApply->setEnabled(false);
}

void TfrmSV_CameraPropertiesDialogCommon::Load()
{
    TSV_CameraSettingsWrapper &wrapper = SettingsWrapperGet();
    edName->setText(wrapper.Name());
    mmLocation->setPlainText(wrapper.Location());
    TSV_CameraCaptureTimerBase &timer = CaptureTimerGet();
    // Mode 0 feeds the constant-capture control and mode 1 the motion-capture control; Save writes
    // back to the same two modes.
    frSV_IntervalConstantCapture->IntervalSet(timer.IntervalGet(0));
    frSV_IntervalMotionDetector->IntervalSet(timer.IntervalGet(1));
    // Turned off after the fields are filled, because their change signals have just turned it on.
    btnApply->setEnabled(false);
    cbMotionDetectorLog_Enabled->setChecked(wrapper.MDL_Enabled());
    // A new load starts with nothing applied, so AppliedGet reports only Apply presses made since
    // this call.
    m_applied = false;
}

// Writes every common value, changed or not, and checks nothing; Apply runs NameCheck before it
// calls this.
void TfrmSV_CameraPropertiesDialogCommon::Save()
{
    TSV_CameraSettingsWrapper &wrapper = SettingsWrapperGet();
    wrapper.NameSet(edName->text());
    wrapper.LocationSet(mmLocation->toPlainText());
    TSV_CameraCaptureTimerBase &timer = CaptureTimerGet();
    timer.IntervalSet(0, frSV_IntervalConstantCapture->IntervalGet());
    timer.IntervalSet(1, frSV_IntervalMotionDetector->IntervalGet());
    wrapper.MotionLogEnabledSet(cbMotionDetectorLog_Enabled->isChecked());
}

// Nothing is saved here: closing with Accepted leaves saving to whoever ran the dialog.
void TfrmSV_CameraPropertiesDialogCommon::btnOkClick()
{
    NameCheck();
    done(QDialog::Accepted);
}

void TfrmSV_CameraPropertiesDialogCommon::btnApplyClick()
{
    // The check comes first, so a refused name stores nothing and leaves Apply on.
    NameCheck();
    Save();
    // Set so that the caller can tell values were stored even if the dialog is later cancelled.
    m_applied = true;
    btnApply->setEnabled(false);
}

void TfrmSV_CameraPropertiesDialogCommon::CommonControlChange()
{
    btnApply->setEnabled(true);
}

// Runs two tests on the edited name. In each, focus moves to the name field before the warning, so
// the user lands there once the box closes.
void TfrmSV_CameraPropertiesDialogCommon::NameCheck()
{
    // Trimming first makes a name of spaces only, such as "   ", count as empty.
    if (edName->text().trimmed().isEmpty()) {
        edName->setFocus();
        WarningShowAndAbort(NameMissingText(QStringLiteral("Camera")));
    }
    // A line break in a name would split the lines of the files and logs it is written to.
    if (ControlCharsContain(edName->text())) {
        edName->setFocus();
        WarningShowAndAbort(NameIncorrectText(QStringLiteral("Camera")));
    }
}
