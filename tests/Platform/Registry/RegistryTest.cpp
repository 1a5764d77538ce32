/*
 * Tests the registry emulation that keeps keys and typed values in one text store file under the
 * XDG config folder. TRegistry objects open a key path and then read, write and delete values
 * there, and every object and process shares the same file. TRegistryLock adds a lock file beside
 * the store. TRegistryIniFile maps section/name calls onto a TRegistry below a root key and hands
 * that TRegistry out through RegIniFile(). Tests that move XDG_CONFIG_HOME to a new folder get a
 * fresh store, and the rest rely on the store the test environment provides.
 */
#include "Platform/Registry/Registry.h"
#include "Platform/Registry/RegistryStoreFile.h"

#include "tests/Platform/Registry/RegistryTestFiles.h"
#include "tests/support/TestChildProcess.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WarningCapture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

// Full path of the General key below the store root, used by most tests as the working key.
const QString General = RegistryStoreRoot + QStringLiteral("\\General");

// Sorts without regard to case so that the checks never depend on the order in which the store
// lists names.
QStringList Sorted(QStringList list)
{
    list.sort(Qt::CaseInsensitive);
    return list;
}

} // namespace

TEST(TRegistry, StoreFileFollowsConfigHomeAndIsPrivate)
{
    const QString folder = TestEnvironment::newFolder(QStringLiteral("config"));
    // StoreFileName() is read again after this, so the store follows the variable at call time
    // rather than at start-up.
    qputenv("XDG_CONFIG_HOME", folder.toUtf8());
    EXPECT_EQ(TRegistry::StoreFileName(), folder + QStringLiteral("/Xarn/Kivo.ini"));
    TRegistry registry;
    // Opening with create succeeds on an empty folder, and the first write below makes the file
    // and its folder.
    ASSERT_TRUE(registry.OpenKey(General, true));
    // Several rewrites, so the permission check covers a replaced file and not only a newly
    // created one.
    for (int i = 0; i < 3; ++i)
        registry.WriteInteger(QStringLiteral("Count"), i);
    const QFileInfo info(TRegistry::StoreFileName());
    ASSERT_TRUE(info.exists());
    // Masking with 0x0777 keeps the User, Group and Other bits of QFile::Permissions and drops the
    // Owner bits, so exactly read and write for the user (0x600) must remain.
    EXPECT_EQ(info.permissions() & 0x0777, QFile::ReadUser | QFile::WriteUser);
    EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
}

