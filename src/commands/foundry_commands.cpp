/*
 * Runs the Foundry commands inline: installing the MCP server records the choice and the version
 * in the settings, installing the bridge module answers its text, and the checks answer flags from
 * the lookups.
 */
#include "commands/foundry_commands.hpp"

#include "claude/mcp_entries.hpp"
#include "foundry/bridge_module.hpp"
#include "foundry/mcp_server.hpp"
#include "os/fs.hpp"
#include "settings/settings.hpp"

namespace brimor {

Reply cmd_install_foundry_mcp(const CommandContext& ctx) {
    const auto& ep = ctx.app->endpoints();
    auto info = install_foundry_mcp_server(ep);
    if (!info) return fail(info.error());
    // The server stays installed when the settings cannot be loaded or saved.
    auto settings = load_settings(*ctx.app);
    if (!settings) return fail(settings.error());
    settings->companions.foundry = true;
    settings->foundry.version = info->version;
    // Turning Foundry on changes which entries are managed, so the key list is recomputed before
    // the save.
    settings->managed_server_keys = managed_server_keys_for(*settings);
    if (auto r = save_settings(*ctx.app, *settings); !r) return fail(r.error());
    // The reply is a two-element array: the index script's display path, then the installed
    // version.
    return json::OJson::array({os::display(info->index_js), info->version});
}

Reply cmd_install_foundry_module(const CommandContext& ctx) {
    auto text = install_foundry_bridge_module(ctx.app->endpoints());
    if (!text) return fail(text.error());
    return json::OJson(*text);
}

Reply cmd_check_foundry_installed(const CommandContext&) { return json::OJson(find_foundry_mcp_server().has_value()); }

Reply cmd_check_foundry_module_installed(const CommandContext&) {
    return json::OJson(is_foundry_bridge_module_installed());
}

Reply cmd_check_foundry_data_detected(const CommandContext&) {
    // Two lookups, as the page's status panel expects: the flag, then the folder as text.
    const bool detected = find_foundry_data_folder().has_value();
    auto text = foundry_data_folder_text();
    // When the text lookup fails, null stands beside the flag, so the array always has two
    // elements.
    return json::OJson::array({detected, text ? json::OJson(*text) : json::OJson(nullptr)});
}

}  // namespace brimor
