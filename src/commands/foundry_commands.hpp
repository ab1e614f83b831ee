#pragma once
// The Foundry commands: installing the MCP server and the bridge module, and their status.
#include "commands/command.hpp"

namespace brimor {

Reply cmd_install_foundry_mcp(const CommandContext& ctx);
Reply cmd_install_foundry_module(const CommandContext& ctx);
Reply cmd_check_foundry_installed(const CommandContext& ctx);
Reply cmd_check_foundry_module_installed(const CommandContext& ctx);
Reply cmd_check_foundry_data_detected(const CommandContext& ctx);

}  // namespace brimor
