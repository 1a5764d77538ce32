#pragma once

// What the settings dialog shows and stores, without a widget: the values of its controls loaded
// from the objects that own the settings (the footage catalogue with its album gallery, slide
// show, camera-logs settings and purger, the e-mail alert sender, the remote-access settings, the
// application flags and the skin switch), the checks on OK with their message boxes, and the
// write-back in a fixed order, each owner writing at once. A profile tells the main program's
// dialog from the player's (root folder and playback only). Main thread only; the owners are
// borrowed and outlive the model. The values are the user's typing: folders are only created on
// the user's Yes, names checked before use.

#include <QList>
#include <QString>

class TSV_Catalogue;
class TSV_EmailSender;
class TSV_RemoteAccessSettings;

// The dialog's tabs, by index.
enum TSV_SettingsTab {
    stGeneral = 0,
    stCameraLogs = 1,
    stPurging = 2,
    stSnapshots = 3,
    stMotionAlert = 4,
    stNetworkShortcuts = 5,
    stServer = 6,
};
inline constexpr int SettingsTabCount = 7;

struct TSV_SettingsProfile
{
    // Everything but the root folder and the playback mode is shown and stored.
    bool full = true;
    // The root that Defaults shows; empty: the main program's default root.
    QString rootDefault;

    // The main program's dialog, and the player's.
    static TSV_SettingsProfile Main() { return {true, {}}; }
    // rootDefault: the player's own default root.
    static TSV_SettingsProfile Player(const QString &rootDefault = QString()) { return {false, rootDefault}; }
};

// One item of the maximum alert frequency list: its text and its value in days.
struct TSV_AlertFrequencyItem
{
    QString text;
    double days = 0;
};

// The values of the dialog's controls.
struct TSV_SettingsValues
{
    QString root;
    int playbackMode = 0;
    bool maximizeOnMotion = false;
    bool emailAlertsEnabled = false;
    QString recipient;
    double maxFrequency = 0;
    int alertDelay = 0;
    QString manualSnapshots;
    bool purgeEnabled = false;
    int purgeInterval = 0;
    int purgeIntervalUnit = 0;
    bool watermarkInsert = false;
    QString watermarkText;
    bool sysTrayMinimize = false;
    bool confirmExit = false;
    bool balloonHintsShow = false;
    bool useSkin = false;
    int albumOrganization = 0;
    QString albumName;
    int nextOptionUnit = 0;
    int nextOptionValue = 0;
    bool separateFolders = false;
    bool soundDisable = false;
    bool autoTimeStampDisable = false;
    bool autoConnect = false;
    // Item 0 "Go to the recent footage" is GoToRecentFootage.
    bool goToRecentFootage = false;
};

class TSV_SettingsModel
{
public:
    // The sender and the remote-access settings may be none (no capture controller): their values
    // are then neither loaded nor stored.
    TSV_SettingsModel(const TSV_SettingsProfile &profile, TSV_Catalogue &catalogue, TSV_EmailSender *sender,
                      TSV_RemoteAccessSettings *remote);

    const TSV_SettingsProfile &Profile() const { return m_profile; }
    TSV_Catalogue &Catalogue() const { return m_catalogue; }
    TSV_EmailSender *Sender() const { return m_sender; }
    TSV_RemoteAccessSettings *Remote() const { return m_remote; }

    // Whether the tab shows: Network Shortcuts never, Motion Alert and Server only with a sender
    // and remote-access settings; the player shows Camera Logs only.
    bool TabVisible(int tab) const;
    // The tab to open on: the one asked for when it shows, else General (else the first shown).
    int StartTabResolve(int tab) const;

    // The values from their owners; the flag boxes from appFlags.
    TSV_SettingsValues Load(int appFlags) const;
    // What Defaults shows: the named defaults, the profile's or the catalogue's default folders,
    // application flags 3 and the stored skin switch; the recipient and the account stay as they are.
    TSV_SettingsValues DefaultsGet() const;

    // The checks on OK, stopping at the first failure with its message box; true when all pass.
    // The root and the manual-snapshots folder may be created on the user's Yes; both are checked
    // and made on a worker while the dialog waits (DiskAnswerWait), and a disk that does not answer
    // raises ESV_DiskNotAnswering. activeTab tells
    // whether the e-mail heading names the Motion Alert tab.
    bool Validate(const TSV_SettingsValues &values, int activeTab) const;
    // Stores the values in the dialog's order; the flag bits go into appFlags. With defaults the
    // owners first load and store their defaults (the remote-access account stays as it is). The
    // player's profile writes the root as an absolute path.
    void Write(const TSV_SettingsValues &values, int &appFlags, bool defaults) const;

    // The e-mail alert values only: the sender's alert state is reset first when the switch or
    // the recipient changes.
    void EmailAlertWrite(const TSV_SettingsValues &values) const;
    // The sender's settings check for the recipient; the messages go into errors. False without a
    // sender.
    bool EmailSettingsCheck(const QString &recipient, QString &errors) const;
    // The Test button is usable: alerts switched on and the check passes.
    bool EmailTestEnabled(bool alertsEnabled, const QString &recipient) const;
    // The Test button's hint while it is not usable: what is missing; empty while it is.
    QString EmailTestHint(bool alertsEnabled, const QString &recipient) const;

    // "5 minutes" ... "1 day"; each value is the number of its text times its unit in days.
    static QList<TSV_AlertFrequencyItem> AlertFrequencyItems();
    // The list for a stored frequency: a value that matches no item to the second is added as an
    // extra item in the list's wording, so it is kept.
    static QList<TSV_AlertFrequencyItem> AlertFrequencyItemsFor(double stored);
    // The first item whose value equals days to the second; -1 when none does.
    static int AlertFrequencyIndex(const QList<TSV_AlertFrequencyItem> &items, double days);
    // "2 hours", "1 day", "90 seconds": the largest whole unit.
    static QString AlertFrequencyText(double days);
    // "Alert Link Delay (<count> frame<s>)", no "s" for 1 and -1.
    static QString AlertDelayLabel(int position);
    // The album name that the organization shows: the single album's name, else today's album.
    static QString AlbumNameShown(int organization, const QString &singleAlbumName);
    // The path of today's e-mail failure log.
    static QString EmailFailureLogFileGet();

private:
    bool FolderValidate(const QString &folder, const QString &missing) const;
    void DefaultsStore() const;

    TSV_SettingsProfile m_profile;
    TSV_Catalogue &m_catalogue;
    TSV_EmailSender *m_sender;
    TSV_RemoteAccessSettings *m_remote;
};
