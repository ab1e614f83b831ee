/*
 * Declares the Claude Desktop restart and selection-saving commands.
 */
#pragma once
#include "commands/command.hpp"

namespace brimor {

Reply cmd_restart_claude_desktop(const CommandContext& ctx);
Reply cmd_save_selections(const CommandContext& ctx);

}  // namespace brimor
