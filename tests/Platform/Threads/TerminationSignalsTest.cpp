#include "Platform/Threads/TerminationSignals.h"

#include "tests/support/EventServing.h"

#include <QList>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>

namespace {

using THandler = void (*)(int);

THandler HandlerOf(int signal)
{
    struct sigaction action;
    ::sigaction(signal, nullptr, &action);
    return action.sa_handler;
}

} // namespace

TEST(TTerminationSignals, EachSignalReachesTheHandlerFromTheEventLoopAndTheOldHandlingReturns)
{
    const int raised[] = {SIGTERM, SIGHUP, SIGINT, SIGTERM};
    QList<THandler> before;
    for (const int signal : raised)
        before << HandlerOf(signal);
    QList<int> received;
    {
        TTerminationSignals handling([&](int signal) { received << signal; });
        EXPECT_THROW(TTerminationSignals([](int) {}), ETerminationSignals);
        for (const int signal : raised)
            ASSERT_EQ(::raise(signal), 0);
        // The handler only wrote into the pipe.
        EXPECT_TRUE(received.isEmpty());
        EXPECT_TRUE(EventServing::ServeUntil([&] { return received.size() == 4; }));
        EXPECT_EQ(received, QList<int>({SIGTERM, SIGHUP, SIGINT, SIGTERM}));
    }
    QList<THandler> after;
    for (const int signal : raised)
        after << HandlerOf(signal);
    EXPECT_EQ(after, before);
    TTerminationSignals again([](int) {});
}

// Started with SIGHUP ignored (nohup): it stays ignored while the object lives and after.
TEST(TTerminationSignals, ASignalIgnoredAtTheStartStaysIgnored)
{
    const THandler before = HandlerOf(SIGHUP);
    std::signal(SIGHUP, SIG_IGN);
    QList<int> received;
    {
        TTerminationSignals handling([&](int signal) { received << signal; });
        EXPECT_EQ(HandlerOf(SIGHUP), SIG_IGN);
        ASSERT_EQ(::raise(SIGHUP), 0);
        ASSERT_EQ(::raise(SIGTERM), 0);
        EXPECT_TRUE(EventServing::ServeUntil([&] { return !received.isEmpty(); }));
        EXPECT_EQ(received, QList<int>({SIGTERM}));
    }
    EXPECT_EQ(HandlerOf(SIGHUP), SIG_IGN);
    std::signal(SIGHUP, before);
}

// The filter sees each signal on the object's own thread while the main thread serves no events,
// and keeps those it refuses from the handler.
TEST(TTerminationSignals, TheFilterSeesSignalsWhileTheMainThreadIsBusy)
{
    std::mutex lock;
    std::condition_variable changed;
    QList<int> filtered;
    QList<int> received;
    TTerminationSignals handling([&](int signal) { received << signal; },
                                 [&](int signal) {
                                     const std::lock_guard guard(lock);
                                     filtered << signal;
                                     changed.notify_all();
                                     return signal != SIGINT;
                                 });
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ASSERT_EQ(::raise(signal), 0);
    {
        // No event is served meanwhile.
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::minutes(2), [&] { return filtered.size() == 3; }));
    }
    EXPECT_EQ(filtered, QList<int>({SIGTERM, SIGINT, SIGHUP}));
    EXPECT_TRUE(received.isEmpty());
    EXPECT_TRUE(EventServing::ServeUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received, QList<int>({SIGTERM, SIGHUP}));
}
