#pragma once

// SIGTERM, SIGINT and SIGHUP, taken by one thread whatever the program's other threads wait for.
// A program calls Block() on the first line of main, before any thread starts: the three signals
// are then blocked in every thread (a thread inherits its maker's mask), so the kernel keeps one
// that comes for the process until the signals thread takes it. None is left pending on a thread
// asleep in the kernel (a call on a disk that stopped answering), where it would wait as long as
// that call, and where a second one would merge with it. A signal ignored at the start (nohup
// ignores SIGHUP) is neither blocked nor taken: it stays ignored. Only signals sent to the process
// are taken (kill); one sent to a single thread (raise) stays with that thread. A process the
// program starts (DetachedProcessStart) gets the mask the program's own starter gave it
// (ChildMaskRestore). The signals' dispositions are never changed.
//
// While an object lives, its signals thread reads the signals (a signalfd) and hands whatever may
// wait (a log line on a slow disk, a lock that a stuck thread holds) to the object's teller
// thread, which runs it in order:
// - the first signal: `told` at once, also while the main thread is busy or stuck, and then the
//   handler is queued to the thread that made the object (its next event loop runs it; before the
//   application exists, its first);
// - a second signal, or the bound about to run out after the first (EndMs before it):
//   `lastWords`, waited for LastWordsMs at most, and the process ends with the signal's default
//   action (for the bound, the first signal's), so that it has ended when the bound runs out. A
//   thread in a call that the kernel cannot cut short (a FUSE request that its daemon took before
//   it stopped answering) ends only as the call returns, and until then it keeps the process's
//   files open; every other thread ends at once.
// The signals thread waits for nothing else. A signal that comes while no object lives waits for
// the next one. One object at a time per process; made and freed on the main thread. Freeing it
// waits for a call the teller runs. A program keeps it to the process's end instead
// (ProcessEndKeep), so that the bound also holds while the exit handlers run.

#include "Platform/Runtime/Exception.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QObject;

KIVO_DECLARE_EXCEPTION(ETerminationSignals, Exception);

class TTerminationSignals
{
public:
    // Why the object ends the process.
    enum class TEnd { SignalAgain, BoundOver };

    // On the thread that made the object, from its event loop: the first signal.
    using THandler = std::function<void(int signal)>;
    // On the teller: the first signal, as it comes.
    using TTold = std::function<void(int signal)>;
    // On the teller, before the process ends: the signal whose default action ends it, and why.
    using TLastWords = std::function<void(int signal, TEnd end)>;

    // The end begins this long before the bound runs out: `lastWords` get LastWordsMs of it, the
    // kernel's end of the process the rest.
    static constexpr int EndMs = 1000;
    static constexpr int LastWordsMs = 500;

    // First in main, before any thread starts: blocks the signals not ignored now in the calling
    // thread and keeps the mask it had for ChildMaskRestore. Later calls do nothing.
    static void Block();
    // In a child process between fork and exec (async-signal-safe): the mask the program was
    // started with, once Block has run; else the mask stays.
    static void ChildMaskRestore() noexcept;

    // Blocks the signals in the calling thread too (Block covers the threads made after it only).
    // Raises ETerminationSignals when another object lives, or when the signals' files or threads
    // cannot be made: the signals are then unblocked in the calling thread, where they take their
    // default action.
    TTerminationSignals(THandler handler, TTold told, TLastWords lastWords, std::chrono::milliseconds bound);
    ~TTerminationSignals();
    TTerminationSignals(const TTerminationSignals &) = delete;
    TTerminationSignals &operator=(const TTerminationSignals &) = delete;

    // At a program's end, on the thread that made the object, before the exit handlers run: ends
    // the teller (waiting for a call it runs) and the handler's calls, and keeps the signals thread
    // and the object to the process's end. From then on the thread touches nothing but the object
    // and the kernel (no lock, no log, no allocation): a first signal sets the bound, and a second
    // one or the bound ends the process as above, without last words. A first signal that came
    // before keeps its bound.
    static void ProcessEndKeep(std::unique_ptr<TTerminationSignals> object);

    // "SIGTERM", "SIGINT", "SIGHUP", else "signal N".
    static QString SignalName(int signal);
    // Any thread: the signal with its default action, which ends the process.
    [[noreturn]] static void DefaultActionTake(int signal);

private:
    void SignalsTake();
    [[noreturn]] void End(int signal, TEnd end);
    // False once the teller has stopped: the call is dropped.
    bool Tell(std::function<void()> call);
    void TellerRun();
    // Lets the teller run what it was handed and waits for its end.
    void TellerStop();
    void FilesClose();

    THandler m_handler;
    TTold m_told;
    TLastWords m_lastWords;
    std::chrono::milliseconds m_bound;
    int m_signalFd = -1;
    // Written by the destructor: ends the signals thread.
    int m_endFd = -1;
    // Receives the queued call of the handler on the thread that made the object.
    std::unique_ptr<QObject> m_receiver;
    // Set by ProcessEndKeep once the teller has stopped.
    std::atomic<bool> m_kept{false};
    // The teller's calls, until m_tellerEnd.
    std::mutex m_tellLock;
    std::condition_variable m_tellChanged;
    std::deque<std::function<void()>> m_tells;
    bool m_tellerEnd = false;
    std::thread m_teller;
    std::thread m_signals;
};
