#include "Platform/Threads/Thread.h"

#include "Platform/Runtime/Exception.h"
#include "Platform/Runtime/Lifelong.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <condition_variable>
#include <deque>

#include <unistd.h>

namespace {

// One call handed to the main thread. A synchronised call lives on the waiting thread's stack; a
// queued one is owned by the queue.
struct MainThreadCall
{
    std::function<void()> call;
    TThread *thread = nullptr;
    // The TThread whose worker waits for this synchronised call, if any.
    TThread *waiter = nullptr;
    bool synchronous = false;
    bool done = false;
    // The waiter was freed during the call: its worker must end without returning to it. Its
    // system thread is handed over here and joined once the call has returned.
    bool waiterFreed = false;
    std::thread waiterThread;
    std::exception_ptr error;
    std::condition_variable doneSignal;
};

// Ends a worker whose object was freed while it waited for a synchronised call.
struct ObjectFreedUnwind
{
};

// Each of these lives for the process: a thread given up may end while the exit handlers run.
// Guards the pending and running calls, every call's done flag, every thread's finished and
// detached flags and the threads waiting to be freed.
TLifelong<std::mutex> g_lock;
// Wakes a thread in WaitFor or Free: a call arrived or ended, or a thread finished.
TLifelong<std::condition_variable> g_changed;
TLifelong<std::deque<MainThreadCall *>> g_pending;
// The calls running on the main thread, the innermost last.
TLifelong<std::vector<MainThreadCall *>> g_running;
// Threads to free once no call of theirs runs on the main thread.
TLifelong<std::vector<std::unique_ptr<TThread>>> g_freeLater;
bool g_wakePosted = false;
// Set once the application object starts going: from then on nothing is posted to the main thread,
// and a thread given up ends no more.
bool g_ending = false;

void applicationEnding()
{
    std::lock_guard lock(*g_lock);
    g_ending = true;
    g_changed->notify_all();
}

// The TThread whose Execute runs on this thread.
thread_local TThread *t_current = nullptr;
// Set on a worker once its object was freed: it only unwinds from then on.
thread_local bool t_objectFreed = false;

// The thread that runs static initialisation is the program's main thread.
const std::thread::id g_mainThread = std::this_thread::get_id();

void logWarning(const QString &text)
{
    qWarning("%s", qUtf8Printable(text));
}

const QEvent::Type WakeEvent = QEvent::Type(QEvent::registerEventType());

// Receives the wake-up events in the main thread's event loop. It looks at an event only under
// g_lock, under which a wake-up is posted.
class MainThreadWaker : public QObject
{
public:
    MainThreadWaker() { qAddPostRoutine(&applicationEnding); }

    bool event(QEvent *event) override
    {
        std::unique_lock lock(*g_lock);
        if (event->type() != WakeEvent) {
            lock.unlock();
            return QObject::event(event);
        }
        g_wakePosted = false;
        lock.unlock();
        TThread::CheckSynchronize();
        return true;
    }
};

// Made during static initialisation, so it lives in the main thread; kept for the process's life.
MainThreadWaker *const g_waker = new MainThreadWaker;

// Adds a call and makes sure the main thread's event loop will serve it. Called with g_lock held.
void enqueue(MainThreadCall *call)
{
    g_pending->push_back(call);
    g_changed->notify_all();
    if (g_wakePosted)
        return;
    if (QCoreApplication::instance() && !g_ending) {
        g_wakePosted = true;
        QCoreApplication::postEvent(g_waker, new QEvent(WakeEvent));
    }
}

// Whether a call of the thread, or one it waits for, runs on the main thread. Called with g_lock held.
bool callRunning(const TThread *thread)
{
    return std::any_of(g_running->begin(), g_running->end(), [thread](const MainThreadCall *call) {
        return call->thread == thread || call->waiter == thread;
    });
}

// Drops the queued calls of the thread not yet run. Called with g_lock held; the caller deletes them.
void queuedCallsTake(TThread *thread, std::vector<std::unique_ptr<MainThreadCall>> &dropped)
{
    for (auto it = g_pending->begin(); it != g_pending->end();) {
        if ((*it)->thread == thread && !(*it)->synchronous) {
            dropped.emplace_back(*it);
            it = g_pending->erase(it);
        } else {
            ++it;
        }
    }
}

// Frees the threads put aside whose calls have all returned. Main thread only.
void freeLaterReap()
{
    std::vector<std::unique_ptr<TThread>> ready;
    {
        std::lock_guard lock(*g_lock);
        for (auto it = g_freeLater->begin(); it != g_freeLater->end();) {
            if (callRunning(it->get())) {
                ++it;
            } else {
                ready.push_back(std::move(*it));
                it = g_freeLater->erase(it);
            }
        }
    }
}

} // namespace

