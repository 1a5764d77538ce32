/*
 * Drives the main surveillance window through its public members, window messages and tray menu.
 * The base fixture registers the start-up items, points the footage and snapshot folders at
 * sandbox folders, and replaces the capture-stack check, the updater and the tray icon with hooks
 * the fixture controls. Derived fixtures add two test cameras with a free-space answer the fixture
 * sets, or a fake remote-access service whose opened pages are recorded. The window acts on
 * timers, worker answers and queued events, so most checks wait with EventWait or EventServing
 * rather than read state right after a call.
 */
#include "Source/Forms/Main/SV_Main.h"

#include "Source/Alerts/SV_Email.h"
#include "Source/Base/SV_Global.h"
#include "Source/Base/SV_RemoteAccessSettings.h"
#include "Source/Base/SV_ServiceURLs.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Controls/ExTrackBar.h"
#include "Source/Engine/SV_Camera.h"
#include "Source/Engine/SV_Cameras.h"
#include "Source/Engine/SV_Controller.h"
#include "Source/Engine/SV_IPCameras.h"
#include "Source/Engine/SV_LowDiskStop.h"
#include "Source/Engine/SV_SaveFailures.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Footage/SV_Purger.h"
#include "Source/Forms/Archive/SV_ArchiveDialog.h"
#include "Source/Forms/Archive/SV_ArchiveGuard.h"
#include "Source/Forms/Archive/SV_ArchiveSettings.h"
#include "Source/Forms/Archive/SV_BurnProgress.h"
#include "Source/Forms/Archive/SV_CopyProgress.h"
#include "Source/Forms/Cameras/SV_CameraThumbnails.h"
#include "Source/Forms/Dialogs/SV_CloseFrm.h"
#include "Source/Forms/Dialogs/SV_Directories.h"
#include "Source/Forms/Dialogs/SV_Splash.h"
#include "Source/Forms/Dialogs/SV_WarningNoFreeSpace.h"
#include "Source/Forms/Footage/SV_CameraLogs.h"
#include "Source/Forms/Footage/SV_SnapshotWindow.h"
#include "Source/Forms/Main/SV_Dashboard.h"
#include "Source/Forms/Main/SV_MainServer.h"
#include "Source/Forms/Main/SV_PurgePanel.h"
#include "Source/Forms/Main/SV_TrayIcon.h"
#include "Source/Forms/Settings/SV_SettingsFrm.h"
#include "Source/Forms/Shared/SV_BarButton.h"
#include "Source/Forms/Shared/SV_CloseSignals.h"
#include "tests/Components/DirectShow/DS_TestSupport.h"
#include "tests/Source/Engine/CameraTestSupport.h"
#include "tests/Source/Forms/ArchiveFixtures.h"
#include "tests/Source/Forms/ModalDialogDriver.h"
#include "tests/Source/Forms/TestVideoWindow.h"
#include "tests/Source/Media/JpegFixtures.h"
#include "tests/support/DiskAsks.h"
#include "tests/support/EventServing.h"
#include "tests/support/EventWait.h"
#include "tests/support/FakeRemoteAccessService.h"
#include "tests/support/FakeTrayIcon.h"
#include "tests/support/FootageReads.h"
#include "tests/support/FootageTree.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/SmtpSink.h"
#include "tests/support/TestChildProcess.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"
#include "xuLib/Common/InitializationsExt.h"
#include "xuLib/Common/ModulesExt.h"
#include "xuLib/Common/VariantsExt.h"
#include "xuLib/GUI/Common/BoundsStore.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QStatusBar>
#include <QTreeWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QUrlQuery>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <functional>
#include <memory>

#include <unistd.h>

using WindowMessages::TSendResult;

namespace {

// Sends a message to the window found by its class name and returns the send's result. The send
// runs inside CallServing, which keeps the event loop served, so the window's handler can run on
// this thread while the sender waits for its answer.
TSendResult SendServing(int message)
{
    return EventServing::CallServing(
        [=] { return WindowMessages::MessageSend(QStringLiteral("TfrmSV_Main"), message); });
}

// Runs the start-up items the window needs, with its footage root in the sandbox.
class TfrmSV_MainTest : public ::testing::Test
{
protected:
    // The order matters: the register calls queue their items before InitializationsProcess runs
    // them. The settings are written next, before any window exists, so every Create in a test
    // reads the sandbox folders. The hooks go in last and stay until TearDown resets them.
    void SetUp() override
    {
        BoundsStoreRegister();
        SV_ResourcesRegister();
        SV_SplashRegister();
        InitializationsProcess();
        // Each test gets a fresh footage root and a fresh snapshot folder, so no run reads footage
        // left by another. Tests that need a missing root delete or overwrite this key before they
        // create the window.
        TSV_Settings().WriteString(SV_Catalogue::Section, SV_Catalogue::Root,
                                   TestEnvironment::newFolder(QStringLiteral("footage")));
        TSV_Settings().WriteString(SV_Catalogue::Section, SV_Catalogue::Snapshots,
                                   TestEnvironment::newFolder(QStringLiteral("snapshots")));
        TSV_MainHooks &hooks = TSV_MainHooks::Get();
        // The hook reads the field each time the window calls it. A test that sets captureStack to
        // false before Create therefore takes the start-up path that has no controller.
        hooks.captureStackPresent = [this] { return captureStack; };
        // Records each updater run as a (force, silent) pair instead of running the updater. The
        // tests expect exactly one pair, {false, false}, a short time after creation.
        hooks.updaterRun = [this](bool force, bool silent) { updaterCalls.append({force, silent}); };
        // Builds the fake tray icon with the value trayAvailable has when the window asks for it,
        // and keeps a raw pointer in trayIcon. The window owns the icon through the returned
        // unique_ptr, so trayIcon is usable only while that window lives.
        hooks.trayIconMake = [this](QObject *) {
            auto tray = std::make_unique<TFakeTrayIcon>(trayAvailable);
            trayIcon = tray.get();
            return std::unique_ptr<ISV_TrayIcon>(std::move(tray));
        };
    }
    void TearDown() override
    {
        // Clears every hook before finalization. Many hooks capture this, and a later fixture must
        // not reach them.
        TSV_MainHooks::Reset();
        FinalizationsProcess();
    }

    // Both flags are read by the hooks when a window calls them, so a test changes them before
    // Create. trayAvailable false makes the fake report that there is no tray.
    bool captureStack = true;
    bool trayAvailable = true;
    // Set by the tray hook and null until the first Create. A test that creates a second window
    // gets the second window's icon here.
    TFakeTrayIcon *trayIcon = nullptr;
    QList<QPair<bool, bool>> updaterCalls;
};

// A disc archive of a few files written at a paced speed, running under its window.
QPointer<TfrmSV_BurnProgress> BurnStart(TSV_Catalogue *catalogue, const PseudoDisc &drive,
                                        TSV_ArchiveRunStateEvent onBurnState = {})
{
    // The catalogue is wrapped with the aliasing shared_ptr constructor and an empty owner, so the
    // adapter shares the pointer but never deletes it. The caller keeps ownership and must keep
    // the catalogue alive until the burn window is gone.
    auto master = std::make_unique<TSV_DiscMaster>(std::make_unique<TSV_CDArchiver>(
        std::make_shared<TSV_ArchiveCatalogueAdapter>(std::shared_ptr<TSV_Catalogue>(std::shared_ptr<void>(), catalogue))));
    master->RecorderPath = drive.Path();
    // Held in a QPointer so callers can see the burn window delete itself. Tests check
    // burn.isNull() after ending the run, closing the main window or destroying it.
    QPointer<TfrmSV_BurnProgress> window = new TfrmSV_BurnProgress(std::move(master), std::move(onBurnState));
    window->Start();
    // Waits up to 30 s until the master reports dmsWriting, so the caller acts while the disc is
    // being written rather than while the burn is still being prepared. On a timeout this only
    // records a failure, and the window is still returned.
    EXPECT_TRUE(EventWait::Until([&] { return window->Master()->State() == TSV_DiscMaster::dmsWriting; }, 30000));
    return window;
}

} // namespace

TEST_F(TfrmSV_MainTest, ShowsOnShowInstanceAndClosesOnCloseRequest)
{
    // Create gives a window that is not yet shown but is already in the maximised state, with its
    // fixed title and minimum size. WM_SHOWINSTANCE must then show it while keeping that state.
    const auto frmSV_Main = TfrmSV_MainCommon::Create<TfrmSV_Main>();
    EXPECT_FALSE(frmSV_Main->isVisible());
    EXPECT_EQ(frmSV_Main->windowTitle(), QStringLiteral("Kivo Rizi"));
    EXPECT_EQ(frmSV_Main->minimumSize(), QSize(811, 725));
    EXPECT_TRUE(frmSV_Main->windowState() & Qt::WindowMaximized);

    EXPECT_EQ(SendServing(WM_SHOWINSTANCE), TSendResult::Handled);
    EXPECT_TRUE(frmSV_Main->isVisible());
    EXPECT_FALSE(frmSV_Main->isMinimized());
    EXPECT_TRUE(frmSV_Main->windowState() & Qt::WindowMaximized);

    // A minimised window is brought back by the same message: it ends up visible and not
    // minimised.
    frmSV_Main->showMinimized();
    EXPECT_EQ(SendServing(WM_SHOWINSTANCE), TSendResult::Handled);
    EXPECT_FALSE(frmSV_Main->isMinimized());

    // A close request is handled by hiding the window and setting CloseRequested. The object
    // itself stays alive until the test's unique_ptr releases it.
    EXPECT_EQ(SendServing(WM_CLOSEREQUEST), TSendResult::Handled);
    EXPECT_FALSE(frmSV_Main->isVisible());
    EXPECT_TRUE(frmSV_Main->CloseRequested());
}

namespace {

// Whether the main window was maximised at any time while it lived.
class TMaximisedSeen : public QObject
{
public:
    // Filters events for the whole application for as long as this object lives. The destructor
    // removes the filter, so no later test is watched.
    TMaximisedSeen() { qApp->installEventFilter(this); }
    ~TMaximisedSeen() override { qApp->removeEventFilter(this); }
    bool seen = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Matches the main window by object name, so it works for any instance. The flag stays
        // true once any state change finds the window maximised. The filter returns false, so
        // every event still reaches the window.
        if (event->type() == QEvent::WindowStateChange && watched->objectName() == QLatin1String("frmSV_Main"))
            seen = seen || static_cast<QWidget *>(watched)->isMaximized();
        return false;
    }
};

} // namespace

TEST_F(TfrmSV_MainTest, TheNextStartRestoresTheStoredPlaceOrMaximisesKeepingIt)
{
    // The normal placement used in both rounds. Its numbers appear in the stored string: height
    // 750, left 100, top 120, width 1000.
    const QRect normal(100, 120, 1000, 750);
    for (const bool maximised : {false, true}) {
        SCOPED_TRACE(maximised ? "maximised" : "normal");
        {
            // The inner scope destroys the first window, and the bounds are stored then. The
            // settings read right after the block sees what that window wrote.
            const auto first = TfrmSV_MainCommon::Create<TfrmSV_Main>();
            // The window is shown and made normal before setGeometry, so the rectangle set is the
            // normal placement and not a maximised frame. showMaximized afterwards keeps that
            // normal rectangle behind the maximised state.
            first->show();
            first->showNormal();
            first->setGeometry(normal);
            if (maximised)
                first->showMaximized();
        }
        // Field 5 holds the stored state: 2 when the first window ended maximised and 0 when it
        // ended normal. The other fields carry the normal rectangle in both rounds.
        EXPECT_EQ(TSV_Settings().ReadString(SV_Bounds::Section, QStringLiteral("frmSV_Main"), QString()),
                  QStringLiteral("#frmSV_Main#0:750|1:100|2:120|3:1000|5:%1|#").arg(maximised ? 2 : 0));

        // A window manager keeps a state set before the window maps: a normal one is never maximised.
        const TMaximisedSeen maximisedSeen;
        // The second window starts from the stored entry. In the maximised round it must be
        // maximised when shown. In the normal round maximisedSeen must stay false, meaning it was
        // never maximised even briefly.
        const auto next = TfrmSV_MainCommon::Create<TfrmSV_Main>();
        next->show();
        EXPECT_EQ(bool(next->windowState() & Qt::WindowMaximized), maximised);
        EXPECT_EQ(maximisedSeen.seen, maximised);
        // showNormal brings back the stored normal rectangle. A window that started maximised
        // therefore still keeps the place it had before it was maximised.
        next->showNormal();
        EXPECT_EQ(next->geometry(), normal);
    }
}

