/*
 * Builds the managed MCP server entries and applies them as edits to the configuration's
 * "mcpServers" object. managed_servers_edit turns the settings and located tools into a
 * ServersEdit of keys to erase and entries to set. apply_servers_edit then finds or inserts
 * "mcpServers" and erases before it sets. Vault keys are slugs of each vault path's last
 * component, made unique in vault order by ObsidianKeys. Node-based entries run npx-cli.js under
 * the located node, with node's folder first in PATH.
 */
#include "claude/mcp_entries.hpp"

#include <algorithm>
#include <utility>

#include "base/text.hpp"
#include "os/env.hpp"
#include "os/fs.hpp"
#include "os/path_list.hpp"

namespace brimor {

namespace fs = std::filesystem;

// Absent optionals leave their member out.
json::Json to_json(const McpServerEntry& entry) {
    json::Json o = json::Json::object();
    o["command"] = entry.command;
    if (entry.args) o["args"] = *entry.args;
    if (entry.env) o["env"] = *entry.env;
    return o;
}

namespace {

// Lower-cases one component and replaces every character that is not an ASCII letter or digit
// by "-". Only three full Unicode lower-case mappings can yield ASCII: the ASCII capitals,
// KELVIN SIGN (to "k") and LATIN CAPITAL LETTER I WITH DOT ABOVE (to "i" and a combining dot,
// a non-ASCII character). Every other non-ASCII character maps to exactly one non-ASCII
// character, so it becomes one "-" without a full case table. Input is valid UTF-8 (it comes
// from JSON).
std::string slug_characters(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += ascii_alnum(s[i]) ? ascii_lower(s[i]) : '-';
            ++i;
            continue;
        }
        // Length is taken from the lead byte alone, since the input is valid; a stray continuation
        // byte would count as one.
        std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        std::string_view ch = s.substr(i, n);
        if (ch == "\xE2\x84\xAA") out += 'k';        // U+212A KELVIN SIGN
        else if (ch == "\xC4\xB0") out += "i-";      // U+0130 -> "i" U+0307
        else out += '-';
        i += n;
    }
    return out;
}

}  // namespace

