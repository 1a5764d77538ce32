/*
 * Runs TSV_MotionDataReceiver against loopback HTTP servers that serve a camera's motion data
 * path. The tests cover status texts, digest login, retries after busy answers, reconnects,
 * back-off timing, the logging of skipped records, stopping a stalled read and giving up on an
 * unreachable host. The fixture's Start builds a receiver with a 50 to 200 ms back-off and an
 * optional clock, hooks OnLevel and OnEnded, and starts it. Levels arrive on the receiver's own
 * thread, so they pass through a mutex. Tests then poll with EventWait and read the receiver's log
 * through MotionReceiverLog to check its steps and their order.
 */
#include "Source/Engine/SV_MotionDataReceiver.h"

#include "tests/Source/Engine/NetworkCameraPeers.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestEnvironment.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

using namespace NetworkCameraPeers;
using Server = LoopbackHttpServer;

namespace {

// The status text for 401, which appears in the log lines of a refused login.
const QString Refused = QStringLiteral("The request requires user authentication or the authorization has been refused");

// A receiver of the loopback camera that collects its levels, with short waits between connections.
class MotionDataReceiverTest : public ::testing::Test
{
protected:
    // Each test logs into its own new folder, so MotionReceiverLog sees only that test's lines.
    void SetUp() override { LogProgramFileSet(TestEnvironment::newFolder(QStringLiteral("program")) + QStringLiteral("/Kivo")); }

    TSV_MotionDataReceiver &Start(const QString &userName = QString(), const QString &password = QString(),
                                  quint16 port = 0,
                                  TSV_MotionDataReceiver::TClock clock = TSV_MotionDataReceiver::SystemClock())
    {
        // A port of 0 means the fixture's own server. The back-off starts at 50 ms and is capped
        // at 200 ms, which the timing test relies on.
        receiver = std::make_unique<TSV_MotionDataReceiver>(QStringLiteral("127.0.0.1"), port ? port : server.port(),
                                                            userName, password, TSV_MotionDataBackOff{50, 200},
                                                            std::move(clock));
        // OnLevel runs on the receiver's thread, so the shared list is appended to under the lock.
        receiver->OnLevel = [this](std::uint8_t level) {
            std::lock_guard guard(lock);
            levels.append(level);
        };
        // OnEnded is expected only when the receiver ends by itself; the tests that stop or free
        // it expect ended to stay false.
        receiver->OnEnded = [this](TSV_MotionDataReceiver &) { ended = true; };
        receiver->Start();
        return *receiver;
    }

    QList<int> Levels()
    {
        std::lock_guard guard(lock);
        return levels;
    }

    bool WaitForLevels(int count)
    {
        return EventWait::Until([&] { return Levels().size() >= count; });
    }

    bool WaitForEnd()
    {
        return EventWait::Until([&] { return receiver->Finished(); });
    }

    Server server;
    std::unique_ptr<TSV_MotionDataReceiver> receiver;
    // Guards levels between the receiver's thread and the test's thread.
    std::mutex lock;
    QList<int> levels;
    // Written from the receiver's thread and read by the test, hence atomic.
    std::atomic<bool> ended = false;
};

// Answers the listed statuses in turn, then motion data.
Server::Handler StatusesThenMotionData(const QList<int> &statuses, std::atomic<int> &tries)
{
    // The handler copies the statuses and counts each request in tries, which the test owns.
    // Requests past the list get motion records 12 and 34.
    const Server::Handler data = MotionData({12, 34});
    return [statuses, &tries, data](Server::Exchange &exchange) {
        const int index = tries++;
        if (index < statuses.size())
            Server::reply({statuses.at(index), "busy"})(exchange);
        else
            data(exchange);
    };
}

} // namespace

TEST(TSV_MotionDataReceiverStatus, TextsFollowTheStatusTable)
{
    struct Case { int status; const char *text; };
    const Case cases[] = {
        {204, "Motion window is not defined"},
        {400, "The request had bad syntax or was inherently impossible to be satisfied"},
        {401, "The request requires user authentication or the authorization has been refused"},
        {404, "The server has not found anything matching the request"},
        {409, "The request could not be completed due to a conflict with the current state of the resource"},
        {500, "The server encountered an unexpected condition that prevented it from fulfilling the request"},
        {503, "Service Unavailable"},
        {302, "Can not connect to IP Camera"},
        {502, "Can not connect to IP Camera"},
    };
    // Statuses missing from the table, such as 302 and 502, fall back to the can-not-connect text.
    for (const Case &c : cases)
        EXPECT_EQ(TSV_MotionDataReceiver::StatusTextGet(c.status), QString::fromLatin1(c.text)) << c.status;
}

