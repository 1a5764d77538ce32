/*
 * Runs HttpRequest against local servers started per test: a LoopbackHttpServer with routes that
 * answer, stream multipart frames, stall, cut the connection or ask for Basic or Digest login, and
 * a LoopbackTlsServer in front of it for https. A request is set up with setters and started with
 * send(), which gives a status once the response head has arrived. Its body is then pulled with
 * read(), where a limit of 0 reads to the end, or with readSome(). Failures are read back through
 * errorCode() and errorText(), while progress, idle time and redirects go to the handler set with
 * setProgressHandler(), which may abort the request or throw.
 */
#include "Platform/Http/HttpRequest.h"

#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/LoopbackTlsServer.h"

#include <QFile>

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
    // The header is looked up in lower case, so header() ignores case.
    EXPECT_EQ(request.header("x-test"), "yes");
    EXPECT_EQ(request.contentLength(), 11);
    QByteArray body;
    // A limit of 0 reads the whole body.
    ASSERT_TRUE(request.read(body, 0));
    EXPECT_EQ(body, "hello world");
    EXPECT_TRUE(request.atEnd());
    ASSERT_EQ(server.requests().size(), 1);
    // The server logs each request with its query kept apart from the path.
    EXPECT_EQ(server.requests().at(0).query, "a=1");
}

namespace {

QByteArray frame(int index)
{
    // 1000 bytes of one letter, so frames 26 apart are equal.
    return QByteArray(1000, char('a' + index % 26));
}

// Routes "/stall" to a response whose head comes and whose body never does.
void stallRouteAdd(Server &server)
{
    Server::Reply stalled(200, "never sent");
    // The head is sent and then the connection is held with no body, which the time-out and abort
    // tests wait on.
    stalled.stallAfterHead = true;
    server.route("/stall", Server::reply(stalled));
}

} // namespace

TEST(HttpRequest, LimitedReadsReturnOnEndlessMultipartStream)
{
    Server server;
    // Frames come without end, so reading to the end would never return; only bounded reads are
    // used.
    server.route("/video.mjpg", Server::multipartStream("frame", frame));
    HttpRequest request;
    request.setUrl(server.url("/video.mjpg"));
    ASSERT_TRUE(request.send()) << request.errorText().toStdString();
    EXPECT_EQ(request.header("Content-Type"), "multipart/x-mixed-replace; boundary=frame");
    QByteArray stream;
    for (int piece = 0; piece < 50; ++piece) {
        QByteArray chunk;
        // A limited read returns exactly the 512 bytes asked for, across part boundaries; 50 reads
        // gather 25600 bytes, about two dozen parts.
        ASSERT_TRUE(request.read(chunk, 512)) << request.errorText().toStdString();
        ASSERT_EQ(chunk.size(), 512);
        stream += chunk;
    }
    // The stream opens straight with a boundary, and later parts follow a CRLF before their
    // boundary.
    EXPECT_TRUE(stream.startsWith("--frame\r\nContent-Type: image/jpeg\r\nContent-Length: 1000\r\n\r\n" + frame(0)));
    EXPECT_TRUE(stream.contains("\r\n--frame\r\n"));
    // An endless stream is never at its end.
    EXPECT_FALSE(request.atEnd());
}

TEST(HttpRequest, ReadSomeHandsOutWhatHasArrivedAndIdleIsReported)
{
    Server server;
    server.route("/part", [](Server::Exchange &exchange) {
        // Announces 1000 body bytes, sends 100 and then stalls, so the body never completes.
        if (exchange.writeHead(200, {{"Content-Length", "1000"}}) && exchange.writeRaw(QByteArray(100, 'p')))
            exchange.stall();
    });
    HttpRequest request;
    request.setUrl(server.url("/part"));
    int idle = 0;
    // Idle events carry the time without data; on the second one the handler aborts the request
    // from inside the read it reports on.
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
    // The second call finds no data, waits through two idle reports and fails because the handler
    // aborted.
    EXPECT_FALSE(request.readSome(body, 512));
    EXPECT_EQ(idle, 2);
    EXPECT_EQ(request.errorCode(), int(HttpRequest::Aborted));
}

