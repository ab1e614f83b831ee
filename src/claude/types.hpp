#pragma once
// The configuration writer's input, gathered by the commands.
#include <filesystem>
#include <optional>

#include "base/endpoints.hpp"
#include "base/node_runtime.hpp"
#include "settings/settings.hpp"

namespace brimor {

// What the configuration transforms read besides the file; gathered afresh for each write.
struct McpSetupInput {
    BrimorSettings settings;
    NodeRuntime node;
    std::optional<std::filesystem::path> notebooklm_mcp_exe;  // looked up only when NotebookLM is chosen
    std::optional<std::filesystem::path> foundry_index_js;    // looked up only when Foundry is chosen
    // The service endpoints written into the entries. Commands fill this from app.endpoints(),
    // so a test host can point them at a loopback server; the sign-in flows key on the same text.
    Endpoints endpoints;
};

}  // namespace brimor
