/*
 * Tests the worker that takes images from a snapshot queue and posts each one to the service host.
 * The fixture points the service host at a loopback server and starts a worker on its own queue
 * with a token held in the test's settings. Tests push snapshots of camera 7, then read the
 * worker's two logs with their time stamps taken off. They cover the query and body of each post,
 * the status lines logged, a redirect that is refused, a refused connection, and aborting a
 * stalled post at shut-down.
 */
#include "Source/Engine/SV_QueueUploadProcessor.h"

#include "Source/Base/SV_Logger.h"
#include "Source/Base/SV_RemoteAccessSettings.h"
#include "Source/Base/SV_ServiceURLs.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Engine/SV_Queue.h"
#include "Source/Footage/SV_CatalogueCommon.h"
#include "tests/support/DeadlockGuard.h"
#include "tests/support/EventWait.h"
#include "tests/support/FakeRemoteAccessService.h"
#include "tests/support/FootageTree.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"
#include "xuLib/Common/CryptExt.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// A fixed base time, so each expected file name can be rebuilt from Taken plus the offset that was
// pushed.
const TDateTime Taken = DateTimeEncode(QDate(2024, 1, 31), QTime(7, 5, 9, 42));

// An upload worker over its own queue and a token in the test's store, posting over plain http to
// the host the test names.
class UploadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LogProgramFileSet(TestEnvironment::newFolder(QStringLiteral("program")) + QStringLiteral("/Kivo"));
        remote.TokenSet(QStringLiteral("the owner's token"));
    }
    void TearDown() override
    {
        if (worker) {
            // The worker is destroyed under the guard, so a hang in its shut-down is reported
            // under this label instead of stalling the run.
            DeadlockGuard guard(10, "upload worker shut-down");
            worker.reset();
        }
        // No token reaches a log.
        EXPECT_FALSE(LogText(TSV_QueueUploadProcessor::FailureLogName).contains(QRegularExpression(QStringLiteral("[0-9A-F]{64}"))));
        // Undoes the log path set in SetUp, so no later test writes into this test's folder.
        LogProgramFileSet(QString());
    }

    void Start(const QString &host)
    {
        // Set before the worker is built, so every URL the builder makes points at the loopback
        // host.
        ServiceHostSet(host);
        worker = std::make_unique<TSV_QueueUploadProcessor>(queue, remote);
        // The false argument gives URLs of the same http form that the loopback server's url()
        // returns.
        worker->URLBuilderSet([](const TAOS &pairs) { return ServiceURLBuild(pairs, QString(), false); });
        worker->Start();
    }
    // An image of camera 7 taken at Taken plus `seconds`, holding the marker.
    void Push(int seconds, const QByteArray &marker)
    {
        // TDateTime counts days, so one second is 1/86400 of a day; Push(2, ...) is Taken plus
        // 2/86400.
        TSV_Snapshot snapshot(7, Taken + seconds / 86400.0);
        snapshot.LoadFromVariant(QVariant(FootageTree::tinyJpeg() + marker));
        queue.ImagePush(std::make_unique<TSV_SnapshotImage>(snapshot));
    }
    // The named log's text with each line's time stamp taken off.
    static QString LogText(const QString &name)
    {
        LogWritesWait(60000);
        QString text = QString::fromUtf8(FileRead(LogFolderGet() + name + QStringLiteral(".log")));
        // A log not yet written reads as "<missing>" and is taken as empty text.
        if (text == QLatin1String("<missing>"))
            return QString();
        // Matches "yyyy/mm/dd hh:mm:ss: " at the start of the text or after a newline, and keeps
        // that newline through \1.
        static const QRegularExpression stamp(QStringLiteral("(^|\\n)\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d: "));
        return text.replace(stamp, QStringLiteral("\\1"));
    }

    TSV_Settings settings;
    // Built from the address of settings, so settings must be declared above it: members are
    // constructed in declaration order.
    TSV_RemoteAccessSettings remote{&settings};
    TSV_SnapshotImageQueue queue{nullptr};
    std::unique_ptr<TSV_QueueUploadProcessor> worker;
};

} // namespace