TEST(HttpRequest, BodyPiecesAndChunkedResponsesAreJoined)
{
    Server server;
    const QByteArray body(20000, 'x');
    // The same body goes out in 3000-byte pieces with a length and in 777-byte chunks with chunked
    // encoding; 20000 is a multiple of neither, so a short last piece is included.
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
        // A 100-byte read then a read to the end must join to the body with nothing lost or
        // repeated across pieces.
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
    // One byte over the 4096-byte blocks a chunked body is sent in, so the server sees one full
    // chunk and one 1-byte chunk.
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
    // A plain body carries no chunks at all.
    EXPECT_TRUE(received.at(0).chunkSizes.isEmpty());
    EXPECT_EQ(received.at(1).chunkSizes, QList<int>({4096, 1}));
}

TEST(HttpRequest, AnswersBasicAndDigestChallenges)
{
    Server server;
    // Both routes need the same user and password, and the request must answer whichever challenge
    // comes.
    server.route("/basic", Server::basicAuth("root", "s3cret", Server::reply({200, "basic ok"})));
    server.route("/digest", Server::digestAuth("root", "s3cret", Server::reply({200, "digest ok"})));
    struct Case { QByteArray path; QString password; int status; QByteArray body; };
    const Case cases[] = {
        {"/basic", "s3cret", 200, "basic ok"},
        {"/digest", "s3cret", 200, "digest ok"},
        {"/basic", "wrong", 401, "Unauthorized"},
        {"/digest", "wrong", 401, "Unauthorized"},
    };
    // With a wrong password the 401 is the final answer: send() succeeds and the body is the
    // refusal text.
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
    // send() still succeeds because the head arrives; the time-out ends the body read.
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
    // abort() comes from a second thread 100 ms after the read starts waiting, and the read must
    // then return false.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        request.abort();
    });
    QByteArray body;
    EXPECT_FALSE(request.read(body, 0));
    // Joined before checking so that abort() has finished.
    canceller.join();
    EXPECT_EQ(request.errorText(), HttpRequest::curlErrorText(HttpRequest::Aborted));
}

TEST(HttpRequest, FailuresAreReported)
{
    Server server;
    Server::Reply cut(200, QByteArray(5000, 'c'));
    // The server closes the connection after 1000 of the 5000 body bytes, so reading to the end
    // fails.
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
    // https to the plain server fails the TLS handshake, and the ftp and file schemes are refused;
    // each fails already in send().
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
        // Only changes of event are recorded, so repeated reports collapse into one entry while
        // their values are summed.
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
    // Sent and Received values are byte counts adding up to the 5000 bytes sent and 3000 received.
    EXPECT_EQ(sent, 5000);
    EXPECT_EQ(received, 3000);
}

namespace {

// A plain server and its TLS front whose redirects lead to "/new", on the same host or on
// "localhost", or elsewhere; each request counted per path.
struct RedirectPeers
{
    RedirectPeers()
    {
        // Names the same plain server by "localhost" instead of the address in plain.url(), so it
        // counts as another host while still answering.
        const QByteArray elsewhere = "http://localhost:" + QByteArray::number(plain.port());
        const auto redirect = [](int status, const QByteArray &location) {
            return Server::reply({status, "moving", {{"Location", location}}});
        };
        plain.route("/new", Server::reply({200, "moved here"}));
        plain.route("/locked", Server::basicAuth("root", "s3cret", Server::reply({200, "unlocked"})));
        plain.route("/same", redirect(302, "/new"));
        plain.route("/see-other", redirect(303, "/new"));
        plain.route("/temporary", redirect(307, "/new"));
        plain.route("/other-host", redirect(302, elsewhere + "/new"));
        plain.route("/to-http", redirect(302, plain.url("/new")));
        plain.route("/file", redirect(302, "file:///etc/passwd"));
        plain.route("/loop", redirect(302, "/loop"));
        // The locked routes ask for a login before they redirect, to the same origin or to the
        // other host name.
        plain.route("/locked-same", Server::basicAuth("root", "s3cret", redirect(302, "/locked")));
        plain.route("/locked-other", Server::basicAuth("root", "s3cret", redirect(302, elsewhere + "/locked")));
    }

    // Filters the plain server's log by path; the TLS front passes requests on to plain, so
    // requests through it are counted here too.
    QList<Server::Request> requests(const QByteArray &path) const
    {
        QList<Server::Request> found;
        for (const Server::Request &request : plain.requests()) {
            if (request.path == path)
                found.append(request);
        }
        return found;
    }

