/*
 * Makes a non-blocking POSIX socket behave as a blocking one. Each send, recv or connect that
 * would block goes to Wait, which polls in slices of at most waitSliceMs and asks AbortCheck
 * between slices. TByteReader keeps its own buffer and read position over any TByteSource, such as
 * TTcpClient, and calls Fill, which asks Receive for more bytes whenever a read needs them. Every
 * system failure goes through Fail, which closes the socket before raising ESocketError, so the
 * next use must call Connect again. The descriptor is atomic and swapped to -1 on close, so only
 * one closer ever closes it.
 */
#include "Platform/Net/TcpClient.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

// Longest single wait before AbortCheck is asked again.
constexpr int waitSliceMs = 100;

// The system's wording for an error number; Fail uses it when no text of its own is given.
QString ErrorText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

QByteArray TByteReader::ReadLn(qsizetype maxLength)
{
    for (;;) {
        const qsizetype end = m_buffer.indexOf('\n', m_position);
        // A line counts only when its LF lies within maxLength bytes of the position: with
        // maxLength 4, "abcd\n" is returned as "abcd", but "abcde\n" is not.
        if (end >= 0 && end - m_position <= maxLength) {
            QByteArray line = m_buffer.mid(m_position, end - m_position);
            m_position = end + 1;
            if (line.endsWith('\r'))
                line.chop(1);
            return line;
        }
        // Raises only once more than maxLength bytes are buffered without a usable LF; otherwise
        // Fill waits for more, and that wait raises if the connection ends.
        if (m_buffer.size() - m_position > maxLength)
            throw ELineTooLong(QStringLiteral("Maximum line length exceeded."));
        Fill();
    }
}

QByteArray TByteReader::ReadExact(qsizetype count)
{
    // Each Fill adds at least one byte or raises, so the loop ends; a count of 0 returns an empty
    // array without receiving.
    while (m_buffer.size() - m_position < count)
        Fill();
    QByteArray bytes = m_buffer.mid(m_position, count);
    m_position += count;
    return bytes;
}

quint32 TByteReader::ReadUInt32()
{
    const QByteArray bytes = ReadExact(4);
    quint32 value = 0;
    // Big-endian assembly: the bytes 00 00 01 02 give 258.
    for (char byte : bytes)
        value = (value << 8) | quint8(byte);
    return value;
}

void TByteReader::Clear()
{
    m_buffer.clear();
    m_position = 0;
}

void TByteReader::Fill()
{
    // Consumed bytes are dropped before appending, so the buffer holds only unread data, and a
    // position of 0 keeps indexOf offsets valid.
    if (m_position > 0) {
        m_buffer.remove(0, m_position);
        m_position = 0;
    }
    char chunk[4096];
    // Receive returns at least one byte or raises, so count is always positive here.
    const qint64 count = m_source.Receive(chunk, sizeof chunk);
    m_buffer.append(chunk, count);
}

TTcpClient::TTcpClient(const QString &host, int port) : m_host(host), m_port(port) {}

TTcpClient::~TTcpClient()
{
    // The destructor closes without calling OnDisconnected; exchange stops a concurrent Disconnect
    // from closing the same descriptor twice.
    const int socket = m_socket.exchange(-1);
    if (socket >= 0)
        ::close(socket);
}

