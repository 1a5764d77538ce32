/*
 * Runs the main settings dialog against a real TSV_Settings store and catalogue, with a fake
 * controller standing in for the main window. The dialog is built directly by DialogMake, or run
 * modally through SettingsDialogExecute while a TModalDialogDriver acts inside it. A
 * TScriptedPrompter answers prompts in order, and a local SmtpSink or QTcpServer plays the mail
 * server. Held disk reads play a slow disk. Comparing the store file's bytes before and after
 * shows that Cancel, Defaults followed by Cancel, or a close during Ok writes nothing.
 */
#include "Source/Forms/Settings/SV_SettingsFrm.h"

#include "Platform/Registry/Registry.h"
#include "Source/Alerts/SV_Email.h"
#include "Source/Base/SV_RemoteAccessSettings.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Controls/ExTrackBar.h"
#include "Source/Controls/SV_DirectoryBrowse.h"
#include "Source/Controls/SV_ManualSnapshotsBrowse.h"
#include "Source/Controls/SV_Spin.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Footage/SV_Catalogue_SlideShow.h"
#include "Source/Footage/SV_Purger.h"
#include "Source/Forms/Remote/SV_AccountForms.h"
#include "Source/Forms/Settings/SV_SettingsController.h"
#include "tests/Source/Forms/AccountServicePages.h"
#include "tests/Source/Forms/ModalDialogDriver.h"
#include "tests/support/DiskAsks.h"
#include "tests/support/EventWait.h"
#include "tests/support/FootageReads.h"
#include "tests/support/FootageTree.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/SmtpSink.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"
#include "xuLib/Common/CryptExt.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The controller's part the dialog uses: a real sender and remote-access settings on the store,
// and what reached the listener and the main window.
class TFakeSettingsController : public ISV_SettingsController
{
public:
    // The remote settings are loaded at once so the Server tab starts from the store. The sender
    // is not loaded here, so a test that writes mail values to the store calls sender.Load itself.
    explicit TFakeSettingsController(TSV_Settings *store) : sender(store), remote(store) { remote.Load(); }

    TSV_EmailSender &EmailSenderGet() override { return sender; }
    TSV_RemoteAccessSettings &RemoteAccessSettingsGet() override { return remote; }
    // Records each token instead of starting a listener, so a test can count the tokens handed
    // over and decrypt them.
    void ListenerTokenSet(const QString &token) override { listenerTokens.append(token); }
    // Counts the run, then lets the test change the account the way the real set-up command would,
    // so the dialog's refresh afterwards can be checked.
    void AccountSetupRun() override
    {
        ++setupRuns;
        if (setupAction)
            setupAction();
    }
    void ServerCommandsRefresh() override { ++refreshes; }
    // Leaves an active account with a name and token, the state in which the Server tab shows the
    // change-password and delete buttons.
    void AccountSet(const QString &userName, const QString &token)
    {
        remote.UserNameSet(userName);
        remote.TokenSet(token);
        remote.AccountStatusSet(plasActive);
    }

    TSV_EmailSender sender;
    TSV_RemoteAccessSettings remote;
    QStringList listenerTokens;
    std::function<void()> setupAction;
    int setupRuns = 0;
    int refreshes = 0;
};

class TfrmSV_SettingsFrmTest : public ::testing::Test
{
protected:
    // The folder names must be in the store before catalogue.Load, because the catalogue reads
    // them from there. The controller comes last so its remote settings load from the same store.
    void SetUp() override
    {
        store.WriteString(SV_Catalogue::Section, SV_Catalogue::Root, root);
        store.WriteString(SV_Catalogue::Section, SV_Catalogue::Snapshots, manual);
        catalogue.Load();
        controller = std::make_unique<TFakeSettingsController>(&store);
    }

