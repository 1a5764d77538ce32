#include "Platform/Threads/ProcessEndNotifier.h"

#include "tests/support/EventServing.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

TEST(TProcessEndNotifier, TellsTheEndOfAProcessFromTheEventLoop)
{
    struct Case
    {
        const char *name;
        bool endedBefore;   // the process has ended and is gone before the notifier is made
    };
    for (const Case c : {Case{"running", false}, Case{"gone already", true}}) {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Ends when the parent closes its end of the pipe.
            close(pipeFds[1]);
            char byte;
            _exit(read(pipeFds[0], &byte, 1) < 0 ? 1 : 0);
        }
        close(pipeFds[0]);
        int status = 0;
        if (c.endedBefore) {
            close(pipeFds[1]);
            ASSERT_EQ(waitpid(child, &status, 0), child);
        }
        int calls = 0;
        const TProcessEndNotifier notifier(child, [&] { ++calls; });
        EXPECT_EQ(calls, 0) << c.name << ": never inside the constructor";
        if (!c.endedBefore) {
            // A process that runs is not ended by the event loop alone.
            EXPECT_FALSE(EventServing::ServeUntil([&] { return calls > 0; }, 200)) << c.name;
            close(pipeFds[1]);
        }
        EXPECT_TRUE(EventServing::ServeUntil([&] { return calls > 0; })) << c.name;
        EXPECT_EQ(calls, 1) << c.name;
        if (!c.endedBefore) {
            EXPECT_EQ(waitpid(child, &status, 0), child);
        }
    }
}