TEST(TRegistry, ValueKindsSurviveARoundTripThroughTheFile)
{
    // Covers leading and trailing spaces, quotes, a backslash, CR LF, a tab, a control character,
    // brackets, '=' and ';', and characters outside ASCII, all of which the file format has to
    // escape or keep.
    const QString text = QStringLiteral(" lead \"quoted\" back\\slash\r\nline\ttab \x01 [x] =; \u00e9\u4e2d ");
    // The explicit length keeps the leading NUL, which the plain char* constructor would stop at.
    const QByteArray bytes("\x00\x01\xff\x7f", 4);
    const QString oddName = QStringLiteral("a/b\\c=d \"e\" .f %41");
    {
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(General, true));
        registry.WriteString(QStringLiteral("Text"), text);
        // An empty string must still read back as a string (see the GetDataType check below), not
        // vanish or change kind.
        registry.WriteString(QStringLiteral("Empty"), QString());
        registry.WriteInteger(QStringLiteral("Negative"), -5);
        registry.WriteInteger(QStringLiteral("Large"), 0x7fffffff);
        registry.WriteBinaryData(QStringLiteral("Bytes"), bytes);
        // Likewise an empty byte array keeps the binary kind.
        registry.WriteBinaryData(QStringLiteral("NoBytes"), QByteArray());
        // Both floats are compared with == after reading, so the written text has to carry every
        // bit of the double.
        registry.WriteFloat(QStringLiteral("Float"), 39156.123456789012);
        registry.WriteFloat(QStringLiteral("Tenth"), 0.1);
        registry.WriteString(oddName, QStringLiteral("odd"));
        // Relative to General; a name with '/' and a leading dot stays a single subkey, as
        // GetKeyNames shows below.
        ASSERT_TRUE(registry.OpenKey(QStringLiteral(".Hidden/Sub"), true));
        registry.WriteString(QStringLiteral("In"), QStringLiteral("sub"));
    }
    QFile file(TRegistry::StoreFileName());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Append));
    // A comment line changes the file, so the next read parses it again.
    file.write("; edited\n");
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    // -5 is kept as its 32-bit two's complement, 0xfffffffb, in eight hex digits.
    EXPECT_TRUE(content.contains("\"Negative\"=dword:fffffffb")) << content.constData();
    EXPECT_TRUE(content.contains("\"Bytes\"=hex:00,01,ff,7f"));
    // The section line names the key below the store root, not the full path.
    EXPECT_TRUE(content.contains("[General]"));

    TRegistry registry;
    // The same General key spelled in different letter case, so key paths match regardless of
    // case; "TEXT" below does the same for value names.
    ASSERT_TRUE(registry.OpenKey(QStringLiteral("\\SOFTWARE\\xarn\\KIVO\\general"), false));
    EXPECT_EQ(registry.ReadString(QStringLiteral("TEXT")), text);
    EXPECT_EQ(registry.GetDataType(QStringLiteral("Empty")), TRegDataType::rdString);
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("Negative")), -5);
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("Large")), 0x7fffffff);
    EXPECT_EQ(registry.ReadBinaryData(QStringLiteral("Bytes")), bytes);
    EXPECT_EQ(registry.GetDataType(QStringLiteral("NoBytes")), TRegDataType::rdBinary);
    EXPECT_EQ(registry.ReadFloat(QStringLiteral("Float")), 39156.123456789012);
    EXPECT_EQ(registry.ReadFloat(QStringLiteral("Tenth")), 0.1);
    EXPECT_EQ(registry.ReadString(oddName), QStringLiteral("odd"));
    QStringList names;
    registry.GetKeyNames(names);
    // GetKeyNames lists direct subkeys only, with the spelling used when they were created.
    EXPECT_EQ(names, QStringList{QStringLiteral(".Hidden/Sub")});
    ASSERT_TRUE(registry.OpenKey(QStringLiteral(".hidden/sub"), false));
    EXPECT_EQ(registry.ReadString(QStringLiteral("In")), QStringLiteral("sub"));
}

TEST(TRegistry, ReadsOfMissingOrOtherKindsRaise)
{
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(General, true));
    registry.WriteString(QStringLiteral("Text"), QStringLiteral("12"));
    // A missing string reads as an empty QString without raising, unlike ReadInteger on a missing
    // name in the last case.
    EXPECT_EQ(registry.ReadString(QStringLiteral("Missing")), QString());
    struct Case {
        std::function<void()> read;
        const char *message;
    } cases[] = {
        {[&] { registry.ReadInteger(QStringLiteral("Text")); }, "Invalid data type for 'Text'"},
        {[&] { registry.ReadFloat(QStringLiteral("Text")); }, "Invalid data type for 'Text'"},
        {[&] { registry.ReadBinaryData(QStringLiteral("Text")); }, "Invalid data type for 'Text'"},
        {[&] { registry.ReadInteger(QStringLiteral("Missing")); }, "Failed to get data for 'Missing'"},
    };
    // Each read has to throw ERegistryException; a read that returns is recorded as a failure, and
    // the message text is checked exactly.
    for (const Case &c : cases) {
        try {
            c.read();
            ADD_FAILURE() << "no exception for " << c.message;
        } catch (const ERegistryException &e) {
            EXPECT_EQ(e.message(), QString::fromLatin1(c.message));
        }
    }
    // A path outside the store root raises even with create set, rather than returning false.
    EXPECT_THROW(registry.OpenKey(QStringLiteral("\\Software\\Other"), true), ERegistryException);
    registry.CloseKey();
    // After CloseKey there is no current key, so a write raises instead of going anywhere.
    EXPECT_THROW(registry.WriteString(QStringLiteral("X"), QStringLiteral("Y")), ERegistryException);
}

