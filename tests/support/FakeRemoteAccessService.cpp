/*
 * Runs two loopback endpoints for tests: a raw TCP command channel served on a background thread,
 * and a "/default.asp" route on a LoopbackHttpServer that picks its reply by the S query item. The
 * thread accepts one connection at a time, reads the client's CR LF init line byte by byte,
 * records it, picks a script by connection number and runs it with a Channel that writes framed
 * data to the socket, then closes the socket. Scripts, init lines, the connection count and the
 * post status are shared with test calls under one mutex. The destructor stops and joins the
 * thread before closing the listener.
 */
#include "tests/support/FakeRemoteAccessService.h"

#include "tests/support/EventWait.h"

#include <QUrlQuery>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace {

// Every poll loop waits in slices of this length, which bounds how long a stop request or a
// departed client goes unnoticed.
constexpr int pollSliceMs = 50;

// Binds port 0 on loopback so the kernel picks a free port, then reads it back with getsockname;
// any failing step aborts through qFatal.
int listeningSocket(quint16 *port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket < 0 || ::bind(socket, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::listen(socket, 8) != 0 || ::getsockname(socket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        qFatal("FakeRemoteAccessService: cannot listen on 127.0.0.1");
    *port = ntohs(address.sin_port);
    return socket;
}

// Its form posts to S=a6r, which the route answers with successPage.
const QByteArray accountPage = R"(<html><head><script>
function MainForm_Submit() { var f = document.forms[0]; if (!f.FUSER_NAME.value) return false; f.submit(); return true; }
function MainForm_ErrorMessageGet() { return "Please enter your user name"; }
</script></head><body><form method="post" action="default.asp?S=a6r">
<input id="FUSER_NAME" name="FUSER_NAME"><input type="password" name="Password"><input type="password" name="NewPassword">
</form></body></html>)";

const QByteArray successPage = R"(<html><body><div id="divSuccessfullyCompleted">Done</div>
<input id="name" value="0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"><input id="FSTATUS" value="1">
</body></html>)";

} // namespace

struct FakeRemoteAccessService::Private
{
    LoopbackHttpServer http;
    int listener = -1;
    quint16 port = 0;
    // Set by the destructor, read by the serving thread and by every Channel's sleep.
    std::atomic<bool> stopping{false};
    std::thread thread;
    mutable std::mutex lock;
    QList<Script> scripts;
    // Both the index used to choose a script and the count waitForConnections compares against.
    int connections = 0;
    QList<QByteArray> initLines;
    int postStatus = 200;

    void serve();
    void handle(int socket);
};

// Loops because send may write only part of the buffer; MSG_NOSIGNAL turns a write to a closed
// peer into an error return instead of a SIGPIPE that would end the test process.
bool FakeRemoteAccessService::Channel::raw(const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t count = ::send(m_socket, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (count <= 0)
            return false;
        sent += count;
    }
    return true;
}

bool FakeRemoteAccessService::Channel::command(quint32 code)
{
    // For example, code 1 goes out as the bytes 00 00 00 01 whatever the host's byte order.
    const quint32 network = htonl(code);
    return raw(QByteArray(reinterpret_cast<const char *>(&network), 4));
}

bool FakeRemoteAccessService::Channel::line(const QByteArray &text)
{
    return raw(text + "\r\n");
}

bool FakeRemoteAccessService::Channel::block(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return line("0");
    // For example, "abc" goes out as "3\r\nabc\r\n"; an empty block is only "0\r\n", with no
    // second CR LF.
    return line(QByteArray::number(bytes.size())) && raw(bytes) && raw("\r\n");
}

// A readable socket whose peeked recv returns 0 means the client closed; peeking leaves any data
// the client sent unread, and a poll error just keeps waiting. A zero or negative ms returns true
// at once.
bool FakeRemoteAccessService::Channel::sleep(int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (m_stopping->load())
            return false;
        pollfd descriptor{m_socket, POLLIN, 0};
        if (::poll(&descriptor, 1, pollSliceMs) > 0) {
            char byte;
            if (::recv(m_socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0)
                return false;
        }
    }
    return true;
}

void FakeRemoteAccessService::Channel::hold()
{
    while (sleep(pollSliceMs)) {
    }
}

// One connection at a time: while a script runs, including one in hold, further clients wait in
// the listen backlog.
void FakeRemoteAccessService::Private::serve()
{
    while (!stopping.load()) {
        pollfd descriptor{listener, POLLIN, 0};
        if (::poll(&descriptor, 1, pollSliceMs) <= 0)
            continue;
        const int socket = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        handle(socket);
        ::close(socket);
    }
}

