#pragma once
// Finding Claude Desktop (ordinary install or MSIX package), its configuration file, and
// restarting it so that it reloads that file. Nothing is cached: every call looks afresh.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace brimor {

// Signals named in the detection log line.
inline constexpr std::string_view kSignalExecutable = "executable candidate";
inline constexpr std::string_view kSignalMsixPackage = "MSIX package directory";
inline constexpr std::string_view kSignalConfigFile = "config file";
inline constexpr std::string_view kSignalNone = "no Claude Desktop install signals";

inline constexpr const char* kClaudeConfigFileName = "claude_desktop_config.json";

// The PowerShell route of the restart: launches the packaged app through its Start-menu entry.
inline constexpr std::string_view kMsixLaunchScript =
    "$app = Get-StartApps | Where-Object { $_.Name -eq 'Claude' } | Select-Object -First 1; "
    "if (-not $app) { exit 1 }; Start-Process \"explorer.exe\" \"shell:AppsFolder\\$($app.AppId)\"";

inline constexpr const char* kClaudeNotInstalled = "Claude Desktop is not installed.";
inline constexpr const char* kClaudeMsixLaunchFailed =
    "Could not launch Claude Desktop automatically. Quit and reopen Claude from the Start menu.";

// Entries of LocalAppData's "Packages" whose name starts with "Claude_", in listing order.
std::vector<std::filesystem::path> find_claude_msix_package_dirs();

// The configuration path, whether or not the file exists: inside the first package folder,
// else under the roaming folder. None when neither can be formed.
std::optional<std::filesystem::path> locate_claude_config();

// Executable paths worth trying, in preference order, built without touching the disk.
std::vector<std::filesystem::path> claude_exe_candidates();

// Writes exactly one INFO line naming the deciding signal.
bool is_claude_desktop_installed();
void log_claude_detection(bool found, std::string_view signal, const std::optional<std::filesystem::path>& path);

// Force-stops Claude.exe, pauses, relaunches it without waiting (or through its Start-menu
// entry). The pause is a parameter only so tests can shorten it.
Status restart_claude_desktop(std::chrono::milliseconds pause = std::chrono::seconds(2));

}  // namespace brimor
