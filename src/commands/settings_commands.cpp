#include "commands/settings_commands.hpp"

#include "claude/mcp_entries.hpp"
#include "settings/settings.hpp"

namespace brimor {

Reply cmd_get_selections(const CommandContext& ctx) {
    auto s = load_settings(*ctx.app);
    if (!s) return fail(s.error());
    return settings_to_json(*s);
}

Reply cmd_save_selections(const CommandContext& ctx) {
    auto value = arg_value(ctx, "selections");
    if (!value) return fail(value.error());
    auto settings = settings_from_value(*value);
    if (!settings) return fail(arg_error(ctx.command, "selections", settings.error()));
    // The stored key list always follows from the record itself, never from what the page sent.
    settings->managed_server_keys = managed_server_keys_for(*settings);
    if (auto r = save_settings(*ctx.app, *settings); !r) return fail(r.error());
    return settings_to_json(*settings);
}

}  // namespace brimor
