#pragma once
// Release metadata built by the tests, a stand-in Node.js whose npm and tsc runs are shell
// scripts, and the loopback routes of the release API.
#include <filesystem>
#include <string>
#include <vector>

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

inline constexpr const char* kReleasePath = "/repos/adambdooley/foundry-vtt-mcp/releases/latest";

inline std::string tarball_path(const std::string& version) {
    return "/adambdooley/foundry-vtt-mcp/archive/refs/tags/v" + version + ".tar.gz";
}

// A node.exe on PATH that runs its script argument with /bin/sh, so npm-cli.js and tsc.js are
// scripts of the test. Each script appends "name|cwd|args" to `record`.
inline void install_stand_in_node(const Sandbox& sb) {
    Sandbox::write_stand_in_node(sb.bin() / "node.exe");
    Sandbox::write(sb.bin() / "node_modules/npm/bin/npx-cli.js", "exit 0\n");
}

inline std::filesystem::path run_record(const Sandbox& sb) { return sb.root() / "runs.txt"; }

inline std::string record_line(const Sandbox& sb) {
    return "printf '%s|%s|%s\\n' \"$(basename \"$0\")\" \"$PWD\" \"$*\" >> '" + run_record(sb).string() + "'\n";
}

// What the stand-in npm and tsc do in the build folder.
struct BuildScript {
    int ci_exit = 0;
    bool ci_creates_tsc = true;
    bool ci_creates_links = true;
    bool lock_first_link = false;  // makes the first workspace link impossible to remove
    int tsc_shared_exit = 0;
    int tsc_server_exit = 0;
    int bundle_exit = 0;
    bool bundle_creates_backend = true;
    bool bundle_creates_index = false;
};

inline void write_build_scripts(const Sandbox& sb, const BuildScript& b) {
    auto tsc_template = sb.root() / "tsc-template.js";
    Sandbox::write(tsc_template, record_line(sb) +
                                     "case \"$2\" in\n"
                                     "  shared) printf 'tsc shared out'; exit " + std::to_string(b.tsc_shared_exit) + ";;\n"
                                     "  packages/mcp-server) mkdir -p packages/mcp-server/dist && echo built > packages/mcp-server/dist/index.js; exit " +
                                     std::to_string(b.tsc_server_exit) + ";;\n"
                                     "esac\n");
    std::string npm = record_line(sb);
    npm += "if [ \"$1\" = ci ]; then\n";
    if (b.ci_creates_tsc)
        npm += "  mkdir -p node_modules/typescript/lib && cp '" + tsc_template.string() + "' node_modules/typescript/lib/tsc.js\n";
    if (b.ci_creates_links) {
        npm += "  mkdir -p node_modules/@foundry-mcp packages/mcp-server/node_modules/@foundry-mcp\n"
               "  ln -s ../../shared node_modules/@foundry-mcp/shared\n"
               "  ln -s ../../../../shared packages/mcp-server/node_modules/@foundry-mcp/shared\n";
    }
    if (b.lock_first_link) npm += "  chattr +i node_modules/@foundry-mcp || exit 97\n";
    npm += "  printf 'ci out\\n'; printf 'ci err\\n' >&2; exit " + std::to_string(b.ci_exit) + "\nfi\n";
    npm += "if [ \"$1\" = run ]; then\n  mkdir -p packages/mcp-server/dist\n";
    if (b.bundle_creates_backend) npm += "  echo 'backend built' > packages/mcp-server/dist/backend.bundle.cjs\n";
    if (b.bundle_creates_index) npm += "  echo 'index built' > packages/mcp-server/dist/index.bundle.cjs\n";
    npm += "  exit " + std::to_string(b.bundle_exit) + "\nfi\n";
    Sandbox::write(sb.bin() / "node_modules/npm/bin/npm-cli.js", npm);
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
