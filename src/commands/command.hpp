#pragma once
// What a command handler is given, and the argument extraction with its fixed error texts.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/app_handle.hpp"
#include "base/result.hpp"
#include "json/json.hpp"

#define ASIO_STANDALONE 1
#include <asio/awaitable.hpp>

namespace brimor {

// The arguments of one call: a parsed JSON value (normally an object), or raw bytes.
struct CommandArgs {
    json::Json value = json::Json::object();
    bool raw_bytes = false;
};

using Reply = Result<json::OJson>;

struct CommandContext {
    std::string_view command;
    const CommandArgs& args;
    AppHandle& app;
    std::shared_ptr<AppHandle> app_ptr;
};

using SyncHandler = Reply (*)(const CommandContext& ctx);
using TaskHandler = asio::awaitable<Reply> (*)(std::string command, CommandArgs args, std::shared_ptr<AppHandle> app);

// Argument lookups by exact camelCase key.
Result<json::Json> arg_value(std::string_view command, const CommandArgs& args, std::string_view key);
Result<bool> arg_bool(std::string_view command, const CommandArgs& args, std::string_view key);
Result<std::uint64_t> arg_u64(std::string_view command, const CommandArgs& args, std::string_view key);
Result<std::string> arg_string(std::string_view command, const CommandArgs& args, std::string_view key);
// Prefixes a reader message as a wrong-shape argument error.
std::string arg_error(std::string_view command, std::string_view key, std::string_view message);

// Reply helpers.
inline Reply reply_null() { return json::OJson(nullptr); }
// A path as exact text; fails with "path contains invalid UTF-8 characters".
Result<json::OJson> path_json(const std::filesystem::path& p);
Result<json::OJson> opt_path_json(const std::optional<std::filesystem::path>& p);

}  // namespace brimor
