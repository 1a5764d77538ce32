/*
 * Tests the settings store through its public calls, checking camera index allocation, typed reads
 * and writes, camera lists filtered by type, deletion marks, the per-camera cache and wrapper, the
 * flag helpers and the reading of app flags. Camera fixtures are written with a separate TRegistry
 * straight under SV_RootKey. The tests are then run against TSV_Settings objects, and their
 * expected indexes assume no cameras are stored when each test starts. The cross-process tests
 * start child processes that run the disabled ChildServer test. That test answers text commands
 * against the same store, and the children wait on a registry lock the parent holds.
 */
#include "Source/Base/SV_Settings.h"

#include "tests/support/TestChildProcess.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Held by the parent while it hands out concurrent requests; children pass it before they act.
const QString AllocationGate = QStringLiteral("TestGate");

// Writes a camera subkey the way an earlier run left it.
void CameraFixture(TRegistry &registry, const QString &key, const QString &id, const QString &type)
{
    // The key is opened with create set, so keys whose names are not four digits can be planted. A
    // fatal assertion here ends only this helper, not the calling test. A null type leaves Type
    // unwritten, which the untyped camera in CameraListsFilterByType needs.
    ASSERT_TRUE(registry.OpenKey(SV_RootKey + QStringLiteral("\\Cameras\\") + key, true));
    registry.WriteString(SV_Camera::ID, id);
    if (!type.isNull())
        registry.WriteString(SV_Camera::Type, type);
}

QStringList CameraKeys()
{
    // Uses its own registry object so the store under test keeps its current path. An empty list
    // means Cameras does not exist or has no subkeys, which is how tests show that a read created
    // nothing.
    TRegistry registry;
    QStringList keys;
    if (registry.OpenKey(SV_RootKey + QStringLiteral("\\Cameras"), false))
        registry.GetKeyNames(keys);
    return keys;
}

} // namespace

// A lookup without create answers -1. The first created camera gets 0, and a second created lookup
// for the same ID returns it again rather than adding another. The type is stored as decimal text.
TEST(TSV_Settings, FirstCameraGetsIndexZero)
{
    TSV_Settings settings;
    EXPECT_EQ(settings.CameraIndexGet(QStringLiteral("usb-1"), 2, false), -1);
    EXPECT_TRUE(CameraKeys().isEmpty()) << "a lookup without create creates nothing";
    EXPECT_EQ(settings.CameraIndexGet(QStringLiteral("usb-1"), 2, true), 0);
    EXPECT_EQ(settings.CameraIndexGet(QStringLiteral("usb-1"), 2, true), 0);
    EXPECT_EQ(settings.CameraValueRead(0, SV_Camera::ID), QStringLiteral("usb-1"));
    EXPECT_EQ(settings.CameraValueRead(0, SV_Camera::Type), QStringLiteral("2"));
}

TEST(TSV_Settings, IndexAllocationSkipsOddSubkeysAndKeepsGaps)
{
    {
        TRegistry registry;
        CameraFixture(registry, QStringLiteral("0000"), QStringLiteral("usb-a"), QStringLiteral("2"));
        CameraFixture(registry, QStringLiteral("0002"), QStringLiteral("net-b"), QStringLiteral("1"));
        CameraFixture(registry, QStringLiteral("12"), QStringLiteral("short"), QStringLiteral("2"));
        CameraFixture(registry, QStringLiteral("abcd"), QStringLiteral("letters"), QStringLiteral("2"));
        CameraFixture(registry, QStringLiteral("00012"), QStringLiteral("long"), QStringLiteral("2"));
        CameraFixture(registry, QStringLiteral("+001"), QStringLiteral("signed"), QStringLiteral("2"));
    }
    TSV_Settings settings;
    EXPECT_EQ(settings.CameraIndexGet(QStringLiteral("net-b"), 1, false), 2);
    EXPECT_EQ(settings.CameraIndexGet(QStringLiteral("NET-B"), 1, false), -1) << "identifiers are case-sensitive";
    for (const char *odd : {"short", "letters", "long", "signed"})
        EXPECT_EQ(settings.CameraIndexGet(QString::fromLatin1(odd), 2, false), -1) << odd;
    // Only four-digit subkey names count, so '12', 'abcd', '00012' and '+001' never match an ID. A
    // new index is one past the highest valid key (0002), so usb-c gets 3 rather than filling the
    // gap at 0001, and usb-d gets 4.
    EXPECT_EQ(settings.CameraIndexGet(QStringLiteral("usb-c"), 2, true), 3);
    EXPECT_EQ(settings.CameraIndexGet(QStringLiteral("usb-d"), 2, true), 4);
    // CameraKeyPath pads to four digits, turning 3 into 0003. CameraKeyFormat does not cut wider
    // numbers, so 12345 keeps five digits even though five-character subkeys such as 00012 are
    // skipped on lookup.
    EXPECT_EQ(TSV_Settings::CameraKeyPath(3), QStringLiteral("Cameras\\0003"));
    EXPECT_EQ(TSV_Settings::CameraKeyFormat(12345), QStringLiteral("12345"));
}