TThread::TThread() = default;

TThread::~TThread()
{
    if (m_started) {
        Terminate();
        WaitFor();
    }
    RemoveQueuedEvents(this);
}

void TThread::Start()
{
    if (m_started.exchange(true))
        return;
    m_thread = std::thread([this] { Run(); });
}

void TThread::Terminate()
{
    m_terminated.store(true, std::memory_order_release);
    TerminatedSet();
}

bool TThread::Finished() const
{
    std::lock_guard lock(*g_lock);
    return m_finished || m_detached;
}

QString TThread::FatalException() const
{
    return Finished() ? m_fatalException : QString();
}

int TThread::WaitFor()
{
    Wait(nullptr);
    return ReturnValue();
}

bool TThread::WaitUntil(std::chrono::steady_clock::time_point deadline)
{
    return Wait(&deadline);
}

bool TThread::Wait(const std::chrono::steady_clock::time_point *deadline)
{
    if (!m_started)
        return true;
    if (t_current == this)
        throw Exception(QStringLiteral("A thread cannot wait for itself"));
    const bool mainThread = IsMainThread();
    if (mainThread) {
        std::lock_guard lock(*g_lock);
        if (m_detached)
            return true;
        for (MainThreadCall *running : *g_running) {
            if (running->waiter != this)
                continue;
            // The worker waits for a call beneath this one: it ends once that call has returned.
            Terminate();
            running->waiterFreed = true;
            std::lock_guard join(m_joinLock);
            running->waiterThread = std::move(m_thread);
            m_detached = true;
            return true;
        }
    }
    for (;;) {
        std::unique_lock lock(*g_lock);
        const auto woken = [&] { return m_finished || (mainThread && !g_pending->empty()); };
        if (!deadline)
            g_changed->wait(lock, woken);
        else if (!g_changed->wait_until(lock, *deadline, woken))
            return false;
        if (m_finished)
            break;
        lock.unlock();
        CheckSynchronize();
    }
    std::lock_guard join(m_joinLock);
    if (m_thread.joinable())
        m_thread.join();
    return true;
}

void TThread::Run()
{
    t_current = this;
    try {
        if (!Terminated())
            Execute();
    } catch (const ObjectFreedUnwind &) {
    } catch (...) {
        // Given up: the owner's handler and the log are not the thread's to touch any more.
        if (!t_objectFreed && !GivenUp()) {
            m_fatalException = ExceptionMessage(std::current_exception());
            Report(m_fatalException);
        }
    }
    if (t_objectFreed)
        return;
    if (GivenUp()) {
        GivenUpEnd();
        return;
    }
    // A copy: the handler may free this thread, and with it the slot.
    const TNotifyEvent onTerminate = m_onTerminate;
    if (onTerminate) {
        try {
            Synchronize([this, &onTerminate] { onTerminate(this); });
        } catch (const ObjectFreedUnwind &) {
            return;
        } catch (...) {
            Report(ExceptionMessage(std::current_exception()));
        }
    }
    std::lock_guard lock(*g_lock);
    m_finished = true;
    g_changed->notify_all();
}

