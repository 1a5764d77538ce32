/*
 * Builds and runs the program's settings dialog: a catalogue folder picker above seven tabs. Their
 * widget values travel as one TSV_SettingsValues record through TSV_SettingsModel for loading,
 * validation, defaults and writing. SettingsDialogRun fixes the order: construct,
 * SettingsToControls, StartTabSet, exec, then ControlsToSettings only after OK has passed
 * InputValidate. ValuesToControls fills every widget from a record while m_updating mutes the
 * change handlers, and ControlsValues reads them back. An optional ISV_SettingsController supplies
 * the e-mail sender and the remote-access settings; without one the e-mail and account actions do
 * nothing. A test mail is sent on a worker thread while a local event loop runs and m_sending
 * blocks closing.
 */
#include "Source/Forms/Settings/SV_SettingsFrm.h"

#include "Platform/Threads/Thread.h"
#include "Source/Alerts/SV_Email.h"
#include "Source/Base/SV_Global.h"
#include "Source/Base/SV_RemoteAccessSettings.h"
#include "Source/Controls/ExTrackBar.h"
#include "Source/Controls/SV_DirectoryBrowse.h"
#include "Source/Controls/SV_ManualSnapshotsBrowse.h"
#include "Source/Controls/SV_Spin.h"
#include "Source/Footage/SV_AlbumGallery.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Footage/SV_Purger.h"
#include "Source/Forms/Remote/SV_AccountForms.h"
#include "Source/Forms/Settings/SV_EmailMessageSettings.h"
#include "Source/Forms/Shared/SV_NameLengthLimit.h"
#include "Source/Forms/Settings/SV_EmailServerSettings.h"
#include "Source/Forms/Settings/SV_SettingsController.h"
#include "Source/PictoLink/PL_Defs.h"
#include "Source/Resources/SV_Resources.h"
#include "xuLib/Common/FileSystemExt.h"
#include "xuLib/Common/Prompter.h"
#include "xuLib/Common/WindowsExt.h"
#include "xuLib/GUI/Common/FormsExt.h"
#include "xuLib/GUI/Common/SkinExt.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// A fixed camera key and name put into the test alert, since no real camera takes part.
const QString SampleCameraKey = QStringLiteral("00000");
const QString SampleCameraName = QStringLiteral("SampleCamera");
// Joined to the web shared images folder to give the test alert's attached picture.
const QString SamplePictureName = QStringLiteral("SampleSnapshot.gif");

// Sends one alert and ends; the dialog waits for it while its event loop runs.
class TSV_SampleAlertThread : public TThread
{
public:
    // Copies the message data and keeps a reference to the sender, which must outlive the thread.
    TSV_SampleAlertThread(TSV_EmailSender &sender, const TSV_EmailMessageData &data) : m_sender(sender), m_data(data) {}
    ~TSV_SampleAlertThread() override
    {
        // Terminate then WaitFor, so the object is never freed while Execute still runs on the
        // worker thread.
        Terminate();
        WaitFor();
    }

    // Read by the dialog only after WaitFor, when Execute has written them.
    bool Sent() const { return m_sent; }
    const QString &Error() const { return m_error; }

protected:
    // Runs on the worker thread: the send result and any error text are kept for the dialog to
    // read.
    void Execute() override { m_sent = m_sender.MessageSend(m_data, m_error); }

private:
    TSV_EmailSender &m_sender;
    TSV_EmailMessageData m_data;
    bool m_sent = false;
    QString m_error;
};

QCheckBox *CheckBoxMake(QWidget *parent, const char *name, const QString &caption)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QPushButton *ButtonMake(QWidget *parent, const char *name, const QString &caption)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

QLabel *LabelMake(QWidget *parent, const QString &caption, QWidget *buddy = nullptr)
{
    auto *label = new QLabel(caption, parent);
    // Without a buddy the label is plain text with no shortcut target.
    if (buddy)
        label->setBuddy(buddy);
    return label;
}

// A radio group: a titled box of buttons with ids 0, 1, ...
QGroupBox *RadioGroupMake(QWidget *parent, const char *name, const QString &caption, const QStringList &items,
                          QButtonGroup *&group)
{
    auto *box = new QGroupBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    // The group is a child of the box and is freed with it. Each button's id is its list position,
    // so checkedId returns 0 for the first item.
    group = new QButtonGroup(box);
    auto *layout = new QVBoxLayout(box);
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items.at(i), box);
        group->addButton(button, i);
        layout->addWidget(button);
    }
    return box;
}

void RadioIndexSet(QButtonGroup *group, int index)
{
    // An index with no button, say 5 in a three-item group, changes nothing, so the earlier check
    // stays.
    if (QAbstractButton *button = group->button(index))
        button->setChecked(true);
}

void Information(const QString &text)
{
    MessageDlgEx(text, mtInformation, {mbOK}, 0);
}

void Warning(const QString &text)
{
    MessageDlgEx(text, mtWarning, {mbOK}, 0);
}

} // namespace

