/*
 * Tests TSV_SettingsModel, the part of the settings dialog without widgets. Load fills a
 * TSV_SettingsValues from the catalogue, sender and remote settings, and Write puts the values
 * back into the store and the app flags. Validate checks the folders, album name and alert
 * settings, prompting where needed, and small helpers give the start tab, frequency list, delay
 * label and test-button state. TOwners builds the owners only after a test has written to the
 * store, and it reads values back through a fresh TSV_Settings. Prompts go to a TScriptedPrompter,
 * and in one test disk questions go to held reads that a timer answers.
 */
#include "Source/Forms/Settings/SV_SettingsModel.h"

#include "Source/Alerts/SV_Email.h"
#include "Source/Base/SV_Global.h"
#include "Source/Base/SV_RemoteAccessSettings.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Controls/SV_DiskWait.h"
#include "Source/Footage/SV_AlbumGallery.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Footage/SV_Catalogue_SlideShow.h"
#include "Source/Footage/SV_Purger.h"
#include "Source/PictoLink/PL_Defs.h"
#include "tests/support/DiskAsks.h"
#include "tests/support/FootageReads.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>

namespace {

// One minute as a fraction of a day, the unit of the stored frequencies: 1/1440, so 3.0 / 24 of a
// day divides to 180 minutes.
const double Minute = 1.0 / 1440;

// The owners of the settings on the test's own store, made after the store holds what a test
// wrote, as the program makes them at start.
struct TOwners
{
    TSV_Settings store;
    std::unique_ptr<TSV_Catalogue> catalogue;
    std::unique_ptr<TSV_EmailSender> sender;
    std::unique_ptr<TSV_RemoteAccessSettings> remote;

    // Each owner is made from the store as it stands, so a test writes first and calls Make
    // afterwards. The catalogue and remote settings load here.
    void Make()
    {
        catalogue = std::make_unique<TSV_Catalogue>(&store, &TSV_Purger::Create);
        catalogue->Load();
        sender = std::make_unique<TSV_EmailSender>(&store);
        remote = std::make_unique<TSV_RemoteAccessSettings>(&store);
        remote->Load();
    }
    TSV_SettingsModel Model(const TSV_SettingsProfile &profile = TSV_SettingsProfile::Main())
    {
        // The sender and remote are passed as pointers; the player and no-controller models below
        // pass null for both.
        return TSV_SettingsModel(profile, *catalogue, sender.get(), remote.get());
    }
    // A fresh read of a stored value, text or number.
    static QString Stored(const QString &section, const QString &name)
    {
        TSV_Settings store;
        try {
            return store.ReadString(section, name, QStringLiteral("<none>"));
        } catch (const std::exception &) {
            return QString::number(store.ReadInteger(section, name, 0));
        }
    }
};

// Valid SMTP and message settings, so the alert check passes with a valid recipient.
void MailSettingsComplete(TSV_EmailSender &sender)
{
    sender.SMTP().HostSet(QStringLiteral("127.0.0.1"));
    sender.SMTP().PortSet(2525);
    sender.Message().FromSet(QStringLiteral("kivo@home.test"));
}

// One loaded value, its label and its expected value. QVariant lets one list mix strings, ints and
// bools.
struct TField
{
    const char *name;
    QVariant actual;
    QVariant expected;
};

// Reports every mismatch under its label and carries on, so one run shows all wrong fields.
void FieldsExpect(const QList<TField> &fields)
{
    for (const TField &field : fields)
        EXPECT_EQ(field.actual, field.expected) << field.name;
}

} // namespace

