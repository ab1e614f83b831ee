/*
 * Tests os::tcp_port_open against loopback listeners opened here on ports the system picks.
 * Listener binds a zeroed address, so its port is zero and bind chooses a free one, which
 * getsockname then reads back. The tests check three things: a listening port answers and a closed
 * one does not within a bounded time, IPv6 loopback works where the host has it, and text that is
 * not a numeric address is refused.
 */
#include <gtest/gtest.h>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <chrono>

#include "os/net.hpp"

using namespace brimor;

namespace {

#ifdef _WIN32
using Socket = SOCKET;
constexpr Socket kNoSocket = INVALID_SOCKET;
void close_socket(Socket s) { ::closesocket(s); }
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
void close_socket(Socket s) { ::close(s); }
#endif

// A loopback listener on a free port; never accepts, so connections wait in its backlog.
struct Listener {
    Socket s = kNoSocket;
    std::uint16_t port = 0;

    explicit Listener(bool v6) {
#ifdef _WIN32
        // Winsock is started once per process by this static initializer; if that fails, every
        // Listener keeps s at kNoSocket.
        static bool ready = [] {
            WSADATA d;
            return ::WSAStartup(MAKEWORD(2, 2), &d) == 0;
        }();
        if (!ready) return;
#endif
        s = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        if (s == kNoSocket) return;
        sockaddr_storage ss{};
        socklen_t len;
        if (v6) {
            auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
            a->sin6_family = AF_INET6;
            a->sin6_addr = in6addr_loopback;
            len = sizeof *a;
        } else {
            auto* a = reinterpret_cast<sockaddr_in*>(&ss);
            a->sin_family = AF_INET;
            a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            len = sizeof *a;
        }
        // Any failed step closes the socket and leaves s at kNoSocket, which the tests check
        // before use.
        if (::bind(s, reinterpret_cast<sockaddr*>(&ss), len) != 0 || ::listen(s, 8) != 0 ||
            ::getsockname(s, reinterpret_cast<sockaddr*>(&ss), &len) != 0) {
            close_socket(s);
            s = kNoSocket;
            return;
        }
        // getsockname filled ss with the chosen port in network byte order, hence ntohs.
        port = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
    }
    ~Listener() { stop(); }
    // Closes at most once and resets s, so the destructor after an explicit stop does nothing.
    void stop() {
        if (s != kNoSocket) close_socket(s);
        s = kNoSocket;
    }
};

constexpr std::chrono::milliseconds kTimeout{750};

}  // namespace

TEST(TcpPortOpen, AnswersForAListenerOnly) {
    Listener l(false);
    ASSERT_NE(l.s, kNoSocket);
    EXPECT_TRUE(os::tcp_port_open("127.0.0.1", l.port, kTimeout));
    l.stop();
    // Refused (or, where loopback refusals are retried, timed out): either way not listening.
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(os::tcp_port_open("127.0.0.1", l.port, kTimeout));
    // Bounds the failing probe: a refusal and a kTimeout expiry both end well inside 5 s.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
}

TEST(TcpPortOpen, Ipv6Loopback) {
    Listener l(true);
    if (l.s == kNoSocket) GTEST_SKIP() << "no IPv6 loopback here";
    EXPECT_TRUE(os::tcp_port_open("::1", l.port, kTimeout));
}

TEST(TcpPortOpen, TextThatIsNotAnAddressIsNotLookedUp) {
    for (const char* text : {"localhost", "", "127.0.0.1:80", "[::1]", "example.invalid", "256.0.0.1"})
        EXPECT_FALSE(os::tcp_port_open(text, 80, kTimeout)) << text;
}
