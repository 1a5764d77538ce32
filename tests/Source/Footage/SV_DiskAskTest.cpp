#include "Source/Footage/SV_DiskAsk.h"

#include "Platform/Threads/Thread.h"
#include "tests/support/DeadlockGuard.h"
#include "tests/support/DiskAsks.h"
#include "tests/support/EventServing.h"
#include "tests/support/FootageReads.h"
#include "tests/support/HeldDisk.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include <unistd.h>

// A question the disk holds holds nobody: it is told once as not answering when the bound passes,
// and its answer, on the main thread, still comes when the disk answers.
TEST(TSV_DiskAsk, AHeldQuestionIsToldOnceAsNotAnsweringAndItsAnswerStillComes)
{
    const ScopedDiskAsks seams({}, 0);
    const auto disk = std::make_shared<HeldDisk>();
    TSV_DiskAsk ask;
    int notAnswering = 0;
    bool answered = false;
    bool answeredOnMainThread = false;
    {
        const DeadlockGuard guard(30, "asking a disk that holds the question");
        ask.Ask(QStringLiteral("/media/stick"), [disk] { disk->Pass(); },
                [&] {
                    answered = true;
                    answeredOnMainThread = TThread::IsMainThread();
                },
                [&notAnswering] { ++notAnswering; });
        ASSERT_TRUE(EventServing::ServeUntil([&] { return disk->Entered() && notAnswering > 0; }));
    }
    EXPECT_TRUE(ask.Waiting());
    EXPECT_TRUE(ask.NotAnswering());
    EXPECT_FALSE(answered);

    disk->Open();
    ASSERT_TRUE(EventServing::ServeUntil([&] { return answered; }));
    EXPECT_TRUE(answeredOnMainThread);
    EXPECT_EQ(notAnswering, 1);
    EXPECT_FALSE(ask.Waiting());
    EXPECT_FALSE(ask.NotAnswering());
}

