#include "commands/settings_commands.hpp"

#include "settings/settings.hpp"

namespace brimor {

Reply cmd_get_selections(const CommandContext& ctx) {
    auto s = load_settings(ctx.app);
    if (!s) return fail(s.error());
    return settings_to_json(*s);
}

}  // namespace brimor
