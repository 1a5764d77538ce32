#pragma once

#include "Platform/Runtime/Exception.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>

// A failed socket operation; Code is the system's error number (ETIMEDOUT, ECONNREFUSED, ...).
class ESocketError : public Exception
{
public:
    ESocketError(int code, const QString &message) : Exception(message), m_code(code) {}
    int Code() const { return m_code; }
    QString className() const override { return QStringLiteral("ESocketError"); }

private:
    int m_code;
};
// The peer closed the connection.
KIVO_DECLARE_EXCEPTION(EConnClosedGracefully, Exception);
// A read or write on a client that is not connected.
KIVO_DECLARE_EXCEPTION(ENotConnected, Exception);
// A line that did not end within the allowed length.
KIVO_DECLARE_EXCEPTION(ELineTooLong, Exception);

// Bytes arriving one after another: Receive waits for at least one byte and raises when none can
// come (closed, timed out, aborted).
class TByteSource
{
public:
    virtual ~TByteSource() = default;
    // Fills 1 to size bytes and returns their count.
    virtual qint64 Receive(char *buffer, qint64 size) = 0;
};

// Line and exact-length reads over a byte source, with its own buffer.
class TByteReader
{
public:
    explicit TByteReader(TByteSource &source) : m_source(source) {}

    // The bytes up to LF, without the LF and a CR before it. Raises ELineTooLong when maxLength
    // bytes arrived without an LF.
    QByteArray ReadLn(qsizetype maxLength);
    // Exactly count bytes.
    QByteArray ReadExact(qsizetype count);
    // Four bytes in network byte order.
    quint32 ReadUInt32();
    // Forgets buffered bytes (a new connection).
    void Clear();

private:
    void Fill();

    TByteSource &m_source;
    QByteArray m_buffer;
    qsizetype m_position = 0;
};

// A blocking TCP client over POSIX sockets. Every wait runs in short slices and ends early with
// EAbort when AbortCheck returns true, so the owning thread can stop it from outside.
class TTcpClient : public TByteSource
{
public:
    TTcpClient(const QString &host, int port);
    ~TTcpClient() override;

    TTcpClient(const TTcpClient &) = delete;
    TTcpClient &operator=(const TTcpClient &) = delete;

    const QString &Host() const { return m_host; }
    int Port() const { return m_port; }
    int ConnectTimeOut = 20000; // ms
    int ReadTimeOut = 120000;   // ms, for each wait for incoming bytes
    std::function<bool()> AbortCheck;
    // Called on the connecting thread after a connect and after a disconnect of an open connection.
    std::function<void()> OnConnected;
    std::function<void()> OnDisconnected;

    // Raises ESocketError (ETIMEDOUT when the time-out passes) or EAbort.
    void Connect();
    void Disconnect();
    bool Connected() const { return m_socket.load() >= 0; }
    void Write(const QByteArray &bytes);
    qint64 Receive(char *buffer, qint64 size) override;

private:
    // Waits for the events; false on time-out.
    bool Wait(int socket, short events, int timeOutMs);
    [[noreturn]] void Fail(int code, const QString &text = QString());

    QString m_host;
    int m_port;
    std::atomic<int> m_socket{-1};
};