TfrmSV_SettingsFrm::TfrmSV_SettingsFrm(TSV_Catalogue &catalogue, ISV_SettingsController *controller,
                                       const TSV_SettingsProfile &profile, QWidget *parent)
    : QDialog(parent),
      SamplePictureFile(WebSharedImagesFolderGet(ProgramFolderGet()) + SamplePictureName),
      m_model(profile, catalogue, controller ? &controller->EmailSenderGet() : nullptr,
              controller ? &controller->RemoteAccessSettingsGet() : nullptr),
      m_controller(controller)
{
    setObjectName(QStringLiteral("frmSV_SettingsFrm"));
    setWindowTitle(QStringLiteral("Settings"));
    // Drops the title bar's context-help button.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    frDB_CatalogueRoot = new TfrSV_DirectoryBrowse(this);
    frDB_CatalogueRoot->setObjectName(QStringLiteral("frDB_CatalogueRoot"));
    frDB_CatalogueRoot->lblPrompt->setText(QStringLiteral("Catalogue &Root Folder:"));
    // Called by the browse control to pick the catalogue root folder.
    frDB_CatalogueRoot->FolderDialog = [](QWidget *parent, const QString &folder) {
        return FolderDialogExecute(parent, folder, QStringLiteral("Select Snapshots Catalogue"));
    };

    pcMain = new QTabWidget(this);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    // Every tab's caption shows: the dialog is as wide as the tab row.
    pcMain->setUsesScrollButtons(false);
    // The add order below fixes the tab indices that the visibility loop, stCameraLogs and
    // stNetworkShortcuts address.
    tsGeneral = GeneralTabMake();
    tsCameraLogs = CameraLogsTabMake();
    tsPurging = PurgingTabMake();
    tsSnapshots = SnapshotsTabMake();
    tsMotionAlert = MotionAlertTabMake();
    // An empty page with no controls; while its tab shows, the Defaults button is off.
    tsNetworkShortcuts = new QWidget(pcMain);
    tsNetworkShortcuts->setObjectName(QStringLiteral("tsNetworkShortcuts"));
    tsServer = ServerTabMake();
    pcMain->addTab(tsGeneral, QStringLiteral("&General"));
    pcMain->addTab(tsCameraLogs, QStringLiteral("Camera Logs"));
    pcMain->addTab(tsPurging, QStringLiteral("P&urging"));
    pcMain->addTab(tsSnapshots, QStringLiteral("Snapshots"));
    pcMain->addTab(tsMotionAlert, QStringLiteral("Motion Alert"));
    pcMain->addTab(tsNetworkShortcuts, QStringLiteral("Network Shortcuts"));
    pcMain->addTab(tsServer, QStringLiteral("Server"));
    // Hidden tabs keep their place, so indices 0 to SettingsTabCount - 1 still map to the same
    // pages.
    for (int tab = 0; tab < SettingsTabCount; ++tab) {
        pcMain->setTabVisible(tab, m_model.TabVisible(tab));
        // The dialog is sized to the tabs it shows.
        if (!m_model.TabVisible(tab))
            pcMain->widget(tab)->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    }
    // The reduced profile renames the Camera Logs tab and hides its on-show choice; the playback
    // choice stays.
    if (!profile.full) {
        pcMain->setTabText(stCameraLogs, QStringLiteral("Playback"));
        rgCameraLogsShowAction->hide();
    }
    // A first selection only; SettingsDialogRun replaces it through StartTabSet with the caller's
    // tab.
    pcMain->setCurrentIndex(m_model.StartTabResolve(stGeneral));
    // Connected after the first selection, so pcMainChange runs only for later tab changes,
    // including a StartTabSet that moves the tab.
    connect(pcMain, &QTabWidget::currentChanged, this, GuardedSlot([this] { pcMainChange(); }));

    btnDefaults = ButtonMake(this, "btnDefaults", QStringLiteral("&Defaults"));
    btnCancel = ButtonMake(this, "btnCancel", QStringLiteral("&Cancel"));
    btnOk = ButtonMake(this, "btnOk", QStringLiteral("&Ok"));
    btnOk->setDefault(true);
    connect(btnDefaults, &QPushButton::clicked, this, GuardedSlot([this] { btnDefaultsClick(); }));
    // Goes to the overridden reject, which does nothing while a test mail is sending.
    connect(btnCancel, &QPushButton::clicked, this, &TfrmSV_SettingsFrm::reject);
    connect(btnOk, &QPushButton::clicked, this, GuardedSlot([this] { btnOkClick(); }));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnDefaults);
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(frDB_CatalogueRoot);
    layout->addWidget(pcMain, 1);
    layout->addLayout(buttons);
    // No smaller than what the tab row and the pages need, so that no caption is cut.
    if (profile.full)
        setMinimumSize(QSize(480, 420).expandedTo(layout->totalMinimumSize()));
}

QWidget *TfrmSV_SettingsFrm::GeneralTabMake()
{
    auto *tab = new QWidget(pcMain);
    tab->setObjectName(QStringLiteral("tsGeneral"));
    chbSysTrayMinimize = CheckBoxMake(tab, "chbSysTrayMinimize", QStringLiteral("&Minimize to System Tray"));
    chbConfirmExit = CheckBoxMake(tab, "chbConfirmExit", QStringLiteral("&Confirm Application &Exit"));
    chbBaloonHintsShow = CheckBoxMake(tab, "chbBaloonHintsShow", QStringLiteral("Enable On-Screen &Help"));
    chbUseSkin = CheckBoxMake(tab, "chbUseSkin", QStringLiteral("Use Modern Skin"));
    chbWatermarkInsert =
        CheckBoxMake(tab, "chbWatermarkInsert", QStringLiteral("Embed Digital &Watermark in Captured Snapshots"));
    mmWatermarkText = new QPlainTextEdit(tab);
    mmWatermarkText->setObjectName(QStringLiteral("mmWatermarkText"));
    lblWatermarkText = LabelMake(tab, QStringLiteral("Additionally Embed Following &Text into Watermark:"),
                                 mmWatermarkText);
    // The handler enables the watermark label and text only on the user's clicks; loading sets
    // them directly.
    connect(chbWatermarkInsert, &QCheckBox::toggled, this, GuardedSlot([this] { chbWatermarkInsertClick(); }));

    auto *layout = new QVBoxLayout(tab);
    layout->addWidget(chbSysTrayMinimize);
    layout->addWidget(chbConfirmExit);
    layout->addWidget(chbBaloonHintsShow);
    layout->addWidget(chbUseSkin);
    layout->addSpacing(8);
    layout->addWidget(chbWatermarkInsert);
    layout->addWidget(lblWatermarkText);
    layout->addWidget(mmWatermarkText, 1);
    return tab;
}

