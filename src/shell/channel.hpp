#pragma once
// The shell's side of the command channel, shared by the desktop shell and the test host: the
// page's envelope, the routing of a call (the shell's own plugin commands, then the program's
// commands), and the script texts that carry answers and events back to the page.
#include <memory>
#include <string>
#include <string_view>

#include "lib/dispatcher.hpp"

namespace brimor::shell {

// Page -> back end: {"id": "<string>", "cmd": "<string>", "args": {...}}; args may be absent.
struct Envelope {
    std::string id;
    std::string cmd;
    CommandArgs args;
};
Result<Envelope> parse_envelope(std::string_view text);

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
