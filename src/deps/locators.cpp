#include "deps/locators.hpp"

#include "deps/local_data.hpp"
#include "os/env.hpp"
#include "os/fs.hpp"
#include "os/path_list.hpp"

namespace brimor {

namespace {

// Appended to the runtime folder as written; the path goes into Claude Desktop's configuration.
constexpr const char* kNpxCli = "node_modules/npm/bin/npx-cli.js";

std::optional<std::filesystem::path> find_local_bin_or_path(std::string_view file_name) {
    if (auto local = local_app_data_dir()) {
        auto candidate = *local / "bin" / file_name;
        if (os::exists(candidate)) return candidate;
    }
    return find_on_path(file_name);
}

}  // namespace

std::optional<std::filesystem::path> find_on_path(std::string_view file_name) {
    auto path = os::env_var("PATH");
    if (!path) return std::nullopt;
    for (const auto& dir : os::split_paths(*path)) {
        // An empty entry would mean the current folder; a tool is never taken from there.
        if (dir.empty()) continue;
        auto candidate = os::path_from_utf8(dir) / file_name;
        if (os::exists(candidate)) return candidate;
    }
    return std::nullopt;
}

bool is_usable_node_binary(const std::filesystem::path& path) {
    auto m = os::metadata(path);
    return m && m->len > kMinNodeBinarySize;
}

std::optional<NodeRuntime> find_node_runtime() {
    auto dir = node_runtime_dir();
    if (!dir) return std::nullopt;
    auto local_node = *dir / "node.exe";
    auto local_npx = *dir / os::path_from_utf8(kNpxCli);
    if (is_usable_node_binary(local_node) && os::exists(local_npx)) return NodeRuntime{local_node, local_npx};

    // Only the first node.exe on PATH counts: taking npx from a later folder would pair two runtimes.
    auto node = find_on_path("node.exe");
    if (!node) return std::nullopt;
    auto npx = node->parent_path() / os::path_from_utf8(kNpxCli);
    if (!os::exists(npx)) return std::nullopt;
    auto canonical = os::canonicalize(npx);
    return NodeRuntime{*node, canonical ? *canonical : npx};
}

std::optional<std::filesystem::path> find_notebooklm_mcp_exe() { return find_local_bin_or_path("notebooklm-mcp.exe"); }

std::optional<std::filesystem::path> find_nlm_exe() { return find_local_bin_or_path("nlm.exe"); }

Result<std::filesystem::path> find_uv_exe() {
    auto dir = uv_runtime_dir();
    if (!dir) return fail(dir.error());
    auto local = *dir / "uv.exe";
    if (os::exists(local)) return local;
    if (auto on_path = find_on_path("uv.exe")) return *on_path;
    return fail("uv is not installed.");
}

}  // namespace brimor
