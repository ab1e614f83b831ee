#pragma once
// The platform and Claude Desktop status commands, and opening Claude Desktop's download page.
#include "commands/command.hpp"

namespace brimor {

Reply cmd_detect_platform(const CommandContext& ctx);
Reply cmd_get_system_info(const CommandContext& ctx);
Reply cmd_check_claude_desktop(const CommandContext& ctx);
asio::awaitable<Reply> task_open_claude_download(std::string command, CommandArgs args, std::shared_ptr<AppHandle> app);

}  // namespace brimor
