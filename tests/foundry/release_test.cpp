// Release metadata and the downloads.
#include <gtest/gtest.h>

#include "foundry/release.hpp"
#include "foundry/test_fixtures.hpp"

using namespace brimor;
using namespace brimor::test;
namespace fs = std::filesystem;

// Unknown keys are ignored. Missing, repeated or mistyped fields, text after the value, and arrays
// of the wrong length are refused with the decoder's line and column.
TEST(FoundryRelease, ReadsObjectAndArrayFormsStrictly) {
    auto ok = github_release_from_text(
        R"({"url":"x","tag_name":"v1.2.3","assets":[{"id":1,"name":"a.zip","browser_download_url":"http://h/a.zip"},["b.zip","http://h/b.zip"]]} )");
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(*ok, (GitHubRelease{"v1.2.3", {{"a.zip", "http://h/a.zip"}, {"b.zip", "http://h/b.zip"}}}));
    auto arr = github_release_from_text(R"(["v2",[]])");
    ASSERT_TRUE(arr) << arr.error();
    EXPECT_EQ(arr->tag_name, "v2");

    // A null error checks only that the text fails. The last case, a UTF-8 byte order mark ahead
    // of valid JSON, is refused with unpinned wording.
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {R"({"assets":[]})", "missing field `tag_name` at line 1 column 13"},
        {R"({"tag_name":"v1","tag_name":"v2","assets":[]})", "duplicate field `tag_name` at line 1 column 27"},
        {R"({"tag_name":1,"assets":[]})", "invalid type: integer `1`, expected a string at line 1 column 13"},
        {R"({"tag_name":"v1","assets":[]} x)", "trailing characters at line 1 column 31"},
        {R"({"tag_name":"v1","assets":[{"name":"a"}]})", "missing field `browser_download_url` at line 1 column 39"},
        {R"(["v1"])", "invalid length 1, expected struct GitHubRelease with 2 elements at line 1 column 6"},
        {R"({"tag_name":"v1","assets":[["a","b","c"]]})", "trailing characters at line 1 column 37"},
        {"\xEF\xBB\xBF{\"tag_name\":\"v1\",\"assets\":[]}", nullptr},
    };
    for (auto& c : cases) {
        auto r = github_release_from_text(c.text);
        ASSERT_FALSE(r) << c.text;
        if (c.error) {
            EXPECT_EQ(r.error(), c.error) << c.text;
        }
    }
}

// Only lowercase "v" is stripped, repeatedly; "vvv" leaves an empty version, which
// is_plain_foundry_version would refuse.
TEST(FoundryRelease, VersionDropsEveryLeadingLowercaseV) {
    EXPECT_EQ(foundry_version_from_tag("v1.2.3"), "1.2.3");
    EXPECT_EQ(foundry_version_from_tag("vv1.2.3"), "1.2.3");
    EXPECT_EQ(foundry_version_from_tag("1.2.3"), "1.2.3");
    EXPECT_EQ(foundry_version_from_tag("V1.2"), "V1.2");
    EXPECT_EQ(foundry_version_from_tag("vvv"), "");
    for (auto ok : {"1.2.3", "1.0.0-beta.1+build_7"}) EXPECT_TRUE(is_plain_foundry_version(ok)) << ok;
    for (auto bad : {"", "../../x", "1/2", "1\\2", "1?x=", "1#a", "1 2", "C:1", "1%2e"})
        EXPECT_FALSE(is_plain_foundry_version(bad)) << bad;
}

// hosts_at points every host, including the API host, at the loopback server, so kReleasePath is
// requested there. Exactly one GET with the client's User-Agent must arrive.
TEST(FoundryRelease, FetchSendsUserAgentAndIgnoresStatus) {
    HttpServer server;
    server.route(kReleasePath, HttpServer::Response{.body = release_json(server, "v1.0.0", {{"a.zip", "/a.zip"}})});
    auto r = fetch_latest_foundry_release(hosts_at(server.base_url()));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->tag_name, "v1.0.0");
    ASSERT_EQ(r->assets.size(), 1u);
    EXPECT_EQ(r->assets[0].browser_download_url, server.url("/a.zip"));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[0].header("User-Agent").value_or(""), "Zelvane-Brimor/0.1");

    // A rate-limit reply surfaces as the decoding failure of its body, never as a status.
    server.route(kReleasePath,
                 HttpServer::Response{.status = 403, .body = R"({"message":"API rate limit exceeded","documentation_url":"d"})"});
    // The 403 status is ignored and the body decoded. Column 61 is the closing brace of the
    // 61-character reply, where tag_name is found missing.
    auto limited = fetch_latest_foundry_release(hosts_at(server.base_url()));
    ASSERT_FALSE(limited);
    EXPECT_EQ(limited.error(), "Failed to parse Foundry release metadata: missing field `tag_name` at line 1 column 61");

    // A body cut short is a body failure too.
    server.route(kReleasePath, HttpServer::Response{.body = "{\"tag", .content_length = 500});
    // The server announces 500 bytes but sends five. The short body is still handed to the decoder
    // and fails with the metadata prefix.
    auto cut = fetch_latest_foundry_release(hosts_at(server.base_url()));
    ASSERT_FALSE(cut);
    EXPECT_TRUE(cut.error().starts_with("Failed to parse Foundry release metadata: ")) << cut.error();
}

// The server is destroyed at the end of the block, so nothing listens at base. The client's own
// non-empty error text comes back, without the parse prefix.
TEST(FoundryRelease, FetchConnectionFailureIsTheClientText) {
    std::string base;
    {
        HttpServer gone;
        base = gone.base_url();
    }
    auto r = fetch_latest_foundry_release(hosts_at(base));
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().starts_with("Failed to parse")) << r.error();
    EXPECT_FALSE(r.error().empty());
}

TEST(FoundryRelease, DownloadReportsStatusWithStandardReason) {
    HttpServer server;
    // The explicit length keeps the zero byte, so the returned bytes must match exactly.
    server.route("/ok.zip", HttpServer::Response{.body = std::string("PK\0\1", 4)});
    server.route("/odd", HttpServer::Response{.status = 404, .reason = "Nope", .body = "gone"});
    auto ok = download_foundry_asset(server.url("/ok.zip"));
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(*ok, std::string("PK\0\1", 4));
    EXPECT_EQ(server.requests()[0].header("User-Agent").value_or(""), "Zelvane-Brimor/0.1");

    auto missing = download_foundry_asset(server.url("/missing.zip"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Failed to download Foundry asset from " + server.url("/missing.zip") + " (HTTP 404 Not Found).");
    // The server's reason "Nope" is replaced by the standard phrase for 404, the same message an
    // unrouted path gets.
    auto odd = download_foundry_asset(server.url("/odd"));
    ASSERT_FALSE(odd);
    EXPECT_EQ(odd.error(), "Failed to download Foundry asset from " + server.url("/odd") + " (HTTP 404 Not Found).");
}
