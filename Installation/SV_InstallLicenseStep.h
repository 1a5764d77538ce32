#pragma once

// The installer's licence agreement step: the licence text, "accept" and "do not accept", and Back,
// Next (enabled only while "accept" is chosen) and Cancel. Cancel, Escape and the close box ask
// whether to quit the setup. Main thread only; LicenseAgreementStepExecute owns the page. The text
// is the library's own resource.

#include "Installation/SV_InstallStep.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// Results of a setup step.
constexpr int SV_StepResultNone = 0;
constexpr int SV_StepResultCancel = 1;
constexpr int SV_StepResultNext = 2;
constexpr int SV_StepResultBack = 3;

class TfrmSV_InstallLicenseStep : public TfrmSV_InstallStep
{
    Q_OBJECT

public:
    explicit TfrmSV_InstallLicenseStep(QWidget *parent = nullptr);

    int StepResult() const { return m_stepResult; }
    // Next is enabled exactly while "accept" is checked.
    void NextButtonUpdate();
    // Closing without a result asks SetupQuitConfirm: Yes cancels the setup, No keeps the page.
    void reject() override;

    QPlainTextEdit *mmLicense;
    QLabel *lblPageDown;
    QRadioButton *rbAgre;
    QRadioButton *rbRefuse;
    QPushButton *btnBack;
    QPushButton *btnNext;
    QPushButton *btnCancel;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void StepClose(int result);
    void btnCancelClick();

    int m_stepResult = SV_StepResultNone;
};

// The warning "Setup is not complete. ..." with Yes and No; true on Yes.
bool SetupQuitConfirm();

// Shows the licence page modally with "accept" chosen when accepted, else "do not accept"; returns
// the step result.
int LicenseAgreementStepExecute(bool accepted);
