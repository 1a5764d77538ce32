#include "xuLib/Common/LogWriter.h"

#include "xuLib/Common/LoggerExt.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr auto Generous = std::chrono::seconds(60);

// A disk the test holds: a write of the line "hold" sleeps until Release, as a write to a disk whose
// daemon stopped does. Records every line written with the file it went to, and the writing thread.
struct HeldDiskWrites
{
    struct Shared
    {
        std::mutex lock;
        std::condition_variable changed;
        QStringList written;
        bool holding = false;
        bool released = false;
        bool returned = false;
        std::thread::id lastWriter;
    };
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();

    TLogWriter::TWrite Write() const
    {
        return [s = shared](const QString &fileName, const QString &line, int, int) {
            std::unique_lock hold(s->lock);
            if (line == QLatin1String("hold")) {
                s->holding = true;
                s->changed.notify_all();
                s->changed.wait(hold, [&] { return s->released; });
                s->returned = true;
            }
            s->written << fileName + u':' + line;
            s->lastWriter = std::this_thread::get_id();
            s->changed.notify_all();
        };
    }
    bool HoldingWait() const
    {
        std::unique_lock hold(shared->lock);
        return shared->changed.wait_for(hold, Generous, [&] { return shared->holding; });
    }
    void Release() const
    {
        const std::lock_guard hold(shared->lock);
        shared->released = true;
        shared->changed.notify_all();
    }
    bool ReturnedWait() const
    {
        std::unique_lock hold(shared->lock);
        return shared->changed.wait_for(hold, Generous, [&] { return shared->returned; });
    }
    QStringList Written() const
    {
        const std::lock_guard hold(shared->lock);
        return shared->written;
    }
    std::thread::id LastWriter() const
    {
        const std::lock_guard hold(shared->lock);
        return shared->lastWriter;
    }
};

QString NotKept(qint64 lines)
{
    return QStringLiteral("not kept: %1").arg(lines);
}

QStringList Numbered(const QString &fileName, int first, int last)
{
    QStringList lines;
    for (int i = first; i <= last; ++i)
        lines << fileName + u':' + QString::number(i);
    return lines;
}

} // namespace

// Lines of several threads reach their files whole, each thread's in the order it posted them, and
// lines of one thread to two files in the order posted across both.
TEST(TLogWriter, KeepsTheOrderOfTheLinesPosted)
{
    const QString folder = TestEnvironment::newFolder(QStringLiteral("logs"));
    const QString first = folder + QStringLiteral("/First.log");
    const QString second = folder + QStringLiteral("/Second.log");
    TLogWriter writer(&NotKept);
    writer.Open();
    constexpr int perThread = 300;
    std::vector<std::thread> posters;
    for (int t = 0; t < 3; ++t) {
        posters.emplace_back([&writer, &first, t] {
            for (int i = 0; i < perThread; ++i)
                writer.Post(first, QStringLiteral("%1-%2").arg(t).arg(i), 0, 0);
        });
    }
    for (std::thread &poster : posters)
        poster.join();
    HeldDiskWrites writes;
    TLogWriter recorded(&NotKept, TLogWriter::LinesWaitingMax, writes.Write());
    recorded.Open();
    for (int i = 0; i < 100; ++i)
        recorded.Post(i % 3 == 0 ? second : first, QString::number(i), 0, 0);
    ASSERT_TRUE(writer.Wait(Generous));
    ASSERT_TRUE(recorded.Wait(Generous));

    const QStringList lines = QString::fromUtf8(FileRead(first)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3 * perThread);
    int next[3] = {0, 0, 0};
    for (const QString &line : lines) {
        const int t = line.section(u'-', 0, 0).toInt();
        ASSERT_TRUE(t >= 0 && t < 3) << line.toStdString();
        EXPECT_EQ(line.section(u'-', 1).toInt(), next[t]++) << line.toStdString();
    }
    QStringList expected;
    for (int i = 0; i < 100; ++i)
        expected << (i % 3 == 0 ? second : first) + u':' + QString::number(i);
    EXPECT_EQ(writes.Written(), expected);
}