TEST_F(TfrmSV_MainTest, MinimisedIntoTheTrayTheNextStartShowsTheWindowAsItWasShown)
{
    const QRect normal(100, 120, 1000, 750);
    // Field 5 after exit decides each case. Minimising into the tray keeps the state the window
    // was shown in, 0 or 2. Minimising to a task-bar button stores 1, whether the tray flag is off
    // or the tray is missing.
    const struct
    {
        const char *label;
        bool trayFlag;
        bool trayAvailable;
        bool maximised;
        // The state the next start restores: 0 normal, 1 minimised, 2 maximised.
        int stored;
    } cases[] = {
        {"into the tray from a normal window", true, true, false, 0},
        {"into the tray from a maximised window", true, true, true, 2},
        {"with a task-bar button", false, true, true, 1},
        {"with a task-bar button, as there is no tray", true, false, false, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        trayAvailable = c.trayAvailable;
        // Erasing the section makes each case start without a stored place. The stored string is
        // then written only by this case's exit.
        TSV_Settings().EraseSection(SV_Bounds::Section);
        {
            const auto first = TfrmSV_MainCommon::Create<TfrmSV_Main>();
            first->AppFlagSet(afSysTrayMinimize, c.trayFlag);
            first->show();
            first->showNormal();
            first->setGeometry(normal);
            if (c.maximised)
                first->showMaximized();
            // Emitting aboutToShow makes the window refresh the Show item's text as it would just
            // before the tray menu opens. The text says Hide while the window is on screen.
            emit first->pmnMain->aboutToShow();
            EXPECT_EQ(first->actShow->text(), "&Hide Kivo Rizi");
            first->showMinimized();
            // Going into the tray hides the window, while a task-bar minimise keeps it visible but
            // minimised. The wait ends when visibility is the opposite of intoTray. For stored 0,
            // for example, it waits until the window is hidden.
            const bool intoTray = c.stored != 1;
            ASSERT_TRUE(EventWait::Until([&] { return first->isVisible() != intoTray; }));
            emit first->pmnMain->aboutToShow();
            EXPECT_EQ(first->actShow->text(), "&Open Kivo Rizi") << "nothing is on the screen";
            // Leaving through Exit, not destruction alone, means the stored state comes from the
            // exit path. In the tray cases that happens while the window is hidden.
            first->actExit->trigger();
        }
        EXPECT_EQ(TSV_Settings().ReadString(SV_Bounds::Section, QStringLiteral("frmSV_Main"), QString()).toStdString(),
                  QStringLiteral("#frmSV_Main#0:750|1:100|2:120|3:1000|5:%1|#").arg(c.stored).toStdString());

        const auto next = TfrmSV_MainCommon::Create<TfrmSV_Main>();
        next->show();
        // Restoring a minimised state can land through the event loop after show, so the test
        // waits before checking both states.
        ASSERT_TRUE(EventWait::Until([&] { return next->isMinimized() == (c.stored == 1); }));
        EXPECT_EQ(next->isMinimized(), c.stored == 1);
        EXPECT_EQ(next->isMaximized(), c.stored == 2);
        // The tray's item follows the screen: Open brings back a window that started minimised.
        emit next->pmnMain->aboutToShow();
        // Open appears only for the case that restarts minimised. Triggering it must leave the
        // window visible and not minimised. In the other cases the item is Hide, so triggering it
        // takes the window off the screen and the check expects false.
        EXPECT_EQ(next->actShow->text(), c.stored == 1 ? "&Open Kivo Rizi" : "&Hide Kivo Rizi");
        next->actShow->trigger();
        EXPECT_EQ(next->isVisible() && !next->isMinimized(), c.stored == 1);
    }
}

namespace {

// As a window manager may while it minimises a window: the window system drops the window's
// states, and the window takes that as the window system's word.
void WindowStatesDropped(QWidget *form)
{
    // A native window exists only after the widget has been shown, so callers show the form first.
    QWindow *window = form->windowHandle();
    ASSERT_NE(window, nullptr);
    const Qt::WindowStates old = window->windowStates();
    // The states are set on the QWindow, and the change event carries the old states as a platform
    // report would. The widget therefore sees its states dropped without having asked for it.
    window->setWindowStates(Qt::WindowNoState);
    QWindowStateChangeEvent changed(old);
    QCoreApplication::sendEvent(window, &changed);
}

} // namespace

TEST_F(TfrmSV_MainTest, IntoTheTrayTheWindowKeepsTheStateItWasShownInWhateverTheWindowSystemDoesMeanwhile)
{
    const QRect normal(100, 120, 1000, 750);
    for (const bool maximised : {false, true}) {
        SCOPED_TRACE(maximised ? "maximised" : "normal");
        // Each round clears the stored bounds so the value read after exit comes from that round
        // alone.
        TSV_Settings().EraseSection(SV_Bounds::Section);
        {
            const auto form = TfrmSV_MainCommon::Create<TfrmSV_Main>();
            form->AppFlagSet(afSysTrayMinimize, true);
            form->show();
            form->showNormal();
            form->setGeometry(normal);
            if (maximised)
                form->showMaximized();
            // Into the tray twice: back by the tray's Open in between, and ended there at last.
            for (int round = 0; round < 2; ++round) {
                form->showMinimized();
                // The dropped states arrive right after the minimise request. The window must
                // still go into the tray rather than treat itself as a normal window again.
                WindowStatesDropped(form.get());
                ASSERT_TRUE(EventWait::Until([&] { return !form->isVisible(); }));
                emit form->pmnMain->aboutToShow();
                EXPECT_EQ(form->actShow->text(), "&Open Kivo Rizi");
                if (round == 0) {
                    // Only the first round comes back, through Open. It must return unminimised
                    // and in the maximised or normal state it was shown in, even though the
                    // platform dropped that state.
                    form->actShow->trigger();
                    ASSERT_TRUE(form->isVisible());
                    EXPECT_FALSE(form->isMinimized());
                    EXPECT_EQ(form->isMaximized(), maximised) << "back from the tray as it was shown";
                }
            }
            form->actExit->trigger();
        }
        // The stored state; the offscreen window system moves a window whose states it drops.
        const QString stored = TSV_Settings().ReadString(SV_Bounds::Section, QStringLiteral("frmSV_Main"), QString());
        // Only the tail with the state is compared, because the geometry may have moved. The
        // expected state is 2 after the maximised round and 0 after the normal one.
        EXPECT_TRUE(stored.endsWith(QStringLiteral("|5:%1|#").arg(maximised ? 2 : 0))) << stored.toStdString();
    }
}

TEST_F(TfrmSV_MainTest, SecondWindowOfTheClassIsRefused)
{
    // The first window stays alive for the whole test, so it still holds the class when the second
    // Create runs. That Create must throw, and reaching FAIL means it did not.
    const auto frmSV_Main = TfrmSV_MainCommon::Create<TfrmSV_Main>();
    try {
        TfrmSV_MainCommon::Create<TfrmSV_Main>();
        FAIL() << "second window listens";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Another window of class TfrmSV_Main is already running"));
    }
}

TEST_F(TfrmSV_MainTest, FirstShowFreesTheSplashOrHidesItWithTheSkin)
{
    for (const bool skin : {false, true}) {
        SCOPED_TRACE(skin ? "skin" : "no skin");
        // The skin data is loaded from the program's resources in both rounds. Only ActiveSet
        // differs between them.
        ResourcesGet()->SkinData.LoadFromBytes(ResourceBytesGet(QStringLiteral("SkinData")));
        ResourcesGet()->SkinData.ActiveSet(skin);
        // The splash is shown before the window exists, and creating the window must leave it in
        // place. The first show frees the splash without a skin and leaves it existing with the
        // skin.
        SplashShow();
        const auto frmSV_Main = TfrmSV_MainCommon::Create<TfrmSV_Main>();
        EXPECT_TRUE(SplashExists());
        frmSV_Main->show();
        EXPECT_EQ(SplashExists(), skin);
        // Both rounds end by freeing the splash and turning the skin off, so the next round and
        // later tests start without either.
        SplashFree();
        ResourcesGet()->SkinData.ActiveSet(false);
    }
}

TEST_F(TfrmSV_MainTest, CloseRequestWaitsUntilAnArchiveRunEnds)
{
    const auto frmSV_Main = TfrmSV_MainCommon::Create<TfrmSV_Main>();
    frmSV_Main->show();
    // Three files, with a gated catalogue whose gate is closed. The copy stops after handing out
    // its first file and waits there, so the archive is known to be running.
    ArchiveFootage footage(3);
    auto catalogue = std::make_shared<GatedCatalogue>(footage.tree.root());
    catalogue->open = false;
    auto archiver = std::make_unique<TSV_FolderArchiver>(catalogue);
    archiver->DestinationFolder = TestEnvironment::newFolder(QStringLiteral("archive"));
    // The copy window is tracked by a QPointer because it deletes itself when the copy ends. The
    // later wait for isNull relies on that.
    QPointer<TfrmSV_CopyProgress> copy = new TfrmSV_CopyProgress(std::move(archiver), {});
    copy->Start();
    ASSERT_TRUE(EventWait::Until([&] { return catalogue->handedOut.load() == 1; }));

    // A close request during an archive run is still handled, but the window stays visible and
    // CloseRequested stays false.
    EXPECT_EQ(SendServing(WM_CLOSEREQUEST), TSendResult::Handled);
    EXPECT_TRUE(frmSV_Main->isVisible());
    EXPECT_FALSE(frmSV_Main->CloseRequested());

    // Opening the gate lets the copy finish and its window delete itself. Only after that does the
    // same request hide the window.
    catalogue->open = true;
    ASSERT_TRUE(EventWait::Until([&] { return copy.isNull(); }));
    EXPECT_EQ(SendServing(WM_CLOSEREQUEST), TSendResult::Handled);
    EXPECT_FALSE(frmSV_Main->isVisible());
}

TEST_F(TfrmSV_MainTest, ExitDuringABurnAsksTheBurnsQuestion)
{
    const auto frmSV_Main = TfrmSV_MainCommon::Create<TfrmSV_Main>();
    frmSV_Main->show();
    ArchiveFootage footage(8, 150000);
    PseudoDisc drive(0, 2000);
    // The catalogue lives on this stack frame and is only borrowed by BurnStart. It must outlive
    // the burn, which ends before the test returns.
    TSV_Catalogue catalogue(nullptr);
    catalogue.RootSet(footage.tree.root());
    const QPointer<TfrmSV_BurnProgress> burn = BurnStart(&catalogue, drive);

    // The prompter answers No to the first question. Exit then keeps the window, the burn window
    // and the archive run, and the question asked is the burn's cancel question.
    TScriptedPrompter prompter({mrNo});
    frmSV_Main->actExit->trigger();
    EXPECT_TRUE(frmSV_Main->isVisible());
    EXPECT_FALSE(burn.isNull());
    EXPECT_TRUE(ArchiveRunning());
    EXPECT_EQ(prompter.Last().message, ArchiveBurnCancelQuestion);

    // With Yes, the same Exit ends the burn. By the time trigger returns, the burn window is gone,
    // no archive runs and the main window is hidden.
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
    // The burn reads through the window's own catalogue. Destroying the window must therefore end
    // the burn before that catalogue goes away.
    frmSV_Main->Catalogue()->RootSet(footage.tree.root());
    const QPointer<TfrmSV_BurnProgress> burn = BurnStart(frmSV_Main->Catalogue(), drive);
    // The checks run right after reset without waiting, so ending the burn and deleting its window
    // happen inside the window's destruction.
    frmSV_Main.reset();
    EXPECT_TRUE(burn.isNull());
    EXPECT_FALSE(ArchiveRunning());
}

TEST_F(TfrmSV_MainTest, ArchiveIsOffWhileABurnOrACopyRuns)
{
    // Records Archive's enabled state twice over: once when the dialog is ready for OK, and once
    // for each changed signal of the action. The expected list is true, false, true.
    QList<bool> archiveEnabled;
    const auto frmSV_Main = TfrmSV_MainCommon::Create<TfrmSV_Main>();
    frmSV_Main->show();
    EXPECT_TRUE(frmSV_Main->actArchive->isEnabled());
    ArchiveFootage footage(8, 150000);
    PseudoDisc drive(0, 2000);
    frmSV_Main->Catalogue()->RootSet(footage.tree.root());
    TfrmSV_Main *form = frmSV_Main.get();
    // The burn state callback forwards to the window's BurnStateChanged. That is what turns
    // Archive and its menu button off while the disc is written.
    const QPointer<TfrmSV_BurnProgress> burn = BurnStart(
        frmSV_Main->Catalogue(), drive, [form](QWidget *window, bool burning) { form->BurnStateChanged(window, burning); });
    EXPECT_FALSE(frmSV_Main->actArchive->isEnabled());
    EXPECT_FALSE(frmSV_Main->bbArchive->isEnabled());
    // ArchiveRunEnd ends the burn at once. The burn window is already null and Archive is enabled
    // again when it returns.
    ArchiveRunEnd();
    EXPECT_TRUE(burn.isNull());
    EXPECT_TRUE(frmSV_Main->actArchive->isEnabled());

    // The command runs the dialog over the window's catalogue; its folder copy turns Archive off
    // until it ends.
    TSV_ArchiveSettings settings;
    // These settings are saved where the window reads them, so the dialog opens with this
    // destination folder. The final check reads that folder back as a tree of the footage's files.
    settings.DestFolder = TestEnvironment::newFolder(QStringLiteral("archive"));
    settings.DestType = 0;
    settings.WithPlayer = false;
    settings.Save(*frmSV_Main->Settings());
    // The dialog cannot take OK while it is still estimating, so a timer polls every 10 ms. Once
    // estimation is done it records Archive's state, which is still true, and clicks OK to start
    // the copy.
    TModalDialogDriver ok({[&](QWidget *dialog) {
        auto *archive = qobject_cast<TfrmSV_ArchiveDialog *>(dialog);
        ASSERT_NE(archive, nullptr);
        auto *poll = new QTimer(archive);
        QObject::connect(poll, &QTimer::timeout, archive, [archive, poll, &archiveEnabled, form] {
            if (archive->Estimating())
                return;
            poll->stop();
            archiveEnabled.append(form->actArchive->isEnabled());
            archive->btnOk->click();
        });
        poll->start(10);
    }});
    // Each change of the action appends its enabled state. The copy starting turns it off and the
    // copy ending turns it on, giving the false and then the true of the expected list.
    const QMetaObject::Connection watch = QObject::connect(frmSV_Main->actArchive, &QAction::changed, [&] {
        archiveEnabled.append(form->actArchive->isEnabled());
    });
    frmSV_Main->actArchive->trigger();
    ASSERT_TRUE(EventWait::Until([&] { return !ArchiveRunning(); }));
    QObject::disconnect(watch);
    EXPECT_EQ(archiveEnabled, (QList<bool>{true, false, true}));
    // The destination must hold exactly the footage's files, so the copy that disabled Archive is
    // the one that ran.
    EXPECT_EQ(DiscImageReader::Tree(settings.DestFolder), footage.files);
}

TEST_F(TfrmSV_MainTest, SettingsShowTheControllersTabsAndOkStoresTheFlags)
{
    const auto frmSV_Main = TfrmSV_MainCommon::Create<TfrmSV_Main>();
    ASSERT_TRUE(frmSV_Main->actSettings->isEnabled());
    // The flag starts on so that unchecking it in the dialog is a real change. The dialog must
    // also show the motion-alert tab and the server tab, which depend on the controller.
    frmSV_Main->AppFlagSet(afConfirmExit, true);
    TModalDialogDriver driver({[](QWidget *dialog) {
        auto *settings = qobject_cast<TfrmSV_SettingsFrm *>(dialog);
        ASSERT_NE(settings, nullptr);
        EXPECT_TRUE(settings->pcMain->isTabVisible(settings->pcMain->indexOf(settings->tsMotionAlert)));
        EXPECT_TRUE(settings->pcMain->isTabVisible(stServer));
        settings->chbConfirmExit->setChecked(false);
        settings->btnOk->click();
    }});
    frmSV_Main->actSettings->trigger();
    EXPECT_FALSE(frmSV_Main->AppFlagGet(afConfirmExit));
    // The value is read back from the settings store. The default passed applies only when the key
    // is absent, so a zero bit shows that OK wrote the flags.
    EXPECT_EQ(TSV_Settings().ReadInteger(QStringLiteral("General"), QStringLiteral("AppFlags"), 3) & afConfirmExit, 0);
}

TEST_F(TfrmSV_MainTest, WithoutControllerSettingsDoNothing)
{
    // Without the capture stack, Create opens a warning dialog, so the driver that closes it is
    // set up before Create. The settings command is then off, and SettingsEdit returns false.
    captureStack = false;
    TModalDialogDriver driver({[](QWidget *dialog) { dialog->close(); }});
    const auto frmSV_Main = TfrmSV_MainCommon::Create<TfrmSV_Main>();
    EXPECT_FALSE(frmSV_Main->actSettings->isEnabled());
    EXPECT_FALSE(frmSV_Main->SettingsEdit());
}

TEST_F(TfrmSV_MainTest, NoUpdatesFoundIsAnsweredBeforeItsBoxShows)
{
    const auto frmSV_Main = TfrmSV_MainCommon::Create<TfrmSV_Main>();
    // Atomic because it is written inside the serving call and read by the prompter's wait while
    // the box is showing.
    std::atomic<bool> answered{false};
    bool shownAfterTheAnswer = false;
    TScriptedPrompter prompter({mrOk});
    // The sender waits for the answer: a box opened inside the handler would keep it waiting.
    prompter.WhileShownSet([&](const TPrompt &) {
        shownAfterTheAnswer = EventWait::Until([&] { return answered.load(); }, 3000);
    });
    EXPECT_EQ(EventServing::CallServing([&] {
                  const TSendResult result = WindowMessages::MessageSend(QStringLiteral("TfrmSV_Main"), WM_NOUPDATESFOUND);
                  answered = true;
                  return result;
              }),
              TSendResult::Handled);
    EXPECT_TRUE(frmSV_Main->isVisible());
    // The box appears only after the send has returned, so the test waits for the first prompt
    // before checking it.
    ASSERT_TRUE(EventWait::Until([&] { return !prompter.Prompts().isEmpty(); }));
    EXPECT_TRUE(shownAfterTheAnswer);
    EXPECT_EQ(prompter.Last().message, "No updates found");
    EXPECT_EQ(prompter.Last().type, mtInformation);
}

// The first instance, as a helper process: its window hidden on the logs page.
TEST_F(TfrmSV_MainTest, DISABLED_FirstInstance)
{
    // Runs only when a parent test starts it as a helper process and hands it the parent's
    // settings and message folder. Run directly, it is skipped.
    if (!TestChild::AdoptParentSettings() || !TestChild::AdoptParentMessageFolder())
        GTEST_SKIP() << "runs only as a helper process";
    std::unique_ptr<TfrmSV_Main> frmSV_Main;
    // Serves requests from the parent. "start" creates the window, shows it, turns to the logs
    // page and hides it again, then replies "hidden". Any other request is answered with the
    // visibility and the current page's object name, separated by a tab.
    TestChild::ServeEvents([&](const QStringList &words) {
        if (words.value(0) == QLatin1String("start")) {
            frmSV_Main = TfrmSV_MainCommon::Create<TfrmSV_Main>();
            frmSV_Main->show();
            frmSV_Main->pcMain->setCurrentWidget(frmSV_Main->tsMain_CameraLogs);
            frmSV_Main->WindowShow(false);
            return QStringLiteral("hidden");
        }
        return QStringLiteral("%1\t%2").arg(frmSV_Main->isVisible() ? "shown" : "hidden",
                                            frmSV_Main->pcMain->currentWidget()->objectName());
    });
}

TEST_F(TfrmSV_MainTest, ASecondKivoShowsTheHiddenFirstOnItsPageAndEnds)
{
    // Starts the disabled helper test by its full name in a child process, which becomes the first
    // instance with a hidden window.
    TestChildProcess first(QStringLiteral("TfrmSV_MainTest.DISABLED_FirstInstance"));
    ASSERT_EQ(first.Request({QStringLiteral("start")}), "hidden");
    // The program itself is started as a second instance. It must find the first instance, have it
    // show its window, and exit normally with code 0 within 60 s.
    QProcess second;
    second.setProgram(QStringLiteral(KIVO_PROGRAM_FILE));
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start();
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    // The first window is shown again on the logs page it was hidden on, and the helper then
    // finishes with exit code 0.
    EXPECT_EQ(first.Request({QStringLiteral("state")}), "shown\ttsMain_CameraLogs");
    EXPECT_EQ(first.Finish(), 0);
}

namespace {

// The main menu's titles in toolbar order, with their accelerator marks kept.
QStringList MenuTitles(TfrmSV_Main &form)
{
    QStringList titles;
    for (QAction *action : form.tbMainMenu->actions())
        titles.append(action->text());
    return titles;
}

// Object names of the actions, with "-" for each separator. One list comparison then checks both
// the order and where the separators fall.
QStringList ItemNames(const QList<QAction *> &actions)
{
    QStringList names;
    for (const QAction *action : actions)
        names.append(action->isSeparator() ? QStringLiteral("-") : action->objectName());
    return names;
}

} // namespace

TEST_F(TfrmSV_MainTest, MenusInOrderWithTheDefaultToolbarAndNoPreviewCommand)
{
    const auto frmSV_Main = TfrmSV_MainCommon::Create<TfrmSV_Main>();
    EXPECT_EQ(MenuTitles(*frmSV_Main),
              (QStringList{"&File", "&Options", "&Camera", "Se&rver", "&View", "&Help"}));
    EXPECT_EQ(ItemNames(frmSV_Main->bsiFile->actions()), (QStringList{"bbArchive", "bbPurgeNow", "-", "bbExit"}));
    EXPECT_EQ(ItemNames(frmSV_Main->bsiCamera->actions()),
              (QStringList{"bbRefresh", "bbIPCameraAdd", "-", "bbStartAll", "bbStopAll", "-", "bbStartStop",
                           "bbSnapshot", "bbTimeTable", "-", "bbMotion", "bbEmailAlert", "bbPreview", "bbInfo", "-",
                           "bbAdjustments", "bbConfigure"}));
    EXPECT_EQ(ItemNames(frmSV_Main->bsiView->actions()), QStringList{"bbFullScreen"});
    EXPECT_EQ(ItemNames(frmSV_Main->tbMainToolbar->actions()),
              (QStringList{"bbStartAll", "bbStopAll", "bbArchive", "bbSettings", "bbGallery", "bbFullScreen"}));
    // The preview command is neither visible as an action nor as its menu button, although
    // bbPreview still has its place in the Camera menu's order.
    EXPECT_FALSE(frmSV_Main->actPreview->isVisible());
    EXPECT_FALSE(frmSV_Main->bbPreview->isVisible());
    EXPECT_EQ(frmSV_Main->bbRefresh->shortcut(), QKeySequence(Qt::Key_F5));
}

TEST_F(TfrmSV_MainTest, F5RefreshesTheCamerasOnceWhereverTheFocusIs)
{
    const auto frmSV_Main = TfrmSV_MainCommon::Create<TfrmSV_Main>();
    frmSV_Main->show();
    frmSV_Main->activateWindow();
    // Shortcuts act only in the active window, so the test waits until this window is active
    // before pressing any key.
    ASSERT_TRUE(EventWait::Until([&] { return QApplication::activeWindow() == frmSV_Main.get(); }));
    // Both the window's refresh action and the camera list's own menu item are spied on. Each F5
    // must trigger exactly one of them, so their sum grows by one per press: 1, then 2, then 3.
    QSignalSpy windowRefresh(frmSV_Main->bbRefresh, &QAction::triggered);
    QSignalSpy listRefresh(frmSV_Main->frSV_CameraThumbnails->miRefresh, &QAction::triggered);
    const struct
    {
        const char *place;
        QWidget *page;
        QWidget *focus;
    } places[] = {
        {"camera list", frmSV_Main->tsMain_PreviewCapture, frmSV_Main->frSV_CameraThumbnails->tvCamerasList},
        {"page tabs", frmSV_Main->tsMain_PreviewCapture, frmSV_Main->pcMain->tabBar()},
        {"footage browser", frmSV_Main->tsMain_CameraLogs, frmSV_Main->frSV_CameraLogs->trbMinuteSelector},
    };
    int refreshes = 0;
    for (const auto &p : places) {
        SCOPED_TRACE(p.place);
        // The page is chosen before the focus is set, so the focus widget is on the visible page
        // and can really take the focus.
        frmSV_Main->pcMain->setCurrentWidget(p.page);
        p.focus->setFocus();
        ASSERT_TRUE(EventWait::Until([&] { return p.focus->hasFocus(); }));
        QTest::keyClick(p.focus, Qt::Key_F5);
        EXPECT_EQ(windowRefresh.count() + listRefresh.count(), ++refreshes);
    }
    // The camera list's item shows F5 as its key, although it answers a press at most once
    // together with the window's action.
    EXPECT_EQ(frmSV_Main->frSV_CameraThumbnails->miRefresh->text(), QStringLiteral("Re&fresh\tF5"));
}

TEST_F(TfrmSV_MainTest, NoCameraLeavesTheTrayEmptyAndTheCameraCommandsOff)
{
    const auto frmSV_Main = TfrmSV_MainCommon::Create<TfrmSV_Main>();
    // The tray icon is made during Create, so it exists without the window being shown.
    ASSERT_NE(trayIcon, nullptr);
    EXPECT_TRUE(frmSV_Main->ControllerAssigned());
    // With a controller but no cameras, the tray shows image 0, its tip counts 0 of 0, and its
    // menu is the window's pmnMain.
    EXPECT_EQ(trayIcon->image, 0);
    EXPECT_EQ(trayIcon->tip, "Kivo Rizi (Currently capturing 0 of 0 cameras)");
    EXPECT_EQ(trayIcon->menu, frmSV_Main->pmnMain);
    // The Cameras submenu holds a single disabled "(Empty)" item when there is no camera. The
    // start, stop and record commands are off as well.
    QMenu *cameras = frmSV_Main->miCameras->menu();
    EXPECT_EQ(frmSV_Main->miCameras->text(), "&Cameras Control");
    ASSERT_EQ(cameras->actions().size(), 1);
    EXPECT_EQ(cameras->actions().first()->text(), "(Empty)");
    EXPECT_FALSE(cameras->actions().first()->isEnabled());
    EXPECT_FALSE(frmSV_Main->bbStartAll->isEnabled());
    EXPECT_FALSE(frmSV_Main->bbStopAll->isEnabled());
    EXPECT_FALSE(frmSV_Main->actRecStart->isEnabled());
}

TEST_F(TfrmSV_MainTest, FailingCaptureStackWarnsAndRunsWithoutController)
{
    captureStack = false;
    // The capture-stack warning opens during Create, so this driver is set up before Create and
    // checks the dialog's object name.
    TModalDialogDriver driver({[](QWidget *dialog) {
        EXPECT_EQ(dialog->objectName(), "frmSV_DXWarningDialog");
        dialog->close();
    }});
    const auto frmSV_Main = TfrmSV_MainCommon::Create<TfrmSV_Main>();
    EXPECT_FALSE(frmSV_Main->ControllerAssigned());
    EXPECT_EQ(trayIcon->tip, "");
    try {
        // ControllerGet throws without a controller, and reaching FAIL means it did not.
        frmSV_Main->ControllerGet();
        FAIL() << "a controller without the capture stack";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), "Controller is not assigned");
    }
    // Starting all cameras without a controller does nothing: no camera is counted as started and
    // Start All stays off.
    frmSV_Main->AllCamerasActiveSet(true, true);
    EXPECT_EQ(frmSV_Main->StartedCameraCount(), 0);
    EXPECT_FALSE(frmSV_Main->bbStartAll->isEnabled());
}

