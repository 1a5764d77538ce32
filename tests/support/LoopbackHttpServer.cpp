#include "tests/support/LoopbackHttpServer.h"

#include <QCryptographicHash>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A blocked loop checks the stop flag at least this often, so stopping takes about this long per
// loop.
constexpr int PollStepMs = 50;

// A code missing from the list gets the generic phrase, so 418 gives "HTTP/1.1 418 Status".
QByteArray reasonFor(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

QByteArray md5Hex(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

} // namespace

// The match ignores case and the first of repeated names wins. An absent header gives empty bytes,
// the same as a header sent empty.
QByteArray LoopbackHttpServer::Request::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

struct LoopbackHttpServer::Private
{
    int listenFd = -1;
    quint16 port = 0;
    // Atomic, because every thread reads it without taking the mutex.
    std::atomic<bool> stopping{false};
    std::thread acceptor;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    QHash<QByteArray, Handler> routes;
    QList<Request> received;
    // Workers are joined only in the destructor, so one entry per connection accumulates for the
    // server's whole life.
    std::list<std::thread> workers;
    // Kept so the destructor can shut down every connection still open.
    QList<int> openFds;

    void acceptLoop();
    void serve(int fd);
};

// The connection a handler answers on; reads are buffered, writes go straight to the socket.
struct LoopbackHttpServer::Connection
{
    Connection(LoopbackHttpServer::Private &server, int fd) : server(server), fd(fd) {}

    LoopbackHttpServer::Private &server;
    int fd;
    QByteArray pending;
    bool gone = false;

    bool stopping() const { return server.stopping; }

    // Reads more bytes into `pending`; false at end of stream or on stop.
    bool fill()
    {
        while (!stopping()) {
            // The socket is polled in steps so a stop is noticed. One successful recv returns at
            // once, even with fewer bytes than the caller needs, so callers loop.
            pollfd p{fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, PollStepMs);
            // A poll error, EINTR included, ends the read without marking the connection gone.
            if (ready < 0)
                return false;
            if (ready == 0)
                continue;
            char block[16384];
            const ssize_t got = ::recv(fd, block, sizeof block, 0);
            // recv giving 0 means the peer closed; that and a receive error both mark the
            // connection gone.
            if (got <= 0) {
                gone = true;
                return false;
            }
            pending.append(block, qsizetype(got));
            return true;
        }
        return false;
    }

    // A line without its CRLF; false at end of stream, or when no line ends within 64 KiB.
    bool readLine(QByteArray &line)
    {
        qsizetype end;
        while ((end = pending.indexOf("\r\n")) < 0) {
            // A line still without CRLF after more than 64 KiB fails the request instead of
            // growing the buffer.
            if (pending.size() > 65536 || !fill())
                return false;
        }
        line = pending.left(end);
        // end + 2 drops the CRLF along with the line.
        pending.remove(0, end + 2);
        return true;
    }

    // Bytes are appended, so the chunks of a chunked body join into one request.body.
    bool readBytes(qint64 count, QByteArray &out)
    {
        while (pending.size() < count) {
            if (!fill())
                return false;
        }
        out.append(pending.left(qsizetype(count)));
        pending.remove(0, qsizetype(count));
        return true;
    }

    bool readRequest(Request &request)
    {
        QByteArray line;
        // Blank lines before the request line are skipped. Any other first byte must be an
        // uppercase letter, as HTTP methods are.
        do {
            while (pending.isEmpty()) {
                if (!fill())
                    return false;
            }
            // Not HTTP (a TLS hello, say): give up on the connection.
            if (!(pending.at(0) >= 'A' && pending.at(0) <= 'Z') && !pending.startsWith("\r\n"))
                return false;
            if (!readLine(line))
                return false;
        } while (line.isEmpty());
        // "GET /a?b=1 HTTP/1.1" gives method GET, path /a, query b=1 and version HTTP/1.1. A
        // target with a space makes four parts and fails.
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 3)
            return false;
        request.method = parts.at(0);
        const QByteArray target = parts.at(1);
        const qsizetype question = target.indexOf('?');
        request.path = question < 0 ? target : target.left(question);
        request.query = question < 0 ? QByteArray() : target.mid(question + 1);
        request.version = parts.at(2);
        while (true) {
            if (!readLine(line))
                return false;
            if (line.isEmpty())
                break;
            const qsizetype colon = line.indexOf(':');
            // A header line with no colon, or one that starts with a colon, is dropped. Repeated
            // headers are kept in order.
            if (colon > 0)
                request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        // 100 Continue is sent before the body is read, so a client that waits for it goes on and
        // sends the body.
        if (request.header("Expect").compare("100-continue", Qt::CaseInsensitive) == 0)
            write("HTTP/1.1 100 Continue\r\n\r\n");
        if (request.header("Transfer-Encoding").compare("chunked", Qt::CaseInsensitive) == 0) {
            while (true) {
                if (!readLine(line))
                    return false;
                bool ok = false;
                // The size is hex and any extension after ';' is ignored: "1a;x=y" gives 26.
                const qint64 size = line.split(';').at(0).trimmed().toLongLong(&ok, 16);
                if (!ok)
                    return false;
                if (size == 0) {
                    // Trailer lines up to the blank line are read and dropped. The request counts
                    // as complete even when the stream ends among them.
                    while (readLine(line) && !line.isEmpty()) {
                    }
                    return true;
                }
                // Each chunk's size is kept, so a test can see how the client split the body.
                request.chunkSizes.append(int(size));
                QByteArray crlf;
                if (!readBytes(size, request.body) || !readBytes(2, crlf))
                    return false;
            }
        }
        // This is reached only without chunked encoding. A missing or non-numeric length gives 0,
        // and so an empty body.
        const qint64 length = request.header("Content-Length").toLongLong();
        return length <= 0 || readBytes(length, request.body);
    }

    bool write(const QByteArray &bytes)
    {
        qsizetype done = 0;
        // Sending stops once the peer is gone or the server stops, and the result is false unless
        // every byte went. MSG_NOSIGNAL makes a closed peer give an error instead of SIGPIPE.
        while (done < bytes.size() && !gone && !stopping()) {
            pollfd p{fd, POLLOUT, 0};
            const int ready = ::poll(&p, 1, PollStepMs);
            if (ready < 0)
                break;
            if (ready == 0)
                continue;
            const ssize_t sent = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (sent < 0) {
                gone = true;
                break;
            }
            done += sent;
        }
        return done == bytes.size();
    }
};

bool LoopbackHttpServer::Exchange::writeRaw(const QByteArray &bytes)
{
    return m_connection.write(bytes);
}

bool LoopbackHttpServer::Exchange::writeHead(int status, const Headers &headers, const QByteArray &reason)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + (reason.isEmpty() ? reasonFor(status) : reason)
        + "\r\n";
    for (const auto &[name, value] : headers)
        head += name + ": " + value + "\r\n";
    return writeRaw(head + "\r\n");
}

