#pragma once
// Where the tools are: the copy in the local data folder first, then the folders of PATH.
// Stateless: every call looks at the file system afresh, so a tool an installer has just placed
// is found by the next call. None of these changes anything on disk.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/node_runtime.hpp"
#include "base/result.hpp"

namespace brimor {

// The first PATH folder holding `file_name` (as a file or a folder), joined with it and not
// canonicalized; none when PATH is unset or no folder holds it. Empty PATH entries are skipped.
std::optional<std::filesystem::path> find_on_path(std::string_view file_name);

// A local node.exe over 1,000,000 bytes with node_modules/npm/bin/npx-cli.js beside it; else the
// first node.exe on PATH (no size test) when npx-cli.js lies beside it, with the npx path in its
// canonical form. None when LocalAppData is unresolvable (PATH is then not consulted).
std::optional<NodeRuntime> find_node_runtime();

// True when the file's metadata can be read and its size is greater than 1,000,000 bytes.
bool is_usable_node_binary(const std::filesystem::path& path);
inline constexpr std::uint64_t kMinNodeBinarySize = 1'000'000;

// bin/notebooklm-mcp.exe and bin/nlm.exe under the local data folder, else on PATH.
std::optional<std::filesystem::path> find_notebooklm_mcp_exe();
std::optional<std::filesystem::path> find_nlm_exe();

// runtime/uv/uv.exe, else uv.exe on PATH; "uv is not installed." when neither, and
// "Local app data directory unavailable." (without looking at PATH) when LocalAppData is.
Result<std::filesystem::path> find_uv_exe();

}  // namespace brimor
