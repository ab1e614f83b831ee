#pragma once
// A located Node.js runtime: what the tool locators find and the configuration writer writes.
#include <filesystem>

namespace brimor {

// Both paths are written verbatim into Claude Desktop's configuration.
struct NodeRuntime {
    std::filesystem::path node_path;     // node.exe
    std::filesystem::path npx_cli_path;  // node_modules/npm/bin/npx-cli.js of the same runtime
    bool operator==(const NodeRuntime&) const = default;
};

}  // namespace brimor