bool LoopbackHttpServer::Exchange::writeChunk(const QByteArray &data)
{
    // Empty data writes nothing and succeeds, since a zero-size chunk would end the body. 26 bytes
    // are sent as "1a\r\n", the data, then "\r\n".
    return data.isEmpty() || writeRaw(QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n");
}

bool LoopbackHttpServer::Exchange::endChunks()
{
    return writeRaw("0\r\n\r\n");
}

bool LoopbackHttpServer::Exchange::writePart(const QByteArray &boundary, const QByteArray &contentType,
                                             const QByteArray &data)
{
    return writeRaw(partBytes(boundary, contentType, data));
}

QByteArray LoopbackHttpServer::partBytes(const QByteArray &boundary, const QByteArray &contentType,
                                         const QByteArray &data, bool withLength)
{
    // A part is "--boundary", its Content-Type line, a Content-Length line only when withLength is
    // set, a blank line, then the data and CRLF.
    return "--" + boundary + "\r\nContent-Type: " + contentType + "\r\n"
        + (withLength ? "Content-Length: " + QByteArray::number(data.size()) + "\r\n" : QByteArray()) + "\r\n"
        + data + "\r\n";
}

bool LoopbackHttpServer::Exchange::sleep(int milliseconds)
{
    std::unique_lock lock(m_connection.server.mutex);
    // True when the whole time passed, false when a stop woke it. Notifies for new requests wake
    // it too, but the predicate is checked again and the wait goes on.
    return !m_connection.server.changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                                 [this] { return m_connection.stopping(); });
}

