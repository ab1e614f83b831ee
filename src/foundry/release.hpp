#pragma once
// The Foundry MCP bridge's GitHub releases: the latest release's metadata and its downloads.
// Each request is a GET carrying only our User-Agent, to a host of the given `Endpoints`.
#include <string>
#include <string_view>
#include <vector>

#include "base/endpoints.hpp"
#include "base/result.hpp"
#include "json/record.hpp"

namespace brimor {

struct GitHubAsset {
    std::string name;
    std::string browser_download_url;
    bool operator==(const GitHubAsset&) const = default;
};

struct GitHubRelease {
    std::string tag_name;
    std::vector<GitHubAsset> assets;
    bool operator==(const GitHubRelease&) const = default;
};

inline constexpr const char* kFoundryRepo = "foundry-vtt-mcp";

// Strict readers: required fields, no repeats from text, other keys skipped; also the
// two-element array form.
Result<GitHubAsset> read_github_asset(const json::Node& node, const json::ReadCtx& ctx);
Result<GitHubRelease> read_github_release(const json::Node& node, const json::ReadCtx& ctx);
Result<GitHubRelease> github_release_from_text(std::string_view text);

// The tag without every leading lowercase "v" ("vv1.2" -> "1.2"; "V1" stays).
std::string foundry_version_from_tag(std::string_view tag);

// A version that is safe to put into a download address and a folder name: non-empty, only
// ASCII letters, digits, ".", "_", "+" and "-". Release texts come from the network.
bool is_plain_foundry_version(std::string_view version);

// "{api}/repos/{owner}/foundry-vtt-mcp/releases/latest"
std::string foundry_release_url(std::string_view api_base);
// "{web}/{owner}/foundry-vtt-mcp/archive/refs/tags/v{version}.tar.gz"
std::string foundry_source_tarball_url(std::string_view web_base, std::string_view version);

// The status is not examined: an error reply fails as a body that is not a release.
Result<GitHubRelease> fetch_latest_foundry_release(const Endpoints& endpoints);

// The whole body; a status outside 2xx fails with the status and its standard reason.
Result<std::string> download_foundry_asset(const std::string& url);

}  // namespace brimor
