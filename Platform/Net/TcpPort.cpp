/*
 * Tests whether a TCP port is free by briefly listening on the wildcard address, first for IPv4,
 * then for IPv6, each on its own socket that is closed at once. WildcardListen tells a missing
 * address family apart from a real failure, so a system without IPv6 does not make a free port
 * look busy.
 */
#include "Platform/Net/TcpPort.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// NoFamily: the system lacks the address family; only IPv6 may be missing without failing the
// test.
enum class TListen { Listened, Failed, NoFamily };

TListen WildcardListen(int family, int port)
{
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno == EAFNOSUPPORT ? TListen::NoFamily : TListen::Failed;
    const int on = 1;
    // SO_REUSEADDR matches what a server sets, so the test judges the port as that server would
    // find it.
    bool ok = ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0;
    TListen result = TListen::Failed;
    if (ok && family == AF_INET6) {
        // The IPv4 side is tested on its own socket.
        ok = ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) == 0;
    }
    if (ok) {
        int bound = -1;
        if (family == AF_INET) {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(uint16_t(port));
            address.sin_addr.s_addr = htonl(INADDR_ANY);
            bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        } else {
            sockaddr_in6 address{};
            address.sin6_family = AF_INET6;
            address.sin6_port = htons(uint16_t(port));
            address.sin6_addr = in6addr_any;
            bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        }
        // A backlog of 1 is enough because nothing ever connects to this socket.
        if (bound == 0 && ::listen(fd, 1) == 0)
            result = TListen::Listened;
        else if (bound != 0 && family == AF_INET6 && errno == EADDRNOTAVAIL)
            // IPv6 switched off on every interface.
            result = TListen::NoFamily;
    }
    ::close(fd);
    return result;
}

} // namespace

bool TCPPortFree(int port)
{
    if (port < 1 || port > 65535)
        return false;
    // IPv4 must listen; a missing IPv4 family counts as not free.
    if (WildcardListen(AF_INET, port) != TListen::Listened)
        return false;
    // IPv6 fails the test only on Failed; no IPv6 socket support, or no IPv6 address at all, still
    // passes.
    return WildcardListen(AF_INET6, port) != TListen::Failed;
}
