#include "Platform/Http/HttpRequest.h"

#include "tests/support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using Server = LoopbackHttpServer;

TEST(HttpRequest, GetReturnsStatusHeadersAndBody)
{
    Server server;
    server.route("/hello", Server::reply({201, "hello world", {{"X-Test", "yes"}}}));
    HttpRequest request;
    request.setUrl(server.url("/hello?a=1"));
    ASSERT_TRUE(request.send()) << request.errorText().toStdString();
    EXPECT_EQ(request.statusCode(), 201);
    EXPECT_EQ(request.statusText(), "Created");
    EXPECT_EQ(request.header("x-test"), "yes");
    EXPECT_EQ(request.contentLength(), 11);
    QByteArray body;
    ASSERT_TRUE(request.read(body, 0));
    EXPECT_EQ(body, "hello world");
    EXPECT_TRUE(request.atEnd());
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().at(0).query, "a=1");
}

namespace {

QByteArray frame(int index)
{
    return QByteArray(1000, char('a' + index % 26));
}

// Routes "/stall" to a response whose head comes and whose body never does.
void stallRouteAdd(Server &server)
{
    Server::Reply stalled(200, "never sent");
    stalled.stallAfterHead = true;
    server.route("/stall", Server::reply(stalled));
}

} // namespace

TEST(HttpRequest, LimitedReadsReturnOnEndlessMultipartStream)
{
    Server server;
    server.route("/video.mjpg", Server::multipartStream("frame", frame));
    HttpRequest request;
    request.setUrl(server.url("/video.mjpg"));
    ASSERT_TRUE(request.send()) << request.errorText().toStdString();
    EXPECT_EQ(request.header("Content-Type"), "multipart/x-mixed-replace; boundary=frame");
    QByteArray stream;
    for (int piece = 0; piece < 50; ++piece) {
        QByteArray chunk;
        ASSERT_TRUE(request.read(chunk, 512)) << request.errorText().toStdString();
        ASSERT_EQ(chunk.size(), 512);
        stream += chunk;
    }
    EXPECT_TRUE(stream.startsWith("--frame\r\nContent-Type: image/jpeg\r\nContent-Length: 1000\r\n\r\n" + frame(0)));
    EXPECT_TRUE(stream.contains("\r\n--frame\r\n"));
    EXPECT_FALSE(request.atEnd());
}

TEST(HttpRequest, ReadSomeHandsOutWhatHasArrivedAndIdleIsReported)
{
    Server server;
    server.route("/part", [](Server::Exchange &exchange) {
        if (exchange.writeHead(200, {{"Content-Length", "1000"}}) && exchange.writeRaw(QByteArray(100, 'p')))
            exchange.stall();
    });
    HttpRequest request;
    request.setUrl(server.url("/part"));
    int idle = 0;
    request.setProgressHandler([&](HttpRequest::Event event, qint64 silentMs) {
        if (event != HttpRequest::Event::Idle)
            return;
        EXPECT_GT(silentMs, 0);
        if (++idle == 2)
            request.abort();
    });
    ASSERT_TRUE(request.send());
    QByteArray body;
    // A bounded read would wait for 512 bytes that never come.
    ASSERT_TRUE(request.readSome(body, 512)) << request.errorText().toStdString();
    EXPECT_EQ(body, QByteArray(100, 'p'));
    EXPECT_FALSE(request.readSome(body, 512));
    EXPECT_EQ(idle, 2);
    EXPECT_EQ(request.errorCode(), int(HttpRequest::Aborted));
}

TEST(HttpRequest, BodyPiecesAndChunkedResponsesAreJoined)
{
    Server server;
    const QByteArray body(20000, 'x');
    Server::Reply pieces(200, body);
    pieces.pieceSize = 3000;
    server.route("/pieces", Server::reply(pieces));
    Server::Reply chunked(200, body);
    chunked.chunked = true;
    chunked.pieceSize = 777;
    server.route("/chunked", Server::reply(chunked));
    for (const QByteArray path : {"/pieces", "/chunked"}) {
        HttpRequest request;
        request.setUrl(server.url(path));
        ASSERT_TRUE(request.send()) << path.constData();
        QByteArray head;
        QByteArray rest;
        ASSERT_TRUE(request.read(head, 100));
        ASSERT_TRUE(request.read(rest, 0));
        EXPECT_EQ(head + rest, body) << path.constData();
        EXPECT_TRUE(request.atEnd());
    }
}

TEST(HttpRequest, PostSendsBodyPlainOrChunkedInBlocks)
{
    Server server;
    server.route("/post", Server::reply({200, "thanks"}));
    const QByteArray body(4097, 'b');
    for (const bool chunked : {false, true}) {
        HttpRequest request;
        request.setMethod("POST");
        request.setUrl(server.url("/post"));
        request.setHeaders({"Content-Type: application/octet-stream"});
        request.setBody(body, chunked);
        ASSERT_TRUE(request.send()) << request.errorText().toStdString();
        EXPECT_EQ(request.statusCode(), 200);
    }
    const auto received = server.requests();
    ASSERT_EQ(received.size(), 2);
    for (const auto &request : received) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.body, body);
        EXPECT_EQ(request.header("Content-Type"), "application/octet-stream");
    }
    EXPECT_TRUE(received.at(0).chunkSizes.isEmpty());
    EXPECT_EQ(received.at(1).chunkSizes, QList<int>({4096, 1}));
}