QWidget *TfrmSV_SettingsFrm::CameraLogsTabMake()
{
    auto *tab = new QWidget(pcMain);
    tab->setObjectName(QStringLiteral("tsCameraLogs"));
    // Button ids 0 to 2 are the stored playback mode.
    rgPlaybackPreferences = RadioGroupMake(tab, "rgPlaybackPreferences", QStringLiteral("Play&back preferences"),
                                           {QStringLiteral("Stop Footage Every Minute"),
                                            QStringLiteral("Stop Footage At Recording Gaps"),
                                            QStringLiteral("Continuous Playback")},
                                           bgPlaybackPreferences);
    // Id 0 means go to the recent footage and id 1 means remain on the last frame; both map to
    // goToRecentFootage.
    rgCameraLogsShowAction = RadioGroupMake(
        tab, "rgCameraLogsShowAction", QStringLiteral("On showing Camera Logs"),
        {QStringLiteral("Go to the recent footage"), QStringLiteral("Remain on last frame viewed")},
        bgCameraLogsShowAction);
    auto *layout = new QVBoxLayout(tab);
    layout->addWidget(rgPlaybackPreferences);
    layout->addWidget(rgCameraLogsShowAction);
    layout->addStretch(1);
    return tab;
}

QWidget *TfrmSV_SettingsFrm::PurgingTabMake()
{
    auto *tab = new QWidget(pcMain);
    tab->setObjectName(QStringLiteral("tsPurging"));
    chbPurgerEnabled = CheckBoxMake(tab, "chbPurgerEnabled", QStringLiteral("Enable &automatic purging"));
    frSpin_PurgeInterval = new TfrSV_Spin(tab);
    frSpin_PurgeInterval->setObjectName(QStringLiteral("frSpin_PurgeInterval"));
    // Limits of 1 to 9999; loaded values are clamped into this range.
    frSpin_PurgeInterval->MaxSet(9999);
    frSpin_PurgeInterval->MinSet(1);
    lblPurgeInterval = LabelMake(tab, QStringLiteral("Purge &frames older than"), frSpin_PurgeInterval);
    cbPurgeIntervalUnit = new QComboBox(tab);
    cbPurgeIntervalUnit->setObjectName(QStringLiteral("cbPurgeIntervalUnit"));
    // The row index is the stored unit, and PurgeNowRun casts it to TSV_Purger_IntervalUnit.
    cbPurgeIntervalUnit->addItems({QStringLiteral("Month(s)"), QStringLiteral("Week(s)"), QStringLiteral("Day(s)")});
    btnPurgeNow = ButtonMake(tab, "btnPurgeNow", QStringLiteral("  Purge &Now  "));
    connect(chbPurgerEnabled, &QCheckBox::toggled, this, GuardedSlot([this] { chbPurgerEnabledClick(); }));
    // Purges with the interval on screen, saved or not, through PurgeNowRun.
    connect(btnPurgeNow, &QPushButton::clicked, this, GuardedSlot([this] { PurgeNowRun(m_model.Catalogue(), this); }));

    auto *interval = new QHBoxLayout;
    interval->addWidget(lblPurgeInterval);
    interval->addWidget(frSpin_PurgeInterval);
    interval->addWidget(cbPurgeIntervalUnit);
    interval->addStretch(1);
    auto *now = new QHBoxLayout;
    now->addWidget(btnPurgeNow);
    now->addStretch(1);
    auto *layout = new QVBoxLayout(tab);
    layout->addWidget(chbPurgerEnabled);
    layout->addLayout(interval);
    layout->addSpacing(12);
    layout->addLayout(now);
    layout->addStretch(1);
    return tab;
}

QWidget *TfrmSV_SettingsFrm::SnapshotsTabMake()
{
    auto *tab = new QWidget(pcMain);
    tab->setObjectName(QStringLiteral("tsSnapshots"));
    gbAlbum = new QGroupBox(QStringLiteral("Photo Album"), tab);
    gbAlbum->setObjectName(QStringLiteral("gbAlbum"));
    cbAlbumOrganization = new QComboBox(gbAlbum);
    cbAlbumOrganization->setObjectName(QStringLiteral("cbAlbumOrganization"));
    // The row index is the stored organization and is compared with TSV_AlbumGallery::aoSingle.
    cbAlbumOrganization->addItems({QStringLiteral("Daily "), QStringLiteral("Weekly"), QStringLiteral("Monthly"),
                                   QStringLiteral("Annually"), QStringLiteral("Single Album")});
    edtAlbumName = new QLineEdit(gbAlbum);
    edtAlbumName->setObjectName(QStringLiteral("edtAlbumName"));
    NameLengthLimitSet(edtAlbumName, &TSV_AlbumGallery::AlbumNameFits,
                       TSV_AlbumGallery::NameTooLongText(QStringLiteral("Album")));
    lblAlbumName = LabelMake(gbAlbum, QStringLiteral("Current Album Name:"), edtAlbumName);
    // Also fires when ValuesToControls moves the index, which that method handles by resetting
    // m_albumOrganization first.
    connect(cbAlbumOrganization, &QComboBox::currentIndexChanged, this,
            GuardedSlot([this] { cbAlbumOrganizationChange(); }));
    auto *album = new QGridLayout(gbAlbum);
    album->addWidget(cbAlbumOrganization, 0, 0, 1, 2, Qt::AlignLeft);
    album->addWidget(lblAlbumName, 1, 0);
    album->addWidget(edtAlbumName, 1, 1);
    album->setColumnStretch(1, 1);

    sedNextOptionValue = new TfrSV_Spin(tab);
    sedNextOptionValue->setObjectName(QStringLiteral("sedNextOptionValue"));
    // Limits of 1 to 999; loaded values are clamped.
    sedNextOptionValue->MaxSet(999);
    sedNextOptionValue->MinSet(1);
    cbNextOptionUnits = new QComboBox(tab);
    cbNextOptionUnits->setObjectName(QStringLiteral("cbNextOptionUnits"));
    const QStringList units{QStringLiteral("Frame(s)"), QStringLiteral("Minute(s)"), QStringLiteral("Hour(s)"),
                            QStringLiteral("Day(s)")};
    for (int unit = 0; unit < units.size(); ++unit)
        cbNextOptionUnits->addItem(units.at(unit), unit);
    cbNextOptionUnits->setCurrentIndex(0);
    lblNextOption = LabelMake(tab, QStringLiteral("Save/Preview Next Interval:"), sedNextOptionValue);
    chbSeparateFolders = CheckBoxMake(tab, "chbSeparateFolders", QStringLiteral("Separate Folders for Separate Cameras"));
    chbSoundDisable = CheckBoxMake(tab, "chbSoundDisable", QStringLiteral("Disable Sound"));
    chbAutoTimeStampDisable = CheckBoxMake(tab, "chbAutoTimeStampDisable", QStringLiteral("Disable Auto Time Stamp"));
    frDB_ManualSnapshots = new TfrSV_ManualSnapshotsBrowse(tab);
    frDB_ManualSnapshots->setObjectName(QStringLiteral("frDB_ManualSnapshots"));

    auto *next = new QHBoxLayout;
    next->addWidget(lblNextOption);
    next->addWidget(sedNextOptionValue);
    next->addWidget(cbNextOptionUnits);
    next->addStretch(1);
    auto *layout = new QVBoxLayout(tab);
    layout->addWidget(gbAlbum);
    layout->addLayout(next);
    layout->addWidget(chbSeparateFolders);
    layout->addWidget(chbSoundDisable);
    layout->addWidget(chbAutoTimeStampDisable);
    layout->addStretch(1);
    layout->addWidget(frDB_ManualSnapshots);
    return tab;
}

