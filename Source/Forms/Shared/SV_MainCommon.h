#pragma once

// The main form base of both footage programs (the main program's window and the player's). It
// owns the program's settings store and footage catalogue for the window's life (made before any
// of its widgets, freed after the window's state is saved), holds the application flags, keeps
// the window's bounds and the toolbar's layout, builds the menu bar and the toolbar from their
// data, switches the balloon hints and closes at once on the updater's close request. A runtime
// profile tells the programs apart. Main thread only. Created through Create, which runs the
// construction steps of the most derived class in order; owned by the program's main (or a test).
// It trusts its own settings only; the stored bar layout may name items it skips.

#include "Platform/Messages/WindowMessages.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Forms/Shared/SV_MainBars.h"
#include "Source/Resources/SV_Resources.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

class QCloseEvent;
class QLabel;
class QMenu;
class QMenuBar;
class QStatusBar;
class QToolBar;
class ISV_SettingsRunner;
class TBalloonHints;
class TSkinData;
class TSV_BarButton;
class TSV_Catalogue;
class TSV_Settings;

// Application flags: bits of "AppFlags" (General); other bits are kept as read.
constexpr int afConfirmExit = 1;
constexpr int afBalloonHintsShow = 2;
constexpr int afSysTrayMinimize = 4;

// What tells the footage programs' main windows apart.
struct TSV_MainFormProfile
{
    // The key of the settings store.
    QString rootKey;
    // The hint of the Exit command.
    QString exitHint;
    // The window sets the process-wide gallery caption, and "View Snapshots" opens the
    // manual-snapshots folder.
    bool snapshotGallery = false;
    // The catalogue deletes out-of-date footage.
    bool purger = false;
    // Makes the window's catalogue over its settings store; none makes the main program's.
    std::function<std::unique_ptr<TSV_Catalogue>(TSV_Settings *settings, const TSV_PurgerFactory &purger)>
        catalogueCreate;

    static TSV_MainFormProfile Main();
    // rootParameter: the player's command-line root (may be empty); programFolder: where its archive
    // description lies (empty: the running program's folder).
    static TSV_MainFormProfile Player(const QString &rootParameter = QString(),
                                      const QString &programFolder = QString());
};

class TfrmSV_MainCommon : public QMainWindow
{
    Q_OBJECT

protected:
    // Only Create makes one, so every window runs its construction steps.
    class TCreateKey
    {
        friend class TfrmSV_MainCommon;
        TCreateKey() = default;
    };

public:
    // Makes a main window of the class: its constructors (the base first makes the settings store
    // and the catalogue and loads the state, then the widgets are made), then Loaded and FormCreate
    // with the class's overrides. An exception leaves nothing behind and saves nothing.
    template <class TForm, class... TArgs>
    static std::unique_ptr<TForm> Create(TArgs &&...arguments)
    {
        std::unique_ptr<TForm> form(new TForm(TCreateKey(), std::forward<TArgs>(arguments)...));
        TfrmSV_MainCommon &base = *form;
        base.Loaded();
        base.FormCreate();
        base.m_created = true;
        base.Created();
        return form;
    }

    TfrmSV_MainCommon(TCreateKey key, const TSV_MainFormProfile &profile, QWidget *parent = nullptr);
    // Saves the bounds and the bar layout (when the window was created), then frees the catalogue,
    // the settings store and the balloon hints.
    ~TfrmSV_MainCommon() override;

    const TSV_MainFormProfile &Profile() const { return m_profile; }
    TSV_Settings *Settings() const { return m_settings.get(); }
    TSV_Catalogue *Catalogue() const { return m_catalogue.get(); }
    TBalloonHints *BalloonHints() const { return m_balloonHints.get(); }

    int AppFlags() const { return m_appFlags; }
    // True when every bit of the mask is set.
    bool AppFlagGet(int mask) const;
    // Sets or clears the bits of the mask and saves the flags at once.
    void AppFlagSet(int mask, bool on);
    void AppFlagsLoad();
    void AppFlagsSave();

    // The flags, the catalogue's settings and the stored bounds (maximised when none are stored).
    void StateLoad();
    // The bar layout and every bounds text of the global bounds store.
    void StateSave();

    // Loads the PNG resources name + "16" and name + "32" into the small and the large collection
    // and gives the index to the action and to the button (either may be none). The two must land
    // at the same index, else EAssertionFailed "Assertion failure (...)".
    int MenuImageAssign(const QString &name, QAction *action, QAction *button);
    TSkinData &SkinDataGet() const;

    // The runner of the settings dialog; Settings stays disabled without one.
    void SettingsRunnerSet(std::unique_ptr<ISV_SettingsRunner> runner);

    // Set by the updater's close request: the window then closes without asking.
    bool CloseRequested() const { return m_closeRequested; }
    // The close on a termination signal: the close request's path, which nothing may refuse;
    // the loops of open boxes end with it.
    virtual void SignalClose();
    // Set when the start was cancelled: the window is never shown.
    bool StartCancelled() const { return m_startCancelled; }
    // Set once a close went through (Closed was sent): the program ends.
    bool CloseDone() const { return m_closeDone; }
    // Only a window that has shown was laid out: the bounds of one that never did are not saved.
    bool EverShown() const { return m_everShown; }
    void StartCancelledSet(bool cancelled) { m_startCancelled = cancelled; }

