#include "xuLib/Common/LogWriter.h"

#include "Platform/Threads/BoundedWorker.h"
#include "Platform/Threads/Thread.h"
#include "xuLib/Common/LoggerExt.h"

#include <QHash>

#include <condition_variable>
#include <deque>
#include <utility>

namespace {

struct TItem
{
    QString fileName;
    QString line;
    int attempts = 0;
    int pause = 0;
    // Not 0: the count line for so many lines of the file that were not kept.
    qint64 notKept = 0;

    qint64 Lines() const { return notKept > 0 ? notKept : 1; }
};

void LogToFileWrite(const QString &fileName, const QString &line, int attempts, int pause)
{
    qint64 startOffset = 0;
    LogToFile(fileName, line, startOffset, attempts, pause, true);
}

} // namespace

// What one worker thread shares with its owner. A given-up thread keeps its own: a new worker
// never shares with one that was given up.
struct TLogWriter::TShared
{
    TCountLine countLine;
    TWrite write;
    TClock clock;
    std::size_t linesWaitingMax = 0;

    std::mutex lock;
    // Wakes the worker (a line, the stop) and those who wait for lines to be written.
    std::condition_variable wake;
    std::condition_variable written;
    // Guarded by the lock, which is never held across a write.
    std::deque<TItem> queue;
    // Plain lines in the queue (count lines do not count against the bound).
    std::size_t lines = 0;
    // Lines not kept, per file, not yet queued as a count line.
    QHash<QString, qint64> notKept;
    quint64 pushed = 0;
    quint64 done = 0;
    bool stopped = false;
    // The write under way: since when, and how many lines it stands for.
    qint64 since = -1;
    qint64 underWay = 0;

    // With the lock held: the lines not yet written.
    qint64 WaitingLocked() const
    {
        qint64 lines = underWay;
        for (const TItem &item : queue)
            lines += item.Lines();
        for (const qint64 count : notKept)
            lines += count;
        return lines;
    }

    // With the lock held: the counts of lines not kept go in line behind what waits.
    void CountsQueue()
    {
        for (auto it = notKept.cbegin(); it != notKept.cend(); ++it) {
            queue.push_back(TItem{it.key(), QString(), 0, 0, it.value()});
            ++pushed;
        }
        notKept.clear();
    }
};

class TLogWriter::TWorkerThread : public TThread
{
public:
    explicit TWorkerThread(std::shared_ptr<TShared> shared) : m_shared(std::move(shared)) {}
    ~TWorkerThread() override
    {
        Terminate();
        WaitFor();
    }

protected:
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
        TShared &shared = *m_shared;
        for (;;) {
            TItem item;
            {
                std::unique_lock hold(shared.lock);
                shared.wake.wait(hold, [&] { return shared.stopped || !shared.queue.empty() || !shared.notKept.isEmpty(); });
                if (shared.stopped)
                    break;
                if (shared.queue.empty())
                    shared.CountsQueue();
                item = std::move(shared.queue.front());
                shared.queue.pop_front();
                if (item.notKept == 0)
                    --shared.lines;
                shared.underWay = item.Lines();
                shared.since = shared.clock();
            }
            try {
                const QString line = item.notKept > 0 ? shared.countLine(item.notKept) : item.line;
                shared.write(item.fileName, line, item.attempts, item.pause);
            } catch (...) {
                // A line that cannot be written has nowhere else to go.
            }
            {
                const std::lock_guard hold(shared.lock);
                shared.since = -1;
                shared.underWay = 0;
                ++shared.done;
            }
            shared.written.notify_all();
            const TOutside outside(*this);
            if (!outside)
                break;
        }
    }

private:
    const std::shared_ptr<TShared> m_shared;
};

TLogWriter::TLogWriter(TCountLine countLine, std::size_t linesWaitingMax, TWrite write, TClock clock)
    : m_countLine(std::move(countLine)),
      m_linesWaitingMax(linesWaitingMax),
      m_write(write ? std::move(write) : TWrite(&LogToFileWrite)),
      m_clock(clock ? std::move(clock) : TClock(&TBoundedWorker::SteadyMs))
{
}

TLogWriter::~TLogWriter()
{
    Close(CloseDefaultMs);
}

void TLogWriter::Open()
{
    if (m_thread)
        return;
    auto shared = std::make_shared<TShared>();
    shared->countLine = m_countLine;
    shared->write = m_write;
    shared->clock = m_clock;
    shared->linesWaitingMax = m_linesWaitingMax;
    {
        const std::lock_guard hold(m_currentLock);
        m_shared = shared;
    }
    m_thread = std::make_unique<TWorkerThread>(std::move(shared));
    m_thread->Start();
}

bool TLogWriter::IsOpen() const
{
    const std::lock_guard hold(m_currentLock);
    return bool(m_shared);
}

qint64 TLogWriter::Close(int boundMs)
{
    if (!m_thread)
        return 0;
    TShared &shared = *m_shared;
    qint64 lost = 0;
    bool busy = false;
    {
        std::unique_lock hold(shared.lock);
        shared.written.wait_for(hold, std::chrono::milliseconds(boundMs), [&] {
            return shared.queue.empty() && shared.notKept.isEmpty() && shared.since < 0;
        });
        shared.stopped = true;
        busy = shared.since >= 0;
        lost = shared.WaitingLocked();
        shared.queue.clear();
        shared.notKept.clear();
        shared.lines = 0;
    }
    shared.wake.notify_all();
    shared.written.notify_all();
    {
        const std::lock_guard hold(m_currentLock);
        m_shared.reset();
    }
    if (busy)
        TThread::GiveUp(std::move(m_thread));
    else
        TThread::Free(std::move(m_thread));
    return lost;
}

void TLogWriter::Post(const QString &fileName, const QString &line, int attempts, int pause)
{
    std::shared_ptr<TShared> shared;
    {
        const std::lock_guard hold(m_currentLock);
        shared = m_shared;
    }
    if (shared) {
        {
            const std::lock_guard hold(shared->lock);
            if (!shared->stopped) {
                if (shared->lines >= shared->linesWaitingMax) {
                    ++shared->notKept[fileName];
                    return;
                }
                shared->CountsQueue();
                shared->queue.push_back(TItem{fileName, line, attempts, pause, 0});
                ++shared->lines;
                ++shared->pushed;
                shared->wake.notify_all();
                return;
            }
        }
    }
    m_write(fileName, line, attempts, pause);
}

bool TLogWriter::Wait(std::chrono::milliseconds bound)
{
    std::shared_ptr<TShared> shared;
    {
        const std::lock_guard hold(m_currentLock);
        shared = m_shared;
    }
    if (!shared)
        return true;
    std::unique_lock hold(shared->lock);
    shared->CountsQueue();
    shared->wake.notify_all();
    const quint64 target = shared->pushed;
    return shared->written.wait_for(hold, bound, [&] { return shared->stopped || shared->done >= target; }) &&
           shared->done >= target;
}

bool TLogWriter::Held(qint64 boundMs) const
{
    std::shared_ptr<TShared> shared;
    {
        const std::lock_guard hold(m_currentLock);
        shared = m_shared;
    }
    if (!shared)
        return false;
    const std::lock_guard hold(shared->lock);
    return shared->since >= 0 && shared->clock() - shared->since >= boundMs;
}

qint64 TLogWriter::Waiting() const
{
    std::shared_ptr<TShared> shared;
    {
        const std::lock_guard hold(m_currentLock);
        shared = m_shared;
    }
    if (!shared)
        return 0;
    const std::lock_guard hold(shared->lock);
    return shared->WaitingLocked();
}
