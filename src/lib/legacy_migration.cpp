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
    // A migration cut off part-way is tried again at the next start only while the folder holds
    // neither "runtime" nor the settings file, so those two come last and whole: "runtime" moved
    // into place once copied in full, the settings written after it (a failed write takes
    // "runtime" away again). A folder that does not exist yet is made beside its place
    // ("{folder}.migrating") and moved there in one step, so that it appears complete or not at
    // all; a failed migration deletes it again.
    const bool fresh = !os::exists(roaming_app_dir);
    fs::path work = roaming_app_dir;
    if (fresh) {
        work += ".migrating";
        if (os::exists(work)) (void)os::remove_dir_all(work);  // left by a migration cut off
    }
    bool placed_runtime = false;
    // The legacy folder is not ours: one entry in it that cannot be copied must not stop every
    // start, so it is left out with a warning.
    const os::LeftOutEntry left_out = [](const fs::path& entry, const std::string& error) {
        log_warn("Legacy app data migration left out " + os::display(entry) + ": " + error);
    };
    auto copy = [&]() -> Status {
        if (auto r = os::create_dir_all(work); !r) return r;
        for (const char* name : {"bin", "tools"})
            if (auto r = copy_dir_all(legacy / name, work / name, left_out); !r) return r;
        if (os::exists(legacy / "runtime")) {
            if (auto r = os::copy_dir_whole(legacy / "runtime", work / "runtime", left_out); !r) return r;
            placed_runtime = true;
        }

        // The legacy settings are not read: the companions follow from the managed entries that
        // Claude Desktop's configuration holds, and nothing is reported when it cannot be read.
        BrimorSettings settings = default_settings();
        if (auto config_path = locate_claude_config(); config_path && os::exists(*config_path))
            if (auto config = read_config_json(*config_path)) settings.companions = companion_flags_from_claude_config(*config);
        settings.managed_server_keys = managed_server_keys_for(settings);
        if (auto r = save_settings_file(work / kSettingsFileName, settings); !r) return r;
        if (fresh) return os::rename(work, roaming_app_dir);
        return {};
    };
    if (auto r = copy(); !r) {
        if (fresh) (void)os::remove_dir_all(work);
        else if (placed_runtime) (void)os::remove_dir_all(work / "runtime");
        return r;
    }
    log_info("Legacy app data migration complete.");
    return {};
}

}  // namespace brimor
