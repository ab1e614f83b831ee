#include "platform/claude_desktop.hpp"

#include <thread>

#include "base/text.hpp"
#include "log/log.hpp"
#include "os/env.hpp"
#include "os/fs.hpp"
#include "os/process.hpp"

namespace brimor {

namespace fs = std::filesystem;

std::vector<fs::path> find_claude_msix_package_dirs() {
    std::vector<fs::path> out;
    auto local = os::known_folder_path(os::KnownFolder::LocalAppData);
    if (!local) return out;
    auto entries = os::read_dir(*local / "Packages");
    if (!entries) return out;
    // Any kind of entry counts: the name alone marks a package.
    for (auto& e : *entries)
        if (lossy_utf8(e.name).starts_with("Claude_")) out.push_back(e.path);
    return out;
}

// Each relative part is appended as written, "/" and all, so on Windows the paths found here
// (and logged and shown) mix separators: the folder, a backslash, then "Claude/Claude.exe".
std::optional<fs::path> locate_claude_config() {
    // A package folder wins even when its file is missing and the ordinary file exists.
    auto packages = find_claude_msix_package_dirs();
    if (!packages.empty()) return packages.front() / os::path_from_utf8("LocalCache/Roaming/Claude") / kClaudeConfigFileName;
    auto roaming = os::known_folder_path(os::KnownFolder::RoamingAppData);
    if (!roaming) return std::nullopt;
    return *roaming / os::path_from_utf8("Claude/claude_desktop_config.json");
}

std::vector<fs::path> claude_exe_candidates() {
    std::vector<fs::path> out;
    if (auto local = os::known_folder_path(os::KnownFolder::LocalAppData)) {
        out.push_back(*local / os::path_from_utf8("Microsoft/WindowsApps/Claude.exe"));  // the package's execution alias
        out.push_back(*local / os::path_from_utf8("Programs/Claude/Claude.exe"));
        out.push_back(*local / os::path_from_utf8("AnthropicClaude/claude.exe"));
        out.push_back(*local / os::path_from_utf8("Claude/Claude.exe"));
    }
    if (auto pf = os::env_var("ProgramFiles")) out.push_back(os::path_from_utf8(*pf) / os::path_from_utf8("Claude/Claude.exe"));
    if (auto pf86 = os::env_var("ProgramFiles(x86)")) out.push_back(os::path_from_utf8(*pf86) / os::path_from_utf8("Claude/Claude.exe"));
    return out;
}

void log_claude_detection(bool found, std::string_view signal, const std::optional<fs::path>& path) {
    std::string line = "Claude Desktop ";
    line += found ? "found" : "not found";
    if (path) {
        line += " via ";
        line += signal;
        line += " at ";
        line += os::display(*path);
    } else {
        line += " (";
        line += signal;
        line += ")";
    }
    log_info(line);
}

bool is_claude_desktop_installed() {
    for (auto& candidate : claude_exe_candidates()) {
        if (os::exists(candidate)) {
            log_claude_detection(true, kSignalExecutable, candidate);
            return true;
        }
    }
    auto packages = find_claude_msix_package_dirs();
    if (!packages.empty()) {
        log_claude_detection(true, kSignalMsixPackage, packages.front());
        return true;
    }
    if (auto config = locate_claude_config(); config && os::exists(*config)) {
        log_claude_detection(true, kSignalConfigFile, *config);
        return true;
    }
    log_claude_detection(false, kSignalNone, std::nullopt);
    return false;
}

Status restart_claude_desktop(std::chrono::milliseconds pause) {
    log_info("Restarting Claude Desktop to apply MCP changes");
    if (!is_claude_desktop_installed()) return fail(kClaudeNotInstalled);

    // taskkill and PowerShell run without a window, on this program's own standard handles.
    os::ProcessOptions hidden;
    hidden.creation_flags = os::kCreateNoWindow;
    hidden.inherit_std_handles = true;
    // Whatever taskkill reports (nothing running, access denied) the restart goes on; only a
    // taskkill that cannot be started at all stops it.
    if (auto kill = os::run_bare("taskkill", {"/IM", "Claude.exe", "/F"}, hidden); !kill) return fail(kill.error());

    std::this_thread::sleep_for(pause);

    for (auto& candidate : claude_exe_candidates()) {
        if (!os::exists(candidate)) continue;
        log_info("Restarting Claude Desktop via executable " + os::display(candidate));
        // Left running on its own: never waited for.
        if (auto r = os::spawn_detached(candidate, {}, 0); !r) return r;
        return {};
    }

    log_info("Restarting Claude Desktop via MSIX app registration");
    auto ps = os::run_bare("powershell", {"-NoProfile", "-Command", std::string(kMsixLaunchScript)}, hidden);
    if (!ps) return fail(ps.error());
    if (ps->exit_code != 0) return fail(kClaudeMsixLaunchFailed);
    return {};
}

}  // namespace brimor