QWidget *TfrmSV_SettingsFrm::MotionAlertTabMake()
{
    auto *tab = new QWidget(pcMain);
    tab->setObjectName(QStringLiteral("tsMotionAlert"));
    chbMaximizeOnMotion = CheckBoxMake(tab, "chbMaximizeOnMotion", QStringLiteral("Maximize Application On Motion"));
    gbEmailAlert = new QGroupBox(QStringLiteral("E-Mail Alert On Motion"), tab);
    gbEmailAlert->setObjectName(QStringLiteral("gbEmailAlert"));
    chbEmailAlertsEnabled = CheckBoxMake(gbEmailAlert, "chbEmailAlertsEnabled", QStringLiteral("Enable E-Mail Alert"));
    pnlEmailAlertSettings = new QWidget(gbEmailAlert);
    pnlEmailAlertSettings->setObjectName(QStringLiteral("pnlEmailAlertSettings"));
    QWidget *panel = pnlEmailAlertSettings;
    edEA_RcptAddress = new QLineEdit(panel);
    edEA_RcptAddress->setObjectName(QStringLiteral("edEA_RcptAddress"));
    cbEA_MaxFrequency = new QComboBox(panel);
    cbEA_MaxFrequency->setObjectName(QStringLiteral("cbEA_MaxFrequency"));
    trbAlertDelay = new TExTrackBar(panel);
    trbAlertDelay->setObjectName(QStringLiteral("trbAlertDelay"));
    // Steps from -10 to 10, labelled every 5; the Before Motion, Motion and After Motion captions
    // below spread under the track.
    trbAlertDelay->setRange(-10, 10);
    trbAlertDelay->setPageStep(5);
    trbAlertDelay->LabelsSet(true);
    trbAlertDelay->LabelsIntervalSet(5);
    lblAlertDelay = new QLabel(panel);
    lblAlertDelay->setObjectName(QStringLiteral("lblAlertDelay"));
    btnEA_EmailServerEdit = ButtonMake(panel, "btnEA_EmailServerEdit", QStringLiteral("E-Mail Server Settings..."));
    btnEA_MessageCustomize = ButtonMake(panel, "btnEA_MessageCustomize", QStringLiteral("Customize Message..."));
    btnEmailTest = ButtonMake(panel, "btnEmailTest", QStringLiteral("Send Test Message"));
    // Acts as a link: eventFilter opens the failure log on a left click.
    lblErrorLog = new QLabel(QStringLiteral("Click here to see errors occured while sending messages"), panel);
    lblErrorLog->setObjectName(QStringLiteral("lblErrorLog"));
    lblErrorLog->setCursor(Qt::PointingHandCursor);
    QPalette linkColours = lblErrorLog->palette();
    linkColours.setColor(QPalette::WindowText, Qt::blue);
    lblErrorLog->setPalette(linkColours);
    lblErrorLog->installEventFilter(this);
    // Shown only if the failure log existed when the tab was built; it is not rechecked while the
    // dialog is open.
    lblErrorLog->setVisible(QFileInfo::exists(TSV_SettingsModel::EmailFailureLogFileGet()));

    connect(chbEmailAlertsEnabled, &QCheckBox::toggled, this, GuardedSlot([this] { chbEmailAlertsEnabledClick(); }));
    // The test button's state depends on the recipient text, so it is refreshed on every edit.
    connect(edEA_RcptAddress, &QLineEdit::textChanged, this, GuardedSlot([this] { EmailTestButtonUpdate(); }));
    // The delay caption follows the slider as it moves.
    trbAlertDelay->OnChange = [this](TExTrackBar *) { AlertDelayLabelUpdate(); };
    connect(btnEA_EmailServerEdit, &QPushButton::clicked, this, GuardedSlot([this] { btnEA_EmailServerEditClick(); }));
    connect(btnEA_MessageCustomize, &QPushButton::clicked, this,
            GuardedSlot([this] { btnEA_MessageCustomizeClick(); }));
    connect(btnEmailTest, &QPushButton::clicked, this, GuardedSlot([this] { btnEmailTestClick(); }));

    auto *marks = new QHBoxLayout;
    marks->addWidget(new QLabel(QStringLiteral("Before Motion"), panel));
    marks->addStretch(1);
    marks->addWidget(new QLabel(QStringLiteral("Motion"), panel));
    marks->addStretch(1);
    marks->addWidget(new QLabel(QStringLiteral("After Motion"), panel));
    auto *frequency = new QHBoxLayout;
    frequency->addWidget(LabelMake(panel, QStringLiteral("Maximum Frequency of E-Mail Alert:"), cbEA_MaxFrequency));
    frequency->addWidget(cbEA_MaxFrequency);
    frequency->addStretch(1);
    auto *settingsButtons = new QHBoxLayout;
    settingsButtons->addWidget(btnEA_EmailServerEdit);
    settingsButtons->addWidget(btnEA_MessageCustomize);
    settingsButtons->addWidget(btnEmailTest);
    settingsButtons->addStretch(1);
    auto *panelLayout = new QVBoxLayout(panel);
    // A left margin of 18 indents the alert settings under the enable check box.
    panelLayout->setContentsMargins(18, 0, 0, 0);
    panelLayout->addWidget(LabelMake(panel, QStringLiteral("Send E-Mail message to this address:"), edEA_RcptAddress));
    panelLayout->addWidget(edEA_RcptAddress);
    panelLayout->addLayout(frequency);
    panelLayout->addWidget(lblAlertDelay);
    panelLayout->addWidget(trbAlertDelay);
    panelLayout->addLayout(marks);
    panelLayout->addLayout(settingsButtons);
    panelLayout->addWidget(lblErrorLog);
    auto *group = new QVBoxLayout(gbEmailAlert);
    group->addWidget(chbEmailAlertsEnabled);
    group->addWidget(pnlEmailAlertSettings);

    auto *layout = new QVBoxLayout(tab);
    layout->addWidget(chbMaximizeOnMotion);
    layout->addWidget(gbEmailAlert);
    layout->addStretch(1);
    return tab;
}

