#pragma once
// The sign-in commands: the two remote MCP services (mcp-remote) and NotebookLM (nlm).
#include "commands/command.hpp"
#include "deps/auth_common.hpp"

namespace brimor {

// The reply form of a sign-in state: [connected, message].
json::OJson auth_status_json(const AuthStatus& s);

Reply cmd_check_zelvane_oauth(const CommandContext& ctx);
Reply cmd_check_notion_oauth(const CommandContext& ctx);
Reply cmd_disconnect_zelvane_oauth(const CommandContext& ctx);
Reply cmd_disconnect_notion_oauth(const CommandContext& ctx);
Reply cmd_check_notebooklm_auth(const CommandContext& ctx);
Reply cmd_run_notebooklm_login(const CommandContext& ctx);
Reply cmd_disconnect_notebooklm_auth(const CommandContext& ctx);

asio::awaitable<Reply> task_run_zelvane_oauth(CommandContext ctx);
asio::awaitable<Reply> task_run_notion_oauth(CommandContext ctx);

}  // namespace brimor
