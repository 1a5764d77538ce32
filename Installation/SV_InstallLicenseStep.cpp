/*
 * The license page of the setup wizard. Next stays disabled until the accept option is chosen.
 * Back, Next and Cancel all end the page through StepClose, which stores the result that
 * LicenseAgreementStepExecute returns. Closing the window asks the same quit question as Cancel.
 * Each showing reloads the agreement text and resets the result.
 */
#include "Installation/SV_InstallLicenseStep.h"

#include "Source/Base/SV_Global.h"
#include "xuLib/Common/Prompter.h"
#include "xuLib/GUI/Common/ComCtrlsExt.h"
#include "xuLib/GUI/Common/FormsExt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The memo shows this many columns and lines of the text, which is laid out for a fixed-width font.
constexpr int MemoColumns = 80;
constexpr int MemoLines = 12;

} // namespace

TfrmSV_InstallLicenseStep::TfrmSV_InstallLicenseStep(QWidget *parent)
    : TfrmSV_InstallStep(parent),
      mmLicense(new QPlainTextEdit(this)),
      lblPageDown(new QLabel(QStringLiteral("Press the PAGE DOWN key to see the rest of the agreement."), this)),
      rbAgre(new QRadioButton(QStringLiteral("I &accept the terms in the License Agreement"), this)),
      rbRefuse(new QRadioButton(QStringLiteral("I &do not accept the terms in the License Agreement"), this)),
      btnBack(new QPushButton(QStringLiteral("Back"), this)),
      btnNext(new QPushButton(QStringLiteral("Next"), this)),
      btnCancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    setObjectName(QStringLiteral("frmSV_InstallLicenseStep"));
    mmLicense->setObjectName(QStringLiteral("mmLicense"));
    lblPageDown->setObjectName(QStringLiteral("lblPageDown"));
    rbAgre->setObjectName(QStringLiteral("rbAgre"));
    rbRefuse->setObjectName(QStringLiteral("rbRefuse"));
    btnBack->setObjectName(QStringLiteral("btnBack"));
    btnNext->setObjectName(QStringLiteral("btnNext"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    lblStatus->setText(QStringLiteral("License Agreement"));
    lblSubtitle->setText(QStringLiteral("Please read the following license agreement carefully."));

    MemoFixedTextSetup(mmLicense, MemoColumns, MemoLines);

    // Stays disabled until the accept option is checked.
    btnNext->setEnabled(false);
    btnNext->setDefault(true);
    // Both radio buttons are connected, so choosing either one refreshes Next.
    connect(rbAgre, &QRadioButton::toggled, this, [this] { NextButtonUpdate(); });
    connect(rbRefuse, &QRadioButton::toggled, this, [this] { NextButtonUpdate(); });
    connect(btnBack, &QPushButton::clicked, this, [this] { StepClose(SV_StepResultBack); });
    connect(btnNext, &QPushButton::clicked, this, [this] { StepClose(SV_StepResultNext); });
    connect(btnCancel, &QPushButton::clicked, this, GuardedSlot([this] { btnCancelClick(); }));

    ClientLayout()->addWidget(lblPageDown);
    ClientLayout()->addSpacing(4);
    // The stretch factor gives the memo all spare height.
    ClientLayout()->addWidget(mmLicense, 1);
    ClientLayout()->addSpacing(6);
    ClientLayout()->addWidget(rbAgre);
    ClientLayout()->addWidget(rbRefuse);
    ButtonsLayout()->addWidget(btnBack);
    ButtonsLayout()->addWidget(btnNext);
    ButtonsLayout()->addSpacing(10);
    ButtonsLayout()->addWidget(btnCancel);
}

void TfrmSV_InstallLicenseStep::NextButtonUpdate()
{
    btnNext->setEnabled(rbAgre->isChecked());
}

// Handles Escape and the window's close button.
void TfrmSV_InstallLicenseStep::reject()
{
    // Once a step result is set the close goes straight through, with no question.
    if (m_stepResult != SV_StepResultNone) {
        QDialog::reject();
        return;
    }
    bool quit = false;
    // Quits only on a confirmed Yes; otherwise the page stays open.
    GuardedCall([&] { quit = SetupQuitConfirm(); });
    if (quit)
        StepClose(SV_StepResultCancel);
}

void TfrmSV_InstallLicenseStep::showEvent(QShowEvent *event)
{
    TfrmSV_InstallStep::showEvent(event);
    QString text;
    LicenseAgreementTextGet(text);
    mmLicense->setPlainText(text);
    // The memo gets the focus so that Page Down, as the label says, scrolls the agreement.
    mmLicense->setFocus();
    // Cleared at each showing so that reject asks again.
    m_stepResult = SV_StepResultNone;
    setWindowTitle(SV_ProductName);
}

void TfrmSV_InstallLicenseStep::StepClose(int result)
{
    // Stored before done so that reject lets the close pass and StepResult reports it.
    m_stepResult = result;
    done(result);
}

void TfrmSV_InstallLicenseStep::btnCancelClick()
{
    if (SetupQuitConfirm())
        StepClose(SV_StepResultCancel);
}

bool SetupQuitConfirm()
{
    // True only for Yes; No or any other close keeps the setup running.
    return MessageDlgWnd(QStringLiteral("Setup is not complete. If you quit the setup program now, the components you "
                                        "requested to add/remove will not be installed/uninstalled.\r\n\r\nYou may run "
                                        "the setup program at a later time to complete the operations.\r\n\r\nAre you "
                                        "sure you want to quit the setup?"),
                         mtWarning, {mbYes, mbNo}, 0, nullptr)
        == mrYes;
}

int LicenseAgreementStepExecute(bool accepted)
{
    TfrmSV_InstallLicenseStep page;
    (accepted ? page.rbAgre : page.rbRefuse)->setChecked(true);
    // Called directly so that Next matches the preset choice.
    page.NextButtonUpdate();
    page.exec();
    // Returns the stored step result, not exec's return code.
    return page.StepResult();
}
