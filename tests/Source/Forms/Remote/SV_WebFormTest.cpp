/*
 * Exercises the web form base through an account set-up form shown without a modal loop, so each
 * test can act on the page and wait with EventWait. TWebFormSetup builds a fake service over an
 * existing active account, opens the form, counts its close callbacks and scripts the message
 * boxes; a hidden Submit button marks success. The tests cover submitting before the page has
 * loaded, scripts that fail or refuse, answers without success, pages whose required elements are
 * missing or too long, an unavailable service, and answers that arrive after the form has closed
 * or been freed.
 */
#include "Source/Forms/Remote/SV_WebForm.h"

#include "Source/Forms/Remote/SV_AccountForms.h"
#include "tests/Source/Forms/AccountServicePages.h"
#include "tests/support/EventWait.h"
#include "tests/support/ScriptedPrompter.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString javaScriptOff = QStringLiteral("Sorry. This function is available if JavaScript is turned on");
const QString unavailable = QStringLiteral("Service is temporary unavailable. Please try again later");

// An account set-up form on the fake service, shown without a modal loop, its closes counted.
struct TWebFormSetup
{
    TAccountServicePages service;
    TFakeWebPageFactory pages{service.Server()};
    TAccountSettings settings;
    TScriptedPrompter prompter;
    std::unique_ptr<TfrmSV_AccountSetupForm> form;
    int closes = 0;

    // Starts from an existing active account, so a test can check that failures leave it as it
    // was.
    TWebFormSetup() { settings.AccountSet(QStringLiteral("bob"), QStringLiteral("tok-0"), plasActive); }

    TFakeWebPage &Open()
    {
        // Assigning a new form frees the one before it, and the page returned is the one the
        // factory made last.
        form = std::make_unique<TfrmSV_AccountSetupForm>(&settings.remote);
        // Counting every close lets tests check that the callback fires only once.
        form->OnCloseSet([this](TfrmSV_WebForm *) { ++closes; });
        form->show();
        return *pages.Page();
    }
    // Clicks Submit and waits until a message box shows or the page reports success.
    void SubmitAndWaitForBoxOrSuccess()
    {
        // The answer is queued before the click, so any box the click raises is answered OK and
        // does not block the test.
        prompter.Answer(mrOk);
        QTest::mouseClick(form->btnSubmit, Qt::LeftButton);
        // Success hides Submit, so either a box or a hidden button ends the wait.
        EXPECT_TRUE(EventWait::Until([&] { return !prompter.Prompts().isEmpty() || form->btnSubmit->isHidden(); }));
    }
    void ExpectAccountUnchanged() const
    {
        EXPECT_EQ(settings.remote.UserName(), "bob");
        EXPECT_EQ(settings.Token(), "tok-0");
        EXPECT_EQ(settings.remote.AccountStatus(), plasActive);
    }
};

TEST(TfrmSV_WebForm, SubmitOverThePlaceholderAsksToWaitAndRunsNoScript)
{
    TWebFormSetup s;
    s.service.pages.insert("a6", TAccountServicePages::LoginPage());
    s.service.response = TAccountServicePages::SuccessPage("tok-1");
    TFakeWebPage &page = s.Open();
    // LoadsHold keeps the form on its placeholder page.
    page.LoadsHold();
    ASSERT_TRUE(PageShown(s.pages, "Please wait..."));

    s.SubmitAndWaitForBoxOrSuccess();
    EXPECT_EQ(s.prompter.Last().message, "Please wait till the page loads");
    EXPECT_EQ(s.prompter.Last().type, mtError);
    // No page function was called while the placeholder was up.
    EXPECT_TRUE(page.Calls().filter("FunctionCall").isEmpty());
    // Submit stays enabled, so the same button works once the page loads.
    EXPECT_TRUE(s.form->btnSubmit->isEnabled());

    // Once the page is there, the same button submits it.
    page.Release();
    ASSERT_TRUE(PageShown(s.pages, "Log in"));
    QTest::mouseClick(s.form->btnSubmit, Qt::LeftButton);
    ASSERT_TRUE(EventWait::Until([&] { return s.form->btnSubmit->isHidden(); }));
    EXPECT_EQ(s.settings.Token(), "tok-1");
}

