#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

// Ends the test process with a message when the guarded scope does not finish in time, so a
// deadlock fails at once with a clear reason instead of hanging until the runner's time-out.
class DeadlockGuard
{
public:
    DeadlockGuard(int seconds, const char *what);
    ~DeadlockGuard();

    DeadlockGuard(const DeadlockGuard &) = delete;
    DeadlockGuard &operator=(const DeadlockGuard &) = delete;

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_watcher;
};