TEST(TSV_SettingsModel, LoadsEveryTabFromTheStoredSettings)
{
    TOwners owners;
    TSV_Settings &s = owners.store;
    const QString root = TestEnvironment::newFolder(QStringLiteral("footage"));
    const QString snapshots = TestEnvironment::newFolder(QStringLiteral("manual"));
    s.WriteString(SV_Catalogue::Section, SV_Catalogue::Root, root);
    s.WriteInteger(SV_SlideShow::Section, SV_SlideShow::PlaybackMode, 1);
    s.WriteBool(SV_General::Section, SV_General::MotionDetectorAlert, true);
    s.WriteBool(SV_EmailAlerts::Section, SV_EmailAlerts::Enabled, true);
    s.WriteString(SV_EmailAlerts::Section, SV_EmailAlerts::MsgRcptAddress, QStringLiteral("owner@home.test"));
    s.WriteDateTime(SV_EmailAlerts::Section, SV_EmailAlerts::MaxFrequency, 3.0 / 24);
    s.WriteInteger(SV_EmailAlerts::Section, SV_EmailAlerts::AlertDelayFrameCount, -4);
    s.WriteString(SV_Catalogue::Section, SV_Catalogue::Snapshots, snapshots);
    s.WriteBool(SV_Purge::Section, SV_Purge::Enabled, false);
    s.WriteInteger(SV_Purge::Section, SV_Purge::Interval, 7);
    s.WriteInteger(SV_Purge::Section, SV_Purge::IntervalUnit, 1);
    s.WriteBool(SV_General::Section, SV_General::WatermarkInsert, false);
    s.WriteString(SV_General::Section, SV_General::WatermarkText, QStringLiteral("Front shop"));
    UseSkinWrite(false);
    s.WriteInteger(SV_Gallery::Section, SV_Gallery::AlbumOrganization, 4);
    s.WriteString(SV_Gallery::Section, SV_Gallery::SingleAlbumName, QStringLiteral("Holiday"));
    s.WriteInteger(SV_Gallery::Section, SV_Gallery::NextOptionUnit, 3);
    s.WriteInteger(SV_Gallery::Section, SV_Gallery::NextOptionValue, 12);
    s.WriteBool(SV_Gallery::Section, SV_Gallery::SeparateFolders, true);
    s.WriteBool(SV_Gallery::Section, SV_Gallery::SoundDisable, true);
    s.WriteBool(SV_Gallery::Section, SV_Gallery::AutoTimeStampDisable, true);
    s.WriteInteger(SV_Server::Section, SV_Server::AutoConnect, 0);
    s.WriteBool(SV_Catalogue::Section, SV_Catalogue::GoToRecentFootage, false);
    owners.Make();

    // Load gets the app flags: with only the tray flag and 8 set, tray reads true while confirm
    // exit and balloon hints read false. Every other value comes from the store written above.
    const TSV_SettingsValues v = owners.Model().Load(SV_General::AppFlagMinimizeToTray | 8);
    FieldsExpect({
        {"root", v.root, root},
        {"playback", v.playbackMode, 1},
        {"maximize", v.maximizeOnMotion, true},
        {"alerts", v.emailAlertsEnabled, true},
        {"recipient", v.recipient, QStringLiteral("owner@home.test")},
        {"frequency", qRound(v.maxFrequency / Minute), 180},
        {"delay", v.alertDelay, -4},
        {"manual snapshots", v.manualSnapshots, snapshots},
        {"purge enabled", v.purgeEnabled, false},
        {"purge interval", v.purgeInterval, 7},
        {"purge unit", v.purgeIntervalUnit, int(cpiuWeek)},
        {"watermark", v.watermarkInsert, false},
        {"watermark text", v.watermarkText, QStringLiteral("Front shop")},
        {"tray", v.sysTrayMinimize, true},
        {"confirm exit", v.confirmExit, false},
        {"balloon hints", v.balloonHintsShow, false},
        {"skin", v.useSkin, false},
        {"album organization", v.albumOrganization, 4},
        {"album name", v.albumName, QStringLiteral("Holiday")},
        {"next unit", v.nextOptionUnit, 3},
        {"next value", v.nextOptionValue, 12},
        {"separate folders", v.separateFolders, true},
        {"sound", v.soundDisable, true},
        {"time stamp", v.autoTimeStampDisable, true},
        {"auto-connect", v.autoConnect, false},
        {"recent footage", v.goToRecentFootage, false},
    });
}

