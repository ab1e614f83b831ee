#pragma once
// What a command handler is given, the argument lookups with their fixed error texts, and the
// reply builders (each named `*_json`).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/app_handle.hpp"
#include "base/result.hpp"
#include "json/json.hpp"

#include <asio/awaitable.hpp>

namespace brimor {

// The arguments of one call: a parsed JSON value (normally an object), or raw bytes.
struct CommandArgs {
    json::Json value = json::Json::object();
    bool raw_bytes = false;
};

// One command call: the name as received, its arguments, and the application handle.
struct CommandContext {
    std::string command;
    CommandArgs args;
    std::shared_ptr<AppHandle> app;
};

using Reply = Result<json::OJson>;

// Synchronous handlers run inside the call, on the UI thread, and only read it; a task owns its
// call for as long as it runs.
using SyncHandler = Reply (*)(const CommandContext& ctx);
using TaskHandler = asio::awaitable<Reply> (*)(CommandContext ctx);

// Argument lookups by exact camelCase key.
Result<json::Json> arg_value(const CommandContext& ctx, std::string_view key);
Result<bool> arg_bool(const CommandContext& ctx, std::string_view key);
Result<std::uint64_t> arg_u64(const CommandContext& ctx, std::string_view key);
Result<std::string> arg_string(const CommandContext& ctx, std::string_view key);
// Prefixes a reader message as a wrong-shape argument error.
std::string arg_error(std::string_view command, std::string_view key, std::string_view message);

// Reply builders.
inline Reply null_json() { return json::OJson(nullptr); }
// A path as exact text; fails with "path contains invalid UTF-8 characters".
Result<json::OJson> path_json(const std::filesystem::path& p);
Result<json::OJson> opt_path_json(const std::optional<std::filesystem::path>& p);

}  // namespace brimor