    // Without a controller the dialog gets null. appFlags goes to SettingsToControls to fill the
    // controls, and is 3 unless a test passes another value.
    std::unique_ptr<TfrmSV_SettingsFrm> DialogMake(bool withController = true, int appFlags = 3)
    {
        auto dialog = std::make_unique<TfrmSV_SettingsFrm>(catalogue, withController ? controller.get() : nullptr);
        dialog->SettingsToControls(appFlags);
        return dialog;
    }
    // The mail settings complete but for the recipient.
    void MailSettingsComplete(int port)
    {
        // SmtpSink's host with a port of the caller's choice, so one setup serves a listening
        // sink, a closed port and a server that holds the connection.
        controller->sender.SMTP().HostSet(SmtpSink::host());
        controller->sender.SMTP().PortSet(port);
        controller->sender.Message().FromSet(QStringLiteral("kivo@home.test"));
    }
    // Raw bytes of the store file, so a before/after comparison shows that nothing at all was
    // written.
    static QByteArray StoreText() { return FileRead(TRegistry::StoreFileName()); }

    // Members are built in declaration order, so store is declared before catalogue, which is
    // given store's address when it is built.
    const QString root = TestEnvironment::newFolder(QStringLiteral("footage"));
    const QString manual = TestEnvironment::newFolder(QStringLiteral("manual"));
    TSV_Settings store;
    TSV_Catalogue catalogue{&store, &TSV_Purger::Create};
    std::unique_ptr<TFakeSettingsController> controller;
};

// Prompt texts in the order they were shown, so a whole list can be compared at once.
QStringList Messages(const TScriptedPrompter &prompter)
{
    QStringList messages;
    for (const TPrompt &prompt : prompter.Prompts())
        messages.append(prompt.message);
    return messages;
}

} // namespace

TEST_F(TfrmSV_SettingsFrmTest, TabsShownWithAndWithoutAController)
{
    for (const bool withController : {true, false}) {
        SCOPED_TRACE(withController);
        const auto dialog = DialogMake(withController);
        const QStringList captions{"&General", "Camera Logs", "P&urging", "Snapshots",
                                   "Motion Alert", "Network Shortcuts", "Server"};
        for (int tab = 0; tab < SettingsTabCount; ++tab) {
            EXPECT_EQ(dialog->pcMain->tabText(tab), captions.at(tab));
            // Network Shortcuts is hidden in every case. Motion Alert and Server show only when a
            // controller is given.
            const bool shown = tab != stNetworkShortcuts &&
                               (withController || (tab != stMotionAlert && tab != stServer));
            EXPECT_EQ(dialog->pcMain->isTabVisible(tab), shown) << tab;
        }
        EXPECT_EQ(dialog->pcMain->currentIndex(), stGeneral);
        EXPECT_FALSE(dialog->chbSoundDisable->isHidden());
        EXPECT_EQ(dialog->btnEmailTest->text(), "Send Test Message");
        EXPECT_EQ(dialog->trbAlertDelay->minimum(), -10);
        EXPECT_EQ(dialog->frDB_CatalogueRoot->GetPath(), root);
        EXPECT_EQ(dialog->frDB_ManualSnapshots->GetPath(), manual);
    }
}

TEST_F(TfrmSV_SettingsFrmTest, OpensOnTheStartTab)
{
    const struct
    {
        int asked;
        int shown;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 0}, {6, 6}, {9, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.asked);
        int shown = -1;
        TModalDialogDriver driver({[&](QWidget *dialog) {
            auto *settings = qobject_cast<TfrmSV_SettingsFrm *>(dialog);
            ASSERT_NE(settings, nullptr);
            shown = settings->pcMain->currentIndex();
            settings->btnCancel->click();
        }});
        int flags = 3;
        // Each run is cancelled, so the call returns false. shown is filled in from inside the
        // modal loop before Cancel.
        EXPECT_FALSE(SettingsDialogExecute(catalogue, controller.get(), flags, c.asked));
        EXPECT_EQ(shown, c.shown);
    }
}

