#include "shell/channel.hpp"

#include "base/text.hpp"
#include "json/json.hpp"
#include "os/memory.hpp"
#include "os/opener.hpp"

namespace brimor::shell {

namespace {

Reply open_url(const CommandContext& ctx) {
    auto url = arg_string(ctx, "url");
    if (!url) return fail(url.error());
    if (!opener_url_allowed(*url)) return fail("Not allowed to open url " + *url);
    if (auto st = os::open_with_default_handler(*url); !st) return fail(st.error());
    return null_json();
}

Reply shell_open(const CommandContext& ctx) {
    auto path = arg_string(ctx, "path");
    if (!path) return fail(path.error());
    if (!shell_open_allowed(*path)) return fail("Not allowed to open path " + *path);
    if (auto st = os::open_with_default_handler(*path); !st) return fail(st.error());
    return null_json();
}

}  // namespace

std::expected<Envelope, EnvelopeError> parse_envelope(std::string_view text) {
    auto refused = [](std::optional<std::string> id, std::string why) {
        return std::unexpected(EnvelopeError{std::move(id), "invalid command envelope: " + why});
    };
    auto v = json::parse(text);
    if (!v) return refused(std::nullopt, v.error());
    if (!v->is_object()) return refused(std::nullopt, "not an object");
    auto id = v->find("id");
    if (id == v->end() || !id->is_string()) return refused(std::nullopt, "no string `id`");
    Envelope e;
    e.id = id->get<std::string>();
    auto cmd = v->find("cmd");
    if (cmd == v->end() || !cmd->is_string()) return refused(e.id, "no string `cmd`");
    e.cmd = cmd->get<std::string>();
    if (auto args = v->find("args"); args != v->end()) e.args.value = *args;
    return e;
}

void route_call(std::string cmd, CommandArgs args, std::shared_ptr<AppHandle> app, ReplyChannel reply) {
    if (cmd.starts_with("plugin:")) {
        SyncHandler handler = nullptr;
        if (cmd == kOpenerOpenUrl) handler = open_url;
        else if (cmd == kShellOpen) handler = shell_open;
        if (!handler) return reply(fail(not_found_text(cmd)));
        auto r = handler(CommandContext{cmd, std::move(args), std::move(app)});
        if (!r) return reply(fail(r.error()));
        return reply(json::dump_compact(*r));
    }
    // The dispatcher consumes the call only when it knows the name; keep a copy to reject with.
    ReplyChannel keep = reply;
    if (!dispatch_command(CommandCall{{cmd, std::move(args), std::move(app)}, std::move(reply)}))
        keep(fail(not_found_text(cmd)));
}

bool opener_url_allowed(std::string_view url) {
    for (std::string_view scheme : {"mailto:", "tel:", "http://", "https://"})
        if (url.starts_with(scheme)) return true;
    return false;
}

// Judged as the pattern ^(mailto:\w+|tel:\w+|https?://\w+).+ would be, without a regex engine:
// std::regex recurses once per character and a long link overflows the stack. The pattern only
// needs a word character after the scheme and one more that is not a line end.
bool shell_open_allowed(std::string_view target) {
    auto word = [](char c) { return ascii_alnum(c) || c == '_'; };
    for (std::string_view scheme : {"mailto:", "tel:", "http://", "https://"}) {
        if (!target.starts_with(scheme)) continue;
        auto rest = target.substr(scheme.size());
        return rest.size() >= 2 && word(rest[0]) && rest[1] != '\n' && rest[1] != '\r';
    }
    return false;
}

namespace {

// Appends the library's ASCII-only string literal for `text`. Invalid UTF-8 is left to the
// library, whose replacement rules the escaper does not repeat.
void append_js_string(std::string& out, std::string_view s) {
    const std::size_t start = out.size();
    os::reserve_fresh(out, start + s.size() + s.size() / 4 + 16);  // escapes grow a log by about a sixth
    if (json::append_quoted(out, s, json::Quoting::Ascii)) return;
    out.resize(start);
    out += nlohmann::json(std::string(s)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string js_string(std::string_view text) {
    std::string out;
    append_js_string(out, text);
    return out;
}

std::string payload_text(const nlohmann::json& payload) {
    return payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string resolve_script(std::string_view id, const Result<std::string>& answer) {
    std::string s = "window.__BRIMOR_IPC__&&window.__BRIMOR_IPC__.resolve(";
    append_js_string(s, id);
    s += answer ? ",true," : ",false,";
    append_js_string(s, answer ? *answer : answer.error());
    s += ");void 0";
    return s;
}

std::string emit_script(std::string_view event, const nlohmann::json& payload) {
    std::string s = "window.__BRIMOR_IPC__&&window.__BRIMOR_IPC__.emit(";
    append_js_string(s, event);
    s += ',';
    append_js_string(s, payload_text(payload));
    s += ");void 0";
    return s;
}

}  // namespace brimor::shell
