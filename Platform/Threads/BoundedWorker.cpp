/*
 * Runs a one-thread queue split into an owner side and a worker side. Post starts a TWorkerThread
 * on first use and pushes items into a TShared that both sides hold. The thread pops items in
 * order, records what and since while each call runs, and queues answered back through Queue.
 * Release stops the share, drops the items still queued, and frees an idle thread or gives up a
 * busy one; the next Post then builds a new share and thread.
 */
#include "Platform/Threads/BoundedWorker.h"

#include "Platform/Threads/Thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include <pthread.h>

namespace {

// The longest thread name Linux keeps, without its terminating zero.
constexpr int ThreadNameMax = 15;

struct TItem
{
    QString what;
    std::function<void()> call;
    std::function<void()> answered;
};

} // namespace

// What one worker thread shares with its owner. A given-up thread keeps its own: a new worker
// never shares with one that was given up.
struct TBoundedWorker::TShared
{
    std::mutex lock;
    // Wakes the worker (an item, the stop) and its owner (a call ended).
    std::condition_variable wake;
    std::condition_variable ended;
    // Guarded by the lock, which is never held across a call.
    std::deque<TItem> queue;
    bool stopped = false;
    QString what;
    TClock clock;
    // Holds the clock reading taken when the current call started, or -1 while idle. It is atomic
    // because Held reads it without the share's lock.
    std::atomic<qint64> since{-1};

    bool Stopped()
    {
        const std::lock_guard hold(lock);
        return stopped;
    }
};

class TBoundedWorker::TWorkerThread : public TThread
{
public:
    TWorkerThread(std::shared_ptr<TShared> shared, const QByteArray &name)
        : m_shared(std::move(shared)), m_name(name.left(ThreadNameMax))
    {
    }
    ~TWorkerThread() override
    {
        Terminate();
        WaitFor();
    }

protected:
    // Sets stopped under the lock so the predicate wait in Execute cannot miss it, then wakes the
    // worker.
    void TerminatedSet() override
    {
        {
            const std::lock_guard hold(m_shared->lock);
            m_shared->stopped = true;
        }
        m_shared->wake.notify_all();
    }

    void Execute() override
    {
        // A new thread has the name of the one that made it (a capture thread, say).
        pthread_setname_np(pthread_self(), m_name.constData());
        for (;;) {
            TItem item;
            {
                std::unique_lock hold(m_shared->lock);
                m_shared->wake.wait(hold, [this] { return m_shared->stopped || !m_shared->queue.empty(); });
                if (m_shared->stopped)
                    break;
                item = std::move(m_shared->queue.front());
                m_shared->queue.pop_front();
                // what and since are set in the same locked step as the pop, so BusyGet always
                // sees them as a pair.
                m_shared->what = item.what;
                m_shared->since.store(m_shared->clock());
            }
            QString failure;
            try {
                item.call();
            } catch (...) {
                failure = ExceptionMessage(std::current_exception());
            }
            {
                const std::lock_guard hold(m_shared->lock);
                // since returns to -1 before ended is notified, so Release's grace wait finds the
                // call over.
                m_shared->since.store(-1);
                m_shared->what.clear();
            }
            m_shared->ended.notify_all();
            const TOutside outside(*this);
            // When outside tests false, the loop ends before the failure is logged or answered is
            // queued, so nothing more leaves this thread.
            if (!outside)
                break;
            if (!failure.isEmpty())
                qWarning("A call on a bounded worker failed: %s", qUtf8Printable(failure));
            if (item.answered) {
                // Checked again on the main thread: the owner may stop the worker before it runs.
                Queue([shared = m_shared, answered = std::move(item.answered)] {
                    if (!shared->Stopped())
                        answered();
                });
            }
        }
    }

private:
    const std::shared_ptr<TShared> m_shared;
    const QByteArray m_name;
};

TBoundedWorker::TBoundedWorker(TClock clock) : TBoundedWorker(DefaultName, std::move(clock)) {}

