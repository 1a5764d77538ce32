#pragma once

// Writes log lines on a worker thread of its own, so that whoever logs (the main thread, the
// signals thread, a capture tick) never waits on the log's disk. Between Open and Close each line
// posted is queued and appended, in the order posted, to its file with the attempts and pause
// given (LogToFile, then the fallback file). Outside that time a line is written by the thread that
// posts it, as a plain append would be.
//
// At most linesWaitingMax lines are kept unwritten (the one under way included); a line posted while
// they are is not kept but counted for its file, and once the worker has caught up (no line waits)
// it writes to each such file a count line (countLine, made on the worker). Posting takes locks held
// for a few field copies and a hand-over to the worker (a TBoundedWorker, one call a line), never
// across a write, and never waits for it.
//
// Close waits its bound at most for the worker to write every line waiting, and ends it. What it has
// not written by then is dropped and counted (Close's result); a write under way is not waited for:
// the worker is abandoned (TBoundedWorker::Abandon): its thread finishes that write, writes nothing
// more and ends the way every given-up thread does. Open, Close and the destructor run on the main
// thread; Post, Wait, Held and Waiting on any thread.

#include <QString>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

class TBoundedWorker;

class TLogWriter
{
public:
    // Appends the line to the file (attempts, pause in ms); LogToFile with its fallback by default.
    using TWrite = std::function<void(const QString &fileName, const QString &line, int attempts, int pause)>;
    // The line telling that so many lines of a file were not kept.
    using TCountLine = std::function<QString(qint64 lines)>;
    // Milliseconds of a monotonic clock.
    using TClock = std::function<qint64()>;

    static constexpr std::size_t LinesWaitingMax = 4096;

    // write none: LogToFile with the fallback on failure; clock none: the steady clock.
    explicit TLogWriter(TCountLine countLine, std::size_t linesWaitingMax = LinesWaitingMax, TWrite write = {},
                        TClock clock = {});
    // Closes with a bound of CloseDefaultMs.
    ~TLogWriter();
    TLogWriter(const TLogWriter &) = delete;
    TLogWriter &operator=(const TLogWriter &) = delete;

    static constexpr int CloseDefaultMs = 1000;

    // Starts the worker; nothing while it runs.
    void Open();
    // Waits boundMs at most for the worker to write every line waiting, then ends it: the number of
    // lines not written by then (those not kept included). 0 when it was not open.
    qint64 Close(int boundMs);
    bool IsOpen() const;

    // Appends the line (without its line end) to the file after the lines posted before it.
    void Post(const QString &fileName, const QString &line, int attempts, int pause);
    // Waits for the lines posted so far to be written (with the counts their call writes), until
    // the bound at most: whether they were. True at once while not open.
    bool Wait(std::chrono::milliseconds bound);
    // A write under way for boundMs or longer: the log's disk does not answer.
    bool Held(qint64 boundMs) const;
    // The lines posted and not yet written (those not kept included); 0 while not open.
    qint64 Waiting() const;

private:
    struct TShared;

    TCountLine m_countLine;
    std::size_t m_linesWaitingMax;
    TWrite m_write;
    TClock m_clock;
    // Guards the worker and its share, which posting threads use.
    mutable std::mutex m_currentLock;
    std::shared_ptr<TShared> m_shared;
    std::unique_ptr<TBoundedWorker> m_worker;
};
