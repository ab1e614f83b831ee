#pragma once
// Inputs shared by the configuration writer, the installers and the commands.
#include <filesystem>
#include <optional>

#include "base/endpoints.hpp"
#include "settings/settings.hpp"

namespace brimor {

// A located Node.js runtime. Both paths are written verbatim into Claude Desktop's configuration.
struct NodeRuntime {
    std::filesystem::path node_path;     // node.exe
    std::filesystem::path npx_cli_path;  // node_modules/npm/bin/npx-cli.js of the same runtime
    bool operator==(const NodeRuntime&) const = default;
};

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
