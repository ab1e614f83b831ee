#pragma once
// Installs the NotebookLM MCP command-line tools ("notebooklm-mcp-cli": notebooklm-mcp.exe and
// nlm.exe) as a uv tool into the local data folder's `tools` and `bin`, installing uv first
// when it is missing.
//
// Windows may refuse the directory junction uv creates inside a Python install root (error 448,
// typically AppData redirected to OneDrive or a network drive). The installer then retries under
// other roots (temp folder, ProgramData), points uv at a downloaded python.exe directly, and at
// last uses a Python already on the machine.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/app_handle.hpp"
#include "base/result.hpp"
#include "deps/download.hpp"
#include "os/process.hpp"

namespace brimor {

inline constexpr const char* kNotebooklmPackage = "notebooklm-mcp-cli";
inline constexpr const char* kUvDownloadPath = "/astral-sh/uv/releases/latest/download/uv-x86_64-pc-windows-msvc.zip";

// The folders handed to uv for one Python install root.
struct PythonRootLayout {
    std::filesystem::path root;
    std::filesystem::path data;   // the root's parent / "data"
    std::filesystem::path cache;  // the root's parent / "cache"
};

// Blocks for the whole work; progress goes out through emit_install_progress. app.endpoints()'s
// `uv` is the host of uv's release downloads.
Status install_notebooklm_mcp_cli(AppHandle& app, std::chrono::milliseconds timeout = kDownloadTimeout);

// Downloads uv's release archive and writes its uv.exe to runtime/uv (the first entry whose last
// path component is exactly "uv.exe").
Status install_uv(AppHandle& app, std::chrono::milliseconds timeout);
// install_uv's extraction: that entry into `dir`/uv.exe, written beside it and moved there once
// whole and executable, so a uv.exe that is present is complete. Fails with "Could not find
// uv.exe in downloaded archive." when no entry matches.
Status extract_uv_exe(std::string_view zip, const std::filesystem::path& dir);

// The roots in the order they are tried: local/uv/python, then temp/ZelvaneBrimor/uv/python and
// %ProgramData%/ZelvaneBrimor/uv/python, each only when it differs from the roots before it.
std::vector<std::filesystem::path> python_install_roots(const std::filesystem::path& local_data);

// "Invalid Python install directory." when the root has no parent folder.
Result<PythonRootLayout> python_root_layout(const std::filesystem::path& root);

// Creates root, data, cache, then the tools and bin folders, each with its parents.
Status create_uv_dirs(const PythonRootLayout& layout, const std::filesystem::path& tools,
                      const std::filesystem::path& bin);

// The seven variables added to every uv run, in order.
std::vector<std::pair<std::string, std::string>> uv_environment(const PythonRootLayout& layout,
                                                                const std::filesystem::path& tools,
                                                                const std::filesystem::path& bin);

// `uv tool install notebooklm-mcp-cli --force --python {request}`; any exit is a value, a start
// failure is the system's text alone.
Result<os::ProcessOutput> run_uv_tool_install(const std::filesystem::path& uv, const PythonRootLayout& layout,
                                              std::string_view python_request, const std::filesystem::path& tools,
                                              const std::filesystem::path& bin);

// INFO "uv tool install stdout: ..." always; WARN "uv tool install stderr: ..." when non-empty.
void log_uv_install_output(const os::ProcessOutput& out);

// "Expected NotebookLM MCP binary at {path}" unless bin/notebooklm-mcp.exe exists.
Status verify_notebooklm_binary(const std::filesystem::path& bin);

// Whether uv's standard error shows the junction refusal (any ASCII case).
bool is_junction_failure(std::string_view stderr_text);
// The help text (starting with two line feeds) for "untrusted mount point" / "os error 448",
// else "".
std::string junction_error_hint(std::string_view text);

// A folder directly inside `root`, not a link, named "cpython-3.12*" and holding python.exe:
// that python.exe (the first in listing order).
std::optional<std::filesystem::path> find_downloaded_python(const std::filesystem::path& root);

// `py -3.12`, else `python` (any version): the interpreter's sys.executable when it exists.
std::optional<std::filesystem::path> find_system_python312();

}  // namespace brimor
