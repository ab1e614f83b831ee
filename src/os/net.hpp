#pragma once
// Network probes.
#include <chrono>
#include <cstdint>
#include <string_view>

namespace brimor::os {

// Whether something accepts a TCP connection at `address` (an IPv4 or IPv6 address in its text
// form, without brackets; no name is looked up) on `port` within `timeout`: a non-blocking
// connect, a wait for the socket to become writable, then the socket's pending error. A
// refusal, the time-out, an address that is not one and any socket error all answer false.
bool tcp_port_open(std::string_view address, std::uint16_t port, std::chrono::milliseconds timeout);

}  // namespace brimor::os
