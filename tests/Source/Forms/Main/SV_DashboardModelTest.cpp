/*
 * Tests the dashboard model, which turns connection status codes into a clickable line (caption,
 * hint, tag and visibility) plus a connection text, and acts on a click according to the code.
 * Each test builds a model, feeds it through StatusShow, ServerActionsUpdate, ListenerErrorShow or
 * ListenerStoppedShow, and reads back its properties. The OnChange and action callbacks are hooked
 * to count or record what happened, and a scripted prompter answers message boxes while recording
 * their text, type and buttons. AccountSetupOutcome is checked as a plain function, and the last
 * test checks that the TfrSV_Dashboard widget mirrors the model and forwards a label click.
 */
#include "Source/Forms/Main/SV_DashboardModel.h"

#include "Source/Base/SV_RemoteAccessSettings.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Forms/Main/SV_Dashboard.h"
#include "tests/support/ScriptedPrompter.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// This is the part shared by the warnings for codes 5 and 6, placed between their first line and
// the hint.
const QString Retry = QStringLiteral("Connection will be retried in few seconds.\r\nError message:\r\n");

// Records what a click or an event led to.
struct TRecordedCalls
{
    QStringList calls;

    // Hooks all three action callbacks, so each test can compare the recorded names with what a
    // click or an error should trigger.
    void Hook(TSV_DashboardModel &model)
    {
        model.OnHomePageOpen = [this] { calls.append("page"); };
        model.OnAccountSetup = [this] { calls.append("setup"); };
        model.OnUpdateCheck = [this] { calls.append("update"); };
    }
};

// The remote-access settings of the test's own store.
struct TRemoteSettings
{
    TSV_Settings store;
    TSV_RemoteAccessSettings remote{&store};

    // Gives the store a user name, a token and the status; together these count as a set-up
    // account for ServerActionsUpdate.
    void AccountSet(TPL_AccountStatus status)
    {
        remote.UserNameSet(QStringLiteral("alice"));
        remote.TokenSet(QStringLiteral("tok-1"));
        remote.AccountStatusSet(status);
    }
};

TEST(TSV_DashboardModel, StatusDecidesTheLineAndTheConnectionPanel)
{
    // For code 0 with the account flag, the caption is the home page link text plus the trailing
    // space that every caption gets.
    const QString link = TSV_DashboardModel::HomePageLinkText + " ";
    // With code 0 and no flag, the line stays hidden and keeps its initial caption "Not connected"
    // and tag 0. With code 0 and the flag, it shows the link with tag -1 and no hint. Any other
    // code shows the text plus a space, the hint, and the code as tag. The connection text is
    // "Connected" for 0, "Not connected" for 4 and "Disconnected" for the rest.
    struct TCase
    {
        QString text;
        int code;
        bool accountFlag;
        bool visible;
        QString caption;
        QString hint;
        int tag;
        QString connection;
    } cases[] = {
        {"Connected", 0, false, false, "Not connected", "", 0, "Connected"},
        {"Connected", 0, true, true, link, "", -1, "Connected"},
        {"Disconnected", 1, false, true, "Disconnected ", "why", 1, "Disconnected"},
        {"Account is not active", 3, true, true, "Account is not active ", "why", 3, "Disconnected"},
        {TSV_DashboardModel::AccountNotSetupText, 4, false, true, TSV_DashboardModel::AccountNotSetupText + " ", "why",
         4, "Not connected"},
        {"Error connecting", 5, false, true, "Error connecting ", "why", 5, "Disconnected"},
        {"Disconnected", 6, false, true, "Disconnected ", "why", 6, "Disconnected"},
        {"Disconnected", 7, false, true, "Disconnected ", "why", 7, "Disconnected"},
        {"Another user", 9, false, true, "Another user ", "why", 9, "Disconnected"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.code).arg(c.accountFlag).toStdString());
        int changes = 0;
        TSV_DashboardModel model;
        model.OnChange = [&] { ++changes; };
        model.StatusShow(c.text, "why", c.code, c.accountFlag);
        // Exactly one change notice is expected per StatusShow, whatever the case.
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(model.Visible(), c.visible);
        EXPECT_EQ(model.Caption(), c.caption);
        EXPECT_EQ(model.Hint(), c.hint);
        EXPECT_EQ(model.Tag(), c.tag);
        EXPECT_EQ(model.ConnectionText(), c.connection);
    }
}

