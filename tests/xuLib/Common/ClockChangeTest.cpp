/*
 * Tests the clock-change subscriptions. Each TClockChangeSubscription holds a handler that
 * ClockChangeNotify runs on the main thread. A call made on the main thread runs the handlers
 * before it returns. A call made on another thread is queued until the main thread takes it. While
 * any subscription lives, one timerfd on the real-time clock with cancel-on-set exists.
 * cancelOnSetTimers counts those timers through /proc to show the watcher starting and stopping
 * with the subscriptions.
 */
#include "xuLib/Common/ClockChange.h"

#include "Platform/Threads/Thread.h"
#include "tests/support/DeadlockGuard.h"
#include "tests/support/EventWait.h"
#include "tests/support/WarningCapture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

#include <unistd.h>

namespace {

// Counts a subscription's calls and checks that each runs on the main thread.
struct CallCounter
{
    int calls = 0;
    bool allOnMainThread = true;

    // The lambda keeps a pointer to this counter, so the counter must outlive the subscription
    // holding the handler. The tests declare counters before subscriptions for that reason.
    std::function<void()> handler()
    {
        return [this] {
            allOnMainThread = allOnMainThread && TThread::IsMainThread();
            ++calls;
        };
    }
};

// The process's timerfds on the real-time clock armed absolute with cancel-on-set, as the kernel
// shows them in /proc/self/fdinfo.
int cancelOnSetTimers()
{
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // QDir::System is included so that fd links pointing at sockets, pipes or anonymous inodes are
    // listed too.
    for (const QString &fd : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files)) {
        // The buffer is zeroed and readlink gets one byte less than its size. readlink does not
        // write a terminator, and this keeps the target null-terminated for strcmp.
        char target[64] = {};
        const ssize_t length = ::readlink(qPrintable(fds.filePath(fd)), target, sizeof target - 1);
        if (length <= 0 || std::strcmp(target, "anon_inode:[timerfd]") != 0)
            continue;
        // The fd's number names its entry under fdinfo as well.
        QFile info(QStringLiteral("/proc/self/fdinfo/") + fd);
        if (!info.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLatin1(info.readAll());
        if (text.contains(QStringLiteral("clockid: 0\n")) && text.contains(QStringLiteral("settime flags: 03\n")))
            ++count;
    }
    return count;
}

} // namespace

TEST(ClockChange, NoticeRunsEverySubscriptionOnceOnTheMainThread)
{
    CallCounter first;
    CallCounter second;
    TClockChangeSubscription a(first.handler());
    TClockChangeSubscription b(second.handler());
    // Called on the main thread, the notice runs both handlers before returning, so the counts are
    // already 1.
    ClockChangeNotify();
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);

    // Posted from another thread, the notice waits for the main thread.
    std::thread([] { ClockChangeNotify(); }).join();
    // Right after the other thread finishes, nothing has run yet. Posting never runs handlers on
    // the posting thread.
    EXPECT_EQ(first.calls, 1);
    ASSERT_TRUE(EventWait::Until([&] { return first.calls == 2 && second.calls == 2; }));
    EXPECT_TRUE(first.allOnMainThread);
    EXPECT_TRUE(second.allOnMainThread);
}

TEST(ClockChange, NoCallAfterTheSubscriptionIsDestroyed)
{
    CallCounter kept;
    CallCounter dropped;
    TClockChangeSubscription a(kept.handler());
    auto b = std::make_unique<TClockChangeSubscription>(dropped.handler());
    // A notice already posted when the subscription goes does not reach it.
    std::thread([] { ClockChangeNotify(); }).join();
    // The subscription is destroyed after the notice was posted but before the main thread
    // delivers it.
    b.reset();
    ASSERT_TRUE(EventWait::Until([&] { return kept.calls == 1; }));
    // Back on the main thread, the second notice reaches kept at once, giving 2 without any
    // waiting.
    ClockChangeNotify();
    EXPECT_EQ(kept.calls, 2);
    EXPECT_EQ(dropped.calls, 0);
}

TEST(ClockChange, HandlersMayDestroySubscriptionsAndAFailingOneStopsNoOther)
{
    WarningCapture warnings;
    std::optional<TClockChangeSubscription> later;
    std::optional<TClockChangeSubscription> self;
    CallCounter laterCalls;
    CallCounter after;
    int selfCalls = 0;
    // The first handler throws, the second frees itself and the one after it.
    TClockChangeSubscription failing([] { throw std::runtime_error("handler broke"); });
    self.emplace([&] {
        ++selfCalls;
        later.reset();
        self.reset();
    });
    later.emplace(laterCalls.handler());
    TClockChangeSubscription last(after.handler());

    ClockChangeNotify();
    EXPECT_EQ(selfCalls, 1);
    EXPECT_EQ(laterCalls.calls, 0);
    EXPECT_EQ(after.calls, 1);
    EXPECT_TRUE(warnings.contains(QStringLiteral("Clock change handler failed: handler broke")));
    // By now self and later are gone, but the throwing handler is still subscribed, and after is
    // reached again.
    ClockChangeNotify();
    EXPECT_EQ(selfCalls, 1);
    EXPECT_EQ(after.calls, 2);
}

TEST(ClockChange, OneCancelOnSetTimerWatchesWhileAnySubscriptionLives)
{
    DeadlockGuard guard(60, "clock change watcher start and stop");
    // Timers that other code already holds are counted first, so only the change is checked.
    const int before = cancelOnSetTimers();
    // Three rounds show the watcher can be started again after it has stopped.
    for (int round = 0; round < 3; ++round) {
        auto first = std::make_unique<TClockChangeSubscription>([] {});
        EXPECT_EQ(cancelOnSetTimers(), before + 1);
        TClockChangeSubscription second([] {});
        EXPECT_EQ(cancelOnSetTimers(), before + 1);
        first.reset();
        // second still lives after first is gone, so exactly one timer remains. It goes only when
        // second leaves scope at the end of the round.
        EXPECT_EQ(cancelOnSetTimers(), before + 1);
    }
    EXPECT_EQ(cancelOnSetTimers(), before);
}
