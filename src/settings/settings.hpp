#pragma once
// The user's choices, stored as "brimor-settings.json" in the roaming application folder.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/app_handle.hpp"
#include "json/json.hpp"
#include "json/record.hpp"
#include "os/fs.hpp"

namespace brimor {

// The keys of the managed servers in Claude Desktop's "mcpServers": written there by claude/,
// stored in `managed_server_keys`, read back by companion_flags_from_claude_config.
inline constexpr const char* kZelvaneServerKey = "zelvane-ai";
inline constexpr const char* kNotebooklmServerKey = "notebooklm-mcp";
inline constexpr const char* kNotionServerKey = "notion";
inline constexpr const char* kFoundryServerKey = "foundry-mcp";
inline constexpr const char* kObsidianKeyPrefix = "obsidian-";
inline constexpr const char* kMcpServersKey = "mcpServers";

struct CompanionFlags {
    bool notebooklm = false;
    bool foundry = false;
    bool notion = false;
    bool obsidian = false;
    bool operator==(const CompanionFlags&) const = default;
};

struct ObsidianVaultSelection {
    std::string path;
    std::optional<std::string> name;
    std::optional<bool> use_mcpvault;
    bool operator==(const ObsidianVaultSelection&) const = default;
};

struct ObsidianSettings {
    std::vector<ObsidianVaultSelection> vaults;
    bool prefer_mcpvault = true;
    bool operator==(const ObsidianSettings&) const = default;
};

struct FoundrySettings {
    std::string host = "localhost";
    std::uint16_t port = 31415;
    std::string mode = "local";
    bool checklist_acknowledged = false;
    std::optional<std::string> version;
    bool operator==(const FoundrySettings&) const = default;
};

struct NotionSettings {
    bool connected = false;
    bool operator==(const NotionSettings&) const = default;
};

struct BrimorSettings {
    CompanionFlags companions;
    ObsidianSettings obsidian;
    FoundrySettings foundry;
    NotionSettings notion;
    std::vector<std::string> managed_server_keys{kZelvaneServerKey};
    bool operator==(const BrimorSettings&) const = default;
};

inline constexpr const char* kSettingsFileName = "brimor-settings.json";

BrimorSettings default_settings();

// Readers: from the file's text (positions, repeated fields refused) or from a parsed value.
Result<BrimorSettings> read_settings(const json::Node& node, const json::ReadCtx& ctx);
Result<BrimorSettings> settings_from_text(std::string_view text);
Result<BrimorSettings> settings_from_value(const json::Json& value);

// The record in field order, optional fields left out when absent.
json::OJson settings_to_json(const BrimorSettings& s);

Result<std::filesystem::path> settings_path(const AppHandle& app);
Result<BrimorSettings> load_settings(const AppHandle& app);
Status save_settings(const AppHandle& app, const BrimorSettings& s);
// save_settings's write, to a settings file at `path` (its folder created as needed).
Status save_settings_file(const std::filesystem::path& path, const BrimorSettings& s);

// The migration's folder copy: keeps every file already present at the target, and copies
// nothing (creating nothing) when the source does not exist. An entry that cannot be copied
// goes to `left_out` when one is given (see os::copy_dir).
Status copy_dir_all(const std::filesystem::path& from, const std::filesystem::path& to,
                    const os::LeftOutEntry& left_out = {});

// Which companions the managed entries in a Claude Desktop configuration imply.
CompanionFlags companion_flags_from_claude_config(const json::Json& config);

}  // namespace brimor