void LoopbackHttpServer::Exchange::stall()
{
    // The connection is held open without an answer. Incoming bytes are still read, so a close by
    // the peer (POLLRDHUP, POLLHUP or a recv of 0) ends the wait.
    while (!m_connection.stopping() && !m_connection.gone) {
        pollfd p{m_connection.fd, POLLIN | POLLRDHUP, 0};
        if (::poll(&p, 1, PollStepMs) > 0) {
            char byte;
            if (::recv(m_connection.fd, &byte, 1, MSG_PEEK) <= 0 || (p.revents & (POLLRDHUP | POLLHUP)))
                m_connection.gone = true;
            else
                m_connection.fill();
        }
    }
    // m_close makes the worker close the connection instead of reading another request.
    m_close = true;
}

void LoopbackHttpServer::Private::acceptLoop()
{
    while (!stopping) {
        pollfd p{listenFd, POLLIN, 0};
        if (::poll(&p, 1, PollStepMs) <= 0)
            continue;
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard lock(mutex);
        openFds.append(fd);
        // The socket is appended and the worker started under the lock, so the destructor sees
        // both. The worker's own removeOne cannot come first.
        workers.emplace_back([this, fd] { serve(fd); });
    }
}

void LoopbackHttpServer::Private::serve(int fd)
{
    Connection connection{*this, fd};
    // One connection serves request after request until a read fails, the handler asks to close or
    // the peer is gone.
    while (!stopping) {
        Request request;
        if (!connection.readRequest(request))
            break;
        Handler handler;
        {
            std::lock_guard lock(mutex);
            // The request is recorded before its handler runs, so waitForRequests can return while
            // a handler is still sleeping or writing.
            received.append(request);
            // Routes match the path exactly, query excluded: "/a?b=1" uses the route for "/a".
            handler = routes.value(request.path);
        }
        changed.notify_all();
        if (!handler)
            handler = reply(Reply(404, "Not Found"));
        Exchange exchange(connection, std::move(request));
        handler(exchange);
        if (exchange.closing() || connection.gone)
            break;
    }
    std::lock_guard lock(mutex);
    // The socket is removed under the lock before it is closed, so the destructor never shuts down
    // a descriptor number that was closed and reused.
    openFds.removeOne(fd);
    ::close(fd);
}

LoopbackHttpServer::LoopbackHttpServer() : LoopbackHttpServer(0) {}

