#pragma once

#include "tests/support/LoopbackHttpServer.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

// The remote-access service for tests, on 127.0.0.1: a command channel (TCP) that records each
// client's init line and then runs a script per connection, and an HTTP endpoint "/default.asp"
// that records every request (method, query, body) and answers by the query's S:
// c2 and c3 with the chosen post status, cu with "Msg:OK", a6/a3/a9 with pages that keep the account
// page contract, c4 with a home page. Other paths can be routed on http().
//
//     FakeRemoteAccessService service;
//     service.script([](FakeRemoteAccessService::Channel &channel) {
//         channel.command(plcCamerasInfo);
//         channel.line("7");
//         channel.block(QByteArray());
//         channel.hold();
//     });
//     ServiceHostSet(service.httpHost());
//     ... listener on 127.0.0.1 and service.channelPort() ...
class FakeRemoteAccessService
{
public:
    // One accepted channel connection, handed to the script on the service's thread.
    class Channel
    {
    public:
        explicit Channel(int socket) : m_socket(socket) {}
        // Each send returns false once the client is gone or the service stops.
        bool raw(const QByteArray &bytes);
        // The 32-bit code in network byte order.
        bool command(quint32 code);
        // The text followed by CR LF.
        bool line(const QByteArray &text);
        // The length line, the bytes and CR LF (just "0" CR LF for an empty block).
        bool block(const QByteArray &bytes);
        // Waits; false when the client left or the service stops meanwhile.
        bool sleep(int ms);
        // Keeps the connection open, sending nothing, until the client leaves or the service stops.
        void hold();
        const QByteArray &initLine() const { return m_initLine; }

    private:
        friend class FakeRemoteAccessService;
        int m_socket;
        QByteArray m_initLine;
        const std::atomic<bool> *m_stopping = nullptr;
    };
    using Script = std::function<void(Channel &channel)>;

    FakeRemoteAccessService();
    ~FakeRemoteAccessService();
    FakeRemoteAccessService(const FakeRemoteAccessService &) = delete;
    FakeRemoteAccessService &operator=(const FakeRemoteAccessService &) = delete;

    quint16 channelPort() const;
    // "127.0.0.1:<port>" of the HTTP endpoint, for ServiceHostSet.
    QString httpHost() const;
    LoopbackHttpServer &http();

    // Scripts run for the connections in turn; connections beyond the list run the last one.
    // Without a script a connection is closed after the init line.
    void script(const Script &script);
    // The init lines received (without CR LF), oldest first.
    QList<QByteArray> initLines() const;
    // Runs the event loop meanwhile, so the client's synchronised calls are served.
    bool waitForConnections(int count, int timeoutMs = 10000) const;
    // The status of the answers to S=c2 and S=c3 (200 at first).
    void postStatusSet(int status);
    // The requests to "/default.asp" whose S is the given operation, oldest first.
    QList<LoopbackHttpServer::Request> requests(const QByteArray &operation) const;

    // A port on 127.0.0.1 where nothing listens.
    static quint16 closedPort();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