TEST(TSV_Settings, ReadsOfUnusedCamerasCreateNothing)
{
    TSV_Settings settings;
    settings.CameraIndexGet(QStringLiteral("usb-a"), 2, true);
    // Index 5 has no subkey and reads as a null string. The unknown ID reads as not deleted.
    // Neither call adds a subkey, so the next allocation gives 1.
    EXPECT_EQ(settings.CameraValueRead(5, SV_Camera::Name), QString());
    EXPECT_FALSE(settings.CameraIsDeleted(QStringLiteral("unknown")));
    EXPECT_EQ(CameraKeys(), QStringList{QStringLiteral("0000")});
    EXPECT_EQ(settings.CameraIndexGet(QStringLiteral("usb-b"), 2, true), 1) << "the unused index was not counted";
    // Camera calls leave the store's registry back at the root key.
    EXPECT_EQ(settings.RegIniFileGet().CurrentPath(), SV_RootKey);
}

TEST(TSV_Settings, RefusesCameraIndexesBeyond999)
{
    {
        TRegistry registry;
        CameraFixture(registry, QStringLiteral("0999"), QStringLiteral("last"), QStringLiteral("2"));
    }
    TSV_Settings settings;
    // 999 is the highest index, and an existing camera there is still found by ID even with create
    // set.
    EXPECT_EQ(settings.CameraIndexGet(QStringLiteral("last"), 2, true), 999);
    // Allocating past 999 throws ESV_Settings naming the camera. Afterwards no subkey has been
    // added and the registry is back at the root key, so a caller that catches the error can keep
    // using the store.
    try {
        settings.CameraIndexGet(QStringLiteral("one-more"), 2, true);
        ADD_FAILURE() << "no exception";
    } catch (const ESV_Settings &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Can't add camera \"one-more\": camera numbers above 999 are not available"));
    }
    EXPECT_EQ(CameraKeys(), QStringList{QStringLiteral("0999")});
    EXPECT_EQ(settings.RegIniFileGet().CurrentPath(), SV_RootKey);
}

TEST(TSV_Settings, IntegersAndBooleansReadAsTheStoreGivesThem)
{
    TSV_Settings settings;
    const QString section = SV_General::Section;
    // Each stored text is read both ways. Only whole decimal numbers parse, and anything else,
    // including empty text and 1.5, gives the caller's default. A parsed number reads false only
    // when it is 0, so -1 and 250 read true.
    struct Case {
        const char *stored;  // written as a string
        int integer;         // ReadInteger with default 42
        bool boolean;        // ReadBool with default true
    } cases[] = {
        {"0", 0, false}, {"1", 1, true},  {"-1", -1, true}, {"250", 250, true},
        {"x", 42, true}, {"", 42, true},  {"1.5", 42, true},
    };
    for (const Case &c : cases) {
        settings.WriteString(section, QStringLiteral("Value"), QString::fromLatin1(c.stored));
        EXPECT_EQ(settings.ReadInteger(section, QStringLiteral("Value"), 42), c.integer) << c.stored;
        EXPECT_EQ(settings.ReadBool(section, QStringLiteral("Value"), true), c.boolean) << c.stored;
    }
    // With nothing stored, ReadInteger returns AppFlagsDefault, which the test expects to be 3.
    EXPECT_EQ(settings.ReadInteger(section, SV_General::AppFlags, SV_General::AppFlagsDefault), 3);
    EXPECT_FALSE(settings.ValueExists(section, SV_General::AppFlags)) << "reading never stores the default";
    // WriteBool in a section stores 0 and 1, while camera boolean writes below store True and
    // False.
    settings.WriteBool(section, SV_General::WatermarkInsert, false);
    EXPECT_EQ(settings.ReadString(section, SV_General::WatermarkInsert, QString()), QStringLiteral("0"));
    settings.WriteBool(section, SV_General::WatermarkInsert, true);
    EXPECT_EQ(settings.ReadString(section, SV_General::WatermarkInsert, QString()), QStringLiteral("1"));
}

