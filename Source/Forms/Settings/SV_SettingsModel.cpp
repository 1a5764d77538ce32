/*
 * Turns the settings held by the catalogue, the e-mail sender and the remote-access settings into
 * one TSV_SettingsValues snapshot and back. Load reads the owners, DefaultsGet builds the same
 * snapshot from default constants, Validate checks a snapshot with warnings and prompts, and Write
 * stores it. The profile decides the scope: without `full`, only the root and the playback mode
 * are read or written and only Camera Logs is visible. The sender and remote may be null, which
 * hides Motion Alert and Server and skips their fields. The static helpers give the dialog its
 * frequency list, delay label, album name preview and test-mail hint.
 */
#include "Source/Forms/Settings/SV_SettingsModel.h"

#include "Source/Alerts/SV_Email.h"
#include "Source/Base/SV_Global.h"
#include "Source/Base/SV_Logger.h"
#include "Source/Base/SV_RemoteAccessSettings.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Controls/SV_DiskWait.h"
#include "Source/Footage/SV_AlbumGallery.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Footage/SV_Catalogue_SlideShow.h"
#include "Source/Footage/SV_Purger.h"
#include "xuLib/Common/Prompter.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace {

// Quoted in Validate's e-mail warning to point the user at the tab and check box to look at.
const QString MotionAlertTabCaption = QStringLiteral("Motion Alert");
const QString EmailAlertsEnabledCaption = QStringLiteral("Enable E-Mail Alert");
// Base name of the e-mail failure log; EmailFailureLogFileGet adds the date and extension.
const QString EmailFailureLogName = QStringLiteral("EmailSendFailure");

// Unit codes passed to DateTimeComponentToDateTimeInterval: Minute, Hour and Day build the
// frequency list, and Second is used for rounding.
constexpr int DateTimeComponentSecond = 1;
constexpr int DateTimeComponentMinute = 2;
constexpr int DateTimeComponentHour = 3;
constexpr int DateTimeComponentDay = 4;

// Divides a day count by the interval for one second and rounds it, so frequencies are compared as
// whole seconds rather than as doubles that differ by rounding error. For example, if one second
// is 1/86400, then 300/86400 days gives 300.
qint64 WholeSeconds(double days)
{
    return std::llround(days / DateTimeComponentToDateTimeInterval(DateTimeComponentSecond));
}

// A modal OK-only warning; the checks show it just before they return false.
void Warning(const QString &text)
{
    MessageDlgEx(text, mtWarning, {mbOK}, 0);
}

} // namespace

// The sender and remote are kept as given and may be null; every use below checks them first.
TSV_SettingsModel::TSV_SettingsModel(const TSV_SettingsProfile &profile, TSV_Catalogue &catalogue,
                                     TSV_EmailSender *sender, TSV_RemoteAccessSettings *remote)
    : m_profile(profile), m_catalogue(catalogue), m_sender(sender), m_remote(remote)
{
}

// The player profile shows only Camera Logs. The full profile always shows the first four tabs,
// and Motion Alert and Server only when both sender and remote exist. Unknown indexes are never
// visible.
bool TSV_SettingsModel::TabVisible(int tab) const
{
    if (!m_profile.full)
        return tab == stCameraLogs;
    switch (tab) {
    case stGeneral:
    case stCameraLogs:
    case stPurging:
    case stSnapshots: return true;
    case stMotionAlert:
    case stServer: return m_sender && m_remote;
    default: return false;
    }
}

// Keeps the requested tab when it is in range and visible, otherwise takes the first visible tab
// in index order. For example, the player profile asked for stGeneral opens stCameraLogs.
int TSV_SettingsModel::StartTabResolve(int tab) const
{
    if (tab >= 0 && tab < SettingsTabCount && TabVisible(tab))
        return tab;
    for (int candidate = stGeneral; candidate < SettingsTabCount; ++candidate) {
        if (TabVisible(candidate))
            return candidate;
    }
    return stGeneral;
}

