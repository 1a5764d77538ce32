/*
 * Tests TWebEnginePage on pages loaded from HTML strings or from a loopback HTTP server. They
 * cover script calls that answer values or errors, the cutting of long values, failed loads, the
 * rule that a freed page calls nothing back, the redaction of the page address in logged script
 * errors, and a full account setup through TfrmSV_AccountSetupForm. The helpers Ask, PageHolds and
 * LoadWait turn the page's callback interface into blocking waits by running events through
 * EventWait for up to pageTimeout.
 */
#include "Platform/Browser/WebEngine/WebEnginePage.h"

#include "Platform/Browser/WebBrowser.h"
#include "Source/Base/SV_RemoteAccessSettings.h"
#include "Source/Base/SV_ServiceURLs.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Forms/Remote/SV_AccountForms.h"
#include "tests/support/EventWait.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WarningCapture.h"
#include "xuLib/Common/CryptExt.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

namespace {

// WebEngine starts a renderer process per page: waits are generous for a loaded CI machine.
constexpr int pageTimeout = 90000;

// Runs one page call and waits for its answer.
std::optional<TWebScriptResult> Ask(const std::function<void(TWebPage::TScriptCallback)> &call)
{
    // If no answer arrives within pageTimeout, the result stays empty, and callers assert that it
    // has a value.
    std::optional<TWebScriptResult> answer;
    call([&](const TWebScriptResult &result) { answer = result; });
    EventWait::Until([&] { return answer.has_value(); }, pageTimeout);
    return answer;
}

// Asks until the expression is true in the page shown.
bool PageHolds(TWebPage &page, const QString &expression)
{
    // Each attempt asks once; an error, a false value or no answer at all waits 50 ms before the
    // next attempt, all within pageTimeout.
    return EventWait::Until(
        [&] {
            const auto answer = Ask([&](TWebPage::TScriptCallback done) { page.ScriptRun(expression, done); });
            if (answer && answer->ok && answer->value.toBool())
                return true;
            EventWait::For(50);
            return false;
        },
        pageTimeout);
}

// Waits for the load in progress to finish.
std::optional<bool> LoadWait(TWebEnginePage &page, const std::function<void()> &start)
{
    std::optional<bool> finished;
    // The handler is installed before the load starts so a quick load cannot be missed, and it is
    // cleared afterwards so later loads cannot write to this local.
    page.OnLoadFinishedSet([&](bool ok) { finished = ok; });
    start();
    EventWait::Until([&] { return finished.has_value(); }, pageTimeout);
    page.OnLoadFinishedSet({});
    return finished;
}

TEST(TWebEnginePage, DocumentCallsAnswerValuesAndScriptsThatFailAnswerErrors)
{
    TWebEnginePage page;
    // %1 becomes the repeat count for chatty and %2 an input value of that many characters; both
    // are twice ValueLengthMax, so both must come back cut.
    const QString html = QStringLiteral(
        "<html><head><script>function answer(){return 42;} function thrower(){throw new Error('boom');}"
        "function chatty(){return 'y'.repeat(%1);}</script></head>"
        "<body><p>Visible text</p><input id=\"x\" name=\"n\" value=\"hello\"><div id=\"d\">inner</div>"
        "<input id=\"long\" value=\"%2\"></body></html>")
                             .arg(TWebPage::ValueLengthMax * 2)
                             .arg(QString(TWebPage::ValueLengthMax * 2, QLatin1Char('z')));
    ASSERT_EQ(LoadWait(page, [&] { page.HtmlSet(html, QUrl(QStringLiteral("http://127.0.0.1/"))); }), true);

    struct TCase
    {
        const char *what;
        std::function<void(TWebPage::TScriptCallback)> call;
        bool ok;
        QVariant value;
        QString error;
    } cases[] = {
        {"value by id", [&](auto done) { page.ElementValueById("x", done); }, true, "hello", {}},
        {"text of an element", [&](auto done) { page.ElementValueById("d", done); }, true, "inner", {}},
        {"no such id", [&](auto done) { page.ElementValueById("none", done); }, true, QVariant(), {}},
        {"value by name", [&](auto done) { page.ElementValueByName("n", done); }, true, "hello", {}},
        {"no such name", [&](auto done) { page.ElementValueByName("none", done); }, true, QVariant(), {}},
        {"id exists", [&](auto done) { page.ElementByIdExists("d", done); }, true, true, {}},
        {"id missing", [&](auto done) { page.ElementByIdExists("e", done); }, true, false, {}},
        {"quotes in an id", [&](auto done) { page.ElementByIdExists("\"');x", done); }, true, false, {}},
        {"function", [&](auto done) { page.FunctionCall("answer", done); }, true, 42, {}},
        {"function that throws", [&](auto done) { page.FunctionCall("thrower", done); }, false, QVariant(),
         "Error: boom"},
        {"missing function", [&](auto done) { page.FunctionCall("MainForm_Submit", done); }, false, QVariant(),
         "TypeError: MainForm_Submit is not a function"},
        {"script that throws", [&](auto done) { page.ScriptRun("undefinedName.x", done); }, false, QVariant(),
         "ReferenceError: undefinedName is not defined"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.what);
        const auto answer = Ask(c.call);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->ok, c.ok);
        EXPECT_EQ(answer->error, c.error);
        // An invalid expected value means the answer must carry no value at all, not even an empty
        // string.
        if (c.value.isValid())
            EXPECT_EQ(answer->value.toString(), c.value.toString());
        else
            EXPECT_FALSE(answer->value.isValid());
    }

