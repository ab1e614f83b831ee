#pragma once
// Known folders, environment variables, temp folder.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace brimor::os {

enum class KnownFolder { Profile, RoamingAppData, LocalAppData };

// None when the folder cannot be resolved.
std::optional<std::filesystem::path> known_folder_path(KnownFolder folder);
std::optional<std::string> env_var(std::string_view name);  // unset gives none; empty is kept
std::filesystem::path temp_dir();

// RoamingAppData joined with `identifier`, not created: what the shells answer as the
// application's data folder. Fails with "unknown path" when the known folder cannot be resolved.
Result<std::filesystem::path> roaming_app_dir(std::string_view identifier);

// The test switches (known folders, environment): os/test_switches.hpp.

}  // namespace brimor::os