TEST_F(TfrmSV_SettingsFrmTest, AlertControlsFollowTheSwitchAndTheDelay)
{
    // 2.0 / 24 of a day is two hours, which is not one of the listed frequencies. The sender is
    // reloaded so it picks up the stored value.
    store.WriteDateTime(SV_EmailAlerts::Section, SV_EmailAlerts::MaxFrequency, 2.0 / 24);
    controller->sender.Load();
    MailSettingsComplete(2525);
    const auto dialog = DialogMake();
    EXPECT_FALSE(dialog->chbEmailAlertsEnabled->isChecked());
    EXPECT_FALSE(dialog->pnlEmailAlertSettings->isEnabled());
    EXPECT_FALSE(dialog->btnEmailTest->isEnabled());
    // The unlisted stored frequency shows as an extra item and stays selected.
    EXPECT_EQ(dialog->cbEA_MaxFrequency->count(), 7);
    EXPECT_EQ(dialog->cbEA_MaxFrequency->currentText(), "2 hours");

    // Turning alerts on enables the panel, but the test button stays off until a recipient is
    // typed as well.
    dialog->chbEmailAlertsEnabled->click();
    EXPECT_TRUE(dialog->pnlEmailAlertSettings->isEnabled());
    EXPECT_FALSE(dialog->btnEmailTest->isEnabled());
    dialog->edEA_RcptAddress->setText(QStringLiteral("owner@home.test"));
    EXPECT_TRUE(dialog->btnEmailTest->isEnabled());

    // For negative, zero and positive positions, the label matches the text AlertDelayLabel gives.
    for (const int position : {-1, 0, 2}) {
        dialog->trbAlertDelay->setValue(position);
        EXPECT_EQ(dialog->lblAlertDelay->text(), TSV_SettingsModel::AlertDelayLabel(position));
    }
    int flags = 3;
    TScriptedPrompter prompter;
    // Only the last slider position, 2, reaches the sender, and the unlisted two-hour frequency
    // comes back unchanged.
    dialog->ControlsToSettings(flags);
    EXPECT_DOUBLE_EQ(controller->sender.MaxFrequency(), 2.0 / 24);
    EXPECT_EQ(controller->sender.AlertDelayFrameCount(), 2);
    EXPECT_TRUE(controller->sender.Enabled());
}

TEST_F(TfrmSV_SettingsFrmTest, AlbumNameBoxFollowsTheOrganization)
{
    // Organization 4 is the single-album one, whose name the user types. The box is therefore
    // editable and shows the stored "Holiday".
    store.WriteInteger(SV_Gallery::Section, SV_Gallery::AlbumOrganization, 4);
    store.WriteString(SV_Gallery::Section, SV_Gallery::SingleAlbumName, QStringLiteral("Holiday"));
    catalogue.Load();
    const auto dialog = DialogMake();
    EXPECT_EQ(dialog->edtAlbumName->text(), "Holiday");
    EXPECT_FALSE(dialog->edtAlbumName->isReadOnly());
    dialog->edtAlbumName->setText(QStringLiteral("Garden"));
    // Switching to organization 2 makes the box read-only and frameless, showing the fixed text
    // AlbumNameShown gives for 2.
    dialog->cbAlbumOrganization->setCurrentIndex(2);
    EXPECT_TRUE(dialog->edtAlbumName->isReadOnly());
    EXPECT_FALSE(dialog->edtAlbumName->hasFrame());
    EXPECT_EQ(dialog->edtAlbumName->text(), TSV_SettingsModel::AlbumNameShown(2, QString()));
    dialog->cbAlbumOrganization->setCurrentIndex(4);
    // Going back to 4 shows the typed "Garden", not the stored "Holiday", so the typed name
    // survives while another organization is shown.
    EXPECT_EQ(dialog->edtAlbumName->text(), "Garden");
    EXPECT_TRUE(dialog->edtAlbumName->hasFrame());
}

