#pragma once
// The commands that write Claude Desktop's configuration, and their steps: the base runtime made
// ready, the writer's input gathered afresh, the companion configuration written, the repair and
// the removal of the managed entries. Each returns its value or the first step's error text;
// nothing done before a failure is undone.
#include <filesystem>

#include "base/app_handle.hpp"
#include "base/result.hpp"
#include "claude/config_file.hpp"
#include "claude/types.hpp"
#include "commands/command.hpp"
#include "json/json.hpp"

namespace brimor {

// The dependency installer with the NotebookLM option off; what it reports is dropped.
Status ensure_base_dependencies(AppHandle& app);

// The settings as stored now, the located Node.js runtime ("Node.js runtime is not available."
// without one), and the NotebookLM and Foundry servers, each looked up only when chosen.
Result<McpSetupInput> build_mcp_setup_input(AppHandle& app);

// Saves the settings with the key list recomputed, then writes every managed entry.
Result<ConfigWriteResult> write_companion_config(AppHandle& app);

// Writes only the zelvane-ai entry; the settings file is left as it is.
Result<ConfigWriteResult> write_zelvane_config(AppHandle& app);

// The installer with the chosen NotebookLM option, the Foundry server completed when chosen
// (every failure there dropped), then write_companion_config.
Result<ConfigWriteResult> repair_installation(AppHandle& app);

// Removes the stored managed keys from the configuration after a backup and rewrites it; a
// missing file is left missing. Answers the configuration's path.
Result<std::filesystem::path> remove_managed_entries(const AppHandle& app);

// {config_path, backup_path, created}, or the error text; a path that is not valid Unicode
// fails with "path contains invalid UTF-8 characters".
Result<json::OJson> config_write_result_json(const Result<ConfigWriteResult>& result);

// Synchronous, on the UI thread: they hold the window while the installer runs.
Reply cmd_save_companion_config(const CommandContext& ctx);
Reply cmd_save_zelvane_config(const CommandContext& ctx);
Reply cmd_repair_installation(const CommandContext& ctx);
Reply cmd_remove_managed_entries(const CommandContext& ctx);  // the configuration's path

}  // namespace brimor