TEST(TRegistry, KeysExistWhileTheyHoldValuesAndDeleteWhole)
{
    TRegistry registry;
    const QString cameras = RegistryStoreRoot + QStringLiteral("\\Cameras");
    // Without create, opening a key that does not exist returns false.
    EXPECT_FALSE(registry.OpenKey(cameras, false));
    EXPECT_TRUE(registry.OpenKey(cameras + QStringLiteral("\\0000"), true));
    // Opening with create only makes the key current; neither it nor its parent is stored until a
    // value is written.
    EXPECT_FALSE(registry.KeyExists(cameras)) << "opening alone leaves nothing behind";
    registry.WriteString(QStringLiteral("ID"), QStringLiteral("a"));
    ASSERT_TRUE(registry.OpenKey(cameras, false));
    // A value may share its name with a subkey, and the two stay apart: GetKeyNames returns the
    // subkey, GetValueNames returns the value.
    registry.WriteString(QStringLiteral("0000"), QStringLiteral("a value named like a subkey"));
    registry.WriteString(QStringLiteral("Other"), QStringLiteral("x"));
    QStringList keys;
    registry.GetKeyNames(keys);
    EXPECT_EQ(keys, QStringList{QStringLiteral("0000")});
    QStringList values;
    registry.GetValueNames(values);
    EXPECT_EQ(Sorted(values), (QStringList{QStringLiteral("0000"), QStringLiteral("Other")}));

    EXPECT_TRUE(registry.DeleteValue(QStringLiteral("0000")));
    // Deleting again returns false because the value is already gone.
    EXPECT_FALSE(registry.DeleteValue(QStringLiteral("0000")));
    EXPECT_TRUE(registry.KeyExists(cameras + QStringLiteral("\\0000"))) << "deleting a value keeps the subkey";
    // DeleteKey is relative to the current key and removes the subkey with all its values; a
    // second call returns false.
    EXPECT_TRUE(registry.DeleteKey(QStringLiteral("0000")));
    EXPECT_FALSE(registry.KeyExists(cameras + QStringLiteral("\\0000")));
    EXPECT_FALSE(registry.DeleteKey(QStringLiteral("0000")));
    EXPECT_TRUE(registry.ValueExists(QStringLiteral("Other")));
}

TEST(TRegistry, WritesAreSeenAtOnceByOtherObjects)
{
    TRegistry writer;
    TRegistry reader;
    ASSERT_TRUE(writer.OpenKey(General, true));
    writer.WriteString(QStringLiteral("Name"), QStringLiteral("one"));
    ASSERT_TRUE(reader.OpenKey(General, false));
    // The reader sees the writer's value through the shared file without reopening, and "name"
    // matches "Name" without regard to case.
    EXPECT_EQ(reader.ReadString(QStringLiteral("name")), QStringLiteral("one"));
    writer.WriteString(QStringLiteral("Name"), QStringLiteral("two"));
    EXPECT_EQ(reader.ReadString(QStringLiteral("Name")), QStringLiteral("two"));
    // A delete spelled in other case removes the value for every object.
    writer.DeleteValue(QStringLiteral("NAME"));
    EXPECT_FALSE(reader.ValueExists(QStringLiteral("Name")));
}

// Other processes notice a new version of the file by its size and its time in milliseconds, so a
// rewrite of the same size moves the time on even when the clock has not. Setting the file's time
// ahead of the clock before each write gives what a write within the last write's clock tick meets.
TEST(TRegistry, EveryWriteMovesTheFileTimeOn)
{
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(General, true));
    registry.WriteString(QStringLiteral("Same"), QStringLiteral("0"));
    const QString fileName = TRegistry::StoreFileName();
    // Starting an hour past the file's own time makes every write below land as if the clock had
    // not moved since the last write.
    qint64 last = QFileInfo(fileName).lastModified().addSecs(3600).toMSecsSinceEpoch();
    for (int i = 1; i < 4; ++i) {
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The file time is pushed to last before each write, so the check below only passes if the
        // write moves it past a time ahead of the clock.
        ASSERT_TRUE(file.setFileTime(QDateTime::fromMSecsSinceEpoch(last), QFileDevice::FileModificationTime));
        file.close();
        const qint64 size = QFileInfo(fileName).size();
        registry.WriteString(QStringLiteral("Same"), QString::number(i));
        const QFileInfo written(fileName);
        // Each value is one digit, so the file keeps its size and only the time can tell the
        // versions apart.
        ASSERT_EQ(written.size(), size) << "write " << i;
        EXPECT_GT(written.lastModified().toMSecsSinceEpoch(), last) << "write " << i;
        last = written.lastModified().toMSecsSinceEpoch();
    }
}

