// brimor-testhost serve against peers that are not the page: requests are judged from their head,
// heads and bodies are bounded, a head that does not arrive is given up, and the accept loop
// waits when the process is out of descriptors.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "net/http.hpp"
#include "support/child.hpp"
#include "support/sandbox.hpp"

#ifndef _WIN32
#include <unistd.h>

#include <fstream>
#include <sstream>
#endif

using namespace brimor;
using brimor::test::Sandbox;
using Conn = brimor::test::LoopbackConnection;

namespace {

std::string status_line(const std::string& response) { return response.substr(0, response.find("\r\n")); }

struct Served {
    unsigned short port = 0;
    std::string host;  // "127.0.0.1:PORT"
    std::string url;   // "http://127.0.0.1:PORT/"
    void take(const std::string& line) {
        url = line;
        host = line.substr(7, line.size() - 8);
        port = static_cast<unsigned short>(std::stoul(host.substr(host.find(':') + 1)));
    }
    std::string head(const std::string& method, const std::string& path, const std::string& headers) const {
        return method + " " + path + " HTTP/1.1\r\nHost: " + host + "\r\n" + headers + "\r\n";
    }
    bool still_serves() const {
        auto r = net::http_get(url + "logo.png");
        return r && r->status == 200;
    }
};

}  // namespace

TEST(Serve, RequestsAreJudgedFromTheirHeadAndBounded) {
    Sandbox sb;
    test::Child host(BRIMOR_TESTHOST, {"serve"});
    ASSERT_TRUE(host.started());
    Served s;
    s.take(host.read_line());
    const std::string own = "Origin: http://" + s.host + "\r\n";
    struct Case {
        std::string request;
        std::string status;
    } cases[] = {
        // A foreign page's 256 MB call is refused before its body is read: none is sent here.
        {s.head("POST", "/__brimor/invoke", "Origin: http://example.com\r\nContent-Length: 268435456\r\n"),
         "HTTP/1.1 403 Forbidden"},
        {s.head("POST", "/__brimor/invoke", "Content-Length: 268435456\r\n"), "HTTP/1.1 403 Forbidden"},
        {s.head("POST", "/__brimor/invoke", own + "Content-Length: 268435456\r\n"), "HTTP/1.1 413 Payload Too Large"},
        {s.head("POST", "/__brimor/invoke", own + "Content-Length: 99999999999999999999999\r\n"),
         "HTTP/1.1 413 Payload Too Large"},
        {s.head("POST", "/__brimor/invoke", own + "Content-Length: -1\r\n"), "HTTP/1.1 400 Bad Request"},
        {s.head("POST", "/__brimor/invoke", own + "Content-Length: x\r\n"), "HTTP/1.1 400 Bad Request"},
        {s.head("POST", "/__brimor/invoke", own + "Content-Length: 1 2\r\n"), "HTTP/1.1 400 Bad Request"},
        {s.head("GET", "/", "Content-Length: +3\r\n"), "HTTP/1.1 400 Bad Request"},
        // A head that never ends.
        {"GET / HTTP/1.1\r\nX-Filler: " + std::string(1 << 17, 'a'), "HTTP/1.1 431 Request Header Fields Too Large"},
        // Content-Length given twice (or as a list) frames the body only when every value agrees;
        // values that differ leave it unknown.
        {s.head("GET", "/", "Content-Length: 0\r\nContent-Length: 3\r\n") + "abc", "HTTP/1.1 400 Bad Request"},
        {s.head("POST", "/__brimor/invoke", own + "Content-Length: 2\r\nContent-Length: 9\r\n") + "{}",
         "HTTP/1.1 400 Bad Request"},
        {s.head("GET", "/", "Content-Length: 3, 4\r\n") + "abc", "HTTP/1.1 400 Bad Request"},
        {s.head("GET", "/", "Content-Length: 3,\r\n") + "abc", "HTTP/1.1 400 Bad Request"},
        {s.head("GET", "/", "Content-Length: 3\r\ncontent-length: 3\r\n") + "abc", "HTTP/1.1 200 OK"},
        {s.head("GET", "/", "Content-Length: 3 , 3\r\n") + "abc", "HTTP/1.1 200 OK"},
        // No transfer coding is read: a chunked body would be taken for the next request.
        {s.head("POST", "/__brimor/invoke", own + "Transfer-Encoding: chunked\r\n") + "2\r\n{}\r\n0\r\n\r\n",
         "HTTP/1.1 501 Not Implemented"},
        {s.head("POST", "/__brimor/invoke", own + "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n") + "{}",
         "HTTP/1.1 501 Not Implemented"},
        {s.head("GET", "/", "Transfer-Encoding: identity\r\n"), "HTTP/1.1 501 Not Implemented"},
        // Within the bounds the body is read and judged as before.
        {s.head("POST", "/__brimor/invoke", own + "Content-Length: 2\r\n") + "{}", "HTTP/1.1 400 Bad Request"},
        {s.head("GET", "/", "Content-Length: 3\r\n") + "abc", "HTTP/1.1 200 OK"},
    };
    for (auto& c : cases) {
        Conn conn(s.port);
        ASSERT_TRUE(conn.connected());
        conn.send(c.request);
        EXPECT_EQ(status_line(conn.read_until("\r\n\r\n")), c.status) << c.request.substr(0, 120);
        ASSERT_TRUE(s.still_serves()) << c.request.substr(0, 120);
    }

    // A refused call's connection is closed once answered: the body it still sends is never
    // taken for a request.
    Conn conn(s.port);
    conn.send(s.head("POST", "/__brimor/invoke", "Origin: http://example.com\r\nContent-Length: 40\r\n"));
    auto answer = conn.read_until("Forbidden");
    EXPECT_EQ(status_line(answer), "HTTP/1.1 403 Forbidden");
    EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << answer;
    conn.send("GET / HTTP/1.1\r\nHost: " + s.host + "\r\n\r\n");
    EXPECT_EQ(conn.read_until("\r\n\r\n").find("200 OK"), std::string::npos);

    // So is a chunked call's: its chunks and a request sent after them get no answer.
    Conn chunked(s.port);
    chunked.send(s.head("POST", "/__brimor/invoke", own + "Transfer-Encoding: chunked\r\n") +
                 "4\r\nGET \r\n0\r\n\r\nGET / HTTP/1.1\r\nHost: " + s.host + "\r\n\r\n");
    answer = chunked.read_until("never sent");
    EXPECT_EQ(status_line(answer), "HTTP/1.1 501 Not Implemented");
    EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("HTTP/1.1", 1), std::string::npos) << answer;
}