TEST(TSV_SettingsModel, WritesEveryTabBackToTheStoreAndTheFlags)
{
    TOwners owners;
    owners.Make();
    const TSV_SettingsModel model = owners.Model();
    TSV_SettingsValues v = model.Load(SV_General::AppFlagsDefault);
    // The trailing spaces on the root are trimmed by Write, as the expected stored root shows, and
    // the recipient's spaces are trimmed the same way.
    v.root = TestEnvironment::newFolder(QStringLiteral("other")) + QStringLiteral("  ");
    v.playbackMode = 0;
    v.maximizeOnMotion = true;
    v.emailAlertsEnabled = true;
    v.recipient = QStringLiteral(" owner@home.test ");
    v.maxFrequency = 1.0;
    v.alertDelay = 3;
    v.manualSnapshots = TestEnvironment::newFolder(QStringLiteral("shots"));
    v.purgeEnabled = false;
    v.purgeInterval = 3;
    v.purgeIntervalUnit = cpiuMonth;
    v.watermarkInsert = false;
    v.watermarkText = QStringLiteral("Yard");
    v.sysTrayMinimize = true;
    v.confirmExit = false;
    v.balloonHintsShow = false;
    v.useSkin = UseSkinRead();
    v.albumOrganization = TSV_AlbumGallery::aoSingle;
    v.albumName = QStringLiteral("Garden");
    v.nextOptionUnit = 2;
    v.nextOptionValue = 5;
    v.separateFolders = true;
    v.soundDisable = true;
    v.autoTimeStampDisable = true;
    v.autoConnect = false;
    v.goToRecentFootage = false;
    // 16 is a bit the model does not own and stays set. The rest follow tray on, confirm exit off
    // and balloon hints off, which leaves the tray flag alone beside 16.
    int flags = 3 | 16;
    model.Write(v, flags, false);

    EXPECT_EQ(flags, SV_General::AppFlagMinimizeToTray | 16);
    const struct
    {
        const QString &section;
        const QString &name;
        QString stored;
    } cases[] = {
        {SV_Catalogue::Section, SV_Catalogue::Root, v.root.trimmed()},
        {SV_SlideShow::Section, SV_SlideShow::PlaybackMode, "0"},
        {SV_General::Section, SV_General::MotionDetectorAlert, "1"},
        {SV_EmailAlerts::Section, SV_EmailAlerts::Enabled, "1"},
        {SV_EmailAlerts::Section, SV_EmailAlerts::MsgRcptAddress, "owner@home.test"},
        {SV_EmailAlerts::Section, SV_EmailAlerts::AlertDelayFrameCount, "3"},
        {SV_Catalogue::Section, SV_Catalogue::Snapshots, v.manualSnapshots},
        {SV_Purge::Section, SV_Purge::Enabled, "0"},
        {SV_Purge::Section, SV_Purge::Interval, "3"},
        {SV_Purge::Section, SV_Purge::IntervalUnit, "0"},
        {SV_General::Section, SV_General::WatermarkInsert, "0"},
        {SV_General::Section, SV_General::WatermarkText, "Yard"},
        {SV_Gallery::Section, SV_Gallery::AlbumOrganization, "4"},
        {SV_Gallery::Section, SV_Gallery::SingleAlbumName, "Garden"},
        {SV_Gallery::Section, SV_Gallery::NextOptionUnit, "2"},
        {SV_Gallery::Section, SV_Gallery::NextOptionValue, "5"},
        {SV_Gallery::Section, SV_Gallery::SeparateFolders, "1"},
        {SV_Gallery::Section, SV_Gallery::SoundDisable, "1"},
        {SV_Gallery::Section, SV_Gallery::AutoTimeStampDisable, "1"},
        {SV_Server::Section, SV_Server::AutoConnect, "0"},
        {SV_Catalogue::Section, SV_Catalogue::GoToRecentFootage, "0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TOwners::Stored(c.section, c.name), c.stored) << qPrintable(c.name);
    // The frequency is stored as a date-time, so it is read back as one rather than through
    // Stored.
    EXPECT_DOUBLE_EQ(TSV_Settings().ReadDateTime(SV_EmailAlerts::Section, SV_EmailAlerts::MaxFrequency, 0), 1.0);

    // Another organization keeps the single album's stored name.
    v.albumOrganization = TSV_AlbumGallery::aoWeek;
    v.albumName = QStringLiteral("Not stored");
    model.Write(v, flags, false);
    // The single album's name is written only while the organization is aoSingle.
    EXPECT_EQ(TOwners::Stored(SV_Gallery::Section, SV_Gallery::SingleAlbumName), "Garden");
}

TEST(TSV_SettingsModel, PlayerProfileLoadsAndStoresRootAndPlaybackOnly)
{
    TOwners owners;
    owners.Make();
    // A player model with no sender or remote, for which only Camera Logs shows.
    const TSV_SettingsModel model(TSV_SettingsProfile::Player(), *owners.catalogue, nullptr, nullptr);
    for (int tab = 0; tab < SettingsTabCount; ++tab)
        EXPECT_EQ(model.TabVisible(tab), tab == stCameraLogs) << tab;
    TSV_SettingsValues v = model.Load(0);
    v.root = TestEnvironment::newFolder(QStringLiteral("archive"));
    v.playbackMode = 1;
    v.watermarkInsert = !owners.catalogue->WatermarkInsert();
    v.useSkin = !UseSkinRead();
    int flags = 5;
    TScriptedPrompter prompter;
    // Write leaves the flags 5 alone and stores the root and playback mode. It leaves the
    // watermark unstored and the skin choice unwritten, and asks nothing.
    model.Write(v, flags, false);
    EXPECT_EQ(flags, 5);
    EXPECT_EQ(TOwners::Stored(SV_Catalogue::Section, SV_Catalogue::Root), v.root);
    EXPECT_EQ(TOwners::Stored(SV_SlideShow::Section, SV_SlideShow::PlaybackMode), "1");
    EXPECT_EQ(TOwners::Stored(SV_General::Section, SV_General::WatermarkInsert), "<none>");
    EXPECT_NE(v.useSkin, UseSkinRead());
    EXPECT_TRUE(prompter.Prompts().isEmpty());
}

TEST(TSV_SettingsModel, ValidationStopsAtTheFirstFailureWithItsMessage)
{
    const QString sandbox = TestEnvironment::newFolder(QStringLiteral("validation"));
    const QString existing = TestEnvironment::newFolder(QStringLiteral("existing"));
    // Lies under sandbox/new, which is removed before each case, so a Yes in one case does not
    // leave it there for the next.
    const QString missing = sandbox + QStringLiteral("/new/root");
    // A plain file, so a folder path under it cannot be created; this drives the not-creatable
    // case.
    const QString blocker = FileWrite(sandbox + QStringLiteral("/file"), "x");
    const QString uncreatable = blocker + QStringLiteral("/root");
    const QString emailHeading = QStringLiteral("Please specify correct E-Mail Alert settings");
    const QString emailTail =
        QStringLiteral("\r\nsince you checked \"Enable E-Mail Alert\" option:\r\nPlease specify valid SMTP Server\r\n");
    // answers are the scripted replies in order, messages the prompts expected, and created the
    // folder that must exist afterwards. Worked row: "missing root, No" also has an empty
    // snapshots folder, but the No ends the check, so only one message shows.
    struct TCase
    {
        const char *what;
        QString root;
        QString snapshots;
        int organization;
        QString album;
        bool alerts;
        int activeTab;
        QList<int> answers;
        bool result;
        QStringList messages;
        QString created;
    } cases[] = {
        {"all valid", existing, existing, 0, "", false, 0, {}, true, {}, {}},
        {"empty root", "  ", existing, 0, "", false, 0, {mrOk}, false,
         {"Catalogue Root Folder must be specified."}, {}},
        {"missing root, Yes", missing, existing, 0, "", false, 0, {mrYes}, true,
         {QStringLiteral("Directory '%1' not found. Create?").arg(missing)}, missing},
        {"missing root, No", missing, "", 0, "", false, 0, {mrNo}, false,
         {QStringLiteral("Directory '%1' not found. Create?").arg(missing)}, {}},
        {"root not creatable", uncreatable, existing, 0, "", false, 0, {mrYes, mrOk}, false,
         {QStringLiteral("Directory '%1' not found. Create?").arg(uncreatable),
          QStringLiteral("Unable to create directory '%1'").arg(uncreatable)},
         {}},
        {"empty snapshots folder", existing, "", 0, "", false, 0, {mrOk}, false,
         {"Manual Snapshots Folder must be specified."}, {}},
        {"missing snapshots folder, Yes", existing, missing, 0, "", false, 0, {mrYes}, true,
         {QStringLiteral("Directory '%1' not found. Create?").arg(missing)}, missing},
        {"single album without name", existing, existing, TSV_AlbumGallery::aoSingle, " ", false, 0, {mrOk}, false,
         {"Please specify Album name"}, {}},
        {"bad name of another organization", existing, existing, TSV_AlbumGallery::aoDay, "a/b", false, 0, {}, true,
         {}, {}},
        {"single album name too long to store", existing, existing, TSV_AlbumGallery::aoSingle,
         QString(u'\u20ac').repeated(86), false, 0, {mrOk}, false,
         {TSV_AlbumGallery::NameTooLongText(QStringLiteral("Album"))}, {}},
        {"e-mail from another tab", existing, existing, 0, "", true, stGeneral, {mrOk}, false,
         {emailHeading + " on tab Motion Alert" + emailTail}, {}},
        {"e-mail on its tab", existing, existing, 0, "", true, stMotionAlert, {mrOk}, false,
         {emailHeading + emailTail}, {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(sandbox + QStringLiteral("/new")).removeRecursively();
        TOwners owners;
        owners.Make();
        // The From address is set, so the only alert failure left is the empty SMTP host, which is
        // the line the message tail carries.
        owners.sender->Message().FromSet(QStringLiteral("kivo@home.test"));
        TSV_SettingsValues v = owners.Model().Load(3);
        v.root = c.root;
        v.manualSnapshots = c.snapshots;
        v.albumOrganization = c.organization;
        v.albumName = c.album;
        // Alert rows differ only in the active tab: from General the heading adds " on tab Motion
        // Alert", while on Motion Alert it does not.
        v.emailAlertsEnabled = c.alerts;
        v.recipient = QStringLiteral("owner@home.test");
        TScriptedPrompter prompter(c.answers);

        EXPECT_EQ(owners.Model().Validate(v, c.activeTab), c.result);
        QStringList messages;
        for (const TPrompt &prompt : prompter.Prompts())
            messages.append(prompt.message);
        EXPECT_EQ(messages, c.messages);
        // Every scripted answer must be used, so a case that asks fewer questions than scripted
        // fails here.
        EXPECT_EQ(prompter.AnswersLeft(), 0);
        // When no folder is to be made, the missing path must not exist at all, for example after
        // No.
        if (!c.created.isEmpty())
            EXPECT_TRUE(QFileInfo(c.created).isDir());
        else
            EXPECT_FALSE(QFileInfo::exists(missing));
    }
}

// The folders are checked and made on a worker while the dialog's loop goes on; a disk that does
// not answer ends the check with its own text, and nothing is asked or made.
TEST(TSV_SettingsModel, FoldersAreCheckedAndMadeOnAWorkerAndADiskThatDoesNotAnswerIsTold)
{
    const QString existing = TestEnvironment::newFolder(QStringLiteral("existing"));
    const struct
    {
        const char *what;
        // Handed to ScopedDiskAsks: -1 where the timer answers, 0 where the disk never answers and
        // Validate throws ESV_DiskNotAnswering.
        int boundMs;
        QList<int> answers;
        // The questions as the disk gets them ("root" is the missing root) and, while each is
        // held, whether the root is there.
        QStringList asked;
        QList<bool> rootThere;
        bool result;
        QString raised;
    } cases[] = {
        {"answering", -1, {mrYes}, {"root", "root", existing}, {false, false, true}, true, {}},
        {"not answering", 0, {}, {"root"}, {}, false, "The disk of \"%1\" does not answer. Try again when it answers."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder each round, so the root under "new" is missing at the start.
        const QString root = TestEnvironment::newFolder(QStringLiteral("stick")) + QStringLiteral("/new/root");
        FootageReads::Held held;
        const ScopedDiskAsks seams(held.Runner(), c.boundMs);
        TOwners owners;
        owners.Make();
        TSV_SettingsValues v = owners.Model().Load(3);
        v.root = root;
        v.manualSnapshots = existing;
        TScriptedPrompter prompter(c.answers);
        // The disk answers from the loop that waits for it.
        QStringList asked;
        QList<bool> rootThere;
        QTimer disk;
        QObject::connect(&disk, &QTimer::timeout, [&] {
            // Only the answering case answers. Each tick records the held keys and whether the
            // root exists yet, then answers them all. Worked: the root is asked about twice while
            // still missing, then the existing snapshots folder is asked about once the root has
            // been made.
            if (c.boundMs >= 0 || held.Count() == 0)
                return;
            asked += held.Keys();
            rootThere.append(QFileInfo::exists(root));
            held.AnswerAll();
        });
        disk.start(1);
        QString raised;
        bool result = false;
        // The not-answering case ends in the exception, whose text names the root, and result
        // stays false.
        try {
            result = owners.Model().Validate(v, 0);
        } catch (const ESV_DiskNotAnswering &e) {
            raised = e.message();
        }
        // The question the disk holds stays held.
        if (c.boundMs >= 0)
            asked = held.Keys();
        QStringList expected;
        for (const QString &question : c.asked)
            expected.append(question == QLatin1String("root") ? root : question);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(raised, c.raised.isEmpty() ? QString() : c.raised.arg(root));
        EXPECT_EQ(asked, expected);
        EXPECT_EQ(rootThere, c.rootThere);
        // The root exists exactly when the check passed, so the unanswered disk made nothing.
        EXPECT_EQ(QFileInfo(root).isDir(), c.result);
        EXPECT_EQ(prompter.AnswersLeft(), 0);
    }
}

TEST(TSV_SettingsModel, StartTabIsTheOneAskedForWhenItShows)
{
    TOwners owners;
    owners.Make();
    const TSV_SettingsModel full = owners.Model();
    const TSV_SettingsModel noController(TSV_SettingsProfile::Main(), *owners.catalogue, nullptr, nullptr);
    const TSV_SettingsModel player(TSV_SettingsProfile::Player(), *owners.catalogue, nullptr, nullptr);
    // Worked rows: 4 is Motion Alert and 6 is Server, which need a controller, so the
    // no-controller model opens on 0 for them. 5, 7 and -1 never show and fall back to 0, and the
    // player shows only tab 1 and opens there whatever is asked.
    const struct
    {
        int asked;
        int full;
        int noController;
        int player;
    } cases[] = {
        {0, 0, 0, 1}, {1, 1, 1, 1}, {2, 2, 2, 1}, {3, 3, 3, 1}, {4, 4, 0, 1},
        {5, 0, 0, 1}, {6, 6, 0, 1}, {7, 0, 0, 1}, {-1, 0, 0, 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(full.StartTabResolve(c.asked), c.full) << c.asked;
        EXPECT_EQ(noController.StartTabResolve(c.asked), c.noController) << c.asked;
        EXPECT_EQ(player.StartTabResolve(c.asked), c.player) << c.asked;
    }
}

TEST(TSV_SettingsModel, FrequencyListMatchesToTheSecondAndKeepsAnUnlistedValue)
{
    const QList<TSV_AlertFrequencyItem> items = TSV_SettingsModel::AlertFrequencyItems();
    QStringList texts;
    QList<int> minutes;
    for (const TSV_AlertFrequencyItem &item : items) {
        texts.append(item.text);
        // Dividing each item's day fraction by Minute and rounding gives whole minutes to compare.
        minutes.append(qRound(item.days / Minute));
    }
    EXPECT_EQ(texts, QStringList({"5 minutes", "15 minutes", "30 minutes", "1 hour", "3 hours", "1 day"}));
    EXPECT_EQ(minutes, QList<int>({5, 15, 30, 60, 180, 1440}));

    // Worked rows: 0.003472222 is 5/1440 to within a second, so it matches index 0. 2.0 / 24 is
    // 120 minutes and 90.0 / 86400 is 90 seconds, so neither is listed: each gets -1 from the
    // listed items and its own extra item.
    const struct
    {
        double stored;
        int index;
        QString extra;
    } cases[] = {
        {SV_EmailAlerts::MaxFrequencyDefault, 0, {}},
        {0.003472222, 0, {}},
        {15 * Minute, 1, {}},
        {1.0, 5, {}},
        {2.0 / 24, -1, "2 hours"},
        {2.0, -1, "2 days"},
        {90.0 / 86400, -1, "90 seconds"},
        {7 * Minute, -1, "7 minutes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(TSV_SettingsModel::AlertFrequencyIndex(items, c.stored), c.index);
        // The list gains the stored value as a last item only when it is not listed, so found then
        // equals the listed count.
        const QList<TSV_AlertFrequencyItem> shown = TSV_SettingsModel::AlertFrequencyItemsFor(c.stored);
        const int found = TSV_SettingsModel::AlertFrequencyIndex(shown, c.stored);
        if (c.index >= 0) {
            EXPECT_EQ(shown.size(), items.size());
            EXPECT_EQ(found, c.index);
        } else {
            ASSERT_EQ(shown.size(), items.size() + 1);
            EXPECT_EQ(found, int(items.size()));
            EXPECT_EQ(shown.last().text, c.extra);
            EXPECT_EQ(shown.last().days, c.stored);
        }
    }
}

TEST(TSV_SettingsModel, AlertDelayLabelCountsFrames)
{
    const struct
    {
        int position;
        const char *label;
    } cases[] = {
        {-1, "Alert Link Delay (-1 frame)"},
        {0, "Alert Link Delay (0 frames)"},
        {1, "Alert Link Delay (1 frame)"},
        {2, "Alert Link Delay (2 frames)"},
        {-10, "Alert Link Delay (-10 frames)"},
    };
    // Singular "frame" only for 1 and -1; 0 and every other count take "frames".
    for (const auto &c : cases)
        EXPECT_EQ(TSV_SettingsModel::AlertDelayLabel(c.position), QString::fromLatin1(c.label));
}

TEST(TSV_SettingsModel, SkinChangeAsksForARestartOnce)
{
    TOwners owners;
    owners.Make();
    const TSV_SettingsModel model = owners.Model();
    TSV_SettingsValues v = model.Load(3);
    v.useSkin = !UseSkinRead();
    int flags = 3;
    TScriptedPrompter prompter({mrOk});
    model.Write(v, flags, false);
    // The second Write finds the skin already stored, so the restart notice shows only once.
    model.Write(v, flags, false);
    ASSERT_EQ(prompter.Prompts().size(), 1);
    EXPECT_EQ(prompter.Last().message, "To apply skin settings please restart the application.");
    EXPECT_EQ(prompter.Last().type, mtInformation);
    EXPECT_EQ(UseSkinRead(), v.useSkin);
}

TEST(TSV_SettingsModel, EmailTestNeedsAlertsOnAndCompleteSettings)
{
    TOwners owners;
    owners.Make();
    const TSV_SettingsModel model = owners.Model();
    // Without mail settings the button stays off even with alerts on and an address. Once they are
    // complete a padded address still counts, but alerts off, "owner" alone or a model without a
    // sender each turn it off.
    EXPECT_FALSE(model.EmailTestEnabled(true, QStringLiteral("owner@home.test")));
    MailSettingsComplete(*owners.sender);
    EXPECT_TRUE(model.EmailTestEnabled(true, QStringLiteral(" owner@home.test ")));
    EXPECT_FALSE(model.EmailTestEnabled(false, QStringLiteral("owner@home.test")));
    EXPECT_FALSE(model.EmailTestEnabled(true, QStringLiteral("owner")));
    const TSV_SettingsModel withoutSender(TSV_SettingsProfile::Main(), *owners.catalogue, nullptr, nullptr);
    EXPECT_FALSE(withoutSender.EmailTestEnabled(true, QStringLiteral("owner@home.test")));
}

// Defaults show the named defaults; OK with them stores the owners' defaults, the account stays.
TEST(TSV_SettingsModel, DefaultsAreStoredWithTheAccountKept)
{
    TOwners owners;
    TSV_Settings &s = owners.store;
    // Non-default values are written before Make, so the owners load them and the defaults below
    // cannot simply echo them.
    s.WriteInteger(SV_EmailAlerts::Section, SV_EmailAlerts::SMTPPort, 2525);
    s.WriteString(SV_EmailAlerts::Section, SV_EmailAlerts::MsgSubject, QStringLiteral("Changed"));
    s.WriteBool(SV_EmailAlerts::Section, SV_EmailAlerts::IncludeLink, false);
    s.WriteInteger(SV_EmailAlerts::Section, SV_EmailAlerts::AlertDelayFrameCount, 4);
    s.WriteInteger(SV_Server::Section, SV_Server::AutoConnect, 0);
    s.WriteInteger(SV_Purge::Section, SV_Purge::Interval, 9);
    s.WriteInteger(SV_Gallery::Section, SV_Gallery::AlbumOrganization, 0);
    owners.Make();
    owners.remote->UserNameSet(QStringLiteral("alice"));
    owners.remote->TokenSet(QStringLiteral("tok-1"));
    owners.remote->AccountStatusSet(plasActive);
    const TSV_SettingsModel model = owners.Model();

    const TSV_SettingsValues d = model.DefaultsGet();
    FieldsExpect({
        {"root", d.root, TSV_Catalogue::RootDefaultGet()},
        {"snapshots", d.manualSnapshots, TSV_Catalogue::SnapshotsDefaultGet()},
        {"confirm exit", d.confirmExit, true},
        {"balloon hints", d.balloonHintsShow, true},
        {"tray", d.sysTrayMinimize, false},
        {"playback", d.playbackMode, SV_SlideShow::PlaybackModeDefault},
        {"purge interval", d.purgeInterval, SV_Purge::IntervalDefault},
        {"album organization", d.albumOrganization, SV_Gallery::AlbumOrganizationDefault},
        {"delay", d.alertDelay, 0},
        {"auto-connect", d.autoConnect, true},
        {"recent footage", d.goToRecentFootage, true},
    });

    int flags = 16;
    TSV_SettingsValues v = d;
    v.root = TestEnvironment::newFolder(QStringLiteral("root"));
    v.manualSnapshots = TestEnvironment::newFolder(QStringLiteral("manual"));
    // With true, Write stores the owners' defaults as well: flags gain AppFlagsDefault while 16
    // stays. The port, subject and include-link values, which the test set only in the store, come
    // back at their defaults.
    model.Write(v, flags, true);
    EXPECT_EQ(flags, 16 | SV_General::AppFlagsDefault);
    const struct
    {
        const QString &section;
        const QString &name;
        QString stored;
    } cases[] = {
        {SV_EmailAlerts::Section, SV_EmailAlerts::SMTPPort, "25"},
        {SV_EmailAlerts::Section, SV_EmailAlerts::MsgSubject, SV_EmailAlerts::MsgSubjectDefault},
        {SV_EmailAlerts::Section, SV_EmailAlerts::IncludeLink, "1"},
        {SV_EmailAlerts::Section, SV_EmailAlerts::AlertDelayFrameCount, "0"},
        {SV_Server::Section, SV_Server::AutoConnect, "1"},
        {SV_Purge::Section, SV_Purge::Interval, "2"},
        {SV_Gallery::Section, SV_Gallery::AlbumOrganization, "2"},
        {SV_Server::Section, SV_Server::UserName, "alice"},
        {SV_Server::Section, SV_Server::AccountStatus, QString::number(AccountStatusToCode(plasActive))},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TOwners::Stored(c.section, c.name), c.stored) << qPrintable(c.name);
    // The account keeps its active status and its token, as well as its stored name and status
    // code.
    EXPECT_EQ(owners.remote->AccountStatus(), plasActive);
    EXPECT_FALSE(owners.remote->TokenGet().isEmpty());
    // A fresh start reads the same.
    TOwners restarted;
    // Fresh owners read port 25, the default subject and auto-connect on, so the defaults reached
    // the store.
    restarted.Make();
    EXPECT_EQ(restarted.sender->SMTP().Port(), 25);
    EXPECT_EQ(restarted.sender->Message().Subject(), SV_EmailAlerts::MsgSubjectDefault);
    EXPECT_TRUE(restarted.remote->AutoConnect());
}
