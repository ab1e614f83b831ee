/*
 * Finds Foundry's user data folder by reading Foundry's options files under the user profile, and
 * installs the Foundry MCP Bridge module inside it from the latest release.
 * find_foundry_data_folder serves both the install check and the installer.
 * install_foundry_bridge_module fetches the release, picks the module zip, empties the module
 * folder, downloads and extracts into it, then requires module.json there.
 */
#include "foundry/bridge_module.hpp"

#include "deps/archive_extract.hpp"
#include "foundry/release.hpp"
#include "log/log.hpp"
#include "os/env.hpp"
#include "os/fs.hpp"

namespace brimor {

namespace fs = std::filesystem;
using json::Field;
using json::Node;
using json::ReadCtx;

Result<FoundryOptions> read_foundry_options(const Node& n, const ReadCtx& ctx) {
    FoundryOptions o;
    // dataPath is bound as a required string field; the two type names only shape error texts.
    std::vector<Field> f{json::bind("dataPath", o.dataPath, json::read_string, ctx, true)};
    if (auto s = json::read_record(n, ctx, "struct FoundryOptions", "struct FoundryOptions with 1 element", f); !s)
        return fail(s.error());
    return o;
}

Result<FoundryOptions> foundry_options_from_text(std::string_view text) {
    return json::read_from_text<FoundryOptions>(text, read_foundry_options);
}

std::optional<fs::path> find_foundry_data_folder() {
    auto profile = os::known_folder_path(os::KnownFolder::Profile);
    if (!profile) return std::nullopt;
    // Candidates are tried in order and the first acceptable one wins.
    for (const char* candidate : kFoundryOptionsCandidates) {
        auto text = os::read_to_string(*profile / candidate);
        // A missing, unreadable or unparsable options file moves on to the next candidate.
        if (!text) continue;
        auto options = foundry_options_from_text(*text);
        if (!options) continue;
        fs::path data = os::path_from_utf8(options->dataPath);
        // A dataPath is accepted only when "Data" or "Config" exists under it; otherwise the next
        // candidate is tried.
        if (os::exists(data / "Data") || os::exists(data / "Config")) return data;
    }
    return std::nullopt;
}

std::optional<std::string> foundry_data_folder_text() {
    auto folder = find_foundry_data_folder();
    if (!folder) return std::nullopt;
    return os::display(*folder);
}

fs::path foundry_bridge_module_dir(const fs::path& data_folder) {
    // "Data/modules" is appended as one piece, so on Windows the path keeps its forward slash.
    return data_folder / os::path_from_utf8("Data/modules") / "foundry-mcp-bridge";
}

bool is_foundry_bridge_module_installed() {
    auto folder = find_foundry_data_folder();
    if (!folder) return false;
    // A module folder without module.json counts as not installed.
    return os::exists(foundry_bridge_module_dir(*folder) / "module.json");
}

Result<std::string> install_foundry_bridge_module(const Endpoints& endpoints) {
    log_info("Installing Foundry MCP Bridge module");
    auto release = fetch_latest_foundry_release(endpoints);
    if (!release) return fail(release.error());
    // The version is used only in the messages.
    const std::string version = foundry_version_from_tag(release->tag_name);

    const GitHubAsset* asset = nullptr;
    // Only an asset with exactly this name is taken; the first match wins.
    for (auto& a : release->assets) {
        if (a.name == kFoundryModuleAssetName) {
            asset = &a;
            break;
        }
    }
    if (!asset) return fail("Foundry module zip asset not found in latest release.");

    auto data = find_foundry_data_folder();
    // The release and the data folder are both checked before anything on disk is touched.
    if (!data) return fail("Could not find Foundry VTT data folder. Open Foundry once, then try again.");

    const fs::path module_dir = foundry_bridge_module_dir(*data);
    // The old module folder is removed whole, so no file of an earlier version lingers; a download
    // failing after this leaves the folder empty.
    if (os::exists(module_dir)) {
        if (auto r = os::remove_dir_all(module_dir); !r) return fail(r.error());
    }
    if (auto r = os::create_dir_all(module_dir); !r) return fail(r.error());

    log_info("Installing Foundry MCP Bridge module " + asset->name + " into " + os::display(module_dir));
    auto bytes = download_foundry_asset(asset->browser_download_url);
    if (!bytes) return fail(bytes.error());
    if (auto r = extract_zip(*bytes, module_dir); !r) return fail(r.error());

    // Only the folder's top level is checked, so a zip whose files sit under a sub-folder fails
    // here.
    if (!os::exists(module_dir / "module.json"))
        return fail("Foundry module install failed: module.json missing in " + os::display(module_dir));
    log_info("Foundry MCP Bridge module v" + version + " installed at " + os::display(module_dir));
    return "Installed Foundry MCP Bridge v" + version + ". Enable it in Foundry Module Management, then load a world.";
}

}  // namespace brimor
