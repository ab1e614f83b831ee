/*
 * Unit tests for the OAuth helpers. endpoint_key names the per-endpoint files "<key>_...".
 * parse_oauth_lock reads pid and port from a lock file. list_mcp_remote_dirs finds mcp-remote-*
 * folders under the auth folder. cleanup_stale_mcp_remote_oauth, check_oauth_tokens and
 * clear_oauth_session each work on the key-named files in those folders. Each test builds an
 * AuthSandbox profile, with recording taskkill and PowerShell tools added by install_stop_tools
 * when needed. It then compares the recorded commands, the log lines and which files remain.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "auth_sandbox.hpp"
#include "deps/oauth.hpp"

using namespace brimor;
using brimor::test::AuthSandbox;
using brimor::test::kZelvaneEndpoint;
using brimor::test::kZelvaneKey;
using brimor::test::Sandbox;
namespace fs = std::filesystem;

namespace {

// Texts that differ from kZelvaneEndpoint only by a trailing slash or letter case.
const std::string kSlashed = "https://mcp.zelvane.ai/mcp/";
// Only the letter case of the path differs from kZelvaneEndpoint.
const std::string kUpper = "https://mcp.zelvane.ai/MCP";

// The exact PowerShell command expected from port_stop_script, compared as a string. It stops
// every process that owns a listening socket on that local port and ignores errors.
std::string ps_script(const std::string& port) {
    return "$conn = Get-NetTCPConnection -LocalPort " + port +
           " -State Listen -ErrorAction SilentlyContinue; if ($conn) { $conn | ForEach-Object { Stop-Process -Id "
           "$_.OwningProcess -Force -ErrorAction SilentlyContinue } }";
}

// Restarts the search one character after each match, so overlapping matches also count. The tests
// use it to count log lines by their "\n".
std::size_t count(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (auto p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) ++n;
    return n;
}

}  // namespace

// The key depends on the exact text. A trailing slash or a change of case gives a key different
// from kZelvaneKey, which keeps these endpoints' files apart in the later tests.
TEST(EndpointKey, IsMd5OfExactText) {
    EXPECT_EQ(endpoint_key(kZelvaneEndpoint).value(), kZelvaneKey);
    EXPECT_EQ(endpoint_key(kSlashed).value(), "8322e9232f17f33618bb7610cec4a16d");
    EXPECT_NE(endpoint_key(kUpper).value(), kZelvaneKey);
}

// Matching ignores case and needs either "EADDRINUSE" or the full phrase "address already in use".
// Dropping one word, or giving empty text, does not match.
TEST(MentionsPortInUse, Words) {
    EXPECT_TRUE(mentions_port_in_use("Error: listen EADDRINUSE: 127.0.0.1:3334"));
    EXPECT_TRUE(mentions_port_in_use("eaddrinuse"));
    EXPECT_TRUE(mentions_port_in_use("bind: Address Already In Use"));
    EXPECT_FALSE(mentions_port_in_use("address in use"));
    EXPECT_FALSE(mentions_port_in_use(""));
}

// A pid or port counts only as a JSON integer above zero that fits its type: pid up to 4294967295,
// port up to 65535. Zero, -0, negatives, strings, 1234.0, 1e3, booleans, null, arrays and objects
// all count as absent. With a duplicate key the last value wins (7). Missing fields still give a
// parsed lock.
TEST(OAuthLock, OnlyFittingNonNegativeIntegersCount) {
    struct Case {
        std::string text;
        std::optional<std::uint32_t> pid;
        std::optional<std::uint16_t> port;
    } cases[] = {
        {R"({"pid":1234,"port":5555,"other":"x"})", 1234u, 5555},
        {R"({"pid":0,"port":0})", {}, {}},
        {R"({"pid":"1234","port":"5555"})", {}, {}},
        {R"({"pid":1234.0,"port":5555.5})", {}, {}},
        {R"({"pid":1e3,"port":-5})", {}, {}},
        {R"({"pid":-0,"port":true})", {}, {}},
        {R"({"pid":4294967295,"port":65535})", 4294967295u, 65535},
        {R"({"pid":4294967296,"port":65536})", {}, {}},
        {R"({"pid":99999999999999999999999,"port":null})", {}, {}},
        {R"({"pid":[1],"port":{"n":1}})", {}, {}},
        {R"({})", {}, {}},
        {R"({"pid":1,"pid":7})", 7u, {}},
    };
    for (auto& c : cases) {
        auto lock = parse_oauth_lock(c.text);
        ASSERT_TRUE(lock) << c.text;
        EXPECT_EQ(lock->pid, c.pid) << c.text;
        EXPECT_EQ(lock->port, c.port) << c.text;
    }
    // Only text that is not valid JSON or is not an object fails to parse. That includes a
    // trailing comma, a bare array or number, a string, and empty text.
    for (auto bad : {"not json", "[1234]", "1234", "\"x\"", "", R"({"pid":1,})"})
        EXPECT_FALSE(parse_oauth_lock(bad)) << bad;
    // The largest valid port is written into the script as plain decimal digits.
    EXPECT_EQ(port_stop_script(65535), ps_script("65535"));
}

// Listed: real prefixed folders and a link to an existing folder. Skipped: an unprefixed folder, a
// dangling link, a prefixed regular file, and a name holding a raw byte. The expected list is
// built from the same directory iteration, so the order must match the listing order.
TEST(McpRemoteDirs, PrefixedFoldersAndLinksInListingOrder) {
    if (brimor::test::running_under_wine()) GTEST_SKIP() << "Wine cannot create symbolic links";
    AuthSandbox sb;
    fs::create_directories(sb.remote("mcp-remote-v1"));
    fs::create_directories(sb.remote("mcp-remote-0.1.18"));
    fs::create_directories(sb.remote("other"));
    fs::create_directories(sb.root() / "elsewhere");
    fs::create_directory_symlink(sb.root() / "elsewhere", sb.remote("mcp-remote-linked"));
    fs::create_symlink(sb.root() / "missing", sb.remote("mcp-remote-dangling"));
    Sandbox::write(sb.remote("mcp-remote-file"), "x");
    fs::create_directories(sb.remote("mcp-remote-\xff"));

    std::vector<fs::path> expected;
    for (auto& e : fs::directory_iterator(sb.auth())) {
        auto n = brimor::test::path_text(e.path().filename());
        if (n == "mcp-remote-v1" || n == "mcp-remote-0.1.18" || n == "mcp-remote-linked") expected.push_back(e.path());
    }
    EXPECT_EQ(list_mcp_remote_dirs(sb.auth()), expected);
    // A missing auth folder gives an empty list, not an error.
    EXPECT_TRUE(list_mcp_remote_dirs(sb.root() / "nowhere").empty());
}

// The 0.1.18 lock gives both pid 4242 and port 33418. The v1 lock's port is a string, so only pid
// 5151 is stopped there. Per folder, the log must read: stop pid, then stop the port if any, then
// remove the lock.
TEST(StaleCleanup, StopsRecordedProcessesInEveryFolderAndDeletesLocks) {
    AuthSandbox sb;
    sb.install_stop_tools();
    Sandbox::write(sb.remote("mcp-remote-0.1.18") / (kZelvaneKey + "_lock.json"), R"({"pid":4242,"port":33418})");
    Sandbox::write(sb.remote("mcp-remote-v1") / (kZelvaneKey + "_lock.json"), R"({"pid":5151,"port":"33419"})");
    // Files of the same endpoint that are not lock files, and another endpoint's lock, stay.
    Sandbox::write(sb.remote("mcp-remote-v1") / (kZelvaneKey + "_tokens.json"), R"({"access_token":"secret"})");
    for (auto& other : {kSlashed, kUpper})
        Sandbox::write(sb.remote("mcp-remote-v1") / (endpoint_key(other).value() + "_lock.json"), R"({"pid":9,"port":9})");

    EXPECT_TRUE(cleanup_stale_mcp_remote_oauth(kZelvaneEndpoint));

    auto dirs = list_mcp_remote_dirs(sb.auth());
    ASSERT_EQ(dirs.size(), 2u);
    std::vector<std::vector<std::string>> kills, scripts;
    std::string expected_log;
    // Walks the folders in list_mcp_remote_dirs order, so the expected kills and log follow the
    // same order as the clean-up.
    for (auto& d : dirs) {
        bool old = d.filename() == "mcp-remote-0.1.18";
        std::string pid = old ? "4242" : "5151";
        kills.push_back({"/PID", pid, "/F"});
        expected_log += "[INFO] Stopping stale OAuth helper process PID " + pid + "\n";
        if (old) {
            scripts.push_back({"-NoProfile", "-Command", ps_script("33418")});
            expected_log += "[INFO] Stopping any process still listening on OAuth callback port 33418\n";
        }
        expected_log += "[INFO] Removing stale mcp-remote OAuth lockfile " + brimor::test::path_text((d / (kZelvaneKey + "_lock.json"))) + "\n";
        EXPECT_FALSE(fs::exists(d / (kZelvaneKey + "_lock.json")));
    }
    EXPECT_EQ(Sandbox::read_record(sb.taskkill_record()), kills);
    EXPECT_EQ(Sandbox::read_record(sb.powershell_record()), scripts);
    // Strip the time stamps: "[date time] " before each level.
    std::string log, text = sb.log();
    for (std::size_t p = 0; p < text.size();) {
        auto nl = text.find('\n', p);
        auto line = text.substr(p, nl - p);
        log += line.substr(line.find("] ") + 2) + "\n";
        p = nl + 1;
    }
    EXPECT_EQ(log, expected_log);
    EXPECT_TRUE(fs::exists(sb.remote("mcp-remote-v1") / (kZelvaneKey + "_tokens.json")));
    for (auto& other : {kSlashed, kUpper})
        EXPECT_TRUE(fs::exists(sb.remote("mcp-remote-v1") / (endpoint_key(other).value() + "_lock.json")));
}

// None of these bodies gives a usable pid or port, including text that is not JSON, a non-UTF-8
// byte and empty text. No tool may start, yet each lock is deleted and the only log line is the
// removal.
TEST(StaleCleanup, UnusableLocksStopNothingButAreStillDeleted) {
    const char* bodies[] = {
        R"({"pid":0,"port":0})",
        R"({"pid":"4242","port":"33418"})",
        R"({"pid":4242.0,"port":33418.5})",
        R"({"pid":-4242,"port":-1})",
        R"({"pid":4294967296,"port":70000})",
        "not json {",
        R"([4242, 33418])",
        "\xff\xfe",
        "",
    };
    for (auto body : bodies) {
        AuthSandbox sb;
        sb.install_stop_tools();
        auto lock = sb.remote("mcp-remote-v1") / (kZelvaneKey + "_lock.json");
        Sandbox::write(lock, body);
        EXPECT_TRUE(cleanup_stale_mcp_remote_oauth(kZelvaneEndpoint));
        EXPECT_FALSE(fs::exists(lock)) << body;
        EXPECT_FALSE(fs::exists(sb.taskkill_record())) << body;
        EXPECT_FALSE(fs::exists(sb.powershell_record())) << body;
        auto log = sb.log();
        EXPECT_EQ(count(log, "\n"), 1u) << log;
        EXPECT_NE(log.find("[INFO] Removing stale mcp-remote OAuth lockfile " + brimor::test::path_text(lock) + "\n"), std::string::npos)
            << body;
    }
}

// pid 0 is skipped, but port 1 still gets its own PowerShell stop. Neither field depends on the
// other.
TEST(StaleCleanup, PidAndPortAreIndependent) {
    AuthSandbox sb;
    sb.install_stop_tools();
    Sandbox::write(sb.remote("mcp-remote-v1") / (kZelvaneKey + "_lock.json"), R"({"pid":0,"port":1})");
    EXPECT_TRUE(cleanup_stale_mcp_remote_oauth(kZelvaneEndpoint));
    EXPECT_FALSE(fs::exists(sb.taskkill_record()));
    EXPECT_EQ(Sandbox::read_record(sb.powershell_record()),
              (std::vector<std::vector<std::string>>{{"-NoProfile", "-Command", ps_script("1")}}));
}

// Without stop tools, each command fails to start, but its log line is still written. The three
// lines are stop pid, stop port and remove lock.
TEST(StaleCleanup, MissingToolsAndMissingLocksAreQuiet) {
    AuthSandbox sb;
    // No stand-ins on PATH: the stop commands cannot start, and the lock still goes.
    auto lock = sb.remote("mcp-remote-v1") / (kZelvaneKey + "_lock.json");
    Sandbox::write(lock, R"({"pid":4242,"port":33418})");
    EXPECT_TRUE(cleanup_stale_mcp_remote_oauth(kZelvaneEndpoint));
    EXPECT_FALSE(fs::exists(lock));
    EXPECT_EQ(count(sb.log(), "\n"), 3u);

    // Here the only lock belongs to another endpoint, so nothing is touched or logged. An endpoint
    // text that is not a URL is also accepted.
    AuthSandbox quiet;
    fs::create_directories(quiet.remote("mcp-remote-v1"));
    Sandbox::write(quiet.remote("mcp-remote-v1") / (endpoint_key(kSlashed).value() + "_lock.json"), "{}");
    EXPECT_TRUE(cleanup_stale_mcp_remote_oauth(kZelvaneEndpoint));
    EXPECT_TRUE(cleanup_stale_mcp_remote_oauth("no auth folder at all"));
    EXPECT_EQ(quiet.log(), "");
}

// Connected only when access_token is a non-empty string; " " counts because nothing is trimmed.
// The lock in the 0.1.18 folder is never taken for tokens. Bad JSON and non-objects give "not
// connected" rather than an error.
TEST(TokenCheck, FindsANonEmptyAccessTokenInAnyFolder) {
    const std::string absent = "Connect your account for " + kZelvaneEndpoint + " to store OAuth tokens locally.";
    const std::string found = "OAuth tokens found locally for " + kZelvaneEndpoint + ".";
    AuthSandbox sb;
    auto check = [&] {
        auto s = check_oauth_tokens(kZelvaneEndpoint).value();
        return std::pair(s.connected, s.message);
    };
    EXPECT_EQ(check(), std::pair(false, absent));  // no .mcp-auth

    fs::create_directories(sb.remote("mcp-remote-0.1.18"));
    Sandbox::write(sb.remote("mcp-remote-0.1.18") / (kZelvaneKey + "_lock.json"), R"({"pid":1})");
    auto token = sb.remote("mcp-remote-v1") / (kZelvaneKey + "_tokens.json");
    struct Case {
        std::string body;
        bool connected;
    } cases[] = {
        {R"({"access_token":"abc","refresh_token":"r"})", true},
        {R"({"access_token":" "})", true},
        {R"({"access_token":""})", false},
        {R"({"access_token":123})", false},
        {R"({"token":"abc"})", false},
        {R"(["access_token"])", false},
        {"{\"access_token\":\"abc\"", false},
        {"\xff{}", false},
    };
    // Each case overwrites the same tokens file, so only the current body decides the result.
    for (auto& c : cases) {
        Sandbox::write(token, c.body);
        EXPECT_EQ(check(), std::pair(c.connected, c.connected ? found : absent)) << c.body;
    }
    // A valid token under another endpoint's key is not seen.
    fs::remove(token);
    for (auto& other : {kSlashed, kUpper})
        Sandbox::write(sb.remote("mcp-remote-v1") / (endpoint_key(other).value() + "_tokens.json"), R"({"access_token":"x"})");
    // kSlashed's key still finds its own tokens, which shows the lookup is per key and not a
    // broken search.
    EXPECT_FALSE(check().first);
    EXPECT_TRUE(check_oauth_tokens(kSlashed).value().connected);
}

// With the profile folders gone, the three calls part ways. The token check reports "not
// connected". Clearing fails with a message. Clean-up succeeds without touching the tokens file.
TEST(TokenCheck, UnresolvableProfile) {
    AuthSandbox sb;
    Sandbox::write(sb.remote("mcp-remote-v1") / (kZelvaneKey + "_tokens.json"), R"({"access_token":"abc"})");
    sb.drop_known_folders();
    EXPECT_FALSE(check_oauth_tokens(kZelvaneEndpoint).value().connected);
    EXPECT_EQ(clear_oauth_session(kZelvaneEndpoint).error(), "Home directory unavailable.");
    EXPECT_TRUE(cleanup_stale_mcp_remote_oauth(kZelvaneEndpoint));
    EXPECT_TRUE(fs::exists(sb.remote("mcp-remote-v1") / (kZelvaneKey + "_tokens.json")));
}

// Clearing removes every entry named "<key>_" directly inside each mcp-remote-* folder: locks,
// tokens, client info, and the link, whose target outside is kept. It leaves other keys, names
// without the underscore, sub-folders, and unprefixed folders.
TEST(ClearSession, DeletesOnlyThisEndpointsFiles) {
    AuthSandbox sb;
    auto v1 = sb.remote("mcp-remote-v1"), old = sb.remote("mcp-remote-0.1.18");
    for (auto& d : {v1, old}) {
        Sandbox::write(d / (kZelvaneKey + "_lock.json"), "{}");
        Sandbox::write(d / (kZelvaneKey + "_tokens.json"), R"({"access_token":"abc"})");
    }
    Sandbox::write(v1 / (kZelvaneKey + "_client_info.json"), "{}");
    Sandbox::write(sb.root() / "target.json", "{}");
    if (!brimor::test::running_under_wine())  // Wine cannot create links
        fs::create_symlink(sb.root() / "target.json", v1 / (kZelvaneKey + "_linked.json"));
    // Kept: other endpoints, a name without the underscore, a sub-folder, a file outside.
    const fs::path kept[] = {
        v1 / (endpoint_key(kSlashed).value() + "_tokens.json"), v1 / (endpoint_key(kUpper).value() + "_tokens.json"),
        v1 / (kZelvaneKey + "tokens.json"),                    v1 / (kZelvaneKey + "_dir") / "inner.json",
        sb.remote("other") / (kZelvaneKey + "_tokens.json"),   sb.root() / "target.json",
    };
    for (auto& k : kept) Sandbox::write(k, "{}");

    ASSERT_TRUE(clear_oauth_session(kZelvaneEndpoint));
    for (auto& d : {v1, old}) {
        std::vector<std::string> left;
        for (auto& e : fs::directory_iterator(d)) left.push_back(brimor::test::path_text(e.path().filename()));
        std::sort(left.begin(), left.end());
        if (d == old) EXPECT_TRUE(left.empty());
        else
            EXPECT_EQ(left, (std::vector<std::string>{kZelvaneKey + "_dir", kZelvaneKey + "tokens.json",
                                                      endpoint_key(kSlashed).value() + "_tokens.json",
                                                      endpoint_key(kUpper).value() + "_tokens.json"}));
    }
    for (auto& k : kept) EXPECT_TRUE(fs::exists(k)) << k;
    EXPECT_FALSE(check_oauth_tokens(kZelvaneEndpoint).value().connected);
    EXPECT_NE(sb.log().find("[INFO] Cleared OAuth session for " + kZelvaneEndpoint + "\n"), std::string::npos);
}

// No auth folder means nothing to clear. The call succeeds and writes no log line.
TEST(ClearSession, MissingAuthFolderSucceedsSilently) {
    AuthSandbox sb;
    EXPECT_TRUE(clear_oauth_session(kZelvaneEndpoint));
    EXPECT_EQ(sb.log(), "");
}