    Server plain;
    // Declared after plain, so plain's port is known when the front is built.
    LoopbackTlsServer tls{plain.port()};
};

} // namespace

// Each hop is checked before it is followed: by the request's policy, and never from https to http,
// to another scheme or beyond ten hops. A refused hop fails the request and is never asked for.
TEST(HttpRequest, RedirectsFollowThePolicy)
{
    RedirectPeers peers;
    // Port 0 would mean the TLS front did not start.
    ASSERT_NE(peers.tls.port(), 0);
    using R = HttpRequest::Redirects;
    QList<QByteArray> checked;
    // Records every URL it is asked about and accepts only the localhost name over http or the
    // loopback address over https.
    const HttpRequest::RedirectCheck onlyLocalhost = [&checked](const QByteArray &url) {
        checked.append(url);
        return url.startsWith("http://localhost:") || url.startsWith("https://127.0.0.1:");
    };
    const HttpRequest::RedirectCheck everything = [](const QByteArray &) { return true; };
    const QByteArray elsewhere = "http://localhost:" + QByteArray::number(peers.plain.port()) + "/new";
    struct Case
    {
        const char *name;
        QByteArray url;
        QByteArray method;
        R policy;
        HttpRequest::RedirectCheck check;
        int status;     // of the final response; 0: the request fails
        int errorCode;  // when it fails
        QByteArray arrivedAs; // the method "/new" was asked with; empty: not asked
    };
    // None returns the 302 itself; Checked without a check refuses every hop; https to http is
    // refused even when the check accepts all; a file target fails as UnsupportedProtocol; 302 and
    // 303 turn a POST into a body-less GET while 307 repeats the POST with its body.
    const Case cases[] = {
        {"same host by default", peers.plain.url("/same"), "GET", R::SameHost, nullptr, 200, 0, "GET"},
        {"another host refused", peers.plain.url("/other-host"), "GET", R::SameHost, nullptr, 0,
         HttpRequest::RedirectRefused, ""},
        {"none: the redirect is the answer", peers.plain.url("/same"), "GET", R::None, nullptr, 302, 0, ""},
        {"checked and accepted", peers.plain.url("/other-host"), "GET", R::Checked, onlyLocalhost, 200, 0, "GET"},
        {"checked and refused", peers.plain.url("/same"), "GET", R::Checked, onlyLocalhost, 0,
         HttpRequest::RedirectRefused, ""},
        {"checked without a check", peers.plain.url("/same"), "GET", R::Checked, nullptr, 0,
         HttpRequest::RedirectRefused, ""},
        {"https to https", peers.tls.url("/same"), "GET", R::SameHost, nullptr, 200, 0, "GET"},
        {"https to http on the same host", peers.tls.url("/to-http"), "GET", R::SameHost, nullptr, 0,
         HttpRequest::RedirectRefused, ""},
        {"https to http whatever the check", peers.tls.url("/to-http"), "GET", R::Checked, everything, 0,
         HttpRequest::RedirectRefused, ""},
        {"file scheme", peers.plain.url("/file"), "GET", R::Checked, everything, 0, HttpRequest::UnsupportedProtocol, ""},
        {"endless loop", peers.plain.url("/loop"), "GET", R::SameHost, nullptr, 0, HttpRequest::TooManyRedirects, ""},
        {"302 turns a POST into a GET", peers.plain.url("/same"), "POST", R::SameHost, nullptr, 200, 0, "GET"},
        {"303 turns a POST into a GET", peers.plain.url("/see-other"), "POST", R::SameHost, nullptr, 200, 0, "GET"},
        {"307 keeps the POST", peers.plain.url("/temporary"), "POST", R::SameHost, nullptr, 200, 0, "POST"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = peers.requests("/new").size();
        HttpRequest request;
        request.setUrl(c.url);
        request.setMethod(c.method);
        if (c.method == "POST")
            request.setBody("payload", false);
        request.setRedirects(c.policy, c.check);
        // Lets the https cases trust the front's own certificate.
        request.setCertificateAuthorities(QFile::encodeName(peers.tls.certificateFile()));
        bool redirected = false;
        request.setProgressHandler([&](HttpRequest::Event event, qint64) {
            redirected = redirected || event == HttpRequest::Event::Redirect;
        });
        const bool sent = request.send();
        // A status of 0 in a case means send() must fail.
        EXPECT_EQ(sent, c.status != 0) << request.errorText().toStdString();
        if (sent) {
            EXPECT_EQ(request.statusCode(), c.status);
            QByteArray body;
            ASSERT_TRUE(request.read(body, 0));
            // Redirect responses carry the body "moving", the target "moved here".
            EXPECT_EQ(body, c.status == 200 ? QByteArray("moved here") : QByteArray("moving"));
        } else {
            EXPECT_EQ(request.errorCode(), c.errorCode) << request.errorText().toStdString();
        }
        // The Redirect event fires for followed hops, and the loop follows hops before failing, so
        // it reports them too.
        EXPECT_EQ(redirected, !c.arrivedAs.isEmpty() || c.errorCode == HttpRequest::TooManyRedirects)
            << "a hop was followed";
        // Only requests to /new made by this case count, by slicing off those logged before it.
        const QList<Server::Request> arrived = peers.requests("/new").mid(before);
        ASSERT_EQ(arrived.size(), c.arrivedAs.isEmpty() ? 0 : 1);
        if (!arrived.isEmpty()) {
            EXPECT_EQ(arrived.first().method, c.arrivedAs);
            EXPECT_EQ(arrived.first().body, c.arrivedAs == "POST" ? QByteArray("payload") : QByteArray());
        }
    }
    // Only the two cases using onlyLocalhost record URLs, one each, and the relative "/new"
    // reaches the check already resolved to an absolute URL.
    EXPECT_EQ(checked, QList<QByteArray>({elsewhere, peers.plain.url("/new")}));
    // The first request plus MaxRedirects followed hops; the hop after those is refused without
    // being requested.
    EXPECT_EQ(peers.requests("/loop").size(), 1 + HttpRequest::MaxRedirects);
}

// The login answers the request's own scheme, host and port only, also after a redirect.
TEST(HttpRequest, RedirectedLoginStaysWithItsOrigin)
{
    RedirectPeers peers;
    const HttpRequest::RedirectCheck everything = [](const QByteArray &) { return true; };
    struct Case { const char *path; int status; };
    // A redirect to the same origin keeps the login, so /locked answers 200; one to the localhost
    // name drops it, and /locked answers 401.
    const Case cases[] = {{"/locked-same", 200}, {"/locked-other", 401}};
    for (const Case &c : cases) {
        HttpRequest request;
        request.setUrl(peers.plain.url(c.path));
        request.setCredentials("root", "s3cret");
        // A cookie given as a plain header must also stay with its origin.
        request.setHeaders({"Cookie: session=t0ken"});
        request.setRedirects(HttpRequest::Redirects::Checked, everything);
        ASSERT_TRUE(request.send()) << c.path;
        EXPECT_EQ(request.statusCode(), c.status) << c.path;
    }
    const QList<Server::Request> locked = peers.requests("/locked");
    ASSERT_FALSE(locked.isEmpty());
    // The last /locked request came by the localhost name and carries neither Authorization nor
    // Cookie, while the first came from the same-origin hop and kept the cookie.
    EXPECT_EQ(locked.last().header("Host"), "localhost:" + QByteArray::number(peers.plain.port()));
    EXPECT_EQ(locked.last().header("Authorization"), "");
    EXPECT_EQ(locked.last().header("Cookie"), "");
    EXPECT_EQ(locked.first().header("Cookie"), "session=t0ken");
}

TEST(HttpRequest, ProgressHandlerExceptionEndsTheReadAndPassesOn)
{
    Server server;
    server.route("/video.mjpg", Server::multipartStream("frame", frame));
    HttpRequest request;
    request.setUrl(server.url("/video.mjpg"));
    ASSERT_TRUE(request.send());
    // Set after send(), so the handler only sees events from the body read.
    request.setProgressHandler([](HttpRequest::Event event, qint64) {
        if (event == HttpRequest::Event::Received)
            throw std::runtime_error("stop");
    });
    QByteArray body;
    EXPECT_THROW(request.read(body, 0), std::runtime_error);
    // After the exception the request counts as aborted, and later reads fail at once.
    EXPECT_FALSE(request.read(body, 10));
    EXPECT_EQ(request.errorCode(), int(HttpRequest::Aborted));
}
