#pragma once
// The log commands: the whole log, its tail from an offset, and its folder opened with the
// system's default handler.
#include "commands/command.hpp"

namespace brimor {

struct LogTail {
    std::string content;
    std::uint64_t offset = 0;
    std::string path;
};

Result<LogTail> get_logs();
Result<LogTail> get_log_tail(std::uint64_t offset);
json::OJson log_tail_json(LogTail t);

Reply cmd_get_logs(const CommandContext& ctx);
Reply cmd_get_log_tail(const CommandContext& ctx);
// "Logs folder is unavailable." when the log has no place; the folder is not created.
asio::awaitable<Reply> task_open_logs_folder(CommandContext ctx);

}  // namespace brimor
