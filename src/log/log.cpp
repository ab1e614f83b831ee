/*
 * Keeps one log file path and one application handle, each set at most once under its own mutex.
 * init_log_file_path fixes the path at start-up. log_line then stamps and redacts each message,
 * appends it to the file and, if a handle is stored, emits it as "log-line". Until a path is set,
 * lines are dropped, and so are their events.
 */
#include "log/log.hpp"

#include <mutex>

#include "base/text.hpp"

#include "os/clock.hpp"
#include "os/env.hpp"
#include "os/fs.hpp"

namespace brimor {

namespace {

// Set-once cells. The path is written once at start-up before any reader runs; the mutex
// keeps the test reset and late readers well-defined.
std::mutex g_path_mu;
std::optional<std::filesystem::path> g_path;

std::mutex g_handle_mu;  // also held while one event is sent
std::shared_ptr<AppHandle> g_handle;
// This flag is separate from g_handle, so storing a null handle still counts as the one set and
// every later store is ignored.
bool g_handle_set = false;

// A character of an RFC 6750 token (b64token).
bool token_char(char c) {
    return ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '+' || c == '/';
}

}  // namespace

void set_log_file_path(std::filesystem::path path) {
    std::lock_guard lk(g_path_mu);
    if (!g_path) g_path = std::move(path);
}

std::optional<std::filesystem::path> log_file_path() {
    std::lock_guard lk(g_path_mu);
    return g_path;
}

void store_app_handle(std::shared_ptr<AppHandle> handle) {
    std::lock_guard lk(g_handle_mu);
    if (g_handle_set) return;
    g_handle = std::move(handle);
    g_handle_set = true;
}

void reset_log_state_for_tests() {
    {
        std::lock_guard lk(g_path_mu);
        g_path.reset();
    }
    std::lock_guard lk(g_handle_mu);
    g_handle.reset();
    g_handle_set = false;
}

void init_log_file_path() {
    auto base = os::known_folder_path(os::KnownFolder::LocalAppData);
    if (!base) base = os::known_folder_path(os::KnownFolder::Profile);
    // With neither folder known, no path is set and every later log_line returns early.
    if (!base) return;
    // One part, appended as written: on Windows the path reads ...\ZelvaneBrimor/logs\brimor.log.
    auto dir = *base / os::path_from_utf8("ZelvaneBrimor/logs");
    (void)os::create_dir_all(dir);
    set_log_file_path(dir / "brimor.log");
}

std::string redact_bearer(std::string_view m) {
    static constexpr std::string_view kWord = "bearer";
    static constexpr std::string_view kMask = "Bearer [REDACTED]";
    std::string out;
    out.reserve(m.size());
    std::size_t i = 0;
    while (i < m.size()) {
        // Testing i + 6 < size first keeps m[i + 6] in range. "bearer" must be followed by a
        // space, so a "Bearer" at the very end is left as written.
        bool match = i + kWord.size() < m.size() && m[i + kWord.size()] == ' ' &&
                     ascii_iequal(m.substr(i, kWord.size()), kWord);
        if (!match) {
            out += m[i++];
            continue;
        }
        std::size_t j = i + kWord.size();
        while (j < m.size() && m[j] == ' ') ++j;
        while (j < m.size() && token_char(m[j])) ++j;
        while (j < m.size() && m[j] == '=') ++j;
        out += kMask;
        i = j;
    }
    return out;
}

std::string format_log_line(std::string_view level, std::string_view message) {
    std::string line = "[";
    line += os::local_time_format("%Y-%m-%d %H:%M:%S");
    line += "] [";
    line += level;
    line += "] ";
    line += redact_bearer(message);
    return line;
}

void log_line(LogLevel level, std::string_view message) {
    auto path = log_file_path();
    if (!path) return;
    std::string line = format_log_line(level == LogLevel::Info ? "INFO" : "WARN", message);
    (void)os::append_once(*path, line + "\n");
    std::lock_guard lk(g_handle_mu);
    if (g_handle) g_handle->emit("log-line", nlohmann::json(lossy_utf8(line)));
}

}  // namespace brimor