// The other side of WritesAreSeenAtOnceByOtherProcesses.
TEST(TRegistry, DISABLED_ChildServer)
{
    // The DISABLED_ prefix keeps gtest from running this on its own; it returns without skipping
    // only when started as the child of WritesAreSeenAtOncebyOtherProcesses.
    if (!TestChild::AdoptParentSettings())
        GTEST_SKIP();
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(General, true));
    // Answers "write name text" with "ok" after writing, and any other request with the string
    // read under its second word.
    TestChild::Serve([&](const QStringList &words) {
        if (words.value(0) == QStringLiteral("write")) {
            registry.WriteString(words.value(1), words.value(2));
            return QStringLiteral("ok");
        }
        return registry.ReadString(words.value(1));
    });
}

TEST(TRegistry, WritesAreSeenAtOnceByOtherProcesses)
{
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(General, true));
    registry.WriteString(QStringLiteral("Value"), QStringLiteral("parent-0"));
    // Starts a second process that runs the child test above by its full gtest name.
    TestChildProcess child(QStringLiteral("TRegistry.DISABLED_ChildServer"));
    EXPECT_EQ(child.Request({QStringLiteral("read"), QStringLiteral("Value")}), QStringLiteral("parent-0"));
    // Same size each time and quicker than the file system's clock: the child must still see them.
    for (int i = 1; i < 10; ++i) {
        const QString text = QStringLiteral("parent-%1").arg(i);
        registry.WriteString(QStringLiteral("Value"), text);
        EXPECT_EQ(child.Request({QStringLiteral("read"), QStringLiteral("Value")}), text);
        const QString answer = QStringLiteral("child-%1").arg(i);
        EXPECT_EQ(child.Request({QStringLiteral("write"), QStringLiteral("Answer"), answer}), QStringLiteral("ok"));
        EXPECT_EQ(registry.ReadString(QStringLiteral("Answer")), answer);
    }
    // Finish() gives the child's exit code, 0 when it ended without failures; the last value must
    // survive its exit.
    EXPECT_EQ(child.Finish(), 0);
    EXPECT_EQ(registry.ReadString(QStringLiteral("Value")), QStringLiteral("parent-9"));
}

TEST(TRegistryLock, CreatesItsLockFileBesideTheStore)
{
    {
        // The lock file sits beside the store and is named after it plus "." + the lock name +
        // ".lock".
        TRegistryLock lock(QStringLiteral("Cameras"));
        EXPECT_TRUE(QFileInfo::exists(TRegistry::StoreFileName() + QStringLiteral(".Cameras.lock")));
    }
    // A second lock of the same name, taken after the first left scope, has to be granted, so
    // leaving scope lets the lock go.
    TRegistryLock again(QStringLiteral("Cameras"));
}

// ---------------------------------------------------------------------------------------------

