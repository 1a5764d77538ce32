/*
 * Checks how TRegistryWriteScope defers registry writes: while a scope is open on a thread, that
 * thread's writes are collected and seen at once by any TRegistry on that thread, but other
 * threads and the store file see them only later. They go out when the outermost scope ends, on
 * Commit, under a TRegistryLock, or through TRegistryIniFile::UpdateFile. The helpers below use a
 * TRegistry on a separate, joined thread with no scope, so they read or write the file as it is.
 * The tests cover nesting, merging onto other threads' writes, and a commit that fails.
 */
#include "Platform/Registry/Registry.h"

#include "tests/Platform/Registry/RegistryTestFiles.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <thread>

namespace {

const QString General = RegistryStoreRoot + QStringLiteral("\\General");

// What another thread (with no scope of its own) reads of General\name.
QString ReadOnAnotherThread(const QString &name)
{
    // Capturing by reference is sound because join returns only after the lambda ends. A key that
    // cannot be opened leaves the result empty, and so does a missing value, as the last test
    // relies on.
    QString value;
    std::thread([&] {
        TRegistry registry;
        if (registry.OpenKey(General, false))
            value = registry.ReadString(name);
    }).join();
    return value;
}

void WriteOnAnotherThread(const QString &name, const QString &value)
{
    // This thread has no scope, so the write is in the file before join returns, even while the
    // caller holds an open scope.
    std::thread([&] {
        TRegistry registry;
        registry.OpenKey(General, true);
        registry.WriteString(name, value);
    }).join();
}

} // namespace

TEST(TRegistryWriteScope, WritesReachTheFileTogetherWhenTheScopeEnds)
{
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(General, true));
    // Written before any scope, so it is already in the file; before keeps those file bytes to
    // compare against while the scope is open.
    registry.WriteString(QStringLiteral("Before"), QStringLiteral("at once"));
    const QByteArray before = StoreFileRead();
    {
        TRegistryWriteScope scope;
        for (int i = 0; i < 20; ++i)
            registry.WriteInteger(QStringLiteral("Value%1").arg(i), i);
        registry.WriteString(QStringLiteral("Before"), QStringLiteral("changed"));
        EXPECT_TRUE(registry.DeleteValue(QStringLiteral("Value0")));
        // This thread sees its writes at once, through any object; the file and others do not yet.
        TRegistry other;
        ASSERT_TRUE(other.OpenKey(General, false));
        EXPECT_EQ(other.ReadInteger(QStringLiteral("Value19")), 19);
        EXPECT_FALSE(other.ValueExists(QStringLiteral("Value0")));
        EXPECT_EQ(registry.ReadString(QStringLiteral("Before")), QStringLiteral("changed"));
        EXPECT_EQ(StoreFileRead(), before);
        // Another thread reads the file, so it still gets the value from before the scope.
        EXPECT_EQ(ReadOnAnotherThread(QStringLiteral("Before")), QStringLiteral("at once"));
        {
            TRegistryWriteScope nested;
            registry.WriteString(QStringLiteral("Nested"), QStringLiteral("yes"));
        }
        EXPECT_EQ(StoreFileRead(), before) << "the outermost scope writes";
    }
    EXPECT_EQ(ReadOnAnotherThread(QStringLiteral("Before")), QStringLiteral("changed"));
    EXPECT_EQ(ReadOnAnotherThread(QStringLiteral("Nested")), QStringLiteral("yes"));
    TRegistry after;
    ASSERT_TRUE(after.OpenKey(General, false));
    QStringList names;
    after.GetValueNames(names);
    // 21 is Before, Value1 to Value19 and Nested; the deletion of Value0 inside the scope reached
    // the file as well.
    EXPECT_EQ(names.size(), 21);
    EXPECT_FALSE(after.ValueExists(QStringLiteral("Value0")));
    EXPECT_EQ(after.ReadInteger(QStringLiteral("Value7")), 7);
    // Outside a scope every write is in the file when it returns.
    registry.WriteString(QStringLiteral("After"), QStringLiteral("at once"));
    EXPECT_TRUE(StoreFileRead().contains("\"After\"=\"at once\""));
}

