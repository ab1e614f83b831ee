#pragma once
#include "commands/command.hpp"

namespace brimor {

Reply cmd_get_selections(const CommandContext& ctx);

}  // namespace brimor
