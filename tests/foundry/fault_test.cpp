// Every change the Foundry MCP server install makes to the disk fails once in turn: the install
// ends with its error text, the server counts as installed only when its folder is whole, and the
// next install ends with a complete server.
#include <gtest/gtest.h>

#include <map>

#include "foundry/mcp_server.hpp"
#include "foundry/test_fixtures.hpp"
#include "support/faults.hpp"

using namespace brimor;
using namespace brimor::test;
namespace fs = std::filesystem;

namespace {

// Every file under `dir` with its content, paths relative and sorted.
std::map<std::string, std::string> contents_under(const fs::path& dir) {
    std::map<std::string, std::string> out;
    if (!fs::exists(dir)) return out;
    for (auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out[fs::relative(e.path(), dir).generic_string()] = Sandbox::read(e.path());
    return out;
}

}  // namespace

TEST(FoundryFaults, ServerIsWholeOrNotInstalledAndTheNextInstallRepairs) {
    // The release zip with its bundle, and one without, whose bundle is built from the sources.
    for (bool prebuilt : {true, false}) {
        Sandbox sb;
        HttpServer server;  // no log: its lines are no part of the install's state
        install_stand_in_node(sb);
        write_build_scripts(sb, {.bundle_creates_index = true});
        const auto root = sb.local_data() / "tools/foundry-mcp";
        const auto server_dir = root / "standalone-mcp-server";
        std::vector<ArchiveItem> items{{"standalone-mcp-server/index.js", "release index"},
                                       {"standalone-mcp-server/lib/tools.js", std::string(4000, 't')},
                                       {"standalone-mcp-server/package.json", "{}"}};
        if (prebuilt) items.push_back({"standalone-mcp-server/backend.bundle.cjs", "release bundle"});
        server.route(kReleasePath, HttpServer::Response{.body = release_json(server, "v1.2.3", {{"foundry-mcp-server-v1.2.3.zip", "/s.zip"}})});
        server.route("/s.zip", HttpServer::Response{.body = make_zip(items)});
        server.route(tarball_path("1.2.3"), HttpServer::Response{.body = source_tarball()});
        std::map<std::string, std::string> whole;  // the complete server folder
        for (auto& item : items) whole[item.name.substr(std::string("standalone-mcp-server/").size())] = item.data;
        if (!prebuilt) {
            whole["index.js"] = "index built\n";
            whole["backend.bundle.cjs"] = "backend built\n";
        }

        Result<FoundryInstallInfo> r;
        auto reset = [&] {
            // An older complete server is in place: it must never survive in part as a complete one.
            fs::remove_all(sb.local_data() / "tools");
            Sandbox::write(root / "dist/index.js", "old index");
            Sandbox::write(root / "dist/backend.bundle.cjs", "old bundle");
            Sandbox::write(root / "dist/vendor/a.js", "old vendor");
        };
        auto check = [&](std::size_t n) {
            if (!r) {
                EXPECT_TRUE(r.error() == injected_fault_text() || r.error().starts_with("Could not replace Foundry shared package link at "))
                    << n << ": " << r.error();
            }
            if (auto found = find_foundry_mcp_server()) {
                EXPECT_EQ(*found, server_dir / "index.js") << n;
                EXPECT_EQ(contents_under(server_dir), whole) << n;
            }
            auto again = install_foundry_mcp_server(hosts_at(server.base_url()));
            ASSERT_TRUE(again) << n << ": " << again.error();
            EXPECT_EQ(find_foundry_mcp_server(), server_dir / "index.js") << n;
            EXPECT_EQ(contents_under(server_dir), whole) << n;
        };
        sweep_failing_changes(prebuilt ? "Foundry MCP server install" : "Foundry MCP server install with its build", reset,
                              [&] { r = install_foundry_mcp_server(hosts_at(server.base_url())); }, check);
    }
}