TEST_F(TfrmSV_MainTest, UpdaterRunsOnceASecondAfterCreation)
{
    const auto frmSV_Main = TfrmSV_MainCommon::Create<TfrmSV_Main>();
    // The updater never runs inside Create. It runs later from the event loop, and after waiting a
    // further 1.5 s there must still be exactly one run with force and silent both false.
    EXPECT_TRUE(updaterCalls.isEmpty());
    EXPECT_TRUE(EventWait::Until([&] { return !updaterCalls.isEmpty(); }));
    EventWait::For(1500);
    EXPECT_EQ(updaterCalls, (QList<QPair<bool, bool>>{{false, false}}));
}

TEST_F(TfrmSV_MainTest, TrayLeftClickShowsTheWindowAndThePopupNamesTheShowCommand)
{
    const auto frmSV_Main = TfrmSV_MainCommon::Create<TfrmSV_Main>();
    // The logs page is chosen before the window is hidden. That makes it possible to check that
    // the tray's show brings the window back on the same page.
    frmSV_Main->pcMain->setCurrentWidget(frmSV_Main->tsMain_CameraLogs);
    frmSV_Main->WindowShow(false);
    emit frmSV_Main->pmnMain->aboutToShow();
    EXPECT_EQ(frmSV_Main->actShow->text(), "&Open Kivo Rizi");
    // A left click on the fake tray icon shows the window. After that the tray item's text
    // switches from Open to Hide.
    trayIcon->Click(ISV_TrayIcon::TClick::Left);
    EXPECT_TRUE(frmSV_Main->isVisible());
    EXPECT_EQ(frmSV_Main->pcMain->currentWidget(), frmSV_Main->tsMain_CameraLogs);
    emit frmSV_Main->pmnMain->aboutToShow();
    EXPECT_EQ(frmSV_Main->actShow->text(), "&Hide Kivo Rizi");
    // The logs page hides the camera commands and menu.
    EXPECT_FALSE(frmSV_Main->bsiCamera->menuAction()->isVisible());
    frmSV_Main->pcMain->setCurrentWidget(frmSV_Main->tsMain_PreviewCapture);
    // Going back to the preview page makes the Camera menu visible again.
    EXPECT_TRUE(frmSV_Main->bsiCamera->menuAction()->isVisible());
}