// Outside the full profile every field but root and playback mode keeps the struct's initial
// value. E-mail fields need a sender, purge fields a purger, and autoConnect a remote. The three
// flag boxes come from the bits of appFlags.
TSV_SettingsValues TSV_SettingsModel::Load(int appFlags) const
{
    TSV_SettingsValues v;
    v.root = m_catalogue.Root();
    v.playbackMode = m_catalogue.SlideShow().PlaybackMode();
    if (!m_profile.full)
        return v;

    v.maximizeOnMotion = m_catalogue.MotionDetectorAlert();
    if (m_sender) {
        v.emailAlertsEnabled = m_sender->Enabled();
        v.recipient = m_sender->Message().RcptAddress();
        v.maxFrequency = m_sender->MaxFrequency();
        v.alertDelay = m_sender->AlertDelayFrameCount();
    }
    v.manualSnapshots = m_catalogue.Snapshots();
    // A catalogue without a purger leaves the purge fields at their initial values.
    if (const TSV_Purger *purger = TSV_Purger::Of(m_catalogue)) {
        v.purgeEnabled = purger->Enabled();
        v.purgeInterval = purger->IntervalValue();
        v.purgeIntervalUnit = purger->IntervalUnit();
    }
    v.watermarkInsert = m_catalogue.WatermarkInsert();
    v.watermarkText = m_catalogue.WatermarkText();
    v.sysTrayMinimize = FlagsContain(appFlags, SV_General::AppFlagMinimizeToTray);
    v.confirmExit = FlagsContain(appFlags, SV_General::AppFlagAskBeforeExit);
    v.balloonHintsShow = FlagsContain(appFlags, SV_General::AppFlagBalloonHints);
    v.useSkin = UseSkinRead();
    TSV_AlbumGallery &gallery = m_catalogue.AlbumGallery();
    v.albumOrganization = gallery.AlbumOrganization();
    v.albumName = gallery.SingleAlbumName();
    v.nextOptionUnit = gallery.NextOptionUnit();
    v.nextOptionValue = gallery.NextOptionValue();
    v.separateFolders = gallery.SeparateFolders();
    v.soundDisable = gallery.SoundDisable();
    v.autoTimeStampDisable = gallery.AutoTimeStampDisable();
    if (m_remote)
        v.autoConnect = m_remote->AutoConnect();
    v.goToRecentFootage = m_catalogue.CameraLogsSettings().GoToRecentFootage();
    return v;
}

// Starts from Load with the default app flags, so the fields with no default constant below keep
// what Load found: the recipient, the skin choice and (with a remote) autoConnect. The root is the
// profile's default when one is set, otherwise the catalogue's.
TSV_SettingsValues TSV_SettingsModel::DefaultsGet() const
{
    TSV_SettingsValues v = Load(SV_General::AppFlagsDefault);
    v.root = m_profile.rootDefault.isEmpty() ? TSV_Catalogue::RootDefaultGet() : m_profile.rootDefault;
    v.playbackMode = SV_SlideShow::PlaybackModeDefault;
    if (!m_profile.full)
        return v;

    v.maximizeOnMotion = SV_General::MotionDetectorAlertDefault;
    v.emailAlertsEnabled = SV_EmailAlerts::EnabledDefault;
    v.maxFrequency = SV_EmailAlerts::MaxFrequencyDefault;
    v.alertDelay = SV_EmailAlerts::AlertDelayFrameCountDefault;
    v.manualSnapshots = TSV_Catalogue::SnapshotsDefaultGet();
    v.purgeEnabled = SV_Purge::EnabledDefault;
    v.purgeInterval = SV_Purge::IntervalDefault;
    v.purgeIntervalUnit = SV_Purge::IntervalUnitDefault;
    v.watermarkInsert = SV_General::WatermarkInsertDefault;
    v.watermarkText.clear();
    v.albumOrganization = SV_Gallery::AlbumOrganizationDefault;
    v.albumName = SV_Gallery::SingleAlbumNameDefault;
    v.nextOptionUnit = SV_Gallery::NextOptionUnitDefault;
    v.nextOptionValue = SV_Gallery::NextOptionValueDefault;
    v.separateFolders = SV_Gallery::SeparateFoldersDefault;
    v.soundDisable = SV_Gallery::SoundDisableDefault;
    v.autoTimeStampDisable = SV_Gallery::AutoTimeStampDisableDefault;
    // The default is stored as an integer, and 1 means on.
    v.autoConnect = SV_Server::AutoConnectDefault == 1;
    v.goToRecentFootage = SV_Catalogue::GoToRecentFootageDefault;
    return v;
}