TEST_F(TfrmSV_SettingsFrmTest, DefaultsThenCancelChangesNothing)
{
    // A non-default purge interval and port make the defaults visible in the controls. The purger
    // and sender are reloaded so they start from these values.
    store.WriteInteger(SV_Purge::Section, SV_Purge::Interval, 9);
    store.WriteInteger(SV_EmailAlerts::Section, SV_EmailAlerts::SMTPPort, 2525);
    TSV_Purger::Of(catalogue)->Load();
    controller->sender.Load();
    // Taken before the dialog opens, so any write made by Defaults or Cancel would change these
    // bytes.
    const QByteArray before = StoreText();
    // The one Yes answers the confirmation that Defaults asks before it fills the controls.
    TScriptedPrompter prompter({mrYes});
    TModalDialogDriver driver({[](QWidget *dialog) {
        auto *settings = qobject_cast<TfrmSV_SettingsFrm *>(dialog);
        settings->btnDefaults->click();
        EXPECT_EQ(settings->frSpin_PurgeInterval->Value(), SV_Purge::IntervalDefault);
        EXPECT_EQ(settings->frDB_CatalogueRoot->GetPath(), TSV_Catalogue::RootDefaultGet());
        settings->btnCancel->click();
    }});
    int flags = 5;
    EXPECT_FALSE(SettingsDialogExecute(catalogue, controller.get(), flags, 0));
    EXPECT_EQ(Messages(prompter), QStringList{"Are you sure you want to load Application Default values?"});
    // Defaults only changed the controls: after Cancel the flags, store bytes, catalogue root and
    // sender port are all as before.
    EXPECT_EQ(flags, 5);
    EXPECT_EQ(StoreText(), before);
    EXPECT_EQ(catalogue.Root(), root);
    EXPECT_EQ(controller->sender.SMTP().Port(), 2525);
}

TEST_F(TfrmSV_SettingsFrmTest, DefaultsThenOkStoresTheDefaults)
{
    store.WriteInteger(SV_Purge::Section, SV_Purge::Interval, 9);
    store.WriteInteger(SV_EmailAlerts::Section, SV_EmailAlerts::SMTPPort, 2525);
    TSV_Purger::Of(catalogue)->Load();
    controller->sender.Load();
    controller->remote.UserNameSet(QStringLiteral("alice"));
    controller->remote.AccountStatusSet(plasActive);
    TScriptedPrompter prompter({mrYes});
    // The default folders lie beside the program: the test keeps its own.
    TModalDialogDriver driver({[this](QWidget *dialog) {
        auto *settings = qobject_cast<TfrmSV_SettingsFrm *>(dialog);
        settings->btnDefaults->click();
        EXPECT_TRUE(settings->DefaultsPending());
        EXPECT_EQ(settings->frDB_ManualSnapshots->GetPath(), TSV_Catalogue::SnapshotsDefaultGet());
        settings->frDB_CatalogueRoot->SetPath(root);
        settings->frDB_ManualSnapshots->SetPath(manual);
        settings->btnOk->click();
    }});
    int flags = 4;
    EXPECT_TRUE(SettingsDialogExecute(catalogue, controller.get(), flags, 0));
    // Ok with pending defaults turns the opening flags 4 into 3. A fresh TSV_Settings reads the
    // default purge interval and port 25, while the account name and active status survive.
    EXPECT_EQ(flags, 3);
    EXPECT_EQ(catalogue.Root(), root);
    EXPECT_EQ(TSV_Settings().ReadInteger(SV_Purge::Section, SV_Purge::Interval, 0), SV_Purge::IntervalDefault);
    EXPECT_EQ(TSV_Settings().ReadInteger(SV_EmailAlerts::Section, SV_EmailAlerts::SMTPPort, 0), 25);
    EXPECT_EQ(controller->remote.AccountStatus(), plasActive);
    EXPECT_EQ(controller->remote.UserName(), "alice");
}

