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

// Test switches. Windows answers known folders from the user's profile whatever the
// environment says, so tests point them into their sandbox here: `path` for `folder`, or none
// for a folder that cannot be resolved, until reset_known_folders_for_tests().
void set_known_folder_for_tests(KnownFolder folder, std::optional<std::filesystem::path> path);
void reset_known_folders_for_tests();
// Sets, or with none removes, a variable of this process's environment (UTF-8 text).
void set_env_var_for_tests(std::string_view name, const std::optional<std::string>& value);

namespace detail {
// The test switch's answer for `folder`, when one is set.
std::optional<std::optional<std::filesystem::path>> known_folder_override(KnownFolder folder);
}  // namespace detail

}  // namespace brimor::os