TEST_F(MotionDataReceiverTest, RefusedLoginEndsItWithTheStepsLoggedInOrder)
{
    // The server wants a digest login but the receiver has no credentials, so the 401 ends it.
    server.route("/axis-cgi/motion/motiondata.cgi", Server::digestAuth("root", "s3cret", MotionData({12})));
    Start();
    ASSERT_TRUE(WaitForEnd());
    EXPECT_TRUE(ended);
    EXPECT_TRUE(Levels().isEmpty());
    // The expected order: connecting, connected, showing the error, logging it, closing the
    // message, freeing, and finishing.
    EXPECT_EQ(MotionReceiverLog(), (QStringList{"Connecting...", "Connected", "Showing error message to user: " + Refused,
                                                "Motion data receiver error: " + Refused, "Message closed",
                                                "Self.Free called", "Execute finished"}));
}

TEST_F(MotionDataReceiverTest, DigestLoginIsSentAsCredentialsOnly)
{
    server.route("/axis-cgi/motion/motiondata.cgi", Server::digestAuth("root", "s3cret", MotionData({12, 34, 56}, true)));
    Start(QStringLiteral("root"), QStringLiteral("s3cret"));
    ASSERT_TRUE(WaitForLevels(2));
    // A stop on purpose must end the receiver without firing OnEnded.
    receiver->Stop();
    ASSERT_TRUE(WaitForEnd());
    EXPECT_FALSE(ended);
    EXPECT_EQ(Levels().mid(0, 2), (QList<int>{12, 34}));
    const QList<Server::Request> requests = server.requests();
    // Two requests: the second one carries the Digest header that answers the server's challenge,
    // and neither has a query string.
    ASSERT_EQ(requests.size(), 2);
    for (const Server::Request &request : requests) {
        EXPECT_EQ(request.path, "/axis-cgi/motion/motiondata.cgi");
        EXPECT_TRUE(request.query.isEmpty());
    }
    EXPECT_TRUE(requests.at(1).header("Authorization").startsWith("Digest "));
    // The password never reaches the receiver's log.
    EXPECT_FALSE(MotionReceiverLog().join(u'\n').contains(QStringLiteral("s3cret")));
}

TEST_F(MotionDataReceiverTest, BusyCameraGetsThreeTriesInAll)
{
    struct Case { QList<int> statuses; int requests; QString error; };
    // A busy answer (503 or 409) is retried, with three tries in all. Two 503s followed by data
    // succeed on the third request, three 503s give up with the 503 text, and a 404 gives up at
    // once.
    const Case cases[] = {
        {{503, 503}, 3, QString()},
        {{409}, 2, QString()},
        {{503, 503, 503}, 3, QStringLiteral("Service Unavailable")},
        {{404}, 1, QStringLiteral("The server has not found anything matching the request")},
    };
    for (const Case &c : cases) {
        std::atomic<int> tries = 0;
        server.route("/axis-cgi/motion/motiondata.cgi", StatusesThenMotionData(c.statuses, tries));
        levels.clear();
        Start();
        if (c.error.isEmpty()) {
            ASSERT_TRUE(WaitForLevels(2)) << c.requests;
            EXPECT_EQ(Levels().mid(0, 2), (QList<int>{12, 34}));
            // The stream's end brings further requests.
            EXPECT_GE(tries.load(), c.requests);
        } else {
            ASSERT_TRUE(WaitForEnd()) << c.requests;
            EXPECT_TRUE(MotionReceiverLog().contains("Showing error message to user: " + c.error)) << c.requests;
            EXPECT_TRUE(Levels().isEmpty());
            EXPECT_EQ(tries.load(), c.requests);
        }
        // The receiver is freed before the loop ends, because its handler holds tries by reference
        // and tries goes out of scope then.
        receiver.reset();
    }
}