void TThread::Report(const QString &text)
{
    if (m_onError) {
        try {
            m_onError(this, text);
            return;
        } catch (...) {
            logWarning(QStringLiteral("Thread error handler failed: %1").arg(ExceptionMessage(std::current_exception())));
        }
    }
    logWarning(QStringLiteral("Thread ended by an exception: %1").arg(text));
}

void TThread::Synchronize(TThread *thread, const std::function<void()> &call)
{
    if (IsMainThread()) {
        call();
        return;
    }
    if (t_objectFreed)
        throw ObjectFreedUnwind();
    MainThreadCall request;
    request.call = call;
    request.thread = thread;
    request.waiter = t_current;
    request.synchronous = true;
    {
        std::unique_lock lock(*g_lock);
        enqueue(&request);
        request.doneSignal.wait(lock, [&] { return request.done; });
    }
    if (request.waiterFreed) {
        t_objectFreed = true;
        throw ObjectFreedUnwind();
    }
    if (request.error)
        std::rethrow_exception(request.error);
}

void TThread::Queue(TThread *thread, std::function<void()> call)
{
    if (IsMainThread()) {
        call();
        return;
    }
    if (t_objectFreed)
        return;
    auto request = std::make_unique<MainThreadCall>();
    request->call = std::move(call);
    request->thread = thread;
    std::lock_guard lock(*g_lock);
    enqueue(request.release());
}

void TThread::RemoveQueuedEvents(TThread *thread)
{
    std::vector<std::unique_ptr<MainThreadCall>> dropped;
    std::lock_guard lock(*g_lock);
    queuedCallsTake(thread, dropped);
}

void TThread::Free(std::unique_ptr<TThread> thread)
{
    if (!thread)
        return;
    thread->Terminate();
    if (IsMainThread()) {
        {
            std::lock_guard lock(*g_lock);
            if (callRunning(thread.get())) {
                g_freeLater->push_back(std::move(thread));
                return;
            }
        }
        // Calls of the thread that start while WaitFor serves have returned when it does.
        thread->WaitFor();
        thread.reset();
        return;
    }
    thread->WaitFor();
    std::vector<std::unique_ptr<MainThreadCall>> dropped;
    {
        std::unique_lock lock(*g_lock);
        g_changed->wait(lock, [&] { return !callRunning(thread.get()); });
        queuedCallsTake(thread.get(), dropped);
    }
    thread.reset();
}

void TThread::GiveUp(std::unique_ptr<TThread> thread)
{
    // Kept for the process's life: the call that holds the thread returns into it.
    static auto *const givenUp = new std::vector<std::unique_ptr<TThread>>;
    {
        const std::lock_guard lock(thread->m_outsideLock);
        thread->m_givenUp.store(true, std::memory_order_release);
    }
    givenUp->push_back(std::move(thread));
}

void TThread::GivenUpEnd()
{
    std::unique_lock lock(*g_lock);
    if (!g_ending) {
        auto request = std::make_unique<MainThreadCall>();
        // No thread of its own: dropping the thread's queued calls must not drop this one.
        request->call = [this] { GivenUpJoin(); };
        enqueue(request.release());
    }
    g_changed->wait(lock, [this] { return m_endTaken || g_ending; });
    if (!m_endTaken) {
        // The exit has begun: the thread's end would go through what the process frees.
        lock.unlock();
        for (;;)
            ::pause();
    }
    m_finished = true;
    g_changed->notify_all();
}

void TThread::GivenUpJoin()
{
    {
        std::lock_guard lock(*g_lock);
        // Served while the exit frees what the thread's end goes through (a waiter in a static's
        // destructor): the thread waits for the process's end instead.
        if (g_ending || !QCoreApplication::instance())
            return;
        m_endTaken = true;
        g_changed->notify_all();
    }
    // What is left of the thread is its end: the thread's data in the run times, then its stack.
    std::lock_guard join(m_joinLock);
    m_thread.join();
}