TEST_F(TfrmSV_SettingsFrmTest, PurgeNowWhilePurgingIsOnlyReported)
{
    FootageTree tree(root);
    tree.fill({1}, FootageTree::at(2020, 1, 1, 10), FootageTree::at(2020, 1, 1, 10, 2), 60000);
    TSV_Purger *purger = TSV_Purger::Of(catalogue);
    ASSERT_NE(purger, nullptr);
    // With confirmation on, the purge the button starts asks through the callback before it
    // purges.
    purger->ConfirmSet(true);
    TScriptedPrompter prompter({mrOk});
    bool asked = false;
    // The callback runs while the first purge is still running. Calling PurgeNowRun again there
    // must only report, and returning false declines the purge.
    purger->OnConfirmSet([&](TSV_CatalogueBase *, bool manual) {
        asked = true;
        EXPECT_TRUE(manual);
        EXPECT_TRUE(purger->Running());
        PurgeNowRun(catalogue, nullptr);
        return false;
    });
    // The fixture's purger outlives the flag.
    const auto detach = qScopeGuard([purger] { purger->OnConfirmSet(nullptr); });

    const auto dialog = DialogMake();
    // Purge Now first applies the shown interval of 5 weeks to the purger, as the two checks after
    // the click show.
    dialog->frSpin_PurgeInterval->ValueSet(5);
    dialog->cbPurgeIntervalUnit->setCurrentIndex(cpiuWeek);
    dialog->btnPurgeNow->click();
    EXPECT_EQ(purger->IntervalValue(), 5);
    EXPECT_EQ(purger->IntervalUnit(), cpiuWeek);
    // The purge goes on after the click returns, so the test waits in the event loop until the
    // callback has run and the purger has stopped.
    ASSERT_TRUE(EventWait::Until([&] { return asked && !purger->Running(); }));
    EXPECT_EQ(Messages(prompter), QStringList{"Purger is already running"});
}

TEST_F(TfrmSV_SettingsFrmTest, TestMessageReachesTheServerWithThePicture)
{
    SmtpSink sink;
    SV_EmailRegister();
    MailSettingsComplete(sink.port());
    // The picture is written under the file name the attachment must carry, and the dialog is
    // pointed at it through SamplePictureFile.
    const QString picture =
        FileWrite(TestEnvironment::newFolder(QStringLiteral("images")) + QStringLiteral("/SampleSnapshot.gif"),
                  QByteArray("GIF89a-sample"));
    const auto dialog = DialogMake();
    dialog->SamplePictureFile = picture;
    dialog->chbEmailAlertsEnabled->click();
    dialog->edEA_RcptAddress->setText(QStringLiteral(" owner@home.test "));
    // One Ok to the question about saving the e-mail settings, and one to the result.
    TScriptedPrompter prompter({mrOk, mrOk});

    dialog->btnEmailTest->click();

    EXPECT_EQ(Messages(prompter), QStringList({"Your E-Mail settings will be saved now. Do you want to continue?",
                                               "Message sent"}));
    // The alert controls were saved before sending.
    EXPECT_TRUE(controller->sender.Enabled());
    EXPECT_EQ(controller->sender.Message().RcptAddress(), "owner@home.test");
    // Exactly one mail, sent to the trimmed recipient, whose one attachment carries the picture's
    // name and bytes.
    const QList<SmtpSink::Mail> mails = sink.mails();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails.at(0).envelopeRecipients, QStringList{"owner@home.test"});
    EXPECT_TRUE(mails.at(0).header(QStringLiteral("Subject")).contains(QStringLiteral("SampleCamera")));
    ASSERT_EQ(mails.at(0).attachments.size(), 1);
    EXPECT_EQ(mails.at(0).attachments.at(0).fileName, "SampleSnapshot.gif");
    EXPECT_EQ(mails.at(0).attachments.at(0).data, QByteArray("GIF89a-sample"));
}