QWidget *TfrmSV_SettingsFrm::ServerTabMake()
{
    auto *tab = new QWidget(pcMain);
    tab->setObjectName(QStringLiteral("tsServer"));
    lblPictoLinkAccountName = new QLabel(tab);
    lblPictoLinkAccountName->setObjectName(QStringLiteral("lblPictoLinkAccountName"));
    lblPictoLinkAccountStatus = new QLabel(tab);
    lblPictoLinkAccountStatus->setObjectName(QStringLiteral("lblPictoLinkAccountStatus"));
    // With an active skin the status text takes the skin's text colour; otherwise the palette
    // default stays.
    if (const TSkinData *skin = SkinActiveGet()) {
        QPalette colours = lblPictoLinkAccountStatus->palette();
        colours.setColor(QPalette::WindowText, skin->Colors().text);
        lblPictoLinkAccountStatus->setPalette(colours);
    }
    auto *note = new QLabel(QStringLiteral("Note: You must be connected to the Internet to setup/change your account"), tab);
    note->setWordWrap(true);
    chbAutoConnect =
        CheckBoxMake(tab, "chbAutoConnect", QStringLiteral("Connect to server automatically (on application start)"));
    btnPLAccountUpdate = ButtonMake(tab, "btnPLAccountUpdate", QStringLiteral("Setup now..."));
    btnPLAccountDelete = ButtonMake(tab, "btnPLAccountDelete", QStringLiteral("Delete Account..."));
    btnPLAccountChangePassword = ButtonMake(tab, "btnPLAccountChangePassword", QStringLiteral("Change Password..."));
    connect(btnPLAccountUpdate, &QPushButton::clicked, this, GuardedSlot([this] { btnPLAccountUpdateClick(); }));
    connect(btnPLAccountDelete, &QPushButton::clicked, this, GuardedSlot([this] { btnPLAccountDeleteClick(); }));
    connect(btnPLAccountChangePassword, &QPushButton::clicked, this,
            GuardedSlot([this] { btnPLAccountChangePasswordClick(); }));

    auto *accountButtons = new QHBoxLayout;
    accountButtons->addWidget(btnPLAccountUpdate);
    accountButtons->addWidget(btnPLAccountChangePassword);
    accountButtons->addWidget(btnPLAccountDelete);
    accountButtons->addStretch(1);
    auto *layout = new QVBoxLayout(tab);
    layout->addWidget(lblPictoLinkAccountName);
    layout->addWidget(lblPictoLinkAccountStatus);
    layout->addSpacing(8);
    layout->addLayout(accountButtons);
    layout->addWidget(note);
    layout->addSpacing(8);
    layout->addWidget(chbAutoConnect);
    layout->addStretch(1);
    return tab;
}

void TfrmSV_SettingsFrm::SettingsToControls(int appFlags)
{
    // The model reads the stored settings, with appFlags, into one record that fills the widgets.
    ValuesToControls(m_model.Load(appFlags));
}

void TfrmSV_SettingsFrm::ValuesToControls(const TSV_SettingsValues &v)
{
    // While raised, the click handlers return early, so each dependent state is set explicitly
    // below.
    ++m_updating;
    frDB_CatalogueRoot->SetPath(v.root);
    RadioIndexSet(bgPlaybackPreferences, v.playbackMode);
    chbMaximizeOnMotion->setChecked(v.maximizeOnMotion);

    chbEmailAlertsEnabled->setChecked(v.emailAlertsEnabled);
    // Set directly, because chbEmailAlertsEnabledClick is muted here.
    pnlEmailAlertSettings->setEnabled(v.emailAlertsEnabled);
    edEA_RcptAddress->setText(v.recipient);
    // Rebuilds the frequency list for the stored value and selects its item.
    FrequencyListFill(v.maxFrequency);
    trbAlertDelay->setValue(v.alertDelay);
    // Called directly so that the caption and the test button match the loaded values.
    AlertDelayLabelUpdate();
    EmailTestButtonUpdate();

    frDB_ManualSnapshots->SetPath(v.manualSnapshots);
    chbPurgerEnabled->setChecked(v.purgeEnabled);
    // chbPurgerEnabledClick ignores this toggle, so the copy that ControlsValues reports is set
    // here.
    m_purgeEnabled = v.purgeEnabled;
    // Clamped to the spin's 1 to 9999: a stored 0 shows as 1, and 12000 as 9999.
    frSpin_PurgeInterval->ValueSet(qBound(frSpin_PurgeInterval->Min(), v.purgeInterval, frSpin_PurgeInterval->Max()));
    cbPurgeIntervalUnit->setCurrentIndex(v.purgeIntervalUnit);
    chbWatermarkInsert->setChecked(v.watermarkInsert);
    lblWatermarkText->setEnabled(v.watermarkInsert);
    mmWatermarkText->setEnabled(v.watermarkInsert);
    mmWatermarkText->setPlainText(v.watermarkText);
    chbSysTrayMinimize->setChecked(v.sysTrayMinimize);
    chbConfirmExit->setChecked(v.confirmExit);
    chbBaloonHintsShow->setChecked(v.balloonHintsShow);
    chbUseSkin->setChecked(v.useSkin);

    m_singleAlbumName = v.albumName;
    // The change handler fires if setCurrentIndex moves the index. With -1 stored, that handler
    // does not copy the old edit text over the stored single album name, and the real value
    // follows once the index is set.
    m_albumOrganization = -1;
    cbAlbumOrganization->setCurrentIndex(v.albumOrganization);
    m_albumOrganization = v.albumOrganization;
    const int unit = cbNextOptionUnits->findData(v.nextOptionUnit);
    // A unit with no item, say 7, makes findData return -1, and the combo falls back to the first
    // item, Frame(s).
    cbNextOptionUnits->setCurrentIndex(unit < 0 ? 0 : unit);
    sedNextOptionValue->ValueSet(qBound(sedNextOptionValue->Min(), v.nextOptionValue, sedNextOptionValue->Max()));
    // Called explicitly, because setCurrentIndex emits nothing when the index did not change.
    AlbumNameBoxUpdate();
    chbSeparateFolders->setChecked(v.separateFolders);
    chbSoundDisable->setChecked(v.soundDisable);
    chbAutoTimeStampDisable->setChecked(v.autoTimeStampDisable);
    chbAutoConnect->setChecked(v.autoConnect);
    // Reflects the controller's live account state, not the record.
    ServerTabUpdate();
    RadioIndexSet(bgCameraLogsShowAction, v.goToRecentFootage ? 0 : 1);
    --m_updating;
}