TEST(TfrmSV_WebForm, ScriptFailuresSayJavaScriptIsNeeded)
{
    // throwing makes a call raise a script error, and refusing makes it return false.
    const auto throwing = [](TFakeWebPage &) { return FakeWebError("TypeError: form is undefined"); };
    const auto refusing = [](TFakeWebPage &) { return FakeWebValue(false); };
    struct TCase
    {
        const char *what;
        std::function<void(TFakeWebDocument &page)> change;
    } cases[] = {
        {"MainForm_Submit missing", [](TFakeWebDocument &page) { page.functions.remove("MainForm_Submit"); }},
        {"MainForm_Submit throws", [&](TFakeWebDocument &page) { page.Function("MainForm_Submit", throwing); }},
        {"MainForm_ErrorMessageGet missing",
         [&](TFakeWebDocument &page) { page.Function("MainForm_Submit", refusing); }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.what);
        TWebFormSetup s;
        TFakeWebDocument login = TAccountServicePages::LoginPage();
        // Each case alters the login page before it is registered. In the third case submit
        // refuses while no MainForm_ErrorMessageGet exists, so the page's own message cannot be
        // read.
        c.change(login);
        s.service.pages.insert("a6", login);
        s.service.response = TAccountServicePages::SuccessPage("tok-1");
        s.Open();
        ASSERT_TRUE(PageShown(s.pages, "Log in"));

        s.SubmitAndWaitForBoxOrSuccess();
        EXPECT_EQ(s.prompter.Last().message, javaScriptOff);
        EXPECT_EQ(s.prompter.Last().type, mtError);
        // After a script failure nothing is pending, and Submit can be pressed again.
        EXPECT_FALSE(s.form->SubmitPending());
        EXPECT_TRUE(s.form->btnSubmit->isEnabled());
        s.ExpectAccountUnchanged();
    }
}

TEST(TfrmSV_WebForm, RefusedSubmitShowsThePagesOwnMessage)
{
    TWebFormSetup s;
    TFakeWebDocument login = TAccountServicePages::LoginPage();
    // Submit refuses and the page supplies its message, which the form shows as a warning instead
    // of the JavaScript error.
    login.Function("MainForm_Submit", [](TFakeWebPage &) { return FakeWebValue(false); });
    login.Function("MainForm_ErrorMessageGet", [](TFakeWebPage &) { return FakeWebValue("Enter your password"); });
    s.service.pages.insert("a6", login);
    TFakeWebPage &page = s.Open();
    ASSERT_TRUE(PageShown(s.pages, "Log in"));

    s.SubmitAndWaitForBoxOrSuccess();
    EXPECT_EQ(s.prompter.Last().message, "Enter your password");
    EXPECT_EQ(s.prompter.Last().type, mtWarning);
    EXPECT_FALSE(s.form->SubmitPending());
    EXPECT_TRUE(s.form->btnSubmit->isEnabled());
    // The refused submit never moved on to the response.
    EXPECT_FALSE(page.Url().path().endsWith("/submitted"));
}

TEST(TfrmSV_WebForm, AnswerWithoutSuccessLeavesSubmitUsableAndStoresNothing)
{
    TWebFormSetup s;
    s.service.pages.insert("a6", TAccountServicePages::LoginPage());
    // The response is a login page again, with different text, so it lacks the success element.
    s.service.response = TAccountServicePages::LoginPage();
    s.service.response->text = "Wrong password";
    TFakeWebPage &page = s.Open();
    ASSERT_TRUE(PageShown(s.pages, "Log in"));

    QTest::mouseClick(s.form->btnSubmit, Qt::LeftButton);
    ASSERT_TRUE(PageShown(s.pages, "Wrong password"));
    // The form's last call is the check for divSuccessfullyCompleted, and Submit is enabled again
    // only after it.
    ASSERT_TRUE(EventWait::Until([&] { return page.Calls().last() == "ElementByIdExists divSuccessfullyCompleted"; }));
    ASSERT_TRUE(EventWait::Until([&] { return s.form->btnSubmit->isEnabled(); }));
    // A short extra wait shows that the button stays visible and that no box follows.
    EventWait::For(50);
    EXPECT_TRUE(s.form->btnSubmit->isVisible());
    EXPECT_FALSE(s.form->SubmitPending());
    EXPECT_TRUE(s.prompter.Prompts().isEmpty());
    s.ExpectAccountUnchanged();
}

TEST(TfrmSV_WebForm, PagesThatLackWhatTheyMustHoldAreInvalid)
{
    // One character over the limit, used for both the user name and the token.
    const QString longText(TfrmSV_WebForm::AccountValueLengthMax + 1, QLatin1Char('x'));
    TFakeWebDocument longName = TAccountServicePages::LoginPage();
    // The first element of the login page is its user name field.
    longName.elements[0].value = longText;
    struct TCase
    {
        const char *what;
        TFakeWebDocument login;
        TFakeWebDocument response;
        // The first two cases must fail on the login page before MainForm_Submit is called, and
        // the rest must fail on the response after it.
        bool submits;
    } cases[] = {
        {"login page without Password", TAccountServicePages::FormPage("Log in").Element("FUSER_NAME", "FUSER_NAME", "al"),
         TAccountServicePages::SuccessPage("tok-1"), false},
        {"user name too long", longName, TAccountServicePages::SuccessPage("tok-1"), false},
        {"success page without token", TAccountServicePages::LoginPage(),
         TAccountServicePages::FormPage("Done").Element("divSuccessfullyCompleted", "", ""), true},
        {"token too long", TAccountServicePages::LoginPage(), TAccountServicePages::SuccessPage(longText), true},
        {"status not a number", TAccountServicePages::LoginPage(), TAccountServicePages::SuccessPage("tok-1", "active"),
         true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.what);
        TWebFormSetup s;
        s.service.pages.insert("a6", c.login);
        s.service.response = c.response;
        TFakeWebPage &page = s.Open();
        ASSERT_TRUE(PageShown(s.pages, "Log in"));

        s.SubmitAndWaitForBoxOrSuccess();
        EXPECT_EQ(s.prompter.Last().message, "Invalid HTML Page");
        EXPECT_EQ(s.prompter.Last().type, mtError);
        EXPECT_EQ(page.Calls().contains("FunctionCall MainForm_Submit"), c.submits);
        EXPECT_TRUE(s.form->btnSubmit->isVisible());
        EXPECT_TRUE(s.form->btnSubmit->isEnabled());
        s.ExpectAccountUnchanged();
    }
}

