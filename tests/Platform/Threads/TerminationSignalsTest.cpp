#include "Platform/Threads/TerminationSignals.h"

#include "tests/support/EventServing.h"

#include <QList>

#include <gtest/gtest.h>

#include <csignal>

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