TEST(TRegistryIniFile, IntegersAndBooleansReadByTheStoredKind)
{
    TRegistryIniFile ini(RegistryStoreRoot);
    // The ini object works through this TRegistry, so moving its current key here affects the ini
    // calls as well.
    TRegistry &registry = ini.RegIniFile();
    ASSERT_TRUE(registry.OpenKey(General, true));
    registry.WriteInteger(QStringLiteral("Dword"), 7);
    registry.WriteInteger(QStringLiteral("Zero"), 0);
    registry.WriteString(QStringLiteral("Text12"), QStringLiteral("12"));
    registry.WriteString(QStringLiteral("TextMinus"), QStringLiteral("-1"));
    registry.WriteString(QStringLiteral("TextZero"), QStringLiteral("0"));
    registry.WriteString(QStringLiteral("TextWord"), QStringLiteral("yes"));
    registry.WriteString(QStringLiteral("TextEmpty"), QString());
    registry.WriteString(QStringLiteral("TextBlank"), QStringLiteral(" 3"));
    registry.WriteFloat(QStringLiteral("Float"), 1.5);
    // Puts the shared TRegistry back at the root before the ini reads, which the check at the end
    // expects to find again afterwards.
    registry.OpenKey(RegistryStoreRoot, false);

    struct Case {
        const char *name;
        // Integers read as stored; strings are parsed, so "12", "-1" and " 3" give numbers, while
        // "yes" and "" give the default 99.
        int integer;     // ReadInteger with default 99
        // A non-zero number reads as true and zero as false; text that is not a number, and a
        // missing name, give the default.
        bool boolFalse;  // ReadBool with default false
        bool boolTrue;   // ReadBool with default true
    } cases[] = {
        {"Dword", 7, true, true},      {"Zero", 0, false, false},       {"Text12", 12, true, true},
        {"TextMinus", -1, true, true}, {"TextZero", 0, false, false},   {"TextWord", 99, false, true},
        {"TextEmpty", 99, false, true}, {"TextBlank", 3, true, true}, {"Missing", 99, false, true},
    };
    const QString section = QStringLiteral("General");
    for (const Case &c : cases) {
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(ini.ReadInteger(section, name, 99), c.integer) << c.name;
        EXPECT_EQ(ini.ReadBool(section, name, false), c.boolFalse) << c.name;
        EXPECT_EQ(ini.ReadBool(section, name, true), c.boolTrue) << c.name;
    }
    // A missing section gives the default instead of raising.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("NoSection"), QStringLiteral("Dword"), 5), 5);
    // A float is not read as an integer; it raises rather than returning the default.
    EXPECT_THROW(ini.ReadInteger(section, QStringLiteral("Float"), 0), ERegistryException);
    // After ini calls, the current key of the shared TRegistry is the root again.
    EXPECT_EQ(registry.CurrentPath(), RegistryStoreRoot) << "the root is current between operations";
}

TEST(TRegistryIniFile, WritesKeepTheirKindAndSpelling)
{
    TRegistryIniFile ini(RegistryStoreRoot);
    const QString section = QStringLiteral("Purge");
    // Booleans are stored as the strings "1" and "0", not as integers.
    ini.WriteBool(section, QStringLiteral("Enabled"), true);
    ini.WriteBool(section, QStringLiteral("Confirm"), false);
    ini.WriteInteger(section, QStringLiteral("Interval"), 2);
    ini.WriteString(section, QStringLiteral("Text"), QStringLiteral("4"));
    // WriteInteger on a name that already holds a string writes the text "5" and keeps the string
    // kind.
    ini.WriteInteger(section, QStringLiteral("Text"), 5);
    // The date-time is a plain double, stored with the double kind and read back unchanged.
    ini.WriteDateTime(section, QStringLiteral("DateLastRun"), 39156.75);

    TRegistry &registry = ini.RegIniFile();
    // Relative to the root the ini object left current.
    ASSERT_TRUE(registry.OpenKey(QStringLiteral("Purge"), false));
    EXPECT_EQ(registry.ReadString(QStringLiteral("Enabled")), QStringLiteral("1"));
    EXPECT_EQ(registry.ReadString(QStringLiteral("Confirm")), QStringLiteral("0"));
    EXPECT_EQ(registry.GetDataType(QStringLiteral("Interval")), TRegDataType::rdInteger);
    EXPECT_EQ(registry.ReadString(QStringLiteral("Text")), QStringLiteral("5")) << "an existing string stays a string";
    EXPECT_EQ(registry.GetDataType(QStringLiteral("DateLastRun")), TRegDataType::rdDouble);
    registry.OpenKey(RegistryStoreRoot, false);
    EXPECT_EQ(ini.ReadDateTime(section, QStringLiteral("DateLastRun"), 0), 39156.75);
    EXPECT_EQ(ini.ReadFloat(section, QStringLiteral("Missing"), 0.5), 0.5);
}

