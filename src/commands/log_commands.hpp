#pragma once
// The log commands: the whole log and its tail from an offset.
#include "commands/command.hpp"

namespace brimor {

struct LogTail {
    std::string content;
    std::uint64_t offset = 0;
    std::string path;
};

Result<LogTail> get_logs();
Result<LogTail> get_log_tail(std::uint64_t offset);
json::OJson log_tail_json(const LogTail& t);

Reply cmd_get_logs(const CommandContext& ctx);
Reply cmd_get_log_tail(const CommandContext& ctx);

}  // namespace brimor
