/*
 * Implements the shared main window. The constructor makes the settings store and the catalogue,
 * loads the saved state, then builds the actions, the bar panel, the status bar, the sub-menus and
 * the bar buttons. Create then runs Loaded, which fills the image list, reads the stored toolbar
 * layout, calls MenusBuild and builds the bars. Next comes FormCreate, which sets up the balloon
 * hints and restores the bounds. The bars are rebuilt from TSV_MenuLayout and TSV_BarItemLinks
 * data by looking up objects by name, so only names registered through SubItemAdd and BarButtonAdd
 * appear. Exit and close requests skip FormCloseQuery, and an accepted close emits Closed.
 */
#include "Source/Forms/Shared/SV_MainCommon.h"

#include "Source/Base/SV_Settings.h"
#include "Source/Controls/BalloonHints.h"
#include "Source/Controls/SV_DiskWait.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Footage/SV_PlayerCatalogue.h"
#include "Source/Footage/SV_Purger.h"
#include "Source/Forms/Dialogs/SV_About.h"
#include "Source/Forms/Settings/SV_SettingsRunner.h"
#include "Source/Forms/Shared/SV_BarButton.h"
#include "Source/Forms/Shared/SV_CloseSignals.h"
#include "xuLib/GUI/Common/BoundsStore.h"
#include "xuLib/GUI/Common/FormsExt.h"
#include "xuLib/GUI/Common/HintsExt.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>

namespace {

// These names key the stored bars in the BarManager section. Loaded picks out the toolbar by
// MainToolbarName, so a stored bar under any other name is ignored.
const QString MainMenuBarName = QStringLiteral("Main Menu");
const QString MainToolbarName = QStringLiteral("Main Toolbar");
// The gallery caption already ends with the two blanks that BarCaptionPad would add.
const QString GalleryCaption = QStringLiteral("View Snapshots  ");
const TBoundsSetItems FormBoundsItems{bsiHeight, bsiLeft, bsiTop, bsiWidth, bsiWindowState};

// The action is parented to the form, so it is deleted with the form. Its object name lets it be
// found by name. An empty hint leaves the action without one.
QAction *ActionMake(QObject *form, const char *name, const QString &caption, const QString &hint = QString())
{
    auto *action = new QAction(caption, form);
    action->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty())
        HintSet(action, hint);
    return action;
}

// Adds the linked items that find knows to a menu or toolbar, a separator before each that begins a
// group (none at the top).
void LinksAdd(QWidget *bar, const TSV_BarItemLinks &links, const std::function<QAction *(const QString &)> &find)
{
    for (const TSV_BarItemLink &link : links) {
        QAction *item = find(link.item);
        if (!item)
            continue;
        // No separator is added while the bar is still empty. A group start at the top, or after
        // items that find did not know, therefore adds no leading line.
        if (link.beginGroup && !bar->actions().isEmpty()) {
            if (auto *menu = qobject_cast<QMenu *>(bar))
                menu->addSeparator();
            else if (auto *toolbar = qobject_cast<QToolBar *>(bar))
                toolbar->addSeparator();
        }
        bar->addAction(item);
    }
}

} // namespace

TSV_MainFormProfile TSV_MainFormProfile::Main()
{
    // The main program's profile turns both the gallery and the purger on and has no catalogue
    // factory, so CatalogueCreate makes a plain TSV_Catalogue.
    return {SV_RootKey, QStringLiteral("Exit|Exit Kivo Rizi"), true, true, {}};
}

TSV_MainFormProfile TSV_MainFormProfile::Player(const QString &rootParameter, const QString &programFolder)
{
    TSV_MainFormProfile profile{SV_PlayerRootKey, QStringLiteral("Exit|Exit Kivo Rizi Player"), false, false, {}};
    // The folder is resolved now, and the lambda captures it by value, so the catalogue later gets
    // this exact folder.
    const QString folder = programFolder.isEmpty() ? ProgramFolderGet() : programFolder;
    // The player's factory ignores the purger factory, which is empty anyway because the profile
    // turns purger off.
    profile.catalogueCreate = [rootParameter, folder](TSV_Settings *settings, const TSV_PurgerFactory &) {
        return std::unique_ptr<TSV_Catalogue>(std::make_unique<TSV_PlayerCatalogue>(settings, rootParameter, folder));
    };
    return profile;
}

