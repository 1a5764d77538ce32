#include "Platform/Net/TcpPort.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

TEST(TcpPort, APortIsFreeExactlyWhenNoServerListensOnItAndStaysFree)
{
    // A port the system hands out, with nobody on it once the probe server closes.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::AnyIPv4));
    const int port = probe.serverPort();
    probe.close();

    struct TCase
    {
        const char *what;
        // Occupies the port while the returned server lives; null for nobody.
        std::function<std::unique_ptr<QTcpServer>()> occupy;
        bool free;
    } cases[] = {
        {"nobody listens", [] { return nullptr; }, true},
        {"a server on every address", [&] {
             auto server = std::make_unique<QTcpServer>();
             EXPECT_TRUE(server->listen(QHostAddress::Any, quint16(port)));
             return server;
         }, false},
        {"a server on the loopback address only", [&] {
             auto server = std::make_unique<QTcpServer>();
             EXPECT_TRUE(server->listen(QHostAddress::LocalHost, quint16(port)));
             return server;
         }, false},
        {"closed again", [] { return nullptr; }, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<QTcpServer> holder = c.occupy();
        EXPECT_EQ(TCPPortFree(port), c.free);
    }
    // The probe left nothing behind: a server takes the port right after.
    EXPECT_TRUE(TCPPortFree(port));
    QTcpServer after;
    EXPECT_TRUE(after.listen(QHostAddress::Any, quint16(port)));
}

TEST(TcpPort, NumbersOutsideThePortRangeAreNeverFree)
{
    // 0 would pick any free port; 65616 would wrap round to 80.
    for (const int port : {0, -1, 65536, 65616, -65456})
        EXPECT_FALSE(TCPPortFree(port)) << port;
}
