/*
 * Exercises the kernel-object wrappers, which create their handle lazily on first use and raise
 * Exception with a uniform text ending in the last error code and its system message. Changing a
 * TEvent setting once its handle exists is refused, while changing a THandleFile setting closes
 * the file. Events are checked for reset modes, signalling between threads and a race on first
 * use. TCriticalSection is checked for mutual exclusion and recursion, THandleFile for creation
 * disposition and share mode. TFileMap is checked for mapping sizes, write-through and the order
 * in which it closes.
 */
#include "xuLib/Common/KernelObjects.h"

#include "Platform/Runtime/Exception.h"
#include "tests/support/DeadlockGuard.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

// Rebuilds the failure text the wrappers raise: the head, then the errno value and its strerror
// message, so the expected wording matches the platform.
QString failureText(const QString &head, int code)
{
    return QStringLiteral("%1 LastErrorCode: %2, LastErrorMessage: %3")
        .arg(head)
        .arg(code)
        .arg(QString::fromLocal8Bit(std::strerror(code)));
}

QString newFile(const QByteArray &content)
{
    // A new folder per call keeps the paths of different cases apart; QFile closes and flushes as
    // it goes out of scope at return, before the path is used.
    const QString path = TestEnvironment::newFolder(QStringLiteral("files")) + QStringLiteral("/data.bin");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

QByteArray fileContent(const QString &path)
{
    // Reads the whole file; a file that cannot be opened gives an empty array.
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

constexpr int Signaled = wrSignaled;
constexpr int Timeout = wrTimeout;

} // namespace

TEST(TEvent, HandleIsCreatedOnFirstUseAndKept)
{
    // A new event has no handle and is auto-reset; HandleGet creates the handle, and later calls
    // return the same one.
    TEvent event;
    EXPECT_FALSE(event.HandleAllocated());
    EXPECT_FALSE(event.ManualReset());
    const THandle handle = event.HandleGet();
    EXPECT_NE(handle, event.InvalidValue());
    EXPECT_TRUE(event.HandleAllocated());
    EXPECT_EQ(event.HandleGet(), handle);
}

TEST(TEvent, WaitResultsFollowTheResetMode)
{
    const struct
    {
        bool manualReset;
        int secondWait;
    } cases[] = {{false, Timeout}, {true, Signaled}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.manualReset ? "manual reset" : "auto reset");
        TEvent event;
        event.ManualResetSet(c.manualReset);
        // WaitFor(0) polls without blocking. An auto-reset event is consumed by the first
        // successful wait, so the second wait times out; a manual-reset event stays signaled until
        // ResetEvent.
        EXPECT_EQ(event.WaitFor(0), Timeout);
        event.SetEvent();
        EXPECT_EQ(event.WaitFor(0), Signaled);
        EXPECT_EQ(event.WaitFor(0), c.secondWait);
        event.ResetEvent();
        EXPECT_EQ(event.WaitFor(0), Timeout);
    }
}

TEST(TEvent, HandleCheckReportsTheHandleState)
{
    TEvent event;
    // HandleCheck(true) requires an existing handle. Only the head is compared, because the code
    // that follows depends on whatever the last error is at that moment.
    EXPECT_EQ(ErrorOf([&] { event.HandleCheck(true); }).section(QLatin1String(" LastErrorCode"), 0, 0),
              QStringLiteral("TEvent.HandleCheck() Handle is not created yet"));
    // HandleCheck(false) requires that no handle exists yet.
    EXPECT_NO_THROW(event.HandleCheck(false));

    event.HandleGet();
    // Once the handle exists, ManualResetSet is refused through the same check, and the setting
    // stays false.
    const QString text = ErrorOf([&] { event.ManualResetSet(true); });
    EXPECT_EQ(text, failureText(QStringLiteral("TEvent.HandleCheck() Handle is already created"), event.LastErrorCode()));
    EXPECT_FALSE(event.ManualReset());
    EXPECT_NO_THROW(event.HandleCheck(true));
}

TEST(TEvent, OnHandleCloseFiresOnceBeforeTheHandleCloses)
{
    TEvent event;
    int calls = 0;
    bool allocatedDuringCall = false;
    TKernelObject *sender = nullptr;
    event.OnHandleCloseSet([&](TKernelObject *from) {
        ++calls;
        allocatedDuringCall = from->HandleAllocated();
        sender = from;
    });
    // Closing with no handle does nothing and fires nothing. The second close after HandleGet is
    // also silent, so the count is 1, and the handler saw the handle still allocated.
    event.HandleClose();
    EXPECT_EQ(calls, 0);
    event.HandleGet();
    event.HandleClose();
    event.HandleClose();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(allocatedDuringCall);
    EXPECT_EQ(sender, &event);
    EXPECT_FALSE(event.HandleAllocated());
}