    // Runs the settings dialog without a capture controller; true when closed with OK.
    virtual bool SettingsEdit();
    // Sets the process-wide gallery caption "View Snapshots  " (the main program's profile only).
    virtual void GalleryCaptionUpdate();
    // The owner hook of the balloon hints: the balloon shows only when canShow is set. Empty here.
    virtual void BalloonHintQuery(QWidget *control, QString &title, bool &canShow, QString &text);
    // MenuImageAssign of each action and button with an image.
    virtual void MenuImagesAssign();
    // Fills the main menu's and, unless a layout is stored, the toolbar's data; Loaded then builds
    // the bars from them.
    virtual void MenusBuild(bool layoutStored);

    // The form content.
    QWidget *pnlBars;
    QWidget *bdcMainMenu;
    QMenuBar *tbMainMenu;
    QWidget *bdcToolBar;
    QToolBar *tbMainToolbar;
    QStatusBar *stbMain;

    QAction *actSettings;
    QAction *actAbout;
    QAction *actExit;
    QAction *actCamvexGallery;

    QMenu *bsiFile;
    QMenu *bsiOptions;
    QMenu *bsiHelp;
    TSV_BarButton *bbExit;
    TSV_BarButton *bbSettings;
    TSV_BarButton *bbAbout;

signals:
    // The window's close went through (Exit, the window's own close, the close request, a
    // termination signal), also while the window is hidden; a refused close emits nothing.
    void Closed();

protected:
    // After every constructor: images, the stored bar layout, MenusBuild, the bars, padded captions.
    virtual void Loaded();
    // After Loaded: balloon hints, the Exit hint, the gallery caption, the bounds restored.
    virtual void FormCreate();
    // Asked before any close but Exit's and the close request's; clearing canClose keeps the
    // window open. Lets every close through here.
    virtual void FormCloseQuery(bool &canClose);
    // A window message of another program; here WM_CLOSEREQUEST.
    virtual void MessageHandle(int message);
    // Listens as a window of the class (false when a live one exists already).
    bool MessageWindowListen(const QString &className, MessageWindow::TInstancing instancing);

    // The bars' data, and building the bars from it.
    TSV_MenuLayout &MainMenuLayout() { return m_mainMenu; }
    TSV_BarItemLinks &ToolbarLinks() { return m_toolbarLinks; }
    void BarsBuild();
    // A sub-menu item and a button of the bars, owned by the form.
    QMenu *SubItemAdd(const QString &name, const QString &caption);
    TSV_BarButton *BarButtonAdd(const QString &name, QAction *action);
    // The button or sub-menu of that name, or none.
    TSV_BarButton *BarButtonFind(const QString &name) const;
    QMenu *SubItemFind(const QString &name) const;
    // Gives the action or button the image of that index (shown once the image lists are filled).
    void ImageIndexSet(QAction *actionOrButton, int index);
    TPngImageCollection &PngImagesSmall() { return m_pngSmall; }
    TPngImageCollection &PngImagesLarge() { return m_pngLarge; }

    // Status bar panels from the left; panel 0 shows the hints. Each is as wide as given, but the
    // hint panel gives way down to a quarter of that when the window is too narrow for them all.
    QLabel *StatusPanelAdd(int width, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
    QLabel *StatusPanel(int index) const { return m_statusPanels.at(index); }

    void actSettingsExecute();
    void actAboutExecute();
    void actExitExecute();
    // Asks the disk for the manual-snapshots folder on a worker while the window waits
    // (DiskAnswerWait) and opens it with the answer; no answer within the bound opens nothing.
    void actCamvexGalleryExecute();

    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void Created();
    void FormDestroy();
    void ImageApply(QAction *actionOrButton, int index);

    TSV_MainFormProfile m_profile;
    std::unique_ptr<TSV_Settings> m_settings;
    std::unique_ptr<TSV_Catalogue> m_catalogue;
    std::unique_ptr<TBalloonHints> m_balloonHints;
    std::unique_ptr<ISV_SettingsRunner> m_settingsRunner;
    MessageWindow m_messageWindow;
    int m_appFlags = 3;
    bool m_created = false;
    bool m_exiting = false;
    bool m_closeRequested = false;
    bool m_startCancelled = false;
    bool m_closeDone = false;
    bool m_everShown = false;

    TPngImageCollection m_pngSmall;
    TPngImageCollection m_pngLarge;
    TImageList m_imagesSmall;
    QHash<QAction *, int> m_imageIndices;

    TSV_MenuLayout m_mainMenu;
    TSV_BarItemLinks m_toolbarLinks;
    QHash<QString, QMenu *> m_subItems;
    QHash<QString, TSV_BarButton *> m_barButtons;
    QList<QLabel *> m_statusPanels;
};

// The program runs until its main window's close goes through, never because its last visible
// window closed: a box closed while the window is hidden in the tray leaves it running. That close
// ends every loop of the application, open boxes' too, once control is back in a loop. The
// programs' start-ups call it on their main window.
void ProgramEndOnClose(TfrmSV_MainCommon &window);