TEST(TSV_Settings, CameraListsFilterByType)
{
    {
        // The stored types are number text for 0000 and 0001, none for 0002, the word usb for 0003
        // and 9 for 0004. x1 is not a four-digit key. The following writes put Odd into x1, which
        // is still open, and Desk into 0001.
        TRegistry registry;
        CameraFixture(registry, QStringLiteral("0000"), QStringLiteral("net"), QStringLiteral("1"));
        CameraFixture(registry, QStringLiteral("0001"), QStringLiteral("usb"), QStringLiteral("2"));
        CameraFixture(registry, QStringLiteral("0002"), QStringLiteral("untyped"), QString());
        CameraFixture(registry, QStringLiteral("0003"), QStringLiteral("wordtype"), QStringLiteral("usb"));
        CameraFixture(registry, QStringLiteral("0004"), QStringLiteral("bigtype"), QStringLiteral("9"));
        CameraFixture(registry, QStringLiteral("x1"), QStringLiteral("odd"), QStringLiteral("2"));
        registry.WriteString(SV_Camera::Name, QStringLiteral("Odd"));
        ASSERT_TRUE(registry.OpenKey(SV_RootKey + QStringLiteral("\\Cameras\\0001"), false));
        registry.WriteString(SV_Camera::Name, QStringLiteral("Desk"));
    }
    TSV_Settings settings;
    QStringList list;
    // An empty type set lists every four-digit camera as key=ID in key order, whatever its Type
    // holds, and x1 is left out. A non-empty set keeps only cameras whose Type parses to a member,
    // so the untyped, word and 9 entries drop out.
    settings.CameraIDsRead(list, {});
    EXPECT_EQ(list, (QStringList{QStringLiteral("0000=net"), QStringLiteral("0001=usb"), QStringLiteral("0002=untyped"),
                                 QStringLiteral("0003=wordtype"), QStringLiteral("0004=bigtype")}));
    settings.CameraIDsRead(list, {SV_Camera::TypeNetwork, SV_Camera::TypeUSB});
    EXPECT_EQ(list, (QStringList{QStringLiteral("0000=net"), QStringLiteral("0001=usb")}));
    // Names are filtered by the same rule, and Odd sits under x1, so it is never listed.
    settings.CameraNamesRead(list, {SV_Camera::TypeUSB});
    EXPECT_EQ(list, QStringList{QStringLiteral("0001=Desk")});
    settings.CameraValuesByKeyRead(SV_Camera::Type, list, {9});
    EXPECT_TRUE(list.isEmpty()) << "types beyond 7 are never in a set";
}

TEST(TSV_Settings, DeletedCamerasAreMarkedNotRemoved)
{
    TSV_Settings settings;
    settings.CameraIndexGet(QStringLiteral("usb-a"), 2, true);
    EXPECT_FALSE(settings.CameraIsDeleted(QStringLiteral("usb-a")));
    // The subkey stays and Deleted is written as True, which CameraIsDeleted then reads.
    settings.CameraDelete(QStringLiteral("usb-a"), 2);
    EXPECT_TRUE(settings.CameraIsDeleted(QStringLiteral("usb-a")));
    EXPECT_EQ(settings.CameraValueRead(0, SV_Camera::Deleted), QStringLiteral("True"));
    // An unknown ID is allocated first (index 1, after usb-a at 0) and then marked, so it exists
    // only as a deleted entry.
    settings.CameraDelete(QStringLiteral("net-b"), 1);
    EXPECT_EQ(settings.CameraIndexGet(QStringLiteral("net-b"), 1, false), 1) << "deleting an unknown camera adds it";
    EXPECT_TRUE(settings.CameraIsDeleted(QStringLiteral("net-b")));
}

