#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The toolkit's thread class. A thread is created suspended and runs `Execute` after `Start`.
// `Synchronize` runs a call on the main thread and waits for it; `Queue` posts one without waiting.
// The main thread serves such calls from its event loop and while it waits for a thread in `WaitFor`,
// so joining a worker that is waiting on the main thread cannot deadlock.
//
// A derived class whose `Execute` touches its own members must stop the thread in its own destructor
// (`Terminate` then `WaitFor`): the base destructor runs after those members are gone.
//
// A thread may be freed from inside one of its own synchronised calls (a tick or `OnTerminate`
// handler): its worker waits for that call, so `WaitFor` there does not wait. It terminates the
// thread and detaches the object from its worker, which is joined once that call has returned and
// never touches the object again: `OnTerminate` is then its last step, and inside `Execute` the
// `Synchronize` that was running throws an exception of its own that ends the worker. `Execute`
// must let that exception pass: a `catch (...)` around a synchronised call returns at once, calling
// nothing of the object, when `ObjectFreed()` holds.
class TThread
{
public:
    using TNotifyEvent = std::function<void(TThread *sender)>;
    using TErrorEvent = std::function<void(TThread *sender, const QString &text)>;

    TThread();
    virtual ~TThread();

    TThread(const TThread &) = delete;
    TThread &operator=(const TThread &) = delete;

    // Starts a thread created suspended; a second call does nothing.
    void Start();
    // Asks `Execute` to end; it polls `Terminated`, or is woken by `TerminatedSet`.
    void Terminate();
    bool Terminated() const { return m_terminated.load(std::memory_order_acquire); }
    // Whether `Execute` and `OnTerminate` have ended, or the object was detached from its worker.
    bool Finished() const;
    // Waits until the thread has ended and returns `ReturnValue`. On the main thread it serves pending
    // synchronised and queued calls meanwhile. A thread never started returns at once, and so does
    // one whose synchronised call is running beneath this one on the main thread (see above).
    int WaitFor();
    // As WaitFor, but until the deadline at most: whether the thread has ended.
    bool WaitUntil(std::chrono::steady_clock::time_point deadline);

    // Runs on the main thread, through `Synchronize`, after `Execute` has ended.
    void OnTerminateSet(TNotifyEvent handler) { m_onTerminate = std::move(handler); }
    // Receives the text of an exception that ended `Execute` (on this thread). Without a handler the
    // text is logged as a warning.
    void OnErrorSet(TErrorEvent handler) { m_onError = std::move(handler); }
    // The text of the exception that ended `Execute`, or empty.
    QString FatalException() const;
    int ReturnValue() const { return m_returnValue.load(); }

    // Runs the call on the main thread and waits for it; an exception it throws is thrown again here.
    // From the main thread the call runs at once.
    void Synchronize(const std::function<void()> &call) { Synchronize(this, call); }
    // Posts the call to the main thread without waiting (runs at once on the main thread). Calls
    // queued for a thread that is destroyed before they run are dropped.
    void Queue(std::function<void()> call) { Queue(this, std::move(call)); }
    static void Synchronize(TThread *thread, const std::function<void()> &call);
    static void Queue(TThread *thread, std::function<void()> call);
    // Drops the calls queued for the thread and not yet run.
    static void RemoveQueuedEvents(TThread *thread);
    // Terminates the thread and frees it once it has ended and no call of it runs on the main
    // thread: on the main thread inside such a call, once that call has returned; elsewhere after
    // waiting for it.
    static void Free(std::unique_ptr<TThread> thread);
    // Gives up a thread that has not ended, held by a call that may never return (main thread): it
    // is not waited for, and its object is never freed (parts of it may refer to what its owner
    // freed). From then on it touches only itself (see `TOutside`; `GivenUp` holds): once its call
    // returns, `Execute` ends without handing anything on, and the thread ends with no
    // `OnTerminate` or report: the main thread, serving its events, joins it and its stack is
    // freed. A call that returns once the application object has begun to go (the exit) leaves the
    // thread waiting until the process ends, as its end would go through what the exit frees;
    // whatever such a thread can still read lives for the process (TLifelong).
    static void GiveUp(std::unique_ptr<TThread> thread);
    // Runs the synchronised and queued calls pending at entry when called on the main thread (calls
    // that arrive meanwhile wait for the next turn); returns whether any ran. Other threads get false.
    static bool CheckSynchronize();
    static bool IsMainThread();
    // On a worker: whether its object was freed during one of its synchronised calls.
    static bool ObjectFreed();