// Only the latest question's answer counts, and none once its asker is gone; the asker goes at once
// while the disk holds its question.
TEST(TSV_DiskAsk, OnlyTheLatestQuestionOfALiveAskerIsAnswered)
{
    FootageReads::Held held;
    const ScopedDiskAsks seams(held.Runner());
    QStringList answers;
    {
        TSV_DiskAsk ask;
        for (const QString &what : {QStringLiteral("first"), QStringLiteral("second")})
            ask.Ask(what, [] {}, [&answers, what] { answers.append(what); });
        EXPECT_EQ(held.AnswerAll(), 2);
        EXPECT_EQ(answers, QStringList{QStringLiteral("second")});
        ask.Ask(QStringLiteral("third"), [] {}, [&answers] { answers.append(QStringLiteral("third")); });
    }
    EXPECT_EQ(held.AnswerAll(), 1);
    EXPECT_EQ(answers, QStringList{QStringLiteral("second")});

    const ScopedDiskAsks worker({});
    const auto disk = std::make_shared<HeldDisk>();
    {
        const DeadlockGuard guard(30, "destroying an asker whose question the disk holds");
        TSV_DiskAsk ask;
        ask.Ask(QStringLiteral("/media/stick"), [disk] { disk->Pass(); }, [&answers] { answers.append(QStringLiteral("held")); });
        ASSERT_TRUE(EventServing::ServeUntil([&] { return disk->Entered(); }));
    }
    disk->Open();
    ASSERT_TRUE(EventServing::ServeUntil([&] { return disk->Left(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, QStringList{QStringLiteral("second")});
}

// A disk that let a question pass its bound holds it on one thread, however often it is asked: each
// question asked of it meanwhile is told at once that the disk does not answer and starts no thread,
// while another disk is asked as ever. Once the disk answers, its thread ends, the questions dropped
// meanwhile never run, and the disk is asked as before.
TEST(TSV_DiskAsk, ADiskThatDoesNotAnswerHoldsOneThreadHoweverOftenItIsAsked)
{
    const ScopedDiskAsks seams({}, 0);
    const QString stick = QStringLiteral("/media/stick");
    const auto disk = std::make_shared<HeldDisk>();
    const auto ran = std::make_shared<std::atomic<int>>(0);
    const auto taskId = std::make_shared<std::atomic<pid_t>>(0);
    const TSV_DiskAsk::TWork held = [disk, ran, taskId] {
        ++*ran;
        taskId->store(::gettid());
        disk->Pass();
    };
    TSV_DiskAsk first;
    bool firstAnswered = false;
    first.Ask(stick, held, [&firstAnswered] { firstAnswered = true; });
    {
        const DeadlockGuard guard(30, "asking a disk that holds a question");
        ASSERT_TRUE(EventServing::ServeUntil([&] { return disk->Entered() && first.NotAnswering(); }));
    }
    const QString task = QStringLiteral("/proc/self/task/%1").arg(taskId->load());
    for (int click = 0; click < 10; ++click) {
        TSV_DiskAsk ask;
        int told = 0;
        ask.Ask(stick, held, [] {}, [&told] { ++told; });
        EXPECT_TRUE(ask.NotAnswering()) << click;
        EXPECT_EQ(told, 1) << click;
    }
    TSV_DiskAsk other;
    bool otherAnswered = false;
    other.Ask(QStringLiteral("/proc/self"), [] {}, [&otherAnswered] { otherAnswered = true; });
    EXPECT_FALSE(other.NotAnswering());
    EXPECT_TRUE(EventServing::ServeUntil([&] { return otherAnswered; }));

    disk->Open();
    EXPECT_TRUE(EventServing::ServeUntil([&] { return firstAnswered && !QFileInfo::exists(task); }));
    EXPECT_EQ(ran->load(), 1);
    TSV_DiskAsk again;
    bool againAnswered = false;
    again.Ask(stick, [ran] { ++*ran; }, [&againAnswered] { againAnswered = true; });
    EXPECT_FALSE(again.NotAnswering());
    EXPECT_TRUE(EventServing::ServeUntil([&] { return againAnswered; }));
    EXPECT_EQ(ran->load(), 2);
}

// A question asked while the disk is busy with another, within its bound, waits behind it: its work
// starts only once the disk has answered the first. Another disk is asked meanwhile as ever.
TEST(TSV_DiskAsk, AQuestionToABusyDiskWaitsBehindTheQuestionUnderWay)
{
    const ScopedDiskAsks seams({}, 600000);
    const QString stick = QStringLiteral("/media/stick");
    const auto disk = std::make_shared<HeldDisk>();
    TSV_DiskAsk first;
    TSV_DiskAsk behind;
    QStringList answers;
    first.Ask(stick, [disk] { disk->Pass(); }, [&answers] { answers.append(QStringLiteral("first")); });
    ASSERT_TRUE(EventServing::ServeUntil([&] { return disk->Entered(); }));
    const auto behindRanAfterFirst = std::make_shared<std::atomic<int>>(-1);
    behind.Ask(stick, [disk, behindRanAfterFirst] { *behindRanAfterFirst = disk->Left() ? 1 : 0; },
               [&answers] { answers.append(QStringLiteral("behind")); });
    EXPECT_FALSE(behind.NotAnswering());
    // Another disk answers meanwhile: a question asked after the one behind has gone through.
    TSV_DiskAsk other;
    other.Ask(QStringLiteral("/proc/self"), [] {}, [&answers] { answers.append(QStringLiteral("other")); });
    ASSERT_TRUE(EventServing::ServeUntil([&] { return answers.contains(QStringLiteral("other")); }));
    disk->Open();
    ASSERT_TRUE(EventServing::ServeUntil([&] { return answers.size() == 3; }));
    EXPECT_EQ(answers, QStringList({QStringLiteral("other"), QStringLiteral("first"), QStringLiteral("behind")}));
    EXPECT_EQ(behindRanAfterFirst->load(), 1);
}
