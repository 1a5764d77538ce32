#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

#include <atomic>
#include <functional>
#include <memory>

// An HTTP/1.1 server for tests, on 127.0.0.1 at a free port, serving from its own threads (one per
// connection) inside the test process. A test scripts it by routing paths to handlers; every request
// it receives is recorded before its handler runs.
//
//     LoopbackHttpServer server;
//     server.route("/status", LoopbackHttpServer::reply({503, "busy", {{"Retry-After", "5"}}}));
//     server.route("/video.mjpg", LoopbackHttpServer::multipartStream("frame", makeJpeg));
//     server.route("/cam", LoopbackHttpServer::digestAuth("root", "pass", someHandler));
//     ... request server.url("/status?x=1") ...
//     EXPECT_EQ(server.requests().at(0).query, "x=1");
//
// Handlers run on the server's threads: state they share with the test needs a lock or an atomic.
// Unrouted paths answer 404. Connections are kept alive between requests unless a handler closes
// them. Used as a proxy, the server sees absolute URLs as paths ("http://host/page"). Bytes that do
// not start an HTTP request (a TLS hello, say) make it drop the connection. Destroying the server stops every handler (sleeps and stalls end at once, writes fail) and
// joins its threads.
class LoopbackHttpServer
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Request
    {
        QByteArray method;
        QByteArray path;    // without the query
        QByteArray query;   // without the '?'
        QByteArray version; // "HTTP/1.1"
        Headers headers;    // as received, in order
        QByteArray body;    // decoded when it came chunked
        QList<int> chunkSizes; // sizes of the body's chunks when it came chunked, else empty

        // The first header of that name (case-insensitive); empty when absent.
        QByteArray header(const QByteArray &name) const;
    };

private:
    struct Connection;

public:
    // One request and the connection to answer it on; handed to a handler on the server's thread.
    class Exchange
    {
    public:
        Exchange(Connection &connection, Request request) : m_connection(connection), m_request(std::move(request)) {}

        const Request &request() const { return m_request; }

        // Each write returns false once the client is gone or the server stops; handlers then return.
        bool writeRaw(const QByteArray &bytes);
        // Status line and headers; the reason defaults to the usual phrase for the status.
        bool writeHead(int status, const Headers &headers = {}, const QByteArray &reason = {});
        // One chunk of a chunked body (empty data is skipped), and the closing chunk.
        bool writeChunk(const QByteArray &data);
        bool endChunks();
        // One part of a multipart/x-mixed-replace body: boundary line, part headers, data.
        bool writePart(const QByteArray &boundary, const QByteArray &contentType, const QByteArray &data);
        // Waits; false when the server stops meanwhile.
        bool sleep(int milliseconds);
        // Sends nothing more and keeps the connection open until the client leaves or the server stops.
        void stall();
        // Closes the connection once the handler returns (no further requests on it).
        void close() { m_close = true; }
        bool closing() const { return m_close; }

    private:
        Connection &m_connection;
        Request m_request;
        bool m_close = false;
    };

    using Handler = std::function<void(Exchange &)>;

    // The bytes of one multipart/x-mixed-replace part as writePart sends them; without the length,
    // only the next boundary ends the part.
    static QByteArray partBytes(const QByteArray &boundary, const QByteArray &contentType, const QByteArray &data,
                                bool withLength = true);

    // A canned response: status, body and headers, and optionally how to deliver the body.
    struct Reply
    {
        Reply(int status = 200, const QByteArray &body = {}, const Headers &headers = {})
            : status(status), headers(headers), body(body)
        {
        }

        int status;
        Headers headers;          // Content-Length or Transfer-Encoding are added
        QByteArray body;
        bool chunked = false;     // send the body chunked, in pieces of pieceSize
        int pieceSize = 0;        // write the body in pieces of this size (0: all at once)
        int delayMs = 0;          // wait before the status line
        int pieceDelayMs = 0;     // wait between pieces
        qint64 closeAfter = -1;   // announce the whole body but close after this many bytes
        bool stallAfterHead = false; // send status and headers, then stall
    };
    static Handler reply(const Reply &reply);
    // multipart/x-mixed-replace; boundary=<boundary>: part(i) for i = 0, 1, ... each as one part of
    // contentType, intervalMs apart; `count` parts then the closing boundary, or endless when < 0.
    static Handler multipartStream(const QByteArray &boundary, std::function<QByteArray(int index)> part,
                                   int count = -1, int intervalMs = 0,
                                   const QByteArray &contentType = "image/jpeg");
    // A chunked body of blocks of 'x' that goes on until the client leaves or the server stops, or,
    // as a safety net, until `stopAfter` bytes are out (< 0: none). Counts the body bytes written.
    static Handler endlessBody(std::shared_ptr<std::atomic<qint64>> written, qint64 stopAfter = -1);
    // Run `inner` only for requests with the right login; others get 401 with a Basic or Digest
    // (qop=auth, MD5) challenge.
    static Handler basicAuth(const QByteArray &userName, const QByteArray &password, Handler inner,
                             const QByteArray &realm = "Loopback");
    static Handler digestAuth(const QByteArray &userName, const QByteArray &password, Handler inner,
                              const QByteArray &realm = "Loopback");

    LoopbackHttpServer();
    // On the given port of 127.0.0.1 (0: a free one); a port in use ends the process.
    explicit LoopbackHttpServer(quint16 port);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer &) = delete;
    LoopbackHttpServer &operator=(const LoopbackHttpServer &) = delete;

    quint16 port() const;
    // "http://127.0.0.1:<port>" followed by pathAndQuery.
    QByteArray url(const QByteArray &pathAndQuery = "/") const;

    // Requests for `path` (exact, without the query) go to handler; a later route replaces it.
    void route(const QByteArray &path, Handler handler);

    // Requests received so far, oldest first.
    QList<Request> requests() const;
    // Waits until at least `count` requests have come in; false on time-out.
    bool waitForRequests(int count, int timeoutMs = 10000) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
