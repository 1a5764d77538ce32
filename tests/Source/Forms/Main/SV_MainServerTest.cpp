/*
 * Drives the window's server part over a real controller and a fake remote access service whose
 * scripts play each channel session. Make builds the controller, with an account in the given
 * status if any, then the server with hooks that record URL opens, updater runs, banners and
 * settings shown, and wraps the dashboard model's change handler so each new connection text is
 * kept in order. Dialogs are answered by a scripted prompter and a modal driver. TearDown destroys
 * the server before the controller under a deadlock guard.
 */
#include "Source/Forms/Main/SV_MainServer.h"

#include "Source/Base/SV_Logger.h"
#include "Source/Base/SV_RemoteAccessSettings.h"
#include "Source/Base/SV_ServiceURLs.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Engine/SV_Controller.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Forms/Main/SV_Dashboard.h"
#include "Source/Forms/Remote/SV_AccountForms.h"
#include "tests/Source/Forms/AccountServicePages.h"
#include "tests/Source/Forms/ModalDialogDriver.h"
#include "tests/support/DeadlockGuard.h"
#include "tests/support/EventWait.h"
#include "tests/support/FakeRemoteAccessService.h"
#include "tests/support/FootageTree.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestEnvironment.h"
#include "xuLib/Common/VariantsExt.h"

#include <QAction>
#include <QLabel>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

using Channel = FakeRemoteAccessService::Channel;

// Builds a suspension message with the given retry interval, serialized for a script to put on the
// channel.
QByteArray Suspension(quint32 retryInterval)
{
    TPL_ConnectionSuspendRequest request;
    request.ConnectionRetryInterval = retryInterval;
    request.Reason = QStringLiteral("maintenance");
    return request.SaveTo();
}

// The server part of a window over a real controller, its listener pointed at the fake service,
// with every call to the outside and every connection-panel text recorded.
class MainServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Logs go to a fresh folder in each test, and the file is unset again in TearDown.
        LogProgramFileSet(TestEnvironment::newFolder(QStringLiteral("program")) + QStringLiteral("/Kivo"));
        // The store file outlives a test run in the same process.
        settings.EraseSection(SV_Server::Section);
        // The channel goes to the fake service on the loopback address, and web pages to its HTTP
        // host.
        settings.WriteString(SV_Server::Section, SV_Server::ServerHost, QStringLiteral("127.0.0.1"));
        settings.WriteInteger(SV_Server::Section, SV_Server::ServerPort, service.channelPort());
        ServiceHostSet(service.httpHost());
    }
    void TearDown() override
    {
        // The guard fails the test if shut-down hangs; the server goes first because it was handed
        // the controller through ControllerSet.
        DeadlockGuard guard(20, "server part and controller shut-down");
        server.reset();
        controller.reset();
        LogProgramFileSet(QString());
    }

    // With an account in the given status (none: no account), and the controller when asked.
    void Make(std::optional<TPL_AccountStatus> account, bool withController = true)
    {
        // An account is set only on a controller, so Make with withController false gives a server
        // with neither.
        if (withController) {
            controller = std::make_unique<TSV_Controller>(&settings, &catalogue);
            if (account) {
                TSV_RemoteAccessSettings &remote = controller->RemoteAccessSettingsGet();
                remote.UserNameSet(QStringLiteral("alice"));
                remote.TokenSet(QStringLiteral("tok-1"));
                remote.AccountStatusSet(*account);
            }
        }
        TSV_MainServer::THooks hooks;
        hooks.urlOpen = [this](const QString &url) {
            calls << "open " + url;
            return true;
        };
        hooks.updaterRun = [this](bool force, bool silent) { calls << QStringLiteral("updater %1 %2").arg(force).arg(silent); };
        hooks.bannerShow = [this](const QByteArray &jpeg) { banners << jpeg; };
        hooks.settingsShow = [this] { calls << "settings"; };
        server = std::make_unique<TSV_MainServer>(&form, &connection, hooks);
        server->ControllerSet(controller.get());
        TSV_DashboardModel &model = server->pnlDashboard->Model();
        // The previous handler is kept and called first, so the dashboard still updates; a text
        // equal to the last one recorded is skipped, so texts lists each change once.
        const auto shown = model.OnChange;
        model.OnChange = [this, shown, &model] {
            shown();
            if (texts.isEmpty() || texts.last() != model.ConnectionText())
                texts << model.ConnectionText();
        };
        form.show();
    }

    TSV_DashboardModel &Model() { return server->pnlDashboard->Model(); }
    bool PanelShows(const QString &text) { return EventWait::Until([&] { return connection.text() == text; }); }

    // What the hooks record: declared first, so they outlive the server and controller that call them.
    QStringList calls;
    QList<QByteArray> banners;
    QStringList texts;
    FakeRemoteAccessService service;
    TSV_Settings settings;
    TSV_Catalogue catalogue{&settings};
    QWidget form;
    // connection is a child of form declared after it, so it is destroyed first and leaves form
    // before form deletes its children.
    QLabel connection{&form};
    std::unique_ptr<TSV_Controller> controller;
    std::unique_ptr<TSV_MainServer> server;
};

