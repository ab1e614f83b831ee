#pragma once
// Every fixed network address of the back end. Tests point the code at a loopback server by
// passing another `Endpoints` value; the shipped program uses these.
#include <string>

namespace brimor {

inline constexpr const char* kZelvaneMcpEndpoint = "https://mcp.zelvane.ai/mcp";
inline constexpr const char* kNotionMcpEndpoint = "https://mcp.notion.com/mcp";
// Where a user signs in to the maker's web app (named in the verification's fix hint).
inline constexpr const char* kZelvaneWebAppUrl = "https://app.zelvane.ai";
inline constexpr const char* kClaudeDownloadUrl = "https://claude.ai/download";

inline constexpr const char* kNodejsHost = "https://nodejs.org";
inline constexpr const char* kUvHost = "https://github.com";
inline constexpr const char* kGithubApiHost = "https://api.github.com";
inline constexpr const char* kGithubHost = "https://github.com";
inline constexpr const char* kFoundryOwner = "adambdooley";

// The service endpoints are replaced whole; the hosts are prefixes onto which the modules append
// their paths.
struct Endpoints {
    std::string zelvane = kZelvaneMcpEndpoint;
    std::string notion = kNotionMcpEndpoint;
    std::string nodejs = kNodejsHost;
    std::string uv = kUvHost;
    std::string github_api = kGithubApiHost;
    std::string github = kGithubHost;
};

}  // namespace brimor
