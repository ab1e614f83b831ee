#pragma once
// The one entry through which the shell hands every command call of the page to the back end.
#include <functional>
#include <string>
#include <vector>

#include "commands/command.hpp"

namespace brimor {

// Answered exactly once: the compact JSON text of the result, or the error text.
using ReplyChannel = std::function<void(Result<std::string>)>;

struct CommandCall {
    CommandContext context;
    ReplyChannel reply;
};

// True when the name is one of the program's commands; the call is then consumed (answered
// now, or by a running task). False leaves the call unanswered for the shell to reject.
bool dispatch_command(CommandCall call);

std::string not_found_text(const std::string& command);  // "Command {command} not found"

// The names the table holds (for tests and the shell).
std::vector<std::string> command_names();

}  // namespace brimor