TEST_F(MainServerTest, WithoutAnAccountTheServerCommandsAreDisabled)
{
    // Each pass resets the server before the controller and builds afresh; the prompter answers No
    // to the setup question the dashboard click raises.
    for (const bool withController : {true, false}) {
        SCOPED_TRACE(withController);
        server.reset();
        controller.reset();
        Make(std::nullopt, withController);
        for (QAction *action : {server->actServerStart, server->actServerStop, server->actServerHomePage})
            EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
        EXPECT_TRUE(server->actServerConfigure->isEnabled());
        EXPECT_TRUE(server->actServerStop->isChecked());
        EXPECT_EQ(connection.text(), "Not connected");
        EXPECT_TRUE(server->pnlDashboard->isVisible());
        EXPECT_EQ(server->pnlDashboard->lblDashboard->text(), TSV_DashboardModel::AccountNotSetupText + " ");
        TScriptedPrompter prompter({mrNo});
        server->pnlDashboard->Model().Click();
        EXPECT_EQ(prompter.Last().message, "You haven't setup Kivo Rizi account yet.\r\nDo you want to setup it now?");
    }
    // Without a controller every command is a no-op.
    TScriptedPrompter none;
    // After the loop the last pass had no controller, so the commands leave the hooks unused and
    // setup reports false.
    server->actServerStartExecute();
    server->actServerStopExecute();
    server->actServerHomePageExecute();
    EXPECT_FALSE(server->AccountSetupShow());
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(MainServerTest, AutoConnectConnectsAndDisconnectDisconnects)
{
    // hold keeps the session open, so the connection stays up until the client ends it.
    service.script([](Channel &channel) { channel.hold(); });
    Make(plasActive);
    EXPECT_EQ(connection.text(), "Disconnected");
    EXPECT_TRUE(server->actServerStart->isEnabled());
    EXPECT_FALSE(server->pnlDashboard->isVisible());

    server->ServerAutoConnect();
    ASSERT_TRUE(PanelShows("Connected"));
    EXPECT_TRUE(server->actServerStart->isChecked());
    EXPECT_FALSE(server->actServerStop->isChecked());
    ASSERT_TRUE(service.waitForConnections(1));

    {
        DeadlockGuard guard(20, "disconnect");
        // The trigger returns only once disconnected, as the text is checked right after; the
        // guard fails it if it blocks.
        server->actServerStop->trigger();
    }
    EXPECT_EQ(connection.text(), "Disconnected");
    EXPECT_TRUE(server->actServerStop->isChecked());
    // texts holds the four states in order, each once, thanks to the handler wrapped in Make.
    EXPECT_EQ(texts, QStringList({"Connecting...", "Connected", "Disconnecting...", "Disconnected"}));
    EXPECT_EQ(service.requests("c3").size(), 1);
    EXPECT_FALSE(server->pnlDashboard->isVisible());

    // Off, the start-up connect leaves the channel alone.
    controller->RemoteAccessSettingsGet().AutoConnectSet(false);
    server->ServerAutoConnect();
    EventWait::For(200);
    // One init line means no second session was opened.
    EXPECT_EQ(service.initLines().size(), 1);
    EXPECT_EQ(connection.text(), "Disconnected");
}

TEST_F(MainServerTest, TheServiceEndingTheSessionOfAnInactiveAccountShowsWhyUntilItIsActiveAgain)
{
    // The service ends the session with the not-active command and a status line; the client
    // stores the account as canceled and shows why.
    service.script([](Channel &channel) {
        channel.command(plcAccountNotActive);
        channel.line("4");
        channel.hold();
    });
    Make(plasActive);
    server->actServerStart->trigger();
    // Polling the model's tag waits for the panel to switch state before its texts are checked.
    ASSERT_TRUE(EventWait::Until([&] { return Model().Tag() == 3; }));
    EXPECT_EQ(server->pnlDashboard->lblDashboard->text(), "Account is not active ");
    EXPECT_EQ(Model().Hint(), "Your account is canceled");
    EXPECT_EQ(connection.text(), "Disconnected");
    EXPECT_EQ(controller->RemoteAccessSettingsGet().AccountStatus(), plasCanceled);

    // "Connect" on the canceled account does not connect and says why.
    server->actServerStart->trigger();
    EXPECT_FALSE(server->actServerStart->isChecked());
    EXPECT_EQ(Model().Tag(), 3);
    EXPECT_EQ(Model().Hint(), "Your account is canceled");
    EventWait::For(200);
    // An unchanged init-line count after the wait confirms the refused connect never reached the
    // service.
    EXPECT_EQ(service.initLines().size(), 1);

    // Active again, the account connects on a new session.
    service.script([](Channel &channel) { channel.hold(); });
    controller->RemoteAccessSettingsGet().AccountStatusSet(plasActive);
    server->actServerStart->trigger();
    ASSERT_TRUE(PanelShows("Connected"));
    EXPECT_TRUE(service.waitForConnections(2));
}

TEST_F(MainServerTest, AnIncompatibleClientAsksOnceAndYesRunsTheUpdaterForced)
{
    int connection = 0;
    // connection counts sessions across the script's calls: the first is suspended briefly, the
    // second and third are refused as incompatible, and any later one is held open.
    service.script([&connection](Channel &channel) {
        // A short suspension first, so the listener comes back quickly for the two refusals.
        if (connection++ == 0) {
            channel.command(plcConnectionSuspend);
            channel.block(Suspension(50));
        } else if (connection <= 3) {
            channel.command(plcClientNotCompatible);
        }
        channel.hold();
    });
    TScriptedPrompter prompter({mrYes});
    Make(plasActive);
    server->actServerStart->trigger();
    // Four sessions mean both refusals were handled; the short wait gives a second prompt time to
    // appear if one were coming.
    ASSERT_TRUE(service.waitForConnections(4, 20000));
    EventWait::For(100);
    ASSERT_EQ(prompter.Prompts().size(), 1);
    EXPECT_EQ(prompter.Last().message,
              "Sorry, the version you are running is not compatible with current service.\r\nCheck for newer version?");
    // Yes runs the updater once, forced and not silent, which arg(bool) prints as 1 and 0.
    EXPECT_EQ(calls, QStringList{"updater 1 0"});
}

TEST_F(MainServerTest, BannerBytesReachThePanesAndAnEmptyOneHidesThem)
{
    const QByteArray jpeg = FootageTree::tinyJpeg();
    // Two banners go out in one session, the JPEG bytes then an empty block; the hook must get
    // each unchanged and in order, the empty one hiding the panes.
    service.script([jpeg](Channel &channel) {
        for (const QByteArray &bytes : {jpeg, QByteArray()}) {
            TPL_BannerRefreshResponse banner;
            banner.Content = AnsiToText(bytes);
            channel.command(plcBannerRefresh);
            channel.block(banner.SaveTo());
        }
        channel.hold();
    });
    Make(plasActive);
    server->actServerStart->trigger();
    ASSERT_TRUE(EventWait::Until([&] { return banners.size() == 2; }));
    EXPECT_EQ(banners.at(0), jpeg);
    EXPECT_EQ(banners.at(1), QByteArray());
}

TEST_F(MainServerTest, RemoteAccessPageOpensTheServicesOwnPage)
{
    Make(plasActive);
    server->ServerStatusShow("Connected", QString(), 0);
    controller->RemoteAccessSettingsGet().AccountJustSetUpSet(true);
    // The second status call, after the account is marked just set up, must leave the panel on the
    // home-page link, tag -1.
    server->ServerStatusShow("Connected", QString(), 0);
    EXPECT_EQ(Model().Tag(), -1);
    // Clicking the panel and triggering the home-page action must open the same URL; mid(5) strips
    // the "open " prefix the hook adds.
    Model().Click();
    server->actServerHomePage->trigger();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls.at(0), calls.at(1));
    const QUrl url(calls.at(0).mid(5));
    EXPECT_EQ(url.scheme(), "http");
    EXPECT_EQ(url.authority(), service.httpHost());
    EXPECT_EQ(url.path(), "/default.asp");
    EXPECT_EQ(QUrlQuery(url).queryItemValue("S"), "c4");

    // The settings button goes through its own hook.
    server->bbPLSettingsClick();
    EXPECT_EQ(calls.last(), "settings");
}

