// Numeric addresses through inet_pton/inet_ntop (which never look a name up) and a non-blocking
// connect with a bounded wait. The Winsock side has the same shape: socket, FIONBIO, connect,
// a wait for writability, SO_ERROR, closesocket.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/net.hpp"

namespace brimor::os {

std::optional<IpAddress> parse_ip_address(std::string_view text) {
    // inet_pton reads up to a NUL; a NUL inside the text would cut it short.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string s(text);
    IpAddress a;
    if (::inet_pton(AF_INET, s.c_str(), a.bytes.data()) == 1) {
        a.family = IpAddress::Family::V4;
        return a;
    }
    if (::inet_pton(AF_INET6, s.c_str(), a.bytes.data()) == 1) {
        a.family = IpAddress::Family::V6;
        return a;
    }
    return std::nullopt;
}

std::string ip_address_text(const IpAddress& address) {
    char buf[INET6_ADDRSTRLEN] = {};
    const int family = address.family == IpAddress::Family::V4 ? AF_INET : AF_INET6;
    if (!::inet_ntop(family, address.bytes.data(), buf, sizeof buf)) return {};
    return buf;
}

namespace {

struct Socket {
    int fd = -1;
    ~Socket() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

bool tcp_port_open(const IpAddress& address, std::uint16_t port, std::chrono::milliseconds timeout) {
    sockaddr_storage storage{};
    socklen_t len = 0;
    if (address.family == IpAddress::Family::V4) {
        auto* sin = reinterpret_cast<sockaddr_in*>(&storage);
        sin->sin_family = AF_INET;
        sin->sin_port = htons(port);
        std::memcpy(&sin->sin_addr, address.bytes.data(), 4);
        len = sizeof(sockaddr_in);
    } else {
        auto* sin6 = reinterpret_cast<sockaddr_in6*>(&storage);
        sin6->sin6_family = AF_INET6;
        sin6->sin6_port = htons(port);
        std::memcpy(&sin6->sin6_addr, address.bytes.data(), 16);
        len = sizeof(sockaddr_in6);
    }

    Socket s;
    s.fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s.fd < 0) return false;
    if (::connect(s.fd, reinterpret_cast<const sockaddr*>(&storage), len) == 0) return true;
    if (errno != EINPROGRESS) return false;

    // Wait for writability; a signal does not extend the bound.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() < 0) left = std::chrono::milliseconds(0);
        pollfd p{s.fd, POLLOUT, 0};
        int n = ::poll(&p, 1, static_cast<int>(left.count()));
        if (n > 0) break;
        if (n == 0) return false;  // timed out
        if (errno != EINTR) return false;
    }
    int error = 0;
    socklen_t error_len = sizeof error;
    if (::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &error, &error_len) != 0) return false;
    return error == 0;
}

}  // namespace brimor::os
