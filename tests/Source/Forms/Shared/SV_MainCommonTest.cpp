/*
 * Exercises the shared main-window base through small derived windows. It covers the order of
 * construction steps, bounds and bars stored on close and restored, and application flags read and
 * saved at once. It also covers exit and close confirmation, exact captions, hints and shortcuts
 * for both profiles, caption padding, the settings runner, image pairing checked at creation, and
 * the snapshots command when the disk does not answer. The fixture sets up the start-up items and
 * points both roots' footage folders at fresh temp folders before each test. Every window is made
 * through Create<T>, which supplies the key the constructors take first.
 */
#include "Source/Forms/Shared/SV_MainCommon.h"

#include "Source/Base/SV_Settings.h"
#include "Source/Controls/BalloonHints.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Forms/Settings/SV_SettingsRunner.h"
#include "Source/Forms/Shared/SV_BarButton.h"
#include "tests/support/DiskAsks.h"
#include "tests/support/EventServing.h"
#include "tests/support/EventWait.h"
#include "tests/support/FootageReads.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"
#include "xuLib/Common/InitializationsExt.h"
#include "xuLib/GUI/Common/BoundsStore.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// A main window of the base, on either profile.
class TTestMain : public TfrmSV_MainCommon
{
public:
    TTestMain(TCreateKey key, const TSV_MainFormProfile &profile) : TfrmSV_MainCommon(key, profile)
    {
        // The object name is the key the window's bounds are stored under, as the frmTestMain
        // value in the bounds section shows.
        setObjectName(QStringLiteral("frmTestMain"));
    }
    using TfrmSV_MainCommon::StatusPanel;
};

// Runs the start-up items the window needs, in a sandbox whose footage root is a temp folder.
class TfrmSV_MainCommonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BoundsStoreRegister();
        SV_ResourcesRegister();
        InitializationsProcess();
        // Both roots get their own fresh footage folder, so a window of either profile works only
        // in the sandbox.
        for (const QString &key : {SV_RootKey, SV_PlayerRootKey})
            TSV_Settings(key).WriteString(SV_Catalogue::Section, SV_Catalogue::Root,
                                          TestEnvironment::newFolder(QStringLiteral("footage")));
        // Clearing the gallery caption keeps one test's caption from leaking into the next, which
        // matters for the player profile, where it must stay empty.
        GalleryCaptionSet(QString());
    }
    void TearDown() override { FinalizationsProcess(); }

    static std::unique_ptr<TTestMain> MainMake(const TSV_MainFormProfile &profile = TSV_MainFormProfile::Main())
    {
        return TfrmSV_MainCommon::Create<TTestMain>(profile);
    }
};

// Separators become "-" so a list compares both the visible order and where groups break.
QStringList Captions(const QList<QAction *> &actions)
{
    QStringList captions;
    for (const QAction *action : actions)
        captions.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return captions;
}

QStringList Names(const QList<QAction *> &actions)
{
    QStringList names;
    for (const QAction *action : actions)
        names.append(action->isSeparator() ? QStringLiteral("-") : action->objectName());
    return names;
}

// Finds a menu by its title on the menu bar and returns null when none matches; callers use the
// result at once.
QMenu *MenuOf(TfrmSV_MainCommon &form, const QString &title)
{
    for (QAction *action : form.tbMainMenu->actions()) {
        if (action->text() == title)
            return action->menu();
    }
    return nullptr;
}

} // namespace

