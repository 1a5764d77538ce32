#include "xuLib/Common/WinInetExt.h"

#include "Platform/Http/HttpRequest.h"
#include "tests/support/LoopbackHttpServer.h"

#include "tests/support/TestEnvironment.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

using Server = LoopbackHttpServer;

namespace {

// Runs call and returns the message of the E it raises ("" when it raises nothing).
template<typename E, typename Call>
QString raisedText(Call call)
{
    try {
        call();
    } catch (const E &e) {
        return e.message();
    }
    return QString();
}

QString url(const Server &server, const QByteArray &path)
{
    return QString::fromLatin1(server.url(path));
}

Server::Handler stalledHandler()
{
    Server::Reply stalled(200, "never sent");
    stalled.stallAfterHead = true;
    return Server::reply(stalled);
}

QByteArray frame(int index)
{
    return QByteArray(700, char('A' + index % 26));
}

} // namespace

TEST(WinInetExt, CrackURLGivesItsParts)
{
    const TWIURLComponents full = WICrackURL("http://cam:p%40ss@192.168.1.9:8080/axis-cgi/motion/motiondata.cgi?group=0&x=1", ICU_DECODE);
    EXPECT_EQ(full.Scheme, "http");
    EXPECT_EQ(full.nScheme, WI_SCHEME_HTTP);
    EXPECT_EQ(full.HostName, "192.168.1.9");
    EXPECT_EQ(full.Port, 8080);
    EXPECT_EQ(full.UserName, "cam");
    EXPECT_EQ(full.Password, "p@ss");
    EXPECT_EQ(full.UrlPath, "/axis-cgi/motion/motiondata.cgi");
    EXPECT_EQ(full.ExtraInfo, "?group=0&x=1");

    const TWIURLComponents bare = WICrackURL("https://example.com", 0);
    EXPECT_EQ(bare.nScheme, WI_SCHEME_HTTPS);
    EXPECT_EQ(bare.Port, 443);
    EXPECT_TRUE(bare.UserName.isEmpty());
    EXPECT_TRUE(bare.ExtraInfo.isEmpty());

    EXPECT_EQ(WICrackURL("http://[::1]:81/x", 0).HostName, "::1");
    EXPECT_EQ(WICrackURL("ftp://host/file", 0).nScheme, WI_SCHEME_FTP);

    TWIURLComponents parts;
    EXPECT_FALSE(WICrackURL("no url at all", 0, parts));
    EXPECT_FALSE(raisedText<EWIError>([] { WICrackURL("http://", 0); }).isEmpty());
}

TEST(WinInetExt, CreateURLRebuildsTheParts)
{
    for (const char *text : {"http://cam:secret@10.0.0.2:8080/a/b?c=d", "https://example.com/x", "http://[::1]:81/x"}) {
        EXPECT_EQ(WICreateURL(WICrackURL(text, 0)), QString::fromLatin1(text));
    }
}

