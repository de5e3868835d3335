// Socket owners read from the kernel's tables for real connections on the loopback interface.
#include "hook/SocketOwner.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr uint32_t Loopback = 0x7f000001;

// An open file descriptor, closed at the end.
struct Fd {
    explicit Fd(int value) : fd(value) {}
    ~Fd() { close(); }
    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    int fd;
};

uint16_t localPort(int fd)
{
    sockaddr_in6 address {};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin6_port); // same place as sin_port
}

// A listening IPv4 socket on 127.0.0.1 and one connection to it, from a socket of family.
struct Connection {
    explicit Connection(int family)
        : listener(socket(AF_INET, SOCK_STREAM, 0)), client(socket(family, SOCK_STREAM, 0))
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(Loopback);
        EXPECT_EQ(bind(listener.fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(listener.fd, 1), 0);
        serverPort = localPort(listener.fd);
        if (family == AF_INET6) {
            sockaddr_in6 mapped {};
            mapped.sin6_family = AF_INET6;
            mapped.sin6_port = htons(serverPort);
            inet_pton(AF_INET6, "::ffff:127.0.0.1", &mapped.sin6_addr);
            EXPECT_EQ(connect(client.fd, reinterpret_cast<sockaddr*>(&mapped), sizeof mapped), 0);
        } else {
            address.sin_port = htons(serverPort);
            EXPECT_EQ(connect(client.fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        }
        clientPort = localPort(client.fd);
        accepted.fd = accept(listener.fd, nullptr, nullptr);
    }
    SocketOwner::Ends clientEnds() const { return {Loopback, clientPort, Loopback, serverPort}; }

    Fd listener;
    Fd client;
    Fd accepted{-1};
    uint16_t serverPort = 0;
    uint16_t clientPort = 0;
};

} // namespace

// Both families, since a browser's IPv4 connection may come from an IPv6 socket; once the
// client has closed, its socket lingers in the table under root, and that is no owner.
TEST(SocketOwner, FindsWhoHoldsALiveSocketAndNobodyForOneThatIsGone)
{
    for (int family : {AF_INET, AF_INET6}) {
        SCOPED_TRACE(family == AF_INET ? "IPv4 socket" : "IPv6 socket with an IPv4 end");
        Connection c(family);
        ASSERT_GE(c.accepted.fd, 0);
        EXPECT_EQ(SocketOwner::Find(c.clientEnds()), getuid());
        EXPECT_EQ(SocketOwner::Find({Loopback, c.serverPort, Loopback, c.clientPort}), getuid()) << "the server's side";
        EXPECT_EQ(SocketOwner::Find({Loopback, c.clientPort, Loopback, uint16_t(c.serverPort + 1)}), std::nullopt)
            << "both ends must match";

        c.client.close();
        c.accepted.close();
        EXPECT_EQ(SocketOwner::Find(c.clientEnds()), std::nullopt);
    }
}