TSV_SettingsValues TfrmSV_SettingsFrm::ControlsValues() const
{
    TSV_SettingsValues v;
    v.root = frDB_CatalogueRoot->GetPath();
    // checkedId is -1 if no button is checked, for example after an out-of-range stored mode.
    v.playbackMode = bgPlaybackPreferences->checkedId();
    v.maximizeOnMotion = chbMaximizeOnMotion->isChecked();
    v.emailAlertsEnabled = chbEmailAlertsEnabled->isChecked();
    v.recipient = edEA_RcptAddress->text();
    // The item data is the frequency in days, as FrequencyListFill stored it.
    v.maxFrequency = cbEA_MaxFrequency->currentData().toDouble();
    v.alertDelay = trbAlertDelay->value();
    v.manualSnapshots = frDB_ManualSnapshots->GetPath();
    // The tracked copy of the check box, kept by chbPurgerEnabledClick and ValuesToControls.
    v.purgeEnabled = m_purgeEnabled;
    v.purgeInterval = frSpin_PurgeInterval->Value();
    v.purgeIntervalUnit = cbPurgeIntervalUnit->currentIndex();
    v.watermarkInsert = chbWatermarkInsert->isChecked();
    v.watermarkText = mmWatermarkText->toPlainText();
    v.sysTrayMinimize = chbSysTrayMinimize->isChecked();
    v.confirmExit = chbConfirmExit->isChecked();
    v.balloonHintsShow = chbBaloonHintsShow->isChecked();
    v.useSkin = chbUseSkin->isChecked();
    v.albumOrganization = cbAlbumOrganization->currentIndex();
    // Only the Single Album organization takes the edit's text; otherwise the kept single name is
    // stored. For example, on Weekly with a kept name "Home", "Home" is written whatever the edit
    // shows.
    v.albumName = v.albumOrganization == TSV_AlbumGallery::aoSingle ? edtAlbumName->text() : m_singleAlbumName;
    v.nextOptionUnit = cbNextOptionUnits->currentData().toInt();
    v.nextOptionValue = sedNextOptionValue->Value();
    v.separateFolders = chbSeparateFolders->isChecked();
    v.soundDisable = chbSoundDisable->isChecked();
    v.autoTimeStampDisable = chbAutoTimeStampDisable->isChecked();
    v.autoConnect = chbAutoConnect->isChecked();
    v.goToRecentFootage = bgCameraLogsShowAction->checkedId() == 0;
    return v;
}

void TfrmSV_SettingsFrm::ControlsToSettings(int &appFlags)
{
    // Tells the model whether Defaults were loaded since the last write; the flag is cleared
    // afterwards.
    m_model.Write(ControlsValues(), appFlags, m_defaultsPending);
    m_defaultsPending = false;
}

bool TfrmSV_SettingsFrm::InputValidate()
{
    // The current tab goes to the model along with the values.
    return m_model.Validate(ControlsValues(), pcMain->currentIndex());
}

void TfrmSV_SettingsFrm::StartTabSet(int tab)
{
    pcMain->setCurrentIndex(m_model.StartTabResolve(tab));
}

void TfrmSV_SettingsFrm::FrequencyListFill(double stored)
{
    cbEA_MaxFrequency->clear();
    const QList<TSV_AlertFrequencyItem> items = TSV_SettingsModel::AlertFrequencyItemsFor(stored);
    for (const TSV_AlertFrequencyItem &item : items)
        cbEA_MaxFrequency->addItem(item.text, item.days);
    // A negative index from the lookup becomes 0, which selects the first item.
    cbEA_MaxFrequency->setCurrentIndex(qMax(0, TSV_SettingsModel::AlertFrequencyIndex(items, stored)));
}

void TfrmSV_SettingsFrm::AlertDelayLabelUpdate()
{
    lblAlertDelay->setText(TSV_SettingsModel::AlertDelayLabel(trbAlertDelay->value()));
}

void TfrmSV_SettingsFrm::EmailTestButtonUpdate()
{
    // Both the state and the hint come from the model, based on the enable box and the recipient
    // text.
    btnEmailTest->setEnabled(
        m_model.EmailTestEnabled(chbEmailAlertsEnabled->isChecked(), edEA_RcptAddress->text()));
    btnEmailTest->setToolTip(m_model.EmailTestHint(chbEmailAlertsEnabled->isChecked(), edEA_RcptAddress->text()));
}

