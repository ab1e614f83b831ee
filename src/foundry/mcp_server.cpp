/*
 * Installs the Foundry MCP server under local app data in tools/foundry-mcp and finds it again.
 * install_foundry_mcp_server picks the server zip from the latest release, replaces the folder,
 * extracts it and locates index.js. When the zip lacks the backend bundle,
 * ensure_foundry_backend_bundle downloads the release source, runs npm ci, compiles the shared and
 * server packages with tsc, bundles, and copies the results next to index.js.
 * find_foundry_mcp_server accepts only a folder holding index.js and the backend bundle together,
 * so the bundle is copied last.
 */
#include "foundry/mcp_server.hpp"

#include <limits>
#include <set>
#include <vector>

#include "deps/archive_extract.hpp"
#include "deps/local_data.hpp"
#include "deps/locators.hpp"
#include "deps/tool_run.hpp"
#include "foundry/release.hpp"
#include "log/log.hpp"
#include "os/fs.hpp"

namespace brimor {

namespace fs = std::filesystem;

namespace {

// The relative parts below are appended to their folder as written, so on Windows the paths shown
// and written into Claude Desktop's configuration keep their "/" after the folder's backslashes.
constexpr const char* kKnownIndexPlaces[] = {
    "standalone-mcp-server/index.js",
    "dist/index.js",
    "packages/mcp-server/dist/index.js",
};

// Where npm ci leaves the TypeScript compiler inside the build folder.
constexpr const char* kTscRelative = "node_modules/typescript/lib/tsc.js";
// Where the bundle step leaves index.bundle.cjs and the backend bundle.
constexpr const char* kBuildOutputRelative = "packages/mcp-server/dist";
// The two places npm gives the shared workspace package; each is replaced by a real copy of the
// shared folder.
constexpr const char* kSharedLinks[] = {
    "node_modules/@foundry-mcp/shared",
    "packages/mcp-server/node_modules/@foundry-mcp/shared",
};

// At each folder the known places are tried first, then its entries depth-first in listing order;
// the first index.js found wins, so root/dist/index.js beats root/a/index.js.
std::optional<fs::path> search_index_js(const fs::path& root, std::set<fs::path>& visited) {
    for (const char* rel : kKnownIndexPlaces) {
        auto candidate = root / os::path_from_utf8(rel);
        if (os::exists(candidate)) return candidate;
    }
    if (!os::exists(root)) return std::nullopt;
    // The walk follows links; a folder reached again through a link loop cannot hold anything
    // its first visit missed, so it is not walked twice.
    if (auto canonical = os::canonicalize(root); canonical && !visited.insert(*canonical).second) return std::nullopt;
    auto entries = os::read_dir(root);
    if (!entries) return std::nullopt;
    for (auto& e : *entries) {
        // A sub-folder is searched in full before later entries, so an index.js listed after a
        // folder that holds one is never reached.
        if (os::is_dir(e.path)) {
            if (auto found = search_index_js(e.path, visited)) return found;
        } else if (e.name == "index.js") {
            return e.path;
        }
    }
    return std::nullopt;
}

// Used for the build folder so every build starts from an empty folder.
Status replace_dir(const fs::path& dir) {
    if (os::exists(dir)) {
        if (auto r = os::remove_dir_all(dir); !r) return r;
    }
    return os::create_dir_all(dir);
}

// The server folder is moved out of its place in one step before it is deleted: a deletion cut
// off part-way would otherwise leave a folder that still counts as a complete server with some of
// its files gone. A folder that cannot be moved is deleted where it stands.
Status remove_server_dir(const fs::path& dir) {
    // The side folder is the server folder's path with ".removing" appended, e.g.
    // "foundry-mcp.removing".
    fs::path doomed = dir;
    doomed += ".removing";
    if (os::exists(doomed)) (void)os::remove_dir_all(doomed);  // left by an earlier install cut off
    if (!os::exists(dir)) return {};
    // When the move fails, the deletion happens in place.
    if (!os::rename(dir, doomed)) return os::remove_dir_all(dir);
    return os::remove_dir_all(doomed);
}

// Matches the bundle at the zip's root or after any "/": "server/backend.bundle.cjs" matches,
// "xbackend.bundle.cjs" does not.
bool is_backend_bundle(std::string_view name) {
    return name == kFoundryBackendBundle || name.ends_with(std::string("/") + kFoundryBackendBundle);
}

std::string invalid_version_text(std::string_view text) {
    return "Foundry MCP release version \"" + std::string(text) +
           "\" is not a plain version number; it is not used in a download address or folder name.";
}

}  // namespace

// A failure to find local app data is passed on unchanged.
Result<fs::path> foundry_mcp_dir() {
    auto base = local_app_data_dir();
    if (!base) return base;
    return *base / "tools" / "foundry-mcp";
}

// Each call starts with an empty visited set, so separate searches do not affect one another.
std::optional<fs::path> find_foundry_index_js(const fs::path& root) {
    std::set<fs::path> visited;
    return search_index_js(root, visited);
}

// Both files must sit in the same folder.
bool is_complete_foundry_server_dir(const fs::path& folder) {
    return os::exists(folder / "index.js") && os::exists(folder / kFoundryBackendBundle);
}

std::optional<fs::path> find_foundry_mcp_server() {
    auto dir = foundry_mcp_dir();
    if (!dir) return std::nullopt;
    auto index = find_foundry_index_js(*dir);
    if (!index || !index->has_parent_path()) return std::nullopt;
    if (!is_complete_foundry_server_dir(index->parent_path())) return std::nullopt;
    return index;
}

std::string index_js_missing_message(const fs::path& folder) {
    return "Foundry MCP server installed but index.js was not found under " + os::display(folder);
}

Status extract_foundry_server_zip(std::string_view zip, const fs::path& target) {
    if (auto r = extract_zip(zip, target, {}, std::numeric_limits<std::size_t>::max(), is_backend_bundle); !r)
        return fail(r.error());
    return {};
}

Result<FoundryInstallInfo> install_foundry_mcp_server(const Endpoints& endpoints) {
    auto release = fetch_latest_foundry_release(endpoints);
    if (!release) return fail(release.error());
    const std::string version = foundry_version_from_tag(release->tag_name);

    // The exact name is prefix, version and ".zip"; when no asset has it, the first asset with the
    // prefix and a ".zip" ending is used.
    const std::string exact = kFoundryServerAssetPrefix + version + ".zip";
    const GitHubAsset* asset = nullptr;
    for (auto& a : release->assets) {
        if (a.name == exact) {
            asset = &a;
            break;
        }
    }
    if (!asset) {
        for (auto& a : release->assets) {
            if (a.name.starts_with(kFoundryServerAssetPrefix) && a.name.ends_with(".zip")) {
                asset = &a;
                break;
            }
        }
    }
    if (!asset) return fail("Foundry MCP server zip asset not found in latest release.");

    auto dir = foundry_mcp_dir();
    if (!dir) return fail(dir.error());
    // The previous install is removed before downloading, so a failed download leaves an empty
    // server folder.
    if (auto r = remove_server_dir(*dir); !r) return fail(r.error());
    if (auto r = os::create_dir_all(*dir); !r) return fail(r.error());

    log_info("Downloading Foundry MCP server " + asset->name + " from " + asset->browser_download_url);
    auto bytes = download_foundry_asset(asset->browser_download_url);
    if (!bytes) return fail(bytes.error());
    if (auto r = extract_foundry_server_zip(*bytes, *dir); !r) return fail(r.error());

    // The whole extracted tree is searched; the folder holding index.js is where the bundle must
    // end up.
    auto index = find_foundry_index_js(*dir);
    if (!index) return fail(index_js_missing_message(*dir));
    if (!index->has_parent_path()) return fail("Foundry MCP server path has no parent directory.");
    // Both the raw tag and the derived version go on: the tag yields the source address, the
    // version names the build folder.
    if (auto r = ensure_foundry_backend_bundle(release->tag_name, version, index->parent_path(), endpoints); !r)
        return fail(r.error());

    log_info("Foundry MCP server ready at " + os::display(*index));
    return FoundryInstallInfo{*index, version};
}

Status ensure_foundry_backend_bundle(std::string_view tag, std::string_view version, const fs::path& server_dir,
                                     const Endpoints& endpoints) {
    // A bundle already present means nothing is built.
    if (os::exists(server_dir / kFoundryBackendBundle)) return {};
    log_info("Foundry MCP backend bundle missing from release zip; building required backend.bundle.cjs");

    auto runtime = find_node_runtime();
    if (!runtime) return fail("Node.js runtime is not available. Run Install / repair first.");

    // Both texts come from the release metadata and end up in a folder name and an address.
    const std::string tag_version = foundry_version_from_tag(tag);
    // Checked before either text reaches a folder name or an address.
    if (!is_plain_foundry_version(version)) return fail(invalid_version_text(version));
    if (!is_plain_foundry_version(tag_version)) return fail(invalid_version_text(tag_version));

    auto dir = foundry_mcp_dir();
    if (!dir) return fail(dir.error());
    // Version 1.2.3 builds in "build-src-1.2.3" under the server folder, emptied first.
    const fs::path build_dir = *dir / ("build-src-" + std::string(version));
    if (auto r = replace_dir(build_dir); !r) return fail(r.error());

    const std::string url = foundry_source_tarball_url(endpoints.github, tag_version);
    log_info("Downloading Foundry MCP source from " + url);
    auto tarball = download_foundry_asset(url);
    if (!tarball) return fail(tarball.error());
    if (auto r = unpack_tarball_strip_top(*tarball, build_dir, "Foundry MCP source archive"); !r) return fail(r.error());

    log_info("Installing Foundry MCP build dependencies");
    // npm ci installs every workspace's dependencies, including the TypeScript compiler used next.
    if (auto r = run_bundled_npm(*runtime, {"ci", "--workspaces", "--include-workspace-root"}, build_dir); !r)
        return fail(r.error());

    const fs::path tsc = build_dir / os::path_from_utf8(kTscRelative);
    if (!os::exists(tsc)) return fail("Foundry MCP build failed: TypeScript compiler missing after npm ci.");

    log_info("Compiling Foundry MCP shared package");
    // The shared package is compiled and copied into both link places before the server package is
    // compiled.
    if (auto r = run_typescript_compiler(runtime->node_path, tsc, {"-b", "shared"}, build_dir); !r)
        return fail(r.error());
    if (auto r = materialize_foundry_shared_package(build_dir); !r) return r;

    log_info("Compiling Foundry MCP server package");
    if (auto r = run_typescript_compiler(runtime->node_path, tsc, {"-b", "packages/mcp-server"}, build_dir); !r)
        return fail(r.error());

    log_info("Bundling Foundry MCP server (backend.bundle.cjs)");
    // Runs the project's own "bundle:server" script in the build folder.
    if (auto r = run_bundled_npm(*runtime, {"run", "bundle:server"}, build_dir); !r) return fail(r.error());

    const fs::path output = build_dir / os::path_from_utf8(kBuildOutputRelative);
    if (!os::exists(output / kFoundryBackendBundle))
        return fail(std::string("Foundry MCP build succeeded but ") + kFoundryBackendBundle + " was not produced.");
    // The built entry script goes in before the bundle, whose arrival makes the folder complete;
    // each replaces its file in one step, so neither can be found cut short.
    if (os::exists(output / "index.bundle.cjs")) {
        // index.bundle.cjs is optional; when it is absent, the index.js from the zip stays.
        if (auto r = os::copy_file_replace(output / "index.bundle.cjs", server_dir / "index.js"); !r) return fail(r.error());
    }
    if (auto r = os::copy_file_replace(output / kFoundryBackendBundle, server_dir / kFoundryBackendBundle); !r)
        return fail(r.error());
    log_info(std::string("Installed ") + kFoundryBackendBundle + " next to Foundry MCP server at " + os::display(server_dir));
    return {};
}

// Replaces each shared-package link under the build folder with a full copy of the "shared"
// folder.
Status materialize_foundry_shared_package(const fs::path& build_dir) {
    const fs::path shared = build_dir / "shared";
    if (!os::exists(shared / "package.json")) return fail("Foundry MCP source is missing the shared workspace package.");
    for (const char* rel : kSharedLinks) {
        const fs::path link = build_dir / os::path_from_utf8(rel);
        if (os::exists(link)) {
            (void)os::remove_dir_all(link);
            if (os::exists(link)) (void)os::remove_file(link);
        }
        if (os::exists(link))
            return fail("Could not replace Foundry shared package link at " + os::display(link) + ". Delete " +
                        os::display(build_dir) + " and try Install Foundry MCP server again.");
        if (auto r = os::create_dir_all(link.parent_path()); !r) return r;
        // The copy includes the compiled output of the shared package, which the server compile
        // needs.
        if (auto r = os::copy_dir(shared, link, os::ExistingFiles::replace); !r) return fail(r.error());
        log_info("Materialized @foundry-mcp/shared at " + os::display(link));
    }
    return {};
}

}  // namespace brimor