    // Long values come cut, one character past the longest a caller takes.
    for (const auto &call : {std::function<void(TWebPage::TScriptCallback)>(
                                 [&](auto done) { page.ElementValueById("long", done); }),
                             std::function<void(TWebPage::TScriptCallback)>(
                                 [&](auto done) { page.FunctionCall("chatty", done); })}) {
        const auto answer = Ask(call);
        ASSERT_TRUE(answer.has_value());
        // For example, a value of 2 × ValueLengthMax characters arrives as ValueLengthMax + 1.
        EXPECT_EQ(answer->value.toString().size(), TWebPage::ValueLengthMax + 1);
    }
    const auto text = Ask([&](auto done) { page.DocumentTextGet(done); });
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE(text->value.toString().contains("Visible text"));
}

TEST(TWebEnginePage, FailedLoadsAreReportedAndAFreedPageCallsNothingBack)
{
    // A port that refuses connections.
    QTcpServer closed;
    // Listening makes the system pick a free port; closing it again leaves nothing listening
    // there, so the load fails.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();

    auto page = std::make_unique<TWebEnginePage>();
    EXPECT_EQ(LoadWait(*page, [&] { page->Load(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port))); }), false);

    // After the failed load the page still works: the please-wait page loads and reports that it
    // is shown.
    ASSERT_EQ(LoadWait(*page, [&] { WebBrowser_PleaseWaitShow(*page); }), true);
    bool shown = false;
    WebBrowser_PleaseWaitShown(*page, [&](bool answer) { shown = answer; });
    EXPECT_TRUE(EventWait::Until([&] { return shown; }, pageTimeout));

    int answers = 0;
    // The script is queued and the page is freed before it can answer; the 500 ms wait gives any
    // late callback time to arrive, and none may.
    page->ScriptRun(QStringLiteral("1"), [&](const TWebScriptResult &) { ++answers; });
    page.reset();
    EventWait::For(500);
    EXPECT_EQ(answers, 0);
}

TEST(TWebEnginePage, ScriptErrorsAreLoggedWithoutThePagesToken)
{
    LoopbackHttpServer service;
    // The page logs an error whose text is the same marker that appears in its address's query.
    service.route("/page", LoopbackHttpServer::reply({200, "<html><body><script>console.error('tok-secret');"
                                                           "</script></body></html>",
                                                      {{"Content-Type", "text/html"}}}));
    WarningCapture warnings;
    TWebEnginePage page;
    ASSERT_EQ(LoadWait(page, [&] { page.Load(QUrl(QString::fromLatin1(service.url("/page?name=tok-secret")))); }),
              true);
    ASSERT_TRUE(EventWait::Until([&] { return warnings.contains("Page script error"); }, pageTimeout));
    // The query value is masked in the log, and the marker appears nowhere, neither from the
    // address nor from the console message.
    EXPECT_TRUE(warnings.contains("/page?name=***"));
    EXPECT_FALSE(warnings.contains("tok-secret"));
}

