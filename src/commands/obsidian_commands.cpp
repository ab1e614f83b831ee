#include "commands/obsidian_commands.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "claude/mcp_entries.hpp"
#include "os/env.hpp"
#include "os/fs.hpp"
#include "os/text.hpp"

namespace brimor {

namespace fs = std::filesystem;

namespace {

std::optional<json::Json> read_vault_list() {
    auto roaming = os::known_folder_path(os::KnownFolder::RoamingAppData);
    if (!roaming) return std::nullopt;
    const auto file = *roaming / os::path_from_utf8("obsidian/obsidian.json");
    if (!os::exists(file)) return std::nullopt;
    auto text = os::read_to_string(file);
    if (!text) return std::nullopt;
    // Strict, exactly as read: a byte-order mark makes the text invalid.
    auto parsed = json::parse(*text);
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
}

// The last named component ("Notes" of "~/Notes/" too); none for a root, an empty path or a
// path ending in "..".
std::optional<std::string> last_component(const fs::path& p) {
    std::optional<fs::path> last;
    for (const auto& part : p.relative_path()) {
        if (part.empty() || part == ".") continue;
        last = part;
    }
    if (!last || *last == "..") return std::nullopt;
    auto text = os::exact_utf8(*last);
    if (!text) return std::nullopt;
    return *text;
}

std::string vault_name(const json::Json& entry, const std::string& expanded) {
    // `title` is consulted only without `name`, and a value that is not text counts as none.
    auto taken = entry.find("name");
    if (taken == entry.end()) taken = entry.find("title");
    if (taken != entry.end() && taken->is_string()) return taken->get<std::string>();
    return last_component(os::path_from_utf8(expanded)).value_or("Vault");
}

}  // namespace

std::vector<ObsidianVault> detect_obsidian_vaults() {
    std::vector<ObsidianVault> out;
    auto list = read_vault_list();
    if (!list || !list->is_object()) return out;
    auto vaults = list->find("vaults");
    if (vaults == list->end() || !vaults->is_object()) return out;
    // The tree keeps its keys in byte order, which is the order of the walk.
    for (auto it = vaults->begin(); it != vaults->end(); ++it) {
        const auto& entry = it.value();
        if (!entry.is_object()) continue;
        auto path = entry.find("path");
        if (path == entry.end() || !path->is_string()) continue;
        ObsidianVault v;
        v.id = it.key();
        v.path = expand_home_tilde(path->get<std::string>());
        v.name = vault_name(entry, v.path);
        v.exists = os::exists(os::path_from_utf8(v.path));
        out.push_back(std::move(v));
    }
    std::vector<std::pair<std::string, ObsidianVault>> keyed;
    for (auto& v : out) keyed.emplace_back(os::unicode_lowercase(v.name), std::move(v));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    out.clear();
    for (auto& [key, v] : keyed) out.push_back(std::move(v));
    return out;
}

json::OJson obsidian_vaults_json(const std::vector<ObsidianVault>& vaults) {
    json::OJson out = json::OJson::array();
    for (auto& v : vaults) {
        json::OJson o = json::OJson::object();
        o["id"] = v.id;
        o["path"] = v.path;
        o["name"] = v.name;
        o["exists"] = v.exists;
        out.push_back(std::move(o));
    }
    return out;
}

Reply cmd_detect_obsidian_vaults(const CommandContext&) { return obsidian_vaults_json(detect_obsidian_vaults()); }

}  // namespace brimor
