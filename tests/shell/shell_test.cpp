/*
 * Tests the shell's parts without a window: the compiled asset table against the built ui/dist
 * tree, the channel's envelope parsing, scheme limits, command routing and script building, the
 * navigation verdicts, and the generated context. route_call must answer each call through its
 * callback exactly once. resolve_script and emit_script embed values as JSON string literals in
 * the library's ASCII form. The Serve tests start brimor-testhost as a child process, take its
 * address from its first output line, and then talk to it over loopback.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>


#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "net/http.hpp"
#include "shell/asset_table.hpp"
#include "shell/channel.hpp"
#include "shell/context.hpp"
#include "shell/navigation.hpp"
#include "support/child.hpp"
#include "support/fake_app.hpp"
#include "support/sandbox.hpp"

using namespace brimor;
using namespace brimor::shell;
using brimor::test::FakeApp;
using brimor::test::Sandbox;
namespace fs = std::filesystem;

namespace {

// Built UI output in the source tree; the asset table is compared with it file by file, so a stale
// build fails the first test.
const fs::path kDist = fs::path(BRIMOR_SOURCE_DIR) / "ui/dist";

// Reads the whole file in binary, so bytes compare exactly with no newline translation.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Keys are "/" plus the forward-slash relative path. They must match the files on disk exactly,
// with none missing or extra, and be sorted.
TEST(AssetTable, EveryBuiltFileUnderItsKeyWithItsBytes) {
    ASSERT_TRUE(fs::exists(kDist / "index.html")) << "run `npm run build` in ui/";
    std::set<std::string> on_disk;
    for (auto& e : fs::recursive_directory_iterator(kDist))
        if (e.is_regular_file()) on_disk.insert("/" + fs::relative(e.path(), kDist).generic_string());
    auto keys = asset_keys();
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()), on_disk);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    for (auto& key : on_disk) {
        auto a = find_asset(key);
        ASSERT_TRUE(a) << key;
        EXPECT_EQ(a->bytes, slurp(kDist / key.substr(1))) << key;
    }
    for (auto key : {"/index.html", "/logo.png", "/companion-logos/zelvane.png", "/companion-logos/notebooklm.svg",
                     "/companion-logos/foundry.svg", "/companion-logos/notion.svg", "/companion-logos/obsidian.svg"})
        EXPECT_TRUE(on_disk.contains(key)) << key;
}

// Lookup is exact: no case folding, no trailing slash, no dot-segment resolution and no default
// document for "/". The logo check skips the first byte and compares the three letters after it.
TEST(AssetTable, LogosShareBytesAndMissingPathsGiveNothing) {
    auto logo = find_asset("/logo.png"), zelvane = find_asset("/companion-logos/zelvane.png");
    ASSERT_TRUE(logo && zelvane);
    EXPECT_EQ(logo->bytes, zelvane->bytes);
    EXPECT_EQ(logo->bytes.substr(1, 3), "PNG");
    for (auto path : {"", "/", "index.html", "/INDEX.HTML", "/index.html/", "/index.htm", "/nope.js", "/../index.html",
                      "/companion-logos/"})
        EXPECT_FALSE(find_asset(path)) << path;
}

// The type is chosen by extension without regard to case; an unknown or missing extension falls
// back to application/octet-stream.
TEST(AssetTable, ContentTypes) {
    struct Case {
        const char* path;
        const char* type;
    } cases[] = {
        {"/index.html", "text/html"},           {"/assets/index-x.js", "text/javascript"},
        {"/assets/index-x.css", "text/css"},    {"/logo.png", "image/png"},
        {"/companion-logos/a.svg", "image/svg+xml"}, {"/assets/f.woff2", "font/woff2"},
        {"/LOGO.PNG", "image/png"},             {"/x.unknown", "application/octet-stream"},
        {"/noext", "application/octet-stream"},
    };
    for (auto& c : cases) EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
    // The page's own files all get a specific type.
    for (auto key : asset_keys()) EXPECT_NE(content_type_for(key), "application/octet-stream") << key;
}

// bridge_script replaces the @TRANSPORT@ placeholder with the given transport name.
TEST(AssetTable, InjectedScripts) {
    auto desktop = bridge_script("desktop"), http = bridge_script("http");
    EXPECT_NE(desktop.find("var TRANSPORT = 'desktop';"), std::string::npos);
    EXPECT_NE(http.find("var TRANSPORT = 'http';"), std::string::npos);
    EXPECT_EQ(desktop.find("@TRANSPORT@"), std::string::npos);
    // Inlined into index.html by the test host: must not close its script element.
    EXPECT_EQ(http.find("</script"), std::string::npos);
    EXPECT_EQ(std::string(link_handlers_script()).find("</script"), std::string::npos);
    EXPECT_NE(link_handlers_script().find("plugin:opener|open_url"), std::string_view::npos);
}

// Absent args become an empty object.
TEST(Channel, Envelopes) {
    auto e = parse_envelope(R"({"id":"7","cmd":"get_log_tail","args":{"offset":3}})");
    ASSERT_TRUE(e) << e.error().reason;
    EXPECT_EQ(e->id, "7");
    EXPECT_EQ(e->cmd, "get_log_tail");
    EXPECT_EQ(e->args.value, json::Json({{"offset", 3}}));
    auto bare = parse_envelope(R"({"id":"8","cmd":"get_logs"})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->args.value, json::Json::object());
    // A refused envelope carries its id whenever one can be read, so the call can be answered.
    struct Bad {
        const char* text;
        std::optional<std::string> id;
        std::string reason;
    } bad[] = {
        {"", std::nullopt, ""},
        {"[]", std::nullopt, "invalid command envelope: not an object"},
        {R"({"cmd":"x"})", std::nullopt, "invalid command envelope: no string `id`"},
        {R"({"id":7,"cmd":"x"})", std::nullopt, "invalid command envelope: no string `id`"},
        {R"({"id":"7"})", "7", "invalid command envelope: no string `cmd`"},
        {R"({"id":"7","cmd":1})", "7", "invalid command envelope: no string `cmd`"},
        {R"({"id":"7","cmd":"x",})", std::nullopt, ""},
    };
    for (auto& b : bad) {
        auto r = parse_envelope(b.text);
        ASSERT_FALSE(r) << b.text;
        EXPECT_EQ(r.error().id, b.id) << b.text;
        EXPECT_TRUE(r.error().reason.starts_with("invalid command envelope: ")) << b.text;
        if (!b.reason.empty()) {
            EXPECT_EQ(r.error().reason, b.reason) << b.text;
        }
    }
}

// The opener takes any http(s), mailto or tel target. Shell open is stricter, per these cases: a
// tel number without a plus, an http(s) host of at least two characters, and a non-empty mailto.
// Schemes are case-sensitive and leading spaces are refused.
TEST(Channel, SchemeLimits) {
    struct Case {
        const char* target;
        bool opener, shell;
    } cases[] = {
        {"https://example.com", true, true}, {"http://a.b", true, true},       {"mailto:gm@example.com", true, true},
        {"tel:12345", true, true},           {"tel:+12345", true, false},      {"https://", true, false},
        {"https://a", true, false},          {"https://ab", true, true},       {"http:///x", true, false},
        {"mailto:", true, false},            {"file:///etc/passwd", false, false}, {"javascript:alert(1)", false, false},
        {"HTTPS://example.com", false, false}, {" https://example.com", false, false}, {"ftp://x.y", false, false},
        {"", false, false},
    };
    for (auto& c : cases) {
        EXPECT_EQ(opener_url_allowed(c.target), c.opener) << c.target;
        EXPECT_EQ(shell_open_allowed(c.target), c.shell) << c.target;
    }
    // A page's link can be of any length: a megabyte is judged like a short address.
    const std::string mb(1 << 20, 'a'), dots(1 << 20, '.');
    // A newline after the host is refused but a carriage return is not, and a host made only of
    // dots is refused.
    struct Long {
        std::string target;
        bool shell;
    } long_cases[] = {
        {"https://" + mb, true},      {"http://a" + dots, true},   {"mailto:_" + dots, true},
        {"tel:" + dots, false},       {"https://" + dots, false},  {"file://" + mb, false},
        {"https://a\n" + mb, false}, {"https://ab\r" + mb, true},
    };
    for (auto& c : long_cases) EXPECT_EQ(shell_open_allowed(c.target), c.shell) << c.target.substr(0, 12);
}

TEST(Channel, RoutingAndRejections) {
    Sandbox sb;
    Sandbox::write_recorder(sb.bin() / "xdg-open", sb.root() / "opened");
    auto app = std::make_shared<FakeApp>();
    // Counts the answers so a route that answers twice or never is caught; a missing answer
    // becomes the error "unanswered".
    auto call = [&](std::string cmd, json::Json args) {
        std::optional<Result<std::string>> answer;
        int answers = 0;
        route_call(std::move(cmd), CommandArgs{std::move(args)}, app, [&](Result<std::string> r) {
            answer = std::move(r);
            ++answers;
        });
        EXPECT_EQ(answers, 1);
        return answer.value_or(fail("unanswered"));
    };
    EXPECT_EQ(call("detect_platform", {}), Result<std::string>("\"windows\""));
    EXPECT_EQ(call("detect_platforms", {}).error(), "Command detect_platforms not found");
    // Plugin commands other than the two served ones are refused as not found, like unknown
    // commands.
    EXPECT_EQ(call("plugin:window|set_size", {}).error(), "Command plugin:window|set_size not found");
    EXPECT_EQ(call("plugin:opener|open_url", {{"url", "file:///x"}}).error(), "Not allowed to open url file:///x");
    EXPECT_EQ(call("plugin:shell|open", {{"path", "tel:+1"}}).error(), "Not allowed to open path tel:+1");
    // Only the first 55 characters are compared, since the rest carries the type error's detail.
    EXPECT_EQ(call("plugin:opener|open_url", {{"url", 5}}).error().substr(0, 55),
              "invalid args `url` for command `plugin:opener|open_url`");
#ifndef _WIN32  // the stand-in handler is an xdg-open on PATH; Windows' shell handler has none
    EXPECT_EQ(call("plugin:opener|open_url", {{"url", "https://example.com/a"}}), Result<std::string>("null"));
    EXPECT_EQ(call("plugin:shell|open", {{"path", "mailto:gm@example.com"}}), Result<std::string>("null"));
    // The opener does not wait for its handler.
    for (int i = 0; i < 100 && Sandbox::read_record(sb.root() / "opened").size() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto runs = Sandbox::read_record(sb.root() / "opened");
    std::sort(runs.begin(), runs.end());
    EXPECT_EQ(runs, (std::vector<std::vector<std::string>>{{"https://example.com/a"}, {"mailto:gm@example.com"}}));

    // Without any handler the opener reports the system's error.
    fs::remove(sb.bin() / "xdg-open");
    // PATH now holds only the emptied sandbox bin, so no system xdg-open can be found and the OS
    // error (code 2) is passed back as text.
    sb.set_env("PATH", brimor::test::path_text(sb.bin()));
    EXPECT_EQ(call("plugin:opener|open_url", {{"url", "https://example.com"}}).error(),
              "No such file or directory (os error 2)");
#endif
}

TEST(Channel, ScriptsCarryValuesAsStringLiterals) {
    // Values travel as quoted JS string literals, so "</script>" stays inside a literal; the id is
    // quoted the same way.
    EXPECT_EQ(resolve_script("1", Result<std::string>(R"({"a":"</script>"})")),
              R"(window.__BRIMOR_IPC__&&window.__BRIMOR_IPC__.resolve("1",true,"{\"a\":\"</script>\"}");void 0)");
    EXPECT_EQ(resolve_script("x\"y", fail("Bad \xff\n\u00e9")),
              R"(window.__BRIMOR_IPC__&&window.__BRIMOR_IPC__.resolve("x\"y",false,"Bad \ufffd\n\u00e9");void 0)");
    // emit_script dumps the JSON value first and then quotes that text as a literal, hence the
    // doubled quoting.
    EXPECT_EQ(emit_script("install-progress", nlohmann::json("Installing uv\u2028")),
              R"(window.__BRIMOR_IPC__&&window.__BRIMOR_IPC__.emit("install-progress","\"Installing uv\u2028\"");void 0)");
}

TEST(Channel, StringLiteralsAreTheLibrarysAsciiForm) {
    // The literal is built in one pass; its bytes must stay the library's (ensure_ascii,
    // invalid bytes replaced), which the page's side and earlier builds rely on.
    static const char* pieces[] = {"a", " ", "\"", "\\", "/", "\n", "\r", "\t", "\b", "\f", "\x01", "\x1f", "\x7f",
                                   "\xC3\xA9", "\xE2\x80\xA8", "\xEF\xBF\xBF", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF",
                                   "</script>", "abcdefghijklmnop", "\xff", "\xC0\xAF", "\xED\xA0\x80", "\xE2\x82", "\x80"};
    // The fixed seed 7 makes every run identical. Each string has 0 to 11 pieces. Odd k draws only
    // from the first 20 pieces, while even k also draws the last five.
    std::mt19937 rng(7);
    for (int k = 0; k < 5000; ++k) {
        std::string s;
        for (int n = static_cast<int>(rng() % 12); n > 0; --n) s += pieces[rng() % (k % 2 ? 20 : std::size(pieces))];
        // Compact output, ensure_ascii on, and invalid UTF-8 replaced with U+FFFD.
        auto expected = nlohmann::json(s).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
        ASSERT_EQ(js_string(s), expected);
        ASSERT_EQ(resolve_script("7", Result<std::string>(s)),
                  "window.__BRIMOR_IPC__&&window.__BRIMOR_IPC__.resolve(\"7\",true," + expected + ");void 0");
    }
}

// The string grows past 9u << 20 = 9,437,184 bytes. EXPECT_TRUE on == avoids printing megabytes of
// text if the check fails.
TEST(Channel, LargeLiteralIsTheLibrarysAsciiForm) {
    // Past a few MiB the literal is written into a buffer advised for large pages.
    std::string s;
    while (s.size() < (9u << 20)) s += "[05:35:06] INFO \"a\" \\ tab\there \xC3\xA9 \xE2\x80\xA8 \xF0\x9F\x93\x9A \x01\n";
    auto expected = nlohmann::json(s).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    EXPECT_TRUE(js_string(s) == expected);
}

// Same-origin URLs and about:blank load. Outside http(s) and mailto targets open in the default
// handler only on a user's click, and every other scheme is refused. Origins compare by full
// authority, so app.example and apple are refused.
TEST(Navigation, OnlyAUsersClickLeavesForTheDefaultHandler) {
    using V = NavigationVerdict;
    struct Case {
        const char* url;
        bool click;
        V verdict;
    } cases[] = {
        {"brimor://app/index.html", false, V::Load},
        {"brimor://app", false, V::Load},
        {"about:blank", false, V::Load},
        // Another origin that merely starts like the page's.
        {"brimor://app.example/x", true, V::Refuse},
        {"brimor://apple/", false, V::Refuse},
        {"https://example.com/", true, V::OpenOutside},
        {"http://example.com/", true, V::OpenOutside},
        {"mailto:gm@example.com", true, V::OpenOutside},
        {"https://example.com/", false, V::Refuse},
        {"mailto:gm@example.com", false, V::Refuse},
        {"file:///etc/passwd", true, V::Refuse},
        {"javascript:alert(1)", true, V::Refuse},
        {"data:text/html,x", false, V::Refuse},
    };
    for (auto& c : cases) EXPECT_EQ(judge_navigation(kAssetOrigin, c.url, c.click), c.verdict) << c.url << c.click;
    EXPECT_EQ(judge_navigation(kDevServerOrigin, "http://localhost:1420/src/main.tsx", false), V::Load);
    // Port 14200 is refused even though its text starts with the dev server's 1420.
    EXPECT_EQ(judge_navigation(kDevServerOrigin, "http://localhost:14200/", false), V::Refuse);
}

TEST(Context, WindowAndIdentity) {
    auto ctx = build_generated_context();
    ASSERT_TRUE(ctx);
    ASSERT_EQ(ctx->windows.size(), 1u);
    const auto& w = ctx->windows.front();
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.title, "Zelvane Brimor");
    EXPECT_EQ(std::tie(w.width, w.height, w.min_width, w.min_height), std::make_tuple(720, 660, 640, 520));
    EXPECT_TRUE(w.centred && w.resizable && w.maximizable);
    EXPECT_EQ(ctx->identity.version, "0.1.3");
    EXPECT_EQ(ctx->identity.identifier, "ai.tolvenka.brimor");
    ASSERT_EQ(ctx->plugins.size(), 2u);
    EXPECT_EQ(ctx->plugins[0].name, "opener");
    EXPECT_EQ(ctx->plugins[1].name, "shell");
    EXPECT_TRUE(ctx->plugins[1].open_action_enabled);
    EXPECT_EQ(ctx->start_url(), "brimor://app/index.html");
    // A 32 x 32 RGBA mark: transparent corners, an opaque centre.
    ASSERT_EQ(ctx->window_icon->size(), 4096u);
    EXPECT_EQ((*ctx->window_icon)[3], 0);
    EXPECT_EQ((*ctx->window_icon)[(16 * 32 + 16) * 4 + 3], 255);
}

// brimor-testhost serve: the first line is its address; it serves the table and injects the bridge.
TEST(Serve, ServesTheTableWithTheBridge) {
    Sandbox sb;
    test::Child host(BRIMOR_TESTHOST, {"serve"});
    ASSERT_TRUE(host.started());
    std::string line = host.read_line();
    ASSERT_TRUE(line.starts_with("http://127.0.0.1:")) << line;
    ASSERT_TRUE(line.ends_with("/"));

    auto index = net::http_get(line);
    ASSERT_TRUE(index) << index.error();
    EXPECT_EQ(index->status, 200);
    auto head = index->body.find("<head><script>");
    EXPECT_NE(head, std::string::npos);
    // The bridge is inlined in the head before the module script, so its globals exist before the
    // page's code runs.
    EXPECT_LT(index->body.find("var TRANSPORT = 'http';"), index->body.find("<script type=\"module\""));
    auto logo = net::http_get(line + "logo.png");
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->body, find_asset("/logo.png")->bytes);
    // Unknown files, directory-like paths and unknown __brimor endpoints all get 404.
    for (auto path : {"nope.js", "assets/", "__brimor/nothing"}) {
        auto r = net::http_get(line + path);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 404) << path;
    }
}

namespace {

// The response's first line, or the whole response when it has no CRLF.
std::string status_line(const std::string& response) { return response.substr(0, response.find("\r\n")); }

}  // namespace

// The event stream needs a Host equal to the served address (the localhost alias is refused), no
// foreign Origin, and some Host at all. Its first event carries a client id, which each invoke
// body must repeat.
TEST(Serve, OnlyTheServedPageMayCallOrListen) {
    Sandbox sb;
    test::Child served(BRIMOR_TESTHOST, {"serve"});
    ASSERT_TRUE(served.started());
    std::string line = served.read_line();
    ASSERT_TRUE(line.starts_with("http://127.0.0.1:")) << line;
    // Drops the trailing "/" so the value can be compared as an Origin.
    const std::string own = line.substr(0, line.size() - 1);  // "http://127.0.0.1:PORT"
    const std::string host = own.substr(7);
    auto port = static_cast<unsigned short>(std::stoul(host.substr(host.find(':') + 1)));
    using RawConnection = test::LoopbackConnection;

    // The event stream: only for its own Host, and for no other page's Origin.
    for (auto headers : {"Host: localhost:" + host.substr(host.find(':') + 1) + "\r\n",
                         "Host: " + host + "\r\nOrigin: http://example.com\r\n", std::string()}) {
        RawConnection conn(port);
        conn.send("GET /__brimor/events HTTP/1.1\r\n" + headers + "\r\n");
        EXPECT_EQ(status_line(conn.read_until("\r\n\r\n")), "HTTP/1.1 403 Forbidden") << headers;
    }
    RawConnection stream(port);
    stream.send("GET /__brimor/events HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
    auto hello = stream.read_until("}\n\n");
    ASSERT_EQ(status_line(hello), "HTTP/1.1 200 OK") << hello;
    const std::string marker = "data: {\"client\":\"";
    auto at = hello.find(marker);
    ASSERT_NE(at, std::string::npos) << hello;
    at += marker.size();
    auto client = hello.substr(at, hello.find('"', at) - at);

    // An invoke: only with the page's own Origin.
    const std::string body = R"({"client":")" + client + R"(","id":"1","cmd":"get_selections","args":{}})";
    auto post = [&](const std::string& origin_header) {
        RawConnection conn(port);
        conn.send("POST /__brimor/invoke HTTP/1.1\r\nHost: " + host + "\r\n" + origin_header +
                  "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        return status_line(conn.read_until("\r\n\r\n"));
    };
    // An invoke is accepted only with an Origin exactly equal to the page's. A missing Origin,
    // "null" or the localhost alias gets 403.
    EXPECT_EQ(post(""), "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(post("Origin: null\r\n"), "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(post("Origin: http://localhost:" + std::to_string(port) + "\r\n"), "HTTP/1.1 403 Forbidden");
    // The call is acknowledged with 204, and its result arrives on the event stream as a resolve
    // event.
    EXPECT_EQ(post("Origin: " + own + "\r\n"), "HTTP/1.1 204 No Content");
    EXPECT_NE(stream.read_until("event: resolve").find("event: resolve"), std::string::npos);
}