TEST_F(UploadTest, PostsEachImageUnderItsSnapshotNameAndLogsTheStatus)
{
    // The first post is answered 404 once the other three wait in the queue. Both outlive the
    // server, whose threads run the handler.
    std::atomic<bool> othersQueued{false};
    std::atomic<int> posts{0};
    LoopbackHttpServer server;
    server.route("/default.asp", [&](LoopbackHttpServer::Exchange &exchange) {
        // fetch_add returns the old count, so only the first request sees 0 and is held back.
        if (posts.fetch_add(1) == 0) {
            // Waits in 10 ms steps until the other three images are queued, so the failure line
            // reads "Qued: 3".
            while (!othersQueued.load() && exchange.sleep(10)) {
            }
            exchange.writeHead(404, {{"Content-Length", "0"}});
            return;
        }
        exchange.writeHead(200, {{"Content-Length", "0"}});
    });
    Start(QString::fromLatin1(server.url("").mid(7)));
    Push(0, "first");
    // The first post must be under way before the others are pushed, so that they wait in the
    // queue behind it.
    ASSERT_TRUE(server.waitForRequests(1));
    Push(1, "second");
    Push(2, "third");
    Push(3, "fourth");
    othersQueued = true;
    ASSERT_TRUE(server.waitForRequests(4));
    // Each 200 reply logs an empty line, so three newlines mean all three successes have been
    // logged.
    ASSERT_TRUE(EventWait::Until([&] { return LogText(TSV_QueueUploadProcessor::LogName).count(u'\n') == 3; }));

    const QList<LoopbackHttpServer::Request> requests = server.requests();
    const char *markers[] = {"first", "second", "third", "fourth"};
    for (int i = 0; i < 4; ++i) {
        const LoopbackHttpServer::Request &request = requests.at(i);
        EXPECT_EQ(request.method, "POST");
        // i / 86400.0 gives the same time as Push(i, ...).
        const QString name = TSV_CatalogueBase::ImageFileNameFormat(7, Taken + i / 86400.0);
        // The token travels scrambled with random padding: its 64 hex digits carry the stored one.
        const QByteArray prefix = "QSO=1&S=c9&imnm=" + name.toLatin1() + "&name=";
        ASSERT_TRUE(request.query.startsWith(prefix)) << request.query.toStdString();
        const QByteArray token = request.query.mid(prefix.size());
        EXPECT_EQ(token.size(), 64);
        EXPECT_EQ(Decrypt_Fmt2FromHex(QString::fromLatin1(token)), QStringLiteral("the owner's token"));
        EXPECT_EQ(request.body, FootageTree::tinyJpeg() + markers[i]);
    }
    // One failure line holds the queue length when the post was made, then the HTTP status.
    EXPECT_EQ(LogText(TSV_QueueUploadProcessor::FailureLogName), QStringLiteral("Qued: 3\r\n404\r\n"));
    EXPECT_EQ(LogText(TSV_QueueUploadProcessor::LogName), QStringLiteral("\r\n\r\n\r\n"));
}

// The upload's URL carries the token: a redirect leaves the service's domain only as a failure.
TEST_F(UploadTest, ARedirectOutOfTheServiceDomainIsRefused)
{
    LoopbackHttpServer server;
    // The target names a different host on the same server, so had the redirect been followed,
    // /elsewhere would show among the requests.
    const QByteArray elsewhere = "http://localhost:" + QByteArray::number(server.port()) + "/elsewhere";
    server.route("/default.asp", LoopbackHttpServer::reply({307, "", {{"Location", elsewhere}}}));
    server.route("/elsewhere", LoopbackHttpServer::reply({200, ""}));
    Start(QString::fromLatin1(server.url("").mid(7)));
    Push(0, "kept home");
    ASSERT_TRUE(EventWait::Until([&] { return !LogText(TSV_QueueUploadProcessor::FailureLogName).isEmpty(); }));
    EXPECT_TRUE(LogText(TSV_QueueUploadProcessor::FailureLogName).contains(QStringLiteral("Redirect to ") + elsewhere + QStringLiteral(" refused")))
        << LogText(TSV_QueueUploadProcessor::FailureLogName).toStdString();
    for (const LoopbackHttpServer::Request &request : server.requests())
        EXPECT_EQ(request.path, "/default.asp");
}

TEST_F(UploadTest, RefusedConnectionIsLoggedWithItsErrorAndTheImageDropped)
{
    // A port with nothing listening, so the connection is refused.
    const QString host = QStringLiteral("127.0.0.1:%1").arg(FakeRemoteAccessService::closedPort());
    ServiceHostSet(host);
    // A direct post to the same host captures the exact error text the worker is expected to log.
    const QString refused = ErrorOf([] {
        TWIHttpConnection connection;
        connection.Post("x", ServiceURLBuild({QStringLiteral("QSO"), QStringLiteral("1"), QStringLiteral("S"),
                                              QStringLiteral("c9"), QStringLiteral("imnm"), QStringLiteral("x"),
                                              QStringLiteral("name"), QStringLiteral("y")}));
    });
    ASSERT_NE(refused, QStringLiteral("<none>"));
    Start(host);
    Push(0, "lost");
    ASSERT_TRUE(EventWait::Until([&] { return !LogText(TSV_QueueUploadProcessor::FailureLogName).isEmpty(); }));
    // libcurl's text says how long the attempt took.
    static const QRegularExpression took(QStringLiteral("after \\d+ ms"));
    // "Qued: 0" because the only image had already left the queue when its post failed.
    EXPECT_EQ(LogText(TSV_QueueUploadProcessor::FailureLogName).replace(took, QStringLiteral("after N ms")).toStdString(),
              QString(QStringLiteral("Qued: 0\r\n") + refused + "\r\n").replace(took, QStringLiteral("after N ms")).toStdString());
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_TRUE(LogText(TSV_QueueUploadProcessor::LogName).isEmpty());
}

TEST_F(UploadTest, AnUploadToAStalledServiceIsAbortedAtShutDown)
{
    LoopbackHttpServer server;
    // The handler never replies, so the post hangs until the worker aborts it.
    server.route("/default.asp", [](LoopbackHttpServer::Exchange &exchange) { exchange.stall(); });
    Start(QString::fromLatin1(server.url("").mid(7)));
    Push(0, "stalled");
    // The second image stays queued behind the stalled post.
    Push(1, "waiting");
    ASSERT_TRUE(server.waitForRequests(1));
    {
        // Far below the HTTP client's own time-out of a minute.
        DeadlockGuard guard(10, "aborting a stalled upload");
        worker.reset();
    }
    // After shut-down no second post was made, and the waiting image is still in the queue.
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(queue.Count(), 1);
}
