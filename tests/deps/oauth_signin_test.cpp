/*
 * Drives run_mcp_remote_oauth end to end in a sandboxed profile whose PATH holds a scripted
 * node.exe. SignInSandbox makes that node.exe record each launch's arguments, and play() writes
 * the steps that each launch then follows. Each test then reads the record to count launches and
 * compares the log and the returned value or error. The tests show the order of a sign-in: it
 * first stops helpers named in stale lock files, then starts mcp-remote-client through npx, then
 * looks for a tokens file. Found tokens win over any exit code, and a busy callback port leads to
 * exactly one clean-up and retry.
 */
#include <gtest/gtest.h>

#include "auth_sandbox.hpp"
#include "deps/oauth.hpp"
#include "os/fs.hpp"

using namespace brimor;
using brimor::test::AuthSandbox;
using brimor::test::kZelvaneEndpoint;
using brimor::test::kZelvaneKey;
using brimor::test::path_text;
using brimor::test::Sandbox;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Expected at the end of the failure text when both runs report a busy port. It takes the place of
// the captured output.
const std::string kStaleDetail =
    "A previous sign-in attempt left a background Node process running. Close any orphaned Node windows, "
    "reopen Brimor, and try Connect again.";

// A Node.js runtime on PATH whose node.exe records its arguments and runs npx-cli.js as a steps
// file: the test writes those steps to play mcp-remote-client ({"run": 1} is the first run).
class SignInSandbox : public AuthSandbox {
public:
    // The mcp-remote-v1 folder must exist before write_tokens() steps can create the tokens file
    // inside it.
    SignInSandbox() {
        write_stand_in_node(bin() / "node.exe", node_record());
        fs::create_directories(remote("mcp-remote-v1"));
    }
    fs::path node_record() const { return root() / "node.rec"; }
    fs::path npx() const { return bin() / "node_modules/npm/bin/npx-cli.js"; }
    // Named from the endpoint key plus "_tokens.json". The token check looks for exactly this name
    // after each run.
    fs::path tokens() const { return remote("mcp-remote-v1") / (kZelvaneKey + "_tokens.json"); }
    void play(const json& steps) const { write_steps(npx(), steps); }
    // The step that writes the tokens the client would store.
    json write_tokens(const std::string& text = R"({"access_token":"t"})") const {
        return {{"write", path_text(tokens())}, {"text", text}};
    }
    // The record holds one entry per launch of node.exe, so this counts how many times sign-in
    // started the client.
    std::size_t runs() const { return read_record(node_record()).size(); }
};

}  // namespace

// A plain AuthSandbox puts no node.exe on PATH, so the call fails before any clean-up. The lock
// naming pid 7 therefore survives and the log stays empty.
TEST(SignIn, NoNodeRuntime) {
    AuthSandbox sb;
    sb.install_stop_tools();
    Sandbox::write(sb.remote("mcp-remote-v1") / (kZelvaneKey + "_lock.json"), R"({"pid":7})");
    EXPECT_EQ(run_mcp_remote_oauth(kZelvaneEndpoint, "Zelvane").error(),
              "Node.js runtime is not available. Run Install / repair first.");
    // Nothing else happens: no clean-up.
    EXPECT_TRUE(fs::exists(sb.remote("mcp-remote-v1") / (kZelvaneKey + "_lock.json")));
    EXPECT_EQ(sb.log(), "");
}

