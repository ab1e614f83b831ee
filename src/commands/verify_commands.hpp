#pragma once
// The setup verification command.
#include "commands/command.hpp"

namespace brimor {

// Synchronous: the window waits while nlm runs and the listening probe connects.
Reply cmd_verify_setup(const CommandContext& ctx);

}  // namespace brimor