TEST(TRegistryIniFile, SectionsListEraseAndNeverCreateOnRead)
{
    TRegistryIniFile ini(RegistryStoreRoot);
    // Reading a missing value returns the default and does not create its section.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Server"), QStringLiteral("UserName"), QStringLiteral("d")),
              QStringLiteral("d"));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Server")));
    // Values with '#', '|' and ':' and one with '=' in its text are kept as written.
    ini.WriteString(QStringLiteral("Bounds"), QStringLiteral("frmMain"), QStringLiteral("#frmMain#0:600|#"));
    ini.WriteString(QStringLiteral("Bounds"), QStringLiteral("frmX"), QStringLiteral("a=b"));
    ini.WriteString(QStringLiteral("Archive"), QStringLiteral("DateFrom"), QStringLiteral("x"));
    QStringList list;
    ini.ReadSections(list);
    EXPECT_EQ(Sorted(list), (QStringList{QStringLiteral("Archive"), QStringLiteral("Bounds")}));
    ini.ReadSectionValues(QStringLiteral("Bounds"), list);
    // ReadSectionValues returns "name=text" lines and leaves a '=' inside the text as it is.
    EXPECT_EQ(Sorted(list), (QStringList{QStringLiteral("frmMain=#frmMain#0:600|#"), QStringLiteral("frmX=a=b")}));
    ini.DeleteKey(QStringLiteral("Archive"), QStringLiteral("DateFrom"));
    // Deleting a value or erasing a section that does not exist is accepted without raising.
    ini.DeleteKey(QStringLiteral("Archive"), QStringLiteral("DatePeriod"));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Archive"), QStringLiteral("DateFrom")));
    ini.EraseSection(QStringLiteral("Bounds"));
    ini.EraseSection(QStringLiteral("Missing"));
    ini.ReadSection(QStringLiteral("Bounds"), list);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Bounds")));
}

TEST(TRegistryIniFile, PlayerKeyIsTheGroupPlayer)
{
    // An ini object rooted at the Player subkey, and its General section becomes the key
    // Player\General.
    TRegistryIniFile player(RegistryStoreRoot + QStringLiteral("\\Player"));
    player.WriteInteger(QStringLiteral("General"), QStringLiteral("AppFlags"), 5);
    TRegistryIniFile main(RegistryStoreRoot);
    EXPECT_EQ(main.ReadInteger(QStringLiteral("Player\\General"), QStringLiteral("AppFlags"), 3), 5);
    // The main General section does not see it, so the default 3 comes back.
    EXPECT_EQ(main.ReadInteger(QStringLiteral("General"), QStringLiteral("AppFlags"), 3), 3);
    QFile file(TRegistry::StoreFileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // In the file the section line is the path below the store root, and the integer is written in
    // dword form.
    EXPECT_TRUE(file.readAll().contains("[Player\\General]\n\"AppFlags\"=dword:00000005\n"));
}

// A store file kept as a link (a dotfile manager's) stays a link: writes go to the link's target.
TEST(TRegistry, AStoreFileKeptAsALinkStaysALink)
{
    const QString folder = TestEnvironment::newFolder(QStringLiteral("config"));
    const QString dotfiles = TestEnvironment::newFolder(QStringLiteral("dotfiles"));
    qputenv("XDG_CONFIG_HOME", folder.toUtf8());
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Xarn")));
    const QString target = dotfiles + QStringLiteral("/Kivo.ini");
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // QFile::link(target, linkName) puts the link at the store's name, pointing at the file among
    // the dotfiles.
    ASSERT_TRUE(QFile::link(target, TRegistry::StoreFileName()));
    {
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(General, true));
        registry.WriteString(QStringLiteral("Kept"), QStringLiteral("through the link"));
    }
    // The write has to leave the link in place rather than replacing it with a regular file.
    EXPECT_TRUE(QFileInfo(TRegistry::StoreFileName()).isSymLink());
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("through the link"));
}

