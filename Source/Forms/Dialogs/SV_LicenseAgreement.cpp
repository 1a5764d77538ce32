/*
 * Builds the licence window: a memo sized for fixed-width text and filled with the program's
 * licence text, tinted with the active skin's panel colour when a skin is active, and a centred
 * Accept button. The frame has no close button, and done refuses every close until btnAcceptClick
 * has set m_accepted, so Escape and any other reject leave the window open.
 */
#include "Source/Forms/Dialogs/SV_LicenseAgreement.h"

#include "Source/Base/SV_Global.h"
#include "xuLib/Common/Prompter.h"
#include "xuLib/GUI/Common/ComCtrlsExt.h"
#include "xuLib/GUI/Common/SkinExt.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The memo shows this many columns and lines of the text.
constexpr int MemoColumns = 80;
constexpr int MemoLines = 30;

} // namespace

TfrmSV_LicenseAgreement::TfrmSV_LicenseAgreement(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      mmLicense(new QPlainTextEdit(this)),
      btnAccept(new QPushButton(QStringLiteral("Accept"), this))
{
    setObjectName(QStringLiteral("frmSV_LicenseAgreement"));
    setWindowTitle(QStringLiteral("License Agreement"));
    mmLicense->setObjectName(QStringLiteral("mmLicense"));
    btnAccept->setObjectName(QStringLiteral("btnAccept"));

    // The licence text is laid out for a fixed-width font.
    MemoFixedTextSetup(mmLicense, MemoColumns, MemoLines);
    QString text;
    LicenseAgreementTextGet(text);
    mmLicense->setPlainText(text);
    // Without an active skin, the memo keeps the style's base colour.
    if (const TSkinData *skin = SkinActiveGet()) {
        QPalette palette = mmLicense->palette();
        palette.setColor(QPalette::Base, skin->Colors().panel);
        mmLicense->setPalette(palette);
    }

    // As the default button, Accept is also pressed by Enter.
    btnAccept->setDefault(true);
    connect(btnAccept, &QPushButton::clicked, this, &TfrmSV_LicenseAgreement::btnAcceptClick);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnAccept);
    buttons->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(mmLicense, 1);
    layout->addLayout(buttons);
}

void TfrmSV_LicenseAgreement::done(int result)
{
    // Accept, reject and Escape all end here; until the flag is set, the call is dropped.
    if (m_accepted)
        QDialog::done(result);
}

void TfrmSV_LicenseAgreement::btnAcceptClick()
{
    // The flag must be set before done, or done would refuse this close too.
    m_accepted = true;
    done(mrOk);
}

void LicenseAgreementShow()
{
    TfrmSV_LicenseAgreement form;
    // exec returns only once Accept was clicked.
    form.exec();
}