TEST(WinInetExt, CanonicalizeURLEscapesAndResolvesDotSegments)
{
    struct Case { const char *url; quint32 flags; const char *expected; };
    const Case cases[] = {
        {"/a b/c", 0, "/a%20b/c"},
        {"/a/./b/../c?q=a b&r=../x", 0, "/a/c?q=a%20b&r=../x"},
        {"/x/../../y", 0, "/y"},
        {"/x/..", 0, "/"},
        {"http://h:1/a/../b%20c", 0, "http://h:1/b%20c"},
        {"/caf\u00e9", 0, "/caf%C3%A9"},
        {"/a/../b c", ICU_NO_META, "/a/../b%20c"},
        {"/a/../b c", ICU_NO_ENCODE, "/b c"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WICanonicalizeURL(QString::fromUtf8(c.url), c.flags), QString::fromUtf8(c.expected)) << c.url;

    QString result;
    qint64 length = 4;
    EXPECT_FALSE(DoWICanonicalizeURL("/abc def", 0, result, length));
    EXPECT_EQ(length, 11);
    EXPECT_TRUE(DoWICanonicalizeURL("/abc def", 0, result, length));
    EXPECT_EQ(result, "/abc%20def");
    qint64 tooLong = 2147483647;
    EXPECT_EQ(raisedText<Exception>([&] { DoWICanonicalizeURL("/", 0, result, tooLong); }),
              "DoWICanonicalizeURL: invalid input parameters");
}

TEST(WinInetExt, ErrorRaiseFormatsAndErrorTexts)
{
    EXPECT_EQ(raisedText<EWIError>([] { EWIErrorRaise("Error opening HTTP request to %s. %s", {"http://h/", "why"}); }),
              "Error opening HTTP request to http://h/. why");
    EXPECT_EQ(WinInetErrorText(HttpRequest::TimedOut), "Timeout was reached");
    TWIHandle none;
    WIHandleClose(none);
    EXPECT_FALSE(none);
}

TEST(TWIInternet, SettersReopenOnlyOnChange)
{
    TWIInternet internet;
    internet.AgentSet("Kivo");
    const TWIHandle first = internet.HandleGet();
    internet.AgentSet("KIVO");
    EXPECT_EQ(internet.HandleGet(), first);
    internet.AgentSet("Other");
    const TWIHandle second = internet.HandleGet();
    EXPECT_NE(second, first);
    internet.ProxySet("");
    internet.AccessTypeSet(WI_OPEN_TYPE_PRECONFIG);
    EXPECT_EQ(internet.HandleGet(), second);
    internet.AccessTypeSet(WI_OPEN_TYPE_PROXY);
    EXPECT_NE(internet.HandleGet(), second);
}

TEST(TWIHttpConnection, GetRequestsPathAndQueryAndReadsStatusAndBody)
{
    Server server;
    server.route("/", Server::reply({200, "root"}));
    server.route("/default.asp", Server::reply({202, "accepted body"}));
    TWIHttpConnection connection;
    connection.Get(url(server, ""));
    EXPECT_EQ(connection.StatusCodeGet(), 200);
    EXPECT_EQ(connection.ResponseRead(), "root");

    connection.Referrer = "http://referrer/";
    connection.Get(url(server, "/default.asp?S=cu&v=1.0"), "X-One: 1\r\nX-Two: 2\r\n");
    EXPECT_EQ(connection.ResponseRead(), "accepted body");
    EXPECT_EQ(connection.ResponseRead(), "");
    EXPECT_EQ(connection.StatusCodeGet(), 202);
    EXPECT_EQ(connection.StatusTextGet(), "Accepted");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests.at(0).path, "/");
    EXPECT_EQ(requests.at(1).method, "GET");
    EXPECT_EQ(requests.at(1).path, "/default.asp");
    EXPECT_EQ(requests.at(1).query, "S=cu&v=1.0");
    EXPECT_EQ(requests.at(1).header("X-One"), "1");
    EXPECT_EQ(requests.at(1).header("X-Two"), "2");
    EXPECT_EQ(requests.at(1).header("Referer"), "http://referrer/");
    EXPECT_EQ(requests.at(1).header("User-Agent"), "");
}

TEST(TWIHttpConnection, PostAndPutSendTheirBodies)
{
    Server server;
    server.route("/upload", Server::reply({200, "stored"}));
    const QByteArray image(4097, 'j');
    TWIHttpConnection connection;
    connection.Post(image, url(server, "/upload?S=up"), "Content-Type: image/jpeg");
    EXPECT_EQ(connection.ResponseRead(), "stored");
    connection.Chunked = true;
    connection.Post(image, url(server, "/upload"));
    connection.Chunked = false;
    connection.Put("put body", url(server, "/upload"));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests.at(0).method, "POST");
    EXPECT_EQ(requests.at(0).body, image);
    EXPECT_EQ(requests.at(0).header("Content-Type"), "image/jpeg");
    EXPECT_TRUE(requests.at(0).chunkSizes.isEmpty());
    EXPECT_EQ(requests.at(1).body, image);
    EXPECT_EQ(requests.at(1).chunkSizes, QList<int>({4096, 1}));
    EXPECT_EQ(requests.at(2).method, "PUT");
    EXPECT_EQ(requests.at(2).body, "put body");
}