TEST(TEvent, SignalsBetweenThreads)
{
    DeadlockGuard guard(30, "event ping-pong");
    TEvent ping;
    TEvent pong;
    int shared = 0;
    constexpr int Rounds = 200;
    // Two auto-reset events hand control back and forth. In each round the main thread checks that
    // shared grew by exactly one, so a lost or doubled wake-up shows up as a wrong count.
    std::thread worker([&] {
        for (int i = 0; i < Rounds; ++i) {
            ASSERT_EQ(ping.WaitFor(TSynchronizationObject::Infinite), Signaled);
            ++shared;
            pong.SetEvent();
        }
    });
    for (int i = 0; i < Rounds; ++i) {
        ping.SetEvent();
        ASSERT_EQ(pong.WaitFor(TSynchronizationObject::Infinite), Signaled);
        EXPECT_EQ(shared, i + 1);
    }
    worker.join();
}

TEST(TEvent, AWaitEndsWhenAnotherThreadSetsTheEvent)
{
    DeadlockGuard guard(30, "waiting for an event set by a worker");
    TEvent event;
    // A 20 ms wait on an unset event times out; the worker then sets the event after about 20 ms
    // while the main thread waits without limit.
    EXPECT_EQ(event.WaitFor(20), Timeout);
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        event.SetEvent();
    });
    EXPECT_EQ(event.WaitFor(TSynchronizationObject::Infinite), Signaled);
    setter.join();
}

TEST(TEvent, FirstUseFromTwoThreadsGivesOneHandle)
{
    // Both threads spin until both are ready, so they call HandleGet at nearly the same moment.
    // Fifty rounds give the race many chances, and any round in which the two threads get
    // different handles fails.
    for (int round = 0; round < 50; ++round) {
        TEvent event;
        std::atomic<int> ready{0};
        THandle seen[2] = {0, 0};
        std::vector<std::thread> users;
        for (THandle &handle : seen) {
            users.emplace_back([&] {
                ++ready;
                while (ready < 2) {
                }
                handle = event.HandleGet();
            });
        }
        for (auto &user : users)
            user.join();
        ASSERT_EQ(seen[0], seen[1]);
    }
}

TEST(TCriticalSection, KeepsOtherThreadsOutWhileHeld)
{
    TCriticalSection section;
    // Four threads make 4 * 20000 = 80000 guarded increments; a lost update under a race would
    // leave the count short.
    long counter = 0;
    constexpr int Threads = 4;
    constexpr int Increments = 20000;
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < Increments; ++i) {
                section.Enter();
                ++counter;
                section.Leave();
            }
        });
    }
    for (auto &worker : workers)
        worker.join();
    EXPECT_EQ(counter, long(Threads) * Increments);
}

TEST(TCriticalSection, IsRecursiveForItsOwnerAndFreedByTheLastLeave)
{
    DeadlockGuard guard(30, "recursive critical section");
    TCriticalSection section;
    std::atomic<bool> otherEntered{false};
    // Entered twice by this thread. The other thread locks through std::lock_guard, so
    // TCriticalSection works as a standard lockable. The 30 ms pauses give that thread time to
    // try: it stays out after the first Leave and gets in only after the second.
    section.Enter();
    section.Enter();
    std::thread other([&] {
        std::lock_guard lock(section);
        otherEntered = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(otherEntered);
    section.Leave();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(otherEntered);
    section.Leave();
    other.join();
    EXPECT_TRUE(otherEntered);
}

TEST(THandleFile, SizeGetOpensTheFileCreatingItWhenMissing)
{
    const QString path = TestEnvironment::newFolder(QStringLiteral("missing")) + QStringLiteral("/new.bin");
    // The default disposition creates the missing file; the handle is opened by SizeGet, not by
    // the constructor.
    THandleFile file(path);
    EXPECT_FALSE(file.HandleAllocated());
    EXPECT_EQ(file.SizeGet(), 0);
    EXPECT_TRUE(file.HandleAllocated());
    EXPECT_TRUE(QFile::exists(path));
}

TEST(THandleFile, ASettingChangeClosesTheFileAndTheNextUseReopensIt)
{
    const QString path = newFile("12345");
    THandleFile file(path);
    EXPECT_EQ(file.SizeGet(), 5);
    // Changing the disposition closes the open handle. The next SizeGet reopens it with
    // CreateAlways, which truncates the 5-byte file to 0.
    file.CreationDispositionSet(THandleFile::CreateAlways);
    EXPECT_FALSE(file.HandleAllocated());
    EXPECT_EQ(file.SizeGet(), 0);
    EXPECT_TRUE(file.HandleAllocated());
}

TEST(THandleFile, AFailedOpenRaisesTheUniformText)
{
    const QString existing = newFile("x");
    const QString missing = existing + QStringLiteral(".missing");
    const struct
    {
        QString path;
        quint32 disposition;
        int error;
    } cases[] = {
        {missing, THandleFile::OpenExisting, ENOENT},
        {missing, THandleFile::TruncateExisting, ENOENT},
        {existing, THandleFile::CreateNew, EEXIST},
    };
    // OpenExisting and TruncateExisting need the file and fail with ENOENT when it is missing;
    // CreateNew fails with EEXIST when it exists. Each failure keeps the errno in LastErrorCode
    // and leaves no handle.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.disposition);
        THandleFile file(c.path);
        file.CreationDispositionSet(c.disposition);
        EXPECT_EQ(ErrorOf([&] { file.SizeGet(); }), failureText(QStringLiteral("THandleFile.HandleGet() Invalid handle"), c.error));
        EXPECT_EQ(file.LastErrorCode(), c.error);
        EXPECT_FALSE(file.HandleAllocated());
    }
}

TEST(THandleFile, ShareModeDecidesWhetherASecondOpenerGetsIn)
{
    const struct
    {
        quint32 firstShare;
        quint32 secondShare;
        bool secondOpens;
    } cases[] = {
        {0, 0, false},
        {0, THandleFile::FileShareRead, false},
        {THandleFile::FileShareRead, 0, false},
        {THandleFile::FileShareRead, THandleFile::FileShareRead, true},
    };
    // A second opener gets in only when both openers allow read sharing. The second opener asks
    // for CreateAlways; when it is refused, the errno is EWOULDBLOCK and the file keeps its bytes,
    // so the refusal comes before any truncation.
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1/%2").arg(c.firstShare).arg(c.secondShare).toStdString());
        const QString path = newFile("kept");
        THandleFile first(path);
        first.ShareModeSet(c.firstShare);
        first.SizeGet();
        THandleFile second(path);
        second.ShareModeSet(c.secondShare);
        second.CreationDispositionSet(THandleFile::CreateAlways);
        if (c.secondOpens) {
            EXPECT_NO_THROW(second.SizeGet());
        } else {
            EXPECT_THROW(second.SizeGet(), Exception);
            EXPECT_EQ(second.LastErrorCode(), EWOULDBLOCK);
            EXPECT_EQ(fileContent(path), QByteArray("kept"));
        }
    }
}

