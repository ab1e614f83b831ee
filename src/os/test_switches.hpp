#pragma once
// Every test switch of the OS layer, in one place. The shipped program never sets one; each is
// off until a test turns it on. The platform files ask the hooks in `detail`.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "os/env.hpp"

namespace brimor::os {

// Known folders. Windows answers them from the user's profile whatever the environment says, so
// tests point them into their sandbox here: `path` for `folder`, or none for a folder that cannot
// be resolved, until reset_known_folders_for_tests().
void set_known_folder_for_tests(KnownFolder folder, std::optional<std::filesystem::path> path);
void reset_known_folders_for_tests();

// Sets, or with none removes, a variable of this process's environment (UTF-8 text).
void set_env_var_for_tests(std::string_view name, const std::optional<std::string>& value);

// Write fault: the next writes whose path ends with `suffix` ("/" between parts) fail after
// writing `keep_bytes` bytes (a write cut part-way). Empty suffix turns it off.
void set_write_fault_for_tests(std::string suffix, std::size_t keep_bytes = 0);

// Single-change fault: counts every change the file services make to the file system (each file
// creation or truncation, data write, flush, folder creation, rename, delete, link and marking as
// a program) and makes the `n`-th one from now fail, before it changes anything, with the
// system's input/output error. 0 turns the failure off; counting goes on either way.
void fail_nth_fs_change_for_tests(std::size_t n);
// The changes counted since the switch was last set.
std::size_t fs_changes_for_tests();
// The error text of a change the switch made fail.
std::string injected_fs_fault_text();

// Windows: the system folder and the Windows folder that the bare-name search looks in, in place
// of the real ones (an empty path is skipped); none restores them. POSIX has no such folders and
// ignores it.
void set_system_folders_for_tests(std::optional<std::pair<std::filesystem::path, std::filesystem::path>> folders);

namespace detail {
// The known-folder switch's answer for `folder`, when one is set.
std::optional<std::optional<std::filesystem::path>> known_folder_override(KnownFolder folder);
// Before each change: counts it, and says whether it is the one to fail.
bool fs_change_fails();
// Before each data write: how many bytes of it to write before failing, when the write-fault
// switch applies to `p`.
std::optional<std::size_t> write_fault_keep(const std::filesystem::path& p);
}  // namespace detail

}  // namespace brimor::os