LoopbackHttpServer::LoopbackHttpServer(quint16 port) : d(std::make_unique<Private>())
{
    d->listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(d->listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // A failed bind or listen aborts the whole test run with qFatal.
    if (::bind(d->listenFd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(d->listenFd, 64) != 0)
        qFatal("LoopbackHttpServer: cannot listen on 127.0.0.1:%d: %s", int(port), std::strerror(errno));
    // With port 0 the kernel picks a free port, read back here.
    socklen_t length = sizeof address;
    ::getsockname(d->listenFd, reinterpret_cast<sockaddr *>(&address), &length);
    d->port = ntohs(address.sin_port);
    // The acceptor starts last, once listenFd and port are set.
    d->acceptor = std::thread([this] { d->acceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    {
        std::lock_guard lock(d->mutex);
        // The flag is set under the mutex, so a sleep's predicate check cannot miss the notify
        // below. Shutting down each socket ends the connections for their peers.
        d->stopping = true;
        for (int fd : std::as_const(d->openFds))
            ::shutdown(fd, SHUT_RDWR);
    }
    d->changed.notify_all();
    // The acceptor is joined before the workers, so no worker is added while the list is walked.
    d->acceptor.join();
    for (std::thread &worker : d->workers)
        worker.join();
    ::close(d->listenFd);
}

quint16 LoopbackHttpServer::port() const
{
    return d->port;
}

QByteArray LoopbackHttpServer::url(const QByteArray &pathAndQuery) const
{
    return "http://127.0.0.1:" + QByteArray::number(d->port) + pathAndQuery;
}

void LoopbackHttpServer::route(const QByteArray &path, Handler handler)
{
    std::lock_guard lock(d->mutex);
    // A second route on the same path replaces the first, for requests read from then on.
    d->routes.insert(path, std::move(handler));
}

QList<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const
{
    std::lock_guard lock(d->mutex);
    return d->received;
}

bool LoopbackHttpServer::waitForRequests(int count, int timeoutMs) const
{
    std::unique_lock lock(d->mutex);
    // Counts every request since the server started, not only those that arrive after the call.
    return d->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&] { return d->received.size() >= count; });
}

LoopbackHttpServer::Handler LoopbackHttpServer::reply(const Reply &reply)
{
    return [reply](Exchange &exchange) {
        // A stop during the delay sends nothing at all.
        if (reply.delayMs > 0 && !exchange.sleep(reply.delayMs))
            return;
        Headers headers = reply.headers;
        // Without chunking, Content-Length is the full body's size even when closeAfter cuts the
        // body short, so the client receives fewer bytes than announced.
        if (reply.chunked)
            headers.append(qMakePair(QByteArray("Transfer-Encoding"), QByteArray("chunked")));
        else
            headers.append(qMakePair(QByteArray("Content-Length"), QByteArray::number(reply.body.size())));
        if (!exchange.writeHead(reply.status, headers))
            return;
        if (reply.stallAfterHead) {
            exchange.stall();
            return;
        }
        // A body of 1000 bytes with closeAfter 300 and pieceSize 128 is sent as 128, 128 and 44
        // bytes, and then the connection closes.
        const qint64 total = reply.closeAfter >= 0 ? qMin<qint64>(reply.closeAfter, reply.body.size())
                                                   : reply.body.size();
        // With no piece size the whole total goes in one write. The floor of 1 keeps the step
        // positive.
        const qint64 piece = reply.pieceSize > 0 ? reply.pieceSize : qMax<qint64>(total, 1);
        for (qint64 at = 0; at < total; at += piece) {
            if (at > 0 && reply.pieceDelayMs > 0 && !exchange.sleep(reply.pieceDelayMs))
                return;
            const QByteArray data = reply.body.mid(qsizetype(at), qsizetype(qMin(piece, total - at)));
            if (!(reply.chunked ? exchange.writeChunk(data) : exchange.writeRaw(data)))
                return;
        }
        // A cut body closes without ending its chunks. A complete chunked body gets its final zero
        // chunk, and a plain body needs nothing more.
        if (reply.closeAfter >= 0)
            exchange.close();
        else if (reply.chunked)
            exchange.endChunks();
    };
}

LoopbackHttpServer::Handler LoopbackHttpServer::multipartStream(const QByteArray &boundary,
                                                                std::function<QByteArray(int)> part, int count,
                                                                int intervalMs, const QByteArray &contentType)
{
    return [=](Exchange &exchange) {
        // Marked to close before anything is written, since with Connection: close the stream ends
        // only when the socket closes.
        exchange.close();
        if (!exchange.writeHead(200, {{"Content-Type", "multipart/x-mixed-replace; boundary=" + boundary},
                                      {"Connection", "close"}}))
            return;
        // A negative count streams until a write fails or the server stops.
        for (int index = 0; count < 0 || index < count; ++index) {
            if (index > 0 && intervalMs > 0 && !exchange.sleep(intervalMs))
                return;
            if (!exchange.writePart(boundary, contentType, part(index)))
                return;
        }
        exchange.writeRaw("--" + boundary + "--\r\n");
    };
}

LoopbackHttpServer::Handler LoopbackHttpServer::endlessBody(std::shared_ptr<std::atomic<qint64>> written,
                                                            qint64 stopAfter)
{
    // written is shared, so a test can read progress from its own thread. With stopAfter 100000
    // two 65536-byte blocks are sent (131072) before the body ends.
    return [written, stopAfter](Exchange &exchange) {
        if (!exchange.writeHead(200, {{"Content-Type", "application/octet-stream"}, {"Transfer-Encoding", "chunked"}}))
            return;
        const QByteArray block(65536, 'x');
        while (stopAfter < 0 || *written < stopAfter) {
            if (!exchange.writeChunk(block))
                return;
            *written += block.size();
        }
        exchange.endChunks();
    };
}

LoopbackHttpServer::Handler LoopbackHttpServer::basicAuth(const QByteArray &userName, const QByteArray &password,
                                                          Handler inner, const QByteArray &realm)
{
    // The whole header must equal this exactly, "Basic " prefix included.
    const QByteArray expected = "Basic " + (userName + ':' + password).toBase64();
    return [=](Exchange &exchange) {
        if (exchange.request().header("Authorization") == expected) {
            inner(exchange);
            return;
        }
        reply(Reply(401, "Unauthorized", {{"WWW-Authenticate", "Basic realm=\"" + realm + '"'}}))(exchange);
    };
}

LoopbackHttpServer::Handler LoopbackHttpServer::digestAuth(const QByteArray &userName, const QByteArray &password,
                                                           Handler inner, const QByteArray &realm)
{
    return [=](Exchange &exchange) {
        const Request &request = exchange.request();
        const QByteArray authorization = request.header("Authorization");
        if (authorization.startsWith("Digest ")) {
            QHash<QByteArray, QByteArray> fields;
            // Reads key=value and key="value" pairs. A non-empty quoted value wins over the bare
            // one, so username="u" gives u and nc=00000001 gives 00000001.
            static const QRegularExpression field(QStringLiteral("(\\w+)=(?:\"([^\"]*)\"|([^,\\s]*))"));
            auto matches = field.globalMatch(QString::fromLatin1(authorization.mid(7)));
            while (matches.hasNext()) {
                const auto match = matches.next();
                fields.insert(match.captured(1).toLatin1(),
                              (match.capturedLength(2) > 0 ? match.captured(2) : match.captured(3)).toLatin1());
            }
            // HA1 hashes user, realm and password, and HA2 hashes method and uri. The expected
            // response hashes HA1, nonce, nc, cnonce, qop and HA2, each joined by ':'.
            const QByteArray ha1 = md5Hex(userName + ':' + realm + ':' + password);
            const QByteArray ha2 = md5Hex(request.method + ':' + fields.value("uri"));
            const QByteArray expected = md5Hex(ha1 + ':' + fields.value("nonce") + ':' + fields.value("nc") + ':'
                                               + fields.value("cnonce") + ':' + fields.value("qop") + ':' + ha2);
            if (fields.value("username") == userName && fields.value("response") == expected) {
                inner(exchange);
                return;
            }
        }
        // Every challenge carries a fresh random nonce written in hex.
        const QByteArray nonce = QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        const QByteArray challenge =
            "Digest realm=\"" + realm + "\", qop=\"auth\", algorithm=MD5, nonce=\"" + nonce + '"';
        reply(Reply(401, "Unauthorized", {{"WWW-Authenticate", challenge}}))(exchange);
    };
}
