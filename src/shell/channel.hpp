#pragma once
// The command channel between the page and the back end, shared by the desktop shell and the
// test host: the envelope, the routing of a call (the shell's own plugin commands, then the
// program's commands) and the script texts that carry answers and events back to the page.
//
// The protocol (the one description; bridge.js is the page's side of it):
//   page -> back end, one envelope per call:   {"id": "<string>", "cmd": "<string>", "args": {...}}
//     `args` may be absent. Ids are strings the page chooses, unique among its pending calls.
//   back end -> page:
//     window.__BRIMOR_IPC__.resolve(id, ok, text)   the answer: the reply's JSON text (ok), or the
//                                                  error text
//     window.__BRIMOR_IPC__.emit(name, text)       an event with its payload's JSON text
//   Every call is answered exactly once: by its command, with "Command {cmd} not found", or, for
//   an envelope that cannot be read but whose id can, with the reason it was refused. An envelope
//   without a readable id cannot be answered; the host logs it (desktop) or refuses the request
//   (test host).
//   Transports:
//     desktop    the web view's script message handler "__brimor_ipc" (the page posts the envelope
//                as JSON text to window.__brimor_ipc); answers and events are scripts run in the
//                page.
//     test host  POST /__brimor/invoke {client, id, cmd, args}: 204 once the call is queued, 400
//                for an envelope without a readable id, 409 for an unknown client; GET
//                /__brimor/events, a server-sent event stream: "hello" {client}, then "resolve"
//                {id, ok, text} and "emit" {name, text}. Both answer 403 to anyone but the served
//                page (the rule: testhost/serve.cpp).
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lib/dispatcher.hpp"

namespace brimor::shell {

struct Envelope {
    std::string id;
    std::string cmd;
    CommandArgs args;
};
// Why an envelope was refused, with its id when that could be read (the call is then answered).
struct EnvelopeError {
    std::optional<std::string> id;
    std::string reason;
};
std::expected<Envelope, EnvelopeError> parse_envelope(std::string_view text);

// Answers `reply` exactly once: a plugin command of the shell, a command of the program, or the
// rejection "Command {cmd} not found". Runs on the UI thread.
void route_call(std::string cmd, CommandArgs args, std::shared_ptr<AppHandle> app, ReplyChannel reply);

// The shell commands the page-side link handlers send. Every other shell command is refused.
inline constexpr std::string_view kOpenerOpenUrl = "plugin:opener|open_url";
inline constexpr std::string_view kShellOpen = "plugin:shell|open";

// The opener's limit: mailto:, tel:, http:// and https:// addresses, anything after the scheme.
bool opener_url_allowed(std::string_view url);
// The shell-access open action's limit: "mailto:", "tel:", "http://" or "https://", then a word
// character, then at least one more character.
bool shell_open_allowed(std::string_view target);

// Back end -> page, as scripts for the web view: window.__BRIMOR_IPC__.resolve(id, ok, text)
// and .emit(name, text). Every value is passed as a JSON string literal, so nothing the back end
// sends can become code.
std::string resolve_script(std::string_view id, const Result<std::string>& answer);
std::string emit_script(std::string_view event, const nlohmann::json& payload);

// A JSON string literal for `text` (ASCII only; invalid UTF-8 replaced).
std::string js_string(std::string_view text);
// An event payload as compact JSON text (invalid UTF-8 replaced).
std::string payload_text(const nlohmann::json& payload);

}  // namespace brimor::shell
