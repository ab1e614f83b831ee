// TCP connect with a time-out through Winsock.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>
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

bool tcp_port_open(std::string_view address, std::uint16_t port, std::chrono::milliseconds timeout) {
    if (!winsock_ready()) return false;
    sockaddr_storage ss{};
    int len = 0;
    std::string text(address);
    auto* v4 = reinterpret_cast<sockaddr_in*>(&ss);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&ss);
    if (::inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        len = sizeof *v4;
    } else if (::inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        len = sizeof *v6;
    } else {
        return false;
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
