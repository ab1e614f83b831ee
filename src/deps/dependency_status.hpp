#pragma once
// Which runtimes are ready, as the page is told (the reply of get_dependency_status and the
// `status` of an install). Built from the locators afresh on every call.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace brimor {

struct DependencyStatus {
    bool node_ready = false;
    std::optional<std::filesystem::path> npx_path;  // the runtime's node.exe, not npx-cli.js
    bool uv_ready = false;
    std::optional<std::filesystem::path> uv_path;
    bool notebooklm_ready = false;
    std::optional<std::filesystem::path> notebooklm_mcp_path;
    std::optional<std::filesystem::path> nlm_path;  // affects no flag
    std::vector<std::string> details;               // always empty
};

// Never fails: a locator that finds nothing leaves its fields empty.
DependencyStatus collect_dependency_status();

}  // namespace brimor
