#pragma once
// Release metadata built by the tests, a stand-in Node.js whose npm and tsc runs are steps files
// of the test, and the loopback routes of the release API.
#include <filesystem>
#include <string>
#include <vector>

#include "base/endpoints.hpp"
#include "json/json.hpp"
#include "support/archive_builder.hpp"
#include "support/http_server.hpp"
#include "support/sandbox.hpp"

namespace brimor::test {

struct AssetSpec {
    std::string name;
    std::string path;  // served at this path of the loopback server
};

// A release reply as the API sends it: extra keys included.
inline std::string release_json(const HttpServer& server, const std::string& tag, const std::vector<AssetSpec>& assets) {
    nlohmann::json a = nlohmann::json::array();
    for (auto& s : assets)
        a.push_back({{"id", 7}, {"name", s.name}, {"browser_download_url", server.url(s.path)}, {"size", 1}});
    nlohmann::json r = {{"tag_name", tag}, {"name", "Release " + tag}, {"assets", a}, {"prerelease", false}};
    return r.dump();
}

// Every host at `base` (a loopback server); the service endpoints as shipped.
inline Endpoints hosts_at(const std::string& base) {
    Endpoints e = shipped_endpoints();
    e.nodejs = e.uv = e.github_api = e.github = base;
    return e;
}

inline constexpr const char* kReleasePath = "/repos/adambdooley/foundry-vtt-mcp/releases/latest";

inline std::string tarball_path(const std::string& version) {
    return "/adambdooley/foundry-vtt-mcp/archive/refs/tags/v" + version + ".tar.gz";
}

// A node.exe on PATH that runs its script argument as a steps file, so npm-cli.js and tsc.js are
// scripts of the test. Each script appends "name|cwd|args" to `record`.
inline void install_stand_in_node(const Sandbox& sb) {
    Sandbox::write_stand_in_node(sb.bin() / "node.exe");
    Sandbox::write_steps(sb.bin() / "node_modules/npm/bin/npx-cli.js", {{{"exit", 0}}});
}

inline std::filesystem::path run_record(const Sandbox& sb) { return sb.root() / "runs.txt"; }

inline nlohmann::json record_line(const Sandbox& sb) {
    return {{"append", path_text(run_record(sb))}, {"text", "{name}|{cwd}|{args}\n"}};
}

// Whether this system lets the stand-in npm make the workspace links (Wine makes no junctions).
inline bool links_available() { return !running_under_wine(); }

// What the stand-in npm and tsc do in the build folder.
struct BuildScript {
    int ci_exit = 0;
    bool ci_creates_tsc = true;
    bool ci_creates_links = links_available();
    bool lock_first_link = false;  // makes the first workspace link impossible to remove (POSIX)
    int tsc_shared_exit = 0;
    int tsc_server_exit = 0;
    int bundle_exit = 0;
    bool bundle_creates_backend = true;
    bool bundle_creates_index = false;
};

inline void write_build_scripts(const Sandbox& sb, const BuildScript& b) {
    using nlohmann::json;
    auto tsc_template = sb.root() / "tsc-template.js";
    Sandbox::write_steps(tsc_template,
                         {record_line(sb),
                          {{"when", {{"arg", {1, "shared"}}}},
                           {"then", {{{"stdout", "tsc shared out"}}, {{"exit", b.tsc_shared_exit}}}}},
                          {{"when", {{"arg", {1, "packages/mcp-server"}}}},
                           {"then", {{{"write", "packages/mcp-server/dist/index.js"}, {"text", "built\n"}},
                                     {{"exit", b.tsc_server_exit}}}}}});
    json ci = json::array();
    if (b.ci_creates_tsc) ci.push_back({{"copy", {path_text(tsc_template), "node_modules/typescript/lib/tsc.js"}}});
    if (b.ci_creates_links) {
        ci.push_back({{"mkdir", "node_modules/@foundry-mcp"}});
        ci.push_back({{"mkdir", "packages/mcp-server/node_modules/@foundry-mcp"}});
        ci.push_back({{"link", {"../../shared", "node_modules/@foundry-mcp/shared"}}});
        ci.push_back({{"link", {"../../../../shared", "packages/mcp-server/node_modules/@foundry-mcp/shared"}}});
    }
    if (b.lock_first_link) ci.push_back({{"exec", {"chattr", "+i", "node_modules/@foundry-mcp"}}, {"or_exit", 97}});
    ci.push_back({{"stdout", "ci out\n"}});
    ci.push_back({{"stderr", "ci err\n"}});
    ci.push_back({{"exit", b.ci_exit}});
    json bundle = {{{"mkdir", "packages/mcp-server/dist"}}};
    if (b.bundle_creates_backend)
        bundle.push_back({{"write", "packages/mcp-server/dist/backend.bundle.cjs"}, {"text", "backend built\n"}});
    if (b.bundle_creates_index)
        bundle.push_back({{"write", "packages/mcp-server/dist/index.bundle.cjs"}, {"text", "index built\n"}});
    bundle.push_back({{"exit", b.bundle_exit}});
    Sandbox::write_steps(sb.bin() / "node_modules/npm/bin/npm-cli.js",
                         {record_line(sb), {{"when", {{"arg", {0, "ci"}}}}, {"then", ci}},
                          {{"when", {{"arg", {0, "run"}}}}, {"then", bundle}}});
}

// The tagged sources: one top-level folder holding the shared workspace package.
inline std::string source_tarball(bool with_shared = true) {
    std::vector<ArchiveItem> items{{"foundry-vtt-mcp-1.2.3/", "", ArchiveItem::Dir},
                                   {"foundry-vtt-mcp-1.2.3/package.json", "{\"name\":\"root\"}"},
                                   {"foundry-vtt-mcp-1.2.3/packages/mcp-server/package.json", "{}"}};
    if (with_shared) {
        items.push_back({"foundry-vtt-mcp-1.2.3/shared/package.json", "{\"name\":\"@foundry-mcp/shared\"}"});
        items.push_back({"foundry-vtt-mcp-1.2.3/shared/dist/index.js", "export {}"});
    }
    return make_tar_gz(items);
}

}  // namespace brimor::test
