/*
 * Finds and clears mcp-remote's OAuth files for one endpoint under the profile's .mcp-auth folder.
 * The files are named after endpoint_key, the MD5 hex of the endpoint text, and searched in every
 * "mcp-remote-" folder that list_mcp_remote_dirs returns. cleanup_stale_mcp_remote_oauth reads
 * "{key}_lock.json", stops the recorded process and any listener on the recorded port, then
 * deletes the lock. check_oauth_tokens looks for a non-empty access_token in "{key}_tokens.json",
 * and clear_oauth_session deletes every file named "{key}_...".
 */
#include "deps/oauth.hpp"

#include <limits>

#include "base/text.hpp"
#include "json/json.hpp"
#include "log/log.hpp"
#include "net/md5.hpp"
#include "os/env.hpp"
#include "os/fs.hpp"
#include "os/process.hpp"

namespace brimor {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kRemoteDirPrefix = "mcp-remote-";

// A JSON integer that is not negative and fits `T`; fractions, exponents, strings and
// anything else count as absent.
template <class T>
std::optional<T> fitting_unsigned(const json::Json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_number_unsigned()) return std::nullopt;
    auto v = it->get<std::uint64_t>();
    // Example: 70000 fits a pid but exceeds a port's 65535, so as a port it counts as absent.
    if (v > std::numeric_limits<T>::max()) return std::nullopt;
    return static_cast<T>(v);
}

bool has_session_prefix(std::string_view name, std::string_view key) {
    // With key "abc", "abc_tokens.json" matches, but "abc" alone and "abcd_x" do not.
    return name.size() > key.size() && name.starts_with(key) && name[key.size()] == '_';
}

}  // namespace

Result<std::string> endpoint_key(std::string_view endpoint) { return net::md5_hex(endpoint); }

std::optional<fs::path> mcp_auth_dir() {
    auto home = os::known_folder_path(os::KnownFolder::Profile);
    if (!home) return std::nullopt;
    return *home / ".mcp-auth";
}

std::vector<fs::path> list_mcp_remote_dirs(const fs::path& auth_dir) {
    std::vector<fs::path> out;
    auto entries = os::read_dir(auth_dir);
    if (!entries) return out;
    for (auto& e : *entries) {
        // Names that are not valid UTF-8 are skipped, and so are plain files that carry the
        // prefix.
        if (!is_valid_utf8(e.name) || !e.name.starts_with(kRemoteDirPrefix)) continue;
        if (os::is_dir(e.path)) out.push_back(e.path);
    }
    return out;
}

std::optional<OAuthLock> parse_oauth_lock(std::string_view text) {
    auto value = json::parse(text);
    if (!value || !value->is_object()) return std::nullopt;
    OAuthLock lock;
    lock.pid = fitting_unsigned<std::uint32_t>(*value, "pid");
    lock.port = fitting_unsigned<std::uint16_t>(*value, "port");
    // Zero counts as absent, so no taskkill of PID 0 and no port-0 script.
    if (lock.pid == 0u) lock.pid.reset();
    if (lock.port == 0u) lock.port.reset();
    return lock;
}

std::string port_stop_script(std::uint16_t port) {
    // The script force-stops the owners of every listening TCP connection on the port, with errors
    // silenced.
    return "$conn = Get-NetTCPConnection -LocalPort " + std::to_string(port) +
           " -State Listen -ErrorAction SilentlyContinue; if ($conn) { $conn | ForEach-Object { "
           "Stop-Process -Id $_.OwningProcess -Force -ErrorAction SilentlyContinue } }";
}

bool mentions_port_in_use(std::string_view text) {
    auto lower = ascii_lower(text);
    return lower.find("eaddrinuse") != std::string::npos ||
           lower.find("address already in use") != std::string::npos;
}

Status cleanup_stale_mcp_remote_oauth(std::string_view endpoint) {
    auto auth = mcp_auth_dir();
    // With no home or no auth folder there is nothing stale, so the call succeeds.
    if (!auth || !os::exists(*auth)) return {};
    const auto dirs = list_mcp_remote_dirs(*auth);
    if (dirs.empty()) return {};
    // The key is computed only after a folder is known to exist.
    const auto key = endpoint_key(endpoint);
    if (!key) return fail(key.error());
    for (auto& dir : dirs) {
        auto lock_path = dir / (*key + "_lock.json");
        if (!os::exists(lock_path)) continue;
        // An unreadable or unparsable lock stops nothing but is still deleted below.
        if (auto text = os::read_to_string(lock_path)) {
            if (auto lock = parse_oauth_lock(*text)) {
                // Numbers go to the tools as separate arguments or as digits only.
                if (lock->pid) {
                    log_info("Stopping stale OAuth helper process PID " + std::to_string(*lock->pid));
                    // The taskkill result is ignored; the lock is removed regardless.
                    os::run_process_hidden("taskkill", {"/PID", std::to_string(*lock->pid), "/F"});
                }
                if (lock->port) {
                    log_info("Stopping any process still listening on OAuth callback port " +
                             std::to_string(*lock->port));
                    os::run_process_hidden("powershell", {"-NoProfile", "-Command", port_stop_script(*lock->port)});
                }
            }
        }
        log_info("Removing stale mcp-remote OAuth lockfile " + os::display(lock_path));
        (void)os::remove_file(lock_path);
    }
    return {};
}

Result<AuthStatus> check_oauth_tokens(std::string_view endpoint) {
    const std::string ep(endpoint);
    AuthStatus absent{false, "Connect your account for " + ep + " to store OAuth tokens locally."};
    auto auth = mcp_auth_dir();
    // A missing folder means not connected, not an error.
    if (!auth || !os::exists(*auth)) return absent;
    const auto dirs = list_mcp_remote_dirs(*auth);
    if (dirs.empty()) return absent;
    const auto key = endpoint_key(endpoint);
    if (!key) return fail(key.error());
    for (auto& dir : dirs) {
        auto text = os::read_to_string(dir / (*key + "_tokens.json"));
        if (!text) continue;
        auto value = json::parse(*text);
        // A malformed token file is skipped and the next folder is tried.
        if (!value || !value->is_object()) continue;
        auto it = value->find("access_token");
        // The first folder holding a non-empty string token decides the answer.
        if (it != value->end() && it->is_string() && !it->get_ref<const std::string&>().empty())
            return AuthStatus{true, "OAuth tokens found locally for " + ep + "."};
    }
    return absent;
}

Status clear_oauth_session(std::string_view endpoint) {
    auto auth = mcp_auth_dir();
    // Unlike the other two calls, a missing home folder is an error here.
    if (!auth) return fail("Home directory unavailable.");
    if (!os::exists(*auth)) return {};
    const auto dirs = list_mcp_remote_dirs(*auth);
    const auto key = dirs.empty() ? Result<std::string>() : endpoint_key(endpoint);  // needed only to look in one
    if (!key) return fail(key.error());
    for (auto& dir : dirs) {
        auto entries = os::read_dir(dir);
        // An unreadable folder ends the call; files deleted before it stay deleted.
        if (!entries) return fail(entries.error());
        for (auto& e : *entries) {
            if (!is_valid_utf8(e.name) || !has_session_prefix(e.name, *key)) continue;
            if (!os::is_file(e.path)) continue;  // sub-folders are never touched
            if (auto r = os::remove_file(e.path); !r) return fail(r.error());
        }
    }
    // Logged even when no file matched.
    log_info("Cleared OAuth session for " + std::string(endpoint));
    return {};
}

}  // namespace brimor
