/*
 * Holds the argument lookups and reply helpers shared by the command handlers. arg_value finds a
 * key in the call's object arguments, and typed_arg runs a json reader over the found value,
 * wrapping any reader message with arg_error so every argument failure names the command and the
 * key. path_json and opt_path_json turn paths into exact-text replies, and an empty optional
 * becomes null.
 */
#include "commands/command.hpp"

#include "json/record.hpp"
#include "os/fs.hpp"

namespace brimor {

std::string arg_error(std::string_view command, std::string_view key, std::string_view message) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(message);
}

Result<json::Json> arg_value(const CommandContext& ctx, std::string_view key) {
    const std::string& c = ctx.command;
    std::string k(key);
    // A bytes payload has no keys, so every lookup fails before the value is inspected.
    if (ctx.args.raw_bytes)
        return fail(arg_error(c, key, "command " + c + " expected a value for key " + k + " but the IPC call used a bytes payload"));
    // A value that is not an object, such as an array, is treated like an object without the key.
    if (ctx.args.value.is_object()) {
        auto it = ctx.args.value.find(k);
        if (it != ctx.args.value.end()) return *it;
    }
    return fail(arg_error(c, key, "command " + c + " missing required key " + k));
}

namespace {
template <class T, class F>
Result<T> typed_arg(const CommandContext& ctx, std::string_view key, F reader) {
    auto v = arg_value(ctx, key);
    if (!v) return fail(v.error());
    // The found value is converted to the readers' node form, and the reader gets a default
    // ReadCtx.
    json::Node n = json::from_json(*v);
    auto r = reader(n, json::ReadCtx{});
    // The reader's own message becomes the tail, so a bad offset reads as: invalid args `offset`
    // for command `get_log_tail`: followed by the reader's text.
    if (!r) return fail(arg_error(ctx.command, key, r.error()));
    return *r;
}
}  // namespace

Result<bool> arg_bool(const CommandContext& ctx, std::string_view key) { return typed_arg<bool>(ctx, key, json::read_bool); }
Result<std::uint64_t> arg_u64(const CommandContext& ctx, std::string_view key) {
    return typed_arg<std::uint64_t>(ctx, key, json::read_u64);
}
Result<std::string> arg_string(const CommandContext& ctx, std::string_view key) {
    return typed_arg<std::string>(ctx, key, json::read_string);
}

Result<json::OJson> path_json(const std::filesystem::path& p) {
    auto s = os::exact_utf8(p);
    if (!s) return fail(s.error());
    return json::OJson(*s);
}

Result<json::OJson> opt_path_json(const std::optional<std::filesystem::path>& p) {
    if (!p) return json::OJson(nullptr);
    return path_json(*p);
}

}  // namespace brimor
