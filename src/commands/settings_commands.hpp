#pragma once
// The two selection commands: the user's choices as stored, and saving new ones.
#include "commands/command.hpp"

namespace brimor {

Reply cmd_get_selections(const CommandContext& ctx);
Reply cmd_save_selections(const CommandContext& ctx);

}  // namespace brimor
