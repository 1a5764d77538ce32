#include "xuLib/Common/LogWriter.h"

#include "Platform/Threads/BoundedWorker.h"
#include "xuLib/Common/LoggerExt.h"

#include <QHash>

#include <condition_variable>
#include <utility>

namespace {

void LogToFileWrite(const QString &fileName, const QString &line, int attempts, int pause)
{
    qint64 startOffset = 0;
    LogToFile(fileName, line, startOffset, attempts, pause, true);
}

} // namespace

// What the worker's calls share with the writer; a call given up keeps it.
struct TLogWriter::TShared
{
    TCountLine countLine;
    TWrite write;
    std::size_t linesWaitingMax = 0;

    std::mutex lock;
    // Wakes those who wait for lines to be written.
    std::condition_variable written;
    // Lines posted whose call has not ended (the one under way included).
    std::size_t lines = 0;
    // Lines not kept, per file, not yet told by a count line.
    QHash<QString, qint64> notKept;
    quint64 posted = 0;
    quint64 done = 0;
    bool stopped = false;

    // The worker's call for one line: after it, when nothing waits behind it, the counts of the lines
    // not kept meanwhile.
    void Write(const QString &fileName, const QString &line, int attempts, int pause)
    {
        WriteGuarded(fileName, line, attempts, pause);
        QHash<QString, qint64> counts;
        {
            const std::lock_guard hold(lock);
            --lines;
            if (lines == 0 && !stopped)
                counts.swap(notKept);
        }
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            WriteGuarded(it.key(), countLine(it.value()), 0, 0);
        {
            const std::lock_guard hold(lock);
            ++done;
        }
        written.notify_all();
    }

    void WriteGuarded(const QString &fileName, const QString &line, int attempts, int pause)
    {
        try {
            write(fileName, line, attempts, pause);
        } catch (...) {
            // A line that cannot be written has nowhere else to go.
        }
    }

    // With the lock held.
    qint64 WaitingLocked() const
    {
        qint64 waiting = qint64(lines);
        for (const qint64 count : notKept)
            waiting += count;
        return waiting;
    }
};

TLogWriter::TLogWriter(TCountLine countLine, std::size_t linesWaitingMax, TWrite write, TClock clock)
    : m_countLine(std::move(countLine)),
      m_linesWaitingMax(linesWaitingMax),
      m_write(write ? std::move(write) : TWrite(&LogToFileWrite)),
      m_clock(std::move(clock))
{
}

TLogWriter::~TLogWriter()
{
    Close(CloseDefaultMs);
}

void TLogWriter::Open()
{
    const std::lock_guard hold(m_currentLock);
    if (m_worker)
        return;
    m_shared = std::make_shared<TShared>();
    m_shared->countLine = m_countLine;
    m_shared->write = m_write;
    m_shared->linesWaitingMax = m_linesWaitingMax;
    m_worker = std::make_unique<TBoundedWorker>("log writer", m_clock);
}

bool TLogWriter::IsOpen() const
{
    const std::lock_guard hold(m_currentLock);
    return bool(m_worker);
}

qint64 TLogWriter::Close(int boundMs)
{
    std::shared_ptr<TShared> shared;
    {
        const std::lock_guard hold(m_currentLock);
        shared = m_shared;
    }
    if (!shared)
        return 0;
    qint64 lost = 0;
    {
        std::unique_lock hold(shared->lock);
        shared->written.wait_for(hold, std::chrono::milliseconds(boundMs),
                                 [&] { return shared->done == shared->posted && shared->notKept.isEmpty(); });
        shared->stopped = true;
        lost = shared->WaitingLocked();
    }
    std::unique_ptr<TBoundedWorker> worker;
    {
        const std::lock_guard hold(m_currentLock);
        m_shared.reset();
        worker = std::move(m_worker);
    }
    // A line under way is given up with the lines behind it; an idle worker ends at once.
    worker->Abandon();
    return lost;
}

void TLogWriter::Post(const QString &fileName, const QString &line, int attempts, int pause)
{
    {
        // Held while posting: the worker takes its calls from one poster at a time.
        const std::lock_guard hold(m_currentLock);
        if (m_shared) {
            TShared &shared = *m_shared;
            const std::lock_guard sharedHold(shared.lock);
            if (!shared.stopped) {
                if (shared.lines >= shared.linesWaitingMax) {
                    ++shared.notKept[fileName];
                    return;
                }
                ++shared.lines;
                ++shared.posted;
                m_worker->Post(QStringLiteral("log line"), [s = m_shared, fileName, line, attempts, pause] {
                    s->Write(fileName, line, attempts, pause);
                });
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
    const quint64 target = shared->posted;
    return shared->written.wait_for(hold, bound, [&] { return shared->stopped || shared->done >= target; }) &&
           !shared->stopped;
}

bool TLogWriter::Held(qint64 boundMs) const
{
    const std::lock_guard hold(m_currentLock);
    return m_worker && m_worker->Held(boundMs);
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