// Returns true only when the trimmed path is an existing directory or one the user agreed to
// create and that was made. An empty path only warns with `missing`. Both disk calls run through
// DiskAnswerGet, so a slow drive does not freeze the dialog.
bool TSV_SettingsModel::FolderValidate(const QString &folder, const QString &missing) const
{
    const QString path = folder.trimmed();
    if (path.isEmpty()) {
        Warning(missing);
        return false;
    }
    // The disk is asked on a worker while the dialog waits.
    if (DiskAnswerGet<bool>(nullptr, path, [path] { return QFileInfo(path).isDir(); }))
        return true;
    if (MessageDlgEx(QStringLiteral("Directory '%1' not found. Create?").arg(path), mtConfirmation, {mbYes, mbNo},
                     0) != mrYes)
        return false;
    // Any std::exception from creating the folder becomes false here, which leads to the warning
    // below.
    const bool made = DiskAnswerGet<bool>(nullptr, path, [path] {
        try {
            TSV_CatalogueBase::FolderCreate(path);
        } catch (const std::exception &) {
            return false;
        }
        return true;
    });
    if (!made)
        Warning(QStringLiteral("Unable to create directory '%1'").arg(path));
    return made;
}

// Checks in a fixed order and stops at the first failure, which has already been shown to the
// user: root, then (full profile only) manual snapshots, the single album's name, and the e-mail
// settings.
bool TSV_SettingsModel::Validate(const TSV_SettingsValues &values, int activeTab) const
{
    if (!FolderValidate(values.root, QStringLiteral("Catalogue Root Folder must be specified.")))
        return false;
    if (!m_profile.full)
        return true;
    if (!FolderValidate(values.manualSnapshots, QStringLiteral("Manual Snapshots Folder must be specified.")))
        return false;
    if (values.albumOrganization == TSV_AlbumGallery::aoSingle) {
        // An EAbort from the name check or from WarningShowAndAbort ends here as a failed
        // validation.
        try {
            NameValidate(QStringLiteral("Album"), values.albumName);
            if (!TSV_AlbumGallery::AlbumNameFits(values.albumName))
                WarningShowAndAbort(TSV_AlbumGallery::NameTooLongText(QStringLiteral("Album")));
        } catch (const EAbort &) {
            return false;
        }
    }
    // Skipped when the Motion Alert tab is hidden, since its settings cannot then be corrected.
    if (values.emailAlertsEnabled && TabVisible(stMotionAlert)) {
        QString errors;
        if (!EmailSettingsCheck(values.recipient, errors)) {
            QString text = QStringLiteral("Please specify correct E-Mail Alert settings");
            // If the user is on General, for example, the warning adds " on tab Motion Alert" so
            // they know where to look.
            if (activeTab != stMotionAlert)
                text += QStringLiteral(" on tab ") + MotionAlertTabCaption;
            text += QStringLiteral("\r\nsince you checked \"") + EmailAlertsEnabledCaption +
                    QStringLiteral("\" option:\r\n") + errors;
            Warning(text);
            return false;
        }
    }
    return true;
}

// Compares the new enabled flag and trimmed recipient with the stored ones before the setters
// overwrite them. Alert state is reset only when one of them changes.
void TSV_SettingsModel::EmailAlertWrite(const TSV_SettingsValues &values) const
{
    if (!m_sender)
        return;
    const QString recipient = values.recipient.trimmed();
    if (values.emailAlertsEnabled != m_sender->Enabled() || recipient != m_sender->Message().RcptAddress())
        m_sender->AlertStateReset();
    m_sender->EnabledSet(values.emailAlertsEnabled);
    m_sender->MaxFrequencySet(values.maxFrequency);
    m_sender->AlertDelayFrameCountSet(values.alertDelay);
    m_sender->Message().RcptAddressSet(recipient);
}

