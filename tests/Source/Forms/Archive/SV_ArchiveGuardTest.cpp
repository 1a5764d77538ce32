/*
 * Tests the guard that decides whether the application may close while an archive copy or disc
 * burn is running. HostWindow sends every close through ArchiveCloseQuery, while ArchiveRunning
 * and ArchiveCloseRequestObeyed are checked before, during and after each run. A scripted prompter
 * supplies the user's answers. On No the close is refused and the run goes on. On Yes the run is
 * ended or allowed to stop, and its progress window is deleted before the query returns.
 */
#include "Source/Forms/Archive/SV_ArchiveGuard.h"

#include "Source/Footage/SV_Catalogue.h"
#include "Source/Forms/Archive/SV_BurnProgress.h"
#include "Source/Forms/Archive/SV_CopyProgress.h"
#include "tests/Source/Forms/ArchiveFixtures.h"
#include "tests/support/EventWait.h"
#include "tests/support/ScriptedPrompter.h"

#include <QCloseEvent>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

// The main window's part: every close asks the guard first.
class HostWindow : public QWidget
{
protected:
    // The guard's verdict becomes the close result, so host.close() returns false and the window
    // stays visible when ArchiveCloseQuery refuses.
    void closeEvent(QCloseEvent *event) override
    {
        if (ArchiveCloseQuery())
            event->accept();
        else
            event->ignore();
    }
};

} // namespace

TEST(SV_ArchiveGuard, ExitDuringABurnAsksAndEndsItOnYes)
{
    ArchiveFootage footage(8, 200000);
    PseudoDisc drive(0, 2000);
    auto catalogue = std::make_shared<TSV_Catalogue>(nullptr);
    catalogue->RootSet(footage.tree.root());
    auto master = std::make_unique<TSV_DiscMaster>(
        std::make_unique<TSV_CDArchiver>(std::make_shared<TSV_ArchiveCatalogueAdapter>(catalogue)));
    master->RecorderPath = drive.Path();
    master->ExpectedSize = footage.total;
    QList<bool> states;
    // QPointer lets the test see the self-deleting window vanish; the callback records each
    // burning on/off change in order.
    QPointer<TfrmSV_BurnProgress> window =
        new TfrmSV_BurnProgress(std::move(master), [&](QWidget *, bool burning) { states.append(burning); });
    HostWindow host;
    host.show();
    // Before Start no archive runs, so a close request is obeyed without asking.
    EXPECT_TRUE(ArchiveCloseRequestObeyed());
    window->Start();
    // Waits up to 30000 ms for the writing state; from then on a close request is refused.
    ASSERT_TRUE(EventWait::Until([&] { return window->Master()->State() == TSV_DiscMaster::dmsWriting; }, 30000));
    EXPECT_FALSE(ArchiveCloseRequestObeyed());

    // Answering No leaves the burn running and uncancelled, and the question shown is
    // ArchiveBurnCancelQuestion.
    TScriptedPrompter prompter({mrNo});
    EXPECT_FALSE(host.close());
    EXPECT_TRUE(host.isVisible());
    ASSERT_FALSE(window.isNull());
    EXPECT_FALSE(window->Cancelled());
    EXPECT_EQ(prompter.Last().message, ArchiveBurnCancelQuestion);

    // Yes ends the burn inside the close. The callback saw one true then one false, and there were
    // exactly two prompts, one per close attempt.
    prompter.Answer(mrYes);
    EXPECT_TRUE(host.close());
    EXPECT_TRUE(window.isNull()) << "the window and its master are gone when the close goes on";
    EXPECT_FALSE(ArchiveRunning());
    EXPECT_TRUE(ArchiveCloseRequestObeyed());
    EXPECT_EQ(states, (QList<bool>{true, false}));
    EXPECT_EQ(prompter.Prompts().size(), 2);
}

TEST(SV_ArchiveGuard, CloseRequestDuringACopyIsRefusedThenObeyed)
{
    ArchiveFootage footage(3);
    // With the gate shut the catalogue stops after handing out its first item, which holds the
    // copy in a running state for as long as the test needs.
    auto catalogue = std::make_shared<GatedCatalogue>(footage.tree.root());
    catalogue->open = false;
    auto archiver = std::make_unique<TSV_FolderArchiver>(catalogue);
    archiver->DestinationFolder = TestEnvironment::newFolder(QStringLiteral("archive"));
    QPointer<TfrmSV_CopyProgress> window = new TfrmSV_CopyProgress(std::move(archiver), {});
    window->Start();
    ASSERT_TRUE(EventWait::Until([&] { return catalogue->handedOut.load() == 1; }));
    EXPECT_TRUE(ArchiveRunning());
    EXPECT_FALSE(ArchiveCloseRequestObeyed());
    // Opening the gate lets the copy finish, and its window then deletes itself.
    catalogue->open = true;
    ASSERT_TRUE(EventWait::Until([&] { return window.isNull(); }));
    EXPECT_TRUE(ArchiveCloseRequestObeyed());
}

TEST(SV_ArchiveGuard, ExitDuringACopyWaitsForItOnYes)
{
    ArchiveFootage footage(4);
    auto catalogue = std::make_shared<GatedCatalogue>(footage.tree.root());
    catalogue->open = false;
    auto archiver = std::make_unique<TSV_FolderArchiver>(catalogue);
    const QString destination = TestEnvironment::newFolder(QStringLiteral("archive"));
    archiver->DestinationFolder = destination;
    QPointer<TfrmSV_CopyProgress> window = new TfrmSV_CopyProgress(std::move(archiver), {});
    window->Start();
    ASSERT_TRUE(EventWait::Until([&] { return catalogue->handedOut.load() == 1; }));

    TScriptedPrompter prompter({mrYes});
    // The user's answer lets the walk go on; the run stops at its next file.
    prompter.WhileShownSet([&](const TPrompt &) { catalogue->open = true; });
    // The query returns only after the copy has stopped, so the window is already gone and nothing
    // is running when it returns.
    EXPECT_TRUE(ArchiveCloseQuery());
    EXPECT_TRUE(window.isNull());
    EXPECT_FALSE(ArchiveRunning());
    EXPECT_EQ(prompter.Last().message, QStringLiteral("Are you sure you want to cancel archving?"));
    // Fewer than all 4 items were handed out, so the run stopped early rather than finishing the
    // walk.
    EXPECT_LT(catalogue->handedOut.load(), 4);
}