TEST_F(TfrmSV_MainTest, CloseQueryAsksByTheConfirmFlagAndStoresIt)
{
    struct TCase
    {
        bool confirmExit;
        // What the dialog does: none (not expected), OK, Cancel, OK with "don't show again".
        enum { None, Ok, Cancel, OkNoMore } answer;
        bool closes;
        bool storedFlag;
    };
    // Confirm on with OK closes and keeps the flag. Cancel keeps the window open and the flag. OK
    // with the box checked closes and clears the flag. With confirmation off no dialog comes, the
    // window closes and the flag stays off.
    const TCase cases[] = {{true, TCase::Ok, true, true},
                           {true, TCase::Cancel, false, true},
                           {true, TCase::OkNoMore, true, false},
                           {false, TCase::None, true, false}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(int(c.answer));
        const auto frmSV_Main = TfrmSV_MainCommon::Create<TfrmSV_Main>();
        frmSV_Main->AppFlagSet(afConfirmExit, c.confirmExit);
        frmSV_Main->show();
        // A case without a step adds nothing to the driver. That case expects close to go through
        // without asking.
        TModalDialogDriver driver;
        if (c.answer != TCase::None) {
            driver.Then([&](QWidget *dialog) {
                auto *form = qobject_cast<TfrmSV_CloseFrm *>(dialog);
                ASSERT_NE(form, nullptr);
                // Checking the box before OK is what clears the flag. The window reads the box
                // when the dialog ends.
                if (c.answer == TCase::OkNoMore)
                    form->cbMessageShow->setChecked(true);
                (c.answer == TCase::Cancel ? form->btnCancel : form->btnOk)->click();
            });
        }
        // close() runs the window's close query, and the modal dialog is answered inside it. The
        // visibility and the flag can therefore be checked right after close returns.
        frmSV_Main->close();
        EXPECT_EQ(frmSV_Main->isVisible(), !c.closes);
        EXPECT_EQ(frmSV_Main->AppFlagGet(afConfirmExit), c.storedFlag);
    }
}

TEST_F(TfrmSV_MainTest, LogsPageGetsTheCatalogueOnFirstShow)
{
    const auto frmSV_Main = TfrmSV_MainCommon::Create<TfrmSV_Main>();
    frmSV_Main->show();
    // The thumbnails frame sits on the preview page. The logs frame gets its catalogue only when
    // its page is shown for the first time, not at creation.
    EXPECT_EQ(frmSV_Main->frSV_CameraThumbnails->parentWidget(), frmSV_Main->tsMain_PreviewCapture);
    EXPECT_FALSE(frmSV_Main->frSV_CameraLogs->CatalogueAssigned());
    frmSV_Main->pcMain->setCurrentWidget(frmSV_Main->tsMain_CameraLogs);
    EXPECT_TRUE(frmSV_Main->frSV_CameraLogs->CatalogueAssigned());
}

// Missing footage folders are asked for before anything else asks about them: on the first run the
// root is only the default folder beside the program, which nobody chose, and a stored root may be
// gone. No free space is asked of it before the user chose the folders (here the user cancels), so
// the log warns of nothing.
TEST_F(TfrmSV_MainTest, MissingFootageFoldersAreAskedForAndCancelLeavesTheWindowUnshown)
{
    for (const bool firstRun : {true, false}) {
        SCOPED_TRACE(firstRun);
        // A log capture per round, so the count of "cannot be queried" covers only that round.
        ProgramLog log;
        // Deleting the key makes the root fall back to the default folder, which must not exist
        // here. The other round stores a path inside a folder that is never created.
        if (firstRun)
            TSV_Settings().DeleteKey(SV_Catalogue::Section, SV_Catalogue::Root);
        else
            TSV_Settings().WriteString(SV_Catalogue::Section, SV_Catalogue::Root,
                                       TestEnvironment::newFolder(QStringLiteral("gone")) + QStringLiteral("/footage"));
        ASSERT_FALSE(firstRun && QDir(TSV_Catalogue::RootDefaultGet()).exists());
        TModalDialogDriver driver({[](QWidget *dialog) {
            auto *directories = qobject_cast<TfrmSV_Directories *>(dialog);
            ASSERT_NE(directories, nullptr);
            directories->btnCancel->click();
        }});
        const auto frmSV_Main = TfrmSV_MainCommon::Create<TfrmSV_Main>();
        // The cancel is served from the event loop after Create has returned. The loop is served
        // until the window reports that the start was cancelled, and the window was never shown.
        EXPECT_TRUE(EventServing::ServeUntil([&] { return frmSV_Main->StartCancelled(); }));
        EXPECT_FALSE(frmSV_Main->isVisible());
        const TSV_FreeSpaceQuery &query = TSV_Purger::Of(*frmSV_Main->Catalogue())->FreeSpace();
        // The test waits until no free-space query is under way (a negative sinceMs) before
        // checking that no answer is known, so a query still running cannot be missed.
        EXPECT_TRUE(EventServing::ServeUntil([&] { return query.UnderWay().sinceMs < 0; }));
        EXPECT_FALSE(query.Latest().Known()) << query.Latest().folder.toStdString();
        EXPECT_EQ(log.Text().count(QStringLiteral("cannot be queried")), 0) << log.Text().toStdString();
    }
}

// The start asks the disk for the footage folders on a worker: a disk that holds the question
// leaves the window to start and says so in the status bar, and the answer that the folders are
// missing brings the question for them.
TEST_F(TfrmSV_MainTest, AStartOnADiskThatHoldsTheFolderCheckGoesOnAndAsksWithTheAnswer)
{
    // The stored root lies inside a folder that is never created, so the folder check must come
    // back missing.
    const QString root = TestEnvironment::newFolder(QStringLiteral("gone")) + QStringLiteral("/footage");
    TSV_Settings().WriteString(SV_Catalogue::Section, SV_Catalogue::Root, root);
    // The held runner keeps each disk question unanswered until AnswerAll. Create therefore
    // returns before the check has an answer.
    FootageReads::Held held;
    const ScopedDiskAsks seams(held.Runner(), 0);
    TModalDialogDriver driver({[](QWidget *dialog) {
        auto *directories = qobject_cast<TfrmSV_Directories *>(dialog);
        ASSERT_NE(directories, nullptr);
        directories->btnCancel->click();
    }});
    const auto frmSV_Main = TfrmSV_MainCommon::Create<TfrmSV_Main>();
    // The start is not cancelled and the only question asked so far is the root. The directories
    // dialog has not opened yet, as the driver still has its one action left.
    EXPECT_FALSE(frmSV_Main->StartCancelled());
    EXPECT_EQ(held.Keys(), QStringList{root});
    frmSV_Main->show();
    auto *hints = frmSV_Main->stbMain->findChild<QLabel *>(QStringLiteral("stbMainPanel0"));
    ASSERT_NE(hints, nullptr);
    // Once shown, status panel 0 tells that the disk does not answer.
    EXPECT_TRUE(EventServing::ServeUntil(
        [&] { return hints->text() == QLatin1String("The footage disk does not answer. Waiting for it..."); }));
    EXPECT_EQ(driver.ActionsLeft(), 1);

    // Answering releases the check. The missing folders bring the directories dialog, whose Cancel
    // ends the start, and the panel's hint is cleared.
    held.AnswerAll();
    EXPECT_TRUE(EventServing::ServeUntil([&] { return frmSV_Main->StartCancelled(); }));
    EXPECT_TRUE(hints->text().isEmpty());
}

TEST_F(TfrmSV_MainTest, BalloonHintsOfThePurgePanelTheSnapshotButtonAndThePageControl)
{
    const auto frmSV_Main = TfrmSV_MainCommon::Create<TfrmSV_Main>();
    // The purger of the window's own catalogue. Its auto-purge switch decides whether the purge
    // panel's hint is shown.
    TSV_Purger &purger = *TSV_Purger::Of(*frmSV_Main->Catalogue());
    auto *purgePanel = frmSV_Main->stbMain->findChild<QLabel *>(QStringLiteral("stbMainPanel1"));
    ASSERT_NE(purgePanel, nullptr);
    struct TCase
    {
        QWidget *control;
        bool autoPurge;
        bool shows;
        QString text;
    };
    // With auto-purge, the purge panel's hint is replaced by the purger's text. Without it, and
    // for the snapshot button, the hint is refused and the inputs are left as they were. The
    // toolbar's hint is shown with the placeholder replaced in both the title and the text.
    const TCase cases[] = {
        {purgePanel, true, true, "Kivo Rizi will delete footage more than 2 days old automatically"},
        {purgePanel, false, false, "<~ApplicationName~> hint"},
        {static_cast<QWidget *>(frmSV_Main->frSV_CameraLogs->frSnapshotPreview->sbtnSnapshot), true, false, "<~ApplicationName~> hint"},
        {frmSV_Main->tbMainToolbar, true, true, "Kivo Rizi hint"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.control ? c.control->objectName().toStdString() : "none");
        purger.EnabledSet(c.autoPurge);
        // Every case starts from the same placeholder title and text and a canShow of true. A
        // refused hint is then seen as canShow false with the inputs left unchanged.
        QString title = QStringLiteral("<~ApplicationName~>");
        QString text = QStringLiteral("<~ApplicationName~> hint");
        bool canShow = true;
        frmSV_Main->BalloonHintQuery(c.control, title, canShow, text);
        EXPECT_EQ(canShow, c.shows);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(title, c.shows ? "Kivo Rizi" : "<~ApplicationName~>");
    }
}

namespace {

// The window over the real controller, with two test cameras in place of the system's devices and
// a network-camera dialog that answers with a camera on the loopback address.
class TfrmSV_MainCamerasTest : private GstTestFixture, public TfrmSV_MainTest
{
protected:
    // The warning's register call comes before the base SetUp, so InitializationsProcess there
    // also processes the free-space warning. The IP-camera hook then replaces the network-camera
    // dialog with an answer that returns true.
    void SetUp() override
    {
        SV_WarningNoFreeSpaceRegister();
        TfrmSV_MainTest::SetUp();
        // The port is read when the hook runs, so a test may set ipCameraPort any time before it
        // triggers the add command.
        TSV_MainHooks::Get().ipCameraAddShow = [this](QWidget *, TSV_IPCameraAddInput &input) {
            input.address = QStringLiteral("127.0.0.1");
            input.port = ipCameraPort;
            input.userName = QStringLiteral("user");
            return true;
        };
    }

    // A created window, not yet shown, whose network-camera panes are test video windows. Its
    // free-space provider returns freeBytes as the test sets it.
    std::unique_ptr<TfrmSV_Main> Started()
    {
        auto form = TfrmSV_MainCommon::Create<TfrmSV_Main>();
        form->frSV_CameraThumbnails->IPPaneCreateSet([](QWidget *parent, TSV_IPCameraBase &camera) {
            auto *pane = new TTestVideoWindow(parent);
            pane->IPCameraSet(&camera);
            return pane;
        });
        // The provider runs on the query's worker, which is why freeBytes is atomic. Changing
        // freeBytes later changes the next answer without any other call.
        TSV_Purger::Of(*form->Catalogue())->FreeSpaceProviderSet([this](const QString &) { return freeBytes.load(); });
        // The start's checks decide from the latest answer: one of this provider's.
        EXPECT_TRUE(FreeSpaceAnswered(*form));
        return form;
    }
    // Started and shown, with both test cameras capturing.
    std::unique_ptr<TfrmSV_Main> Recording()
    {
        auto form = Started();
        form->show();
        EXPECT_TRUE(EventWait::Until([&] { return form->CapturingCameraCount() == 2; }));
        return form;
    }
    // Makes the window tick every 20 ms; the function returned waits for that many more ticks.
    static std::function<bool(int)> Ticking(TfrmSV_Main &form)
    {
        auto ticks = std::make_shared<int>(0);
        QObject::connect(form.tmrButtonsUpdate, &QTimer::timeout, [ticks] { ++*ticks; });
        form.tmrButtonsUpdate->setInterval(20);
        return [ticks](int count) {
            const int until = *ticks + count;
            return EventWait::Until([&] { return *ticks >= until; });
        };
    }
    // Asks for the footage root's free space and waits for that answer; the window has checked it
    // then, when it checks answers.
    static bool FreeSpaceAnswered(TfrmSV_Main &form)
    {
        TSV_Purger &purger = *TSV_Purger::Of(*form.Catalogue());
        const quint64 asked = purger.FreeSpaceAsk();
        return EventWait::Until([&] { return purger.FreeSpace().Latest().number >= asked; });
    }
    static QLabel *Panel(TfrmSV_Main &form, int index)
    {
        // Status panels are found by object name, stbMainPanel followed by the index. A missing
        // panel gives null.
        return form.stbMain->findChild<QLabel *>(QStringLiteral("stbMainPanel%1").arg(index));
    }
    // With checkedOnly, only the checked items are listed, which are the capturing cameras.
    // Otherwise the whole menu is listed, including "(Empty)" when there is no camera.
    static QStringList TrayItems(TfrmSV_Main &form, bool checkedOnly = false)
    {
        QStringList names;
        for (const QAction *item : form.miCameras->menu()->actions()) {
            if (!checkedOnly || item->isChecked())
                names.append(item->text());
        }
        return names;
    }
    // The free-space warning is looked up among the top-level widgets by object name. It is null
    // before the window has made it.
    static QWidget *NoFreeSpaceWarning()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("frmSV_WarningNoFreeSpace"))
                return widget;
        }
        return nullptr;
    }
    static bool WarningShown()
    {
        QWidget *warning = NoFreeSpaceWarning();
        return warning && warning->isVisible();
    }
    // The panes of the two test cameras (null for a camera without one).
    static QList<TfrSV_VideoWindowCommon *> CameraPanes(TfrmSV_Main &form)
    {
        // Looks up the panes of the two test cameras, by index, through the thumbnails frame.
        TSV_Cameras &cameras = form.ControllerGet().CamerasGet();
        QList<TfrSV_VideoWindowCommon *> panes;
        for (int i = 0; i < 2; ++i)
            panes.append(form.frSV_CameraThumbnails->PaneFind(*cameras.ItemGet(i)));
        return panes;
    }
    // The warning that snapshots cannot be saved, once made.
    static QWidget *SaveFailureWarning()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("frmSV_WarningSaveFailure"))
                return widget;
        }
        return nullptr;
    }
    static bool SaveFailureWarningShown()
    {
        QWidget *warning = SaveFailureWarning();
        return warning && warning->isVisible();
    }
    // The controller's save failure state on the clock given.
    static TSV_SaveFailures &SaveFailuresClockSet(TfrmSV_Main &form, std::atomic<qint64> &now)
    {
        TSV_SaveFailures &failures = form.ControllerGet().SaveFailuresGet();
        failures.ClockSet([&now] { return now.load(); });
        return failures;
    }

    ProgramLog log;
    UsbCameraTree devices;
    // Asks for two test cameras for the fixture's whole life and unsets the pattern variable. A
    // test can override the camera count inside its own scope.
    ScopedEnvironment testCameras{"KIVO_TEST_CAMERAS", QByteArray("2")};
    ScopedEnvironment testPattern{"KIVO_TEST_CAMERA_PATTERN", std::nullopt};
    // Read by the free-space query's worker.
    std::atomic<qint64> freeBytes{qint64(1) << 40};
    // The port the network-camera hook answers with. Tests that run a loopback server put that
    // server's port here first.
    int ipCameraPort = 9;
};

} // namespace