TEST_F(TfrmSV_MainCommonTest, ConstructionRunsTheDerivedStepsInOrderOnAStoreMadeFirst)
{
    // A derived window that records its steps and extends the menus as data.
    class TRecordingMain : public TfrmSV_MainCommon
    {
    public:
        TRecordingMain(TCreateKey key, QStringList &steps, const QString &root)
            : TfrmSV_MainCommon(key, TSV_MainFormProfile::Main()), m_steps(steps)
        {
            // The flags and root recorded here prove the settings are already loaded when the
            // derived constructor body runs.
            m_steps << QStringLiteral("constructor, flags %1, root %2").arg(AppFlags()).arg(Catalogue()->Root().startsWith(root));
            // Items created in the constructor are only made here; the base lays them out later
            // through MenusBuild.
            bsiView = SubItemAdd(QStringLiteral("bsiView"), QStringLiteral("&View"));
            bbFullScreen = BarButtonAdd(QStringLiteral("bbFullScreen"), nullptr);
            bbFullScreen->CaptionSet(QStringLiteral("Full Scree&n"));
        }
        void MenuImagesAssign() override
        {
            m_steps << QStringLiteral("MenuImagesAssign");
            TfrmSV_MainCommon::MenuImagesAssign();
            // Assigning an image after the base ones is what gives bbFullScreen its icon.
            MenuImageAssign(QStringLiteral("FullScreen"), nullptr, bbFullScreen);
        }
        // layoutStored is false on a first start; the toolbar link is appended only then, so a
        // stored toolbar is not overwritten.
        void MenusBuild(bool layoutStored) override
        {
            m_steps << QStringLiteral("MenusBuild %1").arg(layoutStored);
            TfrmSV_MainCommon::MenusBuild(layoutStored);
            // Placing View before Help puts it last but one on the menu bar.
            MainMenuLayout().MenuAdd(QStringLiteral("bsiView"), QStringLiteral("bsiHelp"));
            MainMenuLayout().ItemAdd(QStringLiteral("bsiView"), QStringLiteral("bbFullScreen"));
            if (!layoutStored)
                ToolbarLinks().append({QStringLiteral("bbFullScreen"), true});
        }
        void GalleryCaptionUpdate() override
        {
            m_steps << QStringLiteral("GalleryCaptionUpdate, balloons %1").arg(BalloonHints() != nullptr);
            TfrmSV_MainCommon::GalleryCaptionUpdate();
        }
        QMenu *bsiView;
        TSV_BarButton *bbFullScreen;

    private:
        QStringList &m_steps;
    };

    TSV_Settings settings;
    // Flags 6 are stored before creation, so the constructor step reports 6 rather than the
    // default 3.
    settings.WriteInteger(SV_General::Section, SV_General::AppFlags, 6);
    const QString root = TestEnvironment::newFolder(QStringLiteral("loaded root"));
    settings.WriteString(SV_Catalogue::Section, SV_Catalogue::Root, root);
    QStringList steps;
    const auto form = TfrmSV_MainCommon::Create<TRecordingMain>(steps, root);
    // The base calls the constructor, then MenuImagesAssign, then MenusBuild and last
    // GalleryCaptionUpdate, once the balloon hints exist.
    EXPECT_EQ(steps, QStringList({QStringLiteral("constructor, flags 6, root 1"), QStringLiteral("MenuImagesAssign"),
                                  QStringLiteral("MenusBuild 0"), QStringLiteral("GalleryCaptionUpdate, balloons 1")}));
    EXPECT_EQ(Captions(form->tbMainMenu->actions()),
              QStringList({QStringLiteral("&File"), QStringLiteral("&Options"), QStringLiteral("&View"), QStringLiteral("&Help")}));
    // The menu item shows the button's caption with the two blanks of padding added.
    EXPECT_EQ(Captions(form->bsiView->actions()), QStringList({QStringLiteral("Full Scree&n  ")}));
    // The true flag on the appended link puts a separator before bbFullScreen.
    EXPECT_EQ(Names(form->tbMainToolbar->actions()),
              QStringList({QStringLiteral("bbSettings"), QStringLiteral("-"), QStringLiteral("bbFullScreen")}));
    EXPECT_FALSE(form->bbFullScreen->icon().isNull());
    EXPECT_FALSE(form->bbSettings->icon().isNull());
    EXPECT_FALSE(form->actSettings->icon().isNull());
}

