#include "commands/auth_commands.hpp"

#include <optional>
#include <system_error>

#include "commands/runtime.hpp"
#include "deps/notebooklm_auth.hpp"
#include "deps/oauth.hpp"
#include "log/log.hpp"

#include <asio/error.hpp>

namespace brimor {

namespace {

Reply reply_status(Status s) {
    if (!s) return fail(s.error());
    return reply_null();
}

// Runs the browser sign-in on the blocking pool and awaits it without holding a worker.
asio::awaitable<Reply> sign_in_task(std::string endpoint, std::string name) {
    log_info("Starting " + name + " OAuth flow");
    auto job = [endpoint, name]() -> Result<std::string> { return run_mcp_remote_oauth(endpoint, name); };
    auto pending = run_on_blocking_pool(std::move(job));
    std::optional<Result<std::string>> done;
    try {
        done.emplace(co_await std::move(pending));
    } catch (const std::system_error& e) {
        // Only the runtime's own cancellation is an answer; any other fault stays fatal.
        if (e.code() != asio::error::operation_aborted) throw;
        co_return fail(name + " OAuth task failed: " + e.what());
    }
    if (!*done) co_return fail(done->error());
    co_return json::OJson(**done);
}

}  // namespace

json::OJson respond_auth_status(const AuthStatus& s) { return json::OJson::array({s.connected, s.message}); }

Reply cmd_check_zelvane_oauth(const CommandContext& ctx) {
    return respond_auth_status(check_oauth_tokens(ctx.app.endpoints().zelvane));
}

Reply cmd_check_notion_oauth(const CommandContext& ctx) {
    return respond_auth_status(check_oauth_tokens(ctx.app.endpoints().notion));
}

Reply cmd_disconnect_zelvane_oauth(const CommandContext& ctx) {
    return reply_status(clear_oauth_session(ctx.app.endpoints().zelvane));
}

Reply cmd_disconnect_notion_oauth(const CommandContext& ctx) {
    return reply_status(clear_oauth_session(ctx.app.endpoints().notion));
}

Reply cmd_check_notebooklm_auth(const CommandContext&) {
    auto s = check_notebooklm_login();
    if (!s) return fail(s.error());
    return respond_auth_status(*s);
}

Reply cmd_run_notebooklm_login(const CommandContext&) {
    auto r = run_notebooklm_login_flow();
    if (!r) return fail(r.error());
    return json::OJson(*r);
}

Reply cmd_disconnect_notebooklm_auth(const CommandContext&) { return reply_status(disconnect_notebooklm_profile()); }

asio::awaitable<Reply> task_run_zelvane_oauth(std::string, CommandArgs, std::shared_ptr<AppHandle> app) {
    return sign_in_task(app->endpoints().zelvane, "Zelvane");
}

asio::awaitable<Reply> task_run_notion_oauth(std::string, CommandArgs, std::shared_ptr<AppHandle> app) {
    return sign_in_task(app->endpoints().notion, "Notion");
}

}  // namespace brimor