TEST_F(TfrmSV_MainCamerasTest, CamerasGetPanesAndTrayItemsCheckedWithCaptureUntilTheLastOneGoes)
{
    const auto frmSV_Main = Started();
    frmSV_Main->show();
    TSV_Controller &controller = frmSV_Main->ControllerGet();
    // Two test cameras are found. The check waits until both capture before looking at their panes
    // and at the checked tray items.
    ASSERT_EQ(controller.CamerasGet().CountGet(), 2);
    ASSERT_TRUE(EventWait::Until([&] { return frmSV_Main->CapturingCameraCount() == 2; }));
    for (int i = 0; i < 2; ++i)
        EXPECT_NE(frmSV_Main->frSV_CameraThumbnails->PaneFind(*controller.CamerasGet().ItemGet(i)), nullptr);
    EXPECT_EQ(TrayItems(*frmSV_Main, true), (QStringList{"Test Camera 1", "Test Camera 2"}));
    EXPECT_TRUE(frmSV_Main->Recording());
    // While recording, the tray shows image 1, its tip counts 2 of 2, and status panel 4 says
    // RECORDING. Stop All is on and Start All is off.
    EXPECT_EQ(trayIcon->image, 1);
    EXPECT_EQ(trayIcon->tip, "Kivo Rizi (Currently capturing 2 of 2 cameras)");
    EXPECT_EQ(Panel(*frmSV_Main, 4)->text(), "RECORDING");
    EXPECT_TRUE(frmSV_Main->bbStopAll->isEnabled());
    EXPECT_FALSE(frmSV_Main->bbStartAll->isEnabled());

    // A click on a camera's item stops that camera.
    frmSV_Main->miCameras->menu()->actions().first()->trigger();
    EXPECT_TRUE(EventWait::Until([&] { return frmSV_Main->CapturingCameraCount() == 1; }));
    emit frmSV_Main->pmnMain->aboutToShow();
    EXPECT_EQ(TrayItems(*frmSV_Main, true), QStringList{"Test Camera 2"});
    EXPECT_TRUE(frmSV_Main->bbStartAll->isEnabled());

    // Within this scope the variable asks for no test cameras, so Refresh finds none. The menu
    // falls back to the disabled "(Empty)" item, the tray image to 0, the panel to empty, and
    // there is no active pane.
    const ScopedEnvironment none("KIVO_TEST_CAMERAS", QByteArray("0"));
    frmSV_Main->bbRefresh->trigger();
    ASSERT_TRUE(EventWait::Until([&] { return controller.CamerasGet().CountGet() == 0; }));
    ASSERT_EQ(TrayItems(*frmSV_Main), QStringList{"(Empty)"});
    EXPECT_FALSE(frmSV_Main->miCameras->menu()->actions().first()->isEnabled());
    EXPECT_FALSE(frmSV_Main->Recording());
    EXPECT_EQ(trayIcon->image, 0);
    EXPECT_EQ(Panel(*frmSV_Main, 4)->text(), "");
    EXPECT_EQ(frmSV_Main->ActivePane(), nullptr);
}

TEST_F(TfrmSV_MainCamerasTest, CommandsGoToTheActivePaneAndTheToolbarMirrorsIt)
{
    const auto frmSV_Main = Started();
    frmSV_Main->show();
    ASSERT_TRUE(EventWait::Until([&] { return frmSV_Main->CapturingCameraCount() == 2; }));
    // The active pane is a test camera that is capturing. The window's recording command therefore
    // reads Stop and is checked, and the motion command offers record on motion.
    TfrSV_VideoWindowCommon *pane = frmSV_Main->ActivePane();
    ASSERT_NE(pane, nullptr);
    ISV_CaptureCamera &camera = *pane->CameraObjectGet();
    EXPECT_TRUE(frmSV_Main->actRecStop->isEnabled());
    EXPECT_EQ(frmSV_Main->bbStartStop->text().trimmed(), "&Stop Recording");
    EXPECT_TRUE(frmSV_Main->bbStartStop->isChecked());
    EXPECT_EQ(frmSV_Main->actMotion->text(), "Enable Record On Motion");
    EXPECT_TRUE(frmSV_Main->bbEmailAlert->isVisible());

    // The window's start/stop button acts on the active pane's camera. Each press flips that
    // camera's active state and the button's text and check to match.
    frmSV_Main->bbStartStop->trigger();
    EXPECT_FALSE(camera.ActiveGet());
    EXPECT_EQ(frmSV_Main->bbStartStop->text().trimmed(), "&Start Recording");
    EXPECT_FALSE(frmSV_Main->bbStartStop->isChecked());
    frmSV_Main->bbStartStop->trigger();
    EXPECT_TRUE(camera.ActiveGet());
    EXPECT_EQ(frmSV_Main->bbStartStop->text().trimmed(), "&Stop Recording");

    // The window's Info command toggles the active pane's own info action, and the window's button
    // mirrors the new state.
    const bool info = pane->actInfo->isChecked();
    frmSV_Main->actInfo->trigger();
    EXPECT_EQ(pane->actInfo->isChecked(), !info);
    EXPECT_EQ(frmSV_Main->bbInfo->isChecked(), !info);

    // A network camera's pane turns the motion button into the PTZ switch.
    frmSV_Main->actIPCameraAdd->trigger();
    ASSERT_EQ(frmSV_Main->ControllerGet().IPCamerasGet().CountGet(), 1);
    TSV_IPCameraBase &network = frmSV_Main->ControllerGet().IPCamerasGet().ItemGet(0);
    EXPECT_EQ(TrayItems(*frmSV_Main).size(), 3);
    TfrSV_VideoWindowCommon *networkPane = frmSV_Main->frSV_CameraThumbnails->PaneFind(network);
    ASSERT_NE(networkPane, nullptr);
    // Selecting the network camera's node makes its pane active. The motion command then becomes
    // the PTZ switch, with its own status tip.
    frmSV_Main->frSV_CameraThumbnails->tvCamerasList->setCurrentItem(
        frmSV_Main->frSV_CameraThumbnails->NodeFind(networkPane));
    EXPECT_EQ(frmSV_Main->ActivePane(), networkPane);
    EXPECT_EQ(frmSV_Main->actMotion->text(), "Enable PTZ Controls");
    EXPECT_EQ(frmSV_Main->actMotion->statusTip(), "PTZ Controls On/Off");

    // The logs page leaves the camera commands off and hides the panes.
    frmSV_Main->pcMain->setCurrentWidget(frmSV_Main->tsMain_CameraLogs);
    EXPECT_FALSE(frmSV_Main->actRecStop->isEnabled());
    EXPECT_FALSE(pane->isVisible());
    frmSV_Main->pcMain->setCurrentWidget(frmSV_Main->tsMain_PreviewCapture);
    EXPECT_TRUE(pane->isVisible());
}

namespace {

// Counts the events of one type that reach the watched objects, and the regions of paint events.
class EventCounter : public QObject
{
public:
    // Installs itself as an event filter on each watched object. Qt removes the filter when this
    // object is destroyed, so it needs no destructor.
    EventCounter(QEvent::Type type, std::initializer_list<QObject *> watched) : m_type(type)
    {
        for (QObject *object : watched)
            object->installEventFilter(this);
    }
    int count = 0;
    QList<QRegion> painted;

protected:
    // Only counts: it returns false so every event still reaches its object. Paint regions are
    // kept only when this counter watches paint events.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type) {
            ++count;
            if (m_type == QEvent::Paint)
                painted.append(static_cast<QPaintEvent *>(event)->region());
        }
        return false;
    }

private:
    QEvent::Type m_type;
};

} // namespace

