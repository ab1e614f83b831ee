/*
 * Starts Node.js scripts and turns their exits into results. run_node_script builds the argument
 * list and the child's PATH and starts node; run_bundled_npm and run_typescript_compiler both go
 * through it and turn a non-zero exit into an error that carries both captured outputs. Only
 * run_node_script treats a start failure as an error and every exit as a value.
 */
#include "deps/tool_run.hpp"

#include "base/text.hpp"
#include "os/env.hpp"
#include "os/fs.hpp"
#include "os/path_list.hpp"

namespace brimor {

namespace {

// Decodes stdout and then stderr, each lossily, and joins them with nothing in between, so their
// lines may run together in the error text.
std::string outputs_text(const os::ProcessOutput& out) { return lossy_utf8(out.out) + lossy_utf8(out.err); }

}  // namespace

Result<os::ProcessOutput> run_node_script(const std::filesystem::path& node, const std::filesystem::path& script,
                                          const std::vector<std::string>& args, std::string_view label,
                                          const std::optional<std::filesystem::path>& cwd) {
    // The program started is node itself, so the script path comes first in the argument list,
    // followed by the caller's arguments in their order.
    std::vector<std::string> argv;
    argv.reserve(args.size() + 1);
    argv.push_back(os::path_arg_text(script));
    argv.insert(argv.end(), args.begin(), args.end());

    // node first on PATH, so scripts that start "node" or npm's own helpers get this runtime.
    std::string current = os::env_var("PATH").value_or("");
    // The node folder comes first, then every entry of the current PATH in its order; when PATH is
    // unset or empty, only the node folder is listed.
    std::vector<std::string> dirs{os::path_arg_text(node.parent_path())};
    if (!current.empty())
        for (auto& d : os::split_paths(current)) dirs.push_back(std::move(d));
    auto joined = os::join_paths(dirs);

    os::ProcessOptions opt;
    // Should joining fail, the child gets the current PATH text unchanged, and node's folder is
    // then not on it.
    opt.env.emplace_back("PATH", joined ? *joined : current);
    opt.cwd = cwd;
    auto r = os::run_process(node, argv, opt);
    // The system error is prefixed with the label, e.g. "Failed to launch bundled Node.js/npm:
    // ...".
    if (!r) return fail("Failed to launch bundled Node.js/" + std::string(label) + ": " + r.error());
    return r;
}

Result<os::ProcessOutput> run_bundled_npm(const NodeRuntime& runtime, const std::vector<std::string>& args,
                                          const std::filesystem::path& cwd) {
    // npm-cli.js is looked for in the same folder as npx-cli.js; an npx path with no folder part
    // fails before any lookup.
    auto folder = runtime.npx_cli_path.parent_path();
    auto npm = folder / "npm-cli.js";
    if (folder.empty() || !os::exists(npm)) return fail("Bundled npm CLI was not found.");
    auto r = run_node_script(runtime.node_path, npm, args, "npm", cwd);
    // A start failure is passed on as is, already worded by run_node_script.
    if (!r) return r;
    if (r->exit_code == 0) return r;
    // Only the first argument is named: {"ci", "--workspaces"} with exit 1 gives "npm ci failed in
    // <cwd> (exit 1)." followed by the outputs.
    return fail("npm " + (args.empty() ? std::string() : args.front()) + " failed in " + os::display(cwd) +
                " (exit " + std::to_string(r->exit_code) + ").\n" + outputs_text(*r));
}

Status run_typescript_compiler(const std::filesystem::path& node, const std::filesystem::path& tsc_js,
                               const std::vector<std::string>& args,
                               const std::optional<std::filesystem::path>& cwd) {
    auto r = run_node_script(node, tsc_js, args, "tsc", cwd);
    if (!r) return fail(r.error());
    // On exit 0 the captured output is dropped.
    if (r->exit_code == 0) return {};
    std::string where = cwd ? " in " + os::display(*cwd) : std::string();
    return fail("tsc" + where + " failed (exit " + std::to_string(r->exit_code) + ").\n" + outputs_text(*r));
}

}  // namespace brimor