// With `defaults`, the owners' defaults are loaded and stored first, then the values below are
// written over them. The player profile loads only the camera-log defaults.
void TSV_SettingsModel::Write(const TSV_SettingsValues &values, int &appFlags, bool defaults) const
{
    if (defaults) {
        if (m_profile.full)
            m_catalogue.DefaultsLoad();
        else
            m_catalogue.CameraLogsSettings().DefaultsLoad();
        DefaultsStore();
    }

    const QString root = values.root.trimmed();
    if (!m_profile.full) {
        // The player holds only absolute roots: a relative one is taken from the working folder.
        m_catalogue.RootSet(QDir::cleanPath(QDir::current().absoluteFilePath(root)));
        m_catalogue.SlideShow().PlaybackModeSet(values.playbackMode);
        return;
    }
    // The full profile stores the trimmed root as typed, relative or not.
    m_catalogue.RootSet(root);
    m_catalogue.SlideShow().PlaybackModeSet(values.playbackMode);

    m_catalogue.MotionDetectorAlertSet(values.maximizeOnMotion);
    EmailAlertWrite(values);
    m_catalogue.SnapshotsSet(values.manualSnapshots.trimmed());
    // The unit is kept as a plain int in the values and cast only here.
    if (TSV_Purger *purger = TSV_Purger::Of(m_catalogue))
        purger->IntervalSet(values.purgeInterval, TSV_Purger_IntervalUnit(values.purgeIntervalUnit),
                            values.purgeEnabled);
    m_catalogue.WatermarkInsertSet(values.watermarkInsert);
    m_catalogue.WatermarkTextSet(values.watermarkText);
    appFlags = FlagSet(appFlags, SV_General::AppFlagBalloonHints, values.balloonHintsShow);
    appFlags = FlagSet(appFlags, SV_General::AppFlagAskBeforeExit, values.confirmExit);
    appFlags = FlagSet(appFlags, SV_General::AppFlagMinimizeToTray, values.sysTrayMinimize);
    // Only a change is written, so the restart notice appears only when the skin choice really
    // changed.
    if (values.useSkin != UseSkinRead()) {
        UseSkinWrite(values.useSkin);
        MessageDlgEx(QStringLiteral("To apply skin settings please restart the application."), mtInformation, {mbOK},
                     0);
    }
    TSV_AlbumGallery &gallery = m_catalogue.AlbumGallery();
    gallery.AlbumOrganizationSet(values.albumOrganization);
    // Other organizations leave the stored single-album name untouched, so switching back to a
    // single album brings it back.
    if (values.albumOrganization == TSV_AlbumGallery::aoSingle)
        gallery.SingleAlbumNameSet(values.albumName);
    gallery.SeparateFoldersSet(values.separateFolders);
    gallery.SoundDisableSet(values.soundDisable);
    gallery.AutoTimeStampDisableSet(values.autoTimeStampDisable);
    gallery.NextOptionUnitSet(values.nextOptionUnit);
    gallery.NextOptionValueSet(values.nextOptionValue);
    if (m_remote)
        m_remote->AutoConnectSet(values.autoConnect);
    m_catalogue.CameraLogsSettings().GoToRecentFootageSet(values.goToRecentFootage);
}

// The sender's and the remote-access settings' defaults go into their fields only: what the
// controls do not write is stored here, so the defaults outlive the run. The account (status,
// user name, token) stays as it is: resetting it would refuse the next connect.
void TSV_SettingsModel::DefaultsStore() const
{
    if (m_sender) {
        m_sender->DefaultsLoad();
        TSV_Settings &store = *m_sender->Settings();
        namespace E = SV_EmailAlerts;
        // The port and the body are passed back through their own setters; the other fields go
        // straight into the store under the e-mail section.
        m_sender->SMTP().PortSet(m_sender->SMTP().Port());
        store.WriteString(E::Section, E::MsgSubject, m_sender->Message().Subject());
        m_sender->Message().BodySet(m_sender->Message().Body());
        store.WriteBool(E::Section, E::IncludeLink, m_sender->MessageBuilder().IncludeLink());
        store.WriteBool(E::Section, E::IncludePicture, m_sender->MessageBuilder().IncludePicture());
        store.WriteBool(E::Section, E::IncludeText, m_sender->MessageBuilder().IncludeText());
        store.WriteDateTime(E::Section, E::MaxFrequency, m_sender->MaxFrequency());
        store.WriteInteger(E::Section, E::AlertDelayFrameCount, m_sender->AlertDelayFrameCount());
    }
    if (m_remote) {
        // The account status is read before DefaultsLoad and put back after it, so whatever
        // DefaultsLoad does, the account keeps its status.
        const TPL_AccountStatus status = m_remote->AccountStatus();
        m_remote->DefaultsLoad();
        m_remote->AccountStatusSet(status);
        TSV_Settings &store = *m_remote->Settings();
        namespace S = SV_Server;
        store.WriteInteger(S::Section, S::AutoConnect, m_remote->AutoConnect() ? 1 : 0);
        store.WriteInteger(S::Section, S::ServerPort, m_remote->ServerPort());
        store.WriteInteger(S::Section, S::NonConnectAlertInterval_Value, int(m_remote->NonConnectAlertValue()));
        store.WriteInteger(S::Section, S::NonConnectAlertInterval_Unit, m_remote->NonConnectAlertUnit());
    }
}

// Without a sender this is always false. Otherwise it checks the sender's stored SMTP and message
// settings together with the recipient typed in the dialog, trimmed. `errors` collects the reasons
// for a failure.
bool TSV_SettingsModel::EmailSettingsCheck(const QString &recipient, QString &errors) const
{
    if (!m_sender)
        return false;
    TSV_SMTP &smtp = m_sender->SMTP();
    TSV_Message &message = m_sender->Message();
    return TSV_EmailSender::SettingsValidate(smtp.Host(), QString::number(smtp.Port()), errors, smtp.AuthRequired(),
                                             message.Subject(), recipient.trimmed(), message.From(), smtp.Password(),
                                             smtp.User());
}