    // The message of an exception (the `Exception` text, `what()` of others).
    static QString ExceptionMessage(const std::exception_ptr &error);

protected:
    virtual void Execute() = 0;
    // Called by `Terminate` (on the caller's thread) once `Terminated` holds: a worker that waits
    // for something wakes itself here.
    virtual void TerminatedSet() {}
    void ReturnValueSet(int value) { m_returnValue.store(value); }
    bool GivenUp() const { return m_givenUp.load(std::memory_order_acquire); }

    // Held while the thread touches what it does not own (its owner's objects, the log); false
    // when the thread was given up and may touch none of it. Never held across a call that may
    // not return: `GiveUp` takes it.
    class TOutside
    {
    public:
        explicit TOutside(TThread &thread) : m_lock(thread.m_outsideLock), m_allowed(!thread.GivenUp()) {}
        explicit operator bool() const { return m_allowed; }

    private:
        std::lock_guard<std::mutex> m_lock;
        bool m_allowed;
    };

private:
    friend class TOwnedThreads;

    void Run();
    void Report(const QString &text);
    // The end of a thread given up: on the thread, it waits until the main thread takes its end
    // (GivenUpJoin, posted from here), which joins it.
    void GivenUpEnd();
    void GivenUpJoin();
    // WaitFor until the deadline, or without one when null.
    bool Wait(const std::chrono::steady_clock::time_point *deadline);
    // True when no call of the thread runs on the main thread; its queued calls not yet run are
    // then dropped, so none can start. The thread must have ended.
    static bool Releasable(TThread *thread);

    std::thread m_thread;
    std::mutex m_joinLock;
    std::atomic<bool> m_started{false};
    bool m_finished = false; // guarded by the main-thread call lock
    bool m_detached = false; // likewise: freed inside its own synchronised call
    std::atomic<bool> m_terminated{false};
    std::mutex m_outsideLock;
    std::atomic<bool> m_givenUp{false};
    bool m_endTaken = false; // guarded by the main-thread call lock
    std::atomic<int> m_returnValue{0};
    QString m_fatalException; // written by the thread before it finishes
    TNotifyEvent m_onTerminate;
    TErrorEvent m_onError;
};

// Keeps threads that end on their own (the toolkit's free-on-terminate threads) so that none can
// outlive the objects its owner holds: a finished thread is freed on the next `Start`, `Count` or
// `Reap` once no call of it runs on the main thread; destroying the owner terminates every thread
// and frees it as `TThread::Free` does. Safe to use from any thread.
class TOwnedThreads
{
public:
    TOwnedThreads() = default;
    ~TOwnedThreads();

    TOwnedThreads(const TOwnedThreads &) = delete;
    TOwnedThreads &operator=(const TOwnedThreads &) = delete;

    // Takes the thread and starts it.
    void Start(std::unique_ptr<TThread> thread);
    // Frees the finished threads and returns how many remain.
    int Count();
    void Reap();
    void TerminateAll();
    // Terminates every thread, waits for each (serving main-thread calls when on the main thread)
    // and frees it as `TThread::Free` does; threads started meanwhile are waited for too.
    void WaitForAll();
    // As WaitForAll, but lets each thread end on its own: a thread not yet running still runs
    // `Execute`, where a terminated one would skip it.
    void FinishAll();

private:
    void FreeAll(bool terminate);

    std::mutex m_lock;
    std::vector<std::unique_ptr<TThread>> m_threads;
};
