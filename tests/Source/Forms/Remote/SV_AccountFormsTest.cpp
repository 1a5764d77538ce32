/*
 * Runs the account set-up, delete and change-password forms against a fake account service. Pages
 * are registered under the key each form loads and a response is set for the submit; the
 * modal-dialog driver then submits and closes each form from inside its modal loop, and the
 * settings are read afterwards. The set-up cases check how the status on the success page decides
 * the stored status, the result and the connect box. Other cases check which stored account states
 * raise a confirmation before any page is made, and that each form closed without success leaves
 * the settings as they were.
 */
#include "Source/Forms/Remote/SV_AccountForms.h"

#include "tests/Source/Forms/AccountServicePages.h"
#include "tests/Source/Forms/ModalDialogDriver.h"
#include "tests/support/EventWait.h"
#include "tests/support/ScriptedPrompter.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(TfrmSV_AccountSetupForm, SuccessPageStatusDecidesTheAccountAndTheConnectBox)
{
    // Rows that store canceled or deleted give false and hide the connect box, while a status
    // padded with spaces is still read.
    struct TCase
    {
        std::optional<QString> status;
        TPL_AccountStatus stored;
        bool connectShown;
        bool result;
    } cases[] = {
        {std::nullopt, plasActive, true, true},
        {"1", plasActive, true, true},
        {"4", plasCanceled, false, false},
        {" 0 ", plasUnknown, false, true},
        {"5", plasDeleted, false, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.status.value_or("none").toStdString());
        TAccountServicePages service;
        // SubmitAndClose submits the login page, and the user name it carries is stored in every
        // row but the deleted one.
        service.pages.insert("a6", TAccountServicePages::LoginPage());
        service.response = TAccountServicePages::SuccessPage("tok-1", c.status);
        TFakeWebPageFactory pages(service.Server());
        TAccountSettings settings;
        TScriptedPrompter prompter;
        TModalDialogDriver driver({SubmitAndClose(pages, "Log in")});

        bool connectShown = false;
        bool connectChecked = false;
        // The callback gets the form, so the test can read the connect box, which must be checked
        // exactly when it is shown.
        const bool result = AccountSetupShow(settings.remote, true, [&](TfrmSV_WebForm *form) {
            auto *setup = qobject_cast<TfrmSV_AccountSetupForm *>(form);
            ASSERT_NE(setup, nullptr);
            connectShown = !setup->chbConnect->isHidden();
            connectChecked = setup->chbConnect->isChecked();
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(connectShown, c.connectShown);
        EXPECT_EQ(connectChecked, c.connectShown);
        EXPECT_EQ(settings.remote.AccountStatus(), c.stored);
        // A deleted account keeps no user name or token to compare.
        if (c.stored != plasDeleted) {
            EXPECT_EQ(settings.remote.UserName(), "alice");
            EXPECT_EQ(settings.Token(), "tok-1");
        }
        EXPECT_TRUE(prompter.Prompts().isEmpty());
    }
}

TEST(TfrmSV_AccountSetupForm, PageWithoutLoginSubmitsWithoutReadingOne)
{
    TAccountServicePages service;
    // A page without login fields leaves the stored user name empty, while the token and the
    // active status still come from the success page.
    service.pages.insert("a6", TAccountServicePages::FormPage("Create"));
    service.response = TAccountServicePages::SuccessPage("tok-1");
    TFakeWebPageFactory pages(service.Server());
    TAccountSettings settings;
    TModalDialogDriver driver({SubmitAndClose(pages, "Create")});

    EXPECT_TRUE(AccountSetupShow(settings.remote, true));
    EXPECT_EQ(settings.remote.UserName(), "");
    EXPECT_EQ(settings.Token(), "tok-1");
    EXPECT_EQ(settings.remote.AccountStatus(), plasActive);
}

TEST(TfrmSV_AccountSetupForm, ConfirmationByAccountStatus)
{
    const QString already = QStringLiteral(
        "You have already setup Kivo Rizi account (bob).\r\nDo you want to setup another account?");
    // An active account with a user name asks only when ask is true, and No refuses. A canceled
    // one warns and refuses, and the other states go on without a box.
    struct TCase
    {
        const char *what;
        TPL_AccountStatus status;
        bool specified;
        bool ask;
        QList<int> answers;
        bool result;
        QString prompt;
        TMsgDlgType type;
    } cases[] = {
        {"unknown", plasUnknown, false, true, {}, true, {}, mtInformation},
        {"active, asked, yes", plasActive, true, true, {mrYes}, true, already, mtConfirmation},
        {"active, asked, no", plasActive, true, true, {mrNo}, false, already, mtConfirmation},
        {"active, not asked", plasActive, true, false, {}, true, {}, mtInformation},
        {"active without user name", plasActive, false, true, {}, true, {}, mtInformation},
        {"canceled", plasCanceled, true, true, {mrOk}, false, "Your account is canceled", mtWarning},
        {"deleted", plasDeleted, false, true, {}, true, {}, mtInformation},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.what);
        TAccountSettings settings;
        // An empty user name counts as no account given.
        settings.AccountSet(c.specified ? "bob" : "", "tok-0", c.status);
        TScriptedPrompter prompter(c.answers);

        EXPECT_EQ(AccountSetupConfirm(settings.remote, c.ask), c.result);
        if (c.prompt.isEmpty()) {
            EXPECT_TRUE(prompter.Prompts().isEmpty());
        } else {
            EXPECT_EQ(prompter.Last().message, c.prompt);
            EXPECT_EQ(prompter.Last().type, c.type);
        }
    }
}

TEST(TfrmSV_AccountSetupForm, RefusedConfirmationShowsNoPage)
{
    TAccountServicePages service;
    TFakeWebPageFactory pages(service.Server());
    TAccountSettings settings;
    settings.AccountSet("bob", "tok-0", plasCanceled);
    // The canceled account's warning is answered OK, and the refusal comes before any web page is
    // made, so PagesMade stays 0.
    TScriptedPrompter prompter({mrOk});

    EXPECT_FALSE(AccountSetupShow(settings.remote, true));
    EXPECT_EQ(pages.PagesMade(), 0);
}

TEST(TfrmSV_AccountDeleteForm, DeletionClearsTokenAndUserName)
{
    TAccountServicePages service;
    service.pages.insert("a9", TAccountServicePages::FormPage("Delete?"));
    service.response = TAccountServicePages::SuccessPage("tok-other");
    TFakeWebPageFactory pages(service.Server());
    TAccountSettings settings;
    settings.AccountSet("bob", "tok-0", plasActive);
    QUrl url;
    // The URL is read before submitting, while the delete page is still the current one.
    TModalDialogDriver driver({[&](QWidget *dialog) {
        url = pages.Page()->Url();
        SubmitAndClose(pages, "Delete?")(dialog);
    }});

    EXPECT_TRUE(AccountDeleteExecute(settings.remote));
    // The name query item of the delete page's URL decrypts to the stored token.
    EXPECT_EQ(Decrypt_Fmt2FromHex(QUrlQuery(url).queryItemValue("name")), "tok-0");
    // Deletion ignores the success page's token: the token and user name are cleared and the
    // status becomes deleted.
    EXPECT_EQ(settings.remote.AccountStatus(), plasDeleted);
    EXPECT_EQ(settings.remote.UserName(), "");
    EXPECT_EQ(settings.Token(), "");
}

TEST(TfrmSV_AccountChangePasswordForm, PasswordChangeKeepsTheToken)
{
    TAccountServicePages service;
    service.pages.insert("a3", TAccountServicePages::LoginPage("NewPassword"));
    service.response = TAccountServicePages::SuccessPage("tok-other");
    TFakeWebPageFactory pages(service.Server());
    TAccountSettings settings;
    settings.AccountSet("bob", "tok-0", plasActive);
    TfrmSV_WebForm *shown = nullptr;
    TModalDialogDriver driver({[&](QWidget *dialog) {
        // Read after SubmitAndClose has filled and submitted the form, so the user name and
        // password are the ones entered on the page.
        shown = qobject_cast<TfrmSV_AccountChangePasswordForm *>(dialog);
        SubmitAndClose(pages, "Log in")(dialog);
        EXPECT_EQ(shown->UserName(), "alice");
        EXPECT_EQ(shown->Password(), "secret");
    }});

    EXPECT_TRUE(AccountChangePasswordExecute(settings.remote));
    EXPECT_NE(shown, nullptr);
    // The success page's token is not stored, but the user name is taken from the form.
    EXPECT_EQ(settings.Token(), "tok-0");
    EXPECT_EQ(settings.remote.UserName(), "alice");
    EXPECT_EQ(settings.remote.AccountStatus(), plasActive);
}

TEST(TfrmSV_AccountForms, ClosedWithoutSuccessChangesNothing)
{
    struct TCase
    {
        const char *operation;
        std::function<bool(TSV_RemoteAccessSettings &)> execute;
    } cases[] = {
        {"a6", [](TSV_RemoteAccessSettings &s) { return AccountSetupShow(s, false); }},
        {"a3", [](TSV_RemoteAccessSettings &s) { return AccountChangePasswordExecute(s); }},
        {"a9", [](TSV_RemoteAccessSettings &s) { return AccountDeleteExecute(s); }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.operation);
        TAccountServicePages service;
        // Every case gets the same login page, so Escape is pressed over a loaded page whichever
        // form is open.
        service.pages.insert(c.operation, TAccountServicePages::LoginPage("NewPassword"));
        TFakeWebPageFactory pages(service.Server());
        TAccountSettings settings;
        settings.AccountSet("bob", "tok-0", plasActive);
        TModalDialogDriver driver({[&](QWidget *dialog) {
            EXPECT_TRUE(PageShown(pages, "Log in"));
            // Escape closes the dialog without submitting.
            QTest::keyClick(dialog, Qt::Key_Escape);
        }});

        EXPECT_FALSE(c.execute(settings.remote));
        EXPECT_EQ(settings.remote.UserName(), "bob");
        EXPECT_EQ(settings.Token(), "tok-0");
        EXPECT_EQ(settings.remote.AccountStatus(), plasActive);
    }
}

} // namespace
