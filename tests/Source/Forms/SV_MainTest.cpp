/*
 * Tests the main window: its single instance, the show and close requests it answers as window
 * messages, the splash at first show, and how close and exit wait for or end an archive run.
 * SendServing addresses a message to the TfrmSV_Main class while events are served. The fixture
 * registers the start-up items, runs the initializations, points the footage root at a sandbox
 * folder, and runs the finalizations on teardown. BurnStart builds a disc master over a catalogue
 * it does not own and returns once writing has begun.
 */
#include "Source/Forms/SV_Main.h"

#include "Source/Base/SV_Settings.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Forms/SV_ArchiveGuard.h"
#include "Source/Forms/SV_BurnProgress.h"
#include "Source/Forms/SV_CopyProgress.h"
#include "Source/Forms/SV_Splash.h"
#include "tests/Source/Forms/ArchiveFixtures.h"
#include "tests/support/EventWait.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/EventServing.h"
#include "tests/support/TestEnvironment.h"
#include "xuLib/Common/InitializationsExt.h"
#include "xuLib/Common/ModulesExt.h"
#include "xuLib/GUI/Common/BoundsStore.h"

#include <QAction>
#include <QPointer>

#include <gtest/gtest.h>

using WindowMessages::TSendResult;

namespace {

TSendResult SendServing(int message)
{
    // The send runs inside CallServing, so events keep being served while it waits for the
    // window's result.
    return EventServing::CallServing(
        [=] { return WindowMessages::MessageSend(QStringLiteral("TfrmSV_Main"), message); });
}

// Runs the start-up items the window needs, with its footage root in the sandbox.
class TfrmSV_MainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BoundsStoreRegister();
        SV_ResourcesRegister();
        SV_SplashRegister();
        // The items are registered first because InitializationsProcess runs what has been
        // registered.
        InitializationsProcess();
        // Each test gets a fresh footage folder as its catalogue root.
        TSV_Settings().WriteString(SV_Catalogue::Section, SV_Catalogue::Root,
                                   TestEnvironment::newFolder(QStringLiteral("footage")));
    }
    void TearDown() override { FinalizationsProcess(); }
};

// A disc archive of a few files written at a paced speed, running under its window.
QPointer<TfrmSV_BurnProgress> BurnStart(TSV_Catalogue *catalogue, const PseudoDisc &drive)
{
    auto master = std::make_unique<TSV_DiscMaster>(std::make_unique<TSV_CDArchiver>(
        std::make_shared<TSV_ArchiveCatalogueAdapter>(std::shared_ptr<TSV_Catalogue>(std::shared_ptr<void>(), catalogue))));
    master->RecorderPath = drive.Path();
    // The QPointer turns null once the window deletes itself, which tests use to see that the burn
    // has ended.
    QPointer<TfrmSV_BurnProgress> window = new TfrmSV_BurnProgress(std::move(master), {});
    window->Start();
    // Waits up to 30 s for the writing state, so the run is busy when the test acts.
    EXPECT_TRUE(EventWait::Until([&] { return window->Master()->State() == TSV_DiscMaster::dmsWriting; }, 30000));
    return window;
}

} // namespace

TEST_F(TfrmSV_MainTest, ShowsOnShowInstanceAndClosesOnCloseRequest)
{
    const auto frmSV_Main = TfrmSV_MainCommon::Create<TfrmSV_Main>();
    // The window is created hidden but already in the maximized state.
    EXPECT_FALSE(frmSV_Main->isVisible());
    EXPECT_EQ(frmSV_Main->windowTitle(), QStringLiteral("Kivo Rizi"));
    EXPECT_EQ(frmSV_Main->minimumSize(), QSize(811, 725));
    EXPECT_TRUE(frmSV_Main->windowState() & Qt::WindowMaximized);

    // WM_SHOWINSTANCE shows the window and keeps it maximized. When minimized, it restores the
    // window as well.
    EXPECT_EQ(SendServing(WM_SHOWINSTANCE), TSendResult::Handled);
    EXPECT_TRUE(frmSV_Main->isVisible());
    EXPECT_FALSE(frmSV_Main->isMinimized());
    EXPECT_TRUE(frmSV_Main->windowState() & Qt::WindowMaximized);

    frmSV_Main->showMinimized();
    EXPECT_EQ(SendServing(WM_SHOWINSTANCE), TSendResult::Handled);
    EXPECT_FALSE(frmSV_Main->isMinimized());

    // The close request hides the window and sets CloseRequested.
    EXPECT_EQ(SendServing(WM_CLOSEREQUEST), TSendResult::Handled);
    EXPECT_FALSE(frmSV_Main->isVisible());
    EXPECT_TRUE(frmSV_Main->CloseRequested());
}

