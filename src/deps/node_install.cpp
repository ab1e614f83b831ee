/*
 * Puts a usable Node.js runtime into the local data folder and, on request, the NotebookLM tools,
 * then reports what it finds on disk afterwards. install_runtime_dependencies first copies older
 * folders from Roaming to Local, then tests the runtime folder with runtime_usable and calls
 * install_node only when that test fails. install_node clears the folder, downloads the archive,
 * extracts it through extract_node_runtime and tests the folder again. Extraction goes through
 * extract_under_prefix, which it shares with the public extract_node_archive; the runtime variant
 * holds node.exe and npx-cli.js back until the end.
 */
#include "deps/node_install.hpp"

#include <algorithm>

#include "deps/archive_extract.hpp"
#include "deps/local_data.hpp"
#include "deps/locators.hpp"
#include "deps/notebooklm_install.hpp"
#include "deps/progress.hpp"
#include "log/log.hpp"
#include "os/fs.hpp"
#include "settings/settings.hpp"

namespace brimor {

namespace fs = std::filesystem;

namespace {

// Relative to the runtime folder, and also the name matched during extraction once the archive
// prefix is stripped and backslashes are turned into "/".
constexpr const char* kNpxCli = "node_modules/npm/bin/npx-cli.js";

// The single usability test: node.exe must be over kMinNodeBinarySize (1,000,000 bytes) and
// npx-cli.js must be present. It decides both whether to install and whether the install worked.
bool runtime_usable(const fs::path& dir) { return is_usable_node_binary(dir / "node.exe") && os::exists(dir / os::path_from_utf8(kNpxCli)); }

// Copies the runtime, bin, tools and uv folders from Roaming to Local, leaving Roaming as it is.
// Does nothing when both resolve to the same folder, and fails the whole install when Roaming
// cannot be resolved.
Status migrate_from_roaming(AppHandle& app, const fs::path& local) {
    auto roaming = app.app_data_dir();
    if (!roaming) return fail(roaming.error());
    if (*roaming == local) return {};
    for (const char* name : {"runtime", "bin", "tools", "uv"}) {
        auto from = *roaming / name;
        auto to = local / name;
        // A local folder that already exists is never overwritten, so once a migration has
        // finished, later runs copy nothing.
        if (!os::exists(from) || os::exists(to)) continue;
        log_info(std::string("Migrating ") + name + " from Roaming to Local app data");
        // Whole or not at all: a copy cut off part-way would otherwise stand as the local folder,
        // never to be copied again, and a runtime copied in part can still count as usable.
        if (auto s = os::copy_dir_whole(from, to); !s) return s;
    }
    return {};
}

// The archive's entries under the prefix, as extract_node_archive writes them, but node.exe and
// npx-cli.js, which make a runtime count as usable, only after everything else: an install cut off
// at any moment (a crash, a kill, a full disk) leaves a runtime the next run finds unusable and
// repairs, never one that passes as usable with files missing or cut short.
Status extract_node_runtime(std::string_view archive, const fs::path& target);

Status install_node(AppHandle& app, const fs::path& dir, const std::string& nodejs_base,
                    std::chrono::milliseconds timeout, std::vector<std::string>& messages) {
    // Reaching this point means the folder failed runtime_usable, so it counts as broken. Removal
    // errors are ignored.
    if (os::exists(dir)) {
        messages.emplace_back("Repairing broken Node.js install...");
        (void)os::remove_dir_all(dir);  // whatever stays is written over
    }
    const std::string installing = std::string("Installing Node.js ") + kNodeVersion + "...";
    messages.push_back(installing);
    emit_install_progress(app, installing);
    if (auto s = os::create_dir_all(dir); !s) return s;

    const std::string url = nodejs_base + kNodeDownloadPath;
    emit_install_progress(app, std::string("Downloading Node.js ") + kNodeVersion + " (this may take a minute)...");
    log_info("Downloading Node.js from " + url);
    // The whole archive comes back as one body, which is then extracted from memory.
    auto body = download_archive(url, "Failed to download Node.js: HTTP ", timeout);
    if (!body) return fail(body.error());

    emit_install_progress(app, "Extracting Node.js runtime...");
    if (auto s = extract_node_runtime(*body, dir); !s) return s;

    emit_install_progress(app, "Verifying Node.js installation...");
    // The same test as before the install, so an archive without either marker file fails here
    // instead of passing as installed.
    if (!runtime_usable(dir)) return fail("Node.js installed but runtime is unusable at " + os::display(dir / "node.exe"));
    emit_install_progress(app, "Node.js installed.");
    messages.emplace_back("Node.js installed.");
    return {};
}

}  // namespace

Result<InstallResult> install_runtime_dependencies(AppHandle& app, bool include_notebooklm,
                                                   std::chrono::milliseconds timeout) {
    auto local = local_app_data_dir();
    if (!local) return fail(local.error());
    // Migration runs before the runtime check, so a runtime copied from Roaming is found and not
    // downloaded again.
    if (auto s = migrate_from_roaming(app, *local); !s) return fail(s.error());

    std::vector<std::string> messages;
    auto node_dir = node_runtime_dir();
    if (!node_dir) return fail(node_dir.error());
    if (runtime_usable(*node_dir)) {
        messages.emplace_back("Node.js runtime already available.");
    } else if (auto s = install_node(app, *node_dir, app.endpoints().nodejs, timeout, messages); !s) {
        return fail(s.error());
    }

    if (include_notebooklm) {
        // The locator also searches PATH, so a copy on PATH counts as installed and nothing is
        // installed locally.
        if (find_notebooklm_mcp_exe()) {
            messages.emplace_back("NotebookLM MCP CLI already installed.");
        } else {
            emit_install_progress(app, "Installing notebooklm-mcp-cli...");
            messages.emplace_back("Installing notebooklm-mcp-cli...");
            if (auto s = install_notebooklm_mcp_cli(app, timeout); !s) return fail(s.error());
            emit_install_progress(app, "NotebookLM MCP CLI installed.");
            messages.emplace_back("NotebookLM MCP CLI installed.");
        }
    }

    // The status is read from disk afresh. A step that reported success still fails the call when
    // this status disagrees.
    auto status = collect_dependency_status();
    if (!status.node_ready) return fail("Failed to install Node.js runtime.");
    if (include_notebooklm && !status.notebooklm_ready) return fail("Failed to install NotebookLM MCP CLI.");
    return InstallResult{std::move(status), std::move(messages)};
}

namespace {

Status extract_under_prefix(std::string_view archive, const fs::path& target, std::string_view archive_name,
                            const EntryPredicate& last) {
    // Example: "node-v22.15.0-win-x64/node.exe" becomes "node.exe", while the bare folder entry
    // "node-v22.15.0-win-x64/" is as long as the prefix and is dropped.
    const std::string prefix = std::string(archive_name) + "/";
    auto under_prefix = [&](std::string_view stored) -> std::optional<std::string> {
        std::string name(stored);
        std::replace(name.begin(), name.end(), '\\', '/');
        if (name.size() <= prefix.size() || !name.starts_with(prefix)) return std::nullopt;
        return name.substr(prefix.size());
    };
    if (auto r = extract_zip(archive, target, under_prefix, std::numeric_limits<std::size_t>::max(), last); !r)
        return fail(r.error());
    return {};
}

Status extract_node_runtime(std::string_view archive, const fs::path& target) {
    // Compared against the name after the prefix is stripped, such as "node.exe", never the full
    // stored name.
    auto marker = [](std::string_view name) { return name == "node.exe" || name == kNpxCli; };
    return extract_under_prefix(archive, target, kNodeArchiveName, marker);
}

}  // namespace

Status extract_node_archive(std::string_view archive, const fs::path& target, std::string_view archive_name) {
    // An empty predicate holds no entries back.
    return extract_under_prefix(archive, target, archive_name, {});
}

}  // namespace brimor