TEST(TSV_Settings, WritesAreSeenAtOnceByOtherStores)
{
    // Two stores in one process keep nothing apart. A value written through one is read at once
    // through the other. The camera that second's wrapper creates at index 0 is seen by first,
    // which then allocates usb-b at 1 for second to find.
    TSV_Settings first;
    TSV_Settings second;
    first.WriteInteger(SV_General::Section, SV_General::AppFlags, 7);
    EXPECT_EQ(second.ReadInteger(SV_General::Section, SV_General::AppFlags, 3), 7);
    TSV_CameraSettings camera(QStringLiteral("usb-a"), 2, &second);
    camera.StringWrite(SV_Camera::Name, QStringLiteral("Hall"));
    EXPECT_EQ(first.CameraValueRead(0, SV_Camera::Name), QStringLiteral("Hall"));
    EXPECT_EQ(first.CameraIndexGet(QStringLiteral("usb-b"), 2, true), 1);
    EXPECT_EQ(second.CameraIndexGet(QStringLiteral("usb-b"), 2, false), 1);
}

// The other side of the cross-process tests.
TEST(TSV_Settings, DISABLED_ChildServer)
{
    // The DISABLED_ prefix keeps gtest from running this by itself; TestChildProcess starts it by
    // name. It skips when AdoptParentSettings returns false.
    if (!TestChild::AdoptParentSettings())
        GTEST_SKIP();
    TSV_Settings settings;
    // read answers <missing> for an absent value. camera looks up without creating, so -1 means
    // the ID is unknown.
    TestChild::Serve([&](const QStringList &words) {
        const QString command = words.value(0);
        if (command == QStringLiteral("read"))
            return settings.ReadString(words.value(1), words.value(2), QStringLiteral("<missing>"));
        if (command == QStringLiteral("camera"))
            return QString::number(settings.CameraIndexGet(words.value(1), 2, false));
        // "allocate" prefix count: adds count cameras and answers their indexes. It starts when the
        // parent opens the gate, so several children allocate at the same moment.
        {
            // The lock is taken and released at once, so each child waits for the parent's release
            // but children do not queue behind one another while allocating.
            TRegistryLock gate(AllocationGate);
        }
        QStringList indexes;
        // IDs are the prefix plus 0 to count-1, answered as comma-joined indexes in that order. A
        // missing or non-numeric count gives no iterations and an empty answer.
        for (int i = 0; i < words.value(2).toInt(); ++i)
            indexes += QString::number(settings.CameraIndexGet(words.value(1) + QString::number(i), 2, true));
        return indexes.join(u',');
    });
}

TEST(TSV_Settings, WritesAreSeenAtOnceByOtherProcesses)
{
    TSV_Settings settings;
    TestChildProcess child(QStringLiteral("TSV_Settings.DISABLED_ChildServer"));
    EXPECT_EQ(child.Request({QStringLiteral("read"), QStringLiteral("Server"), QStringLiteral("UserName")}),
              QStringLiteral("<missing>"));
    settings.WriteString(SV_Server::Section, SV_Server::UserName, QStringLiteral("owner"));
    // The lower-case section and key still find the value, so setting names compare without case,
    // unlike camera IDs.
    EXPECT_EQ(child.Request({QStringLiteral("read"), QStringLiteral("server"), QStringLiteral("username")}),
              QStringLiteral("owner"));
    EXPECT_EQ(child.Request({QStringLiteral("camera"), QStringLiteral("usb-a")}), QStringLiteral("-1"));
    const int index = settings.CameraIndexGet(QStringLiteral("usb-a"), 2, true);
    // The child finds the parent's new camera at the same index. The camera it adds, child-0, gets
    // index 1, which the parent then finds.
    EXPECT_EQ(child.Request({QStringLiteral("camera"), QStringLiteral("usb-a")}), QString::number(index));
    EXPECT_EQ(child.Request({QStringLiteral("allocate"), QStringLiteral("child-"), QStringLiteral("1")}),
              QStringLiteral("1"));
    EXPECT_EQ(settings.CameraIndexGet(QStringLiteral("child-0"), 2, false), 1);
    // The child process must end with exit code 0.
    EXPECT_EQ(child.Finish(), 0);
}