void TfrmSV_SettingsFrm::ServerTabUpdate()
{
    // Without a controller the Server tab keeps its built state: empty labels and the Setup now...
    // button.
    if (!m_controller)
        return;
    const TSV_RemoteAccessSettings &remote = m_controller->RemoteAccessSettingsGet();
    const bool specified = remote.AccountSpecified();
    // Delete and Change Password show only for a specified account.
    btnPLAccountDelete->setVisible(specified);
    btnPLAccountChangePassword->setVisible(specified);
    if (specified) {
        lblPictoLinkAccountName->setText(QStringLiteral("User Name: ") + remote.UserName());
        lblPictoLinkAccountStatus->setText(AccountStatusText(remote.AccountStatus()));
        btnPLAccountUpdate->setText(QStringLiteral("Change Account..."));
    } else {
        lblPictoLinkAccountName->clear();
        lblPictoLinkAccountStatus->setText(QStringLiteral("Account is not setup"));
        btnPLAccountUpdate->setText(QStringLiteral("Setup now..."));
        btnPLAccountUpdate->setVisible(true);
    }
}

void TfrmSV_SettingsFrm::AlbumNameBoxUpdate()
{
    const int organization = cbAlbumOrganization->currentIndex();
    const bool single = organization == TSV_AlbumGallery::aoSingle;
    // Only the Single Album organization lets the name be typed. Other choices show a read-only,
    // frameless box painted in the skin's panel colour, or in the application's button colour when
    // no skin is active.
    edtAlbumName->setReadOnly(!single);
    edtAlbumName->setFrame(single);
    QPalette colours = edtAlbumName->palette();
    QColor background = palette().color(QPalette::Base);
    if (!single) {
        const TSkinData *skin = SkinActiveGet();
        background = skin ? skin->Colors().panel : QApplication::palette().color(QPalette::Button);
    }
    colours.setColor(QPalette::Base, background);
    edtAlbumName->setPalette(colours);
    // The shown text comes from the model for the organization, with the kept single name for that
    // choice.
    edtAlbumName->setText(TSV_SettingsModel::AlbumNameShown(organization, m_singleAlbumName));
}

void TfrmSV_SettingsFrm::pcMainChange()
{
    // Defaults stays off on the Network Shortcuts tab; btnDefaultsClick checks the same tab.
    btnDefaults->setEnabled(pcMain->currentIndex() != stNetworkShortcuts);
}

void TfrmSV_SettingsFrm::chbPurgerEnabledClick()
{
    if (m_updating)
        return;
    // Only user clicks reach here; loading sets m_purgeEnabled itself.
    m_purgeEnabled = chbPurgerEnabled->isChecked();
}

void TfrmSV_SettingsFrm::chbWatermarkInsertClick()
{
    if (m_updating)
        return;
    lblWatermarkText->setEnabled(chbWatermarkInsert->isChecked());
    mmWatermarkText->setEnabled(chbWatermarkInsert->isChecked());
}

void TfrmSV_SettingsFrm::chbEmailAlertsEnabledClick()
{
    if (m_updating)
        return;
    // The test button's state depends on the enable box too.
    pnlEmailAlertSettings->setEnabled(chbEmailAlertsEnabled->isChecked());
    EmailTestButtonUpdate();
}

void TfrmSV_SettingsFrm::cbAlbumOrganizationChange()
{
    // The typed single album's name is kept while another organization shows.
    if (m_albumOrganization == TSV_AlbumGallery::aoSingle)
        m_singleAlbumName = edtAlbumName->text();
    // Remembered so that the next change knows whether the edit held a typed single album name.
    m_albumOrganization = cbAlbumOrganization->currentIndex();
    AlbumNameBoxUpdate();
}

void TfrmSV_SettingsFrm::btnOkClick()
{
    if (InputValidate())
        accept();
}

void TfrmSV_SettingsFrm::btnDefaultsClick()
{
    // Does nothing on the Network Shortcuts tab, where pcMainChange also keeps the button off.
    if (pcMain->currentIndex() == stNetworkShortcuts)
        return;
    if (MessageDlgEx(QStringLiteral("Are you sure you want to load Application Default values?"), mtConfirmation,
                     {mbYes, mbNo}, 0) != mrYes)
        return;
    // Defaults reach only the widgets. They are written on OK, with m_defaultsPending telling the
    // model so, and Cancel discards them.
    ValuesToControls(m_model.DefaultsGet());
    m_defaultsPending = true;
}

void TfrmSV_SettingsFrm::btnEmailTestClick()
{
    // There is no sender without a controller, so no test mail is sent.
    if (!m_model.Sender())
        return;
    if (MessageDlgEx(QStringLiteral("Your E-Mail settings will be saved now. Do you want to continue?"),
                     mtConfirmation, {mbOK, mbCancel}, 0) != mrOk)
        return;
    const TSV_SettingsValues values = ControlsValues();
    // Written through the model before the check and the send, as the prompt announces.
    m_model.EmailAlertWrite(values);
    QString errors;
    // A failed check shows its collected text as a warning and sends nothing.
    if (!m_model.EmailSettingsCheck(values.recipient, errors)) {
        Warning(errors.trimmed());
        return;
    }
    QString error;
    if (SampleAlertSend(error))
        Information(QStringLiteral("Message sent"));
    else
        Warning(error);
}