TBoundedWorker::TBoundedWorker(const QByteArray &name, TClock clock)
    : m_name(name), m_clock(clock ? std::move(clock) : TClock(&SteadyMs))
{
}

TBoundedWorker::~TBoundedWorker()
{
    Release(false);
}

qint64 TBoundedWorker::SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Both copies change together. Held compares the owner's m_clock against since, which the worker
// stamps with the share's clock, so the two must be the same clock.
void TBoundedWorker::ClockSet(TClock clock)
{
    const std::lock_guard hold(m_currentLock);
    m_clock = clock ? std::move(clock) : TClock(&SteadyMs);
    if (m_shared) {
        const std::lock_guard sharedHold(m_shared->lock);
        m_shared->clock = m_clock;
    }
}

void TBoundedWorker::Post(const QString &what, std::function<void()> call, std::function<void()> answered)
{
    // m_shared is published under m_currentLock because BusyGet and Held copy it from other
    // threads; m_thread is not guarded by that lock.
    if (!m_thread) {
        auto shared = std::make_shared<TShared>();
        {
            const std::lock_guard hold(m_currentLock);
            shared->clock = m_clock;
            m_shared = shared;
        }
        m_thread = std::make_unique<TWorkerThread>(std::move(shared), m_name);
        m_thread->Start();
    }
    {
        const std::lock_guard hold(m_shared->lock);
        m_shared->queue.push_back({what, std::move(call), std::move(answered)});
    }
    m_shared->wake.notify_all();
}

TBoundedWorker::TBusy TBoundedWorker::BusyGet() const
{
    std::shared_ptr<TShared> shared;
    {
        const std::lock_guard hold(m_currentLock);
        shared = m_shared;
    }
    if (!shared)
        return {};
    const std::lock_guard hold(shared->lock);
    const qint64 since = shared->since.load();
    return since < 0 ? TBusy() : TBusy{shared->what, since};
}

bool TBoundedWorker::Held(qint64 boundMs) const
{
    std::shared_ptr<TShared> shared;
    TClock clock;
    {
        const std::lock_guard hold(m_currentLock);
        shared = m_shared;
        clock = m_clock;
    }
    const qint64 since = shared ? shared->since.load() : -1;
    // Example: since 1000, clock 1600, bound 500 gives 600 >= 500, so the call counts as held.
    return since >= 0 && clock() - since >= boundMs;
}

void TBoundedWorker::Abandon()
{
    Release(true);
}

void TBoundedWorker::Release(bool abandon)
{
    if (!m_thread)
        return;
    bool busy = false;
    std::deque<TItem> dropped;
    {
        std::unique_lock hold(m_shared->lock);
        busy = m_shared->since.load() >= 0;
        // Abandon on an idle worker leaves it running with its queue untouched.
        if (abandon && !busy)
            return;
        m_shared->stopped = true;
        // The queued items move into dropped and are destroyed when Release returns, after the
        // locks taken here have been released.
        dropped.swap(m_shared->queue);
        if (busy && !abandon) {
            // The wait lasts at most EndGraceMs for the call under way. busy is read again
            // afterwards because the wait may have timed out.
            m_shared->ended.wait_for(hold, std::chrono::milliseconds(EndGraceMs),
                                     [this] { return m_shared->since.load() < 0; });
            busy = m_shared->since.load() >= 0;
        }
    }
    m_shared->wake.notify_all();
    {
        const std::lock_guard hold(m_currentLock);
        // Readers now see no worker, while a given-up thread keeps its share alive through its own
        // pointer.
        m_shared.reset();
    }
    TThread *const thread = m_thread.get();
    if (busy) {
        TThread::GiveUp(std::move(m_thread));
        TThread::RemoveQueuedEvents(thread);
    } else {
        TThread::RemoveQueuedEvents(thread);
        TThread::Free(std::move(m_thread));
    }
}
