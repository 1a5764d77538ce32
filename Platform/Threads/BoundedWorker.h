#pragma once

// Runs calls that may sleep in the kernel for good (a disk or a share that stops answering) on a
// worker thread of its own, one at a time in the order posted, so that whoever posts them never
// waits on them. Whether a call is under way, what it concerns and since when (milliseconds of the
// monotonic clock) can be read from any thread without waiting for the call: a call under way for
// longer than the caller's bound counts as not answering (Held).
//
// Posted from one thread, the main thread as a rule. A call's `answered` runs on the main thread
// after the call, unless the worker was destroyed or abandoned before it ran. The call itself must
// own what it touches (copies, shared pointers): its poster may be gone when it returns. Destroying
// the worker waits EndGraceMs at most for a call under way (one that has just started ends in a
// moment); a call that has not ended by then, or one that Abandon finds under way, is not waited
// for: its thread is given up (TThread::GiveUp), finishes that call, runs no other, hands nothing
// on and ends. The calls queued behind it are dropped. An idle worker's thread ends and is
// joined at once.
//
// The thread carries the worker's name (what the system shows, at most 15 bytes), never the name
// of the thread that posted first.

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class TBoundedWorker
{
public:
    // Milliseconds of a monotonic clock.
    using TClock = std::function<qint64()>;

    struct TBusy
    {
        // What the call under way concerns, as posted.
        QString what;
        // When it started, by the clock; -1 while no call is under way.
        qint64 sinceMs = -1;

        bool Busy() const { return sinceMs >= 0; }
    };

    // clock none: the steady clock (SteadyMs). The first one's thread is named DefaultName.
    explicit TBoundedWorker(TClock clock = TClock());
    // name: the thread's, after its job ("motion log").
    explicit TBoundedWorker(const QByteArray &name, TClock clock = TClock());
    ~TBoundedWorker();
    TBoundedWorker(const TBoundedWorker &) = delete;
    TBoundedWorker &operator=(const TBoundedWorker &) = delete;

    // Runs the call on the worker after those posted before it (the thread starts on the first).
    void Post(const QString &what, std::function<void()> call, std::function<void()> answered = {});
    // Any thread; waits for no call.
    TBusy BusyGet() const;
    // A call under way for boundMs or longer. Any thread; waits for no call.
    bool Held(qint64 boundMs) const;
    // Gives up a worker whose call is under way, with the calls queued behind it; the next Post
    // starts a new one. Nothing while no call is under way.
    void Abandon();
    // The clock from now on (tests).
    void ClockSet(TClock clock);

    static qint64 SteadyMs();

    static constexpr int EndGraceMs = 500;
    static constexpr const char *DefaultName = "bounded worker";

private:
    struct TShared;
    class TWorkerThread;

    // Ends the worker, giving it up when a call is under way (after the grace unless abandoning);
    // abandoning leaves an idle worker as it is.
    void Release(bool abandon);

    // Guards the clock and the current worker's share, which other threads read.
    mutable std::mutex m_currentLock;
    const QByteArray m_name;
    TClock m_clock;
    std::shared_ptr<TShared> m_shared;
    std::unique_ptr<TWorkerThread> m_thread;
};
