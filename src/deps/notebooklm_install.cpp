/*
 * Installs notebooklm-mcp-cli with `uv tool install`, falling back through several ways of
 * supplying Python. install_notebooklm_mcp_cli first makes sure uv exists (install_uv, then
 * extract_uv_exe), then works through the roots from python_install_roots: it builds a layout,
 * creates the folders and calls run_attempt. A junction refusal leads to a second attempt in the
 * same root with a python.exe that has already been downloaded, and then to the next root. After
 * all roots, a system Python is tried with the first root's layout. The tools and bin folders stay
 * the same in every attempt, so whichever attempt succeeds leaves the executables in the same
 * place.
 */
#include "deps/notebooklm_install.hpp"

#include <system_error>

#include "base/text.hpp"
#include "deps/archive_extract.hpp"
#include "deps/local_data.hpp"
#include "deps/locators.hpp"
#include "deps/progress.hpp"
#include "log/log.hpp"
#include "os/env.hpp"
#include "os/fs.hpp"

namespace brimor {

namespace fs = std::filesystem;

namespace {

constexpr const char* kHint =
    "\n\nWindows blocked Python junction creation (error 448). This happens when AppData is redirected to "
    "OneDrive or a network drive. Brimor retries under other local folders and can use a downloaded Python "
    "directly. Delete partial installs under %LOCALAPPDATA%\\ai.tolvenka.brimor\\uv\\, %TEMP%\\ZelvaneBrimor\\uv\\, "
    "and %ProgramData%\\ZelvaneBrimor\\uv\\, then click Install / repair again.";

// The hint is added only for two of the three junction markers, so other failures carry uv's text
// alone.
std::string failure_text(const std::string& stderr_text) {
    return "Failed to install notebooklm-mcp-cli: " + stderr_text + junction_error_hint(stderr_text);
}

std::string last_component(std::string name) {
    for (char& c : name)
        if (c == '\\') c = '/';
    auto slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// One uv run, then the binary check on success. Returns the call's result when the run decides
// it (success, or uv failing to start), else the decoded standard error to carry on with.
struct RunOutcome {
    // Set when this run decides the whole install; when it is empty, stderr_text holds what the
    // caller should classify.
    std::optional<Status> final;
    std::string stderr_text;
};

RunOutcome run_attempt(const fs::path& uv, const PythonRootLayout& layout, std::string_view request,
                       const fs::path& tools, const fs::path& bin) {
    auto out = run_uv_tool_install(uv, layout, request, tools, bin);
    // When uv cannot start, the whole install ends with no fallback.
    if (!out) return {Status(fail(out.error())), {}};
    log_uv_install_output(*out);
    // Exit 0 with no binary is still final: a failure returned with no further attempts.
    if (out->exit_code == 0) return {verify_notebooklm_binary(bin), {}};
    return {std::nullopt, lossy_utf8(out->err)};
}

}  // namespace

std::vector<fs::path> python_install_roots(const fs::path& local_data) {
    // The local root is always first and is always present, which install_notebooklm_mcp_cli
    // relies on when it calls roots.front().
    std::vector<fs::path> roots{local_data / os::rel_path("uv/python")};
    auto add = [&](fs::path root) {
        // Paths are compared by their spelling, so two spellings of the same folder are both kept.
        for (auto& r : roots)
            if (r == root) return;
        roots.push_back(std::move(root));
    };
    add(os::temp_dir() / os::rel_path("ZelvaneBrimor/uv/python"));
    // When ProgramData is unset, that root is left out.
    if (auto program_data = os::env_var("ProgramData")) add(os::path_from_utf8(*program_data) / os::rel_path("ZelvaneBrimor/uv/python"));
    return roots;
}

Result<PythonRootLayout> python_root_layout(const fs::path& root) {
    // "C:\\" has no relative path and is refused. Example: root "X/uv/python" gives data
    // "X/uv/data" and cache "X/uv/cache".
    if (root.empty() || !root.has_relative_path()) return fail("Invalid Python install directory.");
    auto parent = root.parent_path();
    return PythonRootLayout{root, parent / "data", parent / "cache"};
}

Status create_uv_dirs(const PythonRootLayout& layout, const fs::path& tools, const fs::path& bin) {
    // Stops at the first failure; folders already created stay.
    for (const fs::path* p : {&layout.root, &layout.data, &layout.cache, &tools, &bin})
        if (auto s = os::create_dir_all(*p); !s) return s;
    return {};
}

std::vector<std::pair<std::string, std::string>> uv_environment(const PythonRootLayout& layout, const fs::path& tools,
                                                                const fs::path& bin) {
    return {
        {"XDG_DATA_HOME", os::path_arg_text(layout.data)},
        {"UV_PYTHON_INSTALL_DIR", os::path_arg_text(layout.root)},
        {"UV_CACHE_DIR", os::path_arg_text(layout.cache)},
        {"UV_PYTHON_CACHE_DIR", os::path_arg_text(layout.cache)},
        {"UV_TOOL_DIR", os::path_arg_text(tools)},
        {"UV_TOOL_BIN_DIR", os::path_arg_text(bin)},
        {"UV_LINK_MODE", "copy"},
    };
}

Result<os::ProcessOutput> run_uv_tool_install(const fs::path& uv, const PythonRootLayout& layout,
                                              std::string_view python_request, const fs::path& tools,
                                              const fs::path& bin) {
    os::ProcessOptions opt;
    opt.env = uv_environment(layout, tools, bin);
    // --force makes each retry reinstall over whatever an earlier attempt left behind.
    return os::run_process(uv, {"tool", "install", kNotebooklmPackage, "--force", "--python", std::string(python_request)},
                           opt);
}

void log_uv_install_output(const os::ProcessOutput& out) {
    log_info("uv tool install stdout: " + lossy_utf8(out.out));
    // Stdout is logged even when empty; stderr only when present.
    if (!out.err.empty()) log_warn("uv tool install stderr: " + lossy_utf8(out.err));
}

Status verify_notebooklm_binary(const fs::path& bin) {
    auto exe = bin / "notebooklm-mcp.exe";
    if (os::exists(exe)) return {};
    return fail("Expected NotebookLM MCP binary at " + os::display(exe));
}

bool is_junction_failure(std::string_view stderr_text) {
    auto lower = ascii_lower(stderr_text);
    // The third marker triggers the fallbacks but has no hint in junction_error_hint.
    return lower.find("untrusted mount point") != std::string::npos || lower.find("os error 448") != std::string::npos ||
           lower.find("failed to create python minor version link") != std::string::npos;
}

std::string junction_error_hint(std::string_view text) {
    auto lower = ascii_lower(text);
    if (lower.find("untrusted mount point") != std::string::npos || lower.find("os error 448") != std::string::npos)
        return kHint;
    return {};
}

std::optional<fs::path> find_downloaded_python(const fs::path& root) {
    // An unreadable or missing root gives no Python, and the caller moves on to the next root.
    auto entries = os::read_dir(root);
    if (!entries) return std::nullopt;
    for (const auto& e : *entries) {
        auto m = os::symlink_metadata(e.path);
        // symlink_metadata describes the entry itself, so links and junctions are skipped instead
        // of followed.
        if (!m || !m->is_dir || m->is_symlink) continue;
        if (!e.name.starts_with("cpython-3.12")) continue;
        auto python = e.path / "python.exe";
        if (os::exists(python)) return python;
    }
    return std::nullopt;
}

std::optional<fs::path> find_system_python312() {
    const std::vector<std::pair<const char*, std::vector<std::string>>> queries = {
        {"py", {"-3.12", "-c", "import sys; print(sys.executable)"}},
        {"python", {"-c", "import sys; print(sys.executable)"}},
    };
    os::ProcessOptions opt;
    // Only stdout is needed, because the interpreter prints its path there.
    opt.capture_stderr = false;
    for (const auto& [program, args] : queries) {
        auto out = os::run_bare(program, args, opt);
        // A start failure or a nonzero exit moves on to the next query. The `python` query accepts
        // whatever version answers.
        if (!out || out->exit_code != 0) continue;
        // The printed path is trimmed, and a path that does not exist is skipped.
        auto text = std::string(trim_white(lossy_utf8(out->out)));
        if (text.empty()) continue;
        auto path = os::path_from_utf8(text);
        if (!os::exists(path)) continue;
        log_info("Using system Python for NotebookLM install: " + text);
        return path;
    }
    return std::nullopt;
}

Status extract_uv_exe(std::string_view zip, const fs::path& dir) {
    // The first entry whose last component is exactly "uv.exe", wherever it lies. A cut-off
    // uv.exe in place would be found, fail to start and never be replaced.
    constexpr const char* kPartialUv = "uv.exe.brimor-partial";
    // Every matching name is redirected to the partial name, so the final uv.exe appears only
    // after the rename.
    auto uv_exe = [&](std::string_view name) -> std::optional<std::string> {
        if (last_component(std::string(name)) != "uv.exe") return std::nullopt;
        return kPartialUv;
    };
    // At most one entry is asked for; the returned count tells whether any entry matched.
    auto written = extract_zip(zip, dir, uv_exe, 1);
    if (!written) return fail(written.error());
    if (*written == 0) return fail("Could not find uv.exe in downloaded archive.");
    // Made runnable before the rename, so a uv.exe that exists can already be run.
    if (auto s = os::mark_runnable(dir / kPartialUv); !s) return s;
    return os::rename(dir / kPartialUv, dir / "uv.exe");
}

Status install_uv(AppHandle& app, std::chrono::milliseconds timeout) {
    emit_install_progress(app, "Installing uv package manager...");
    auto dir = uv_runtime_dir();
    if (!dir) return fail(dir.error());
    if (auto s = os::create_dir_all(*dir); !s) return s;
    std::string url = app.endpoints().uv + kUvDownloadPath;
    log_info("Downloading uv from " + url);
    auto body = download_archive(url, "Failed to download uv: HTTP ", timeout);
    if (!body) return fail(body.error());

    if (auto s = extract_uv_exe(*body, *dir); !s) return s;
    emit_install_progress(app, "uv installed.");
    return {};
}

Status install_notebooklm_mcp_cli(AppHandle& app, std::chrono::milliseconds timeout) {
    // uv is installed only when no uv is found locally or on PATH.
    if (!find_uv_exe())
        if (auto s = install_uv(app, timeout); !s) return s;
    // Looked up again instead of trusting install_uv, so a uv that still cannot be found fails
    // with the locator's text.
    auto uv = find_uv_exe();
    if (!uv) return fail(uv.error());

    auto local = local_app_data_dir();
    if (!local) return fail(local.error());
    const fs::path tools = *local / "tools";
    const fs::path bin = *local / "bin";
    const auto roots = python_install_roots(*local);

    emit_install_progress(app, "Downloading Python 3.12 and NotebookLM MCP CLI (this may take a minute)...");
    std::string last_error;
    for (std::size_t i = 0; i < roots.size(); ++i) {
        const auto& root = roots[i];
        if (i > 0) emit_install_progress(app, "Retrying Python install on another local folder...");
        auto layout = python_root_layout(root);
        // A root without a parent folder ends the install instead of moving on to the next root.
        if (!layout) return fail(layout.error());
        if (auto s = create_uv_dirs(*layout, tools, bin); !s) return s;
        log_info("Installing NotebookLM MCP with Python root " + os::display(root));

        // The bare version request lets uv pick or download a 3.12 interpreter into this root.
        auto first = run_attempt(*uv, *layout, "3.12", tools, bin);
        if (first.final) return *first.final;
        last_error = std::move(first.stderr_text);
        // Anything but the junction refusal (a network failure, say) would fail the same way elsewhere.
        if (!is_junction_failure(last_error)) return fail(failure_text(last_error));

        // After the refusal, uv may already have unpacked a Python into this root; that python.exe
        // is then passed directly.
        auto python = find_downloaded_python(root);
        // With no downloaded Python, try the next root and keep last_error for the final message.
        if (!python) continue;
        emit_install_progress(app, "Using downloaded Python directly (skipping version junction)...");
        auto direct = run_attempt(*uv, *layout, os::display(*python), tools, bin);
        if (direct.final) return *direct.final;
        // Unlike the first attempt, any failure here moves on to the next root, junction refusal
        // or not.
        last_error = std::move(direct.stderr_text);
    }

    // Reached only when every root's first attempt hit the junction refusal.
    auto system_python = find_system_python312();
    if (!system_python) return fail(failure_text(last_error));
    emit_install_progress(app, "Trying system Python 3.12...");
    auto layout = python_root_layout(roots.front());
    if (!layout) return fail(layout.error());
    if (auto s = create_uv_dirs(*layout, tools, bin); !s) return s;
    // A failure here is returned with its own stderr, not with an earlier root's.
    auto last = run_attempt(*uv, *layout, os::display(*system_python), tools, bin);
    if (last.final) return *last.final;
    return fail(failure_text(last.stderr_text));
}

}  // namespace brimor