TEST(TSV_Settings, ConcurrentAllocationFromSeveralProcessesGivesDistinctIndexes)
{
    constexpr int perChild = 40;
    const QStringList prefixes = {QStringLiteral("a-"), QStringLiteral("b-"), QStringLiteral("c-")};
    // Held in an optional so reset can release it at a chosen moment, while the children wait in
    // their allocate handlers.
    std::optional<TRegistryLock> gate(std::in_place, AllocationGate);
    std::vector<std::unique_ptr<TestChildProcess>> children;
    // Each child must answer before the next starts, so all three are serving before any allocate
    // is sent.
    for (qsizetype i = 0; i < prefixes.size(); ++i) {
        children.push_back(std::make_unique<TestChildProcess>(QStringLiteral("TSV_Settings.DISABLED_ChildServer")));
        // An answer shows the child is serving requests.
        EXPECT_EQ(children.back()->Request({QStringLiteral("read"), QStringLiteral("Server"), QStringLiteral("UserName")}),
                  QStringLiteral("<missing>"));
    }
    // Send is paired with a later Reply, so all three requests are queued while the gate is held.
    // Releasing it makes them allocate together.
    for (qsizetype i = 0; i < prefixes.size(); ++i)
        children.at(i)->Send({QStringLiteral("allocate"), prefixes.at(i), QString::number(perChild)});
    gate.reset();

    // Maps each ID, such as b-7, to the index its child reported, 120 IDs in all.
    QMap<QString, int> given;
    for (qsizetype i = 0; i < prefixes.size(); ++i) {
        const QStringList indexes = children.at(i)->Reply().split(u',');
        EXPECT_EQ(children.at(i)->Finish(), 0);
        ASSERT_EQ(indexes.size(), perChild);
        for (int n = 0; n < perChild; ++n)
            given.insert(prefixes.at(i) + QString::number(n), indexes.at(n).toInt());
    }
    const QList<int> indexes = given.values();
    EXPECT_EQ(QSet<int>(indexes.cbegin(), indexes.cend()).size(), given.size()) << "an index was given twice";

    // Every camera is stored once, under the index its process was given.
    QMap<QString, QList<int>> stored;
    TRegistry registry;
    for (const QString &key : CameraKeys()) {
        ASSERT_TRUE(registry.OpenKey(SV_RootKey + QStringLiteral("\\Cameras\\") + key, false));
        // Keys are four-digit text, so toInt gives the index ('0042' gives 42). An ID stored under
        // two keys would collect two entries here.
        stored[registry.ReadString(SV_Camera::ID)] += key.toInt();
    }
    // Equal sizes also rule out stored IDs that no child reported.
    EXPECT_EQ(stored.size(), given.size());
    for (auto it = given.cbegin(); it != given.cend(); ++it)
        EXPECT_EQ(stored.value(it.key()), QList<int>{it.value()}) << it.key().toStdString();
}

// ---------------------------------------------------------------------------------------------

TEST(TSV_CameraSettings, CacheKeepsTheFirstReadWhileReadsGoToTheStore)
{
    TSV_Settings settings;
    // The constructor finds or creates the camera. ValuesGet returns values loaded once that stay
    // unchanged after later writes, while ValueRead asks the store each time.
    TSV_CameraSettings camera(QStringLiteral("usb-a"), 2, &settings);
    camera.StringWrite(SV_Camera::Name, QStringLiteral("Old"));
    EXPECT_EQ(camera.ValuesGet().Value(SV_Camera::Name), QStringLiteral("Old"));
    // Value("id") is expected to give the camera's ID, and an absent name gives a null string.
    EXPECT_EQ(camera.ValuesGet().Value(QStringLiteral("id")), QStringLiteral("usb-a"));
    EXPECT_EQ(camera.ValuesGet().Value(QStringLiteral("Missing")), QString());
    camera.StringWrite(SV_Camera::Name, QStringLiteral("New"));
    EXPECT_EQ(camera.ValuesGet().Value(SV_Camera::Name), QStringLiteral("Old"));
    EXPECT_EQ(camera.ValueRead(SV_Camera::Name), QStringLiteral("New"));
    // A new object for the same ID loads afresh and so sees New.
    TSV_CameraSettings again(QStringLiteral("usb-a"), 2, &settings);
    EXPECT_EQ(again.ValuesGet().Value(SV_Camera::Name), QStringLiteral("New"));
}