TEST(TWIHttpConnection, LimitedReadsFollowAnEndlessMultipartStream)
{
    Server server;
    server.route("/axis-cgi/motion/motiondata.cgi", Server::multipartStream("myboundary", frame, -1, 0, "text/plain"));
    TWIHttpConnection connection;
    connection.Get(url(server, "/axis-cgi/motion/motiondata.cgi"));
    QByteArray stream;
    for (int i = 0; i < 40; ++i) {
        const QByteArray piece = connection.ResponseRead(1000);
        ASSERT_EQ(piece.size(), 1000);
        stream += piece;
    }
    EXPECT_TRUE(stream.startsWith("--myboundary\r\nContent-Type: text/plain\r\nContent-Length: 700\r\n\r\n" + frame(0)
                                  + "\r\n--myboundary\r\n"));
    EXPECT_TRUE(stream.contains(frame(20)));
}

TEST(TWIHttpConnection, TimeOutsRaiseTheirErrorTexts)
{
    Server server;
    server.route("/stall", stalledHandler());
    Server::Reply late(200, "late");
    late.delayMs = 30000;
    server.route("/late", Server::reply(late));
    TWIHttpConnection connection;
    connection.TimeOut = 1;
    EXPECT_TRUE(raisedText<EWIError>([&] { connection.Get(url(server, "/late")); })
                    .startsWith("Error sending HTTP request to " + url(server, "/late") + ". Operation timed out after"));
    connection.Get(url(server, "/stall"));
    EXPECT_EQ(connection.StatusCodeGet(), 200);
    EXPECT_TRUE(raisedText<EWIError>([&] { connection.ResponseRead(); })
                    .startsWith("Error retrieving HTTP response. Operation timed out after"));
}

TEST(TWIHttpConnection, ClosingTheRequestCancelsTheTransfer)
{
    Server server;
    server.route("/video.mjpg", Server::multipartStream("b", frame));
    server.route("/stall", stalledHandler());
    const QString aborted = "Error retrieving HTTP response. " + WinInetErrorText(HttpRequest::Aborted);

    TWIHttpConnection connection;
    connection.OnProgress = [](TWIProgressInfo &info) {
        if (info.Kind == wipResponseReceived)
            WIHandleClose(info.Handle);
    };
    connection.Get(url(server, "/video.mjpg"));
    EXPECT_EQ(raisedText<EWIError>([&] { connection.ResponseRead(); }), aborted);

    connection.OnProgress = [&](TWIProgressInfo &info) {
        if (info.Kind == wipResponseReceived)
            connection.RequestClose();
    };
    connection.Get(url(server, "/video.mjpg"));
    EXPECT_EQ(connection.ResponseRead(), "");
    EXPECT_EQ(raisedText<EWIError>([&] { connection.RequestHandleGet(); }), "The Handle is invalid.");

    connection.OnProgress = nullptr;
    connection.Get(url(server, "/stall"));
    TWIHandle request = connection.RequestHandleGet();
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        WIHandleClose(request);
    });
    EXPECT_EQ(raisedText<EWIError>([&] { connection.ResponseRead(); }), aborted);
    canceller.join();
}

