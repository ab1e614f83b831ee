#pragma once
// The commands about the machine and Claude Desktop: the platform, system information, the
// Claude Desktop check and restart, and opening Claude Desktop's download page or any address
// with the system's default handler.
#include "commands/command.hpp"

namespace brimor {

Reply cmd_detect_platform(const CommandContext& ctx);
Reply cmd_get_system_info(const CommandContext& ctx);
Reply cmd_check_claude_desktop(const CommandContext& ctx);
Reply cmd_restart_claude_desktop(const CommandContext& ctx);
asio::awaitable<Reply> task_open_claude_download(CommandContext ctx);
// open_external_url { url }: the text goes to the opener unchanged; the opener refuses a NUL in it.
asio::awaitable<Reply> task_open_external_url(CommandContext ctx);

}  // namespace brimor
