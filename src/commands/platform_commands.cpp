/*
 * Answers the platform and Claude Desktop facts, restarts Claude Desktop and opens links. The
 * platform is always reported as the fixed text "windows". The two status commands share
 * claude_facts, so both check the installation and locate the configuration the same way and
 * differ only in their key names.
 */
#include "commands/platform_commands.hpp"

#include "base/endpoints.hpp"
#include "os/opener.hpp"
#include "platform/claude_desktop.hpp"

namespace brimor {

namespace {

struct ClaudeFacts {
    bool installed;
    json::OJson config_path;
};

// Detection first (it writes its log line on every call), then the configuration location.
Result<ClaudeFacts> claude_facts() {
    // config_path starts as null and stays null when no configuration location is found, since
    // opt_path_json maps an empty optional to null.
    ClaudeFacts f{is_claude_desktop_installed(), nullptr};
    auto path = opt_path_json(locate_claude_config());
    if (!path) return fail(path.error());
    f.config_path = std::move(*path);
    return f;
}

}  // namespace

Reply cmd_detect_platform(const CommandContext&) { return json::OJson("windows"); }

Reply cmd_get_system_info(const CommandContext&) {
    auto f = claude_facts();
    if (!f) return fail(f.error());
    json::OJson o = json::OJson::object();
    o["platform"] = "windows";
    o["claude_installed"] = f->installed;
    o["claude_config_path"] = std::move(f->config_path);
    o["claude_download_url"] = kClaudeDownloadUrl;
    return o;
}

Reply cmd_check_claude_desktop(const CommandContext&) {
    auto f = claude_facts();
    if (!f) return fail(f.error());
    json::OJson o = json::OJson::object();
    o["installed"] = f->installed;
    o["config_path"] = std::move(f->config_path);
    o["download_url"] = kClaudeDownloadUrl;
    return o;
}

Reply cmd_restart_claude_desktop(const CommandContext&) {
    if (auto r = restart_claude_desktop(); !r) return fail(r.error());
    return null_json();
}

asio::awaitable<Reply> task_open_claude_download(CommandContext) {
    if (auto st = os::open_with_default_handler(kClaudeDownloadUrl); !st) co_return fail(st.error());
    co_return null_json();
}

// The url must be a string argument; a missing or non-string value fails before anything is
// opened.
asio::awaitable<Reply> task_open_external_url(CommandContext ctx) {
    auto url = arg_string(ctx, "url");
    if (!url) co_return fail(url.error());
    // Not examined: the opener starts the handler without a shell, with the text as one argument.
    if (auto st = os::open_with_default_handler(*url); !st) co_return fail(st.error());
    co_return null_json();
}

}  // namespace brimor
