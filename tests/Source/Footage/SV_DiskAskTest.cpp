#include "Source/Footage/SV_DiskAsk.h"

#include "Platform/Threads/Thread.h"
#include "tests/support/DeadlockGuard.h"
#include "tests/support/DiskAsks.h"
#include "tests/support/EventServing.h"
#include "tests/support/FootageReads.h"
#include "tests/support/HeldDisk.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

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