TEST(TSV_CameraSettings, WritesEveryValueAsText)
{
    TSV_Settings settings;
    TSV_CameraSettings camera(QStringLiteral("net-a"), 1, &settings);
    EXPECT_EQ(camera.IndexGet(), 0);
    // Every value is stored as string data. A 64-bit integer beyond the 32-bit range keeps all
    // digits, booleans become True and False, and ValueWrite stores its text unchanged.
    camera.IntegerWrite(SV_Camera::Interval_U, 6000000000LL);
    camera.BoolWrite(SV_Camera::UTEnabled, true);
    camera.BoolWrite(SV_Camera::Visible, false);
    camera.ValueWrite(SV_Camera::EmailAlertsEnabled, QStringLiteral("1"));
    // The store's own registry takes paths relative to its root key.
    TRegistry &registry = settings.RegIniFileGet();
    ASSERT_TRUE(registry.OpenKey(QStringLiteral("Cameras\\0000"), false));
    EXPECT_EQ(registry.GetDataType(SV_Camera::Interval_U), TRegDataType::rdString);
    EXPECT_EQ(registry.ReadString(SV_Camera::Interval_U), QStringLiteral("6000000000"));
    EXPECT_EQ(registry.ReadString(SV_Camera::UTEnabled), QStringLiteral("True"));
    EXPECT_EQ(registry.ReadString(SV_Camera::Visible), QStringLiteral("False"));
    EXPECT_EQ(registry.ReadString(SV_Camera::EmailAlertsEnabled), QStringLiteral("1"));
    // The constructor stored the type, 1, as text.
    EXPECT_EQ(registry.ReadString(SV_Camera::Type), QStringLiteral("1"));
}

// ---------------------------------------------------------------------------------------------

TEST(TSV_CameraSettingsWrapper, CameraBooleansReadWithTheTruthSet)
{
    // Camera booleans are trimmed and compared without case against a set of words (True, yes, ON,
    // t, Y, checked) or the integers 1 and -1. Other numbers such as 2, empty text and near-misses
    // like yess read false.
    struct Case {
        const char *stored;
        bool value;
    } cases[] = {
        {"True", true},    {" yes ", true}, {"ON", true},     {"1", true},      {"-1", true},  {"t", true},
        {"Y", true},       {"checked", true}, {"False", false}, {"0", false},   {"", false},   {"2", false},
        {"no", false},     {"yess", false},
    };
    TSV_Settings settings;
    TSV_CameraSettings camera(QStringLiteral("usb-a"), 2, &settings);
    const int index = camera.IndexGet();
    for (const Case &c : cases) {
        // Values are written through the store and then read by a fresh camera and wrapper,
        // because a cached camera would keep its first read.
        settings.CameraValueWrite(index, SV_Camera::Deleted, QString::fromLatin1(c.stored));
        settings.CameraValueWrite(index, SV_Camera::MDL_Enabled, QString::fromLatin1(c.stored));
        TSV_CameraSettings fresh(QStringLiteral("usb-a"), 2, &settings);
        TSV_CameraSettingsWrapper wrapper(QStringLiteral("Webcam"), &fresh);
        wrapper.Load();
        EXPECT_EQ(wrapper.Deleted(), c.value) << '"' << c.stored << '"';
        EXPECT_EQ(wrapper.MDL_Enabled(), c.value) << '"' << c.stored << '"';
        // CameraIsDeleted uses the same truth set, so it agrees with the wrapper in every case.
        EXPECT_EQ(settings.CameraIsDeleted(QStringLiteral("usb-a")), c.value) << '"' << c.stored << '"';
    }
}

