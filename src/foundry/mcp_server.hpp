#pragma once
// The Foundry MCP server in the local data folder: installed from the latest release's zip into
// "tools/foundry-mcp", and built from the tagged sources when the zip lacks its backend bundle.
// Everything blocks the calling thread; progress goes to the log only.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/endpoints.hpp"
#include "base/result.hpp"

namespace brimor {

struct FoundryInstallInfo {
    std::filesystem::path index_js;
    std::string version;
};

inline constexpr const char* kFoundryBackendBundle = "backend.bundle.cjs";
inline constexpr const char* kFoundryServerAssetPrefix = "foundry-mcp-server-v";

// local data folder / "tools" / "foundry-mcp", or the local data folder's error text.
Result<std::filesystem::path> foundry_mcp_dir();

// The installed index.js, only when its folder is complete; never fails.
std::optional<std::filesystem::path> find_foundry_mcp_server();

// The three known places under `root`, then a depth-first walk in listing order.
std::optional<std::filesystem::path> find_foundry_index_js(const std::filesystem::path& root);

// "index.js" and "backend.bundle.cjs" both exist in the folder.
bool is_complete_foundry_server_dir(const std::filesystem::path& folder);

std::string index_js_missing_message(const std::filesystem::path& folder);

// The release zip's entries into `target`, every "backend.bundle.cjs" only after all the rest
// (see extract_zip), so an extraction cut off at any moment leaves no complete server folder.
Status extract_foundry_server_zip(std::string_view zip, const std::filesystem::path& target);
// Replaces the Foundry server folder with the latest release and makes sure it is complete.
// Release metadata from `endpoints.github_api`, downloads and sources from `endpoints.github`.
Result<FoundryInstallInfo> install_foundry_mcp_server(const Endpoints& endpoints);

// Builds backend.bundle.cjs from the tagged sources when `server_dir` lacks it.
Status ensure_foundry_backend_bundle(std::string_view tag, std::string_view version,
                                     const std::filesystem::path& server_dir, const Endpoints& endpoints);

// Replaces npm's two workspace links to the shared package by real copies of it.
Status materialize_foundry_shared_package(const std::filesystem::path& build_dir);

}  // namespace brimor
