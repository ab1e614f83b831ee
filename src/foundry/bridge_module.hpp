#pragma once
// Foundry's user data folder (from Foundry's own options file) and the Foundry MCP Bridge module
// inside it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/endpoints.hpp"
#include "base/result.hpp"
#include "json/record.hpp"

namespace brimor {

struct FoundryOptions {
    std::string dataPath;
};

// Strict: `dataPath` required and a string; other keys skipped; also a one-string array.
Result<FoundryOptions> read_foundry_options(const json::Node& node, const json::ReadCtx& ctx);
Result<FoundryOptions> foundry_options_from_text(std::string_view text);

inline constexpr const char* kFoundryOptionsCandidates[] = {
    "AppData/Local/FoundryVTT/Config/options.json",
    "AppData/Local/Foundry Virtual Tabletop/Config/options.json",
    "AppData/Local/Programs/FoundryVTT/Config/options.json",
};
inline constexpr const char* kFoundryModuleAssetName = "foundry-vtt-mcp.zip";

// The `dataPath` of the first options file (under the user profile) whose folder holds "Data"
// or "Config", exactly as written there. Never fails: unreadable files are skipped.
std::optional<std::filesystem::path> find_foundry_data_folder();
std::optional<std::string> foundry_data_folder_text();

// data folder / "Data/modules" (as written) / "foundry-mcp-bridge"
std::filesystem::path foundry_bridge_module_dir(const std::filesystem::path& data_folder);
bool is_foundry_bridge_module_installed();

// Downloads the module zip of the latest release into the bridge module folder and answers the
// text shown to the user.
Result<std::string> install_foundry_bridge_module(const Endpoints& endpoints);

}  // namespace brimor
