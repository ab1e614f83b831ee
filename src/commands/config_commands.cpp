/*
 * Runs the configuration-writing commands as straight sequences of steps, each returning at the
 * first failure's text. The writers first make the base runtime ready, then build a fresh
 * McpSetupInput from the stored settings and the located runtimes, then hand an edit to
 * update_claude_config; the companion writer first saves the recomputed managed key list. Repair
 * runs the installer with the stored NotebookLM choice and a best-effort Foundry fix before the
 * companion write. Removal erases the stored keys from the located configuration. Results reach
 * the page through config_write_result_json.
 */
#include "commands/config_commands.hpp"

#include "claude/mcp_entries.hpp"
#include "commands/command.hpp"
#include "deps/locators.hpp"
#include "deps/node_install.hpp"
#include "foundry/mcp_server.hpp"
#include "foundry/release.hpp"
#include "log/log.hpp"
#include "os/fs.hpp"
#include "platform/claude_desktop.hpp"
#include "settings/settings.hpp"

namespace brimor {

namespace fs = std::filesystem;

Status ensure_base_dependencies(AppHandle& app) {
    // Passing false leaves NotebookLM out, whatever the settings choose.
    auto r = install_runtime_dependencies(app, false);
    if (!r) return fail(r.error());
    return {};
}

Result<McpSetupInput> build_mcp_setup_input(AppHandle& app) {
    auto settings = load_settings(app);
    if (!settings) return fail(settings.error());
    auto node = find_node_runtime();
    // Any failure of the runtime lookup becomes this fixed text.
    if (!node) return fail("Node.js runtime is not available.");
    // Both optional paths start empty and are filled only for the chosen companions, so a
    // companion that is not chosen is never looked up.
    McpSetupInput input{std::move(*settings), std::move(*node), std::nullopt, std::nullopt, app.endpoints()};
    if (input.settings.companions.notebooklm) input.notebooklm_mcp_exe = find_notebooklm_mcp_exe();
    if (input.settings.companions.foundry) input.foundry_index_js = find_foundry_mcp_server();
    return input;
}

Result<ConfigWriteResult> write_companion_config(AppHandle& app) {
    log_info("Saving companion MCP configuration");
    if (auto r = ensure_base_dependencies(app); !r) return fail(r.error());
    // These settings are loaded apart from build_mcp_setup_input, which reads the file again after
    // the save below, so the input sees the new key list.
    auto settings = load_settings(app);
    if (!settings) return fail(settings.error());
    // Saved before the configuration is written: a later failure leaves the recomputed list.
    settings->managed_server_keys = managed_server_keys_for(*settings);
    if (auto r = save_settings(app, *settings); !r) return fail(r.error());
    auto input = build_mcp_setup_input(app);
    if (!input) return fail(input.error());
    return update_claude_config(managed_servers_edit(*input));
}

Result<ConfigWriteResult> write_zelvane_config(AppHandle& app) {
    log_info("Saving Zelvane MCP configuration");
    if (auto r = ensure_base_dependencies(app); !r) return fail(r.error());
    auto input = build_mcp_setup_input(app);
    if (!input) return fail(input.error());
    return update_claude_config(zelvane_server_edit(*input));
}

namespace {

// Installs the Foundry MCP server when none is complete, or builds the backend bundle of the
// installed one when it lacks it. Outcomes are dropped: the repair goes on either way and the
// stored Foundry version stays as it was.
void repair_foundry_server(const Endpoints& ep) {
    // When no complete server is found, a fresh install runs instead and its result is dropped.
    if (!find_foundry_mcp_server()) {
        (void)install_foundry_mcp_server(ep);
        return;
    }
    auto dir = foundry_mcp_dir();
    if (!dir) return;
    auto index = find_foundry_index_js(*dir);
    // An index without a parent folder leaves nothing to check, so the repair stops there.
    if (!index || !index->has_parent_path()) return;
    const fs::path folder = index->parent_path();
    // A complete folder needs nothing more; otherwise the latest release's tag drives the backend
    // bundle for that folder.
    if (is_complete_foundry_server_dir(folder)) return;
    auto release = fetch_latest_foundry_release(ep);
    if (!release) return;
    (void)ensure_foundry_backend_bundle(release->tag_name, foundry_version_from_tag(release->tag_name), folder, ep);
}

}  // namespace

Result<ConfigWriteResult> repair_installation(AppHandle& app) {
    log_info("Running repair installation");
    auto settings = load_settings(app);
    if (!settings) return fail(settings.error());
    // Unlike the writers, this call takes its NotebookLM option from the stored settings.
    if (auto r = install_runtime_dependencies(app, settings->companions.notebooklm); !r)
        return fail(r.error());
    // The Foundry repair runs only when Foundry is chosen, and it cannot fail the repair.
    if (settings->companions.foundry) repair_foundry_server(app.endpoints());
    // Runs the installer once more, now without NotebookLM.
    return write_companion_config(app);
}

Result<fs::path> remove_managed_entries(const AppHandle& app) {
    log_info("Removing managed MCP entries from Claude Desktop config");
    auto settings = load_settings(app);
    if (!settings) return fail(settings.error());
    auto located = locate_claude_config();
    // Any failure to locate the configuration becomes the unsupported-platform error.
    if (!located) return fail(kUnsupportedPlatform);
    // A missing file stays missing: there is nothing to remove. A file is rewritten even when
    // nothing was removed: every object comes out with sorted keys.
    auto done = edit_claude_config(*located, BackupOrder::before_parse, std::nullopt,
                                   ServersEdit{.erase = settings->managed_server_keys, .set = {}, .create = false});
    // On success, *done tells whether the file was rewritten; only then is the removal logged, and
    // the path is answered either way.
    if (!done) return fail(done.error());
    if (*done) log_info("Removed managed MCP entries from Claude Desktop config");
    return *located;
}

// Each path conversion can fail on text that is not valid UTF-8, and the first failure wins;
// created passes through as a boolean.
Result<json::OJson> config_write_result_json(const Result<ConfigWriteResult>& result) {
    if (!result) return fail(result.error());
    const ConfigWriteResult& r = *result;
    auto config = path_json(r.config_path);
    if (!config) return fail(config.error());
    auto backup = opt_path_json(r.backup_path);
    if (!backup) return fail(backup.error());
    json::OJson o = json::OJson::object();
    o["config_path"] = std::move(*config);
    o["backup_path"] = std::move(*backup);
    o["created"] = r.created;
    return o;
}

Reply cmd_save_companion_config(const CommandContext& ctx) { return config_write_result_json(write_companion_config(*ctx.app)); }

Reply cmd_save_zelvane_config(const CommandContext& ctx) { return config_write_result_json(write_zelvane_config(*ctx.app)); }

Reply cmd_repair_installation(const CommandContext& ctx) { return config_write_result_json(repair_installation(*ctx.app)); }

Reply cmd_remove_managed_entries(const CommandContext& ctx) {
    auto path = remove_managed_entries(*ctx.app);
    if (!path) return fail(path.error());
    return path_json(*path);
}

}  // namespace brimor