namespace {

std::unique_ptr<TSV_Catalogue> CatalogueCreate(const TSV_MainFormProfile &profile, TSV_Settings *settings)
{
    // Only a profile with purger set passes TSV_Purger::Create; any other gets a
    // default-constructed factory.
    const TSV_PurgerFactory purger = profile.purger ? TSV_PurgerFactory(&TSV_Purger::Create) : TSV_PurgerFactory();
    if (profile.catalogueCreate)
        return profile.catalogueCreate(settings, purger);
    return std::make_unique<TSV_Catalogue>(settings, purger);
}

} // namespace

// m_settings is declared before m_catalogue, so the store already exists when CatalogueCreate
// receives its pointer.
TfrmSV_MainCommon::TfrmSV_MainCommon(TCreateKey, const TSV_MainFormProfile &profile, QWidget *parent)
    : QMainWindow(parent),
      m_profile(profile),
      m_settings(std::make_unique<TSV_Settings>(profile.rootKey)),
      m_catalogue(CatalogueCreate(profile, m_settings.get())),
      m_imagesSmall(QSize(16, 16))
{
    setObjectName(QStringLiteral("frmSV_MainCommon"));
    // State is loaded before any widget exists, so window flags and the maximised state are set
    // before the first show.
    StateLoad();

    // The form content, made once the store and the catalogue exist.
    setMinimumSize(620, 600);
    setContextMenuPolicy(Qt::NoContextMenu);

    actSettings = ActionMake(this, "actSettings", QStringLiteral("&Settings..."),
                             QStringLiteral("Settings|Change application settings"));
    actAbout = ActionMake(this, "actAbout", QStringLiteral("A&bout..."), QStringLiteral("About|Show About Box..."));
    actExit = ActionMake(this, "actExit", QStringLiteral("E&xit"));
    actCamvexGallery = ActionMake(this, "actCamvexGallery", QStringLiteral("View Snapshots"));
    connect(actSettings, &QAction::triggered, this, GuardedSlot([this] { actSettingsExecute(); }));
    connect(actAbout, &QAction::triggered, this, GuardedSlot([this] { actAboutExecute(); }));
    connect(actExit, &QAction::triggered, this, GuardedSlot([this] { actExitExecute(); }));
    connect(actCamvexGallery, &QAction::triggered, this, GuardedSlot([this] { actCamvexGalleryExecute(); }));
    // Settings stays disabled until SettingsRunnerSet supplies a runner.
    actSettings->setEnabled(false);

    pnlBars = new QWidget(this);
    pnlBars->setObjectName(QStringLiteral("pnlBars"));
    auto *barsLayout = new QHBoxLayout(pnlBars);
    barsLayout->setContentsMargins(0, 0, 0, 0);
    barsLayout->setSpacing(0);
    bdcMainMenu = new QWidget(pnlBars);
    bdcMainMenu->setObjectName(QStringLiteral("bdcMainMenu"));
    auto *menuLayout = new QHBoxLayout(bdcMainMenu);
    menuLayout->setContentsMargins(0, 0, 0, 0);
    tbMainMenu = new QMenuBar(bdcMainMenu);
    tbMainMenu->setObjectName(QStringLiteral("tbMainMenu"));
    tbMainMenu->setWindowTitle(MainMenuBarName);
    // Non-native, so the menu bar stays inside pnlBars beside the toolbar instead of moving to a
    // platform menu bar.
    tbMainMenu->setNativeMenuBar(false);
    // Centred on the toolbar's row, so both bars' captions share one line.
    menuLayout->addWidget(tbMainMenu, 0, Qt::AlignVCenter);
    bdcToolBar = new QWidget(pnlBars);
    bdcToolBar->setObjectName(QStringLiteral("bdcToolBar"));
    auto *toolLayout = new QHBoxLayout(bdcToolBar);
    toolLayout->setContentsMargins(0, 0, 0, 0);
    tbMainToolbar = new QToolBar(MainToolbarName, bdcToolBar);
    tbMainToolbar->setObjectName(QStringLiteral("tbMainToolbar"));
    tbMainToolbar->setMovable(false);
    tbMainToolbar->setFloatable(false);
    tbMainToolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tbMainToolbar->setIconSize(QSize(16, 16));
    // With its toggle action disabled, the fixed toolbar cannot be hidden through that action.
    tbMainToolbar->toggleViewAction()->setEnabled(false);
    toolLayout->addWidget(tbMainToolbar);
    barsLayout->addWidget(bdcMainMenu);
    // Stretch 1 gives the toolbar all the remaining width, while the menu bar keeps its own size.
    barsLayout->addWidget(bdcToolBar, 1);
    // setMenuWidget places the whole panel, so both bars share one row above the central area.
    setMenuWidget(pnlBars);

    stbMain = new QStatusBar(this);
    stbMain->setObjectName(QStringLiteral("stbMain"));
    setStatusBar(stbMain);
    // The first panel becomes the hint panel: it is at most 460 wide and gives way down to 115.
    StatusPanelAdd(460);

    bsiFile = SubItemAdd(QStringLiteral("bsiFile"), QStringLiteral("&File"));
    bsiOptions = SubItemAdd(QStringLiteral("bsiOptions"), QStringLiteral("&Options"));
    bsiHelp = SubItemAdd(QStringLiteral("bsiHelp"), QStringLiteral("&Help"));
    // Each button is registered under its object name, which is the name that menu layouts and
    // stored links refer to.
    bbExit = BarButtonAdd(QStringLiteral("bbExit"), actExit);
    bbExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    bbSettings = BarButtonAdd(QStringLiteral("bbSettings"), actSettings);
    bbSettings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    bbAbout = BarButtonAdd(QStringLiteral("bbAbout"), actAbout);
}

