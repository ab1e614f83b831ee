#pragma once
// Claude Desktop's claude_desktop_config.json: the one foreign file the program edits. Every
// write is preceded by a backup; a file that cannot be read or parsed is never written.
#include <filesystem>
#include <optional>

#include "base/result.hpp"
#include "claude/mcp_entries.hpp"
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

// The one difference between the transactions on the file: when the backup is made. The writers
// parse first, so a file that cannot be parsed is neither copied nor changed; the removal backs
// up first, and its backup stays whatever the file turns out to hold.
enum class BackupOrder { after_parse, before_parse };

// One transaction on the configuration file at `path`: remove stale temporaries (above),
// examine it, read it and back it up in `order`, edit, write. A missing file is started from
// `start_when_missing` (and reported as created); without one nothing is done and the answer is
// none. The file is held as a tree: parse, apply_servers_edit, write_config_json.
Result<std::optional<ConfigWriteResult>> edit_claude_config(const std::filesystem::path& path, BackupOrder order,
                                                            const std::optional<json::Json>& start_when_missing,
                                                            const ServersEdit& edit);

// The writers' transaction on the located file: read (or start from {"mcpServers": {}}), back
// up once it has parsed, edit, write.
Result<ConfigWriteResult> update_claude_config(const ServersEdit& edit);

}  // namespace brimor
