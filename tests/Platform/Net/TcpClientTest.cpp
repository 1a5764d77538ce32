/*
 * Tests a byte reader fed by a source that hands out data in small pieces, and a TCP client
 * against a loopback listener that accepts but never sends. TPieceSource feeds TByteReader so that
 * line, integer and fixed-size reads are checked when data arrives split at every boundary.
 * TSilentPeer supplies a real port for the client to connect to, and destroying it closes the port
 * so that a connect is refused.
 */
#include "Platform/Net/TcpClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

// Hands out its bytes in pieces of a fixed size, then reports the end as a closed peer.
class TPieceSource : public TByteSource
{
public:
    TPieceSource(const QByteArray &bytes, qint64 pieceSize) : m_bytes(bytes), m_pieceSize(pieceSize) {}
    qint64 Receive(char *buffer, qint64 size) override
    {
        if (m_position >= m_bytes.size())
            throw EConnClosedGracefully(QStringLiteral("Connection Closed Gracefully."));
        // The count is the smallest of the caller's room, the piece size and what remains. For
        // example, room 100, piece 3 and 2 bytes left gives 2.
        const qint64 count = qMin(qMin(size, m_pieceSize), m_bytes.size() - m_position);
        memcpy(buffer, m_bytes.constData() + m_position, size_t(count));
        m_position += count;
        return count;
    }

private:
    QByteArray m_bytes;
    qint64 m_pieceSize;
    qint64 m_position = 0;
};

// A listening socket on 127.0.0.1 that accepts but never sends.
class TSilentPeer
{
public:
    TSilentPeer()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The zeroed sin_port asks the system to pick a free port, which getsockname reads back.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_socket, reinterpret_cast<sockaddr *>(&address), length);
        ::listen(m_socket, 4);
        ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~TSilentPeer() { ::close(m_socket); }
    int Port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
};

} // namespace

TEST(TByteReader, LinesAndExactReadsAcrossPieces)
{
    // A piece size of 1 splits every line ending and the integer, 3 cuts across line ends, and
    // 4096 hands over everything at once.
    for (qint64 pieceSize : {1, 3, 4096}) {
        static const char bytes[] = "ab\r\ncd\n\x01\x02\x03\x04xyz\r\n";
        TPieceSource source(QByteArray(bytes, sizeof bytes - 1), pieceSize);
        TByteReader reader(source);
        EXPECT_EQ(reader.ReadLn(100), "ab") << pieceSize;
        EXPECT_EQ(reader.ReadLn(100), "cd") << pieceSize;
        // Bytes 01 02 03 04 give 0x01020304, so the most significant byte comes first.
        EXPECT_EQ(reader.ReadUInt32(), 0x01020304u) << pieceSize;
        EXPECT_EQ(reader.ReadExact(3), "xyz") << pieceSize;
        EXPECT_EQ(reader.ReadLn(100), "") << pieceSize;
        EXPECT_THROW(reader.ReadExact(1), EConnClosedGracefully) << pieceSize;
    }
}

TEST(TByteReader, LineLongerThanTheCapFails)
{
    TPieceSource exact(QByteArray("12345\n"), 2);
    // A 5-character line passes a cap of 5, so the terminator is not counted against the cap.
    EXPECT_EQ(TByteReader(exact).ReadLn(5), "12345");
    TPieceSource longer(QByteArray(100, 'x') + "\n", 7);
    EXPECT_THROW(TByteReader(longer).ReadLn(10), ELineTooLong);
}

TEST(TTcpClient, RefusedConnectIsASocketError)
{
    // The peer closes its socket at the end of this block, leaving a port nobody listens on.
    int port = 0;
    {
        TSilentPeer peer;
        port = peer.Port();
    }
    TTcpClient client(QStringLiteral("127.0.0.1"), port);
    try {
        client.Connect();
        FAIL() << "connected to a closed port";
    } catch (const ESocketError &e) {
        EXPECT_EQ(e.Code(), ECONNREFUSED);
    }
    EXPECT_FALSE(client.Connected());
}

TEST(TTcpClient, SilentPeerTimesOutAndAbortEndsTheWait)
{
    TSilentPeer peer;
    TTcpClient client(QStringLiteral("127.0.0.1"), peer.Port());
    std::atomic<bool> connectedSeen{false};
    client.OnConnected = [&] { connectedSeen = true; };
    client.ReadTimeOut = 200;
    // The timed-out read below also drops the connection, so the second part must call Connect
    // again.
    client.Connect();
    EXPECT_TRUE(connectedSeen);
    char byte;
    try {
        client.Receive(&byte, 1);
        FAIL() << "read returned without data";
    } catch (const ESocketError &e) {
        EXPECT_EQ(e.Code(), ETIMEDOUT);
        EXPECT_EQ(e.message(), QStringLiteral("Read timed out"));
    }
    EXPECT_FALSE(client.Connected());

    client.ReadTimeOut = 600000;
    client.Connect();
    // With the long timeout in place, only AbortCheck returning true can end the wait, and it does
    // so with EAbort.
    client.AbortCheck = [] { return true; };
    EXPECT_THROW(client.Receive(&byte, 1), EAbort);
    client.Disconnect();
    EXPECT_THROW(client.Write("x"), ENotConnected);
}