TEST(TFileMap, MapsTheWholeFile)
{
    const QString path = newFile("snapshot bytes");
    // The mapping is made on first use; SizeGet gives the full 14-byte length and DataGet returns
    // the same view each time.
    TFileMap map(path, TFileMap::FileMapRead);
    EXPECT_FALSE(map.HandleAllocated());
    EXPECT_EQ(map.SizeGet(), 14);
    EXPECT_EQ(QByteArray(static_cast<const char *>(map.DataGet()), 14), QByteArray("snapshot bytes"));
    EXPECT_EQ(map.DataGet(), map.DataGet());
}

TEST(TFileMap, AnEmptyFileAsksForAOneByteMapping)
{
    const struct
    {
        quint32 access;
        bool maps;
    } cases[] = {{TFileMap::FileMapWrite, true}, {TFileMap::FileMapRead, false}, {TFileMap::FileMapCopy, false}};
    // An empty file gets a one-byte mapping request. With write access the file grows to 1 byte
    // and is mapped; read and copy access cannot grow it, so they fail with EACCES and keep no
    // handle.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.access);
        const QString path = newFile(QByteArray());
        TFileMap map(path, c.access);
        if (c.maps) {
            EXPECT_EQ(map.SizeGet(), 1);
            EXPECT_EQ(QFile(path).size(), 1);
            EXPECT_NE(map.DataGet(), nullptr);
        } else {
            EXPECT_EQ(ErrorOf([&] { map.SizeGet(); }), failureText(QStringLiteral("TFileMap.HandleCreate() Failed"), EACCES));
            EXPECT_FALSE(map.HandleAllocated());
        }
    }
}

TEST(TFileMap, OnlyAWritableMappingChangesTheFile)
{
    const struct
    {
        quint32 access;
        QByteArray fileAfter;
    } cases[] = {{TFileMap::FileMapWrite, "Xbcd"}, {TFileMap::FileMapCopy, "abcd"}};
    // FlushView writes a writable view's change into the file at once. A copy view keeps the
    // change private, so the file stays abcd even after the map is destroyed.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.access);
        const QString path = newFile("abcd");
        {
            TFileMap map(path, c.access);
            char *data = static_cast<char *>(map.DataGet());
            data[0] = 'X';
            map.FlushView();
            EXPECT_EQ(fileContent(path), c.fileAfter);
        }
        EXPECT_EQ(fileContent(path), c.fileAfter);
    }
}

TEST(TFileMap, ClosingTheFileUnmapsAndClosesTheMappingFirst)
{
    const QString path = newFile("abc");
    // Closing the underlying file through File() first unmaps and closes the mapping, leaving
    // neither handle; the next DataGet opens both again and reads the same bytes.
    TFileMap map(path, TFileMap::FileMapRead);
    map.DataGet();
    ASSERT_TRUE(map.HandleAllocated());
    map.File().HandleClose();
    EXPECT_FALSE(map.HandleAllocated());
    EXPECT_FALSE(map.File().HandleAllocated());
    EXPECT_EQ(QByteArray(static_cast<const char *>(map.DataGet()), 3), QByteArray("abc"));
}
