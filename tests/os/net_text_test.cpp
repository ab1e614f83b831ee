/*
 * Tests numeric IP parsing and printing, TCP reachability of loopback listeners, and full Unicode
 * lowercasing of UTF-8. parse_ip_address takes only a bare dotted-quad or IPv6 literal, with no
 * brackets, zone, port, short form, leading zero or space. ip_address_text prints lowercase hex
 * with a run of zero groups written as "::". tcp_port_open is probed with a 750 ms limit.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "os/net.hpp"
#include "os/text.hpp"
#include "support/listener.hpp"

using namespace brimor;
using namespace std::chrono_literals;
using test::Listener;

TEST(IpAddresses, NumericFormsOnly) {
    struct Case {
        const char* text;
        const char* parsed;  // the usual text form, or null when the text is not an address
    } cases[] = {
        {"127.0.0.1", "127.0.0.1"},
        {"192.168.10.20", "192.168.10.20"},
        {"::1", "::1"},
        {"0:0:0:0:0:0:0:1", "::1"},
        {"2001:DB8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
        {"::ffff:10.0.0.1", "::ffff:10.0.0.1"},
        {"[::1]", nullptr},
        {"fe80::1%eth0", nullptr},
        {"127.0.0.1:31415", nullptr},
        {"127.1", nullptr},
        {"127.0.0.01", nullptr},
        {"256.0.0.1", nullptr},
        {" 127.0.0.1", nullptr},
        {"localhost", nullptr},
        {"foundry.example", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        auto a = os::parse_ip_address(c.text);
        if (!c.parsed) {
            EXPECT_FALSE(a) << c.text;
            continue;
        }
        ASSERT_TRUE(a) << c.text;
        EXPECT_EQ(os::ip_address_text(*a), c.parsed) << c.text;
    }
    // The text is 11 bytes with a NUL after the address; it must be refused, not read only up to
    // the NUL.
    EXPECT_FALSE(os::parse_ip_address(std::string_view("127.0.0.1\0x", 11)));
    EXPECT_EQ(os::parse_ip_address("127.0.0.1"), os::ipv4_loopback());
    EXPECT_EQ(os::parse_ip_address("::1")->family, os::IpAddress::Family::V6);
}

TEST(TcpPortOpen, ConnectsToListenersOverBothFamilies) {
    auto v4 = Listener::open("127.0.0.1");
    ASSERT_TRUE(v4);
    EXPECT_TRUE(os::tcp_port_open(os::ipv4_loopback(), v4->port(), 750ms));
    EXPECT_FALSE(os::tcp_port_open(os::ipv4_loopback(), Listener::closed_port(), 750ms));

    auto v6 = Listener::open("::1");
    // The IPv4 checks have already run when a missing IPv6 loopback skips the rest.
    if (!v6) GTEST_SKIP() << "no IPv6 loopback here";
    EXPECT_TRUE(os::tcp_port_open(*os::parse_ip_address("::1"), v6->port(), 750ms));
    // An IPv4 listener is not reached over IPv6.
    EXPECT_FALSE(os::tcp_port_open(*os::parse_ip_address("::1"), v4->port(), 750ms));
}

TEST(UnicodeLowercase, FullMappingsInEveryScript) {
    struct Case {
        const char* text;
        const char* lower;
    } cases[] = {
        {"Alpha", "alpha"},
        {"ÀÉÎÕÜ", "àéîõü"},
        {"ΑΒΓ", "αβγ"},
        {"ΟΔΟΣ", "οδος"},                     // a final capital sigma becomes ς
        {"Привет", "привет"},
        {"Ա", "ա"},                            // Armenian
        {"\xC4\xB0", "i\xCC\x87"},             // İ: "i" and a combining dot above
        {"\xE2\x84\xAA", "k"},                 // KELVIN SIGN
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},  // DESERET CAPITAL LONG I, outside the BMP
        {"日本", "日本"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(os::unicode_lowercase(c.text), c.lower) << c.text;
    // An invalid byte becomes U+FFFD, whose UTF-8 form is EF BF BD.
    EXPECT_EQ(os::unicode_lowercase("A\xFFZ"), "a\xEF\xBF\xBDz");
    // Growth beyond the first estimate of the buffer.
    std::string many;
    for (int i = 0; i < 500; ++i) many += "\xC4\xB0";
    // 500 copies of the 2-byte İ are 1000 bytes, and each lowers to a 3-byte "i" plus combining
    // dot, giving 1500 bytes, more than the input's size.
    EXPECT_EQ(os::unicode_lowercase(many).size(), 1500u);
}
