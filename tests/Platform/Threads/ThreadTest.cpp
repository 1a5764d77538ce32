/*
 * Tests for TThread and TOwnedThreads, where workers hand calls to the main thread either waiting
 * for them (Synchronize) or not (Queue), and the main thread serves them through WaitFor,
 * WaitUntil, CheckSynchronize or the event loop. BodyThread runs a test's function as Execute, and
 * each test checks when a call is served, who may free a thread or its owner, and when. Most waits
 * that could hang sit inside a DeadlockGuard scope.
 */
#include "Platform/Threads/Thread.h"

#include "Platform/Runtime/Exception.h"
#include "tests/support/DeadlockGuard.h"
#include "tests/support/EventServing.h"
#include "tests/support/HeldDisk.h"
#include "tests/support/WarningCapture.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>

#include <unistd.h>

namespace {

// Thrown from synchronised calls so that a test can check that the class name ("ETestError") and
// the message reach the worker unchanged.
KIVO_DECLARE_EXCEPTION(ETestError, Exception);

// A thread whose Execute is a function; stops itself before its members go.
class BodyThread : public TThread
{
public:
    using Body = std::function<void(BodyThread &)>;
    // destroyed is optional and not owned; it must outlive the object, and it is set only at the
    // very end of the destructor, after the join, so that a test can tell that an owner or a reset
    // really freed the thread.
    explicit BodyThread(Body body, std::atomic<bool> *destroyed = nullptr)
        : m_body(std::move(body)), m_destroyed(destroyed)
    {
    }
    ~BodyThread() override
    {
        // The join has to happen here and not in TThread's destructor: m_body and whatever it
        // captures are members of this class and are destroyed before the base destructor runs, so
        // a worker still inside m_body would otherwise use freed state.
        Terminate();
        WaitFor();
        if (m_destroyed)
            m_destroyed->store(true);
    }
    using TThread::ReturnValueSet;

protected:
    // Runs on the worker and passes the object itself, so that a body can call Synchronize, Queue,
    // Terminated and ReturnValueSet (re-exposed by the using above) on its own thread.
    void Execute() override { m_body(*this); }

private:
    Body m_body;
    // Null when no flag was given; the destructor checks this before storing.
    std::atomic<bool> *m_destroyed;
};

// Waits without serving main-thread calls.
void waitUntil(const std::function<bool()> &condition)
{
    // Polls every 2 ms and serves nothing, so a worker blocked in Synchronize stays blocked until
    // the test serves on purpose; what WaitFor or CheckSynchronize serve is thus kept apart from
    // the test's own waiting.
    while (!condition())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

} // namespace

TEST(TThread, SynchronizeRunsOnTheMainThreadAndWaitsForTheCall)
{
    std::atomic<bool> ranOnMainThread{false};
    std::atomic<int> seenAfterCall{0};
    int value = 0;
    BodyThread thread([&](BodyThread &self) {
        self.Synchronize([&] {
            ranOnMainThread = TThread::IsMainThread();
            value = 42;
        });
        // Read after Synchronize has returned, so 42 here shows that the main-thread call had
        // finished before Synchronize let the worker go on.
        seenAfterCall = value;
        self.ReturnValueSet(7);
    });
    thread.Start();
    DeadlockGuard guard(20, "WaitFor serving Synchronize");
    // WaitFor must serve the pending Synchronize while it waits, or the worker never ends; its
    // result is the 7 set by ReturnValueSet.
    EXPECT_EQ(thread.WaitFor(), 7);
    EXPECT_TRUE(ranOnMainThread);
    EXPECT_EQ(seenAfterCall, 42);
    EXPECT_TRUE(thread.Finished());
}

// A wait with a deadline serves the thread's synchronised calls as WaitFor does, returns false at
// the deadline while the thread runs on, and true once it has ended.
TEST(TThread, WaitUntilServesCallsAndEndsAtItsDeadlineWhileTheThreadRuns)
{
    std::atomic<bool> served{false};
    std::atomic<bool> released{false};
    BodyThread thread([&](BodyThread &self) {
        self.Synchronize([&] { served = true; });
        waitUntil([&] { return released.load(); });
    });
    thread.Start();
    DeadlockGuard guard(60, "WaitUntil");
    // A deadline already passed returns false at once, since the worker is still waiting for
    // released.
    EXPECT_FALSE(thread.WaitUntil(std::chrono::steady_clock::now()));
    // Each round serves whatever is pending and gives up after 10 ms; the worker cannot end before
    // released is set, so every round returns false.
    while (!served)
        EXPECT_FALSE(thread.WaitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(10)));
    EXPECT_FALSE(thread.Finished());
    released = true;
    EXPECT_TRUE(thread.WaitUntil(std::chrono::steady_clock::now() + std::chrono::seconds(50)));
    EXPECT_TRUE(thread.Finished());
}

