/*
 * Builds the About box: a panel made by ShapeMake holds the logo, the reseller's company web
 * address and the program version, and below it sits a row with the licence button and Close.
 * Everything is created and laid out in the constructor, and the box keeps no state of its own.
 * AboutShow makes it on the stack and runs it modally, so it is destroyed when exec returns.
 */
#include "Source/Forms/Dialogs/SV_About.h"

#include "Source/Base/SV_Global.h"
#include "Source/Controls/SV_JpegPicture.h"
#include "Source/Forms/Dialogs/SV_LicenseAgreement.h"
#include "xuLib/Common/WindowsExt.h"
#include "xuLib/GUI/Common/ExtCtrlsExt.h"
#include "xuLib/GUI/Common/FormsExt.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmSV_About::TfrmSV_About(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      shpBackground(ShapeMake(this, QStringLiteral("shpBackground"), Qt::white, Qt::black)),
      imgLogo(new QLabel(shpBackground)),
      lblCompanyName(new QLabel(shpBackground)),
      lblAppVersion(new QLabel(shpBackground)),
      btnClose(new QPushButton(QStringLiteral("&Close"), this)),
      btnLicense(new QPushButton(QStringLiteral("Show &License..."), this))
{
    setObjectName(QStringLiteral("frmSV_About"));
    setWindowTitle(QStringLiteral("About"));
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    lblCompanyName->setObjectName(QStringLiteral("lblCompanyName"));
    lblAppVersion->setObjectName(QStringLiteral("lblAppVersion"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnLicense->setObjectName(QStringLiteral("btnLicense"));

    JpegResourceToImage(imgLogo, QStringLiteral("LOGO"));
    imgLogo->setAlignment(Qt::AlignCenter);
    // Plain text format shows the reseller's address exactly as stored, even if it holds
    // characters Qt would otherwise take as markup.
    lblCompanyName->setTextFormat(Qt::PlainText);
    lblCompanyName->setText(ResellerInfo().CompanyURL);
    lblCompanyName->setAlignment(Qt::AlignCenter);
    lblAppVersion->setTextFormat(Qt::PlainText);
    lblAppVersion->setText(QStringLiteral("Application Version: ") + VersionGet());
    lblAppVersion->setAlignment(Qt::AlignCenter);

    // Close is the default button, and Escape or the close box close the box as it does.
    btnClose->setDefault(true);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // The licence button opens the licence text and connects to nothing that ends this dialog, so
    // the About box stays open afterwards.
    connect(btnLicense, &QPushButton::clicked, this, GuardedSlot([] { LicenseAgreementShow(); }));

    auto *content = new QVBoxLayout(shpBackground);
    content->setContentsMargins(20, 16, 20, 16);
    content->setSpacing(8);
    content->addWidget(imgLogo);
    content->addWidget(lblCompanyName);
    content->addWidget(lblAppVersion);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnLicense);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(shpBackground);
    layout->addLayout(buttons);
    // SetFixedSize makes the dialog take its layout's size hint and keeps the user from resizing
    // it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// The method is static and only passes on ProgramVersionGet, so callers can use it without a box.
QString TfrmSV_About::VersionGet()
{
    return ProgramVersionGet();
}

void AboutShow(QWidget *mainForm)
{
    // exec blocks until Close, Escape or the close box ends the box; the stack object is then
    // destroyed.
    TfrmSV_About about(mainForm);
    about.exec();
}