TEST_F(TfrmSV_SettingsFrmTest, TestMessageCancelledOrIncompleteSendsNothing)
{
    SmtpSink sink;
    SV_EmailRegister();
    MailSettingsComplete(sink.port());
    const auto dialog = DialogMake();
    dialog->chbEmailAlertsEnabled->click();
    dialog->edEA_RcptAddress->setText(QStringLiteral("owner@home.test"));
    {
        // Cancel at the save question stops before anything is saved, so alerts stay off in the
        // sender even though the box is ticked.
        TScriptedPrompter prompter({mrCancel});
        dialog->btnEmailTest->click();
        EXPECT_FALSE(controller->sender.Enabled());
    }
    // The host is cleared on the sender and the slot is called itself. The send then stops at the
    // SMTP check with a warning, and the sink gets nothing.
    controller->sender.SMTP().HostSet(QString());
    TScriptedPrompter prompter({mrOk, mrOk});
    dialog->btnEmailTestClick();
    EXPECT_EQ(prompter.Last().message, "Please specify valid SMTP Server");
    EXPECT_EQ(prompter.Last().type, mtWarning);
    EXPECT_TRUE(sink.mails().isEmpty());
}

// A refused connection gives the sender's error. A server that holds the connection until the
// dialog has been painted ten times while sending shows that the window keeps painting and cannot
// be closed meanwhile; then the held connection drops and its error shows.
TEST_F(TfrmSV_SettingsFrmTest, FailedTestMessageShowsTheSendersErrorWhileTheDialogKeepsPainting)
{
    SV_EmailRegister();
    // This server accepts a connection and never answers, so a send to it waits until the tick
    // below closes the socket.
    QTcpServer holding;
    ASSERT_TRUE(holding.listen(QHostAddress::LocalHost));
    // closedPort gives a refused connection; the second port holds the connection open.
    const int ports[] = {SmtpSink::closedPort(), int(holding.serverPort())};
    for (const int port : ports) {
        SCOPED_TRACE(port);
        // Reset each round: the previous round's save turned alerts on, and clicking the box again
        // would then turn them off.
        MailSettingsComplete(port);
        controller->sender.EnabledSet(false);
        const auto dialog = DialogMake();
        dialog->show();
        dialog->pcMain->setCurrentIndex(stMotionAlert);
        dialog->chbEmailAlertsEnabled->click();
        dialog->edEA_RcptAddress->setText(QStringLiteral("owner@home.test"));
        QPointer<QTcpSocket> held;
        // held is a QPointer, so it turns null if the socket is deleted and the close below is
        // then skipped.
        QObject::connect(&holding, &QTcpServer::newConnection, [&] { held = holding.nextPendingConnection(); });
        int paintsWhileSending = 0;
        bool closedWhileSending = false;
        QTimer ticker;
        // Every 5 ms while a send is in progress, each tick forces a paint and tries both close
        // and reject, recording whether either hid the dialog. After ten paints the held socket is
        // closed, so the send fails.
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            if (!dialog->Sending())
                return;
            dialog->repaint();
            dialog->close();
            dialog->reject();
            closedWhileSending = closedWhileSending || !dialog->isVisible();
            if (++paintsWhileSending >= 10 && held)
                held->close();
        });
        ticker.start(5);
        // One Ok to the save question and one to the failure warning.
        TScriptedPrompter prompter({mrOk, mrOk});

        ASSERT_TRUE(dialog->btnEmailTest->isEnabled());
        dialog->btnEmailTest->click();

        ASSERT_EQ(prompter.Prompts().size(), 2);
        EXPECT_EQ(prompter.Last().type, mtWarning);
        EXPECT_FALSE(prompter.Last().message.isEmpty());
        EXPECT_NE(prompter.Last().message, "Message sent");
        EXPECT_FALSE(closedWhileSending);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(dialog->Sending());
        // Only the held connection keeps the send going long enough for ten paints; a refused
        // connection can end before the first tick.
        if (port == int(holding.serverPort())) {
            EXPECT_GE(paintsWhileSending, 10);
        }
        // Drops the newConnection lambda, which captures this round's held, so a later connection
        // cannot write to a variable that is gone.
        holding.disconnect();
    }
}

