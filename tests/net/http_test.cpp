/*
 * Tests http_get and http_get_detailed against a local HttpServer, which records every request.
 * Covered: whole binary bodies, error statuses returned as responses, and status_text phrasing.
 * Also covered: that no headers are added by the client, that caller headers survive redirects,
 * and that redirects stop after ten. Finally it checks rejection of non-HTTP schemes, connection
 * and truncation errors, separately bounded head and body timeouts, and the http_proxy environment
 * variable. http_get_detailed exposes whether a failure came before or inside the body, and the
 * status if the head had arrived.
 */
#include "net/http.hpp"
#include "os/env.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "os/test_switches.hpp"
#include "support/http_server.hpp"

namespace brimor::net {
namespace {

using namespace std::chrono_literals;
using test::HttpServer;

TEST(HttpGet, ReturnsStatusReasonAndBinaryBodyWhole) {
    HttpServer server;
    std::string body;
    // Three million patterned bytes, with byte 10 forced to NUL so that a body cut at the first
    // NUL fails the comparison.
    for (unsigned i = 0; i < 3'000'000; ++i) body.push_back(static_cast<char>((i * 7919u) >> 3));
    body[10] = '\0';
    server.route("/blob", {.body = body});

    auto r = http_get(server.url("/blob"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->status_text(), "200 OK");
    EXPECT_TRUE(r->body == body);
}

TEST(HttpGet, ErrorStatusIsAResponseWithItsBodyAndStatusText) {
    HttpServer server;
    server.route("/missing", {.status = 404, .body = "{\"message\":\"Not Found\"}"});
    server.route("/custom", {.status = 404, .reason = "Nothing Here"});
    server.route("/bare", {.status = 404, .reason = ""});
    server.route("/odd", {.status = 599, .reason = ""});

    // A 404 is a successful result carrying its body, not an error.
    auto r = http_get(server.url("/missing"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->status, 404);
    EXPECT_EQ(r->status_text(), "404 Not Found");
    EXPECT_EQ(r->body, "{\"message\":\"Not Found\"}");

    // The standard phrase, whatever the server sent (its own, or none as with HTTP/2); a code
    // without a registered phrase is the number alone.
    auto custom = http_get(server.url("/custom"));
    // reason keeps the server's own phrase, while status_text below ignores it.
    EXPECT_EQ(custom->reason, "Nothing Here");
    EXPECT_EQ(custom->status_text(), "404 Not Found");
    EXPECT_EQ(http_get(server.url("/bare"))->status_text(), "404 Not Found");
    EXPECT_EQ(http_get(server.url("/odd"))->status_text(), "599");
    EXPECT_EQ(status_text(500), "500 Internal Server Error");
}

TEST(HttpGet, SendsNoHeaderOfItsOwnAndCarriesAddedHeadersThroughRedirects) {
    HttpServer server;
    server.route("/plain", {.body = "x"});
    server.route("/start", HttpServer::redirect("/plain"));

    ASSERT_TRUE(http_get(server.url("/plain")));
    // requests() accumulates over the server's life, so it is checked after each call.
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_FALSE(seen[0].header("User-Agent"));
    // Only Host and Accept may appear.
    for (const auto& [name, value] : seen[0].headers)
        EXPECT_TRUE(name == "Host" || name == "Accept") << name << ": " << value;

    HttpOptions opts;
    opts.headers = {{"User-Agent", "Zelvane-Brimor/0.1"}};
    ASSERT_TRUE(http_get(server.url("/start"), opts));
    seen = server.requests();
    // The earlier /plain request is still seen[0]; the redirect adds /start and a second /plain.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].path, "/start");
    EXPECT_EQ(seen[2].path, "/plain");
    EXPECT_EQ(seen[1].header("User-Agent"), "Zelvane-Brimor/0.1");
    EXPECT_EQ(seen[2].header("User-Agent"), "Zelvane-Brimor/0.1");
}

// A chain of `hops` redirects from /r0 to /final, mixing codes and relative/absolute targets.
void chain(HttpServer& server, int hops) {
    const int codes[] = {301, 302, 303, 307, 308};
    for (int i = 0; i < hops; ++i) {
        // The last hop points to /final. For 3 hops: /r0 gives 301 to "/r1", /r1 gives 302 to the
        // absolute URL of /r2, and /r2 gives 303 to "/final".
        std::string next = i + 1 == hops ? "/final" : "/r" + std::to_string(i + 1);
        if (i % 2) next = server.url(next);
        // Codes cycle through the five, so 10 hops use each twice.
        server.route("/r" + std::to_string(i), HttpServer::redirect(next, codes[i % 5]));
    }
    server.route("/final", {.body = "arrived"});
}

TEST(HttpGet, FollowsUpToTenRedirects) {
    HttpServer server;
    chain(server, 10);
    auto r = http_get(server.url("/r0"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "arrived");
    // Ten redirects plus the final page.
    EXPECT_EQ(server.requests().size(), 11u);
}

TEST(HttpGet, MoreThanTenRedirectsFailWithTheClientsText) {
    HttpServer server;
    chain(server, 11);
    auto r = http_get_detailed(server.url("/r0"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Maximum (10) redirects followed");
    EXPECT_FALSE(r.error().in_body);
    // The limit trips before /final is ever asked for, which is also why in_body is false.
    EXPECT_TRUE(server.requests_to("/final").empty());
}

TEST(HttpGet, RefusesSchemesOtherThanHttpEvenThroughARedirect) {
    HttpServer server;
    server.route("/to-file", HttpServer::redirect("file:///etc/passwd"));
    auto r = http_get(server.url("/to-file"));
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("file"), std::string::npos) << r.error();

    auto direct = http_get("file:///etc/passwd");
    ASSERT_FALSE(direct);
    EXPECT_FALSE(direct.error().empty());
}

TEST(HttpGet, ConnectionFailureGivesTheClientsText) {
    std::string url;
    {
        // The server is destroyed at the end of this block, so its URL afterwards points at a
        // closed port.
        HttpServer gone;
        url = gone.url("/x");
    }
    auto r = http_get(url);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("Failed to connect to 127.0.0.1")) << r.error();
}

TEST(HttpGet, TruncatedBodyFailsAfterTheHeadWithTheStatusKnown) {
    HttpServer server;
    // The header promises 20 bytes but only 10 are sent. The head arrived, so the status is known
    // and the failure counts as in the body.
    server.route("/short", {.status = 404, .body = "0123456789", .content_length = 20});
    auto r = http_get_detailed(server.url("/short"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "transfer closed with 10 bytes remaining to read");
    EXPECT_TRUE(r.error().in_body);
    EXPECT_EQ(r.error().status, 404);
    EXPECT_EQ(status_text(r.error().status), "404 Not Found");
}

TEST(HttpGet, HeadSlowerThanTheTimeoutFails) {
    HttpServer server;
    server.route("/late", {.body = "late", .head_delay = 3000ms});
    auto start = std::chrono::steady_clock::now();
    auto r = http_get_detailed(server.url("/late"), {.timeout = 1000ms});
    auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().message.starts_with("Operation timed out after ")) << r.error().message;
    EXPECT_FALSE(r.error().in_body);
    // Under 2.9 s, against a 3 s head delay, shows the client gave up at the timeout instead of
    // waiting for the head.
    EXPECT_LT(took, 2900ms);
}

TEST(HttpGet, BodySlowerThanTheTimeoutFailsEvenWhileDataKeepsFlowing) {
    HttpServer server;
    // 40 chunks 100 ms apart: data never pauses for long, but the whole body needs ~4 s.
    server.route("/drip", {.body = std::string(400, 'b'), .drip_bytes = 10, .drip_interval = 100ms});
    auto start = std::chrono::steady_clock::now();
    auto r = http_get_detailed(server.url("/drip"), {.timeout = 1000ms});
    auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().message.starts_with("Operation timed out after ")) << r.error().message;
    // The message reports progress against the declared 400-byte length.
    EXPECT_NE(r.error().message.find("out of 400 bytes received"), std::string::npos) << r.error().message;
    EXPECT_TRUE(r.error().in_body);
    EXPECT_EQ(r.error().status, 200);
    // Under 3.5 s, against roughly 4 s of dripping, shows the bound covers total body time, not
    // idle gaps.
    EXPECT_LT(took, 3500ms);
}

TEST(HttpGet, HeadAndBodyWaitsAreBoundedSeparately) {
    HttpServer server;
    // Each wait (~0.8 s) is within the 1.5 s bound, their sum is not.
    server.route("/both", {.body = std::string(9, 'c'), .head_delay = 800ms, .drip_bytes = 1,
                           .drip_interval = 100ms});
    auto r = http_get(server.url("/both"), {.timeout = 1500ms});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->body, std::string(9, 'c'));
}

TEST(HttpGet, TakesTheProxyFromTheEnvironment) {
    HttpServer proxy;
    proxy.route("/dist/file.zip", {.body = "via proxy"});
    // The variable is restored before any assertion so that a failed ASSERT cannot leave the proxy
    // set for later tests.
    auto saved = os::env_var("http_proxy");
    os::set_env_var_for_tests("http_proxy", proxy.base_url());
    // A .invalid host never resolves, so only the proxy can answer.
    auto r = http_get("http://downloads.invalid/dist/file.zip");
    os::set_env_var_for_tests("http_proxy", saved);

    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->body, "via proxy");
    ASSERT_EQ(proxy.requests().size(), 1u);
    // Through a proxy, the request target is the full absolute URL, not just the path.
    EXPECT_EQ(proxy.requests()[0].target, "http://downloads.invalid/dist/file.zip");
}

}  // namespace
}  // namespace brimor::net