TEST(TWIHttpConnection, ReportsProgress)
{
    Server server;
    server.route("/data", Server::reply({200, QByteArray(5000, 'd')}));
    QList<QPair<TWIProgressKind, qint32>> events;
    TWIHttpConnection connection;
    connection.OnProgress = [&](TWIProgressInfo &info) {
        if (info.Kind != wipResponseReceived || events.isEmpty() || events.last().first != wipResponseReceived)
            events.append({info.Kind, info.Value});
        else
            events.last().second += info.Value;
        const bool fromTransfer = info.Kind != wipSendBegin && info.Kind != wipSendEnd && info.Kind != wipReceiveBegin
            && info.Kind != wipReceiveEnd;
        EXPECT_EQ(bool(info.Handle), fromTransfer) << int(info.Kind);
    };
    connection.Get(url(server, "/data"));
    EXPECT_EQ(connection.ResponseRead().size(), 5000);
    using Event = QPair<TWIProgressKind, qint32>;
    EXPECT_EQ(events, QList<Event>({{wipHandleCreated, 0}, {wipSendBegin, 0}, {wipSendEnd, 0}, {wipReceiveBegin, 5000},
                                    {wipReceivingResponse, 0}, {wipResponseReceived, 5000}, {wipClosingConnection, 0}, {wipReceiveEnd, 5000}}));

    events.clear();
    connection.Chunked = true;
    connection.Post(QByteArray(4097, 'p'), url(server, "/data"));
    EXPECT_EQ(events, QList<Event>({{wipHandleCreated, 0}, {wipSendBegin, 4097}, {wipRequestSent, 4096}, {wipRequestSent, 1}, {wipSendEnd, 4097}}));
}

TEST(TWIHttpConnection, StatusAboveMaxStatusCodeRaisesCustomException)
{
    Server server;
    server.route("/busy", Server::reply({503, "try later"}));
    TWIHttpConnection connection;
    connection.MaxStatusCode = 299;
    try {
        connection.Get(url(server, "/busy"));
        ADD_FAILURE() << "no exception";
    } catch (const ECustomException &e) {
        EXPECT_EQ(e.message(), "Service Unavailable");
        EXPECT_EQ(e.errorCode(), 2);
    }
    connection.MaxStatusCode = 0;
    connection.Get(url(server, "/busy"));
    EXPECT_EQ(connection.StatusCodeGet(), 503);
}

TEST(TWIHttpConnection, LogsInWithBasicOrDigest)
{
    Server server;
    server.route("/basic", Server::basicAuth("root", "pa:ss", Server::reply({200, "basic"})));
    server.route("/digest", Server::digestAuth("root", "pa:ss", Server::reply({200, "digest"})));
    const QString base = "http://root:pa%3Ass@127.0.0.1:" + QString::number(server.port());
    struct Case { QString url; QString user; QString password; int status; };
    const Case cases[] = {
        {url(server, "/basic"), "root", "pa:ss", 200},
        {url(server, "/digest"), "root", "pa:ss", 200},
        {base + "/digest", "", "", 200},
        {url(server, "/digest"), "root", "wrong", 401},
        {url(server, "/basic"), "", "", 401},
    };
    for (const Case &c : cases) {
        TWIHttpConnection connection;
        connection.UserName = c.user;
        connection.Password = c.password;
        connection.Get(c.url);
        EXPECT_EQ(connection.StatusCodeGet(), c.status) << c.url.toStdString() << " " << c.password.toStdString();
    }
}

TEST(TWIHttpConnection, FailuresRaiseTextsWithoutCredentialsOrQueryValues)
{
    quint16 closedPort;
    {
        Server gone;
        closedPort = gone.port();
    }
    const QString port = QString::number(closedPort);
    TWIHttpConnection connection;
    const QString refused =
        raisedText<EWIError>([&] { connection.Get("http://cam:secret@127.0.0.1:" + port + "/x?name=t0ken&eid=7"); });
    EXPECT_TRUE(refused.startsWith("Error sending HTTP request to http://127.0.0.1:" + port + "/x?name=***&eid=***. "))
        << refused.toStdString();
    for (const char *secret : {"secret", "cam", "t0ken"})
        EXPECT_FALSE(refused.contains(secret)) << secret;
    EXPECT_EQ(raisedText<EWIError>([&] { connection.Get("ftp://cam:secret@127.0.0.1/x?name=t0ken"); }),
              "Error opening HTTP request to ftp://127.0.0.1/x?name=***. Unsupported protocol");
    EXPECT_EQ(raisedText<EWIError>([&] { connection.StatusCodeGet(); }), "The Handle is invalid.");

    Server server;
    Server::Reply cut(200, QByteArray(10000, 'c'));
    cut.closeAfter = 100;
    server.route("/cut", Server::reply(cut));
    connection.Get(url(server, "/cut"));
    try {
        connection.ResponseRead();
        ADD_FAILURE() << "no exception";
    } catch (const EWIError &e) {
        EXPECT_TRUE(e.message().startsWith("Error retrieving HTTP response. "));
        EXPECT_EQ(e.LastResponseInfo(), "HTTP/1.1 200 OK");
    }
    server.route("/ok", Server::reply({200, "fine"}));
    connection.Get(url(server, "/ok"));
    EXPECT_EQ(connection.ResponseRead(), "fine");
}

