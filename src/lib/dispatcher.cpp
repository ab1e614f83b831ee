#include "lib/dispatcher.hpp"

#include <exception>
#include <string_view>

#include "commands/auth_commands.hpp"
#include "commands/config_commands.hpp"
#include "commands/deps_commands.hpp"
#include "commands/foundry_commands.hpp"
#include "commands/log_commands.hpp"
#include "commands/obsidian_commands.hpp"
#include "commands/platform_commands.hpp"
#include "commands/runtime.hpp"
#include "commands/settings_commands.hpp"
#include "commands/verify_commands.hpp"
#include "os/memory.hpp"

namespace brimor {

namespace {

struct Entry {
    std::string_view name;
    SyncHandler sync = nullptr;  // exactly one of the two is set
    TaskHandler task = nullptr;
};

// The two kinds of command: `sync` answers inside the call, on the calling (UI) thread; `task`
// runs on the worker pool and answers when it ends.
constexpr Entry sync(std::string_view name, SyncHandler handler) { return {name, handler, nullptr}; }
constexpr Entry task(std::string_view name, TaskHandler handler) { return {name, nullptr, handler}; }

// Each command, its kind and its handler.
const Entry kCommands[] = {
    sync("get_logs", cmd_get_logs),
    sync("get_log_tail", cmd_get_log_tail),
    sync("verify_setup", cmd_verify_setup),
    sync("get_selections", cmd_get_selections),
    sync("save_selections", cmd_save_selections),
    sync("detect_platform", cmd_detect_platform),
    sync("get_system_info", cmd_get_system_info),
    sync("check_claude_desktop", cmd_check_claude_desktop),
    sync("restart_claude_desktop", cmd_restart_claude_desktop),
    task("open_claude_download", task_open_claude_download),
    task("open_logs_folder", task_open_logs_folder),
    task("open_external_url", task_open_external_url),
    task("install_dependencies", task_install_dependencies),
    sync("get_dependency_status", cmd_get_dependency_status),
    sync("repair_installation", cmd_repair_installation),
    sync("save_companion_config", cmd_save_companion_config),
    sync("save_zelvane_config", cmd_save_zelvane_config),
    sync("remove_managed_entries", cmd_remove_managed_entries),
    task("run_zelvane_oauth", task_run_zelvane_oauth),
    sync("check_zelvane_oauth", cmd_check_zelvane_oauth),
    sync("disconnect_zelvane_oauth", cmd_disconnect_zelvane_oauth),
    task("run_notion_oauth", task_run_notion_oauth),
    sync("check_notion_oauth", cmd_check_notion_oauth),
    sync("disconnect_notion_oauth", cmd_disconnect_notion_oauth),
    sync("run_notebooklm_login", cmd_run_notebooklm_login),
    sync("check_notebooklm_auth", cmd_check_notebooklm_auth),
    sync("disconnect_notebooklm_auth", cmd_disconnect_notebooklm_auth),
    sync("detect_obsidian_vaults", cmd_detect_obsidian_vaults),
    sync("install_foundry_mcp", cmd_install_foundry_mcp),
    sync("install_foundry_module", cmd_install_foundry_module),
    sync("check_foundry_installed", cmd_check_foundry_installed),
    sync("check_foundry_module_installed", cmd_check_foundry_module_installed),
    sync("check_foundry_data_detected", cmd_check_foundry_data_detected),
};

// A long string (the whole log) fills a fresh buffer once: one the system backs with huge pages.
Result<std::string> serialise(Reply r) {
    if (!r) return fail(r.error());
    return json::dump_compact(*r, os::reserve_fresh);
}

}  // namespace

std::string not_found_text(const std::string& command) { return "Command " + command + " not found"; }

std::vector<std::string> command_names() {
    std::vector<std::string> out;
    for (auto& e : kCommands) out.emplace_back(e.name);
    return out;
}

bool dispatch_command(CommandCall call) {
    const Entry* entry = nullptr;
    for (auto& e : kCommands) {
        if (e.name == call.context.command) {
            entry = &e;
            break;
        }
    }
    if (!entry) return false;
    if (entry->sync) {
        call.reply(serialise(entry->sync(call.context)));
        return true;
    }
    asio::co_spawn(
        worker_pool(),
        [task = entry->task, ctx = std::move(call.context), reply = std::move(call.reply)]() mutable -> asio::awaitable<void> {
            auto pending = task(std::move(ctx));  // a named local: the g++ 12 work-around of await_blocking
            auto r = co_await std::move(pending);
            reply(serialise(std::move(r)));
        },
        [](std::exception_ptr e) {
            // A fault inside a task is a broken invariant, never a reply.
            if (e) fatal("fatal error in command task");
        });
    return true;
}

}  // namespace brimor