void TTcpClient::Connect()
{
    if (Connected())
        return;
    addrinfo hints{};
    // AF_UNSPEC lets the lookup return both IPv4 and IPv6 addresses; they are tried in the order
    // returned until one connects.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *addresses = nullptr;
    const QByteArray port = QByteArray::number(m_port);
    const int resolved = ::getaddrinfo(m_host.toUtf8().constData(), port.constData(), &hints, &addresses);
    if (resolved != 0)
        throw ESocketError(EHOSTUNREACH, QStringLiteral("Host %1 not found: %2").arg(m_host, QString::fromLocal8Bit(gai_strerror(resolved))));
    // Each failed address overwrites this, so Fail reports the error of the last address tried.
    int lastError = ECONNREFUSED;
    for (addrinfo *address = addresses; address; address = address->ai_next) {
        // Non-blocking, so connect returns EINPROGRESS and the wait can honour ConnectTimeOut and
        // AbortCheck.
        const int socket = ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                    address->ai_protocol);
        if (socket < 0) {
            lastError = errno;
            continue;
        }
        int error = 0;
        if (::connect(socket, address->ai_addr, address->ai_addrlen) != 0) {
            error = errno;
            if (error == EINPROGRESS) {
                // When Wait raises (EAbort or ESocketError), the socket and the address list are
                // freed before the exception leaves.
                try {
                    error = Wait(socket, POLLOUT, ConnectTimeOut) ? 0 : ETIMEDOUT;
                } catch (...) {
                    ::close(socket);
                    ::freeaddrinfo(addresses);
                    throw;
                }
                socklen_t length = sizeof error;
                // A writable socket only means the attempt ended; SO_ERROR gives its outcome, such
                // as ECONNREFUSED.
                if (error == 0 && ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                    error = errno;
            }
        }
        if (error == 0) {
            ::freeaddrinfo(addresses);
            // Stored only after success, so Connected stays false while addresses are being tried.
            m_socket.store(socket);
            if (OnConnected)
                OnConnected();
            return;
        }
        ::close(socket);
        lastError = error;
    }
    ::freeaddrinfo(addresses);
    Fail(lastError);
}

void TTcpClient::Disconnect()
{
    // Only the caller that swaps out a valid descriptor closes it and fires OnDisconnected; later
    // calls return at once.
    const int socket = m_socket.exchange(-1);
    if (socket < 0)
        return;
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
    if (OnDisconnected)
        OnDisconnected();
}

void TTcpClient::Write(const QByteArray &bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const int socket = m_socket.load();
        if (socket < 0)
            throw ENotConnected(QStringLiteral("Not Connected"));
        // MSG_NOSIGNAL makes a closed peer give EPIPE rather than a SIGPIPE signal; a partial send
        // continues from written.
        const ssize_t count = ::send(socket, bytes.constData() + written, size_t(bytes.size() - written), MSG_NOSIGNAL);
        if (count >= 0) {
            written += count;
            continue;
        }
        // EAGAIN, EWOULDBLOCK and EINTR lead to a wait and a retry; every other error ends the
        // connection.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            Fail(errno);
        if (!Wait(socket, POLLOUT, ReadTimeOut))
            Fail(ETIMEDOUT);
    }
}

qint64 TTcpClient::Receive(char *buffer, qint64 size)
{
    for (;;) {
        const int socket = m_socket.load();
        if (socket < 0)
            throw ENotConnected(QStringLiteral("Not Connected"));
        const ssize_t count = ::recv(socket, buffer, size_t(size), 0);
        if (count > 0)
            return count;
        // recv returning 0 means the peer closed the connection; Disconnect runs first, so
        // Connected is false when the exception is caught.
        if (count == 0) {
            Disconnect();
            throw EConnClosedGracefully(QStringLiteral("Connection Closed Gracefully."));
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            Fail(errno);
        if (!Wait(socket, POLLIN, ReadTimeOut))
            Fail(ETIMEDOUT, QStringLiteral("Read timed out"));
    }
}

bool TTcpClient::Wait(int socket, short events, int timeOutMs)
{
    // The deadline is fixed once, so many short slices never stretch the total wait past
    // timeOutMs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeOutMs);
    for (;;) {
        if (AbortCheck && AbortCheck())
            throw EAbort(QStringLiteral("Operation aborted"));
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd descriptor{socket, events, 0};
        // Each poll lasts at most waitSliceMs: with ReadTimeOut 120000, that gives up to 1200
        // polls of 100 ms, with AbortCheck asked before each.
        const int ready = ::poll(&descriptor, 1, int(qMin<qint64>(left, waitSliceMs)));
        // poll also reports POLLERR and POLLHUP without being asked, and these count as ready; the
        // following send, recv or getsockopt then reports the error.
        if (ready > 0)
            return true;
        // EINTR and an expired slice both loop back, and the deadline is checked again.
        if (ready < 0 && errno != EINTR)
            Fail(errno);
    }
}

void TTcpClient::Fail(int code, const QString &text)
{
    // A failed connection is not used again.
    Disconnect();
    // A given text replaces the system wording, as Receive does for read time-outs.
    throw ESocketError(code, text.isEmpty() ? ErrorText(code) : text);
}