TfrmSV_MainCommon::~TfrmSV_MainCommon()
{
    // The registration made in Created is undone first.
    CloseSignalsWindowClear(this);
    // The hook captures this, so it is cleared before the window's members go away.
    if (m_balloonHints)
        m_balloonHints->OnQuery = nullptr;
    // Only a window whose Create completed saves its state. Exceptions are caught here because a
    // destructor must not throw.
    if (m_created) {
        try {
            FormDestroy();
        } catch (const std::exception &e) {
            qCritical("The main window's state was not saved: %s", e.what());
        }
    }
    // The widgets go before the store and the catalogue they may refer to.
    qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    // The catalogue was given a pointer to the store, so it is freed first.
    m_catalogue.reset();
    m_settings.reset();
    m_balloonHints.reset();
}

void TfrmSV_MainCommon::Created()
{
    CloseSignalsWindowSet(this);
}

void TfrmSV_MainCommon::FormDestroy()
{
    // A window that never showed was never laid out, so its geometry is not worth saving.
    if (m_everShown)
        GlobalBoundsStore().BoundsSave(objectName(), this);
    StateSave();
}

bool TfrmSV_MainCommon::AppFlagGet(int mask) const
{
    return FlagsContain(m_appFlags, mask);
}

void TfrmSV_MainCommon::AppFlagSet(int mask, bool on)
{
    // The new flags are written straight away through AppFlagsSave.
    m_appFlags = FlagSet(m_appFlags, mask, on);
    AppFlagsSave();
}

void TfrmSV_MainCommon::AppFlagsLoad()
{
    // This replaces the default of 3 (confirm exit plus balloon hints) with the stored flags.
    m_appFlags = AppFlagsRead(*m_settings);
}

void TfrmSV_MainCommon::AppFlagsSave()
{
    AppFlagsWrite(*m_settings, m_appFlags);
}

void TfrmSV_MainCommon::StateLoad()
{
    AppFlagsLoad();
    m_catalogue->Load();
    // With no Bounds section (a first run) the window starts maximised. Otherwise the stored
    // bounds go into the global store, and FormCreate applies them.
    if (!m_settings->SectionExists(SV_Bounds::Section))
        setWindowState(windowState() | Qt::WindowMaximized);
    else
        GlobalBoundsStore().LoadFromSettings(*m_settings, SV_Bounds::Section);
}

void TfrmSV_MainCommon::StateSave()
{
    // The menu bar is stored as its sub-menu names, none beginning a group. Loaded reads back only
    // the toolbar's links and builds the menus anew.
    TSV_BarItemLinks menus;
    for (const QString &menu : m_mainMenu.Menus())
        menus.append({menu, false});
    BarLayoutWrite(*m_settings, SV_Bounds::BarManagerSection,
                   {{MainMenuBarName, menus}, {MainToolbarName, m_toolbarLinks}});
    GlobalBoundsStore().SaveToSettings(*m_settings, SV_Bounds::Section);
}