TEST_F(MotionDataReceiverTest, ReconnectsWhenTheStreamEndsOrBreaks)
{
    // Three records, with the last five bytes never sent, so the connection closes in the middle
    // of a record.
    Server::Reply cut(200, MotionRecord(21) + MotionRecord(22) + MotionRecord(23));
    cut.closeAfter = cut.body.size() - 5;
    struct Case { const char *what; Server::Handler handler; QString logged; QList<int> levels; };
    const Case cases[] = {
        {"clean end", MotionData({21, 22}), QStringLiteral("No motion data retrieved"), {21, 22, 21, 22}},
        // The read that the cut breaks loses what it had: the first 48 bytes hold one record.
        {"cut body", Server::reply(cut), QStringLiteral("Motion data read failed: Error retrieving HTTP response. "),
         {21, 21, 21, 21}},
    };
    for (const Case &c : cases) {
        // A new log folder per case keeps the two cases' lines apart, so the search below finds
        // this case's failure.
        LogProgramFileSet(TestEnvironment::newFolder(QStringLiteral("program")) + QStringLiteral("/Kivo"));
        Server peer;
        peer.route("/axis-cgi/motion/motiondata.cgi", c.handler);
        levels.clear();
        Start(QString(), QString(), peer.port());
        ASSERT_TRUE(peer.waitForRequests(3)) << c.what;
        ASSERT_TRUE(WaitForLevels(4)) << c.what;
        receiver.reset();
        EXPECT_EQ(Levels().mid(0, 4), c.levels) << c.what;
        const QStringList log = MotionReceiverLog();
        const auto failure = std::find_if(log.cbegin(), log.cend(), [&c](const QString &line) { return line.startsWith(c.logged); });
        ASSERT_NE(failure, log.cend()) << c.what;
        // The line after the failure is a new connect, which shows the receiver reconnects instead
        // of ending.
        EXPECT_EQ(*(failure + 1), QStringLiteral("Connecting...")) << c.what;
        EXPECT_FALSE(ended) << c.what;
    }
}

TEST_F(MotionDataReceiverTest, CameraThatDropsAtOnceIsAskedLessAndLessOften)
{
    // Shared with the handler: the receiver may connect again until the fixture frees it.
    struct Times
    {
        std::mutex lock;
        QList<qint64> list;
        QElapsedTimer clock;
    };
    // A shared pointer keeps the times alive for the handler, even for a request that comes in
    // after the test's checks.
    const auto times = std::make_shared<Times>();
    times->clock.start();
    server.route("/axis-cgi/motion/motiondata.cgi", [times](Server::Exchange &exchange) {
        {
            std::lock_guard guard(times->lock);
            times->list.append(times->clock.elapsed());
        }
        // An empty motion data answer, so every stream ends at once and the receiver has to
        // reconnect each time.
        MotionData({})(exchange);
    });
    Start();
    ASSERT_TRUE(server.waitForRequests(5));
    // The server counts a request before its handler runs: wait for the fifth time as well.
    ASSERT_TRUE(EventWait::Until([&] {
        std::lock_guard guard(times->lock);
        return times->list.size() >= 5;
    }));
    receiver.reset();
    std::lock_guard guard(times->lock);
    // Waits of 50, 100, 200 and then 200 ms (the cap).
    const qint64 least[] = {50, 100, 200, 200};
    // Only lower bounds are checked, since connecting and thread scheduling add to each gap.
    for (int i = 0; i < 4; ++i)
        EXPECT_GE(times->list.at(i + 1) - times->list.at(i), least[i]) << i;
}

TEST_F(MotionDataReceiverTest, LevelOutOfRangeIsSkippedAndLogged)
{
    server.route("/axis-cgi/motion/motiondata.cgi", MotionData({300, 5, 255}));
    Start();
    ASSERT_TRUE(WaitForLevels(2));
    receiver.reset();
    EXPECT_EQ(Levels().mid(0, 2), (QList<int>{5, 255}));
    EXPECT_TRUE(MotionReceiverLog().contains(QStringLiteral("Motion level out of range skipped: 300")));
}

