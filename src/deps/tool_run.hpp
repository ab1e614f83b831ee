#pragma once
// Running Node.js scripts (npx, npm, the TypeScript compiler) with captured output.
//
// Every tool run of the installers and sign-ins follows the same rules: the program is started
// directly (no shell) with separate arguments; its environment is ours with named variables
// added or replaced; standard input is the null device and both outputs are captured whole;
// the caller waits with no time limit; creation flags are 0.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/node_runtime.hpp"
#include "base/result.hpp"
#include "os/process.hpp"

namespace brimor {

// Runs `node script args...` with the node folder first on PATH, in `cwd` (or our own working
// folder). Any exit is a value; only a start failure is an error:
// "Failed to launch bundled Node.js/{label}: {system error}".
Result<os::ProcessOutput> run_node_script(const std::filesystem::path& node, const std::filesystem::path& script,
                                          const std::vector<std::string>& args, std::string_view label,
                                          const std::optional<std::filesystem::path>& cwd);

// npm-cli.js beside the runtime's npx-cli.js, run in `cwd`. Exit 0 gives the output; otherwise
// "npm {args[0]} failed in {cwd} (exit {code}).\n{stdout}{stderr}". A missing npm-cli.js gives
// "Bundled npm CLI was not found.".
Result<os::ProcessOutput> run_bundled_npm(const NodeRuntime& runtime, const std::vector<std::string>& args,
                                          const std::filesystem::path& cwd);

// `node tsc.js args...` (two arguments, e.g. "-p" and a project file). Exit 0 is success and the
// output is dropped; otherwise "tsc in {cwd} failed (exit {code}).\n{stdout}{stderr}", or
// "tsc failed (exit {code}).\n..." without a working folder.
Status run_typescript_compiler(const std::filesystem::path& node, const std::filesystem::path& tsc_js,
                               const std::vector<std::string>& args,
                               const std::optional<std::filesystem::path>& cwd);

}  // namespace brimor
