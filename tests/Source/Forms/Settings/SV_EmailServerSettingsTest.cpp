/*
 * Drives the e-mail server settings form in two ways: directly, and through
 * EmailServerSettingsShow, where a TModalDialogDriver edits the form and then presses Ok or
 * Cancel. The tests pin the order of the Ok checks, the port field's digit filter, and the tie
 * between the login panel and the authentication box. They also check that only Ok writes the
 * values, reading them back through a fresh TSV_EmailSender on the same store.
 */
#include "Source/Forms/Settings/SV_EmailServerSettings.h"

#include "Source/Alerts/SV_Email.h"
#include "Source/Base/SV_Settings.h"
#include "tests/Source/Forms/ModalDialogDriver.h"
#include "tests/Source/Forms/Settings/DialogOkRefusal.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

// Each row fails one check after passing every earlier one, so the rows fix the order as host,
// then port, then login. The blank host " " is reported before the bad port 70000, and the login
// is checked only once port 25 passes.
TEST(TfrmSV_EmailServerSettings, OkChecksHostPortAndLoginInOrder)
{
    const struct
    {
        const char *host;
        const char *port;
        bool auth;
        const char *user;
        const char *password;
        const char *message;
    } cases[] = {
        {" ", "70000", true, "", "", "Please specify valid SMTP Server"},
        {"mail.test", "70000", true, "", "", "Please specify valid Port"},
        {"mail.test", "0", false, "", "", "Please specify valid Port"},
        {"mail.test", "", false, "", "", "Please specify valid Port"},
        {"mail.test", "25", true, "kivo", "", "Please specify User Name and Password"},
        {"mail.test", "25", true, " ", "pw", "Please specify User Name and Password"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        // A new form for each row, so text typed for one case cannot carry into the next.
        TfrmSV_EmailServerSettings form;
        form.show();
        form.edSMTPHost->setText(QString::fromLatin1(c.host));
        form.edSMTPPort->setText(QString::fromLatin1(c.port));
        form.chbSMTPAuthRequired->setChecked(c.auth);
        form.edSMTPUser->setText(QString::fromLatin1(c.user));
        form.edSMTPPwd->setText(QString::fromLatin1(c.password));
        OkRefusalExpect(form, *form.btnOk, QString::fromLatin1(c.message));
    }
}

TEST(TfrmSV_EmailServerSettings, PortTakesDigitsOnlyTypedOrPasted)
{
    TfrmSV_EmailServerSettings form;
    form.show();
    form.edSMTPPort->clear();
    form.edSMTPPort->setFocus();
    // keyClicks types one character at a time, so "a" and "-" are each dropped on their own and
    // "25" remains.
    QTest::keyClicks(form.edSMTPPort, QStringLiteral("2a5-"));
    EXPECT_EQ(form.edSMTPPort->text(), "25");
    // The insert arrives as a single two-character edit. Because it holds a letter the whole edit
    // is refused, so the 9 does not get in either.
    form.edSMTPPort->insert(QStringLiteral("x9"));
    EXPECT_EQ(form.edSMTPPort->text(), "25");
    EXPECT_EQ(form.edSMTPPwd->echoMode(), QLineEdit::Password);
}

TEST(TfrmSV_EmailServerSettings, AuthenticationSwitchEnablesTheLogin)
{
    TSV_Settings store;
    TSV_EmailSender sender(&store);
    TfrmSV_EmailServerSettings form;
    // A fresh store has authentication off, so after loading, the login panel stays disabled until
    // the box is clicked.
    form.ValuesLoad(sender);
    EXPECT_FALSE(form.pnlAuthentication->isEnabled());
    form.chbSMTPAuthRequired->click();
    EXPECT_TRUE(form.pnlAuthentication->isEnabled());
}

TEST(TfrmSV_EmailServerSettings, OkWritesEveryValueAndCancelNone)
{
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        TSV_Settings store;
        // Erasing the section makes the form open on the defaults: the port shows 25, and Cancel
        // leaves an empty host behind.
        store.EraseSection(SV_EmailAlerts::Section);
        TSV_EmailSender sender(&store);
        TModalDialogDriver driver({[&](QWidget *dialog) {
            auto *form = qobject_cast<TfrmSV_EmailServerSettings *>(dialog);
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(form->windowTitle(), "E-Mail Server Settings");
            EXPECT_EQ(form->edSMTPPort->text(), "25");
            form->edSMTPHost->setText(QStringLiteral("mail.test"));
            form->edSMTPPort->setText(QStringLiteral("587"));
            form->chbSMTPAuthRequired->click();
            form->edSMTPUser->setText(QStringLiteral("kivo"));
            form->edSMTPPwd->setText(QStringLiteral("pw-1"));
            (ok ? form->btnOk : form->btnCancel)->click();
        }});
        // The result is true only for Ok. The reads below go through a second sender on the same
        // store, so they check what reached the store.
        EXPECT_EQ(EmailServerSettingsShow(sender), ok);
        TSV_EmailSender stored(&store);
        EXPECT_EQ(stored.SMTP().Host(), ok ? "mail.test" : "");
        EXPECT_EQ(stored.SMTP().Port(), ok ? 587 : 25);
        EXPECT_EQ(stored.SMTP().AuthRequired(), ok);
        EXPECT_EQ(stored.SMTP().User(), ok ? "kivo" : "");
        EXPECT_EQ(stored.SMTP().Password(), ok ? "pw-1" : "");
    }
}