TEST(TRegistryWriteScope, WritesLandOnWhatOthersWroteMeanwhile)
{
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(General, true));
    registry.WriteString(QStringLiteral("Theirs"), QStringLiteral("old"));
    registry.WriteString(QStringLiteral("Gone"), QStringLiteral("soon"));
    {
        TRegistryWriteScope scope;
        registry.WriteString(QStringLiteral("Mine"), QStringLiteral("collected"));
        // These reach the file at once, while Mine is still only collected on this thread.
        WriteOnAnotherThread(QStringLiteral("Theirs"), QStringLiteral("new"));
        WriteOnAnotherThread(QStringLiteral("Also"), QStringLiteral("theirs"));
    }
    TRegistry after;
    ASSERT_TRUE(after.OpenKey(General, false));
    EXPECT_EQ(after.ReadString(QStringLiteral("Mine")), QStringLiteral("collected"));
    // The commit applies only the collected change onto the file as it is now: Theirs keeps the
    // other thread's value, Also survives, and Gone, written before the scope, is untouched.
    EXPECT_EQ(after.ReadString(QStringLiteral("Theirs")), QStringLiteral("new"));
    EXPECT_EQ(after.ReadString(QStringLiteral("Also")), QStringLiteral("theirs"));
    EXPECT_EQ(after.ReadString(QStringLiteral("Gone")), QStringLiteral("soon"));
}

// A store lock guards a find-or-create across programs: what is written under it must be in the
// file before the lock is let go.
TEST(TRegistryWriteScope, WritesUnderAStoreLockGoThroughAtOnce)
{
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(General, true));
    // No inner block, so the scope stays open to the end of the test and the file read below
    // happens while it is open.
    TRegistryWriteScope scope;
    registry.WriteString(QStringLiteral("Collected"), QStringLiteral("first"));
    {
        TRegistryLock lock(QStringLiteral("Cameras"));
        registry.WriteString(QStringLiteral("Locked"), QStringLiteral("second"));
    }
    // Both values are in the file although the scope is still open, so the lock wrote out what the
    // scope had collected, including the write made before the lock was taken.
    const QByteArray file = StoreFileRead();
    EXPECT_TRUE(file.contains("\"Collected\"=\"first\"")) << file.constData();
    EXPECT_TRUE(file.contains("\"Locked\"=\"second\"")) << file.constData();
}

// A write that fails at the end of a scope raises from Commit; what was collected stays for the next try.
TEST(TRegistryWriteScope, AFailedCommitRaisesAndKeepsTheWrites)
{
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(General, true));
    // A directory at this path makes the commit fail; the expected message names the store file
    // itself, not this path.
    const QString blocker = TRegistry::StoreFileName() + QStringLiteral(".new");
    TRegistryWriteScope scope;
    registry.WriteString(QStringLiteral("Kept"), QStringLiteral("yes"));
    ASSERT_TRUE(QDir().mkdir(blocker));
    try {
        scope.Commit();
        ADD_FAILURE() << "no exception";
    } catch (const ERegistryException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Failed to save the settings: Can't write the settings file \"%1\": Is a directory")
                                   .arg(TRegistry::StoreFileName()));
    }
    EXPECT_EQ(registry.ReadString(QStringLiteral("Kept")), QStringLiteral("yes"));
    ASSERT_TRUE(QDir().rmdir(blocker));
    // With the directory gone, a second Commit on the same open scope writes the value that was
    // kept.
    scope.Commit();
    EXPECT_TRUE(StoreFileRead().contains("\"Kept\"=\"yes\""));
}

// The ini file's UpdateFile writes what the thread's scope collected so far; the scope goes on
// collecting.
TEST(TRegistryWriteScope, UpdateFileWritesWhatTheScopeCollected)
{
    // Section General of this ini file over the store root is the same key that the helpers read.
    TRegistryIniFile iniFile(RegistryStoreRoot);
    TRegistryWriteScope scope;
    iniFile.WriteString(QStringLiteral("General"), QStringLiteral("Collected"), QStringLiteral("first"));
    iniFile.UpdateFile();
    EXPECT_EQ(ReadOnAnotherThread(QStringLiteral("Collected")), QStringLiteral("first"));
    iniFile.WriteString(QStringLiteral("General"), QStringLiteral("Later"), QStringLiteral("second"));
    // Written after UpdateFile, so it is only collected: another thread finds no value and gets an
    // empty string, while this thread reads it back.
    EXPECT_TRUE(ReadOnAnotherThread(QStringLiteral("Later")).isEmpty());
    EXPECT_EQ(iniFile.ReadString(QStringLiteral("General"), QStringLiteral("Later"), QString()), QStringLiteral("second"));
}
