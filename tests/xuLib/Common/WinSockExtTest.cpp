/*
 * Checks that the socket start-up item changes process state only when the initialization items
 * run. Registering it leaves SIGPIPE at its default, and processing the items sets it to ignored.
 * After that, a write to a closed socket-pair peer returns -1 with EPIPE.
 */
#include "xuLib/Common/WinSockExt.h"

#include "xuLib/Common/InitializationsExt.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Reads the current SIGPIPE disposition without changing it, because a null new action only
// queries.
bool SigpipeIgnored()
{
    struct sigaction current{};
    sigaction(SIGPIPE, nullptr, &current);
    return current.sa_handler == SIG_IGN;
}

} // namespace

TEST(WinSockExt, SocketsArePreparedOnlyWhenItemsRun)
{
    WinSockExtRegister();
    EXPECT_FALSE(SigpipeIgnored());

    InitializationsProcess();
    EXPECT_TRUE(SigpipeIgnored());

    // A write to a closed peer now fails instead of ending the process.
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    close(pair[1]);
    errno = 0;
    EXPECT_EQ(write(pair[0], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    close(pair[0]);

    FinalizationsProcess();
}
