#include "lib/legacy_migration.hpp"

#include "base/identity.hpp"
#include "claude/config_file.hpp"
#include "claude/mcp_entries.hpp"
#include "log/log.hpp"
#include "os/env.hpp"
#include "os/fs.hpp"
#include "platform/claude_desktop.hpp"
#include "settings/settings.hpp"

namespace brimor {

namespace fs = std::filesystem;

std::optional<fs::path> legacy_migration_source(const fs::path& roaming_app_dir) {
    // Either entry marks a folder already in use: a later start never migrates into it again,
    // while a migration cut short before creating either is tried again.
    if (os::exists(roaming_app_dir / "runtime") || os::exists(roaming_app_dir / kSettingsFileName)) return std::nullopt;
    auto roaming = os::known_folder_path(os::KnownFolder::RoamingAppData);
    if (!roaming) return std::nullopt;
    auto legacy = *roaming / kLegacyAppIdentifier;
    if (!os::exists(legacy)) return std::nullopt;
    return legacy;
}

Status migrate_legacy_app_data(const AppHandle& app, const fs::path& legacy, const fs::path& roaming_app_dir) {
    log_info("Migrating legacy app data from " + os::display(legacy));
    if (auto r = os::create_dir_all(roaming_app_dir); !r) return r;
    for (const char* name : {"runtime", "bin", "tools"})
        if (auto r = copy_dir_all(legacy / name, roaming_app_dir / name); !r) return r;

    // The legacy settings are not read: the companions follow from the managed entries that
    // Claude Desktop's configuration holds, and nothing is reported when it cannot be read.
    BrimorSettings settings = default_settings();
    if (auto config_path = locate_claude_config(); config_path && os::exists(*config_path))
        if (auto config = read_config_json(*config_path)) settings.companions = companion_flags_from_claude_config(*config);
    settings.managed_server_keys = managed_server_keys_for(settings);
    if (auto r = save_settings(app, settings); !r) return r;
    log_info("Legacy app data migration complete.");
    return {};
}

}  // namespace brimor