TEST(HttpRequest, AnswersBasicAndDigestChallenges)
{
    Server server;
    server.route("/basic", Server::basicAuth("root", "s3cret", Server::reply({200, "basic ok"})));
    server.route("/digest", Server::digestAuth("root", "s3cret", Server::reply({200, "digest ok"})));
    struct Case { QByteArray path; QString password; int status; QByteArray body; };
    const Case cases[] = {
        {"/basic", "s3cret", 200, "basic ok"},
        {"/digest", "s3cret", 200, "digest ok"},
        {"/basic", "wrong", 401, "Unauthorized"},
        {"/digest", "wrong", 401, "Unauthorized"},
    };
    for (const Case &c : cases) {
        HttpRequest request;
        request.setUrl(server.url(c.path));
        request.setCredentials("root", c.password);
        ASSERT_TRUE(request.send()) << c.path.constData();
        EXPECT_EQ(request.statusCode(), c.status) << c.path.constData() << " " << c.password.toStdString();
        QByteArray body;
        ASSERT_TRUE(request.read(body, 0));
        EXPECT_EQ(body, c.body);
    }
}

TEST(HttpRequest, StalledResponseTimesOut)
{
    Server server;
    stallRouteAdd(server);
    HttpRequest request;
    request.setUrl(server.url("/stall"));
    request.setTimeOut(1);
    ASSERT_TRUE(request.send());
    QByteArray body;
    EXPECT_FALSE(request.read(body, 0));
    EXPECT_TRUE(request.errorText().startsWith("Operation timed out after")) << request.errorText().toStdString();
}

TEST(HttpRequest, AbortFromAnotherThreadEndsABlockedRead)
{
    Server server;
    stallRouteAdd(server);
    HttpRequest request;
    request.setUrl(server.url("/stall"));
    ASSERT_TRUE(request.send());
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        request.abort();
    });
    QByteArray body;
    EXPECT_FALSE(request.read(body, 0));
    canceller.join();
    EXPECT_EQ(request.errorText(), HttpRequest::curlErrorText(HttpRequest::Aborted));
}

TEST(HttpRequest, FailuresAreReported)
{
    Server server;
    Server::Reply cut(200, QByteArray(5000, 'c'));
    cut.closeAfter = 1000;
    server.route("/cut", Server::reply(cut));
    {
        HttpRequest request;
        request.setUrl(server.url("/cut"));
        ASSERT_TRUE(request.send());
        QByteArray body;
        EXPECT_FALSE(request.read(body, 0));
        EXPECT_FALSE(request.errorText().isEmpty());
    }
    const QByteArray refused = "https://127.0.0.1:" + QByteArray::number(server.port()) + "/";
    for (const QByteArray &url : {refused, QByteArray("ftp://127.0.0.1/"), QByteArray("file:///etc/passwd")}) {
        HttpRequest request;
        request.setUrl(url);
        EXPECT_FALSE(request.send()) << url.constData();
        EXPECT_FALSE(request.errorText().isEmpty());
    }
}

TEST(HttpRequest, ReportsProgress)
{
    Server server;
    server.route("/post", Server::reply({200, QByteArray(3000, 'r')}));
    QList<HttpRequest::Event> events;
    qint64 sent = 0;
    qint64 received = 0;
    HttpRequest request;
    request.setMethod("POST");
    request.setUrl(server.url("/post"));
    request.setBody(QByteArray(5000, 's'), false);
    request.setProgressHandler([&](HttpRequest::Event event, qint64 value) {
        if (events.isEmpty() || events.last() != event)
            events.append(event);
        if (event == HttpRequest::Event::Sent)
            sent += value;
        if (event == HttpRequest::Event::Received)
            received += value;
    });
    ASSERT_TRUE(request.send());
    QByteArray body;
    ASSERT_TRUE(request.read(body, 0));
    using E = HttpRequest::Event;
    EXPECT_EQ(events, QList<E>({E::Connecting, E::Connected, E::Sending, E::Sent, E::Receiving, E::Received, E::Closing}));
    EXPECT_EQ(sent, 5000);
    EXPECT_EQ(received, 3000);
}

TEST(HttpRequest, FollowsRedirectsOnlyToHttp)
{
    Server server;
    server.route("/old", Server::reply({302, "", {{"Location", "/new"}}}));
    server.route("/new", Server::reply({200, "moved here"}));
    server.route("/local", Server::reply({302, "", {{"Location", "file:///etc/passwd"}}}));
    HttpRequest request;
    request.setUrl(server.url("/old"));
    bool redirected = false;
    request.setProgressHandler([&](HttpRequest::Event event, qint64) {
        redirected = redirected || event == HttpRequest::Event::Redirect;
    });
    ASSERT_TRUE(request.send());
    QByteArray body;
    ASSERT_TRUE(request.read(body, 0));
    EXPECT_EQ(body, "moved here");
    EXPECT_TRUE(redirected);

    HttpRequest local;
    local.setUrl(server.url("/local"));
    EXPECT_FALSE(local.send());
    EXPECT_EQ(local.errorCode(), int(HttpRequest::UnsupportedProtocol));
}

TEST(HttpRequest, ProgressHandlerExceptionEndsTheReadAndPassesOn)
{
    Server server;
    server.route("/video.mjpg", Server::multipartStream("frame", frame));
    HttpRequest request;
    request.setUrl(server.url("/video.mjpg"));
    ASSERT_TRUE(request.send());
    request.setProgressHandler([](HttpRequest::Event event, qint64) {
        if (event == HttpRequest::Event::Received)
            throw std::runtime_error("stop");
    });
    QByteArray body;
    EXPECT_THROW(request.read(body, 0), std::runtime_error);
    EXPECT_FALSE(request.read(body, 10));
    EXPECT_EQ(request.errorCode(), int(HttpRequest::Aborted));
}