TEST_F(TfrmSV_MainCamerasTest, TheRecordingBlinkRepaintsTheTreeRowsAndSetsNoStyle)
{
    const auto frmSV_Main = Started();
    frmSV_Main->show();
    ASSERT_TRUE(EventWait::Until([&] { return frmSV_Main->CapturingCameraCount() == 2; }));
    TfrSV_CameraThumbnails &thumbnails = *frmSV_Main->frSV_CameraThumbnails;
    QTreeWidget &tree = *thumbnails.tvCamerasList;
    ASSERT_NE(frmSV_Main->ActivePane(), nullptr);
    // Whatever start-up laid out is done before the ticks are counted: a layout asks its parent's
    // in turn, one pass of the event loop each.
    const EventCounter layouts(QEvent::LayoutRequest, {qApp});
    // Serves posted events until a pass adds no layout request. Each layout can ask for its
    // parent's on the next pass, so one pass alone could leave start-up layouts still to come.
    for (int before = -1; before != layouts.count;) {
        before = layouts.count;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    const int layoutsBefore = layouts.count;

    QLabel *indicator = Panel(*frmSV_Main, 4);
    const EventCounter styles(QEvent::StyleChange, {indicator});
    EventCounter paints(QEvent::Paint, {tree.viewport()});
    int rowSignals = 0;
    QObject::connect(tree.model(), &QAbstractItemModel::dataChanged, [&] { ++rowSignals; });
    QSet<qint64> icons;
    QSet<QString> texts;
    int ticks = 0;
    // On each tick it records the first camera row's icon and the indicator's text. Six ticks at
    // 20 ms are enough to see both phases of the blink.
    QObject::connect(frmSV_Main->tmrButtonsUpdate, &QTimer::timeout, [&] {
        ++ticks;
        icons.insert(tree.topLevelItem(0)->child(0)->icon(0).cacheKey());
        texts.insert(indicator->text());
    });
    frmSV_Main->tmrButtonsUpdate->setInterval(20);
    ASSERT_TRUE(EventWait::Until([&] { return ticks >= 6; }));
    // Lets the repaints the last ticks asked for arrive before the painted regions are checked.
    QCoreApplication::processEvents();

    // The indicator and the tree's icon blink.
    EXPECT_EQ(texts, (QSet<QString>{"RECORDING", ""}));
    // Two icon keys means the row's icon alternates between two pictures rather than being rebuilt
    // on every tick.
    EXPECT_EQ(icons.size(), 2);
    // Nothing else is touched: no new style, nothing laid out, no row measured again.
    EXPECT_EQ(styles.count, 0);
    EXPECT_EQ(layouts.count, layoutsBefore);
    EXPECT_EQ(rowSignals, 0);
    // The union of the camera rows' rectangles. Every painted region, minus that union, must be
    // empty.
    QRegion rows;
    for (int i = 0; i < tree.topLevelItem(0)->childCount(); ++i)
        rows += tree.visualItemRect(tree.topLevelItem(0)->child(i));
    ASSERT_FALSE(paints.painted.isEmpty());
    for (const QRegion &region : std::as_const(paints.painted))
        EXPECT_TRUE(region.subtracted(rows).isEmpty()) << "painted beyond the camera rows";
}

TEST_F(TfrmSV_MainCamerasTest, WhileTheWindowIsNotSeenOnlyTheTrayBlinksAndTheWindowCatchesUpWhenShown)
{
    const auto frmSV_Main = Started();
    frmSV_Main->show();
    ASSERT_TRUE(EventWait::Until([&] { return frmSV_Main->CapturingCameraCount() == 2; }));
    QTreeWidget &tree = *frmSV_Main->frSV_CameraThumbnails->tvCamerasList;
    QLabel *clock = Panel(*frmSV_Main, 2);
    QLabel *indicator = Panel(*frmSV_Main, 4);
    // The timer is stopped, with its interval set, so that ticks begin only after the window is
    // unseen and its state reports are in.
    frmSV_Main->tmrButtonsUpdate->stop();
    frmSV_Main->tmrButtonsUpdate->setInterval(20);
    const struct
    {
        const char *name;
        std::function<void()> unsee;
        std::function<void()> show;
    } cases[] = {
        {"minimised", [&] { frmSV_Main->setWindowState(Qt::WindowMinimized); },
         [&] { frmSV_Main->setWindowState(Qt::WindowNoState); }},
        {"hidden", [&] { frmSV_Main->hide(); }, [&] { frmSV_Main->show(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.unsee();
        // The platform's own reports of the window's state (the show's too) are in before the
        // ticks start.
        QCoreApplication::processEvents();
        ASSERT_TRUE(frmSV_Main->isMinimized() || !frmSV_Main->isVisible());
        const QString clockText = clock->text();
        const QString indicatorText = indicator->text();
        // Records the clock, the indicator and the row icon before the ticks. All three must be
        // the same after four ticks, while the tray image takes both values, 0 and 1.
        const qint64 icon = tree.topLevelItem(0)->child(0)->icon(0).cacheKey();
        QSet<int> trayImages;
        int ticks = 0;
        const QMetaObject::Connection counting = QObject::connect(frmSV_Main->tmrButtonsUpdate, &QTimer::timeout, [&] {
            ++ticks;
            trayImages.insert(trayIcon->image);
        });
        frmSV_Main->tmrButtonsUpdate->start();
        ASSERT_TRUE(EventWait::Until([&] { return ticks >= 4; }));
        QObject::disconnect(counting);
        frmSV_Main->tmrButtonsUpdate->stop();
        // The tray blinks; nothing of the window changes.
        EXPECT_EQ(trayImages, (QSet<int>{0, 1}));
        EXPECT_EQ(clock->text(), clockText);
        EXPECT_EQ(indicator->text(), indicatorText);
        EXPECT_EQ(tree.topLevelItem(0)->child(0)->icon(0).cacheKey(), icon);

        // Shown again, with no tick: the clock and the indicator are those of now.
        clock->clear();
        c.show();
        EXPECT_FALSE(clock->text().isEmpty());
        EXPECT_EQ(indicator->text(), trayIcon->image == 1 ? QStringLiteral("RECORDING") : QString());
    }
}

TEST_F(TfrmSV_MainCamerasTest, AFailingNetworkCameraSaysWhyInItsTrayItemAndTheTrayHint)
{
    LoopbackHttpServer camera;
    // Every request for the stream is refused with a 401. The camera's failure then names the
    // login refusal.
    camera.route("/mjpg/video.mjpg", LoopbackHttpServer::reply({401, "login"}));
    ipCameraPort = camera.port();
    const auto frmSV_Main = Started();
    frmSV_Main->show();
    frmSV_Main->actIPCameraAdd->trigger();
    ASSERT_EQ(frmSV_Main->ControllerGet().IPCamerasGet().CountGet(), 1);
    TSV_IPCameraBase &network = frmSV_Main->ControllerGet().IPCamerasGet().ItemGet(0);
    // The tray item shows the camera's name followed by the reason, and the tray tip adds the same
    // text on a line after the camera count.
    const QString fault = network.NameGet() + QStringLiteral(": Login refused (401)");
    ASSERT_TRUE(EventWait::Until([&] { return TrayItems(*frmSV_Main).contains(fault); }));
    EXPECT_TRUE(trayIcon->tip.endsWith(QStringLiteral(" cameras)\n") + fault)) << trayIcon->tip.toStdString();

    // Pictures again: the item and the hint clear.
    camera.route("/mjpg/video.mjpg", LoopbackHttpServer::multipartStream("frame", [](int index) { return JpegFixtures::Picture(64, 48, index); }, -1, 50));
    network.ActiveSet(false);
    network.ActiveSet(true);
    ASSERT_TRUE(EventWait::Until([&] { return TrayItems(*frmSV_Main).contains(network.NameGet()); }));
    EXPECT_FALSE(trayIcon->tip.contains(u'\n'));
}

TEST_F(TfrmSV_MainCamerasTest, FullScreenFollowsThePage)
{
    const auto frmSV_Main = Started();
    frmSV_Main->show();
    ASSERT_TRUE(EventWait::Until([&] { return frmSV_Main->ActivePane() != nullptr; }));
    // Full screen needs an active pane. Each press toggles the thumbnails frame's full-screen
    // state and the button's check with it.
    ASSERT_TRUE(frmSV_Main->bbFullScreen->isEnabled());
    frmSV_Main->bbFullScreen->trigger();
    EXPECT_TRUE(frmSV_Main->frSV_CameraThumbnails->FullScreenGet());
    EXPECT_TRUE(frmSV_Main->bbFullScreen->isChecked());
    frmSV_Main->bbFullScreen->trigger();
    EXPECT_FALSE(frmSV_Main->frSV_CameraThumbnails->FullScreenGet());
    EXPECT_FALSE(frmSV_Main->bbFullScreen->isChecked());
}

TEST_F(TfrmSV_MainCamerasTest, LowDiskSpaceStopsTheCamerasWithinATickAndWarnsOnceUntilReArmed)
{
    const auto frmSV_Main = Started();
    frmSV_Main->show();
    ASSERT_TRUE(EventWait::Until([&] { return frmSV_Main->CapturingCameraCount() == 2; }));
    EXPECT_FALSE(WarningShown());

    // With no free space, the next checks stop every camera within 2.5 s and show the warning.
    // Start All turns back on after the stop.
    freeBytes = 0;
    ASSERT_TRUE(EventWait::Until([&] { return frmSV_Main->StartedCameraCount() == 0; }, 2500));
    EXPECT_TRUE(WarningShown());
    NoFreeSpaceWarning()->hide();
    EXPECT_TRUE(frmSV_Main->bbStartAll->isEnabled());

    // A start after start-up is not refused; the next tick stops it, without a second warning.
    frmSV_Main->bbStartAll->trigger();
    ASSERT_TRUE(EventWait::Until([&] { return frmSV_Main->CapturingCameraCount() > 0; }));
    ASSERT_TRUE(EventWait::Until([&] { return frmSV_Main->StartedCameraCount() == 0; }, 2500));
    EXPECT_FALSE(WarningShown());

    // The stop ends once the space has stayed back for the hold.
    qint64 now = 0;
    // A clock the test moves by hand. The stop stays active after the first check with space back,
    // and ends only when the clock has moved on by ResumeHoldMs.
    frmSV_Main->LowDiskStop().ClockSet([&now] { return now; });
    freeBytes = qint64(1) << 40;
    ASSERT_TRUE(FreeSpaceAnswered(*frmSV_Main));
    EXPECT_TRUE(frmSV_Main->FreeSpaceCheck(true));
    EXPECT_TRUE(frmSV_Main->LowDiskStop().Active());
    now += TSV_LowDiskStop::ResumeHoldMs;
    EXPECT_TRUE(frmSV_Main->FreeSpaceCheck(true));
    EXPECT_FALSE(frmSV_Main->LowDiskStop().Active());
    // A minute on, a new stop is no swing of the last one: it warns again.
    now += TSV_LowDiskStop::FlapWindowMs;
    freeBytes = 0;
    frmSV_Main->bbStartAll->trigger();
    ASSERT_TRUE(EventWait::Until([&] { return frmSV_Main->StartedCameraCount() == 0; }, 5000));
    EXPECT_TRUE(WarningShown());
}

// A stop for lack of space says why on the panes of the cameras it stopped and in the tray tip while
// it lasts; a camera that is not recording is never shown failing to save, whether the user or the
// free-space rule stopped it. Once the space is back with its margin, the cameras the rule stopped
// start again by themselves; the one the user stopped stays stopped, and nothing stale is left.
TEST_F(TfrmSV_MainCamerasTest, AStopForLackOfSpaceSaysWhyAndEndsWhenTheSpaceIsBack)
{
    const auto frmSV_Main = Started();
    frmSV_Main->show();
    TSV_Controller &controller = frmSV_Main->ControllerGet();
    ASSERT_TRUE(EventWait::Until([&] { return frmSV_Main->CapturingCameraCount() == 2; }));
    // The first camera is stopped by the user and the second by the free-space rule. Only the
    // second is expected to restart once the space is back.
    TSV_Camera &kept = *controller.CamerasGet().ItemGet(0);
    TSV_Camera &stopped = *controller.CamerasGet().ItemGet(1);
    TfrSV_VideoWindowCommon *keptPane = frmSV_Main->frSV_CameraThumbnails->PaneFind(kept);
    TfrSV_VideoWindowCommon *stoppedPane = frmSV_Main->frSV_CameraThumbnails->PaneFind(stopped);
    ASSERT_TRUE(keptPane && stoppedPane);
    int ticks = 0;
    QObject::connect(frmSV_Main->tmrButtonsUpdate, &QTimer::timeout, [&] { ++ticks; });
    frmSV_Main->tmrButtonsUpdate->setInterval(20);
    const auto ticked = [&] {
        const int until = ticks + 2;
        return EventWait::Until([&] { return ticks >= until; });
    };
    // A manual snapshot that cannot be saved fails its camera at once, until a manual one is saved.
    TSV_SaveFailures &failures = controller.SaveFailuresGet();
    const QString reason = QStringLiteral("Snapshots cannot be saved in \"/album\": Read-only file system");
    // Both cameras get a manual snapshot failure, the true argument, so both panes show failing
    // saving before any stop.
    for (TSV_Camera *camera : {&kept, &stopped})
        failures.Failed(camera->CameraNumberGet(), QStringLiteral("/album"), reason, true);
    ASSERT_TRUE(EventWait::Until([&] { return keptPane->SaveFailingGet() && stoppedPane->SaveFailingGet(); }));

    // The user's stop.
    kept.ActiveSet(false);
    ASSERT_TRUE(EventWait::Until([&] { return !keptPane->SaveFailingGet(); }));
    EXPECT_TRUE(stoppedPane->SaveFailingGet());

    freeBytes = 0;
    ASSERT_TRUE(EventWait::Until([&] { return frmSV_Main->StartedCameraCount() == 0; }));
    // The rule's stop also clears the failing state. The stopped pane shows the low-disk badge,
    // the tray tip adds the reason, and the failure state lists no camera.
    ASSERT_TRUE(EventWait::Until([&] { return !stoppedPane->SaveFailingGet(); }));
    const QString lowDisk = QStringLiteral("Recording stopped: less than 250 MB free on the footage disk");
    ASSERT_TRUE(ticked());
    EXPECT_TRUE(stoppedPane->LowDiskStopGet());
    EXPECT_FALSE(keptPane->LowDiskStopGet());
    EXPECT_EQ(trayIcon->tip, QStringLiteral("Kivo Rizi (Currently capturing 0 of 2 cameras)\n") + lowDisk);
    EXPECT_TRUE(WarningShown());
    EXPECT_TRUE(failures.StateGet().cameras.isEmpty());

    // Above the minimum but not by the margin: the stop lasts.
    const TSV_Purger &purger = *TSV_Purger::Of(*frmSV_Main->Catalogue());
    // One MB below the resume line, using 1048576 bytes per MB. If the minimum were 250 MB and the
    // margin 50, this would be 299 MB, so the stop goes on.
    freeBytes = qint64(purger.DiskFreeSpaceMin() + TSV_LowDiskStop::ResumeMarginMB - 1) * 1048576;
    ASSERT_TRUE(ticked());
    EXPECT_EQ(frmSV_Main->StartedCameraCount(), 0);
    EXPECT_TRUE(stoppedPane->LowDiskStopGet());
    EXPECT_TRUE(trayIcon->tip.endsWith(lowDisk));

    // With the margin: the stop lasts until the space has stayed back for the hold.
    qint64 now = 0;
    frmSV_Main->LowDiskStop().ClockSet([&now] { return now; });
    // One more MB reaches the line exactly. Even then nothing starts until the clock has moved on
    // by the hold.
    freeBytes += 1048576;
    ASSERT_TRUE(FreeSpaceAnswered(*frmSV_Main));
    ASSERT_TRUE(ticked());
    EXPECT_EQ(frmSV_Main->StartedCameraCount(), 0);
    // After the hold, only the camera the rule stopped starts again and the badges clear. Each of
    // the two log lines appears exactly once.
    now += TSV_LowDiskStop::ResumeHoldMs;
    ASSERT_TRUE(EventWait::Until([&] { return stopped.ActiveGet() && frmSV_Main->CapturingCameraCount() == 1; }));
    ASSERT_TRUE(ticked());
    EXPECT_FALSE(kept.ActiveGet());
    EXPECT_FALSE(stoppedPane->LowDiskStopGet());
    EXPECT_FALSE(stoppedPane->SaveFailingGet());
    EXPECT_FALSE(keptPane->SaveFailingGet());
    EXPECT_EQ(trayIcon->tip, QStringLiteral("Kivo Rizi (Currently capturing 1 of 2 cameras)"));
    EXPECT_FALSE(WarningShown());
    EXPECT_EQ(log.Text().count(QStringLiteral("is below 250 MB")), 1) << log.Text().toStdString();
    EXPECT_EQ(log.Text().count(QStringLiteral("recording goes on")), 1) << log.Text().toStdString();
}

// An alert mail that cannot be sent is shown on the pane of its camera and in the tray tip until a
// mail goes through again.
TEST_F(TfrmSV_MainCamerasTest, FailingAlertMailsAreShownUntilOneGoesThrough)
{
    SmtpSink sink;
    // Registers the mail item before Started creates the window, which builds its controller's
    // mail sender.
    SV_EmailRegister();
    const auto frmSV_Main = Started();
    frmSV_Main->show();
    TSV_Controller &controller = frmSV_Main->ControllerGet();
    ASSERT_TRUE(EventWait::Until([&] { return frmSV_Main->CapturingCameraCount() == 2; }));
    TSV_Camera &camera = *controller.CamerasGet().ItemGet(0);
    TfrSV_VideoWindowCommon *pane = frmSV_Main->frSV_CameraThumbnails->PaneFind(camera);
    TfrSV_VideoWindowCommon *other = frmSV_Main->frSV_CameraThumbnails->PaneFind(*controller.CamerasGet().ItemGet(1));
    ASSERT_TRUE(pane && other);
    TSV_EmailSender &sender = controller.EmailSenderGet();
    sender.SMTP().HostSet(SmtpSink::host());
    sender.Message().RcptAddressSet(QStringLiteral("owner@home.test"));
    sender.Message().FromSet(QStringLiteral("kivo@home.test"));
    const QString tip = QStringLiteral("Kivo Rizi (Currently capturing 2 of 2 cameras)");
    TSV_EmailMessageData alert;
    alert.CameraKey = CameraNumberToStr(unsigned(camera.CameraNumberGet()));
    alert.CameraName = camera.FriendlyNameGet();
    alert.FootageRoot = frmSV_Main->Catalogue()->Root();
    alert.FilePath = alert.FootageRoot + QStringLiteral("/missing.jpg");

    // A closed port makes the send fail. Only the pane of the alert's camera shows failing mail,
    // and the tray tip adds the sender's reason on a new line.
    sender.SMTP().PortSet(SmtpSink::closedPort());
    sender.AlertQueue(alert);
    ASSERT_TRUE(EventWait::Until([&] { return pane->MailFailingGet(); }, 30000));
    EXPECT_FALSE(other->MailFailingGet());
    const QString reason = sender.SendStateGet().reason;
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_EQ(trayIcon->tip, tip + QStringLiteral("\nAlert mail fails: ") + reason);
    EXPECT_EQ(log.Text().count(QStringLiteral("Alert mails cannot be sent: ") + reason), 1) << log.Text().toStdString();

    // The sink's port lets the next alert go through. The pane and the tip clear, the sink holds
    // one mail, and the recovery is logged once.
    sender.SMTP().PortSet(sink.port());
    sender.AlertQueue(alert);
    ASSERT_TRUE(EventWait::Until([&] { return !pane->MailFailingGet(); }, 30000));
    EXPECT_EQ(trayIcon->tip, tip);
    EXPECT_EQ(sink.mails().size(), 1);
    EXPECT_EQ(log.Text().count(QStringLiteral("Alert mails are sent again")), 1) << log.Text().toStdString();
}

// The footage root unmounted while both cameras record: once no save has succeeded for five
// seconds, the panes say recording fails, a warning names the folder and the reason, and the tray
// tip says it; the root is never made again, and everything clears once it is back.
TEST_F(TfrmSV_MainCamerasTest, SnapshotsThatCannotBeSavedAreShownUntilASaveSucceeds)
{
    const auto frmSV_Main = Started();
    frmSV_Main->show();
    ASSERT_TRUE(EventWait::Until([&] { return frmSV_Main->CapturingCameraCount() == 2; }));
    std::atomic<qint64> now{0};
    // Moves the save-failure state onto the test's clock, so the sustained window passes only when
    // the test advances it.
    TSV_SaveFailures &failures = SaveFailuresClockSet(*frmSV_Main, now);
    const QList<TfrSV_VideoWindowCommon *> panes = CameraPanes(*frmSV_Main);
    ASSERT_FALSE(panes.contains(nullptr));

    const QString root = frmSV_Main->Catalogue()->Root();
    const QString parked = root + QStringLiteral("-unmounted");
    // Renaming the root away makes saves find no footage folder. Failures count first, and only
    // after SustainedMs on the clock do both cameras show failing.
    ASSERT_TRUE(QDir().rename(root, parked));
    ASSERT_TRUE(EventWait::Until([&] { return failures.FailureCountGet() >= 2; }, 30000));
    now += TSV_SaveFailures::SustainedMs;
    ASSERT_TRUE(EventWait::Until([&] { return failures.StateGet().cameras.size() == 2; }, 30000));
    ASSERT_TRUE(EventWait::Until([&] { return panes[0]->SaveFailingGet() && panes[1]->SaveFailingGet(); }, 30000));
    const QString reason = QStringLiteral("The footage folder \"%1\" does not exist").arg(root);
    EXPECT_TRUE(SaveFailureWarningShown());
    EXPECT_TRUE(SaveFailureWarning()->findChild<QLabel *>(QStringLiteral("stxtCaption"))->text().contains(reason));
    EXPECT_EQ(trayIcon->tip, QStringLiteral("Kivo Rizi (Currently capturing 2 of 2 cameras)\nRecording fails: ") + reason);
    // The failing saves must not recreate the root, which stays missing until the test renames it
    // back.
    EXPECT_FALSE(QFileInfo::exists(root));

    // Putting the root back clears both panes, the warning and the tray tip. Each log line appears
    // exactly once.
    ASSERT_TRUE(QDir().rename(parked, root));
    ASSERT_TRUE(EventWait::Until([&] { return !panes[0]->SaveFailingGet() && !panes[1]->SaveFailingGet(); }, 30000));
    EXPECT_FALSE(SaveFailureWarningShown());
    EXPECT_EQ(trayIcon->tip, QStringLiteral("Kivo Rizi (Currently capturing 2 of 2 cameras)"));
    EXPECT_EQ(log.Text().count(QStringLiteral("Saving snapshots fails")), 1) << log.Text().toStdString();
    EXPECT_EQ(log.Text().count(QStringLiteral("Saving snapshots works again")), 1);
}

// A footage disk that does not answer fails the panes of the recording cameras, says so in the
// warning and the tray tip, and clears with the disk's answer; snapshots skipped because the disk
// is slower than the cameras show on the pane of the camera that skipped them and in the tray tip,
// with their count and without a warning box, until the queue has kept up for a minute.
TEST_F(TfrmSV_MainCamerasTest, ADiskThatDoesNotAnswerOrIsTooSlowShowsOnThePanesAndInTheTrayTip)
{
    const auto frmSV_Main = Started();
    frmSV_Main->show();
    TSV_Controller &controller = frmSV_Main->ControllerGet();
    ASSERT_TRUE(EventWait::Until([&] { return frmSV_Main->CapturingCameraCount() == 2; }));
    std::atomic<qint64> now{0};
    TSV_SaveFailures &failures = SaveFailuresClockSet(*frmSV_Main, now);
    const QList<TfrSV_VideoWindowCommon *> panes = CameraPanes(*frmSV_Main);
    ASSERT_FALSE(panes.contains(nullptr));
    const QString tip = QStringLiteral("Kivo Rizi (Currently capturing 2 of 2 cameras)");

    // The free-space query on the footage's folder, held by the disk.
    const QString root = frmSV_Main->Catalogue()->Root();
    // A disk call on the footage root with no camera given. Once it has been held for
    // DiskAnswerMs, every recording camera counts as failing.
    const int call = failures.DiskCallBegin(root);
    now += TSV_SaveFailures::DiskAnswerMs;
    ASSERT_TRUE(EventWait::Until([&] { return panes[0]->SaveFailingGet() && panes[1]->SaveFailingGet(); }, 30000));
    const QString silent = QStringLiteral("Snapshots cannot be saved in \"%1\": the disk does not answer").arg(root);
    EXPECT_TRUE(SaveFailureWarningShown());
    EXPECT_TRUE(SaveFailureWarning()->findChild<QLabel *>(QStringLiteral("stxtCaption"))->text().contains(silent));
    EXPECT_EQ(trayIcon->tip, tip + QStringLiteral("\nRecording fails: ") + silent);
    // A silent disk shows the "Recording fails" badge with no tooltip on the pane header. The
    // warning and the tray tip carry the full reason.
    EXPECT_EQ(panes[0]->SaveFailureBadgeGet(), QStringLiteral("Recording fails"));
    EXPECT_EQ(panes[0]->pbHeader->toolTip(), QString());
    // Ending the held call clears everything. The failure log lists the camera numbers in
    // ascending order, however the controller orders its cameras.
    failures.DiskCallEnd(call);
    ASSERT_TRUE(EventWait::Until([&] { return !panes[0]->SaveFailingGet() && !panes[1]->SaveFailingGet(); }, 30000));
    EXPECT_FALSE(SaveFailureWarningShown());
    EXPECT_EQ(trayIcon->tip, tip);
    const int first = controller.CamerasGet().ItemGet(0)->CameraNumberGet();
    const int second = controller.CamerasGet().ItemGet(1)->CameraNumberGet();
    EXPECT_EQ(log.Text().count(QStringLiteral("Saving snapshots fails (camera %1, %2): ")
                                   .arg(std::min(first, second))
                                   .arg(std::max(first, second)) +
                               silent),
              1)
        << log.Text().toStdString();
    EXPECT_EQ(log.Text().count(QStringLiteral("The disk of \"%1\" answers again after 10 s").arg(root)), 1)
        << log.Text().toStdString();

    // A skipped snapshot fails only that camera's pane, with the "Disk too slow" badge and a count
    // in the tip and the tooltip. It never opens the warning.
    failures.SnapshotSkipped(first);
    ASSERT_TRUE(EventWait::Until([&] { return panes[0]->SaveFailingGet(); }, 30000));
    EXPECT_FALSE(panes[1]->SaveFailingGet());
    EXPECT_EQ(trayIcon->tip, tip + QStringLiteral("\nRecording fails: Disk too slow: 1 snapshot not stored in the last minute"));
    // The pane tells a slow disk apart from a failing one, with the count in its hint.
    EXPECT_EQ(panes[0]->SaveFailureBadgeGet(), QStringLiteral("Disk too slow"));
    EXPECT_EQ(panes[0]->pbHeader->toolTip(), QStringLiteral("Disk too slow: 1 snapshot not stored in the last minute"));
    failures.SnapshotSkipped(first);
    failures.SnapshotSkipped(first);
    EXPECT_TRUE(EventWait::Until(
        [&] { return trayIcon->tip == tip + QStringLiteral("\nRecording fails: Disk too slow: 3 snapshots not stored in the last minute"); },
        30000))
        << trayIcon->tip.toStdString();
    EXPECT_TRUE(EventWait::Until(
        [&] { return panes[0]->pbHeader->toolTip() == QStringLiteral("Disk too slow: 3 snapshots not stored in the last minute"); },
        30000));
    EXPECT_FALSE(SaveFailureWarningShown());
    // Once the clock has moved on by SkipWindowMs, the skips fall out of the window. The badge,
    // the tooltip and the tip line all clear.
    now += TSV_SaveFailures::SkipWindowMs;
    EXPECT_TRUE(EventWait::Until([&] { return !panes[0]->SaveFailingGet() && trayIcon->tip == tip; }, 30000))
        << trayIcon->tip.toStdString();
    EXPECT_EQ(panes[0]->SaveFailureBadgeGet(), QString());
    EXPECT_EQ(panes[0]->pbHeader->toolTip(), QString());
}

// The recording panel says "RECORDING" while a camera's pictures are stored, and says recording fails
// instead while none is: every recording camera fails its timed saves or the footage's disk does not
// answer. A camera whose manual snapshot fails, or that skips some snapshots, still stores pictures.
TEST_F(TfrmSV_MainCamerasTest, TheRecordingPanelSaysRecordingFailsWhileNoPictureIsStored)
{
    const auto frmSV_Main = Recording();
    std::atomic<qint64> now{0};
    TSV_SaveFailures &failures = SaveFailuresClockSet(*frmSV_Main, now);
    const QList<TfrSV_VideoWindowCommon *> panes = CameraPanes(*frmSV_Main);
    ASSERT_FALSE(panes.contains(nullptr));
    // The panel's texts after each tick.
    QSet<QString> texts;
    QObject::connect(frmSV_Main->tmrButtonsUpdate, &QTimer::timeout,
                     [&texts, panel = Panel(*frmSV_Main, 4)] { texts.insert(panel->text()); });
    const auto ticked = Ticking(*frmSV_Main);
    const auto shown = [&] {
        texts.clear();
        EXPECT_TRUE(ticked(4));
        return texts;
    };
    // While recording, the panel blinks between RECORDING and empty. A failing recording shows
    // only "Recording fails".
    const QSet<QString> recording{QStringLiteral("RECORDING"), QString()};
    const QSet<QString> fails{QStringLiteral("Recording fails")};
    const QString root = frmSV_Main->Catalogue()->Root();
    const int first = frmSV_Main->ControllerGet().CamerasGet().ItemGet(0)->CameraNumberGet();
    const int second = frmSV_Main->ControllerGet().CamerasGet().ItemGet(1)->CameraNumberGet();

    // Manual snapshots that cannot be written: the timed ones still are.
    const int firstAlbum = failures.DiskCallBegin(root, first);
    const int secondAlbum = failures.DiskCallBegin(root, second);
    now += TSV_SaveFailures::DiskAnswerMs;
    ASSERT_TRUE(EventWait::Until([&] { return panes[0]->SaveFailingGet() && panes[1]->SaveFailingGet(); }, 30000));
    EXPECT_EQ(shown(), recording);
    failures.DiskCallEnd(firstAlbum);
    failures.DiskCallEnd(secondAlbum);
    ASSERT_TRUE(EventWait::Until([&] { return !panes[0]->SaveFailingGet() && !panes[1]->SaveFailingGet(); }, 30000));

    // A held call on the footage root for all cameras means no picture is stored. The panel shows
    // only the failure until the call ends.
    const int footage = failures.DiskCallBegin(root);
    now += TSV_SaveFailures::DiskAnswerMs;
    ASSERT_TRUE(EventWait::Until([&] { return panes[0]->SaveFailingGet() && panes[1]->SaveFailingGet(); }, 30000));
    EXPECT_EQ(shown(), fails);
    failures.DiskCallEnd(footage);
    ASSERT_TRUE(EventWait::Until([&] { return !panes[0]->SaveFailingGet() && !panes[1]->SaveFailingGet(); }, 30000));
    EXPECT_EQ(shown(), recording);

    // Skipped snapshots fail both panes too, yet pictures are still stored, so the panel keeps its
    // recording blink.
    failures.SnapshotSkipped(first);
    failures.SnapshotSkipped(second);
    ASSERT_TRUE(EventWait::Until([&] { return panes[0]->SaveFailingGet() && panes[1]->SaveFailingGet(); }, 30000));
    EXPECT_EQ(shown(), recording);
}

// A network camera that starts while the space is short (one that start-up starts) is stopped for
// lack of space as the USB cameras are, with their badge and in the stop's count, and starts again
// with them once the space is back.
TEST_F(TfrmSV_MainCamerasTest, ANetworkCameraRefusedForLackOfSpaceStartsAgainWithTheOthers)
{
    {
        // The first window adds a network camera and is destroyed at the end of the block. The
        // second start loads that camera, which the USB cameras then join in the stop.
        const auto frmSV_Main = Started();
        frmSV_Main->show();
        frmSV_Main->ControllerGet().IPCamerasGet().Add(QStringLiteral("127.0.0.1"), 9, QString(), QString());
    }
    freeBytes = 0;
    const auto frmSV_Main = Started();
    frmSV_Main->show();
    const auto ticked = Ticking(*frmSV_Main);
    TSV_IPCameraBase &network = frmSV_Main->ControllerGet().IPCamerasGet().ItemGet(0);
    QList<TfrSV_VideoWindowCommon *> panes = CameraPanes(*frmSV_Main);
    panes.append(frmSV_Main->frSV_CameraThumbnails->PaneFind(network));
    ASSERT_FALSE(panes.contains(nullptr));
    // All three cameras are stopped for lack of space, and each pane shows the low-disk badge. The
    // stop's log line counts three cameras.
    ASSERT_TRUE(EventWait::Until([&] { return frmSV_Main->StartedCameraCount() == 0; }, 5000));
    ASSERT_TRUE(ticked(2));
    for (TfrSV_VideoWindowCommon *pane : panes)
        EXPECT_TRUE(pane->LowDiskStopGet());
    EXPECT_EQ(log.Text().count(QStringLiteral("recording stops until it is back (cameras stopped: 3)")), 1) << log.Text().toStdString();

    // Space comes back with the test's clock. After ResumeHoldMs all three start again, the
    // network camera included, and the log counts three started.
    qint64 now = 0;
    frmSV_Main->LowDiskStop().ClockSet([&now] { return now; });
    freeBytes = qint64(1) << 40;
    ASSERT_TRUE(FreeSpaceAnswered(*frmSV_Main));
    ASSERT_TRUE(ticked(2));
    now += TSV_LowDiskStop::ResumeHoldMs;
    ASSERT_TRUE(EventWait::Until([&] { return frmSV_Main->StartedCameraCount() == 3; }));
    EXPECT_TRUE(network.ActiveGet());
    ASSERT_TRUE(ticked(2));
    for (TfrSV_VideoWindowCommon *pane : panes)
        EXPECT_FALSE(pane->LowDiskStopGet());
    EXPECT_EQ(log.Text().count(QStringLiteral("recording goes on (cameras started: 3)")), 1) << log.Text().toStdString();
}

TEST_F(TfrmSV_MainCamerasTest, StartsAreCheckedDuringStartUpAndWithTheSkinForTheWholeRun)
{
    // No space before the first start. The first window shows the warning at start-up. A network
    // camera added afterwards is started without a second warning, as the existing comment says.
    freeBytes = 0;
    {
        const auto frmSV_Main = Started();
        frmSV_Main->show();
        // A USB camera reports its start afterwards: only the warning follows.
        EXPECT_TRUE(WarningShown());
        NoFreeSpaceWarning()->hide();
        TSV_IPCameraBase &network = *frmSV_Main->ControllerGet().IPCamerasGet()
                                         .Add(QStringLiteral("127.0.0.1"), 9, QString(), QString()).Camera;
        EXPECT_TRUE(network.ActiveGet());
        EXPECT_FALSE(WarningShown());
    }
    // With the skin active, the stored network camera is refused at start-up. Every later attempt
    // to start it is refused and shows the warning again.
    ResourcesGet()->SkinData.LoadFromBytes(ResourceBytesGet(QStringLiteral("SkinData")));
    ResourcesGet()->SkinData.ActiveSet(true);
    const auto frmSV_Main = Started();
    frmSV_Main->show();
    NoFreeSpaceWarning()->hide();
    TSV_IPCameraBase &network = frmSV_Main->ControllerGet().IPCamerasGet().ItemGet(0);
    EXPECT_FALSE(network.ActiveGet());
    for (int attempt = 0; attempt < 2; ++attempt) {
        network.ActiveSet(true);
        EXPECT_FALSE(network.ActiveGet());
        EXPECT_TRUE(WarningShown());
        NoFreeSpaceWarning()->hide();
    }
    // Turns the skin off so later tests start without it.
    ResourcesGet()->SkinData.ActiveSet(false);
}

namespace {

// The window with the fake remote-access service as its service, every page it opens recorded, and
// every text of its connection panel.
class TfrmSV_MainServerTest : public TfrmSV_MainTest
{
protected:
    void SetUp() override
    {
        TfrmSV_MainTest::SetUp();
        TSV_Settings store;
        // The server section is cleared and pointed at the fake service's loopback channel port.
        // The remote-access pages use the fake's HTTP host.
        store.EraseSection(SV_Server::Section);
        store.WriteString(SV_Server::Section, SV_Server::ServerHost, QStringLiteral("127.0.0.1"));
        store.WriteInteger(SV_Server::Section, SV_Server::ServerPort, service.channelPort());
        ServiceHostSet(service.httpHost());
        // Records each URL the window would open and reports success, so no browser is started.
        TSV_MainHooks::Get().urlOpen = [this](QWidget *, const QString &url) {
            opened << url;
            return true;
        };
    }

    // Stores an account with a user name, a token and an active status. autoConnect decides
    // whether the window connects by itself after start.
    static void AccountSet(bool autoConnect)
    {
        TSV_Settings store;
        TSV_RemoteAccessSettings remote(&store);
        remote.UserNameSet(QStringLiteral("alice"));
        remote.TokenSet(QStringLiteral("tok-1"));
        remote.AccountStatusSet(plasActive);
        remote.AutoConnectSet(autoConnect);
    }

    // Wraps the model's change handler and keeps calling the previous one first. A connection text
    // is recorded only when it differs from the last one, so repeats collapse. It must be
    // installed before the changes to be recorded.
    void PanelTextsRecord(TfrmSV_Main &form)
    {
        TSV_DashboardModel &model = form.Server().pnlDashboard->Model();
        const auto shown = model.OnChange;
        model.OnChange = [this, shown, &model] {
            shown();
            if (panelTexts.isEmpty() || panelTexts.last() != model.ConnectionText())
                panelTexts << model.ConnectionText();
        };
    }

    static QLabel *ConnectionPanel(TfrmSV_Main &form)
    {
        return form.stbMain->findChild<QLabel *>(QStringLiteral("stbMainPanel3"));
    }

    FakeRemoteAccessService service;
    QStringList opened;
    QStringList panelTexts;
};

} // namespace

TEST_F(TfrmSV_MainServerTest, WithoutAnAccountTheServerCommandsAreOffAndTheLinkAsksForOne)
{
    const auto frmSV_Main = TfrmSV_MainCommon::Create<TfrmSV_Main>();
    frmSV_Main->show();
    EXPECT_EQ(frmSV_Main->windowTitle(), "Kivo Rizi");
    EXPECT_EQ(ItemNames(frmSV_Main->bsiServer->actions()),
              (QStringList{"bbServerStart", "bbServerStop", "-", "bbServerConfigure", "bbPLSettings", "-",
                           "bbServerHomePage"}));
    // The Server menu's texts end with two spaces. Without an account, connect, disconnect and the
    // home page are off, while account setup stays on.
    EXPECT_EQ(frmSV_Main->bbServerStart->text(), "Connect  ");
    EXPECT_EQ(frmSV_Main->bbServerStop->text(), "Disconnect  ");
    EXPECT_EQ(frmSV_Main->bbServerConfigure->text(), "Account Setup...  ");
    EXPECT_EQ(frmSV_Main->bbPLSettings->text(), "&Settings...  ");
    EXPECT_EQ(frmSV_Main->bbServerHomePage->text(), "Remote Access Page  ");
    for (QAction *button : {frmSV_Main->bbServerStart, frmSV_Main->bbServerStop, frmSV_Main->bbServerHomePage})
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    EXPECT_TRUE(frmSV_Main->bbServerConfigure->isEnabled());
    EXPECT_TRUE(frmSV_Main->bbServerStop->isChecked());
    EXPECT_EQ(ConnectionPanel(*frmSV_Main)->text(), "Not connected");

    // The line shows right above the status bar.
    QLabel *line = frmSV_Main->Server().pnlDashboard->lblDashboard;
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), TSV_DashboardModel::AccountNotSetupText + " ");
    // The dashboard line's bottom must lie at most 20 px above the status bar's top.
    const QPoint lineBottom = line->mapTo(frmSV_Main.get(), QPoint(0, line->height()));
    EXPECT_LE(lineBottom.y(), frmSV_Main->stbMain->geometry().top());
    EXPECT_GT(lineBottom.y(), frmSV_Main->stbMain->geometry().top() - 20);

    // A click on the line asks whether to set up the account, and the prompter answers No.
    TScriptedPrompter prompter({mrNo});
    QTest::mouseClick(line, Qt::LeftButton);
    EXPECT_EQ(prompter.Last().message, "You haven't setup Kivo Rizi account yet.\r\nDo you want to setup it now?");

    // The purge panel sits in status panel 1, on its interval page.
    auto *purgePanel = frmSV_Main->stbMain->findChild<QLabel *>(QStringLiteral("stbMainPanel1"));
    EXPECT_EQ(frmSV_Main->pnlPurge->parentWidget(), purgePanel);
    EXPECT_EQ(frmSV_Main->pnlPurge->currentWidget(), frmSV_Main->pnlPurge->pnlPurgeInterval);
}

TEST_F(TfrmSV_MainServerTest, ConnectsASecondAfterStartAndDisconnectDisconnects)
{
    // The fake keeps each connection open, so the window stays connected until it disconnects
    // itself.
    service.script([](FakeRemoteAccessService::Channel &channel) { channel.hold(); });
    AccountSet(true);
    const auto frmSV_Main = TfrmSV_MainCommon::Create<TfrmSV_Main>();
    PanelTextsRecord(*frmSV_Main);
    // Right after Create the panel says Disconnected and no connection has begun. The connect
    // follows from the event loop and is awaited next.
    EXPECT_EQ(ConnectionPanel(*frmSV_Main)->text(), "Disconnected");
    EXPECT_TRUE(frmSV_Main->bbServerStart->isEnabled());
    EXPECT_TRUE(service.initLines().isEmpty());

    ASSERT_TRUE(EventWait::Until([&] { return ConnectionPanel(*frmSV_Main)->text() == "Connected"; }));
    EXPECT_TRUE(frmSV_Main->bbServerStart->isChecked());
    EXPECT_FALSE(frmSV_Main->bbServerStop->isChecked());
    EXPECT_TRUE(EventWait::Until([&] { return !updaterCalls.isEmpty(); }));
    EXPECT_EQ(updaterCalls, (QList<QPair<bool, bool>>{{false, false}}));
    ASSERT_TRUE(service.waitForConnections(1));

    frmSV_Main->bbServerStop->trigger();
    // The recorded texts cover the whole connect and disconnect in order. The service sees exactly
    // one request of that kind.
    EXPECT_EQ(panelTexts, QStringList({"Connecting...", "Connected", "Disconnecting...", "Disconnected"}));
    EXPECT_TRUE(frmSV_Main->bbServerStop->isChecked());
    EXPECT_EQ(service.requests("c3").size(), 1);
}

TEST_F(TfrmSV_MainServerTest, WithoutAutoConnectTheWindowStaysDisconnected)
{
    service.script([](FakeRemoteAccessService::Channel &channel) { channel.hold(); });
    AccountSet(false);
    const auto frmSV_Main = TfrmSV_MainCommon::Create<TfrmSV_Main>();
    EXPECT_TRUE(EventWait::Until([&] { return !updaterCalls.isEmpty(); }));
    // Waits 300 ms more after the updater's run to show that no connection begins when
    // auto-connect is off.
    EventWait::For(300);
    EXPECT_TRUE(service.initLines().isEmpty());
    EXPECT_EQ(ConnectionPanel(*frmSV_Main)->text(), "Disconnected");

    // "Remote Access Page" opens the service's own page.
    frmSV_Main->bbServerHomePage->trigger();
    ASSERT_EQ(opened.size(), 1);
    const QUrl url(opened.at(0));
    EXPECT_EQ(url.scheme(), "http");
    EXPECT_EQ(url.authority(), service.httpHost());
    EXPECT_EQ(url.path(), "/default.asp");
    EXPECT_EQ(QUrlQuery(url).queryItemValue("S"), "c4");
}

TEST_F(TfrmSV_MainServerTest, ABannerShowsAboveTheLogoAndAnEmptyOneHidesIt)
{
    std::atomic<bool> emptyNext{false};
    // The script sends a banner holding a tiny JPEG, polls every 20 ms until emptyNext is set or
    // the channel ends, then sends an empty banner and holds.
    service.script([&emptyNext](FakeRemoteAccessService::Channel &channel) {
        TPL_BannerRefreshResponse banner;
        banner.Content = AnsiToText(FootageTree::tinyJpeg());
        channel.command(plcBannerRefresh);
        channel.block(banner.SaveTo());
        while (!emptyNext && channel.sleep(20)) {
        }
        channel.command(plcBannerRefresh);
        channel.block(TPL_BannerRefreshResponse().SaveTo());
        channel.hold();
    });
    AccountSet(true);
    const auto frmSV_Main = TfrmSV_MainCommon::Create<TfrmSV_Main>();
    QLabel *banner = frmSV_Main->frSV_CameraThumbnails->imgBanner;
    // The banner is hidden until the first banner arrives with a picture. The empty one that
    // follows hides it again.
    EXPECT_TRUE(banner->isHidden());
    ASSERT_TRUE(EventWait::Until([&] { return !banner->isHidden(); }));
    EXPECT_FALSE(banner->pixmap().isNull());
    emptyNext = true;
    EXPECT_TRUE(EventWait::Until([&] { return banner->isHidden(); }));
}

TEST_F(TfrmSV_MainTest, ATerminationSignalEndsARunningArchiveAndClosesWithoutAsking)
{
    // The signal goes to the process, whose threads must all block it.
    if (TestChild::RunInFreshProcessSignalsBlocked())
        return;
    // The exit confirmation flag is on, so any exit that asked would have to open a box. The
    // prompter records any box that opens.
    const auto frmSV_Main = TfrmSV_MainCommon::Create<TfrmSV_Main>();
    frmSV_Main->AppFlagSet(afConfirmExit, true);
    frmSV_Main->show();
    // Keeps the window's termination-signal handling active for the whole test.
    const TSV_CloseSignals closeSignals;
    // No box may come: neither the exit confirmation nor the archive's cancel question.
    TScriptedPrompter prompter;

    constexpr int files = 50;
    ArchiveFootage footage(files);
    auto catalogue = std::make_shared<GatedCatalogue>(footage.tree.root());
    // The signal comes while the copy runs; it is served on the main thread between files.
    catalogue->step = [](int handedOut) {
        if (handedOut == 1)
            ::kill(::getpid(), SIGTERM);
    };
    auto archiver = std::make_unique<TSV_FolderArchiver>(catalogue);
    archiver->DestinationFolder = TestEnvironment::newFolder(QStringLiteral("archive"));
    QPointer<TfrmSV_CopyProgress> copy = new TfrmSV_CopyProgress(std::move(archiver), {});
    copy->Start();

    // The signal closes the window without a box. The copy window is gone, no archive runs, and
    // fewer than all 50 files were handed out.
    ASSERT_TRUE(EventWait::Until([&] { return !frmSV_Main->isVisible(); }));
    EXPECT_TRUE(frmSV_Main->CloseRequested());
    EXPECT_TRUE(copy.isNull());
    EXPECT_FALSE(ArchiveRunning());
    EXPECT_LT(catalogue->handedOut.load(), files);
    EXPECT_TRUE(prompter.Prompts().isEmpty());
    // The signal also ended the event loops; a loop of the test's own clears that.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
}
