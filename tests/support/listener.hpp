#pragma once
// A TCP socket listening on a loopback address, for probes that only need the handshake: the
// kernel completes connections into the backlog without an accept.
//
//   auto l = brimor::test::Listener::open("127.0.0.1");   // a free port
//   auto fixed = brimor::test::Listener::open("::1", 31414);
//   if (!l) GTEST_SKIP() << "no IPv6 loopback";
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#define ASIO_STANDALONE 1
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

namespace brimor::test {

class Listener {
public:
    // None when the address cannot be bound (no IPv6 loopback, the port taken).
    static std::unique_ptr<Listener> open(const std::string& address, std::uint16_t port = 0) {
        auto l = std::unique_ptr<Listener>(new Listener);
        asio::error_code ec;
        auto addr = asio::ip::make_address(address, ec);
        if (ec) return nullptr;
        asio::ip::tcp::endpoint ep(addr, port);
        l->acceptor_.open(ep.protocol(), ec);
        if (!ec) l->acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
        if (!ec) l->acceptor_.bind(ep, ec);
        if (!ec) l->acceptor_.listen(16, ec);
        if (ec) return nullptr;
        return l;
    }

    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

    // A port on which nothing listens (bound once, then released).
    static std::uint16_t closed_port() {
        auto l = open("127.0.0.1");
        return l ? l->port() : 1;
    }

private:
    Listener() : acceptor_(io_) {}
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
};

}  // namespace brimor::test