TEST_F(TfrmSV_MainTest, SecondWindowOfTheClassIsRefused)
{
    const auto frmSV_Main = TfrmSV_MainCommon::Create<TfrmSV_Main>();
    try {
        // While the first window lives, creating a second one throws.
        TfrmSV_MainCommon::Create<TfrmSV_Main>();
        FAIL() << "second window listens";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Another window of class TfrmSV_Main is already running"));
    }
}

TEST_F(TfrmSV_MainTest, FirstShowFreesTheSplashOrHidesItWithTheSkin)
{
    // Without the skin, the first show frees the splash. With the skin, it only hides the splash,
    // so the splash still exists.
    for (const bool skin : {false, true}) {
        SCOPED_TRACE(skin ? "skin" : "no skin");
        ResourcesGet()->SkinData.LoadFromBytes(ResourceBytesGet(QStringLiteral("SkinData")));
        ResourcesGet()->SkinData.ActiveSet(skin);
        SplashShow();
        const auto frmSV_Main = TfrmSV_MainCommon::Create<TfrmSV_Main>();
        EXPECT_TRUE(SplashExists());
        frmSV_Main->show();
        EXPECT_EQ(SplashExists(), skin);
        SplashFree();
        // The skin is switched off again so the next pass and later tests start without it.
        ResourcesGet()->SkinData.ActiveSet(false);
    }
}

TEST_F(TfrmSV_MainTest, CloseRequestWaitsUntilAnArchiveRunEnds)
{
    const auto frmSV_Main = TfrmSV_MainCommon::Create<TfrmSV_Main>();
    frmSV_Main->show();
    ArchiveFootage footage(3);
    auto catalogue = std::make_shared<GatedCatalogue>(footage.tree.root());
    // With the gate closed, the catalogue hands out one file and then holds, keeping the copy run
    // going.
    catalogue->open = false;
    auto archiver = std::make_unique<TSV_FolderArchiver>(catalogue);
    archiver->DestinationFolder = TestEnvironment::newFolder(QStringLiteral("archive"));
    QPointer<TfrmSV_CopyProgress> copy = new TfrmSV_CopyProgress(std::move(archiver), {});
    copy->Start();
    ASSERT_TRUE(EventWait::Until([&] { return catalogue->handedOut.load() == 1; }));

    // The request is answered but refused while the archive runs, so the window stays and
    // CloseRequested stays false.
    EXPECT_EQ(SendServing(WM_CLOSEREQUEST), TSendResult::Handled);
    EXPECT_TRUE(frmSV_Main->isVisible());
    EXPECT_FALSE(frmSV_Main->CloseRequested());

    // Opening the gate lets the copy finish and its window delete itself, after which the same
    // request closes the window.
    catalogue->open = true;
    ASSERT_TRUE(EventWait::Until([&] { return copy.isNull(); }));
    EXPECT_EQ(SendServing(WM_CLOSEREQUEST), TSendResult::Handled);
    EXPECT_FALSE(frmSV_Main->isVisible());
}

TEST_F(TfrmSV_MainTest, ExitDuringABurnAsksTheBurnsQuestion)
{
    const auto frmSV_Main = TfrmSV_MainCommon::Create<TfrmSV_Main>();
    frmSV_Main->show();
    // Enough footage on the paced pseudo disc keeps the burn writing while the test exits.
    ArchiveFootage footage(8, 150000);
    PseudoDisc drive(0, 2000);
    TSV_Catalogue catalogue(nullptr);
    catalogue.RootSet(footage.tree.root());
    const QPointer<TfrmSV_BurnProgress> burn = BurnStart(&catalogue, drive);

    // Answering No to the burn's question cancels the exit, and the burn keeps running.
    TScriptedPrompter prompter({mrNo});
    frmSV_Main->actExit->trigger();
    EXPECT_TRUE(frmSV_Main->isVisible());
    EXPECT_FALSE(burn.isNull());
    EXPECT_TRUE(ArchiveRunning());
    EXPECT_EQ(prompter.Last().message, ArchiveBurnCancelQuestion);

    // Answering Yes cancels the burn, frees its window and closes the main window.
    prompter.Answer(mrYes);
    frmSV_Main->actExit->trigger();
    EXPECT_FALSE(frmSV_Main->isVisible());
    EXPECT_TRUE(burn.isNull());
    EXPECT_FALSE(ArchiveRunning());
}

TEST_F(TfrmSV_MainTest, DestroyingTheWindowEndsARunningBurn)
{
    auto frmSV_Main = TfrmSV_MainCommon::Create<TfrmSV_Main>();
    ArchiveFootage footage(8, 150000);
    PseudoDisc drive(0, 2000);
    frmSV_Main->Catalogue()->RootSet(footage.tree.root());
    const QPointer<TfrmSV_BurnProgress> burn = BurnStart(frmSV_Main->Catalogue(), drive);
    // Destroying the main window while the burn runs frees the burn window and ends the archive
    // run.
    frmSV_Main.reset();
    EXPECT_TRUE(burn.isNull());
    EXPECT_FALSE(ArchiveRunning());
}