namespace {

// Constructing a TRegistry opens the store, and this returns its error message, or an empty string
// when it opens.
QString ErrorOfOpening()
{
    try {
        TRegistry registry;
    } catch (const ERegistryException &e) {
        return e.message();
    }
    return QString();
}

} // namespace

TEST(TRegistry, AStoreThatCannotBeUsedRaisesWithThePathAndTheReason)
{
    struct Case
    {
        const char *name;
        std::function<void(const QString &file, const QString &folder)> make;
        QString expected;  // %1 the store file, %2 its folder
    };
    const Case cases[] = {
        {"folder is a file",
         [](const QString &, const QString &folder) {
             // Makes the parent of the settings folder so that a plain file can take the folder's
             // name.
             QDir().mkpath(QFileInfo(folder).absolutePath());
             // The open creates an empty file where the folder should be.
             QFile(folder).open(QIODevice::WriteOnly);
         },
         QStringLiteral("Can't open the settings folder \"%2\": Not a directory")},
        {"store file is a folder", [](const QString &file, const QString &) { QDir().mkpath(file); },
         QStringLiteral("Can't open the settings file \"%1\": Is a directory")},
    };
    for (const Case &c : cases) {
        const QString config = TestEnvironment::newFolder(QStringLiteral("config"));
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
        const QString file = TRegistry::StoreFileName();
        const QString folder = QFileInfo(file).absolutePath();
        c.make(file, folder);
        // Both placeholders are filled with the real paths, so the message must name the exact
        // path that failed.
        const QString expected = QString(c.expected).replace(QStringLiteral("%1"), file).replace(QStringLiteral("%2"), folder);
        EXPECT_EQ(ErrorOfOpening(), expected) << c.name;
    }
}

TEST(TRegistry, ADamagedStoreIsKeptBesideItBeforeAnythingIsWritten)
{
    // Filled in a fixed pattern, so every run feeds the same 4096 bytes.
    QByteArray random(4096, '\0');
    for (int i = 0; i < random.size(); ++i)
        random[i] = char((i * 7919 + 13) % 251);
    struct Case
    {
        const char *name;
        QByteArray bytes;
        // Sorted, because the check below compares against a case-insensitively sorted list.
        QStringList remaining;  // values of General that the store still holds
    };
    const Case cases[] = {
        {"random bytes", random, {}},
        {"text without values", "Kivo settings\nnothing here\n", {}},
        {"a damaged line among values", "[General]\n\"Kept\"=\"yes\"\n\x01garbage\n\"Also\"=dword:00000002\n",
         {QStringLiteral("Also"), QStringLiteral("Kept")}},
        {"a value of no kind", "[General]\n\"Kept\"=\"yes\"\n\"Count\"=dword:xyz\n", {QStringLiteral("Kept")}},
        {"an unclosed quote", "[General]\n\"Kept=\"yes\n", {}},
        // What could be read is written back in a form that reads again: kept once, not at every start.
        {"a NUL in a section line", QByteArray("[Gen\0eral]\n\"Kept\"=\"yes\"\n[General]\n\"Also\"=\"x\"\n", 45),
         {QStringLiteral("Also")}},
    };
    for (const Case &c : cases) {
        qputenv("XDG_CONFIG_HOME", TestEnvironment::newFolder(QStringLiteral("config")).toUtf8());
        // Each case starts in a new config folder holding only these bytes.
        StoreFileWrite(c.bytes);
        // Minus one second, and another second below, because the stamp in the kept file's name
        // only has whole seconds.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        {
            TRegistry registry;
            // Constructing the registry reads the damaged file and must have kept exactly one copy
            // of it.
            const QStringList kept = RegistryDamagedStoresTake();
            ASSERT_EQ(kept.size(), 1) << c.name << kept.join(u' ').toStdString();
            EXPECT_EQ(DamagedFilesBesideTheStore(), QStringList(QFileInfo(kept[0]).fileName())) << c.name;
            // The kept copy is named after the store plus ".damaged-" plus a 14-digit stamp, which
            // this cuts off the end.
            const QString stamp = kept[0].mid(TRegistry::StoreFileName().size() + QStringLiteral(".damaged-").size());
            const QDateTime time = QDateTime::fromString(stamp, QStringLiteral("yyyyMMddHHmmss"));
            EXPECT_TRUE(time.isValid() && time >= before.addSecs(-1) && time <= QDateTime::currentDateTime()) << c.name;
            QFile keptFile(kept[0]);
            ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly)) << c.name;
            // The copy must hold the original bytes, taken before any write changed the store.
            EXPECT_EQ(keptFile.readAll(), c.bytes) << c.name;

            QStringList names;
            // When nothing could be read, General may not exist at all, and then names stays
            // empty.
            if (registry.OpenKey(General, false))
                registry.GetValueNames(names);
            EXPECT_EQ(Sorted(names), c.remaining) << c.name;
            ASSERT_TRUE(registry.OpenKey(General, true));
            // A write after the repair rewrites the store into a form that reads cleanly.
            registry.WriteString(QStringLiteral("After"), QStringLiteral("written"));
        }
        // The store is sound again: nobody keeps it a second time.
        TRegistry again;
        ASSERT_TRUE(again.OpenKey(General, false));
        EXPECT_EQ(again.ReadString(QStringLiteral("After")), QStringLiteral("written")) << c.name;
        // The second open finds nothing damaged, so one copy stays and no new one is made.
        EXPECT_TRUE(RegistryDamagedStoresTake().isEmpty()) << c.name;
        EXPECT_EQ(DamagedFilesBesideTheStore().size(), 1) << c.name;
    }
}

