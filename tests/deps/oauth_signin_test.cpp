#include <gtest/gtest.h>

#include "auth_sandbox.hpp"
#include "deps/oauth.hpp"

using namespace brimor;
using brimor::test::AuthSandbox;
using brimor::test::kZelvaneEndpoint;
using brimor::test::kZelvaneKey;
using brimor::test::Sandbox;
namespace fs = std::filesystem;

namespace {

const std::string kStaleDetail =
    "A previous sign-in attempt left a background Node process running. Close any orphaned Node windows, "
    "reopen Brimor, and try Connect again.";

// A Node.js runtime on PATH whose node.exe records its arguments and runs npx-cli.js as a shell
// script: the test writes that script to play mcp-remote-client. $RUN is 1 on the first run.
class SignInSandbox : public AuthSandbox {
public:
    SignInSandbox() {
        write_stand_in_node(bin() / "node.exe", node_record());
        fs::create_directories(remote("mcp-remote-v1"));
    }
    fs::path node_record() const { return root() / "node.rec"; }
    fs::path npx() const { return bin() / "node_modules/npm/bin/npx-cli.js"; }
    fs::path tokens() const { return remote("mcp-remote-v1") / (kZelvaneKey + "_tokens.json"); }
    void play(const std::string& body) const {
        write(npx(), "RUN=$(($(cat '" + (root() / "count").string() + "' 2>/dev/null || echo 0) + 1))\necho $RUN > '" +
                         (root() / "count").string() + "'\nTOKENS='" + tokens().string() + "'\n" + body);
    }
    std::size_t runs() const { return read_record(node_record()).size(); }
};

}  // namespace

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
    Sandbox::write(sb.remote("mcp-remote-v1") / (kZelvaneKey + "_lock.json"), R"({"pid":31337})");
    sb.play("printf '{\"access_token\":\"t0ps3cret\"}' > \"$TOKENS\"\nprintf '  browser opened\\n'\nexit 0\n");
    EXPECT_EQ(run_mcp_remote_oauth(kZelvaneEndpoint, "Zelvane").value(), "Zelvane account connected.");

    auto runs = Sandbox::read_record(sb.node_record());
    ASSERT_EQ(runs.size(), 1u);
    auto npx = fs::canonical(sb.npx()).string();
    EXPECT_EQ(runs[0], (std::vector<std::string>{npx, "-y", "-p", "mcp-remote@latest", "mcp-remote-client", kZelvaneEndpoint,
                                                 "--auth-timeout", "300"}));
    auto log = sb.log();
    auto start = "[INFO] Starting Zelvane OAuth flow via mcp-remote-client using " + (sb.bin() / "node.exe").string() +
                 " " + npx + "\n";
    // The clean-up runs before the start line; the output is logged untrimmed; tokens never.
    EXPECT_LT(log.find("Stopping stale OAuth helper process PID 31337"), log.find(start));
    EXPECT_NE(log.find(start), std::string::npos) << log;
    EXPECT_NE(log.find("[INFO] Zelvane OAuth stdout:   browser opened\n\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("stderr"), std::string::npos);
    EXPECT_EQ(log.find("t0ps3cret"), std::string::npos);
}

TEST(SignIn, SecondLookFindsTokensWrittenAfterExit) {
    SignInSandbox sb;
    // Written well after the first look and well inside the 500 ms before the second, so a
    // loaded machine does not turn the margin into a flake.
    sb.play("(sleep 0.2; printf '{\"access_token\":\"t\"}' > \"$TOKENS\") >/dev/null 2>&1 &\nexit 0\n");
    EXPECT_EQ(run_mcp_remote_oauth(kZelvaneEndpoint, "Notion").value(), "Notion account connected.");
    EXPECT_EQ(sb.runs(), 1u);
}

TEST(SignIn, TokensWinOverANonZeroExit) {
    SignInSandbox sb;
    sb.play("printf '{\"access_token\":\"t\"}' > \"$TOKENS\"\necho 'socket hang up' >&2\nexit 1\n");
    EXPECT_EQ(run_mcp_remote_oauth(kZelvaneEndpoint, "Zelvane").value(), "Zelvane account connected.");
}

TEST(SignIn, FailureTexts) {
    const std::string head = "Zelvane OAuth failed (exit 2). Complete sign-in in your browser and try again.";
    struct Case {
        std::string body, error;
    } cases[] = {
        {"exit 0\n", "OAuth process completed but no local tokens were found. Connect your account for " + kZelvaneEndpoint +
                         " to store OAuth tokens locally."},
        {"exit 2\n", head},
        {"printf ' \\n\\t'\nprintf '  \\n' >&2\nexit 2\n", head},
        {"printf '  out line\\n'\nexit 2\n", head + " out line"},
        {"printf 'out\\n'\nprintf '\\n  err line  \\n' >&2\nexit 2\n", head + " err line"},
        {"exit 255\n", "Zelvane OAuth failed (exit 255). Complete sign-in in your browser and try again."},
    };
    for (auto& c : cases) {
        SignInSandbox sb;
        sb.play(c.body);
        EXPECT_EQ(run_mcp_remote_oauth(kZelvaneEndpoint, "Zelvane").error(), c.error) << c.body;
        EXPECT_EQ(sb.runs(), 1u);
    }
}

TEST(SignIn, BlankOutputIsNotLogged) {
    SignInSandbox sb;
    sb.play("printf ' \\n\\t'\nprintf '  \\n' >&2\nexit 2\n");
    (void)run_mcp_remote_oauth(kZelvaneEndpoint, "Zelvane");
    EXPECT_EQ(sb.log().find("OAuth std"), std::string::npos);
}

TEST(SignIn, BusyPortRetriesExactlyOnceAfterASecondCleanUp) {
    SignInSandbox sb;
    sb.install_stop_tools();
    // The first run leaves a lock behind (as the interrupted helper would) and reports the port.
    sb.play("if [ $RUN = 1 ]; then\n"
            "  printf '{\"pid\":4242,\"port\":33418}' > '" +
            (sb.remote("mcp-remote-v1") / (kZelvaneKey + "_lock.json")).string() +
            "'\n  echo 'Error: listen EADDRINUSE: address already in use 127.0.0.1:33418' >&2\n  exit 1\nfi\n"
            "echo 'second: boom' >&2\nexit 1\n");
    EXPECT_EQ(run_mcp_remote_oauth(kZelvaneEndpoint, "Zelvane").error(),
              "Zelvane OAuth failed (exit 1). Complete sign-in in your browser and try again. second: boom");
    EXPECT_EQ(sb.runs(), 2u);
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
    sb.play("echo 'still here' \necho 'Error: listen EADDRINUSE :::33418' >&2\nexit 1\n");
    EXPECT_EQ(run_mcp_remote_oauth(kZelvaneEndpoint, "Notion").error(),
              "Notion OAuth failed (exit 1). Complete sign-in in your browser and try again. " + kStaleDetail);
    EXPECT_EQ(sb.runs(), 2u);
}

TEST(SignIn, BusyPortThenSuccess) {
    SignInSandbox sb;
    sb.play("if [ $RUN = 1 ]; then echo 'address already in use' >&2; exit 1; fi\n"
            "printf '{\"access_token\":\"t\"}' > \"$TOKENS\"\nexit 0\n");
    EXPECT_EQ(run_mcp_remote_oauth(kZelvaneEndpoint, "Zelvane").value(), "Zelvane account connected.");
    EXPECT_EQ(sb.runs(), 2u);
}

TEST(SignIn, NodeThatCannotStart) {
    SignInSandbox sb;
    sb.play("exit 0\n");
    fs::permissions(sb.bin() / "node.exe", fs::perms::owner_read | fs::perms::owner_write);
    auto e = run_mcp_remote_oauth(kZelvaneEndpoint, "Zelvane").error();
    EXPECT_EQ(e, "Failed to launch bundled Node.js/npx: Permission denied (os error 13)");
}
