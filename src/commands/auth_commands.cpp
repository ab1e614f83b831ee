/*
 * Binds the sign-in commands to the sign-in helpers. Checks and disconnects run inline and turn a
 * Status or an AuthStatus into a reply, while the two browser sign-ins go through sign_in_task
 * onto the blocking pool. Each remote service's text comes from the application's endpoints, so
 * the check, the disconnect and the sign-in for one service all key on the same endpoint string.
 */
#include "commands/auth_commands.hpp"

#include "commands/runtime.hpp"
#include "deps/notebooklm_auth.hpp"
#include "deps/oauth.hpp"
#include "log/log.hpp"

namespace brimor {

namespace {

// Success carries no value, so the reply is JSON null; a failure passes its error text through
// unchanged.
Reply status_reply(Status s) {
    if (!s) return fail(s.error());
    return null_json();
}

Reply auth_status_reply(const Result<AuthStatus>& s) {
    if (!s) return fail(s.error());
    return auth_status_json(*s);
}

// Runs the browser sign-in on the blocking pool.
asio::awaitable<Reply> sign_in_task(std::string endpoint, std::string name) {
    log_info("Starting " + name + " OAuth flow");
    // The job holds its own copies of endpoint and name, so it owns everything it reads while it
    // runs on the pool.
    auto job = [endpoint, name]() -> Result<std::string> { return run_mcp_remote_oauth(endpoint, name); };
    // A named local: the g++ 12 work-around of await_blocking.
    auto pending = await_blocking(std::move(job), name + " OAuth task failed: ");
    auto done = co_await std::move(pending);
    // On success the reply is the string the sign-in returned; the prefix given above heads the
    // text of a failed task.
    if (!done) co_return fail(done.error());
    co_return json::OJson(*done);
}

}  // namespace

json::OJson auth_status_json(const AuthStatus& s) { return json::OJson::array({s.connected, s.message}); }

Reply cmd_check_zelvane_oauth(const CommandContext& ctx) {
    return auth_status_reply(check_oauth_tokens(ctx.app->endpoints().zelvane));
}

Reply cmd_check_notion_oauth(const CommandContext& ctx) {
    return auth_status_reply(check_oauth_tokens(ctx.app->endpoints().notion));
}

Reply cmd_disconnect_zelvane_oauth(const CommandContext& ctx) {
    return status_reply(clear_oauth_session(ctx.app->endpoints().zelvane));
}

Reply cmd_disconnect_notion_oauth(const CommandContext& ctx) {
    return status_reply(clear_oauth_session(ctx.app->endpoints().notion));
}

Reply cmd_check_notebooklm_auth(const CommandContext&) { return auth_status_reply(check_notebooklm_login()); }

Reply cmd_run_notebooklm_login(const CommandContext&) {
    auto r = run_notebooklm_login_flow();
    if (!r) return fail(r.error());
    return json::OJson(*r);
}

Reply cmd_disconnect_notebooklm_auth(const CommandContext&) { return status_reply(disconnect_notebooklm_profile()); }

asio::awaitable<Reply> task_run_zelvane_oauth(CommandContext ctx) {
    // This is not a coroutine itself: it returns sign_in_task's awaitable, whose by-value
    // parameters already hold the endpoint text and name, so nothing refers back to ctx once this
    // returns.
    return sign_in_task(ctx.app->endpoints().zelvane, "Zelvane");
}

asio::awaitable<Reply> task_run_notion_oauth(CommandContext ctx) {
    return sign_in_task(ctx.app->endpoints().notion, "Notion");
}

}  // namespace brimor
