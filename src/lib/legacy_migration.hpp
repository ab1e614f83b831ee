#pragma once
// The data of the program's earlier identity ("ai.tolvenka.companion" under the roaming
// application data) moves once into the roaming application folder: its runtime, bin and tools
// folders are copied and the settings are rebuilt from Claude Desktop's configuration. The
// legacy folder is only read.
#include <filesystem>
#include <optional>

#include "base/app_handle.hpp"
#include "base/result.hpp"

namespace brimor {

// The legacy folder when a migration is due: the roaming application folder is absent or holds
// neither "runtime" nor "brimor-settings.json", and the legacy folder exists. None otherwise,
// also when the roaming application data cannot be resolved.
std::optional<std::filesystem::path> legacy_migration_source(const std::filesystem::path& roaming_app_dir);

// Copies runtime, bin and tools (keeping files already there), saves rebuilt settings, and logs
// its first and last lines. An entry of the legacy folder that cannot be copied is left out with
// a warning naming it; any other error ends it and is returned.
Status migrate_legacy_app_data(const AppHandle& app, const std::filesystem::path& legacy,
                               const std::filesystem::path& roaming_app_dir);

}  // namespace brimor