int TfrmSV_MainCommon::MenuImageAssign(const QString &name, QAction *action, QAction *button)
{
    // Only the small collection feeds the image list in Loaded, so one index has to stand for both
    // sizes.
    const int small = PngResourceToCollection(m_pngSmall, name + QStringLiteral("16"));
    const int large = PngResourceToCollection(m_pngLarge, name + QStringLiteral("32"));
    if (small != large)
        throw EAssertionFailed(QStringLiteral("Assertion failure (SV_MainCommon, line %1)").arg(__LINE__));
    if (action)
        ImageIndexSet(action, small);
    if (button)
        ImageIndexSet(button, small);
    return small;
}

TSkinData &TfrmSV_MainCommon::SkinDataGet() const
{
    return ResourcesGet()->SkinData;
}

void TfrmSV_MainCommon::SettingsRunnerSet(std::unique_ptr<ISV_SettingsRunner> runner)
{
    m_settingsRunner = std::move(runner);
    // Passing an empty runner disables Settings again.
    actSettings->setEnabled(m_settingsRunner != nullptr);
}

bool TfrmSV_MainCommon::SettingsEdit()
{
    if (!m_settingsRunner)
        return false;
    // The dialog works on a copy, so a cancelled dialog leaves m_appFlags untouched; the caller
    // saves the flags.
    int flags = m_appFlags;
    if (!m_settingsRunner->SettingsDialogShow(*m_catalogue, flags))
        return false;
    m_appFlags = flags;
    return true;
}

void TfrmSV_MainCommon::GalleryCaptionUpdate()
{
    if (m_profile.snapshotGallery)
        GalleryCaptionSet(GalleryCaption);
}

void TfrmSV_MainCommon::BalloonHintQuery(QWidget *, QString &, bool &, QString &)
{
}

// The base assigns only the Settings image; overrides add their own and call this.
void TfrmSV_MainCommon::MenuImagesAssign()
{
    MenuImageAssign(QStringLiteral("Settings"), actSettings, bbSettings);
}

void TfrmSV_MainCommon::MenusBuild(bool layoutStored)
{
    // The layout is cleared so a repeated call starts over. Each sub-menu is added before its
    // items, because ItemAdd raises for a sub-menu that is not there yet.
    m_mainMenu.Clear();
    m_mainMenu.MenuAdd(bsiFile->objectName());
    m_mainMenu.ItemAdd(bsiFile->objectName(), bbExit->objectName(), true);
    m_mainMenu.MenuAdd(bsiOptions->objectName());
    m_mainMenu.ItemAdd(bsiOptions->objectName(), bbSettings->objectName());
    m_mainMenu.MenuAdd(bsiHelp->objectName());
    m_mainMenu.ItemAdd(bsiHelp->objectName(), bbAbout->objectName(), true);
    // With a stored layout, m_toolbarLinks keeps what Loaded read. Otherwise the toolbar defaults
    // to the Settings button alone.
    if (!layoutStored)
        m_toolbarLinks = {{bbSettings->objectName(), false}};
}

void TfrmSV_MainCommon::Loaded()
{
    // Images are assigned first so their indices exist before the list is filled.
    MenuImagesAssign();
    // The bars show the small images only: a large image is the same as the small one.
    for (const QImage &image : std::as_const(m_pngSmall))
        m_imagesSmall.Add(image);
    m_pngSmall.clear();
    m_pngLarge.clear();
    // Indices set before the list was filled were out of range for ImageApply, so they are applied
    // now.
    for (auto it = m_imageIndices.cbegin(); it != m_imageIndices.cend(); ++it)
        ImageApply(it.key(), it.value());

    // Of a stored layout only the bars the form defines count; its menu bar is built anew.
    int barCount = 0;
    // At most the two bars the form writes are read.
    const QList<TSV_StoredBar> stored = BarLayoutRead(*m_settings, SV_Bounds::BarManagerSection, 2, barCount);
    for (const TSV_StoredBar &bar : stored) {
        if (bar.name == MainToolbarName)
            m_toolbarLinks = bar.links;
    }
    // The stored count decides, not the bars read: any nonzero BarCount counts as a stored layout.
    MenusBuild(barCount != 0);
    BarsBuild();

    // Captions are padded only after the bars exist.
    for (TSV_BarButton *button : std::as_const(m_barButtons))
        button->CaptionPad();
}

