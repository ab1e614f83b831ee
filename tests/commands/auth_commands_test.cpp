// The sign-in commands through the real dispatcher, as the page reaches them.
#include <gtest/gtest.h>

#include "deps/auth_sandbox.hpp"
#include "net/md5.hpp"

using brimor::test::HostRun;
using brimor::test::path_text;
using brimor::test::kZelvaneEndpoint;
using brimor::test::kZelvaneKey;
using brimor::test::run_testhost;
using brimor::test::Sandbox;
namespace fs = std::filesystem;

namespace {

// A Node.js runtime on PATH whose npx-cli.js (a steps file) plays mcp-remote-client.
void install_node(const Sandbox& sb, const nlohmann::json& npx_steps) {
    // Node is placed in the sandbox's bin folder, and the steps file sits where npm keeps
    // npx-cli.js, so that file decides what each client run does. A later call writes a new steps
    // file, which is how SignInTasks changes the client's behaviour between runs.
    Sandbox::write_stand_in_node(sb.bin() / "node.exe");
    Sandbox::write_steps(sb.bin() / "node_modules/npm/bin/npx-cli.js", npx_steps);
}

}  // namespace

TEST(AuthHost, ZelvaneCheckAndDisconnect) {
    Sandbox sb;
    // With nothing stored under the home folder, the check answers a pair: false, and a message
    // naming the default Zelvane endpoint.
    auto check = run_testhost({"invoke", "check_zelvane_oauth"});
    EXPECT_EQ(check.code, 0) << check.err;
    EXPECT_EQ(check.out, "[false,\"Connect your account for " + kZelvaneEndpoint + " to store OAuth tokens locally.\"]\n");

    auto v1 = sb.home() / ".mcp-auth/mcp-remote-v1";
    // Writing the tokens and client-info files under the endpoint's key in mcp-remote-v1 turns the
    // check to true.
    Sandbox::write(v1 / (kZelvaneKey + "_tokens.json"), R"({"access_token":"abc"})");
    Sandbox::write(v1 / (kZelvaneKey + "_client_info.json"), "{}");
    // A file under the key of the same text with a trailing slash must survive.
    auto other = v1 / "8322e9232f17f33618bb7610cec4a16d_tokens.json";
    Sandbox::write(other, R"({"access_token":"abc"})");

    check = run_testhost({"invoke", "check_zelvane_oauth"});
    EXPECT_EQ(check.out, "[true,\"OAuth tokens found locally for " + kZelvaneEndpoint + ".\"]\n");

    // Disconnect answers JSON null and removes both files named by the exact key. The file under
    // the trailing-slash key stays, and an INFO line naming the endpoint is logged.
    auto disc = run_testhost({"invoke", "disconnect_zelvane_oauth"});
    EXPECT_EQ(disc.code, 0) << disc.err;
    EXPECT_EQ(disc.out, "null\n");
    EXPECT_FALSE(fs::exists(v1 / (kZelvaneKey + "_tokens.json")));
    EXPECT_FALSE(fs::exists(v1 / (kZelvaneKey + "_client_info.json")));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_NE(sb.log().find("[INFO] Cleared OAuth session for " + kZelvaneEndpoint + "\n"), std::string::npos);
    // Only the first six characters are compared, so this pins the false result but not the
    // message after removal.
    EXPECT_EQ(run_testhost({"invoke", "check_zelvane_oauth"}).out.substr(0, 6), "[false");
}

TEST(AuthHost, NotionKeysOnItsOwnEndpointAndTheBaseOverride) {
    Sandbox sb;
    const std::string local = "http://127.0.0.1:9/mcp";
    // Each --base name=url pair replaces the endpoint of one service only, and the message then
    // names the overriding URL.
    auto check = run_testhost({"--base", "notion=" + local, "invoke", "check_notion_oauth"});
    EXPECT_EQ(check.out, "[false,\"Connect your account for " + local + " to store OAuth tokens locally.\"]\n");
    auto zel = run_testhost({"--base", "zelvane=" + local, "invoke", "check_zelvane_oauth"});
    EXPECT_EQ(zel.out, "[false,\"Connect your account for " + local + " to store OAuth tokens locally.\"]\n");
    // Without an override, Notion uses its own public endpoint, not Zelvane's.
    auto plain = run_testhost({"invoke", "check_notion_oauth"});
    EXPECT_EQ(plain.out, "[false,\"Connect your account for https://mcp.notion.com/mcp to store OAuth tokens locally.\"]\n");
    // Disconnect with nothing stored still succeeds and answers null.
    EXPECT_EQ(run_testhost({"invoke", "disconnect_notion_oauth"}).out, "null\n");
}