bool TThread::Releasable(TThread *thread)
{
    std::vector<std::unique_ptr<MainThreadCall>> dropped;
    std::lock_guard lock(*g_lock);
    if (callRunning(thread))
        return false;
    queuedCallsTake(thread, dropped);
    return true;
}

bool TThread::CheckSynchronize()
{
    if (!IsMainThread())
        return false;
    bool ran = false;
    // Only the calls pending now: a thread that hands over call after call must not keep the
    // event loop from its other work. Later calls come with their own wake-up.
    std::size_t budget;
    {
        std::lock_guard lock(*g_lock);
        budget = g_pending->size();
    }
    for (; budget > 0; --budget) {
        MainThreadCall *request = nullptr;
        {
            std::lock_guard lock(*g_lock);
            if (g_pending->empty())
                return ran;
            request = g_pending->front();
            g_pending->pop_front();
            g_running->push_back(request);
        }
        ran = true;
        std::exception_ptr error;
        try {
            request->call();
        } catch (...) {
            error = std::current_exception();
        }
        if (request->synchronous) {
            std::thread freedWaiter;
            {
                std::lock_guard lock(*g_lock);
                g_running->pop_back();
                // Moved: the waiting thread holds the only reference to the exception.
                request->error = std::move(error);
                freedWaiter = std::move(request->waiterThread);
                request->done = true;
                request->doneSignal.notify_one();
                g_changed->notify_all();
            }
            // The worker of a freed object only unwinds now; it needs nothing from this thread.
            if (freedWaiter.joinable())
                freedWaiter.join();
        } else {
            {
                std::lock_guard lock(*g_lock);
                g_running->pop_back();
                g_changed->notify_all();
            }
            delete request;
            if (error)
                logWarning(QStringLiteral("Queued call failed: %1").arg(ExceptionMessage(error)));
        }
        freeLaterReap();
    }
    return ran;
}

bool TThread::ObjectFreed()
{
    return t_objectFreed;
}

bool TThread::IsMainThread()
{
    return std::this_thread::get_id() == g_mainThread;
}

QString TThread::ExceptionMessage(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Exception &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown exception");
    }
}

TOwnedThreads::~TOwnedThreads()
{
    WaitForAll();
}

void TOwnedThreads::Start(std::unique_ptr<TThread> thread)
{
    Reap();
    std::lock_guard lock(m_lock);
    m_threads.push_back(std::move(thread));
    m_threads.back()->Start();
}

int TOwnedThreads::Count()
{
    Reap();
    std::lock_guard lock(m_lock);
    return int(m_threads.size());
}

void TOwnedThreads::Reap()
{
    std::vector<std::unique_ptr<TThread>> finished;
    {
        std::lock_guard lock(m_lock);
        for (auto it = m_threads.begin(); it != m_threads.end();) {
            if ((*it)->Finished() && TThread::Releasable(it->get())) {
                finished.push_back(std::move(*it));
                it = m_threads.erase(it);
            } else {
                ++it;
            }
        }
    }
}

void TOwnedThreads::TerminateAll()
{
    std::lock_guard lock(m_lock);
    for (const auto &thread : m_threads)
        thread->Terminate();
}

void TOwnedThreads::WaitForAll()
{
    FreeAll(true);
}

void TOwnedThreads::FinishAll()
{
    FreeAll(false);
}

void TOwnedThreads::FreeAll(bool terminate)
{
    for (;;) {
        std::vector<std::unique_ptr<TThread>> threads;
        {
            std::lock_guard lock(m_lock);
            threads.swap(m_threads);
        }
        if (threads.empty())
            return;
        if (terminate) {
            for (const auto &thread : threads)
                thread->Terminate();
        } else {
            for (const auto &thread : threads)
                thread->WaitFor();
        }
        for (auto &thread : threads)
            TThread::Free(std::move(thread));
    }
}