TEST(TSV_CameraSettingsWrapper, LoadTakesTheDefaultNameOnlyWhenNoneIsStored)
{
    TSV_Settings settings;
    TSV_CameraSettings first(QStringLiteral("usb-a"), 2, &settings);
    TSV_CameraSettingsWrapper unnamed(QStringLiteral("Webcam"), &first);
    // A new camera loads as active and not deleted. The default name is used only when no Name
    // value exists, and a stored empty Name stays empty.
    unnamed.Load();
    EXPECT_EQ(unnamed.Name(), QStringLiteral("Webcam"));
    EXPECT_TRUE(unnamed.Active());
    EXPECT_FALSE(unnamed.Deleted());

    TSV_CameraSettings second(QStringLiteral("usb-b"), 2, &settings);
    second.StringWrite(SV_Camera::Name, QString());
    second.StringWrite(SV_Camera::Location, QStringLiteral("Porch"));
    TSV_CameraSettingsWrapper emptyName(QStringLiteral("Webcam"), &second);
    emptyName.Load();
    EXPECT_EQ(emptyName.Name(), QString());
    EXPECT_EQ(emptyName.Location(), QStringLiteral("Porch"));
}

TEST(TSV_CameraSettingsWrapper, DefaultsAndSettersWriteAtOnce)
{
    TSV_Settings settings;
    TSV_CameraSettings camera(QStringLiteral("net-a"), 1, &settings);
    TSV_CameraSettingsWrapper wrapper(SV_Camera::NameNetworkDefault, &camera);
    // DefaultsLoad writes Deleted and MDL_Enabled as False and writes Location, but leaves Name
    // unwritten.
    wrapper.DefaultsLoad();
    EXPECT_EQ(camera.ValueRead(SV_Camera::Deleted), QStringLiteral("False"));
    EXPECT_EQ(camera.ValueRead(SV_Camera::MDL_Enabled), QStringLiteral("False"));
    // Opening the camera key moves the shared registry, so it is reopened at the root key before
    // the setters run.
    EXPECT_TRUE(settings.RegIniFileGet().OpenKey(QStringLiteral("Cameras\\0000"), false));
    EXPECT_TRUE(settings.RegIniFileGet().ValueExists(SV_Camera::Location));
    EXPECT_FALSE(settings.RegIniFileGet().ValueExists(SV_Camera::Name));
    settings.RegIniFileGet().OpenKey(SV_RootKey, false);

    // Each setter writes to the store at once. MotionLogEnabledSet is the one that writes
    // MDL_Enabled.
    wrapper.NameSet(QStringLiteral("Gate"));
    wrapper.LocationSet(QStringLiteral("Drive"));
    wrapper.DeletedSet(true);
    wrapper.MotionLogEnabledSet(true);
    wrapper.VisibleSet(false);
    wrapper.ActiveSet(true);
    struct Case {
        const QString &name;
        const char *value;
    } cases[] = {{SV_Camera::Name, "Gate"},
                 {SV_Camera::Location, "Drive"},
                 {SV_Camera::Deleted, "True"},
                 {SV_Camera::MDL_Enabled, "True"},
                 {SV_Camera::Visible, "False"}};
    for (const Case &c : cases)
        EXPECT_EQ(camera.ValueRead(c.name), QString::fromLatin1(c.value)) << c.name.toStdString();
    EXPECT_TRUE(wrapper.Active());
    EXPECT_EQ(wrapper.Name(), QStringLiteral("Gate"));
}

// ---------------------------------------------------------------------------------------------

TEST(SV_Settings, FlagHelpers)
{
    // FlagInclude and FlagSet with true give flags OR mask (3 with 6 gives 7). FlagExclude and
    // FlagSet with false clear the mask bits (3 without 6 gives 1). FlagsContain and FlagIsSet
    // need every mask bit set, so 3 against 6 is false, and mask 0 counts as contained.
    struct Case {
        int flags, mask;
        int included, excluded;
        bool contained;
    } cases[] = {
        {0, 1, 1, 0, false}, {3, 1, 3, 2, true}, {3, 6, 7, 1, false}, {7, 6, 7, 1, true}, {5, 0, 5, 5, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FlagInclude(c.flags, c.mask), c.included);
        EXPECT_EQ(FlagExclude(c.flags, c.mask), c.excluded);
        EXPECT_EQ(FlagSet(c.flags, c.mask, true), c.included);
        EXPECT_EQ(FlagSet(c.flags, c.mask, false), c.excluded);
        EXPECT_EQ(FlagsContain(c.flags, c.mask), c.contained);
        EXPECT_EQ(FlagIsSet(c.flags, c.mask), c.contained);
    }
}