TEST(AuthHost, SignInTasks) {
    Sandbox sb;
    // With no Node.js on PATH, the command exits 1 with the install hint. The starting line is
    // still logged, so logging happens before the runtime check.
    auto none = run_testhost({"invoke", "run_zelvane_oauth"});
    EXPECT_EQ(none.code, 1);
    EXPECT_EQ(none.err, "Node.js runtime is not available. Run Install / repair first.\n");
    EXPECT_NE(sb.log().find("[INFO] Starting Zelvane OAuth flow\n"), std::string::npos);

    // The endpoint given to the client is the overridden text, and the token it writes is found.
    const std::string local = "http://127.0.0.1:9/mcp";
    // The expected tokens file is named by the MD5 hex of the overridden URL text, followed by
    // "_tokens.json".
    auto tokens = sb.home() / ".mcp-auth/mcp-remote-v1" / (brimor::net::md5_hex(local).value() + "_tokens.json");
    // The client writes the tokens only when argument 4 equals the overridden URL. A success
    // therefore shows that the URL reached the client in that position and that the tokens landed
    // where the check looks.
    install_node(sb, {{{"when", {{"arg", {4, local}}}}, {"then", {{{"write", path_text(tokens)}, {"text", R"({"access_token":"t"})"}}}}}});
    auto ok = run_testhost({"--base", "notion=" + local, "invoke", "run_notion_oauth"});
    EXPECT_EQ(ok.code, 0) << ok.err;
    EXPECT_EQ(ok.out, "\"Notion account connected.\"\n");
    auto check = run_testhost({"--base", "notion=" + local, "invoke", "check_notion_oauth"});
    EXPECT_EQ(check.out, "[true,\"OAuth tokens found locally for " + local + ".\"]\n");

    // Here the client prints "denied" to stderr and exits 4. The error reports the exit code and
    // appends that stderr text without its newline.
    install_node(sb, {{{"stderr", "denied\n"}}, {{"exit", 4}}});
    auto bad = run_testhost({"invoke", "run_zelvane_oauth"});
    EXPECT_EQ(bad.code, 1);
    EXPECT_EQ(bad.err, "Zelvane OAuth failed (exit 4). Complete sign-in in your browser and try again. denied\n");
}

TEST(AuthHost, NotebookLmCommands) {
    Sandbox sb;
    // Without nlm, the check and the login each fail with their own text, while disconnect still
    // answers null.
    EXPECT_EQ(run_testhost({"invoke", "check_notebooklm_auth"}).err, "NotebookLM CLI (nlm) is not installed.\n");
    EXPECT_EQ(run_testhost({"invoke", "run_notebooklm_login"}).err,
              "NotebookLM CLI (nlm) is not installed. Install NotebookLM MCP from companion setup first.\n");
    EXPECT_EQ(run_testhost({"invoke", "disconnect_notebooklm_auth"}).out, "null\n");

    // The scripted nlm matches its full argument text. "login --check" prints Not authenticated
    // and exits 1, and "login --force" prints Logged in and exits 0. Any other arguments print the
    // profile-not-found error and exit 1.
    Sandbox::write_scripted(sb.local_data() / "bin/nlm.exe",
                            {{{"when", {{"args", "login --check"}}}, {"then", {{{"stdout", "Not authenticated\n"}}, {{"exit", 1}}}}},
                             {{"when", {{"args", "login --force"}}}, {"then", {{{"stdout", "Logged in\n"}}, {{"exit", 0}}}}},
                             {{"stderr", "No profile named default: not found\n"}},
                             {{"exit", 1}}});
    // A failing check is an answer, not an error: exit 1 becomes false, paired with the trimmed
    // stdout.
    EXPECT_EQ(run_testhost({"invoke", "check_notebooklm_auth"}).out, "[false,\"Not authenticated\"]\n");
    EXPECT_EQ(run_testhost({"invoke", "run_notebooklm_login"}).out, "\"Logged in\"\n");
    // Disconnect answers null with exit 0, even though any nlm call outside the two login forms
    // gets the not-found error and exit 1.
    auto disc = run_testhost({"invoke", "disconnect_notebooklm_auth"});
    EXPECT_EQ(disc.code, 0);
    EXPECT_EQ(disc.out, "null\n");
}
