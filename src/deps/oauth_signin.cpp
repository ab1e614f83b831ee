// The browser sign-in itself: mcp-remote-client run through npx, judged by the token files.
#include <chrono>
#include <thread>

#include "base/text.hpp"
#include "deps/locators.hpp"
#include "deps/oauth.hpp"
#include "deps/tool_run.hpp"
#include "log/log.hpp"
#include "os/fs.hpp"

namespace brimor {

namespace {

constexpr const char* kStalePortDetail =
    "A previous sign-in attempt left a background Node process running. Close any orphaned Node windows, "
    "reopen Brimor, and try Connect again.";

void log_output(std::string_view name, std::string_view stream, const std::string& text) {
    if (!trim_white(text).empty()) log_info(std::string(name) + " OAuth " + std::string(stream) + ": " + text);
}

}  // namespace

Result<std::string> run_mcp_remote_oauth(std::string_view endpoint, std::string_view name) {
    const std::string who(name);
    auto node = find_node_runtime();
    if (!node) return fail("Node.js runtime is not available. Run Install / repair first.");
    // Without the endpoint's key the sign-in could never be judged: no browser is opened then.
    if (auto r = cleanup_stale_mcp_remote_oauth(endpoint); !r) return fail(r.error());
    log_info("Starting " + who + " OAuth flow via mcp-remote-client using " + os::display(node->node_path) + " " +
             os::display(node->npx_cli_path));

    const std::vector<std::string> args = {"-y", "-p", "mcp-remote@latest", "mcp-remote-client",
                                           std::string(endpoint), "--auth-timeout", "300"};
    auto run = run_node_script(node->node_path, node->npx_cli_path, args, "npx", std::nullopt);
    if (!run) return fail(run.error());
    auto err = lossy_utf8(run->err);
    if (mentions_port_in_use(err)) {
        // A listener left by an earlier attempt holds the callback port: clear it and try once more.
        log_warn(who + " OAuth hit a stale callback port; cleaning up and retrying once");
        if (auto r = cleanup_stale_mcp_remote_oauth(endpoint); !r) return fail(r.error());
        run = run_node_script(node->node_path, node->npx_cli_path, args, "npx", std::nullopt);
        if (!run) return fail(run.error());
        err = lossy_utf8(run->err);
    }
    const auto out = lossy_utf8(run->out);
    log_output(who, "stdout", out);
    log_output(who, "stderr", err);

    auto status = check_oauth_tokens(endpoint);
    if (status && !status->connected && run->exit_code == 0) {
        // mcp-remote may write the token file just after its process ends.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        status = check_oauth_tokens(endpoint);
    }
    if (!status) return fail(status.error());
    if (status->connected) return who + " account connected.";
    if (run->exit_code == 0) return fail("OAuth process completed but no local tokens were found. " + status->message);

    std::string message = who + " OAuth failed (exit " + std::to_string(run->exit_code) +
                          "). Complete sign-in in your browser and try again.";
    std::string detail;
    if (mentions_port_in_use(err)) detail = kStalePortDetail;
    else if (auto e = trim_white(err); !e.empty()) detail = e;
    else if (auto o = trim_white(out); !o.empty()) detail = o;
    if (!detail.empty()) message += " " + detail;
    return fail(message);
}

}  // namespace brimor