// Reads single bytes so nothing the client sends after the init line is taken from the socket
// before the script runs.
void FakeRemoteAccessService::Private::handle(int socket)
{
    Channel channel(socket);
    channel.m_stopping = &stopping;
    // The init line: the streamed request and CR LF.
    QByteArray received;
    while (!received.endsWith("\r\n")) {
        pollfd descriptor{socket, POLLIN, 0};
        // Checked before each poll so a client that never finishes its line keeps the destructor
        // waiting for at most one slice.
        if (stopping.load())
            return;
        if (::poll(&descriptor, 1, pollSliceMs) <= 0)
            continue;
        char byte;
        // A closed or failing socket ends the read; the partial line is still recorded and the
        // script still runs.
        if (::recv(socket, &byte, 1, 0) != 1)
            break;
        received.append(byte);
    }
    received.chop(received.endsWith("\r\n") ? 2 : 0);
    channel.m_initLine = received;
    Script script;
    {
        std::lock_guard guard(lock);
        initLines.append(received);
        if (!scripts.isEmpty())
            script = scripts.at(qMin(connections, int(scripts.size()) - 1));
        ++connections;
    }
    // An empty function runs nothing, and serve then closes the socket.
    if (script)
        script(channel);
}

FakeRemoteAccessService::FakeRemoteAccessService() : d(std::make_unique<Private>())
{
    d->listener = listeningSocket(&d->port);
    d->http.route("/default.asp", [this](LoopbackHttpServer::Exchange &exchange) {
        const QByteArray operation =
            QUrlQuery(QString::fromLatin1(exchange.request().query)).queryItemValue(QStringLiteral("S")).toLatin1();
        LoopbackHttpServer::Reply reply;
        if (operation == "c2" || operation == "c3") {
            // Read under the lock because postStatusSet may change it from the test thread at any
            // time.
            std::lock_guard guard(d->lock);
            reply = LoopbackHttpServer::Reply(d->postStatus, "OK");
        } else if (operation == "cu") {
            reply = LoopbackHttpServer::Reply(200, "Msg:OK");
        } else if (operation == "a6" || operation == "a3" || operation == "a9") {
            reply = LoopbackHttpServer::Reply(200, accountPage, {{"Content-Type", "text/html"}});
        } else if (operation == "a6r") {
            reply = LoopbackHttpServer::Reply(200, successPage, {{"Content-Type", "text/html"}});
        } else if (operation == "c4") {
            reply = LoopbackHttpServer::Reply(200, "<html><body>Home</body></html>", {{"Content-Type", "text/html"}});
        } else {
            reply = LoopbackHttpServer::Reply(404, "Unknown operation");
        }
        LoopbackHttpServer::reply(reply)(exchange);
    });
    // Started last, once the listener and the route are ready.
    d->thread = std::thread([this] { d->serve(); });
}

FakeRemoteAccessService::~FakeRemoteAccessService()
{
    // The serving loop and any script waiting in sleep or hold notice this within one slice; the
    // listener is closed only after the join, so the thread never polls a closed descriptor.
    d->stopping.store(true);
    d->thread.join();
    ::close(d->listener);
}

quint16 FakeRemoteAccessService::channelPort() const
{
    return d->port;
}

QString FakeRemoteAccessService::httpHost() const
{
    return QStringLiteral("127.0.0.1:%1").arg(d->http.port());
}

LoopbackHttpServer &FakeRemoteAccessService::http()
{
    return d->http;
}

void FakeRemoteAccessService::script(const Script &script)
{
    std::lock_guard guard(d->lock);
    d->scripts.append(script);
}

QList<QByteArray> FakeRemoteAccessService::initLines() const
{
    std::lock_guard guard(d->lock);
    return d->initLines;
}

bool FakeRemoteAccessService::waitForConnections(int count, int timeoutMs) const
{
    return EventWait::Until(
        [this, count] {
            std::lock_guard guard(d->lock);
            return d->connections >= count;
        },
        timeoutMs);
}

void FakeRemoteAccessService::postStatusSet(int status)
{
    std::lock_guard guard(d->lock);
    d->postStatus = status;
}

QList<LoopbackHttpServer::Request> FakeRemoteAccessService::requests(const QByteArray &operation) const
{
    QList<LoopbackHttpServer::Request> result;
    // Keeps the order of the server's recorded requests, filtered by path and by the exact S
    // value.
    for (const LoopbackHttpServer::Request &request : d->http.requests())
        if (request.path == "/default.asp" &&
            QUrlQuery(QString::fromLatin1(request.query)).queryItemValue(QStringLiteral("S")).toLatin1() == operation)
            result.append(request);
    return result;
}

// Binds a free port and closes it at once, so nothing listens there; the kernel may later hand the
// same port to another socket.
quint16 FakeRemoteAccessService::closedPort()
{
    quint16 port = 0;
    ::close(listeningSocket(&port));
    return port;
}
