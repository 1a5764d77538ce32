/*
 * Checks the about box's fixed texts, default button and logo. It then drives AboutShow modally to
 * check that Show License opens the licence window over the box and that Escape ends the box
 * afterwards.
 */
#include "Source/Forms/Dialogs/SV_About.h"

#include "Source/Forms/Dialogs/SV_LicenseAgreement.h"
#include "tests/Source/Forms/ModalDialogDriver.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

TEST(TfrmSV_About, ShowsTheVersionAndTheCompanyAddress)
{
    TfrmSV_About about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About"));
    EXPECT_EQ(about.lblAppVersion->text(), QStringLiteral("Application Version: " KIVO_VERSION_TEXT));
    EXPECT_EQ(about.lblCompanyName->text(), QStringLiteral("http://www.kivorizi.example"));
    EXPECT_EQ(about.btnClose->text(), QStringLiteral("&Close"));
    EXPECT_TRUE(about.btnClose->isDefault());
    EXPECT_EQ(about.btnLicense->text(), QStringLiteral("Show &License..."));
    EXPECT_FALSE(about.imgLogo->pixmap().isNull());
}

TEST(TfrmSV_About, ShowLicenseOpensTheLicenceWindowAndCloseEndsTheBox)
{
    QWidget mainForm;
    QStringList opened;
    // The driver hands each modal dialog, in the order they appear, to the next handler. The first
    // clicks Show License on the box, the second accepts the licence window, and the third gets
    // the box again and ends it with Escape.
    TModalDialogDriver driver({
        [&](QWidget *dialog) {
            opened.append(dialog->objectName());
            // AboutShow must parent the box to the widget it is given.
            EXPECT_EQ(dialog->parentWidget(), &mainForm);
            QTest::mouseClick(qobject_cast<TfrmSV_About *>(dialog)->btnLicense, Qt::LeftButton);
        },
        [&](QWidget *dialog) {
            opened.append(dialog->objectName());
            QTest::mouseClick(qobject_cast<TfrmSV_LicenseAgreement *>(dialog)->btnAccept, Qt::LeftButton);
        },
        [&](QWidget *dialog) {
            opened.append(dialog->objectName());
            QTest::keyClick(dialog, Qt::Key_Escape);
        },
    });
    AboutShow(&mainForm);
    // The about box is listed twice, once before and once after the licence window.
    EXPECT_EQ(opened, QStringList({"frmSV_About", "frmSV_LicenseAgreement", "frmSV_About"}));
}