TEST_F(TfrmSV_SettingsFrmTest, ServerTabShowsTheAccount)
{
    {
        const auto dialog = DialogMake();
        EXPECT_EQ(dialog->lblPictoLinkAccountName->text(), "");
        EXPECT_EQ(dialog->lblPictoLinkAccountStatus->text(), "Account is not setup");
        EXPECT_EQ(dialog->btnPLAccountUpdate->text(), "Setup now...");
        EXPECT_TRUE(dialog->btnPLAccountDelete->isHidden());
        EXPECT_TRUE(dialog->btnPLAccountChangePassword->isHidden());
        // With no account, the delete command only reports that there is none.
        TScriptedPrompter prompter({mrOk});
        dialog->btnPLAccountDeleteClick();
        EXPECT_EQ(prompter.Last().message, "You don't have account");
    }
    // An active account switches the tab to its account view: name label, Change Account, and the
    // delete and change-password buttons.
    controller->AccountSet(QStringLiteral("alice"), QStringLiteral("tok-1"));
    const auto dialog = DialogMake();
    EXPECT_EQ(dialog->lblPictoLinkAccountName->text(), "User Name: alice");
    EXPECT_EQ(dialog->lblPictoLinkAccountStatus->text(), AccountStatusText(plasActive));
    EXPECT_EQ(dialog->btnPLAccountUpdate->text(), "Change Account...");
    EXPECT_FALSE(dialog->btnPLAccountDelete->isHidden());
    EXPECT_FALSE(dialog->btnPLAccountChangePassword->isHidden());

    // The main window's set-up command runs, and the tab follows what it did.
    controller->setupAction = [this] { controller->remote.UserNameSet(QStringLiteral("bob")); };
    dialog->btnPLAccountUpdate->click();
    EXPECT_EQ(controller->setupRuns, 1);
    // The tab shows bob, the name the set-up action stored, so it is refreshed after the command
    // runs.
    EXPECT_EQ(dialog->lblPictoLinkAccountName->text(), "User Name: bob");
}

TEST_F(TfrmSV_SettingsFrmTest, PasswordChangeHandsTheListenerTheAccountsToken)
{
    controller->AccountSet(QStringLiteral("bob"), QStringLiteral("tok-0"));
    TAccountServicePages service;
    // The service answers page a3 with a login form and answers the submit with a success page
    // that carries a different token.
    service.pages.insert("a3", TAccountServicePages::LoginPage("NewPassword"));
    service.response = TAccountServicePages::SuccessPage("tok-other");
    TFakeWebPageFactory pages(service.Server());
    TModalDialogDriver driver({SubmitAndClose(pages, "Log in")});
    const auto dialog = DialogMake();

    dialog->btnPLAccountChangePassword->click();

    // The listener gets exactly one token. It decrypts to the account's own tok-0, not the
    // tok-other the service returned.
    ASSERT_EQ(controller->listenerTokens.size(), 1);
    EXPECT_EQ(Decrypt_Fmt2FromHex(controller->listenerTokens.at(0)), "tok-0");
    EXPECT_EQ(dialog->lblPictoLinkAccountName->text(), "User Name: alice");
}

TEST_F(TfrmSV_SettingsFrmTest, AccountDeletionRefreshesTheServerCommands)
{
    controller->AccountSet(QStringLiteral("bob"), QStringLiteral("tok-0"));
    TAccountServicePages service;
    service.pages.insert("a9", TAccountServicePages::FormPage("Delete?"));
    service.response = TAccountServicePages::SuccessPage("tok-0");
    TFakeWebPageFactory pages(service.Server());
    TModalDialogDriver driver({SubmitAndClose(pages, "Delete?")});
    const auto dialog = DialogMake();

    dialog->btnPLAccountDelete->click();

    // Deletion refreshes the server commands once, and the tab falls back to the no-account view.
    EXPECT_EQ(controller->refreshes, 1);
    EXPECT_EQ(dialog->lblPictoLinkAccountStatus->text(), "Account is not setup");
    EXPECT_TRUE(dialog->btnPLAccountDelete->isHidden());
}