namespace {

// "obsidian-" and the slug of the path's last non-empty component, before any suffix.
std::string base_obsidian_key(std::string_view vault_path) {
    // Back slashes become slashes so that Windows and POSIX paths split alike.
    std::string p(vault_path);
    std::replace(p.begin(), p.end(), '\\', '/');
    std::string_view last;
    std::string_view rest = p;
    while (!rest.empty()) {
        auto slash = rest.find('/');
        auto part = rest.substr(0, slash);
        if (!part.empty()) last = part;
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    // For "D:\\Vaults\\My Notes\\", the trailing empty part is skipped, last is "My Notes", and
    // the slug is "my-notes"; a path with no non-empty part uses "vault".
    std::string slug = slug_characters(last.empty() ? std::string_view("vault") : last);
    auto b = slug.find_first_not_of('-');
    // Leading and trailing dashes are cut ("--ab--" gives "ab"); an all-dash slug leaves the
    // prefix alone. When b is found, find_last_not_of is found too.
    slug = b == std::string::npos ? std::string() : slug.substr(b, slug.find_last_not_of('-') - b + 1);
    return kObsidianKeyPrefix + slug;
}

}  // namespace

// Each candidate is a linear search of `taken`: with the base and base-2 taken, it returns base-3.
std::string obsidian_server_key(std::string_view vault_path, const std::vector<std::string>& taken) {
    std::string key = base_obsidian_key(vault_path);
    auto is_taken = [&](const std::string& k) { return std::find(taken.begin(), taken.end(), k) != taken.end(); };
    if (!is_taken(key)) return key;
    for (std::size_t n = 2;; ++n) {
        std::string candidate = key + "-" + std::to_string(n);
        if (!is_taken(candidate)) return candidate;
    }
}

// A returned key is recorded, so later calls never hand it out again.
std::string ObsidianKeys::next(std::string_view vault_path) {
    std::string key = base_obsidian_key(vault_path);
    if (!taken_.contains(key)) {
        taken_.insert(key);
        return key;
    }
    // Keys are only ever added, so every suffix below the remembered one is still taken.
    auto& n = next_suffix_.try_emplace(key, 2).first->second;
    for (;; ++n) {
        std::string candidate = key + "-" + std::to_string(n);
        // A suffixed candidate may already be taken as another vault's base key, so the loop goes
        // on. For vaults "a", "a", "a-2", the third base key was given to the second vault, so it
        // becomes that key plus "-2".
        if (taken_.insert(candidate).second) {
            // The counter moves past the suffix just used, so the next call for this base starts
            // above it.
            ++n;
            return candidate;
        }
    }
}

// Only "~" and "~/..." are expanded; "~name" or a missing profile folder leave the text unchanged.
std::string expand_home_tilde(std::string_view path) {
    if (path != "~" && !path.starts_with("~/")) return std::string(path);
    auto profile = os::known_folder_path(os::KnownFolder::Profile);
    if (!profile) return std::string(path);
    if (path == "~") return os::display(*profile);
    // substr(2) drops "~/", and the remainder is joined under the profile folder.
    return os::display(*profile / os::path_from_utf8(path.substr(2)));
}

// A bare "node.exe" has an empty parent, so "." stands for the current folder.
std::map<std::string, std::string> node_path_env(const fs::path& node_path) {
    fs::path folder = node_path.parent_path();
    if (folder.empty()) folder = ".";
    // An unset PATH reads as empty.
    std::string current = os::env_var("PATH").value_or("");
    std::vector<std::string> elements{os::display(folder)};
    // An unset or empty PATH adds nothing, not one empty element.
    if (!current.empty())
        for (auto& e : os::split_paths(current)) elements.push_back(e);
    // Joining fails only when the node folder holds a double quote; PATH then passes unchanged.
    auto joined = os::join_paths(elements);
    return {{"PATH", joined ? *joined : current}};
}

// Runs npx-cli.js through the given node to start mcp-remote against the zelvane endpoint in
// HTTP-only transport.
McpServerEntry zelvane_ai_server_entry(const fs::path& node_path, const fs::path& npx_cli_path, const Endpoints& endpoints) {
    return McpServerEntry{os::display(node_path),
                          std::vector<std::string>{os::display(npx_cli_path), "-y", "mcp-remote", endpoints.zelvane,
                                                   "--transport", "http-only"},
                          node_path_env(node_path)};
}

namespace {

// A fresh allocator per call makes the keys depend only on vault order, so the erase list and the
// entries indexed by position agree.
std::vector<std::string> vault_keys(const BrimorSettings& s) {
    std::vector<std::string> keys;
    ObsidianKeys allocator;
    for (auto& v : s.obsidian.vaults) keys.push_back(allocator.next(v.path));
    return keys;
}

McpServerEntry node_script_entry(const NodeRuntime& node, std::vector<std::string> tail) {
    std::vector<std::string> args{os::display(node.npx_cli_path), "-y"};
    for (auto& a : tail) args.push_back(std::move(a));
    return McpServerEntry{os::display(node.node_path), std::move(args), node_path_env(node.node_path)};
}

}  // namespace

// Null for a non-object root, a missing member or a non-object member.
const json::Json* find_mcp_servers(const json::Json& config) {
    if (!config.is_object()) return nullptr;
    auto it = config.find(kMcpServersKey);
    if (it == config.end() || !it->is_object()) return nullptr;
    return &*it;
}

// Reuses the const lookup; the const_cast only restores the constness the caller already has.
json::Json* find_mcp_servers(json::Json& config) {
    return const_cast<json::Json*>(find_mcp_servers(std::as_const(config)));
}

Result<json::Json*> mcp_servers_for_writing(json::Json& config) {
    if (!config.is_object()) return fail(kConfigNotObject);
    auto it = config.find(kMcpServersKey);
    // A missing member is inserted as an empty object, and its address is returned.
    if (it == config.end()) return &(config[kMcpServersKey] = json::Json::object());
    if (!it->is_object()) return fail(kServersNotObject);
    return &*it;
}

// "zelvane-ai" is always first; Notion needs no found server, so it depends on the setting alone.
std::vector<std::string> managed_server_keys(const BrimorSettings& s, FoundServers found) {
    std::vector<std::string> keys{kZelvaneServerKey};
    if (s.companions.notebooklm && found.notebooklm) keys.push_back(kNotebooklmServerKey);
    if (s.companions.notion) keys.push_back(kNotionServerKey);
    if (s.companions.foundry && found.foundry) keys.push_back(kFoundryServerKey);
    if (s.companions.obsidian)
        for (auto& k : vault_keys(s)) keys.push_back(k);
    return keys;
}

std::vector<std::string> managed_server_keys_for(const BrimorSettings& s) { return managed_server_keys(s, FoundServers{}); }

ServersEdit managed_servers_edit(const McpSetupInput& input) {
    const auto& s = input.settings;
    // A companion is written only when it is chosen and its file was located.
    const bool notebooklm = s.companions.notebooklm && input.notebooklm_mcp_exe;
    const bool foundry = s.companions.foundry && input.foundry_index_js;
    const auto vaults = s.companions.obsidian ? vault_keys(s) : std::vector<std::string>{};

    ServersEdit edit;
    // Only the keys written below are removed; a chosen companion whose server was not found
    // leaves whatever sits under its key alone.
    edit.erase = managed_server_keys(s, {.notebooklm = bool(input.notebooklm_mcp_exe), .foundry = bool(input.foundry_index_js)});
    auto add = [&](std::string key, const McpServerEntry& entry) { edit.set.emplace_back(std::move(key), to_json(entry)); };
    add(kZelvaneServerKey, zelvane_ai_server_entry(input.node.node_path, input.node.npx_cli_path, input.endpoints));
    // The empty braces give no args and no env, so the entry holds only "command".
    if (notebooklm) add(kNotebooklmServerKey, McpServerEntry{os::display(*input.notebooklm_mcp_exe), {}, {}});
    if (s.companions.notion) add(kNotionServerKey, node_script_entry(input.node, {"mcp-remote", input.endpoints.notion}));
    // Foundry runs its index.js directly under node, with host and port passed in its environment.
    if (foundry)
        add(kFoundryServerKey,
            McpServerEntry{os::display(input.node.node_path), std::vector<std::string>{os::display(*input.foundry_index_js)},
                           std::map<std::string, std::string>{{"FOUNDRY_HOST", s.foundry.host},
                                                              {"FOUNDRY_PORT", std::to_string(s.foundry.port)}}});
    for (std::size_t i = 0; i < vaults.size(); ++i) {
        const auto& v = s.obsidian.vaults[i];
        // A vault's own choice overrides the shared preference.
        bool mcpvault = v.use_mcpvault.value_or(s.obsidian.prefer_mcpvault);
        // The key comes from the stored path, while the argument gets the tilde-expanded path.
        add(vaults[i], node_script_entry(input.node, {mcpvault ? kMcpvaultPackage : kFilesystemServerPackage, expand_home_tilde(v.path)}));
    }
    return edit;
}

// The edit erases nothing, so every other entry stays, and the default create inserts a missing
// "mcpServers".
ServersEdit zelvane_server_edit(const McpSetupInput& input) {
    ServersEdit edit;
    edit.set.emplace_back(kZelvaneServerKey, to_json(zelvane_ai_server_entry(input.node.node_path, input.node.npx_cli_path, input.endpoints)));
    return edit;
}

Result<json::Json> apply_servers_edit(json::Json config, const ServersEdit& edit) {
    json::Json* servers = nullptr;
    // Writers insert "mcpServers" or fail; the removal only needs an object root.
    if (edit.create) {
        auto s = mcp_servers_for_writing(config);
        if (!s) return fail(s.error());
        servers = *s;
    } else {
        if (!config.is_object()) return fail(kConfigNotObject);
        servers = find_mcp_servers(config);
    }
    // Without a servers object in removal mode, the config is returned unchanged. Erasing before
    // setting means a key in both lists ends with the new value.
    if (servers) {
        for (const auto& k : edit.erase) servers->erase(k);
        for (const auto& [k, v] : edit.set) (*servers)[k] = v;
    }
    return config;
}

}  // namespace brimor