TEST(TThread, SynchronizeThrowsTheCallsExceptionAgainInTheWorker)
{
    QString caughtClass;
    QString caughtMessage;
    BodyThread thread([&](BodyThread &self) {
        try {
            self.Synchronize([] { throw ETestError(QStringLiteral("no camera")); });
        } catch (const Exception &e) {
            caughtClass = e.className();
            caughtMessage = e.message();
        }
    });
    thread.Start();
    DeadlockGuard guard(20, "WaitFor serving a throwing call");
    thread.WaitFor();
    EXPECT_EQ(caughtClass, QStringLiteral("ETestError"));
    EXPECT_EQ(caughtMessage, QStringLiteral("no camera"));
    EXPECT_TRUE(thread.FatalException().isEmpty());
}

TEST(TThread, QueuePostsWithoutWaitingAndTheEventLoopRunsTheCall)
{
    std::atomic<int> calls{0};
    std::atomic<bool> ranOnMainThread{false};
    BodyThread thread([&](BodyThread &self) {
        self.Queue([&] {
            ranOnMainThread = TThread::IsMainThread();
            ++calls;
        });
    });
    thread.Start();
    {
        DeadlockGuard guard(20, "a worker that only queues a call");
        waitUntil([&] { return thread.Finished(); });
    }
    // The worker has already ended, yet its queued call has not run: waitUntil serves nothing, and
    // only processEvents runs it.
    EXPECT_EQ(calls, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(ranOnMainThread);
}

// A worker that keeps handing over calls must not hold the main thread in one serving round.
TEST(TThread, CheckSynchronizeServesOnlyTheCallsPendingAtEntry)
{
    std::atomic<bool> firstRunning{false};
    std::atomic<bool> secondQueued{false};
    std::atomic<int> calls{0};
    BodyThread thread([&](BodyThread &self) {
        self.Queue([&] {
            firstRunning = true;
            waitUntil([&] { return secondQueued.load(); });
            ++calls;
        });
        waitUntil([&] { return firstRunning.load(); });
        self.Queue([&] { ++calls; });
        secondQueued = true;
    });
    thread.Start();
    DeadlockGuard guard(20, "serving calls queued one after the other");
    // Repeats until a round has run a call. The first call waits until the second has been queued,
    // so the round that runs it began with only the first pending.
    while (!TThread::CheckSynchronize()) {
    }
    EXPECT_EQ(calls, 1) << "the call queued while the first ran waits for the next round";
    // The second call waited for this round; after it, nothing is left, so the next round returns
    // false.
    EXPECT_TRUE(TThread::CheckSynchronize());
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(TThread::CheckSynchronize());
}

TEST(TThread, CallsFromTheMainThreadRunAtOnce)
{
    int calls = 0;
    // With a null sender on the main thread, both kinds of call run at once, Queue included (calls
    // is 2 without any event loop), and an exception reaches the caller directly.
    TThread::Synchronize(nullptr, [&] { ++calls; });
    EXPECT_EQ(calls, 1);
    TThread::Queue(nullptr, [&] { ++calls; });
    EXPECT_EQ(calls, 2);
    EXPECT_THROW(TThread::Synchronize(nullptr, [] { throw ETestError(QStringLiteral("direct")); }), ETestError);
}

TEST(TThread, JoiningAWorkerBlockedInSynchronizeReturns)
{
    std::atomic<bool> aboutToSynchronize{false};
    std::atomic<int> served{0};
    BodyThread thread([&](BodyThread &self) {
        aboutToSynchronize = true;
        self.Synchronize([&] { ++served; });
    });
    thread.Start();
    waitUntil([&] { return aboutToSynchronize.load(); });
    // Gives the worker time to be inside Synchronize rather than just before it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    DeadlockGuard guard(10, "joining a worker inside Synchronize");
    // Terminate does not drop the pending call: WaitFor still serves it, so served ends at 1.
    thread.Terminate();
    thread.WaitFor();
    EXPECT_EQ(served, 1);
}

TEST(TThread, DestroyingARunningThreadTerminatesAndJoinsIt)
{
    std::atomic<bool> destroyed{false};
    std::atomic<int> rounds{0};
    auto thread = std::make_unique<BodyThread>(
        [&](BodyThread &self) {
            while (!self.Terminated()) {
                self.Synchronize([&] { ++rounds; });
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        },
        &destroyed);
    thread->Start();
    DeadlockGuard guard(10, "destroying a thread that synchronises in a loop");
    // The worker must be in its loop and have had one call served before the reset, so that the
    // destructor meets a running worker that may be blocked in Synchronize.
    while (rounds == 0)
        TThread::CheckSynchronize();
    thread.reset();
    EXPECT_TRUE(destroyed);
}

TEST(TThread, AnExceptionEndingExecuteIsLoggedOrHandedToTheErrorSlot)
{
    const struct
    {
        bool withHandler;
    } cases[] = {{false}, {true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.withHandler ? "with error slot" : "without error slot");
        WarningCapture warnings;
        QString handed;
        // The exception leaves Execute; FatalException keeps its what() text. Without an error
        // slot the text is logged as a warning, and with one it goes only to the slot.
        BodyThread thread([](BodyThread &) { throw std::runtime_error("device lost"); });
        if (c.withHandler)
            thread.OnErrorSet([&](TThread *, const QString &text) { handed = text; });
        thread.Start();
        thread.WaitFor();
        EXPECT_EQ(thread.FatalException(), QStringLiteral("device lost"));
        EXPECT_EQ(handed, c.withHandler ? QStringLiteral("device lost") : QString());
        EXPECT_EQ(warnings.contains(QStringLiteral("device lost")), !c.withHandler);
    }
}

TEST(TThread, OnTerminateRunsOnTheMainThreadAfterExecute)
{
    std::atomic<bool> executed{false};
    bool executedFirst = false;
    bool onMainThread = false;
    TThread *sender = nullptr;
    BodyThread thread([&](BodyThread &) { executed = true; });
    // Checks that OnTerminate runs after Execute, on the main thread, with the thread itself as
    // sender, and that WaitFor serves it.
    thread.OnTerminateSet([&](TThread *from) {
        executedFirst = executed;
        onMainThread = TThread::IsMainThread();
        sender = from;
    });
    thread.Start();
    DeadlockGuard guard(20, "WaitFor serving OnTerminate");
    thread.WaitFor();
    EXPECT_TRUE(executedFirst);
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(sender, &thread);
}

TEST(TThread, CallsQueuedForADestroyedThreadAreDropped)
{
    std::atomic<int> calls{0};
    auto thread = std::make_unique<BodyThread>([&](BodyThread &self) { self.Queue([&] { ++calls; }); });
    thread->Start();
    {
        DeadlockGuard guard(20, "a worker that only queues a call");
        waitUntil([&] { return thread->Finished(); });
    }
    // The worker has finished, but its queued call has not run yet; once the object is gone,
    // processEvents runs nothing for it.
    thread.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
}

TEST(TThread, AThreadCannotWaitForItself)
{
    QString message;
    BodyThread thread([&](BodyThread &self) {
        try {
            // A worker waiting for itself gets an Exception with this message rather than a
            // deadlock.
            self.WaitFor();
        } catch (const Exception &e) {
            message = e.message();
        }
    });
    thread.Start();
    thread.WaitFor();
    EXPECT_EQ(message, QStringLiteral("A thread cannot wait for itself"));
}

TEST(TThread, AnotherWorkerCanWaitForAThread)
{
    std::atomic<bool> firstDone{false};
    std::atomic<bool> sawFirstDone{false};
    BodyThread first([&](BodyThread &) {
        // The sleep makes the second worker really block in WaitFor before first ends.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        firstDone = true;
    });
    BodyThread second([&](BodyThread &) {
        first.WaitFor();
        sawFirstDone = firstDone.load();
    });
    first.Start();
    second.Start();
    DeadlockGuard guard(20, "a worker waiting for a worker");
    second.WaitFor();
    EXPECT_TRUE(sawFirstDone);
}

TEST(TOwnedThreads, FinishedThreadsAreFreed)
{
    TOwnedThreads threads;
    std::atomic<bool> destroyed[3] = {false, false, false};
    for (auto &flag : destroyed)
        threads.Start(std::make_unique<BodyThread>([](BodyThread &) {}, &flag));
    DeadlockGuard guard(20, "reaping finished threads");
    // Finished threads leave the owner without any explicit call: Count falls to 0 and each flag
    // is set while the test only polls.
    waitUntil([&] { return threads.Count() == 0; });
    for (const auto &flag : destroyed)
        EXPECT_TRUE(flag);
}

TEST(TOwnedThreads, DestroyingTheOwnerStopsAndJoinsEveryThread)
{
    std::atomic<bool> destroyed[3] = {false, false, false};
    std::atomic<int> running{0};
    std::atomic<int> synchronized{0};
    {
        DeadlockGuard guard(10, "destroying an owner of running threads");
        // Destroyed at the end of this block, the owner must terminate and join all three threads,
        // serve the one waiting in Synchronize (synchronized ends at 1), and also free the thread
        // started from a worker.
        TOwnedThreads threads;
        // One waits in a loop, one sits in Synchronize, one starts a further thread from its worker.
        threads.Start(std::make_unique<BodyThread>(
            [&](BodyThread &self) {
                ++running;
                while (!self.Terminated())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            },
            &destroyed[0]));
        threads.Start(std::make_unique<BodyThread>(
            [&](BodyThread &self) {
                ++running;
                self.Synchronize([&] { ++synchronized; });
            },
            &destroyed[1]));
        threads.Start(std::make_unique<BodyThread>(
            [&](BodyThread &) {
                ++running;
                // Starts a further thread into the owner from a worker while the owner is alive;
                // destroyed[2] belongs to this inner thread, not to the third one.
                threads.Start(std::make_unique<BodyThread>([](BodyThread &) {}, &destroyed[2]));
            }));
        waitUntil([&] { return running == 3; });
    }
    for (const auto &flag : destroyed)
        EXPECT_TRUE(flag);
    EXPECT_EQ(synchronized, 1);
}

// A thread handed over just before the owner finishes may not have begun yet: it still runs its
// whole Execute, unterminated, with its calls served on the main thread meanwhile.
TEST(TOwnedThreads, FinishAllLetsEveryThreadRunToItsEnd)
{
    constexpr int count = 20;
    std::atomic<bool> destroyed[count] = {};
    std::atomic<int> ran{0};
    std::atomic<int> terminatedSeen{0};
    int served = 0;
    TOwnedThreads threads;
    for (auto &flag : destroyed)
        threads.Start(std::make_unique<BodyThread>(
            [&](BodyThread &self) {
                self.Synchronize([&] { ++served; });
                if (self.Terminated())
                    ++terminatedSeen;
                ++ran;
            },
            &flag));
    {
        DeadlockGuard guard(20, "finishing the threads of an owner");
        // FinishAll lets every Execute run to its end without terminating it (terminatedSeen stays
        // 0), and it serves their Synchronize calls meanwhile (served equals count).
        threads.FinishAll();
    }
    EXPECT_EQ(ran, count);
    EXPECT_EQ(served, count);
    EXPECT_EQ(terminatedSeen, 0);
    for (const auto &flag : destroyed)
        EXPECT_TRUE(flag);
}

// The worker waits for the very call that frees its object: the object goes at once, the worker
// ends without returning to it, and it is joined once that call has returned.
TEST(TThread, FreeingAThreadInsideItsOwnSynchronisedCallNeverHangs)
{
    const struct
    {
        const char *name;
        bool fromOnTerminate;
    } cases[] = {{"inside a call of Execute", false}, {"inside OnTerminate", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> destroyed{false};
        std::atomic<bool> returnedToFreedObject{false};
        std::unique_ptr<BodyThread> thread;
        thread = std::make_unique<BodyThread>(
            [&](BodyThread &self) {
                if (c.fromOnTerminate)
                    return;
                // The main thread destroys the object while its worker waits in this very
                // Synchronize, so the worker must end without running the next line.
                self.Synchronize([&] { thread.reset(); });
                returnedToFreedObject = true;
            },
            &destroyed);
        if (c.fromOnTerminate)
            thread->OnTerminateSet([&](TThread *) { thread.reset(); });
        thread->Start();
        DeadlockGuard guard(10, "freeing a thread inside its own synchronised call");
        // Serves calls until the call (or OnTerminate) has reset the pointer.
        while (thread)
            TThread::CheckSynchronize();
        EXPECT_TRUE(destroyed);
        EXPECT_FALSE(returnedToFreedObject);
    }
}

// A finished thread whose queued call is still running on the main thread stays until that call
// has returned, whether it is reaped from the call itself or from another thread meanwhile.
TEST(TOwnedThreads, AThreadIsNotFreedWhileOneOfItsCallsRuns)
{
    const struct
    {
        const char *name;
        bool reapFromAnotherThread;
    } cases[] = {{"reaped inside the call", false}, {"reaped from another thread", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TOwnedThreads threads;
        std::atomic<bool> destroyed{false};
        // -1 means the queued call has not run yet; the loop below serves until it has.
        int countInsideCall = -1;
        int returnValueSeen = 0;
        threads.Start(std::make_unique<BodyThread>(
            [&](BodyThread &self) {
                self.ReturnValueSet(5);
                self.Queue([&] {
                    if (c.reapFromAnotherThread)
                        std::thread([&] { countInsideCall = threads.Count(); }).join();
                    else
                        countInsideCall = threads.Count();
                    // Valid only because the finished thread is kept while this call runs.
                    returnValueSeen = self.ReturnValue();
                });
            },
            &destroyed));
        DeadlockGuard guard(20, "reaping a thread whose call runs");
        while (countInsideCall < 0)
            TThread::CheckSynchronize();
        // Count is still 1 inside the call, whether it is read on the main thread or on another
        // thread, so the thread is not reaped while its call runs.
        EXPECT_EQ(countInsideCall, 1);
        EXPECT_EQ(returnValueSeen, 5);
        // Once the call has returned, reaping can free the thread.
        waitUntil([&] { return threads.Count() == 0; });
        EXPECT_TRUE(destroyed);
    }
}

// An owner freed inside a synchronised call of one of its threads frees that thread once the call
// has returned; the worker then finds itself terminated.
TEST(TOwnedThreads, AnOwnerFreedInsideACallOfItsThreadFreesTheThreadAfterThatCall)
{
    std::atomic<bool> destroyed{false};
    std::atomic<bool> terminatedAfterCall{false};
    // Starts true, so the check below passes only if the call ran and saw the thread still alive.
    bool destroyedDuringCall = true;
    auto threads = std::make_unique<TOwnedThreads>();
    threads->Start(std::make_unique<BodyThread>(
        [&](BodyThread &self) {
            self.Synchronize([&] {
                // Freeing the owner inside the call must not free this thread until the call
                // returns; the worker then finds itself terminated.
                threads.reset();
                destroyedDuringCall = destroyed;
            });
            terminatedAfterCall = self.Terminated();
        },
        &destroyed));
    DeadlockGuard guard(10, "freeing an owner inside a call of its thread");
    while (threads)
        TThread::CheckSynchronize();
    EXPECT_FALSE(destroyedDuringCall);
    EXPECT_TRUE(destroyed);
    EXPECT_TRUE(terminatedAfterCall);
}

// A thread given up while a call holds it ends once the call returns: the main thread, serving its
// events, joins it, and its system thread is gone.
TEST(TThread, AGivenUpThreadEndsOnceItsCallReturns)
{
    // Shared so that the body's captures stay valid after the object has been given up; the worker
    // blocks in Pass until Open.
    const auto disk = std::make_shared<HeldDisk>();
    const auto taskId = std::make_shared<std::atomic<pid_t>>(0);
    auto thread = std::make_unique<BodyThread>([disk, taskId](BodyThread &) {
        taskId->store(::gettid());
        disk->Pass();
    });
    thread->Start();
    ASSERT_TRUE(EventServing::ServeUntil([&] { return disk->Entered(); }));
    // The worker's task entry under /proc shows whether its system thread still exists; its
    // disappearance below shows that it was joined.
    const QString task = QStringLiteral("/proc/self/task/%1").arg(taskId->load());
    ASSERT_TRUE(QFileInfo::exists(task));
    // Given up while the worker is still blocked in Pass; opening the disk afterwards lets the
    // worker end, and serving events lets the main thread join it.
    TThread::GiveUp(std::move(thread));
    disk->Open();
    EXPECT_TRUE(EventServing::ServeUntil([&] { return !QFileInfo::exists(task); }));
}