// While a write is held, posting never waits: linesWaitingMax lines are kept (the held one
// included) and the rest are counted per file. Once the disk answers, the lines kept are written in
// order, then, the writer having caught up, one count line per file, then what comes after.
TEST(TLogWriter, CountsTheLinesBeyondTheBoundAndLogsTheCountWhenTheDiskAnswers)
{
    HeldDiskWrites writes;
    TLogWriter writer(&NotKept, 4, writes.Write());
    writer.Open();
    writer.Post(QStringLiteral("a"), QStringLiteral("hold"), 0, 0);
    ASSERT_TRUE(writes.HoldingWait());
    for (int i = 1; i <= 3; ++i)
        writer.Post(QStringLiteral("a"), QString::number(i), 0, 0);
    // Not kept: four of file a, two of file b.
    for (int i = 4; i <= 7; ++i)
        writer.Post(QStringLiteral("a"), QString::number(i), 0, 0);
    writer.Post(QStringLiteral("b"), QStringLiteral("x"), 0, 0);
    writer.Post(QStringLiteral("b"), QStringLiteral("y"), 0, 0);
    EXPECT_EQ(writes.Written(), QStringList());

    writes.Release();
    ASSERT_TRUE(writer.Wait(Generous));
    writer.Post(QStringLiteral("a"), QStringLiteral("8"), 0, 0);
    ASSERT_TRUE(writer.Wait(Generous));
    const QStringList written = writes.Written();
    ASSERT_EQ(written.size(), 7) << written.join(u'\n').toStdString();
    EXPECT_EQ(written.mid(0, 4), QStringList({"a:hold"}) + Numbered(QStringLiteral("a"), 1, 3));
    // The two count lines, in either order of their files.
    QStringList counts = written.mid(4, 2);
    counts.sort();
    EXPECT_EQ(counts, QStringList({"a:not kept: 4", "b:not kept: 2"}));
    EXPECT_EQ(written.last(), QStringLiteral("a:8"));
    EXPECT_EQ(writer.Close(TLogWriter::CloseDefaultMs), 0);
}

// A close writes what waits when the disk answers; when a write is held it returns by its bound with
// what was not written counted (the write under way, the lines waiting, those not kept), and the
// given-up worker writes nothing more once its write returns. After the close, lines are written by
// the thread that posts them.
TEST(TLogWriter, CloseWritesWhatWaitsOrCountsItByItsBound)
{
    {
        HeldDiskWrites writes;
        TLogWriter writer(&NotKept, 1000, writes.Write());
        writer.Open();
        for (int i = 1; i <= 500; ++i)
            writer.Post(QStringLiteral("a"), QString::number(i), 0, 0);
        EXPECT_EQ(writer.Close(int(std::chrono::milliseconds(Generous).count())), 0);
        EXPECT_EQ(writes.Written(), Numbered(QStringLiteral("a"), 1, 500));
        EXPECT_FALSE(writer.IsOpen());
    }
    HeldDiskWrites writes;
    TLogWriter writer(&NotKept, 3, writes.Write());
    writer.Open();
    writer.Post(QStringLiteral("a"), QStringLiteral("hold"), 0, 0);
    ASSERT_TRUE(writes.HoldingWait());
    for (int i = 1; i <= 5; ++i)
        writer.Post(QStringLiteral("a"), QString::number(i), 0, 0);
    // The held write, two waiting and three not kept.
    EXPECT_EQ(writer.Close(0), 6);
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_FALSE(writer.Held(0));

    writer.Post(QStringLiteral("a"), QStringLiteral("after"), 0, 0);
    EXPECT_EQ(writes.Written(), QStringList({"a:after"}));
    EXPECT_EQ(writes.LastWriter(), std::this_thread::get_id());
    writes.Release();
    ASSERT_TRUE(writes.ReturnedWait());
    EXPECT_EQ(writes.Written(), QStringList({"a:after", "a:hold"}));
}

// Held tells a write under way for the bound or longer, by the writer's clock.
TEST(TLogWriter, HeldTellsAWriteUnderWayForTheBound)
{
    auto now = std::make_shared<std::atomic<qint64>>(1000);
    HeldDiskWrites writes;
    TLogWriter writer(&NotKept, 10, writes.Write(), [now] { return now->load(); });
    EXPECT_FALSE(writer.Held(0));
    writer.Open();
    writer.Post(QStringLiteral("a"), QStringLiteral("hold"), 0, 0);
    ASSERT_TRUE(writes.HoldingWait());
    EXPECT_TRUE(writer.Held(0));
    EXPECT_FALSE(writer.Held(10000));
    now->store(11000);
    EXPECT_TRUE(writer.Held(10000));
    writes.Release();
    EXPECT_TRUE(EventWait::Until([&] { return !writer.Held(0); }, 60000));
}

// A file logger given a writer hands it each finished line; the file gets them once written.
TEST(TLogWriter, AFileLoggerPostsItsLinesToTheWriter)
{
    const QString file = TestEnvironment::newFolder(QStringLiteral("logs")) + QStringLiteral("/Program.log");
    HeldDiskWrites writes;
    TLogWriter writer(&NotKept, 10, writes.Write());
    writer.Open();
    TLoggerFile logger(file, true, LoggerClockSystem(), &writer);
    logger.Log(QStringLiteral("first"), lmtWarning);
    logger.Log(QStringLiteral("second"));
    ASSERT_TRUE(writer.Wait(Generous));
    const QStringList written = writes.Written();
    ASSERT_EQ(written.size(), 2);
    EXPECT_TRUE(written[0].startsWith(file + u':') && written[0].endsWith(QLatin1String("): WN: first")))
        << written[0].toStdString();
    EXPECT_TRUE(written[1].endsWith(QLatin1String("): second"))) << written[1].toStdString();
}
