#pragma once
#include "commands/command.hpp"

namespace brimor {

struct LogTail {
    std::string content;
    std::uint64_t offset = 0;
    std::string path;
};

Result<LogTail> get_logs();
Result<LogTail> get_log_tail(std::uint64_t offset);
json::OJson respond_log_tail(const LogTail& t);

Reply cmd_get_logs(const CommandContext& ctx);
Reply cmd_get_log_tail(const CommandContext& ctx);

}  // namespace brimor