TEST(TSV_DashboardModel, APlainStatusHidesTheLineButUpdatesTheConnectionPanel)
{
    TSV_DashboardModel model;
    model.StatusShow("Error connecting", "refused", 5, false);
    // Code 0 without the flag hides the line but still sets the connection text to the status
    // text.
    model.StatusShow("Connecting...", QString(), 0, false);
    EXPECT_FALSE(model.Visible());
    EXPECT_EQ(model.ConnectionText(), "Connecting...");
    // The hidden line keeps what it showed.
    EXPECT_EQ(model.Caption(), "Error connecting ");
    EXPECT_EQ(model.Tag(), 5);
    model.StatusShow("Connected", QString(), 0, false);
    EXPECT_EQ(model.ConnectionText(), "Connected");
}

TEST(TSV_DashboardModel, ServerActionsFollowTheAccount)
{
    TSV_DashboardModel model;
    // Without remote settings there is no account, so the model shows the not-set-up line with tag
    // 4.
    EXPECT_FALSE(model.ServerActionsUpdate(nullptr));
    EXPECT_EQ(model.Tag(), 4);
    EXPECT_EQ(model.Caption(), TSV_DashboardModel::AccountNotSetupText + " ");
    EXPECT_EQ(model.ConnectionText(), "Not connected");

    TRemoteSettings settings;
    // A store without a user name and token is not set up either.
    EXPECT_FALSE(model.ServerActionsUpdate(&settings.remote));
    settings.AccountSet(plasActive);
    EXPECT_TRUE(model.ServerActionsUpdate(&settings.remote));
    EXPECT_FALSE(model.Visible());
    EXPECT_EQ(model.ConnectionText(), "Disconnected");
    // AccountJustSetUp turns the line on with tag -1, the home page link.
    settings.remote.AccountJustSetUpSet(true);
    EXPECT_TRUE(model.ServerActionsUpdate(&settings.remote));
    EXPECT_TRUE(model.Visible());
    EXPECT_EQ(model.Tag(), -1);
    // A deleted account is set up no more, and no longer just set up.
    settings.remote.AccountStatusSet(plasDeleted);
    EXPECT_FALSE(settings.remote.AccountJustSetUp());
    EXPECT_FALSE(model.ServerActionsUpdate(&settings.remote));
}

TEST(TSV_DashboardModel, AClickActsOnTheCodeShown)
{
    // Code -1 (the link) opens the home page. Codes 1, 3 and 10 show the hint as a warning. Code 4
    // asks to set up the account and calls setup only on Yes. Codes 5 and 6 put their own line and
    // Retry before the hint. Code 9 goes to setup without asking, and codes 7 and 2 do nothing. A
    // row with no message expects no box at all.
    struct TCase
    {
        int code;
        QList<int> answers;
        QString message;
        TMsgDlgType type;
        TMsgDlgButtons buttons;
        QStringList calls;
    } cases[] = {
        {-1, {}, {}, mtWarning, {}, {"page"}},
        {1, {mrOk}, "the hint", mtWarning, {mbOK}, {}},
        {3, {mrOk}, "the hint", mtWarning, {mbOK}, {}},
        {10, {mrOk}, "the hint", mtWarning, {mbOK}, {}},
        {4, {mrYes}, "You haven't setup Kivo Rizi account yet.\r\nDo you want to setup it now?", mtConfirmation,
         {mbYes, mbNo}, {"setup"}},
        {4, {mrNo}, "You haven't setup Kivo Rizi account yet.\r\nDo you want to setup it now?", mtConfirmation,
         {mbYes, mbNo}, {}},
        {5, {mrOk}, "An error occured while connecting Kivo Rizi server.\r\n" + Retry + "the hint", mtWarning, {mbOK}, {}},
        {6, {mrOk}, "Communication errror.\r\n" + Retry + "the hint", mtWarning, {mbOK}, {}},
        {9, {}, {}, mtWarning, {}, {"setup"}},
        {7, {}, {}, mtWarning, {}, {}},
        {2, {}, {}, mtWarning, {}, {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.code);
        TRecordedCalls recorded;
        TSV_DashboardModel model;
        recorded.Hook(model);
        // Tag -1 is reached through code 0 with the account flag, because that is the input for
        // which StatusShow gives tag -1.
        if (c.code == -1)
            model.StatusShow("Connected", "the hint", 0, true);
        else
            model.StatusShow("Status", "the hint", c.code, false);
        TScriptedPrompter prompter(c.answers);
        model.Click();
        EXPECT_EQ(recorded.calls, c.calls);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(prompter.Prompts().isEmpty());
            continue;
        }
        ASSERT_EQ(prompter.Prompts().size(), 1);
        EXPECT_EQ(prompter.Last().message, c.message);
        EXPECT_EQ(prompter.Last().type, c.type);
        EXPECT_EQ(prompter.Last().buttons, c.buttons);
    }
}

