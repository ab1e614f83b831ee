#pragma once
// Numeric IP addresses and a TCP connect bounded in time. No name is ever looked up here: a text
// that is not an address in numeric form is simply not an address.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brimor::os {

struct IpAddress {
    enum class Family { V4, V6 };
    Family family = Family::V4;
    std::array<std::uint8_t, 16> bytes{};  // network order; an IPv4 address uses the first four
    bool operator==(const IpAddress&) const = default;
};

inline IpAddress ipv4_loopback() { return IpAddress{IpAddress::Family::V4, {127, 0, 0, 1}}; }

// The whole text as an IPv4 address in dotted-decimal form, else as an IPv6 address in its text
// form (no brackets, zone or port); none for anything else, host names included.
std::optional<IpAddress> parse_ip_address(std::string_view text);

// The address's usual text form ("127.0.0.1", "::1"; IPv6 without brackets).
std::string ip_address_text(const IpAddress& address);

// Opens a TCP stream socket of the address's family, connects without blocking, waits at most
// `timeout` for the connection, reads the socket's pending error and closes the socket. True
// only for a connection established in time; a refusal, a time-out or any socket error is false.
bool tcp_port_open(const IpAddress& address, std::uint16_t port, std::chrono::milliseconds timeout);

}  // namespace brimor::os
