#include "Platform/Threads/WakeNotifier.h"

#include "tests/support/EventWait.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Delivers whatever is ready now; a notifier still signalled is among it.
void DeliverReady()
{
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
}

} // namespace

TEST(TWakeNotifier, SignalsFromOtherThreadsRunTheHandlerOnItsThreadAndCoalesce)
{
    int calls = 0;
    bool elsewhere = false;
    TWakeNotifier notifier([&] {
        ++calls;
        elsewhere = elsewhere || QThread::currentThread() != QCoreApplication::instance()->thread();
    });
    constexpr int Threads = 4;
    constexpr int SignalsEach = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < SignalsEach; ++i)
                notifier.Signal();
        });
    }
    // No signal runs the handler by itself: only the event loop does.
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(EventWait::Until([&] { return calls > 0; }));
    DeliverReady();
    EXPECT_EQ(calls, 1) << "all the signals given before the handler ran are one call";
    EXPECT_FALSE(elsewhere);

    // Each signal after the handler ran wakes it again.
    for (int round = 2; round <= 4; ++round) {
        std::thread([&] { notifier.Signal(); }).join();
        ASSERT_TRUE(EventWait::Until([&] { return calls == round; }));
    }
    DeliverReady();
    EXPECT_EQ(calls, 4);
}