bool TfrmSV_SettingsFrm::SampleAlertSend(QString &error)
{
    // A sample alert: the fixed camera key and name, the sample picture, the catalogue root, and
    // the current time for both motion and snapshot.
    TSV_EmailMessageData data;
    data.CameraKey = SampleCameraKey;
    data.CameraName = SampleCameraName;
    data.FilePath = SamplePictureFile;
    data.FootageRoot = m_model.Catalogue().Root();
    data.MotionTime = data.SnapshotTime = DateTimeNow();

    // On the stack, so its destructor runs when this method returns, after the thread has ended.
    TSV_SampleAlertThread thread(*m_model.Sender(), data);
    QEventLoop loop;
    // Ending the thread quits the local loop below.
    thread.OnTerminateSet([&loop](TThread *) { loop.quit(); });
    // m_sending makes reject and closeEvent refuse, so the dialog cannot close under the running
    // thread.
    m_sending = true;
    pcMain->setEnabled(false);
    btnOk->setEnabled(false);
    btnCancel->setEnabled(false);
    // Defaults is turned off too; pcMainChange below turns it back on unless the Network Shortcuts
    // tab shows.
    btnDefaults->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    thread.Start();
    // Paints and timers go on; the user's input waits until the mail is through.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // WaitFor makes sure Execute has returned before its result and error are read.
    thread.WaitFor();
    QApplication::restoreOverrideCursor();
    pcMain->setEnabled(true);
    btnOk->setEnabled(true);
    btnCancel->setEnabled(true);
    pcMainChange();
    m_sending = false;
    error = thread.Error();
    return thread.Sent();
}

void TfrmSV_SettingsFrm::btnEA_EmailServerEditClick()
{
    // The test button is refreshed only when the server dialog was accepted; the message dialog
    // below follows the same rule.
    if (m_model.Sender() && EmailServerSettingsShow(*m_model.Sender(), this))
        EmailTestButtonUpdate();
}

void TfrmSV_SettingsFrm::btnEA_MessageCustomizeClick()
{
    if (m_model.Sender() && EmailMessageSettingsShow(*m_model.Sender(), this))
        EmailTestButtonUpdate();
}

void TfrmSV_SettingsFrm::btnPLAccountUpdateClick()
{
    if (!m_controller)
        return;
    // The controller runs the main window's account setup; the tab then shows whatever account
    // state results.
    m_controller->AccountSetupRun();
    ServerTabUpdate();
}

void TfrmSV_SettingsFrm::btnPLAccountDeleteClick()
{
    if (!m_controller)
        return;
    TSV_RemoteAccessSettings &remote = m_controller->RemoteAccessSettingsGet();
    // An empty user name means there is no account to delete: the user gets a note and nothing
    // else happens.
    if (remote.UserName().isEmpty()) {
        Information(QStringLiteral("You don't have account"));
        return;
    }
    // A declined or failed deletion leaves the tab and the commands as they are.
    if (!AccountDeleteExecute(remote))
        return;
    ServerTabUpdate();
    // The main window's server commands are refreshed once the account is gone.
    m_controller->ServerCommandsRefresh();
}

void TfrmSV_SettingsFrm::btnPLAccountChangePasswordClick()
{
    if (!m_controller)
        return;
    TSV_RemoteAccessSettings &remote = m_controller->RemoteAccessSettingsGet();
    if (!AccountChangePasswordExecute(remote))
        return;
    // The new token from the changed password is handed to the command listener.
    m_controller->ListenerTokenSet(remote.TokenGet());
    ServerTabUpdate();
}

void TfrmSV_SettingsFrm::reject()
{
    // Cancel and Escape do nothing while the test mail is sending.
    if (m_sending)
        return;
    QDialog::reject();
}

void TfrmSV_SettingsFrm::closeEvent(QCloseEvent *event)
{
    if (m_sending) {
        // The window close is ignored during a send, for the same reason as in reject.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

bool TfrmSV_SettingsFrm::eventFilter(QObject *watched, QEvent *event)
{
    // A left-button release on the failure-log label counts as its click.
    if (watched == lblErrorLog && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        const QString log = TSV_SettingsModel::EmailFailureLogFileGet();
        // Opens the log as a file URL with the OPEN verb. If the file has since gone, nothing
        // opens, but the click is still consumed.
        if (QFileInfo(log).isFile())
            ShellExecuteProcess(QStringLiteral("OPEN"), QUrl::fromLocalFile(log).toString(), {}, QString());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

namespace {

bool SettingsDialogRun(TSV_Catalogue &catalogue, ISV_SettingsController *controller,
                       const TSV_SettingsProfile &profile, int &appFlags, int startTab, QWidget *parent)
{
    // A stack dialog; settings reach the program only through ControlsToSettings on accept.
    TfrmSV_SettingsFrm dialog(catalogue, controller, profile, parent);
    dialog.SettingsToControls(appFlags);
    // Applied after loading, so the caller's tab replaces the constructor's first selection.
    dialog.StartTabSet(startTab);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    dialog.ControlsToSettings(appFlags);
    return true;
}

} // namespace

bool SettingsDialogExecute(TSV_Catalogue &catalogue, ISV_SettingsController *controller, int &appFlags, int startTab,
                           QWidget *parent)
{
    // The full main profile; the controller may be null.
    return SettingsDialogRun(catalogue, controller, TSV_SettingsProfile::Main(), appFlags, startTab, parent);
}

bool SettingsDialogShow(TSV_Catalogue &catalogue, int &appFlags, int startTab, QWidget *parent)
{
    // No controller: the e-mail and account actions in the dialog do nothing.
    return SettingsDialogExecute(catalogue, nullptr, appFlags, startTab, parent);
}

void PurgeNowRun(TSV_Catalogue &catalogue, TfrmSV_SettingsFrm *dialog)
{
    TSV_Purger *purger = TSV_Purger::Of(catalogue);
    // No purger for the catalogue means nothing happens.
    if (!purger)
        return;
    if (purger->Running()) {
        Information(QStringLiteral("Purger is already running"));
        return;
    }
    // With a dialog, its unsaved interval, unit and enabled flag go to the purger before the run;
    // without one the purger keeps its own.
    if (dialog) {
        const TSV_SettingsValues values = dialog->ControlsValues();
        purger->IntervalSet(values.purgeInterval, TSV_Purger_IntervalUnit(values.purgeIntervalUnit),
                            values.purgeEnabled);
    }
    purger->Run(true);
}

bool TSV_SettingsDialogRunner::SettingsDialogShow(TSV_Catalogue &catalogue, int &appFlags)
{
    // Uses the runner's own profile and main form, without a controller, and opens on the General
    // tab.
    return SettingsDialogRun(catalogue, nullptr, m_profile, appFlags, stGeneral, m_mainForm);
}
