#pragma once
// Every fixed network address of the back end. Code that reaches a host or writes a service
// address takes it from the application handle's `Endpoints`: code that has the handle anyway
// (the commands, the dependency installers with their progress events) reads it there, the rest
// is handed the value. The shipped program's handle answers shipped_endpoints(), a test's points
// at its loopback server.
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
// their paths. No member has a default: a value that was never filled in reaches no host.
struct Endpoints {
    std::string zelvane;
    std::string notion;
    std::string nodejs;
    std::string uv;
    std::string github_api;
    std::string github;
};

inline Endpoints shipped_endpoints() {
    return {kZelvaneMcpEndpoint, kNotionMcpEndpoint, kNodejsHost, kUvHost, kGithubApiHost, kGithubHost};
}

}  // namespace brimor
