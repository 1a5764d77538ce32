/*
 * A watcher thread waits on the condition until the destructor sets m_finished or the seconds
 * pass, and ends the process in the second case.
 */
#include "tests/support/DeadlockGuard.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

DeadlockGuard::DeadlockGuard(int seconds, const char *what)
{
    m_watcher = std::thread([this, seconds, text = std::string(what)] {
        std::unique_lock lock(m_lock);
        if (!m_done.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_finished; })) {
            std::fprintf(stderr, "Deadlock guard: \"%s\" did not finish within %d s\n", text.c_str(), seconds);
            std::fflush(stderr);
            std::_Exit(1);
        }
    });
}

DeadlockGuard::~DeadlockGuard()
{
    {
        std::lock_guard lock(m_lock);
        // Setting the flag under the lock lets the watcher's predicate see it even if the notify
        // comes before its wait.
        m_finished = true;
    }
    m_done.notify_one();
    m_watcher.join();
}
