#pragma once
// Claude Desktop's claude_desktop_config.json: the one foreign file the program edits. Every
// write is preceded by a backup; a file that cannot be read or parsed is never written.
#include <filesystem>
#include <functional>
#include <optional>

#include "base/result.hpp"
#include "claude/types.hpp"
#include "json/json.hpp"

namespace brimor {

inline constexpr const char* kUnsupportedPlatform = "Unsupported platform for Claude Desktop.";
inline constexpr const char* kInvalidConfigLeadIn = "Invalid Claude Desktop config JSON: ";

struct ConfigWriteResult {
    std::filesystem::path config_path;
    std::optional<std::filesystem::path> backup_path;  // none when there was no file
    bool created = false;                              // the file did not exist beforehand
    bool operator==(const ConfigWriteResult&) const = default;
};

// Takes the tree over; the input is read only.
using ConfigTransform = std::function<Result<json::Json>(json::Json, const McpSetupInput&)>;

// Strict parse of the whole file; any JSON value is accepted.
Result<json::Json> read_config_json(const std::filesystem::path& path);

// Pretty-printed with a final line feed. The new text replaces the file in one step, so a
// failed or interrupted write leaves the old file whole.
Status write_config_json(const std::filesystem::path& path, const json::Json& config);

// Copies an existing file to "<name>.backup.%Y%m%d-%H%M%S" beside it ("-2", "-3", ... when that
// name is taken). None when there is no file.
Result<std::optional<std::filesystem::path>> backup_claude_config(const std::filesystem::path& path);

// Removes what transactions cut off by a kill left beside the configuration file (and beside
// its target when it is a link): plain files older than a few minutes whose names are of the
// program's own two temporary forms. Real backups and every other name stay; failures are ignored.
void remove_stale_temporaries(const std::filesystem::path& config);

// Locate, remove stale temporaries, read (or start from {"mcpServers": {}}), back up,
// transform, write.
Result<ConfigWriteResult> update_claude_config(const McpSetupInput& input, const ConfigTransform& transform);

}  // namespace brimor