TEST(TRegistry, ASoundOrEmptyStoreIsNotKept)
{
    // An empty file, blank lines, CR LF line ends and an unquoted hand-written value are all read
    // as sound.
    const QByteArray cases[] = {"", "\n\n  \n", "[General]\r\n\"Name\"=\"x\"\r\n\r\n", "[General]\n\"Hand\"=written by hand\n"};
    for (const QByteArray &bytes : cases) {
        qputenv("XDG_CONFIG_HOME", TestEnvironment::newFolder(QStringLiteral("config")).toUtf8());
        StoreFileWrite(bytes);
        TRegistry registry;
        registry.OpenKey(General, true);
        registry.WriteString(QStringLiteral("Other"), QStringLiteral("value"));
        EXPECT_TRUE(RegistryDamagedStoresTake().isEmpty()) << bytes.constData();
        EXPECT_TRUE(DamagedFilesBesideTheStore().isEmpty()) << bytes.constData();
    }
}

// A write whose folder cannot be synced after the new file took the store's name has happened: the
// value is kept, nothing is raised, and the log says the folder was not synced.
TEST(TRegistry, AWriteStandsWhenTheFolderCannotBeSynced)
{
    const QString config = TestEnvironment::newFolder(QStringLiteral("config"));
    qputenv("XDG_CONFIG_HOME", config.toUtf8());
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(General, true));
    registry.WriteInteger(QStringLiteral("Count"), 1);
    // Replaces the folder sync with a function that always fails with EIO, which the write must
    // log rather than raise.
    RegistryFolderSyncSet([](int) {
        errno = EIO;
        return -1;
    });
    // Restores the real sync when the test leaves, even after a failed assertion.
    const auto restore = qScopeGuard([] { RegistryFolderSyncSet(nullptr); });
    const WarningCapture warnings;
    EXPECT_NO_THROW(registry.WriteInteger(QStringLiteral("Count"), 2));
    // The warning ends with the system's text for EIO.
    EXPECT_TRUE(warnings.contains(QStringLiteral("could not be synced: ") + QString::fromLocal8Bit(std::strerror(EIO))));
    TRegistry other;
    ASSERT_TRUE(other.OpenKey(General, false));
    // A new object reads 2, so the renamed file is in place despite the failed sync.
    EXPECT_EQ(other.ReadInteger(QStringLiteral("Count")), 2);
    // No temporary ".new" file is left beside the store.
    EXPECT_FALSE(QFileInfo::exists(TRegistry::StoreFileName() + QStringLiteral(".new")));
}