TEST(TWIHttpConnection, TlsFailureIsRaised)
{
    Server plain;
    const QString https = "https://127.0.0.1:" + QString::number(plain.port()) + "/";
    TWIHttpConnection connection;
    EXPECT_TRUE(raisedText<EWIError>([&] { connection.Get(https); }).startsWith("Error sending HTTP request to " + https + ". "));
    QByteArray body;
    EXPECT_THROW(WIHttpGet(https, body), EWIError);
}

namespace {

// An HTTPS server with a freshly made self-signed certificate (openssl and python3 as child processes).
class SelfSignedServer
{
public:
    SelfSignedServer()
    {
        const QString folder = TestEnvironment::newFolder("tls");
        const QString cert = folder + "/cert.pem";
        const QString key = folder + "/key.pem";
        QProcess openssl;
        openssl.start("/usr/bin/openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                                           "-subj", "/CN=127.0.0.1", "-keyout", key, "-out", cert});
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
            return;
        const QString script = QStringLiteral(
            "import socket, ssl, sys\n"
            "ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
            "ctx.load_cert_chain(sys.argv[1], sys.argv[2])\n"
            "s = socket.socket()\n"
            "s.bind(('127.0.0.1', 0))\n"
            "s.listen()\n"
            "print(s.getsockname()[1], flush=True)\n"
            "while True:\n"
            "    c, _ = s.accept()\n"
            "    try:\n"
            "        t = ctx.wrap_socket(c, server_side=True)\n"
            "        t.recv(65536)\n"
            "        t.sendall(b'HTTP/1.1 200 OK\\r\\nContent-Length: 2\\r\\n\\r\\nok')\n"
            "        t.close()\n"
            "    except Exception:\n"
            "        c.close()\n");
        m_server.start("/usr/bin/python3", {"-c", script, cert, key});
        if (m_server.waitForReadyRead(30000))
            m_port = m_server.readLine().trimmed().toUShort();
    }
    ~SelfSignedServer()
    {
        m_server.kill();
        m_server.waitForFinished();
    }
    quint16 port() const { return m_port; }

private:
    QProcess m_server;
    quint16 m_port = 0;
};

} // namespace

TEST(TWIHttpConnection, UntrustedCertificateIsRefused)
{
    SelfSignedServer server;
    ASSERT_NE(server.port(), 0);
    const QString https = "https://127.0.0.1:" + QString::number(server.port()) + "/";
    TWIHttpConnection connection;
    const QString text = raisedText<EWIError>([&] { connection.Get(https); });
    EXPECT_TRUE(text.startsWith("Error sending HTTP request to " + https + ". SSL certificate problem")) << text.toStdString();
}

TEST(WinInetExt, HttpGetAcceptsOnly200)
{
    Server server;
    server.route("/ok", Server::reply({200, "content"}));
    server.route("/missing", Server::reply({404, "no such page"}));
    QByteArray body = "old";
    EXPECT_TRUE(WIHttpGet(url(server, "/ok"), body));
    EXPECT_EQ(body, "content");
    EXPECT_FALSE(WIHttpGet(url(server, "/missing"), body));
    EXPECT_EQ(body, "");
    EXPECT_THROW(WIHttpGet("http://127.0.0.1:1/", body), EWIError);
}

// A whole-body read of a body that never ends stops at its cap with EWIError: no more than the cap
// (and what was under way on the connection) is ever taken from the server. A declared length above
// the cap fails before anything is read.
TEST(WinInetExt, AWholeBodyReadStopsAtItsCap)
{
    constexpr qint64 ownCap = 65536;
    const QString beyond = QStringLiteral("Error retrieving HTTP response. The response body is larger than %1 bytes.");
    const struct
    {
        const char *name;
        const char *path;
        qint64 cap;
        std::function<void(const QString &url)> read;
    } cases[] = {
        {"ResponseRead", "/endless", WIBodySizeMaxDefault,
         [](const QString &url) {
             TWIHttpConnection connection;
             connection.Get(url);
             connection.ResponseRead();
         }},
        {"ResponseRead with its own cap", "/endless", ownCap,
         [](const QString &url) {
             TWIHttpConnection connection;
             connection.Get(url);
             connection.ResponseRead(0, ownCap);
         }},
        {"declared length above the cap", "/declared", ownCap,
         [](const QString &url) {
             TWIHttpConnection connection;
             connection.Get(url);
             connection.ResponseRead(0, ownCap);
         }},
        {"WIHttpGet", "/endless", WIBodySizeMaxDefault,
         [](const QString &url) {
             QByteArray body;
             WIHttpGet(url, body);
         }},
        {"WIHttpRequest with its own cap", "/endless", ownCap,
         [](const QString &url) {
             QByteArray body;
             QString statusText;
             WIHttpRequest(wimGet, url, "", "", "", "", body, statusText, ownCap);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto written = std::make_shared<std::atomic<qint64>>(0);
        Server server;
        // Stops at 256 MiB only so that a read without a cap cannot take the machine's memory.
        server.route("/endless", Server::endlessBody(written, 256 << 20));
        server.route("/declared", Server::reply({200, QByteArray(ownCap + 1, 'x')}));
        EXPECT_EQ(raisedText<EWIError>([&] { c.read(url(server, c.path)); }), beyond.arg(c.cap));
        // The socket buffers on both sides hold a few MiB at most.
        EXPECT_LT(written->load(), c.cap + (16 << 20));
    }
}

TEST(WinInetExt, HttpRequestCheckedRaisesWithABoundedBodyExcerpt)
{
    Server server;
    const QByteArray page = "<html>" + QByteArray(5000, 'e');
    server.route("/fail", Server::reply({500, page}));
    server.route("/short", Server::reply({403, "denied"}));
    QByteArray body;
    const QString longText = raisedText<Exception>(
        [&] { WIHttpRequestChecked(wimPost, url(server, "/fail"), "", "", "", "x", true, body); });
    EXPECT_EQ(longText, "HTTP/1.1 500 Internal Server Error\r\nErrorDescription: " + QString::fromLatin1(page.left(1024)) + "...");
    EXPECT_EQ(raisedText<Exception>([&] { WIHttpRequestChecked(wimGet, url(server, "/short"), "", "", "", "", true, body); }),
              "HTTP/1.1 403 Forbidden\r\nErrorDescription: denied");
    EXPECT_TRUE(WIHttpRequestChecked(wimGet, url(server, "/fail"), "", "", "", "", true, body, {200, 500}));
    EXPECT_EQ(body, page);
}

TEST(WinInetExt, HttpRequestSendsAgentAndUsesTheProxy)
{
    Server proxy;
    proxy.route("http://update.invalid/default.asp", Server::reply({200, "Msg:OK"}));
    QByteArray body;
    QString statusText;
    const int status = WIHttpRequest(wimGet, "http://update.invalid/default.asp?S=cu", "", "KivoUpdate",
                                     QString::fromLatin1(proxy.url("")), "", body, statusText);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body, "Msg:OK");
    EXPECT_EQ(statusText, "OK");
    ASSERT_EQ(proxy.requests().size(), 1);
    EXPECT_EQ(proxy.requests().at(0).query, "S=cu");
    EXPECT_EQ(proxy.requests().at(0).header("User-Agent"), "KivoUpdate");
}
