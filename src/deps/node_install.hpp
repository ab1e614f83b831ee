#pragma once
// The dependency installer: makes a usable Node.js 22.15.0 runtime sit in the local data folder
// (repairing or downloading it) and, when asked, installs the NotebookLM MCP tools.
//
// Used by install_dependencies (on the blocking pool) and by the configuration commands (on the
// UI thread, NotebookLM off). Blocks for the whole work, downloads included. Progress goes to
// the page as "install-progress" events; the returned message list says what was done.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_handle.hpp"
#include "base/result.hpp"
#include "deps/dependency_status.hpp"
#include "deps/download.hpp"
#include "deps/local_data.hpp"

namespace brimor {

inline constexpr const char* kNodeVersion = "22.15.0";
inline constexpr const char* kNodeArchiveName = "node-v22.15.0-win-x64";
inline constexpr const char* kNodeDownloadPath = "/dist/v22.15.0/node-v22.15.0-win-x64.zip";

struct InstallResult {
    DependencyStatus status;            // as found after the work
    std::vector<std::string> messages;  // what the installer did, in order
};

// The download hosts are app.endpoints()'s `nodejs` and `uv`. Every failure ends the call with one
// error text; nothing done before it is undone.
Result<InstallResult> install_runtime_dependencies(AppHandle& app, bool include_notebooklm,
                                                   std::chrono::milliseconds timeout = kDownloadTimeout);

// Writes the zip entries under "{archive_name}/" into `target` (backslashes read as "/"), never
// the prefix's own folder entry nor entries outside it. Entries whose remaining path would
// leave `target` (absolute, a drive or root, a ".." component) are skipped. Failures are the
// zip reader's or the system's text; what was written so far stays.
Status extract_node_archive(std::string_view archive, const std::filesystem::path& target,
                            std::string_view archive_name);

}  // namespace brimor
