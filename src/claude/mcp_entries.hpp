#pragma once
// The managed MCP server entries: their shape, keys, command lines, and the edits of "mcpServers"
// the configuration transactions make. Every other member of "mcpServers" is left alone.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "claude/types.hpp"
#include "json/json.hpp"

namespace brimor {

// The server keys: settings/settings.hpp.
inline constexpr const char* kFilesystemServerPackage = "@modelcontextprotocol/server-filesystem";
inline constexpr const char* kMcpvaultPackage = "@bitbonsai/mcpvault@latest";

inline constexpr const char* kConfigNotObject = "Claude Desktop config must be a JSON object.";
inline constexpr const char* kServersNotObject = "mcpServers must be an object.";

struct McpServerEntry {
    std::string command;
    std::optional<std::vector<std::string>> args;
    std::optional<std::map<std::string, std::string>> env;
    bool operator==(const McpServerEntry&) const = default;
};

// {"command", "args" when present, "env" when present}; the tree sorts the members.
json::Json to_json(const McpServerEntry& entry);

// "obsidian-" and a slug of the last non-empty component of the stored vault path, made unique
// against `taken` (the keys of the earlier vaults) with "-2", "-3", ...
std::string obsidian_server_key(std::string_view vault_path, const std::vector<std::string>& taken);

// The same keys for a list of vaults in order, each call taking the next vault, in time linear
// in the number of vaults: many vaults of one folder name would otherwise cost the cube.
class ObsidianKeys {
public:
    std::string next(std::string_view vault_path);

private:
    std::unordered_set<std::string> taken_;
    std::unordered_map<std::string, std::size_t> next_suffix_;  // base key -> first suffix to try
};

// "~" and a leading "~/" become the user's profile folder; everything else is unchanged.
std::string expand_home_tilde(std::string_view path);

// {"PATH": node.exe's folder followed by the current PATH}.
std::map<std::string, std::string> node_path_env(const std::filesystem::path& node_path);

McpServerEntry zelvane_ai_server_entry(const std::filesystem::path& node_path, const std::filesystem::path& npx_cli_path,
                                       const Endpoints& endpoints);

// The root's "mcpServers" when the root and it are objects; none otherwise (no servers to read).
const json::Json* find_mcp_servers(const json::Json& config);
json::Json* find_mcp_servers(json::Json& config);
// The same for a transform that writes entries: inserted when missing; fails with
// kConfigNotObject or kServersNotObject.
Result<json::Json*> mcp_servers_for_writing(json::Json& config);

// The managed keys the settings imply, in order: "zelvane-ai", "notebooklm-mcp", "notion",
// "foundry-mcp", then the vaults'. The stored list and the list the transform replaces differ in
// one respect: a chosen NotebookLM or Foundry whose server was not found is in the stored list
// only. `found` says which of the two servers were found.
struct FoundServers {
    bool notebooklm = true;
    bool foundry = true;
};
std::vector<std::string> managed_server_keys(const BrimorSettings& settings, FoundServers found);
// The stored list (`managed_server_keys`): every chosen companion counts.
std::vector<std::string> managed_server_keys_for(const BrimorSettings& settings);

// What a transaction does to "mcpServers": the keys removed, then the entries added or replaced,
// in order. The writers insert a missing "mcpServers" and fail with kConfigNotObject or
// kServersNotObject; the removal (create = false) fails only for a root that is no object and
// leaves a file without a servers object as it is. Each key costs a lookup in the sorted tree, so
// an edit of n entries takes n log n.
struct ServersEdit {
    std::vector<std::string> erase;
    std::vector<std::pair<std::string, json::Json>> set;
    bool create = true;
};
Result<json::Json> apply_servers_edit(json::Json config, const ServersEdit& edit);

// Removes and re-adds every managed entry the current choices call for.
ServersEdit managed_servers_edit(const McpSetupInput& input);
// Adds or replaces the "zelvane-ai" entry only.
ServersEdit zelvane_server_edit(const McpSetupInput& input);

}  // namespace brimor