bool TSV_SettingsModel::EmailTestEnabled(bool alertsEnabled, const QString &recipient) const
{
    QString errors;
    return alertsEnabled && EmailSettingsCheck(recipient, errors);
}

// An empty string means no hint. When alerts are on and there is no sender, the hint is also
// empty. Line ends are turned into "\n" for display.
QString TSV_SettingsModel::EmailTestHint(bool alertsEnabled, const QString &recipient) const
{
    if (!alertsEnabled)
        return QStringLiteral("Check \"Enable E-Mail Alert\" to send a test message.");
    QString errors;
    if (!m_sender || EmailSettingsCheck(recipient, errors))
        return QString();
    return QStringLiteral("A test message needs:\n") + errors.trimmed().replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Each value is the first word of its text times the unit interval, so the text and value cannot
// disagree. For example, "3 hours" gives 3 times the hour interval.
QList<TSV_AlertFrequencyItem> TSV_SettingsModel::AlertFrequencyItems()
{
    const struct
    {
        const char *text;
        int unit;
    } items[] = {
        {"5 minutes", DateTimeComponentMinute}, {"15 minutes", DateTimeComponentMinute},
        {"30 minutes", DateTimeComponentMinute}, {"1 hour", DateTimeComponentHour},
        {"3 hours", DateTimeComponentHour},     {"1 day", DateTimeComponentDay},
    };
    QList<TSV_AlertFrequencyItem> list;
    for (const auto &item : items) {
        const QString text = QString::fromLatin1(item.text);
        const int number = text.section(u' ', 0, 0).toInt();
        list.append({text, number * DateTimeComponentToDateTimeInterval(item.unit)});
    }
    return list;
}

// A stored frequency that matches no standard item is appended with generated text, so the list
// can still show it as the current choice.
QList<TSV_AlertFrequencyItem> TSV_SettingsModel::AlertFrequencyItemsFor(double stored)
{
    QList<TSV_AlertFrequencyItem> list = AlertFrequencyItems();
    if (AlertFrequencyIndex(list, stored) < 0)
        list.append({AlertFrequencyText(stored), stored});
    return list;
}

// Matches by rounded whole seconds and returns -1 when no item matches.
int TSV_SettingsModel::AlertFrequencyIndex(const QList<TSV_AlertFrequencyItem> &items, double days)
{
    const qint64 seconds = WholeSeconds(days);
    for (int i = 0; i < items.size(); ++i) {
        if (WholeSeconds(items.at(i).days) == seconds)
            return i;
    }
    return -1;
}

// Uses the largest unit that divides the seconds exactly and adds "s" unless the count is 1. For
// example, 5400 seconds is no whole number of days or hours, so it gives "90 minutes". Zero gives
// "0 days".
QString TSV_SettingsModel::AlertFrequencyText(double days)
{
    const qint64 seconds = WholeSeconds(days);
    const struct
    {
        qint64 length;
        const char *unit;
    } units[] = {{86400, "day"}, {3600, "hour"}, {60, "minute"}, {1, "second"}};
    for (const auto &unit : units) {
        if (seconds != 0 && seconds % unit.length != 0)
            continue;
        const qint64 count = seconds / unit.length;
        return QStringLiteral("%1 %2%3").arg(count).arg(QLatin1String(unit.unit),
                                                        count == 1 ? QString() : QStringLiteral("s"));
    }
    return QString();
}

// The singular is used only for 1 and -1. For example, 0 gives "Alert Link Delay (0 frames)".
QString TSV_SettingsModel::AlertDelayLabel(int position)
{
    return QStringLiteral("Alert Link Delay (%1 frame%2)")
        .arg(position)
        .arg(position == 1 || position == -1 ? QString() : QStringLiteral("s"));
}

// A single album shows its stored name. Other organizations ask the gallery for the album name at
// the current time, which is today's album.
QString TSV_SettingsModel::AlbumNameShown(int organization, const QString &singleAlbumName)
{
    if (organization == TSV_AlbumGallery::aoSingle)
        return singleAlbumName;
    QString name;
    TSV_AlbumGallery::AlbumNameGet(organization, QString(), name, false, singleAlbumName, DateTimeNow());
    return name;
}

// The log folder followed by the dated base name and ".log".
QString TSV_SettingsModel::EmailFailureLogFileGet()
{
    return LogFolderGet() + FileNameDated(EmailFailureLogName, DateTimeNow()) + QStringLiteral(".log");
}