// A camera that sends nothing but bad records: one line for the first, then a count once a minute
// of the receiver's clock and once at the end.
TEST_F(MotionDataReceiverTest, SkippedRecordsAreCountedInALineAMinute)
{
    // Each block holds 100 out-of-range records, each followed by a good one, so levels keep
    // coming while skips pile up.
    const QByteArray block = (MotionRecord(999) + MotionRecord(5)).repeated(100);
    server.route("/axis-cgi/motion/motiondata.cgi", [block](Server::Exchange &exchange) {
        exchange.close();
        if (!exchange.writeHead(200, {{"Content-Type", "text/plain"}, {"Connection", "close"}}))
            return;
        // Keeps writing blocks until the write fails, which ends the stream.
        while (exchange.writeRaw(block)) {
        }
    });
    // The receiver's clock stands at 0 until the test moves it, so the test decides when a minute
    // has passed.
    const auto clock = std::make_shared<std::atomic<qint64>>(0);
    Start(QString(), QString(), 0, [clock] { return clock->load(); });
    const auto skippedLines = [] {
        const QStringList log = MotionReceiverLog();
        return QStringList(log.filter(QStringLiteral("skipped")));
    };
    ASSERT_TRUE(WaitForLevels(2000));
    // While the clock stands still, only the first skip gets a line of its own.
    EXPECT_EQ(skippedLines(), QStringList({QStringLiteral("Motion level out of range skipped: 999")}));

    // Moving the clock on by a full interval lets the count line come out on a later skip.
    clock->store(TSV_MotionDataReceiver::SkippedLogIntervalMs);
    const int seen = Levels().size();
    ASSERT_TRUE(WaitForLevels(seen + 2000));
    QStringList lines = skippedLines();
    ASSERT_EQ(lines.size(), 2);
    // The count is the first word of the line, and the rest of the line is fixed text.
    const qint64 counted = lines.at(1).section(u' ', 0, 0).toLongLong();
    EXPECT_GE(counted, 1999) << "every bad record before the first level of the wait, but the one logged";
    EXPECT_EQ(lines.at(1).section(u' ', 1),
              QStringLiteral("more motion data records skipped (level out of range or record too long)"));

    // Freeing the receiver logs the skips counted since the last count line.
    receiver.reset();
    lines = skippedLines();
    ASSERT_EQ(lines.size(), 3) << "the rest is counted at the end";
    EXPECT_TRUE(LogWritesWait(60000));
    // The log stays under 1000 characters despite thousands of skipped records.
    EXPECT_LT(LogFilesText(LogFolderGet(), TSV_MotionDataReceiver::LogName).size(), 1000);
}

TEST_F(MotionDataReceiverTest, StopEndsItWithinASecondFromAStalledCamera)
{
    // A 200 answer whose head is held back for 60 s, so the receiver waits before it has any
    // response.
    Server::Reply noHead(200, "");
    noHead.delayMs = 60000;
    struct Case { const char *what; Server::Handler handler; };
    const Case cases[] = {
        {"stalled in the body", MotionData({7, 8}, true)},
        {"stalled before the answer", Server::reply(noHead)},
    };
    for (const Case &c : cases) {
        Server peer;
        peer.route("/axis-cgi/motion/motiondata.cgi", c.handler);
        Start(QString(), QString(), peer.port());
        ASSERT_TRUE(peer.waitForRequests(1)) << c.what;
        // Gives the receiver time to get into its read before the stop.
        EventWait::For(200);
        QElapsedTimer timer;
        timer.start();
        receiver->Stop();
        receiver->WaitFor();
        // Stop and WaitFor together must take under a second, even though the peer never sends
        // anything more.
        EXPECT_LT(timer.elapsed(), 1000) << c.what;
        EXPECT_EQ(MotionReceiverLog().last(), QStringLiteral("Execute finished")) << c.what;
        // A stop is not an error, so nothing is shown to the user.
        EXPECT_FALSE(MotionReceiverLog().join(u'\n').contains(QStringLiteral("Showing error message"))) << c.what;
        receiver.reset();
    }
}

TEST_F(MotionDataReceiverTest, UnreachableCameraEndsAfterThreeTries)
{
    // The port of a server already closed, so connecting to it fails.
    quint16 closedPort = 0;
    {
        Server gone;
        closedPort = gone.port();
    }
    Start(QStringLiteral("root"), QStringLiteral("s3cret"), closedPort);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_TRUE(ended);
    const QStringList log = MotionReceiverLog();
    // Three attempts to connect are made before the receiver ends.
    EXPECT_EQ(log.count(QStringLiteral("Connecting...")), 3);
    const QString shown = log.filter(QStringLiteral("Showing error message to user: ")).value(0);
    // The shown error quotes the request URL, with host and port but no login.
    EXPECT_TRUE(shown.startsWith("Showing error message to user: Error sending HTTP request to http://127.0.0.1:"
                                 + QString::number(closedPort) + "/axis-cgi/motion/motiondata.cgi. "))
        << shown.toStdString();
    // Neither the password nor the user name appears in the log, not even in the request error.
    EXPECT_FALSE(log.join(u'\n').contains(QStringLiteral("s3cret")));
    EXPECT_FALSE(log.join(u'\n').contains(QStringLiteral("root")));
}