TEST(SV_Settings, UseSkinAndAxisParamsReadTheirDefaultsOnFailure)
{
    // With nothing stored, UseSkinRead gives true and AxisURLParamsRead gives an empty string.
    // Both read the main store, so a write through a fresh TSV_Settings is seen.
    EXPECT_TRUE(UseSkinRead());
    EXPECT_EQ(AxisURLParamsRead(), QString());
    UseSkinWrite(false);
    EXPECT_FALSE(UseSkinRead());
    TSV_Settings().WriteString(SV_General::Section, SV_General::AxisURLParams, QStringLiteral("resolution=640x480"));
    EXPECT_EQ(AxisURLParamsRead(), QStringLiteral("resolution=640x480"));

    // A folder where the store file should be: nothing can be read.
    const QString broken = TestEnvironment::newFolder(QStringLiteral("broken"));
    ASSERT_TRUE(QDir().mkpath(broken + QStringLiteral("/Xarn/Kivo.ini")));
    // The variable moves where the store file is looked up. Both functions then return their
    // defaults, not the values written above, and raise no error.
    qputenv("XDG_CONFIG_HOME", broken.toUtf8());
    EXPECT_TRUE(UseSkinRead());
    EXPECT_EQ(AxisURLParamsRead(), QString());
}

TEST(SV_Settings, AppFlagsReadKeepsEveryBitAndReadsBadValuesAsTheDefault)
{
    struct Case
    {
        const char *name;
        std::function<void(TRegistry &registry)> store;
        int flags;
    };
    // For both root keys, any non-negative integer is kept, including unknown bits and zero, and
    // number text is accepted. Negative numbers, non-number text and binary data read as the
    // default 3.
    const Case cases[] = {
        {"nothing stored", [](TRegistry &) {}, 3},
        {"integer", [](TRegistry &r) { r.WriteInteger(SV_General::AppFlags, 5); }, 5},
        {"unknown bits", [](TRegistry &r) { r.WriteInteger(SV_General::AppFlags, 0x107); }, 0x107},
        {"zero", [](TRegistry &r) { r.WriteInteger(SV_General::AppFlags, 0); }, 0},
        {"text number", [](TRegistry &r) { r.WriteString(SV_General::AppFlags, QStringLiteral("6")); }, 6},
        {"negative", [](TRegistry &r) { r.WriteInteger(SV_General::AppFlags, -1); }, 3},
        {"negative text", [](TRegistry &r) { r.WriteString(SV_General::AppFlags, QStringLiteral("-4")); }, 3},
        {"no number", [](TRegistry &r) { r.WriteString(SV_General::AppFlags, QStringLiteral("on")); }, 3},
        {"binary", [](TRegistry &r) { r.WriteBinaryData(SV_General::AppFlags, QByteArray("\x05\0\0\0", 4)); }, 3},
    };
    for (const QString &rootKey : {SV_RootKey, SV_PlayerRootKey}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(rootKey.toStdString() + ": " + c.name);
            TSV_Settings settings(rootKey);
            // The section is erased before each case so the previous value cannot leak in. The new
            // value is then written through a separate registry opened with create.
            settings.EraseSection(SV_General::Section);
            TRegistry registry;
            ASSERT_TRUE(registry.OpenKey(rootKey + QStringLiteral("\\General"), true));
            c.store(registry);
            EXPECT_EQ(AppFlagsRead(settings), c.flags);
        }
    }

    TSV_Settings main;
    TSV_Settings player(SV_PlayerRootKey);
    // A write under one root key leaves the other alone, and it is stored so that ReadInteger
    // reads it as a plain integer.
    AppFlagsWrite(main, 0x10C);
    AppFlagsWrite(player, 1);
    EXPECT_EQ(AppFlagsRead(main), 0x10C);
    EXPECT_EQ(AppFlagsRead(player), 1);
    EXPECT_EQ(main.ReadInteger(SV_General::Section, SV_General::AppFlags, -1), 0x10C);
}