TEST(TSV_DashboardModel, ListenerErrorsShowTheirCodeAndAskForANewVersionOncePerRun)
{
    TRecordedCalls recorded;
    TSV_DashboardModel model;
    recorded.Hook(model);
    TScriptedPrompter prompter({mrYes});

    // Listener codes map differently from status codes: 9 gets its own caption and keeps tag 9,
    // while 6 is shown as a connection error with tag 5 and no box.
    model.ListenerErrorShow(9, "taken", false);
    EXPECT_EQ(model.Caption(), "Another user is already connected with your User Name and Password, Click here to "
                               "sign up for a new account ");
    EXPECT_EQ(model.Tag(), 9);
    EXPECT_EQ(model.Hint(), "taken");
    model.ListenerErrorShow(6, "reset", false);
    EXPECT_EQ(model.Caption(), "Error connecting to server. Click here for more info ");
    EXPECT_EQ(model.Tag(), 5);
    EXPECT_TRUE(prompter.Prompts().isEmpty());
    EXPECT_FALSE(model.VersionQuestionAsked());

    // Code 7 asks only once whether to look for a newer version. The second call just sets tag 5
    // again, and the answer Yes triggers the update check.
    model.ListenerErrorShow(7, "old client", false);
    model.ListenerErrorShow(7, "old client", false);
    EXPECT_EQ(model.Tag(), 5);
    ASSERT_EQ(prompter.Prompts().size(), 1);
    EXPECT_EQ(prompter.Last().message,
              "Sorry, the version you are running is not compatible with current service.\r\nCheck for newer version?");
    EXPECT_EQ(prompter.Last().type, mtConfirmation);
    EXPECT_EQ(prompter.Last().buttons, (TMsgDlgButtons{mbYes, mbNo}));
    EXPECT_EQ(recorded.calls, QStringList{"update"});

    // No is remembered as well; the question does not come back while the box is open either.
    TSV_DashboardModel declined;
    recorded.Hook(declined);
    recorded.calls.clear();
    TScriptedPrompter answers({mrNo});
    // While the box is open, the prompter calls ListenerErrorShow again. The count of 1 shows the
    // model marks the question as asked no later than showing it, so no second box appears.
    answers.WhileShownSet([&](const TPrompt &) { declined.ListenerErrorShow(7, "again", false); });
    declined.ListenerErrorShow(7, "old client", false);
    declined.ListenerErrorShow(7, "old client", false);
    EXPECT_EQ(answers.Prompts().size(), 1);
    EXPECT_TRUE(recorded.calls.isEmpty());
    // No leaves the update check uncalled but still counts as asked.
    EXPECT_TRUE(declined.VersionQuestionAsked());
}