TEST(SignIn, RunsMcpRemoteClientAndSucceedsOnTokens) {
    SignInSandbox sb;
    sb.install_stop_tools();
    // This lock already exists before sign-in, so clean-up must stop PID 31337 before the client
    // is launched.
    Sandbox::write(sb.remote("mcp-remote-v1") / (kZelvaneKey + "_lock.json"), R"({"pid":31337})");
    // The steps write tokens, print output with leading spaces, and exit 0. The secret value lets
    // the test check that token contents never reach the log.
    sb.play({sb.write_tokens(R"({"access_token":"t0ps3cret"})"), {{"stdout", "  browser opened\n"}}, {{"exit", 0}}});
    EXPECT_EQ(run_mcp_remote_oauth(kZelvaneEndpoint, "Zelvane").value(), "Zelvane account connected.");

    auto runs = Sandbox::read_record(sb.node_record());
    ASSERT_EQ(runs.size(), 1u);
    // The recorded first argument is the canonicalized npx path, so the expected vector has to use
    // that same form and not sb.npx() as written.
    auto npx = brimor::test::path_text(os::canonicalize(sb.npx()).value());  // the OS layer's canonical form
    EXPECT_EQ(runs[0], (std::vector<std::string>{npx, "-y", "-p", "mcp-remote@latest", "mcp-remote-client", kZelvaneEndpoint,
                                                 "--auth-timeout", "300"}));
    auto log = sb.log();
    auto start = "[INFO] Starting Zelvane OAuth flow via mcp-remote-client using " + brimor::test::path_text((sb.bin() / "node.exe")) +
                 " " + npx + "\n";
    // The clean-up runs before the start line; the output is logged untrimmed; tokens never.
    EXPECT_LT(log.find("Stopping stale OAuth helper process PID 31337"), log.find(start));
    EXPECT_NE(log.find(start), std::string::npos) << log;
    // The doubled newline shows that stdout is logged untrimmed: the output's own "\n" is followed
    // by the log line's.
    EXPECT_NE(log.find("[INFO] Zelvane OAuth stdout:   browser opened\n\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("stderr"), std::string::npos);
    EXPECT_EQ(log.find("t0ps3cret"), std::string::npos);
}

TEST(SignIn, SecondLookFindsTokensWrittenAfterExit) {
    SignInSandbox sb;
    // Written well after the first look and well inside the 500 ms before the second, so a
    // loaded machine does not turn the margin into a flake.
    sb.play({{{"background", {{{"sleep_ms", 200}}, sb.write_tokens()}}}, {{"exit", 0}}});
    EXPECT_EQ(run_mcp_remote_oauth(kZelvaneEndpoint, "Notion").value(), "Notion account connected.");
    EXPECT_EQ(sb.runs(), 1u);
}

TEST(SignIn, TokensWinOverANonZeroExit) {
    SignInSandbox sb;
    // The run writes tokens yet exits 1 with stderr text. Success is still returned because tokens
    // are checked before the exit code.
    sb.play({sb.write_tokens(), {{"stderr", "socket hang up\n"}}, {{"exit", 1}}});
    EXPECT_EQ(run_mcp_remote_oauth(kZelvaneEndpoint, "Zelvane").value(), "Zelvane account connected.");
}

TEST(SignIn, FailureTexts) {
    const std::string head = "Zelvane OAuth failed (exit 2). Complete sign-in in your browser and try again.";
    // Builds a three-step script that prints o to stdout, prints e to stderr, and exits with code.
    auto out = [](std::string o, std::string e, int code) { return json{{{"stdout", o}}, {{"stderr", e}}, {{"exit", code}}}; };
    struct Case {
        json steps;
        std::string error;
    } cases[] = {
        {out("", "", 0), "OAuth process completed but no local tokens were found. Connect your account for " + kZelvaneEndpoint +
                             " to store OAuth tokens locally."},
        {out("", "", 2), head},
        {out(" \n\t", "  \n", 2), head},
        {out("  out line\n", "", 2), head + " out line"},
        {out("out\n", "\n  err line  \n", 2), head + " err line"},
        {out("", "", 255), "Zelvane OAuth failed (exit 255). Complete sign-in in your browser and try again."},
    };
    // Each case gets a fresh sandbox, so records and tokens from one case cannot reach the next.
    // One run per case shows that plain failures are not retried.
    for (auto& c : cases) {
        SignInSandbox sb;
        sb.play(c.steps);
        EXPECT_EQ(run_mcp_remote_oauth(kZelvaneEndpoint, "Zelvane").error(), c.error) << c.steps.dump();
        EXPECT_EQ(sb.runs(), 1u);
    }
}

TEST(SignIn, BlankOutputIsNotLogged) {
    SignInSandbox sb;
    // Output made only of whitespace must produce no "OAuth stdout" or "OAuth stderr" log line.
    sb.play({{{"stdout", " \n\t"}}, {{"stderr", "  \n"}}, {{"exit", 2}}});
    (void)run_mcp_remote_oauth(kZelvaneEndpoint, "Zelvane");
    EXPECT_EQ(sb.log().find("OAuth std"), std::string::npos);
}

// Traced: run 1 matches the "when" step, writes a lock naming pid 4242 and port 33418, prints
// EADDRINUSE and exits 1. Sign-in warns and cleans up, killing 4242 from that lock, then starts
// run 2. Run 2 skips the conditional step, prints "second: boom" and exits 1, and that output ends
// the error text.
TEST(SignIn, BusyPortRetriesExactlyOnceAfterASecondCleanUp) {
    SignInSandbox sb;
    sb.install_stop_tools();
    // The first run leaves a lock behind (as the interrupted helper would) and reports the port.
    sb.play({{{"when", {{"run", 1}}},
              {"then",
               {{{"write", path_text(sb.remote("mcp-remote-v1") / (kZelvaneKey + "_lock.json"))},
                 {"text", R"({"pid":4242,"port":33418})"}},
                {{"stderr", "Error: listen EADDRINUSE: address already in use 127.0.0.1:33418\n"}},
                {{"exit", 1}}}}},
             {{"stderr", "second: boom\n"}},
             {{"exit", 1}}});
    EXPECT_EQ(run_mcp_remote_oauth(kZelvaneEndpoint, "Zelvane").error(),
              "Zelvane OAuth failed (exit 1). Complete sign-in in your browser and try again. second: boom");
    EXPECT_EQ(sb.runs(), 2u);
    // Only one taskkill appears because no lock existed before run 1. The single stop comes from
    // the clean-up between the two runs.
    EXPECT_EQ(Sandbox::read_record(sb.taskkill_record()), (std::vector<std::vector<std::string>>{{"/PID", "4242", "/F"}}));
    auto log = sb.log();
    auto warn = log.find("[WARN] Zelvane OAuth hit a stale callback port; cleaning up and retrying once\n");
    ASSERT_NE(warn, std::string::npos);
    EXPECT_LT(warn, log.find("Stopping stale OAuth helper process PID 4242"));
    // Only the second run's output is logged.
    EXPECT_EQ(log.find("EADDRINUSE"), std::string::npos);
    EXPECT_NE(log.find("[INFO] Zelvane OAuth stderr: second: boom\n"), std::string::npos);
}

TEST(SignIn, BusyPortTwiceGivesTheStaleProcessDetail) {
    SignInSandbox sb;
    // Every run prints EADDRINUSE, so the retry also hits a busy port. The error then carries
    // kStaleDetail rather than either output, and there is no third run.
    sb.play({{{"stdout", "still here \n"}}, {{"stderr", "Error: listen EADDRINUSE :::33418\n"}}, {{"exit", 1}}});
    EXPECT_EQ(run_mcp_remote_oauth(kZelvaneEndpoint, "Notion").error(),
              "Notion OAuth failed (exit 1). Complete sign-in in your browser and try again. " + kStaleDetail);
    EXPECT_EQ(sb.runs(), 2u);
}

TEST(SignIn, BusyPortThenSuccess) {
    SignInSandbox sb;
    // Run 1 reports the port in lower-case words only. Run 2 skips that step, writes tokens and
    // exits 0, so the retry succeeds.
    sb.play({{{"when", {{"run", 1}}}, {"then", {{{"stderr", "address already in use\n"}}, {{"exit", 1}}}}},
             sb.write_tokens(),
             {{"exit", 0}}});
    EXPECT_EQ(run_mcp_remote_oauth(kZelvaneEndpoint, "Zelvane").value(), "Zelvane account connected.");
    EXPECT_EQ(sb.runs(), 2u);
}

TEST(SignIn, NodeThatCannotStart) {
    SignInSandbox sb;
    sb.play({{{"exit", 0}}});
    // node.exe exists but holds text, so starting it fails. The error joins the launch label with
    // the OS's own failure text.
    fs::remove(sb.bin() / "node.exe");
    Sandbox::write(sb.bin() / "node.exe", "not a program");
    auto e = run_mcp_remote_oauth(kZelvaneEndpoint, "Zelvane").error();
    EXPECT_EQ(e, "Failed to launch bundled Node.js/npx: " + brimor::test::os_text::not_a_program());
}
