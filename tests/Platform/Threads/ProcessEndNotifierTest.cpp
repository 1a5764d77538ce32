#include "Platform/Threads/ProcessEndNotifier.h"

#include "tests/support/EventServing.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <memory>

#include <csignal>
#include <fcntl.h>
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
        const TProcessEndNotifier notifier(TProcessHandle(child), [&] { ++calls; });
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

namespace {

// A child process that waits until it is ended: by End, at the latest when it goes.
class TWaitingChild
{
public:
    TWaitingChild() : m_id(fork())
    {
        if (m_id == 0) {
            for (;;)
                pause();
        }
    }
    ~TWaitingChild() { End(); }
    TWaitingChild(const TWaitingChild &) = delete;
    TWaitingChild &operator=(const TWaitingChild &) = delete;

    pid_t Id() const { return m_id; }
    void End()
    {
        if (m_id <= 0)
            return;
        kill(m_id, SIGKILL);
        int status = 0;
        waitpid(m_id, &status, 0);
        m_id = 0;
    }

private:
    pid_t m_id;
};

// A waiting child with the id of a process that has ended: the system is told to give out that id
// next (root only). None when that cannot be done, or another process took the id each time.
std::unique_ptr<TWaitingChild> WaitingChildWithId(pid_t id)
{
    const QByteArray last = QByteArray::number(id - 1);
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int next = open("/proc/sys/kernel/ns_last_pid", O_WRONLY | O_CLOEXEC);
        const bool told = next >= 0 && write(next, last.constData(), last.size()) == last.size();
        if (next >= 0)
            close(next);
        if (!told)
            return nullptr;
        auto child = std::make_unique<TWaitingChild>();
        if (child->Id() == id)
            return child;
    }
    return nullptr;
}

} // namespace

// A handle names the process it was opened on: once that process has ended and its id has gone to
// another process, the wait on the handle ends, where a wait on the id would follow the new one.
TEST(TProcessEndNotifier, FollowsTheProcessOfItsHandleAfterItsIdWasGivenToAnother)
{
    TWaitingChild first;
    const pid_t id = first.Id();
    ASSERT_GT(id, 0);
    TProcessHandle handle(id);
    ASSERT_GE(handle.Descriptor(), 0);
    first.End();
    const std::unique_ptr<TWaitingChild> second = WaitingChildWithId(id);
    if (!second)
        GTEST_SKIP() << "the system did not give the id " << id << " to a new process (needs root)";
    ASSERT_EQ(kill(id, 0), 0) << "the id names a running process again";

    int calls = 0;
    const TProcessEndNotifier notifier(std::move(handle), [&] { ++calls; });
    EXPECT_TRUE(EventServing::ServeUntil([&] { return calls > 0; }));
    EXPECT_EQ(calls, 1);
}