TEST_F(TfrmSV_MainCommonTest, FirstStartOpensMaximisedAndClosingStoresTheBoundsAndTheBars)
{
    TSV_Settings settings;
    // A fresh store has no bounds section, which is why the window opens maximised.
    ASSERT_FALSE(settings.SectionExists(SV_Bounds::Section));
    {
        const auto form = MainMake();
        EXPECT_TRUE(form->windowState() & Qt::WindowMaximized);
        EXPECT_EQ(Names(form->tbMainToolbar->actions()), QStringList({QStringLiteral("bbSettings")}));
        // Leaving the scope destroys the shown window, and that is when its bounds and two bars
        // are stored.
        form->show();
    }
    EXPECT_TRUE(settings.ValueExists(SV_Bounds::Section, QStringLiteral("frmTestMain")));
    // Two bars are written, the menu bar and the toolbar.
    EXPECT_EQ(settings.ReadInteger(SV_Bounds::BarManagerSection, SV_Bounds::BarCount, 0), 2);
    EXPECT_EQ(settings.ReadString(SV_Bounds::BarManagerSection, QStringLiteral("Bar1Name"), QString()),
              QStringLiteral("Main Toolbar"));
    EXPECT_EQ(settings.ReadString(SV_Bounds::BarManagerSection, QStringLiteral("Bar1Items"), QString()),
              QStringLiteral("bbSettings"));

    // Stored bounds come back, and the window is no longer maximised for want of them.
    settings.WriteString(SV_Bounds::Section, QStringLiteral("frmTestMain"),
                         QStringLiteral("#frmTestMain#0:640|1:10|2:20|3:900|5:0|#"));
    // With the stored bounds back, the window opens at 900 by 640 and not maximised.
    const auto form = MainMake();
    EXPECT_FALSE(form->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(form->size(), QSize(900, 640));
}

TEST_F(TfrmSV_MainCommonTest, StoredToolbarComesBackAndExtraStoredBarsAreIgnored)
{
    TSV_Settings settings;
    // Three bars are stored. The toolbar holds bbGone, which the window does not have, and there
    // is an extra custom bar.
    BarLayoutWrite(settings, SV_Bounds::BarManagerSection,
                   {{QStringLiteral("Main Menu"), {{QStringLiteral("bsiHelp"), false}}},
                    {QStringLiteral("Main Toolbar"),
                     {{QStringLiteral("bbAbout"), false}, {QStringLiteral("bbSettings"), true}, {QStringLiteral("bbGone"), false}}},
                    {QStringLiteral("Custom 1"), {{QStringLiteral("bbExit"), false}}}});
    {
        const auto form = MainMake();
        // The stored menu-bar entry does not remove menus; all three are still built.
        EXPECT_EQ(Captions(form->tbMainMenu->actions()),
                  QStringList({QStringLiteral("&File"), QStringLiteral("&Options"), QStringLiteral("&Help")}));
        // The unknown bbGone is not shown, while bbSettings keeps the separator its true flag asks
        // for.
        EXPECT_EQ(Names(form->tbMainToolbar->actions()),
                  QStringList({QStringLiteral("bbAbout"), QStringLiteral("-"), QStringLiteral("bbSettings")}));
        // The extra stored bar makes no toolbar of its own.
        EXPECT_EQ(form->findChildren<QToolBar *>().size(), 1);
    }
    // On close only the two known bars are written back, and the toolbar text still keeps bbGone.
    EXPECT_EQ(settings.ReadInteger(SV_Bounds::BarManagerSection, SV_Bounds::BarCount, 0), 2);
    EXPECT_FALSE(settings.ValueExists(SV_Bounds::BarManagerSection, QStringLiteral("Bar2Name")));
    EXPECT_EQ(settings.ReadString(SV_Bounds::BarManagerSection, QStringLiteral("Bar1Items"), QString()),
              QStringLiteral("bbAbout,|bbSettings,bbGone"));

    // A layout whose count says none is stored gives the toolbar from scratch.
    settings.WriteInteger(SV_Bounds::BarManagerSection, SV_Bounds::BarCount, 0);
    // A count of 0 means no layout, so the toolbar is built from scratch with bbSettings alone.
    EXPECT_EQ(Names(MainMake()->tbMainToolbar->actions()), QStringList({QStringLiteral("bbSettings")}));
}

TEST_F(TfrmSV_MainCommonTest, AppFlagsKeepUnknownBitsSaveAtOnceAndReadBadValuesAsThree)
{
    struct Case
    {
        const char *name;
        QString stored;
        int loaded;
        bool balloons;
        int mask;
        bool on;
        int saved;
    };
    // With no value stored the flags read as 3, and setting afSysTrayMinimize gives 7. "112" keeps
    // its unknown bits with balloons off, and setting afConfirmExit gives 113. 7 with both low
    // bits cleared gives 4. A negative or non-numeric value reads as 3: clearing afConfirmExit
    // gives 2, while clearing the unset afSysTrayMinimize leaves 3.
    const Case cases[] = {
        {"nothing stored", QString(), 3, true, afSysTrayMinimize, true, 7},
        {"unknown bits kept", QStringLiteral("112"), 112, false, afConfirmExit, true, 113},
        {"cleared", QStringLiteral("7"), 7, true, afBalloonHintsShow | afConfirmExit, false, 4},
        {"negative", QStringLiteral("-5"), 3, true, afConfirmExit, false, 2},
        {"no number", QStringLiteral("x3"), 3, true, afSysTrayMinimize, false, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TSV_Settings settings;
        // The value is deleted first so no row sees what an earlier row saved.
        settings.DeleteKey(SV_General::Section, SV_General::AppFlags);
        if (!c.stored.isNull())
            settings.WriteString(SV_General::Section, SV_General::AppFlags, c.stored);
        const auto form = MainMake();
        EXPECT_EQ(form->AppFlags(), c.loaded);
        EXPECT_EQ(form->BalloonHints()->Enabled(), c.balloons);
        // Asking for two bits together is true only when both are set, which here means the low
        // two bits of the loaded flags.
        EXPECT_EQ(form->AppFlagGet(afConfirmExit | afBalloonHintsShow), (c.loaded & 3) == 3);
        form->AppFlagSet(c.mask, c.on);
        EXPECT_EQ(form->AppFlags(), c.saved);
        // AppFlagSet writes the new flags to the store at once, with no close needed.
        EXPECT_EQ(TSV_Settings().ReadInteger(SV_General::Section, SV_General::AppFlags, -1), c.saved);
    }
}

TEST_F(TfrmSV_MainCommonTest, ExitNeverAsksAndTheCloseRequestClosesWithoutAsking)
{
    // A window whose close query asks, as the main program's does.
    class TAskingMain : public TfrmSV_MainCommon
    {
    public:
        explicit TAskingMain(TCreateKey key) : TfrmSV_MainCommon(key, TSV_MainFormProfile::Main())
        {
            setObjectName(QStringLiteral("frmAskingMain"));
            // Listening under the class name lets the close-request row send WM_CLOSEREQUEST to
            // this window.
            EXPECT_TRUE(MessageWindowListen(QStringLiteral("TAskingMain"), MessageWindow::SingleInstance));
        }

    protected:
        void FormCloseQuery(bool &canClose) override
        {
            canClose = MessageDlgEx(QStringLiteral("Are you sure?"), mtConfirmation, {mbYes, mbNo}, 0) == mrYes;
        }
    };

    // A plain close asks, and answered No it keeps the window without saving flags. Exit from the
    // action or its bar button skips the question and writes the flags. A close request by message
    // closes without asking or saving.
    const struct
    {
        const char *name;
        std::function<void(TAskingMain &form)> close;
        int prompts;
        bool flagsSaved;
    } cases[] = {
        {"close asks, No keeps the window", [](TAskingMain &form) { EXPECT_FALSE(form.close()); }, 1, false},
        {"Exit", [](TAskingMain &form) { form.actExit->trigger(); }, 0, true},
        {"Exit button", [](TAskingMain &form) { form.bbExit->trigger(); }, 0, true},
        {"close request",
         [](TAskingMain &form) {
             EXPECT_EQ(EventServing::CallServing([] {
                           return WindowMessages::MessageSend(QStringLiteral("TAskingMain"), WM_CLOSEREQUEST);
                       }),
                       WindowMessages::TSendResult::Handled);
             // The request is remembered, so CloseRequested turns true.
             EXPECT_TRUE(form.CloseRequested());
         },
         0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TSV_Settings().WriteInteger(SV_General::Section, SV_General::AppFlags, 3);
        const auto form = TfrmSV_MainCommon::Create<TAskingMain>();
        ASSERT_TRUE(form->AppFlagGet(afConfirmExit));
        EXPECT_FALSE(form->CloseRequested());
        form->show();
        // Exit writes the window's flags back over what the store holds.
        TSV_Settings().WriteInteger(SV_General::Section, SV_General::AppFlags, 0);
        // The scripted prompter answers No to the first question.
        TScriptedPrompter prompter({mrNo});
        c.close(*form);
        EXPECT_EQ(prompter.Prompts().size(), c.prompts);
        // The window stays visible only in the row that asked and was refused.
        EXPECT_EQ(form->isVisible(), c.prompts != 0);
        EXPECT_EQ(TSV_Settings().ReadInteger(SV_General::Section, SV_General::AppFlags, -1), c.flagsSaved ? 3 : 0);
        // Answering Yes next makes the final close succeed in the asking row, so every row ends
        // with its window closed.
        prompter.Answer(mrYes);
        form->close();
        EXPECT_FALSE(form->isVisible());
    }
}

TEST_F(TfrmSV_MainCommonTest, AfterAnExitRefusedFurtherOnTheNextCloseAsksAgain)
{
    class TRefusingMain : public TfrmSV_MainCommon
    {
    public:
        explicit TRefusingMain(TCreateKey key) : TfrmSV_MainCommon(key, TSV_MainFormProfile::Main())
        {
            setObjectName(QStringLiteral("frmRefusingMain"));
        }

    protected:
        void FormCloseQuery(bool &canClose) override
        {
            canClose = MessageDlgEx(QStringLiteral("Are you sure?"), mtConfirmation, {mbYes, mbNo}, 0) == mrYes;
        }
        // Refuses the first close after the base, as a running archive's question does.
        void closeEvent(QCloseEvent *event) override
        {
            // The base runs first; only a close it accepted is then turned down once.
            TfrmSV_MainCommon::closeEvent(event);
            if (event->isAccepted() && !m_refused) {
                m_refused = true;
                event->ignore();
            }
        }

    private:
        bool m_refused = false;
    };

    const auto form = TfrmSV_MainCommon::Create<TRefusingMain>();
    form->show();
    TScriptedPrompter prompter({mrNo});
    // Exit skips the question, but the derived refusal keeps the window open.
    form->actExit->trigger();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(prompter.Prompts().isEmpty());
    // The skip does not carry over: the next close asks again, and the scripted No keeps the
    // window.
    EXPECT_FALSE(form->close());
    EXPECT_EQ(prompter.Prompts().size(), 1);
}

TEST_F(TfrmSV_MainCommonTest, MenusCaptionsHintsAndShortcutsAreExact)
{
    // Only the main profile has a purger and a gallery caption, which is padded like other bar
    // captions; the player's stays empty.
    const struct
    {
        const char *name;
        TSV_MainFormProfile profile;
        QString exitHint;
        QString galleryCaption;
        bool purger;
    } cases[] = {
        {"main", TSV_MainFormProfile::Main(), QStringLiteral("Exit Kivo Rizi"), QStringLiteral("View Snapshots  "), true},
        {"player", TSV_MainFormProfile::Player(), QStringLiteral("Exit Kivo Rizi Player"), QString(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GalleryCaptionSet(QString());
        const auto form = MainMake(c.profile);
        EXPECT_EQ(form->Settings()->RootKey(), c.profile.rootKey);
        EXPECT_EQ(form->Catalogue()->Purger() != nullptr, c.purger);
        EXPECT_EQ(GalleryCaptionGet(), c.galleryCaption);
        EXPECT_EQ(form->minimumSize(), QSize(620, 600));

        EXPECT_EQ(Captions(form->tbMainMenu->actions()),
                  QStringList({QStringLiteral("&File"), QStringLiteral("&Options"), QStringLiteral("&Help")}));
        // Menu items show the padded bar-button captions, one item per menu.
        EXPECT_EQ(Captions(MenuOf(*form, QStringLiteral("&File"))->actions()), QStringList({QStringLiteral("E&xit  ")}));
        EXPECT_EQ(Captions(MenuOf(*form, QStringLiteral("&Options"))->actions()),
                  QStringList({QStringLiteral("&Settings...  ")}));
        EXPECT_EQ(Captions(MenuOf(*form, QStringLiteral("&Help"))->actions()), QStringList({QStringLiteral("A&bout...  ")}));
        EXPECT_EQ(form->bbExit->shortcut(), QKeySequence(QStringLiteral("Alt+F4")));
        EXPECT_EQ(form->bbSettings->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
        EXPECT_TRUE(form->bbAbout->shortcut().isEmpty());

        // Actions keep the bare caption while bar buttons show it padded. Tool tips hold the short
        // hint and status tips the long one, and the gallery action has no long hint.
        const struct
        {
            QAction *action;
            QString caption;
            QString shortHint;
            QString longHint;
        } actions[] = {
            {form->actSettings, QStringLiteral("&Settings..."), QStringLiteral("Settings"),
             QStringLiteral("Change application settings")},
            {form->actAbout, QStringLiteral("A&bout..."), QStringLiteral("About"), QStringLiteral("Show About Box...")},
            {form->actExit, QStringLiteral("E&xit"), QStringLiteral("Exit"), c.exitHint},
            {form->bbExit, QStringLiteral("E&xit  "), QStringLiteral("Exit"), c.exitHint},
            {form->bbSettings, QStringLiteral("&Settings...  "), QStringLiteral("Settings"),
             QStringLiteral("Change application settings")},
            {form->actCamvexGallery, QStringLiteral("View Snapshots"), QStringLiteral("View Snapshots"), QString()},
        };
        for (const auto &a : actions) {
            SCOPED_TRACE(a.action->objectName().toStdString());
            EXPECT_EQ(a.action->text(), a.caption);
            EXPECT_EQ(a.action->toolTip(), a.shortHint);
            EXPECT_EQ(a.action->statusTip(), a.longHint);
        }

        // One fixed toolbar beside the menu bar, its text beside the small image.
        EXPECT_EQ(form->menuWidget(), form->pnlBars);
        // Both bars sit two levels below pnlBars, the window's menu widget.
        EXPECT_EQ(form->tbMainMenu->parentWidget()->parentWidget(), form->pnlBars);
        EXPECT_EQ(form->tbMainToolbar->parentWidget()->parentWidget(), form->pnlBars);
        EXPECT_FALSE(form->tbMainToolbar->isMovable());
        EXPECT_FALSE(form->tbMainToolbar->isFloatable());
        EXPECT_EQ(form->tbMainToolbar->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        EXPECT_EQ(form->tbMainToolbar->iconSize(), QSize(16, 16));
        // The toolbar text keeps the padding but not the mnemonic mark.
        EXPECT_EQ(form->bbSettings->iconText(), QStringLiteral("Settings...  "));
        EXPECT_EQ(form->contextMenuPolicy(), Qt::NoContextMenu);

        // The status bar's first panel shows the long part of hints, 460 px wide where the window has room.
        EXPECT_EQ(form->stbMain, form->statusBar());
        // The window is made wide enough for the first panel to reach its 460 px.
        form->resize(1024, 700);
        form->show();
        // The panel width settles only after layout, so the test waits for it.
        EXPECT_TRUE(EventWait::Until([&] { return form->StatusPanel(0)->width() == 460; }));
        // A status tip event carrying the long hint is what puts it into the first panel.
        QStatusTipEvent tip(form->actExit->statusTip());
        QApplication::sendEvent(form.get(), &tip);
        EXPECT_EQ(form->StatusPanel(0)->text(), c.exitHint);
    }
}

TEST_F(TfrmSV_MainCommonTest, CaptionsAlreadyEndingInTwoBlanksKeepTheirLength)
{
    class TPaddedMain : public TfrmSV_MainCommon
    {
    public:
        explicit TPaddedMain(TCreateKey key) : TfrmSV_MainCommon(key, TSV_MainFormProfile::Main())
        {
            // A caption with two trailing blanks is kept, one with a single blank gains two more,
            // and one with none gains two.
            for (const QString &caption : {QStringLiteral("Two  "), QStringLiteral("One "), QStringLiteral("None")})
                BarButtonAdd(QStringLiteral("bb%1").arg(caption.trimmed()), nullptr)->CaptionSet(caption);
        }
    };
    const auto form = TfrmSV_MainCommon::Create<TPaddedMain>();
    const auto caption = [&](const char *name) { return form->findChild<TSV_BarButton *>(QLatin1String(name))->text(); };
    EXPECT_EQ(caption("bbTwo"), QStringLiteral("Two  "));
    EXPECT_EQ(caption("bbOne"), QStringLiteral("One   "));
    EXPECT_EQ(caption("bbNone"), QStringLiteral("None  "));
    // A caption the action changes later stays padded.
    form->actExit->setText(QStringLiteral("&Quit"));
    // bbExit follows its action's new text and pads it again.
    EXPECT_EQ(form->bbExit->text(), QStringLiteral("&Quit  "));
}

TEST_F(TfrmSV_MainCommonTest, SettingsRunThroughTheRunnerAndOkSavesTheFlagsAtOnce)
{
    // The fake records the catalogue and the flags it was shown, replaces the flags with chosen,
    // and returns ok as the dialog's result.
    struct TFakeRunner : ISV_SettingsRunner
    {
        bool ok = true;
        int chosen = 0;
        TSV_Catalogue *catalogue = nullptr;
        QList<int> shown;
        bool SettingsDialogShow(TSV_Catalogue &c, int &appFlags) override
        {
            catalogue = &c;
            shown.append(appFlags);
            appFlags = chosen;
            return ok;
        }
    };

    const auto form = MainMake();
    // With no runner set, both settings commands are disabled and SettingsEdit returns false.
    EXPECT_FALSE(form->actSettings->isEnabled());
    EXPECT_FALSE(form->bbSettings->isEnabled());
    EXPECT_FALSE(form->SettingsEdit());

    auto owned = std::make_unique<TFakeRunner>();
    TFakeRunner &runner = *owned;
    // The form takes ownership of the runner; the reference is kept only to steer it.
    form->SettingsRunnerSet(std::move(owned));
    EXPECT_TRUE(form->bbSettings->isEnabled());
    ASSERT_TRUE(form->BalloonHints()->Enabled());

    // A cancelled dialog leaves the flags at 3 even though the fake set them to 0, and balloons
    // stay on.
    runner.ok = false;
    runner.chosen = 0;
    form->bbSettings->trigger();
    EXPECT_EQ(runner.catalogue, form->Catalogue());
    EXPECT_EQ(form->AppFlags(), 3);
    EXPECT_TRUE(form->BalloonHints()->Enabled());

    runner.ok = true;
    // 0x105 lacks the balloon bit, so balloons turn off. It is also saved over the 3 written just
    // before.
    runner.chosen = 0x105;
    TSV_Settings().WriteInteger(SV_General::Section, SV_General::AppFlags, 3);
    form->actSettings->trigger();
    EXPECT_EQ(form->AppFlags(), 0x105);
    EXPECT_EQ(TSV_Settings().ReadInteger(SV_General::Section, SV_General::AppFlags, -1), 0x105);
    EXPECT_FALSE(form->BalloonHints()->Enabled());
    // Both calls were shown 3, because the cancelled one changed nothing.
    EXPECT_EQ(runner.shown, QList<int>({3, 3}));
}

TEST_F(TfrmSV_MainCommonTest, ImagePairsLandingApartStopTheCreationAndSaveNothing)
{
    class TUnevenMain : public TfrmSV_MainCommon
    {
    public:
        explicit TUnevenMain(TCreateKey key) : TfrmSV_MainCommon(key, TSV_MainFormProfile::Main())
        {
            setObjectName(QStringLiteral("frmUnevenMain"));
        }
        void MenuImagesAssign() override
        {
            // An extra small image added before the base's own assignment puts the pairs at
            // different places, so creation fails.
            PngResourceToCollection(PngImagesSmall(), QStringLiteral("Info16"));
            TfrmSV_MainCommon::MenuImagesAssign();
        }
    };
    const QString error = ErrorOf([] { TfrmSV_MainCommon::Create<TUnevenMain>(); });
    // Only the start of the message is compared, since what follows it depends on the source.
    EXPECT_TRUE(error.startsWith(QStringLiteral("Assertion failure (SV_MainCommon, line "))) << error.toStdString();
    TSV_Settings settings;
    // The failed creation leaves no bounds section behind.
    EXPECT_FALSE(settings.SectionExists(SV_Bounds::Section));
}

// "View Snapshots" asks the disk for the folder on a worker while the window waits: no answer within
// the bound is told in one box with the whole text and the late answer opens nothing; a click on a
// disk known not to answer is told at once, with no wait; an answer goes on as the command did.
TEST_F(TfrmSV_MainCommonTest, ViewSnapshotsTellsADiskThatDoesNotAnswerOnceAndOpensNothingLater)
{
    const auto form = MainMake();
    form->Catalogue()->SnapshotsSet(TestEnvironment::newFolder(QStringLiteral("stick")) + QStringLiteral("/Snapshots"));
    const QString folder = form->Catalogue()->SnapshotsFolder(QString());
    const QString notAnswering = QStringLiteral("The disk of \"%1\" does not answer. Try again when it answers.").arg(folder);
    {
        FootageReads::Held held;
        // The held runner keeps every answer until AnswerAll, and the bound of 0 ends the wait at
        // once.
        const ScopedDiskAsks seams(held.Runner(), 0);
        TScriptedPrompter prompter({mrOk, mrOk});
        form->actCamvexGallery->trigger();
        // The ask is made for the snapshots folder itself.
        EXPECT_EQ(held.Keys(), QStringList{folder});
        ASSERT_EQ(prompter.Prompts().size(), 1);
        EXPECT_EQ(prompter.Last().message, notAnswering);
        bool queuedRan = false;
        // The queued call checks that the second click tells at once without serving events in
        // between.
        QMetaObject::invokeMethod(
            form.get(), [&queuedRan] { queuedRan = true; }, Qt::QueuedConnection);
        form->actCamvexGallery->trigger();
        EXPECT_FALSE(queuedRan);
        ASSERT_EQ(prompter.Prompts().size(), 2);
        EXPECT_EQ(prompter.Last().message, notAnswering);
        // Late answers raise no new box and leave the window enabled.
        held.AnswerAll();
        QCoreApplication::processEvents();
        EXPECT_EQ(prompter.Prompts().size(), 2);
        EXPECT_TRUE(form->isEnabled());
    }
    // The inline runner answers at once, so the command goes on and reports that the folder does
    // not exist.
    const ScopedDiskAsks seams(&FootageReads::Inline);
    TScriptedPrompter prompter({mrOk});
    form->actCamvexGallery->trigger();
    ASSERT_EQ(prompter.Prompts().size(), 1);
    EXPECT_EQ(prompter.Last().message, QStringLiteral("The folder \"%1\" does not exist").arg(folder));
}