// The service's account pages after its page contract: a login form whose MainForm_Submit posts
// it, and the page that confirms success with the client token.
void AccountPagesServe(LoopbackHttpServer::Exchange &exchange)
{
    // The login form's MainForm_Submit returns false while the user name is empty; otherwise it
    // posts the form and returns true.
    static const QByteArray login =
        "<html><head><title>Account</title><script>"
        "function MainForm_Submit(){var f=document.forms[0];"
        " if(!f.FUSER_NAME.value){return false;} f.submit(); return true;}"
        "function MainForm_ErrorMessageGet(){return 'Please enter your user name';}"
        "</script></head><body style=\"font-family:sans-serif\"><h2>Kivo Rizi account</h2>"
        "<form method=\"post\" action=\"/default.asp?S=a6&amp;R=1\">"
        "<p>User name <input id=\"FUSER_NAME\" name=\"FUSER_NAME\"></p>"
        "<p>Password <input type=\"password\" name=\"Password\"></p></form></body></html>";
    static const QByteArray success =
        "<html><body><div id=\"divSuccessfullyCompleted\">Your account is set up.</div>"
        "<input type=\"hidden\" id=\"name\" value=\"tok-web-1\"></body></html>";
    // A POST gets the success page, with its completion div and the token in a hidden input; any
    // other request gets the login form.
    const bool posted = exchange.request().method == "POST";
    LoopbackHttpServer::reply({200, posted ? success : login, {{"Content-Type", "text/html; charset=utf-8"}}})(exchange);
}

TEST(TWebEnginePage, AccountSetupOnTheServicesPagesStoresTheAccount)
{
    LoopbackHttpServer service;
    service.route("/default.asp", AccountPagesServe);
    // The service host and the page factory are set before the form is built, so its browser loads
    // from the loopback server with a TWebEnginePage; the old factory is restored only after the
    // form is destroyed in the inner scope.
    ServiceHostSet(QStringLiteral("127.0.0.1:%1").arg(service.port()));
    const TWebPageFactory previous = WebPageFactorySet([] { return std::make_unique<TWebEnginePage>(); });
    TSV_Settings store;
    TSV_RemoteAccessSettings remote(&store);
    // The prompter has no answers, and at the end the test checks that nothing was prompted.
    TScriptedPrompter prompter;

    {
        TfrmSV_AccountSetupForm form(&remote);
        form.show();
        // Typing has to wait until the login form is rendered in the page.
        ASSERT_TRUE(PageHolds(*form.WebBrowser, "document.getElementsByName('Password').length===1"));
        const auto typed = Ask([&](auto done) {
            // The comma expression fills both fields and ends in true, so an ok answer proves it
            // ran; the user name is padded with spaces on purpose.
            form.WebBrowser->ScriptRun("(document.getElementById('FUSER_NAME').value=' carol ',"
                                       "document.getElementsByName('Password')[0].value='pw1',true)",
                                       done);
        });
        ASSERT_TRUE(typed && typed->ok);

        QTest::mouseClick(form.btnSubmit, Qt::LeftButton);
        // The test treats the hidden Submit button as the sign that the success page was
        // recognised.
        ASSERT_TRUE(EventWait::Until([&] { return form.btnSubmit->isHidden(); }, pageTimeout));
        EXPECT_FALSE(form.chbConnect->isHidden());
        EXPECT_TRUE(form.chbConnect->isChecked());
        QTest::mouseClick(form.btnClose, Qt::LeftButton);
        EXPECT_EQ(form.result(), mrOk);
    }
    WebPageFactorySet(previous);

    // The stored user name is trimmed, while the posted body below still carries the spaces,
    // encoded as '+'.
    EXPECT_EQ(remote.UserName(), "carol");
    // The token is stored in encrypted form; decrypting it must give the hidden field's value.
    EXPECT_EQ(Decrypt_Fmt2FromHex(remote.TokenGet()), "tok-web-1");
    EXPECT_EQ(remote.AccountStatus(), plasActive);
    EXPECT_TRUE(prompter.Prompts().isEmpty());
    const QList<LoopbackHttpServer::Request> requests = service.requests();
    ASSERT_GE(requests.size(), 2);
    EXPECT_EQ(requests.first().query, "S=a6&AS=0&GM=1&LM=1");
    EXPECT_EQ(requests.last().method, "POST");
    EXPECT_EQ(requests.last().body, "FUSER_NAME=+carol+&Password=pw1");
    // The profile is off the record: WebEngine wrote nothing to disk.
    QStringList written;
    // Any file under the test root whose path mentions WebEngine counts as written to disk.
    for (QDirIterator files(TestEnvironment::root(), QDir::Files, QDirIterator::Subdirectories); files.hasNext();)
        written.append(files.next());
    EXPECT_TRUE(written.filter("WebEngine").isEmpty()) << written.join(' ').toStdString();
}

} // namespace
