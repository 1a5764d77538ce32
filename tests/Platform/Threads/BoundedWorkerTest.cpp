#include "Platform/Threads/BoundedWorker.h"

#include "Platform/Threads/Thread.h"
#include "tests/support/DeadlockGuard.h"
#include "tests/support/EventServing.h"
#include "tests/support/HeldDisk.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include <pthread.h>

namespace {

// Runs what the main thread was handed so far.
void MainThreadCallsServe()
{
    QCoreApplication::processEvents();
    TThread::CheckSynchronize();
}

} // namespace

// A held call holds nobody: posting, asking and answering go on, the call counts as not answering
// once it is older than the caller's bound, and its answer is used once it comes.
TEST(TBoundedWorker, AHeldCallHoldsNobodyAndIsLateOnlyPastTheBound)
{
    std::atomic<qint64> now{1000};
    TBoundedWorker worker([&now] { return now.load(); });
    const auto disk = std::make_shared<HeldDisk>();
    bool answered = false;
    bool answeredOnMainThread = false;
    std::atomic<int> secondRan{0};
    {
        const DeadlockGuard guard(30, "posting to a worker whose call is held");
        worker.Post(QStringLiteral("/media/stick"), [disk] { disk->Pass(); }, [&] {
            answered = true;
            answeredOnMainThread = TThread::IsMainThread();
        });
        worker.Post(QStringLiteral("/media/stick/second"), [&secondRan] { ++secondRan; });
        ASSERT_TRUE(EventServing::ServeUntil([&] { return disk->Entered(); }));
        const TBoundedWorker::TBusy busy = worker.BusyGet();
        EXPECT_TRUE(busy.Busy());
        EXPECT_EQ(busy.what, QStringLiteral("/media/stick"));
        EXPECT_EQ(busy.sinceMs, 1000);
        const struct
        {
            qint64 now;
            bool held;
        } ages[] = {{1000, false}, {5999, false}, {6000, true}, {60000, true}};
        for (const auto &age : ages) {
            now = age.now;
            EXPECT_EQ(worker.Held(5000), age.held) << age.now;
        }
    }
    EXPECT_FALSE(answered);
    EXPECT_EQ(secondRan.load(), 0);

    disk->Open();
    ASSERT_TRUE(EventServing::ServeUntil([&] { return answered && secondRan.load() == 1; }));
    EXPECT_TRUE(answeredOnMainThread);
    EXPECT_TRUE(EventServing::ServeUntil([&] { return !worker.BusyGet().Busy(); }));
    EXPECT_FALSE(worker.Held(0));
}

// The owner of a worker whose call is held goes at once, and so does one that abandons it: the held
// call finishes later on its own, its answer and the calls behind it are dropped, and a new call
// runs on a new worker meanwhile.
TEST(TBoundedWorker, AHeldCallIsGivenUpByItsOwnerWithoutWaiting)
{
    for (const bool abandon : {false, true}) {
        SCOPED_TRACE(abandon ? "abandoned" : "destroyed");
        const auto disk = std::make_shared<HeldDisk>();
        const auto answered = std::make_shared<std::atomic<int>>(0);
        const auto behindRan = std::make_shared<std::atomic<int>>(0);
        bool freshAnswered = false;
        {
            TBoundedWorker worker;
            worker.Post(QStringLiteral("held"), [disk] { disk->Pass(); }, [answered] { ++*answered; });
            worker.Post(QStringLiteral("behind"), [behindRan] { ++*behindRan; }, [answered] { ++*answered; });
            ASSERT_TRUE(EventServing::ServeUntil([&] { return disk->Entered(); }));
            const DeadlockGuard guard(30, "giving up a worker whose call is held");
            if (abandon) {
                worker.Abandon();
                EXPECT_FALSE(worker.BusyGet().Busy());
                worker.Post(QStringLiteral("fresh"), [] {}, [&freshAnswered] { freshAnswered = true; });
                EXPECT_TRUE(EventServing::ServeUntil([&] { return freshAnswered; }));
            }
        }
        disk->Open();
        // The given-up call returns and its thread ends; nothing of it reaches the main thread.
        ASSERT_TRUE(EventServing::ServeUntil([&] { return disk->Left(); }));
        MainThreadCallsServe();
        EXPECT_EQ(answered->load(), 0);
        EXPECT_EQ(behindRan->load(), 0);
    }
}

// Abandoning an idle worker changes nothing; an answer queued when its owner goes never runs.
TEST(TBoundedWorker, AnIdleWorkerIsKeptByAbandonAndItsLastAnswerDroppedWithIt)
{
    TBoundedWorker worker;
    int answers = 0;
    worker.Post(QStringLiteral("first"), [] {}, [&answers] { ++answers; });
    ASSERT_TRUE(EventServing::ServeUntil([&] { return answers == 1; }));
    worker.Abandon();
    worker.Post(QStringLiteral("second"), [] {}, [&answers] { ++answers; });
    ASSERT_TRUE(EventServing::ServeUntil([&] { return answers == 2; }));

    bool late = false;
    std::atomic<bool> ran{false};
    {
        TBoundedWorker going;
        going.Post(QStringLiteral("last"), [&ran] { ran = true; }, [&late] { late = true; });
        while (!ran.load())
            std::this_thread::yield();
    }
    MainThreadCallsServe();
    EXPECT_FALSE(late);
}

// A worker's thread carries the worker's name (cut to what the system keeps), never the name of
// the thread that posted its first call.
TEST(TBoundedWorker, ItsThreadIsNamedAfterTheWorkerNotAfterItsPoster)
{
    const struct
    {
        const char *name;
        const char *shown;
    } cases[] = {
        {nullptr, "bounded worker"},
        {"motion log", "motion log"},
        {"a name longer than the system keeps", "a name longer t"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        auto worker = c.name ? std::make_unique<TBoundedWorker>(QByteArray(c.name)) : std::make_unique<TBoundedWorker>();
        QByteArray shown;
        std::atomic<bool> ran{false};
        std::thread poster([&] {
            pthread_setname_np(pthread_self(), "poster");
            worker->Post(QStringLiteral("name"), [&] {
                QFile comm(QStringLiteral("/proc/thread-self/comm"));
                if (comm.open(QIODevice::ReadOnly))
                    shown = comm.readAll().trimmed();
                ran = true;
            });
        });
        poster.join();
        ASSERT_TRUE(EventServing::ServeUntil([&] { return ran.load(); }));
        EXPECT_EQ(shown, QByteArray(c.shown));
    }
}
