// Numeric addresses and the bounded TCP connect through Winsock: inet_pton/inet_ntop (which
// never look a name up), then socket, FIONBIO, connect, a wait, SO_ERROR, closesocket, as on
// POSIX.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <string>

#include "os/net.hpp"

namespace brimor::os {

namespace {

bool winsock_ready() {
    static bool ready = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

}  // namespace

std::optional<IpAddress> parse_ip_address(std::string_view text) {
    if (!winsock_ready() || text.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string s(text);
    IpAddress a;
    if (::inet_pton(AF_INET, s.c_str(), a.bytes.data()) == 1) {
        a.family = IpAddress::Family::V4;
        return a;
    }
    // Winsock's IPv6 reader takes a zone ("fe80::1%eth0"), which is not an address here.
    if (s.find('%') == std::string::npos && ::inet_pton(AF_INET6, s.c_str(), a.bytes.data()) == 1) {
        a.family = IpAddress::Family::V6;
        return a;
    }
    return std::nullopt;
}

std::string ip_address_text(const IpAddress& address) {
    if (!winsock_ready()) return {};
    char buf[INET6_ADDRSTRLEN] = {};
    const int family = address.family == IpAddress::Family::V4 ? AF_INET : AF_INET6;
    if (!::inet_ntop(family, address.bytes.data(), buf, sizeof buf)) return {};
    return buf;
}

bool tcp_port_open(const IpAddress& address, std::uint16_t port, std::chrono::milliseconds timeout) {
    if (!winsock_ready()) return false;
    sockaddr_storage ss{};
    int len = 0;
    if (address.family == IpAddress::Family::V4) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&ss);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        std::memcpy(&v4->sin_addr, address.bytes.data(), 4);
        len = sizeof *v4;
    } else {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&ss);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        std::memcpy(&v6->sin6_addr, address.bytes.data(), 16);
        len = sizeof *v6;
    }
    SOCKET s = ::WSASocketW(ss.ss_family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return false;
    u_long nonblocking = 1;
    bool open = false;
    if (::ioctlsocket(s, FIONBIO, &nonblocking) == 0) {
        if (::connect(s, reinterpret_cast<sockaddr*>(&ss), len) == 0) {
            open = true;
        } else if (::WSAGetLastError() == WSAEWOULDBLOCK) {
            // Windows reports a failed connect in the exception set, not as writable, so both
            // are watched; the pending error decides.
            fd_set writable, failed;
            FD_ZERO(&writable);
            FD_ZERO(&failed);
            FD_SET(s, &writable);
            FD_SET(s, &failed);
            timeval tv{static_cast<long>(timeout.count() / 1000), static_cast<long>(timeout.count() % 1000 * 1000)};
            if (::select(0, nullptr, &writable, &failed, &tv) > 0 && FD_ISSET(s, &writable)) {
                int err = 0;
                int el = sizeof err;
                open = ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &el) == 0 && err == 0;
            }
        }
    }
    ::closesocket(s);
    return open;
}

}  // namespace brimor::os