TEST_F(MainServerTest, ChangeAccountSkipsTheSecondSetupQuestionOnceAndItComesBackAfter)
{
    Make(plasActive);
    const QString question =
        "You have already setup Kivo Rizi account (alice).\r\nDo you want to setup another account?";
    // Only the login page is served; the driver's action checks it is shown and rejects the form,
    // so AccountSetupShow returns false.
    TAccountServicePages pages;
    pages.pages.insert("a6", TAccountServicePages::LoginPage());
    TFakeWebPageFactory factory(pages.Server());
    const auto cancelForm = [&factory](QWidget *dialog) {
        auto *form = qobject_cast<TfrmSV_WebForm *>(dialog);
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(PageShown(factory, "Log in"));
        form->reject();
    };
    TModalDialogDriver driver;
    TScriptedPrompter prompter({mrNo});

    // From the menu, a second setup is asked about first; No stops it.
    server->actServerConfigure->trigger();
    ASSERT_EQ(prompter.Prompts().size(), 1);
    EXPECT_EQ(prompter.Last().message, question);

    // "Change Account..." goes straight to the form.
    driver.Then(cancelForm);
    // AccountSetupAskClear skips the question for the next setup only, so the form opens without a
    // new prompt.
    server->AccountSetupAskClear();
    EXPECT_FALSE(server->AccountSetupShow());
    EXPECT_EQ(driver.ActionsLeft(), 0);
    EXPECT_EQ(prompter.Prompts().size(), 1);

    // The question is back for the menu's next setup.
    prompter.Answer(mrYes);
    driver.Then(cancelForm);
    server->actServerConfigure->trigger();
    EXPECT_EQ(driver.ActionsLeft(), 0);
    ASSERT_EQ(prompter.Prompts().size(), 2);
    EXPECT_EQ(prompter.Last().message, question);

    // Also after a "Change Account..." that ended before its form: a canceled account is only told.
    TSV_RemoteAccessSettings &remote = controller->RemoteAccessSettingsGet();
    // With the account canceled the setup stops at a message answered OK, before any form; the
    // question still comes back for the menu's next setup.
    remote.AccountStatusSet(plasCanceled);
    prompter.Answer(mrOk);
    server->AccountSetupAskClear();
    EXPECT_FALSE(server->AccountSetupShow());
    ASSERT_EQ(prompter.Prompts().size(), 3);
    EXPECT_EQ(prompter.Last().message, "Your account is canceled");
    remote.AccountStatusSet(plasActive);
    prompter.Answer(mrNo);
    server->actServerConfigure->trigger();
    ASSERT_EQ(prompter.Prompts().size(), 4);
    EXPECT_EQ(prompter.Last().message, question);
}