TEST(TfrmSV_WebForm, AnUnavailableServiceClosesTheForm)
{
    // A page carrying this text counts as the service being unavailable, whether it is the first
    // page or the response.
    TFakeWebDocument canceled = TAccountServicePages::FormPage("Error: Action canceled by the server");
    struct TCase
    {
        const char *what;
        std::optional<TFakeWebDocument> first;
        std::optional<TFakeWebDocument> response;
        bool submit;
    } cases[] = {
        {"first page fails to load", std::nullopt, std::nullopt, false},
        {"first page says Action canceled", canceled, std::nullopt, false},
        {"response fails to load", TAccountServicePages::LoginPage(), std::nullopt, true},
        {"response says Action canceled", TAccountServicePages::LoginPage(), canceled, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.what);
        TWebFormSetup s;
        // No page registered under the key makes the first load fail.
        if (c.first)
            s.service.pages.insert("a6", *c.first);
        s.service.response = c.response;
        // The single error box is answered OK ahead of time.
        s.prompter.Answer(mrOk);
        s.Open();
        if (c.submit) {
            ASSERT_TRUE(PageShown(s.pages, "Log in"));
            QTest::mouseClick(s.form->btnSubmit, Qt::LeftButton);
        }
        ASSERT_TRUE(EventWait::Until([&] { return s.closes > 0; }));
        EXPECT_EQ(s.prompter.Prompts().size(), 1);
        EXPECT_EQ(s.prompter.Last().message, unavailable);
        EXPECT_EQ(s.prompter.Last().type, mtError);
        // The form ends with mrCancel and is hidden, and its close callback has already run.
        EXPECT_EQ(s.form->result(), mrCancel);
        EXPECT_FALSE(s.form->isVisible());
        // Waiting a little longer shows that the close callback does not fire a second time.
        EventWait::For(50);
        EXPECT_EQ(s.closes, 1);
        s.ExpectAccountUnchanged();
    }
}

TEST(TfrmSV_WebForm, AnswersAfterCloseReachNeitherTheFormNorTheSettings)
{
    TWebFormSetup s;
    s.service.pages.insert("a6", TAccountServicePages::LoginPage());
    s.service.response = TAccountServicePages::SuccessPage("tok-1");
    TFakeWebPage &page = s.Open();
    ASSERT_TRUE(PageShown(s.pages, "Log in"));
    // The success page is in; its token has been asked for.
    page.HoldFrom("ElementValueById name");
    QTest::mouseClick(s.form->btnSubmit, Qt::LeftButton);
    ASSERT_TRUE(EventWait::Until([&] { return page.Pending() > 0; }));

    // Closing while the answer is held gives mrCancel at once.
    QTest::mouseClick(s.form->btnClose, Qt::LeftButton);
    EXPECT_EQ(s.form->result(), mrCancel);
    // The held answers arrive after the close and must be ignored: no box, no second close and no
    // token stored.
    page.Release();
    EventWait::For(100);
    EXPECT_TRUE(s.prompter.Prompts().isEmpty());
    EXPECT_EQ(s.closes, 1);
    s.ExpectAccountUnchanged();

    // Freed with answers on their way: they are dropped.
    TFakeWebPage &next = s.Open();
    // Open frees the closed form and makes a new one with a new page.
    ASSERT_TRUE(PageShown(s.pages, "Log in"));
    // This time the submit call's answer is held.
    next.HoldFrom("FunctionCall MainForm_Submit");
    QTest::mouseClick(s.form->btnSubmit, Qt::LeftButton);
    ASSERT_TRUE(EventWait::Until([&] { return next.Pending() > 0; }));
    next.Release();
    // The form is freed right after Release, with the answers still on their way. The page goes
    // with the form, so Page() becomes null and nothing reaches the settings.
    s.form.reset();
    EventWait::For(100);
    EXPECT_EQ(s.pages.Page(), nullptr);
    s.ExpectAccountUnchanged();
}

} // namespace