void TfrmSV_MainCommon::FormCreate()
{
    m_startCancelled = false;
    m_balloonHints = TBalloonHints::CreateFromResource(QStringLiteral("BalloonHints"));
    // Balloon hints follow the afBalloonHintsShow bit, which StateLoad loaded.
    m_balloonHints->SetEnabled(AppFlagGet(afBalloonHintsShow));
    m_balloonHints->OnQuery = [this](QWidget *control, QString &title, bool &canShow, QString &text) {
        BalloonHintQuery(control, title, canShow, text);
    };
    HintSet(actExit, m_profile.exitHint);
    GalleryCaptionUpdate();
    // This restores, under the form's object name, the bounds that StateLoad put into the global
    // store.
    GlobalBoundsStore().BoundsGroupAddAndRestore(objectName(), this, {{this, FormBoundsItems}});
}

void TfrmSV_MainCommon::FormCloseQuery(bool &)
{
}

void TfrmSV_MainCommon::MessageHandle(int message)
{
    if (message == WM_CLOSEREQUEST) {
        // The flag is set before close so that closeEvent skips FormCloseQuery.
        m_closeRequested = true;
        close();
    }
}

void TfrmSV_MainCommon::SignalClose()
{
    m_closeRequested = true;
    close();
    // A box's own loop, or a window hidden in the tray, would keep the program running.
    QCoreApplication::exit(0);
}

bool TfrmSV_MainCommon::MessageWindowListen(const QString &className, MessageWindow::TInstancing instancing)
{
    // Each message runs through GuardedCall, just as the action slots run through GuardedSlot.
    m_messageWindow.OnMessage = [this](int message) { GuardedCall([&] { MessageHandle(message); }); };
    return m_messageWindow.listen(className, instancing);
}

void TfrmSV_MainCommon::BarsBuild()
{
    // Everything is rebuilt from the layout data, so repeated calls do not duplicate entries.
    tbMainMenu->clear();
    for (const QString &name : m_mainMenu.Menus()) {
        QMenu *menu = SubItemFind(name);
        // A layout name with no registered sub-menu is skipped.
        if (!menu)
            continue;
        menu->clear();
        LinksAdd(menu, m_mainMenu.Items(name), [this](const QString &item) { return BarButtonFind(item); });
        tbMainMenu->addMenu(menu);
    }
    tbMainToolbar->clear();
    LinksAdd(tbMainToolbar, m_toolbarLinks, [this](const QString &item) { return BarButtonFind(item); });
    ResourcesGet()->BarManagerColorsApply(pnlBars);
}

QMenu *TfrmSV_MainCommon::SubItemAdd(const QString &name, const QString &caption)
{
    auto *menu = new QMenu(caption, this);
    menu->setObjectName(name);
    m_subItems.insert(name, menu);
    return menu;
}

TSV_BarButton *TfrmSV_MainCommon::BarButtonAdd(const QString &name, QAction *action)
{
    // The button is parented to the form, which owns it.
    auto *button = new TSV_BarButton(name, this);
    button->ActionSet(action);
    // Held by the window too, so its shortcut works wherever the button shows.
    addAction(button);
    m_barButtons.insert(name, button);
    return button;
}

TSV_BarButton *TfrmSV_MainCommon::BarButtonFind(const QString &name) const
{
    return m_barButtons.value(name);
}

QMenu *TfrmSV_MainCommon::SubItemFind(const QString &name) const
{
    return m_subItems.value(name);
}

void TfrmSV_MainCommon::ImageIndexSet(QAction *actionOrButton, int index)
{
    // A new icon, even of the same picture, lays out the bars that show the command again.
    const auto found = m_imageIndices.constFind(actionOrButton);
    // If the index is unchanged, the icon is not set again.
    if (found != m_imageIndices.constEnd() && found.value() == index)
        return;
    m_imageIndices.insert(actionOrButton, index);
    ImageApply(actionOrButton, index);
}

