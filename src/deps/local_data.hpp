#pragma once
// The local data folder (LocalAppData joined with the application identifier) and its fixed
// places. These functions only build paths; the installers create the folders they fill.
//
//   runtime/node   Node.js (node.exe, node_modules/npm/bin/npx-cli.js and npm-cli.js)
//   runtime/uv     uv.exe
//   uv/python      first Python install root, with uv/data and uv/cache beside it
//   bin            executables of uv tools (notebooklm-mcp.exe, nlm.exe)
//   tools          uv's tool environments, and foundry-mcp
#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace brimor {

inline constexpr const char* kLocalDataUnavailable = "Local app data directory unavailable.";

// Fails with "Local app data directory unavailable." when LocalAppData cannot be resolved.
Result<std::filesystem::path> local_app_data_dir();
Result<std::filesystem::path> node_runtime_dir();  // local data folder / "runtime/node"
Result<std::filesystem::path> uv_runtime_dir();    // local data folder / "runtime/uv"

}  // namespace brimor
