#pragma once

#include <condition_variable>
#include <mutex>

// A call that sleeps where a disk that stops answering would hold it, until the test lets it go:
// the call runs Pass, the test waits for Entered, then Open lets every Pass through. Owned by the
// calls (std::shared_ptr): a worker given up may outlive the test's scope.
class HeldDisk
{
public:
    void Pass()
    {
        std::unique_lock hold(m_lock);
        m_entered = true;
        m_changed.notify_all();
        m_changed.wait(hold, [this] { return m_open; });
        m_left = true;
        m_changed.notify_all();
    }
    void Open()
    {
        const std::lock_guard hold(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    // A call reached Pass; a call went through it.
    bool Entered()
    {
        const std::lock_guard hold(m_lock);
        return m_entered;
    }
    bool Left()
    {
        const std::lock_guard hold(m_lock);
        return m_left;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_open = false;
    bool m_left = false;
};