void TfrmSV_MainCommon::ImageApply(QAction *actionOrButton, int index)
{
    // Negative and out-of-range indices are ignored, yet they stay in m_imageIndices so Loaded can
    // apply them once the list is filled.
    if (index < 0 || index >= m_imagesSmall.Count())
        return;
    const QIcon image(QPixmap::fromImage(m_imagesSmall.Image(index)));
    // A bar button is an action subclass that takes its image through ImageSet, not through
    // setIcon.
    if (auto *button = qobject_cast<TSV_BarButton *>(actionOrButton))
        button->ImageSet(image);
    else
        actionOrButton->setIcon(image);
}

QLabel *TfrmSV_MainCommon::StatusPanelAdd(int width, Qt::Alignment alignment)
{
    auto *panel = new QLabel(stbMain);
    // Panels are named from 0, in the order they were added.
    panel->setObjectName(QStringLiteral("stbMainPanel%1").arg(m_statusPanels.size()));
    const bool hints = m_statusPanels.isEmpty();
    panel->setAlignment(alignment);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Fixed height, and fixed width but for the hints: a new text repaints the panel and lays out nothing.
    panel->setFixedHeight(panel->fontMetrics().height() + 2 * panel->frameWidth());
    // Example: width 460 gives the hint panel a range of 115 to 460 with stretch 1; later panels
    // are fixed at 460.
    panel->setMinimumWidth(hints ? width / 4 : width);
    panel->setMaximumWidth(width);
    stbMain->addWidget(panel, hints ? 1 : 0);
    m_statusPanels.append(panel);
    return panel;
}

void TfrmSV_MainCommon::actSettingsExecute()
{
    if (!SettingsEdit())
        return;
    // Saved at once: a close request would not save them later.
    AppFlagsSave();
    // The hints follow the flag as the dialog left it.
    if (m_balloonHints)
        m_balloonHints->SetEnabled(AppFlagGet(afBalloonHintsShow));
}

void TfrmSV_MainCommon::actAboutExecute()
{
    AboutShow(this);
}

void TfrmSV_MainCommon::actExitExecute()
{
    // m_exiting makes closeEvent skip FormCloseQuery.
    m_exiting = true;
    AppFlagsSave();
    // A close refused further on (a running archive) leaves later closes asking again.
    close();
    m_exiting = false;
}

void TfrmSV_MainCommon::actCamvexGalleryExecute()
{
    if (!m_profile.snapshotGallery)
        return;
    // The folder is fetched with an empty argument.
    const QString folder = m_catalogue->SnapshotsFolder(QString());
    // DiskAnswerGet asks FolderIs and passes the answer on to FolderOpen.
    TSV_Catalogue::FolderOpen(folder, DiskAnswerGet<bool>(this, folder, [folder] { return TSV_Catalogue::FolderIs(folder); }));
}

bool TfrmSV_MainCommon::event(QEvent *event)
{
    // Automatic hints: the long part of a hint goes into the first panel, which stays a panel.
    if (event->type() == QEvent::StatusTip) {
        // Returning true keeps QMainWindow from showing the tip as a temporary status bar message.
        // first() relies on the constructor having added one panel.
        m_statusPanels.first()->setText(static_cast<QStatusTipEvent *>(event)->tip());
        return true;
    }
    if (event->type() == QEvent::Show)
        m_everShown = true;
    if (event->type() == QEvent::Close) {
        // Decided by the most derived closeEvent.
        const bool handled = QMainWindow::event(event);
        // After the base call, isAccepted reflects the decision of closeEvent, including any
        // override's.
        if (event->isAccepted()) {
            m_closeDone = true;
            emit Closed();
        }
        return handled;
    }
    return QMainWindow::event(event);
}

void ProgramEndOnClose(TfrmSV_MainCommon &window)
{
    // Without this, closing the last visible window would end the program on its own.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // Queued: a close before the loop runs ends it as soon as it runs, and the close's own
    // handler finishes first. Gone with the window.
    QObject::connect(&window, &TfrmSV_MainCommon::Closed, &window, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void TfrmSV_MainCommon::closeEvent(QCloseEvent *event)
{
    bool canClose = true;
    // Exit and close requests close without asking. When GuardedCall returns false, the close is
    // refused.
    if (!m_exiting && !m_closeRequested && !GuardedCall([&] { FormCloseQuery(canClose); }))
        canClose = false;
    event->setAccepted(canClose);
}