TEST_F(TfrmSV_SettingsFrmTest, RunnerShowsThePlayersDialogWithoutTheFlags)
{
    // The player profile with no controller; the runner builds and shows the dialog itself.
    TSV_SettingsDialogRunner runner(TSV_SettingsProfile::Player(), nullptr);
    const QString other = TestEnvironment::newFolder(QStringLiteral("archive"));
    TModalDialogDriver driver({[&](QWidget *dialog) {
        auto *settings = qobject_cast<TfrmSV_SettingsFrm *>(dialog);
        EXPECT_EQ(settings->pcMain->currentIndex(), stCameraLogs);
        EXPECT_EQ(settings->pcMain->tabText(stCameraLogs), "Playback");
        EXPECT_TRUE(settings->rgCameraLogsShowAction->isHidden());
        // Only the Camera Logs tab shows, under the caption Playback, and the dialog opens on it
        // with the show-action group hidden.
        for (int tab = 0; tab < SettingsTabCount; ++tab)
            EXPECT_EQ(settings->pcMain->isTabVisible(tab), tab == stCameraLogs) << tab;
        // Sized to its one group, not to the main program's tabs.
        TfrmSV_SettingsFrm full(catalogue, nullptr, TSV_SettingsProfile::Main());
        // A full main-profile dialog is built only for its size hint. The player dialog must stay
        // under three quarters of that height and within 2 pixels of its own hint.
        EXPECT_LT(settings->height(), full.sizeHint().height() * 3 / 4);
        EXPECT_LE(settings->height(), settings->sizeHint().height() + 2);
        settings->frDB_CatalogueRoot->SetPath(other);
        settings->bgPlaybackPreferences->button(0)->click();
        settings->btnOk->click();
    }});
    int flags = 7;
    // The flags come back as 7 unchanged, while the new root and playback mode 0 reach the
    // catalogue.
    EXPECT_TRUE(runner.SettingsDialogShow(catalogue, flags));
    EXPECT_EQ(flags, 7);
    EXPECT_EQ(catalogue.Root(), other);
    EXPECT_EQ(catalogue.SlideShow().PlaybackMode(), 0);
}

// A dialog closed with its title-bar button while its Ok waits for the disk applies nothing, also
// once the disk answers: it ends rejected and the settings stay as they were.
TEST_F(TfrmSV_SettingsFrmTest, ADialogClosedWhileOkWaitsForTheDiskAppliesNothing)
{
    // Disk questions wait in held until the test answers them, and ScopedDiskAsks hands the
    // dialog's questions to held for the test's duration.
    FootageReads::Held held;
    const ScopedDiskAsks seams(held.Runner());
    const QByteArray before = StoreText();
    QPointer<QWidget> shown;
    bool closed = false;
    // Closes the dialog while the disk holds its question, then answers whatever is asked.
    QTimer disk;
    QObject::connect(&disk, &QTimer::timeout, [&] {
        if (!closed && shown && held.Count() > 0) {
            closed = true;
            shown->close();
        } else if (closed) {
            held.AnswerAll();
        }
    });
    disk.start(1);
    TModalDialogDriver driver({[&shown](QWidget *dialog) {
        auto *settings = qobject_cast<TfrmSV_SettingsFrm *>(dialog);
        // Toggling the box gives Ok something to write, so an unchanged store shows that the write
        // was dropped.
        settings->chbConfirmExit->setChecked(!settings->chbConfirmExit->isChecked());
        shown = settings;
        settings->btnOk->click();
    }});
    int flags = 3;
    EXPECT_FALSE(SettingsDialogExecute(catalogue, controller.get(), flags, 0));
    disk.stop();
    // Releases anything still held so no question outlives the test.
    held.AnswerAll();
    EXPECT_TRUE(closed);
    EXPECT_EQ(flags, 3);
    EXPECT_EQ(StoreText(), before);
}
