/*
 * Reads the log file for the page, either whole or from an offset, and opens the log's folder.
 * Both readers answer the display path, the text and an offset equal to the file size they saw,
 * which the page can send back to get_log_tail to fetch only what was written since. A log file
 * that does not exist yet gives empty content and offset zero rather than an error.
 */
#include "commands/log_commands.hpp"

#include "base/text.hpp"
#include "log/log.hpp"
#include "os/fs.hpp"
#include "os/opener.hpp"

namespace brimor {

namespace {
constexpr const char* kUnavailable = "Log file is unavailable.";
}

Result<LogTail> get_logs() {
    auto path = log_file_path();
    if (!path) return fail(kUnavailable);
    LogTail t;
    t.path = os::display(*path);
    // No metadata means there is no file yet, so only the path is answered, with empty content.
    if (!os::metadata(*path)) return t;
    auto text = os::read_to_string(*path);
    if (!text) return fail(text.error());
    t.content = std::move(*text);
    // The size is taken after the text is read; if this second look fails, the offset falls back
    // to 0.
    auto after = os::metadata(*path);
    t.offset = after ? after->len : 0;
    return t;
}

Result<LogTail> get_log_tail(std::uint64_t offset) {
    auto path = log_file_path();
    if (!path) return fail(kUnavailable);
    LogTail t;
    t.path = os::display(*path);
    if (!os::metadata(*path)) return t;
    auto size = os::metadata(*path);
    if (!size) return fail(size.error());
    // An offset past the end, as after the log shrank, is clamped to the size: offset 500 on a
    // 300-byte file reads from 300, the end.
    auto bytes = os::read_from(*path, std::min(offset, size->len));
    if (!bytes) return fail(bytes.error());
    // A tail that starts or ends inside a multibyte character fails instead of being sent.
    if (!is_valid_utf8(*bytes)) return fail(kInvalidUtf8Stream);
    t.content = std::move(*bytes);
    // The next offset is the size measured before the read, not the count of bytes returned.
    t.offset = size->len;
    return t;
}

json::OJson log_tail_json(LogTail t) {
    json::OJson o = json::OJson::object();
    // The ordered object is a vector of pairs with const keys, which it copies rather than
    // moves when it grows: room for all three first keeps the log from being copied twice.
    o.get_ref<json::OJson::object_t&>().reserve(3);
    o["content"] = std::move(t.content);
    o["offset"] = t.offset;
    o["path"] = t.path;
    return o;
}

Reply cmd_get_logs(const CommandContext&) {
    auto t = get_logs();
    if (!t) return fail(t.error());
    return log_tail_json(std::move(*t));
}

Reply cmd_get_log_tail(const CommandContext& ctx) {
    auto offset = arg_u64(ctx, "offset");
    if (!offset) return fail(offset.error());
    auto t = get_log_tail(*offset);
    if (!t) return fail(t.error());
    return log_tail_json(std::move(*t));
}

asio::awaitable<Reply> task_open_logs_folder(CommandContext) {
    auto path = log_file_path();
    if (!path || !path->has_parent_path()) co_return fail("Logs folder is unavailable.");
    if (auto st = os::open_with_default_handler(os::display(path->parent_path())); !st) co_return fail(st.error());
    co_return null_json();
}

}  // namespace brimor