TEST_F(MainServerTest, ASuccessfulSetupShowsThePageLinkAndConnects)
{
    service.script([](Channel &channel) { channel.hold(); });
    // No account at first; the login page is submitted and answered with a success page carrying a
    // new token, after which the server connects by itself.
    Make(std::nullopt);
    TAccountServicePages pages;
    pages.pages.insert("a6", TAccountServicePages::LoginPage());
    pages.response = TAccountServicePages::SuccessPage("tok-2");
    TFakeWebPageFactory factory(pages.Server());
    TModalDialogDriver driver({SubmitAndClose(factory, "Log in")});
    TScriptedPrompter prompter;

    server->actServerConfigure->trigger();
    ASSERT_TRUE(PanelShows("Connected"));
    // The account is marked as just set up, so the panel shows the home-page link.
    EXPECT_TRUE(controller->RemoteAccessSettingsGet().AccountJustSetUp());
    EXPECT_TRUE(server->actServerStart->isEnabled());
    EXPECT_TRUE(server->actServerStart->isChecked());
    EXPECT_TRUE(server->pnlDashboard->isVisible());
    EXPECT_EQ(Model().Tag(), -1);
    EXPECT_EQ(server->pnlDashboard->lblDashboard->text(), TSV_DashboardModel::HomePageLinkText + " ");
    EXPECT_TRUE(service.waitForConnections(1));
}

} // namespace