TEST(TSV_DashboardModel, AStoppedSessionStoresTheAccountStatus)
{
    TRemoteSettings settings;
    settings.AccountSet(plasActive);
    TSV_DashboardModel model;
    // The status passed in is written to the remote settings, and for a canceled account the hint
    // becomes the model's own text instead of the one given.
    model.ListenerStoppedShow(settings.remote, 3, plasCanceled, "not active");
    EXPECT_EQ(settings.remote.AccountStatus(), plasCanceled);
    EXPECT_EQ(model.Caption(), "Account is not active ");
    EXPECT_EQ(model.Hint(), "Your account is canceled");
    EXPECT_EQ(model.Tag(), 3);
    EXPECT_EQ(model.ConnectionText(), "Disconnected");
    {
        TScriptedPrompter prompter({mrOk});
        // A click on tag 3 shows the stored hint.
        model.Click();
        EXPECT_EQ(prompter.Last().message, "Your account is canceled");
    }

    settings.AccountSet(plasActive);
    // Code 1 with an active status stores plasUnknown instead, and keeps the hint given.
    model.ListenerStoppedShow(settings.remote, 1, plasActive, "bad password");
    EXPECT_EQ(settings.remote.AccountStatus(), plasUnknown);
    EXPECT_EQ(model.Caption(), "Disconnected ");
    EXPECT_EQ(model.Hint(), "bad password");
    EXPECT_EQ(model.Tag(), 1);
}

TEST(TSV_DashboardModel, AFinishedAccountSetupDecidesTheLinkAndTheConnect)
{
    // A form that is given and accepted, with an active or unknown account, gives true as the
    // first field, and the second field follows connectChecked. A canceled or deleted account, or
    // a refused form, gives false, false. With no form, the first field is false and the second
    // follows connectRequested.
    struct TCase
    {
        bool formGiven;
        bool formOk;
        TPL_AccountStatus status;
        bool connectChecked;
        bool connectRequested;
        TSV_AccountSetupOutcome outcome;
    } cases[] = {
        {true, true, plasActive, true, false, {true, true}},
        {true, true, plasActive, false, true, {true, false}},
        {true, true, plasUnknown, true, false, {true, true}},
        {true, true, plasCanceled, true, false, {false, false}},
        {true, true, plasDeleted, true, false, {false, false}},
        {true, false, plasActive, true, false, {false, false}},
        {false, false, plasUnknown, false, true, {false, true}},
        {false, true, plasActive, true, false, {false, false}},
    };
    for (const TCase &c : cases) {
        // &c - cases is the row's index, printed with any failure.
        SCOPED_TRACE(&c - cases);
        EXPECT_EQ(TSV_DashboardModel::AccountSetupOutcome(c.formGiven, c.formOk, c.status, c.connectChecked,
                                                          c.connectRequested),
                  c.outcome);
    }
}

TEST(TfrSV_Dashboard, ShowsTheModelAndPassesAClickOn)
{
    TRecordedCalls recorded;
    QWidget window;
    QLabel connection(&window);
    // The window owns the dashboard through Qt parenting. The dashboard takes the connection label
    // and keeps its text in step with the model.
    auto *dashboard = new TfrSV_Dashboard(&connection, &window);
    window.show();
    // A new dashboard stays hidden even after its window is shown, while the label already shows
    // the model's starting connection text.
    EXPECT_FALSE(dashboard->isVisible());
    EXPECT_EQ(dashboard->objectName(), "pnlDashboard");
    EXPECT_EQ(connection.text(), "Not connected");

    // The hooks are set on the dashboard's own model, so the label click below reaches
    // OnAccountSetup.
    recorded.Hook(dashboard->Model());
    dashboard->Model().StatusShow(TSV_DashboardModel::AccountNotSetupText, QString(), 4, false);
    EXPECT_TRUE(dashboard->isVisible());
    EXPECT_EQ(dashboard->lblDashboard->text(), TSV_DashboardModel::AccountNotSetupText + " ");
    EXPECT_TRUE(dashboard->lblDashboard->font().underline());
    EXPECT_EQ(dashboard->lblDashboard->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(connection.text(), "Not connected");

    // Tag 4 asks before setting up; the prompter answers Yes.
    TScriptedPrompter prompter({mrYes});
    QTest::mouseClick(dashboard->lblDashboard, Qt::LeftButton);
    EXPECT_EQ(recorded.calls, QStringList{"setup"});

    dashboard->Model().StatusShow("Connected", QString(), 0, false);
    EXPECT_FALSE(dashboard->isVisible());
    EXPECT_EQ(connection.text(), "Connected");
}

} // namespace