TEST(Serve, AHeadThatDoesNotArriveIsGivenUp) {
    Sandbox sb;
    test::Child host(BRIMOR_TESTHOST, {"serve", "--request-timeout", "300"});
    ASSERT_TRUE(host.started());
    Served s;
    s.take(host.read_line());
    // Part of a head, then nothing: answered with 408 and closed.
    Conn slow(s.port);
    slow.send("GET / HTTP/1.1\r\nHost: ");
    EXPECT_EQ(status_line(slow.read_until("\r\n\r\n")), "HTTP/1.1 408 Request Timeout");
    // A body that does not arrive is given up the same way.
    Conn short_body(s.port);
    short_body.send(s.head("POST", "/__brimor/invoke", "Origin: http://" + s.host + "\r\nContent-Length: 9\r\n") +
                    "{");
    EXPECT_EQ(status_line(short_body.read_until("\r\n\r\n")), "HTTP/1.1 408 Request Timeout");
    // A connection that sends nothing is closed without an answer.
    Conn idle(s.port);
    EXPECT_EQ(idle.read_until("\r\n\r\n"), "");
    EXPECT_TRUE(s.still_serves());
}

#ifndef _WIN32
namespace {

// CPU seconds the process has used, from /proc.
double cpu_seconds(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 0; i < 13 && rest >> field; ++i)
        if (i == 11 || i == 12) ticks += std::stol(field);  // utime, stime
    return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace

// At its descriptor limit the loop waits before it tries again instead of spinning on the
// listening socket, and serves again once descriptors are free.
TEST(Serve, OutOfDescriptorsTheAcceptLoopWaits) {
    Sandbox sb;
    test::Child host("/bin/sh", {"-c", "ulimit -n 48 && echo $$ && exec \"$0\" serve", BRIMOR_TESTHOST});
    ASSERT_TRUE(host.started());
    const std::string pid = host.read_line();
    Served s;
    s.take(host.read_line());
    ASSERT_TRUE(s.still_serves());
    std::vector<std::unique_ptr<Conn>> held;
    for (int i = 0; i < 64; ++i) held.push_back(std::make_unique<Conn>(s.port));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double before = cpu_seconds(pid);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const double used = cpu_seconds(pid) - before;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A spinning loop takes a whole core; one that waits takes next to nothing.
    EXPECT_LT(used, wall / 4) << used << " CPU seconds in " << wall;
    held.clear();
    bool served = false;
    for (int i = 0; i < 50 && !(served = s.still_serves()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(served);
}
#endif
