#pragma once
// Obsidian's own list of vaults ("obsidian/obsidian.json" under the roaming application data),
// read for the page's vault picker. A missing or malformed list looks like no Obsidian at all.
#include <string>
#include <vector>

#include "commands/command.hpp"
#include "json/json.hpp"

namespace brimor {

struct ObsidianVault {
    std::string id;    // the vault's key in Obsidian's list
    std::string path;  // a leading "~" expanded
    std::string name;
    bool exists = false;
    bool operator==(const ObsidianVault&) const = default;
};

// Sorted by the names' full Unicode lowercase compared as bytes; equal ones keep the byte order
// of their ids. Never fails.
std::vector<ObsidianVault> detect_obsidian_vaults();

json::OJson obsidian_vaults_json(const std::vector<ObsidianVault>& vaults);

Reply cmd_detect_obsidian_vaults(const CommandContext& ctx);

}  // namespace brimor
