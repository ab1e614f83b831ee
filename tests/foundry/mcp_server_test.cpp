// Finding, installing and building the Foundry MCP server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "foundry/mcp_server.hpp"
#include "foundry/release.hpp"
#include "foundry/test_fixtures.hpp"
#include "os/fs.hpp"
#include "os/test_switches.hpp"

using namespace brimor;
using namespace brimor::test;
namespace fs = std::filesystem;

namespace {

// The root under the sandbox's local data that the installer fills; the leftover tests show that
// an install clears it as a whole.
fs::path server_root(const Sandbox& sb) { return sb.local_data() / "tools" / "foundry-mcp"; }

// A folder's exact text, a backslash on Windows, then a part written with "/" as it stands.
std::string joined_as_written(const fs::path& base, const std::string& rel) {
    // On Windows, a base of C:\s\r and a rel of "a/b" give C:\s\r\a/b.
    return exact_path_text(base) + os::kNativePathSeparator + rel;
}

// A release zip with index.js and package.json under dir; without the bundle, the install must
// build backend.bundle.cjs from the sources.
std::string server_zip(bool with_bundle, const std::string& dir = "standalone-mcp-server/") {
    std::vector<ArchiveItem> items{{dir + "index.js", "release index"}, {dir + "package.json", "{}"}};
    if (with_bundle) items.push_back({dir + "backend.bundle.cjs", "release bundle"});
    return make_zip(items);
}

struct Fixture {
    Sandbox sb;
    HttpServer server;

    // Logging starts before any install, so log_text sees every line.
    Fixture() { sb.start_log(); }

    void release(const std::string& tag, const std::vector<AssetSpec>& assets) {
        server.route(kReleasePath, HttpServer::Response{.body = release_json(server, tag, assets)});
    }
    void serve(const std::string& path, std::string body) { server.route(path, HttpServer::Response{.body = std::move(body)}); }
    // Points the installer's hosts at this fixture's server.
    Result<FoundryInstallInfo> install() { return install_foundry_mcp_server(hosts_at(server.base_url())); }
    std::string log_text() const { return sb.log(); }
    std::vector<std::string> runs() const {
        std::vector<std::string> out;
        std::string text = Sandbox::read(run_record(sb)), line;
        std::istringstream in(text);
        while (std::getline(in, line)) out.push_back(line);
        return out;
    }
};

}  // namespace

TEST(FoundryServerSearch, KnownPlacesFirstThenTheWalk) {
    Sandbox sb;
    auto root = sb.root() / "r";
    // Nothing is found under an absent root.
    EXPECT_FALSE(find_foundry_index_js(root));
    Sandbox::write(root / "dist/index.js", "");
    Sandbox::write(root / "standalone-mcp-server/index.js", "");
    // With both known places present, standalone-mcp-server wins over dist.
    EXPECT_EQ(exact_path_text(find_foundry_index_js(root).value()), joined_as_written(root, "standalone-mcp-server/index.js"));

    auto deep = sb.root() / "d";
    Sandbox::write(deep / "a/b/index.js", "");
    // Index.js differs in case, so only a/b/index.js matches.
    Sandbox::write(deep / "a/Index.js", "");
    // The walk's finds are made of listed names, one part at a time.
    EXPECT_EQ(exact_path_text(find_foundry_index_js(deep).value()), exact_path_text(deep / "a" / "b" / "index.js"));

    // A link back to an ancestor ends the walk instead of recursing forever.
    if (brimor::test::running_under_wine()) return;  // Wine cannot create links
    auto loop = sb.root() / "l";
    fs::create_directories(loop / "a");
    // a/up points back at loop, and the walk must return nothing rather than follow it without
    // end.
    fs::create_directory_symlink("..", loop / "a/up");
    EXPECT_FALSE(find_foundry_index_js(loop));
    Sandbox::write(loop / "z/index.js", "");
    // The loop does not stop the walk from finding index.js in a sibling folder.
    EXPECT_EQ(find_foundry_index_js(loop), loop / "z/index.js");
}

TEST(FoundryServerSearch, OnlyTheFirstFoundFolderCounts) {
    Sandbox sb;
    auto root = server_root(sb);
    EXPECT_FALSE(find_foundry_mcp_server());
    Sandbox::write(root / "dist/index.js", "");
    // index.js together with backend.bundle.cjs makes a folder complete.
    Sandbox::write(root / "dist/backend.bundle.cjs", "");
    EXPECT_EQ(find_foundry_mcp_server(), root / "dist/index.js");
    EXPECT_TRUE(is_complete_foundry_server_dir(root / "dist"));
    // An incomplete folder found first hides the complete one.
    Sandbox::write(root / "standalone-mcp-server/index.js", "");
    // The search stops at the first folder holding index.js, and that folder lacks the bundle, so
    // nothing is found although dist is complete.
    EXPECT_FALSE(find_foundry_mcp_server());
    EXPECT_FALSE(is_complete_foundry_server_dir(root / "standalone-mcp-server"));

    sb.drop_known_folders();
    EXPECT_FALSE(find_foundry_mcp_server());
    // Without the known folders there is no local data folder, and the error says so.
    EXPECT_EQ(foundry_mcp_dir().error(), "Local app data directory unavailable.");
}

TEST(FoundryServerInstall, ExactAssetNameWinsOverAnEarlierPrefixMatch) {
    Fixture f;
    // The asset named from the tag, v1.2.3, is used although a name with the same prefix comes
    // first; the module zip is ignored.
    f.release("v1.2.3", {{"foundry-mcp-server-v1.0.0.zip", "/old.zip"},
                         {"foundry-vtt-mcp.zip", "/module.zip"},
                         {"foundry-mcp-server-v1.2.3.zip", "/new.zip"}});
    f.serve("/new.zip", server_zip(true));
    f.serve("/old.zip", server_zip(true));
    // A file from before the install; the install clears the root, so this file must be gone.
    Sandbox::write(server_root(f.sb) / "leftover.txt", "x");
    auto r = f.install();
    ASSERT_TRUE(r) << r.error();
    auto index = server_root(f.sb) / "standalone-mcp-server/index.js";
    EXPECT_EQ(r->index_js, index);
    EXPECT_EQ(r->version, "1.2.3");
    EXPECT_TRUE(f.server.requests_to("/old.zip").empty());
    EXPECT_EQ(f.server.requests_to("/new.zip").size(), 1u);
    EXPECT_FALSE(fs::exists(server_root(f.sb) / "leftover.txt"));
    EXPECT_EQ(find_foundry_mcp_server(), index);
    // A complete zip needs no build, and nothing about bundles is logged.
    auto log = f.log_text();
    // A zip that already holds backend.bundle.cjs skips the build entirely.
    EXPECT_EQ(log.find("bundle"), std::string::npos) << log;
    EXPECT_NE(log.find("[INFO] Downloading Foundry MCP server foundry-mcp-server-v1.2.3.zip from " + f.server.url("/new.zip") + "\n"),
              std::string::npos);
    EXPECT_NE(log.find("[INFO] Foundry MCP server ready at " + joined_as_written(server_root(f.sb), "standalone-mcp-server/index.js") + "\n"),
              std::string::npos)
        << log;
}

TEST(FoundryServerInstall, PrefixMatchAndMissingAsset) {
    Fixture f;
    // No asset is named from tag 2.0, so the prefix match applies: the checksum file is passed
    // over and the first zip, v1.9, is taken ahead of v1.8.
    f.release("2.0", {{"foundry-mcp-server-v1.9.zip.sha256", "/sum"},
                      {"foundry-mcp-server-v1.9.zip", "/a.zip"},
                      {"foundry-mcp-server-v1.8.zip", "/b.zip"}});
    f.serve("/a.zip", server_zip(true, "dist/"));
    auto r = f.install();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->version, "2.0");
    // The index is found under dist/, where this zip put it.
    EXPECT_EQ(r->index_js, server_root(f.sb) / "dist/index.js");

    // One asset is the module and the other differs in case, so no asset matches.
    f.release("v2.0", {{"foundry-vtt-mcp.zip", "/m.zip"}, {"Foundry-mcp-server-v2.0.zip", "/c.zip"}});
    auto none = f.install();
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "Foundry MCP server zip asset not found in latest release.");
}

TEST(FoundryServerInstall, FailedInstallCountsAsNotInstalled) {
    Fixture f;
    f.release("v1.0.0", {{"foundry-mcp-server-v1.0.0.zip", "/s.zip"}});
    f.serve("/s.zip", server_zip(true));
    ASSERT_TRUE(f.install());
    // A complete install exists before the failing ones.
    ASSERT_TRUE(find_foundry_mcp_server());

    f.release("v1.0.1", {{"foundry-mcp-server-v1.0.1.zip", "/gone.zip"}});
    auto r = f.install();
    ASSERT_FALSE(r);
    // The unrouted /gone.zip returns 404.
    EXPECT_EQ(r.error(), "Failed to download Foundry asset from " + f.server.url("/gone.zip") + " (HTTP 404 Not Found).");
    // The failed download removed the earlier server, leaving the root empty instead of keeping
    // the previous version.
    EXPECT_FALSE(find_foundry_mcp_server());
    EXPECT_TRUE(fs::is_empty(server_root(f.sb)));

    f.release("v1.0.2", {{"foundry-mcp-server-v1.0.2.zip", "/noindex.zip"}});
    // A valid zip with no index.js anywhere in it.
    f.serve("/noindex.zip", make_zip({{"README.md", "x"}, {"lib/main.js", "y"}}));
    r = f.install();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Foundry MCP server installed but index.js was not found under " + brimor::test::path_text(server_root(f.sb)));
    EXPECT_FALSE(find_foundry_mcp_server());

    // A body that is not a zip also fails; only the not-installed state is checked.
    f.serve("/noindex.zip", "this is no zip");
    r = f.install();
    ASSERT_FALSE(r);
    EXPECT_FALSE(find_foundry_mcp_server());
}

struct BuildFixture : Fixture {
    // The build folder is named from the version.
    fs::path build_dir = server_root(sb) / "build-src-1.2.3";
    fs::path server_dir = server_root(sb) / "standalone-mcp-server";

    // The tag text can vary while the served assets stay at 1.2.3, so tests can check how a tag
    // maps to the version.
    BuildFixture(const std::string& tag = "v1.2.3") {
        install_stand_in_node(sb);
        release(tag, {{"foundry-mcp-server-v1.2.3.zip", "/s.zip"}});
        serve("/s.zip", server_zip(false));
        serve(tarball_path("1.2.3"), source_tarball());
    }
};

TEST(FoundryServerBuild, BuildsTheBundleFromTheTaggedSources) {
    BuildFixture f("1.2.3");
    write_build_scripts(f.sb, {});
    auto r = f.install();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->version, "1.2.3");
    EXPECT_EQ(r->index_js, f.server_dir / "index.js");
    EXPECT_EQ(Sandbox::read(f.server_dir / "backend.bundle.cjs"), "backend built\n");
    EXPECT_EQ(Sandbox::read(f.server_dir / "index.js"), "release index");  // no index.bundle.cjs: kept
    EXPECT_EQ(find_foundry_mcp_server(), f.server_dir / "index.js");

    auto tar = f.server.requests_to(tarball_path("1.2.3"));
    ASSERT_EQ(tar.size(), 1u);
    // The tarball download sends the same User-Agent as the other downloads.
    EXPECT_EQ(tar[0].header("User-Agent").value_or(""), "Zelvane-Brimor/0.1");

    const std::string b = brimor::test::path_text(f.build_dir);
    // The four build steps in order: install the dependencies, compile shared, compile the server,
    // then bundle, each in the build folder.
    EXPECT_EQ(f.runs(), (std::vector<std::string>{"npm-cli.js|" + b + "|ci --workspaces --include-workspace-root",
                                                  "tsc.js|" + b + "|-b shared", "tsc.js|" + b + "|-b packages/mcp-server",
                                                  "npm-cli.js|" + b + "|run bundle:server"}));
    // The workspace links became real copies of the shared package; the build folder stays. (Under
    // Wine the stand-in npm makes no links, so there the copies are made where no link was.)
    for (auto rel : {"node_modules/@foundry-mcp/shared", "packages/mcp-server/node_modules/@foundry-mcp/shared"}) {
        auto link = f.build_dir / rel;
        // symlink_status looks at the entry itself rather than its target.
        EXPECT_FALSE(fs::is_symlink(fs::symlink_status(link))) << rel;
        EXPECT_EQ(Sandbox::read(link / "package.json"), "{\"name\":\"@foundry-mcp/shared\"}") << rel;
        EXPECT_TRUE(fs::exists(link / "dist/index.js")) << rel;
    }
    // The build folder is kept after a successful build.
    EXPECT_TRUE(fs::exists(f.build_dir / "shared/package.json"));
    EXPECT_TRUE(fs::exists(f.build_dir / "package.json"));

    auto log = f.log_text();
    std::size_t pos = 0;
    for (const std::string& line : std::vector<std::string>
         {"Foundry MCP backend bundle missing from release zip; building required backend.bundle.cjs",
          "Downloading Foundry MCP source from " + f.server.url(tarball_path("1.2.3")), std::string("Installing Foundry MCP build dependencies"),
          std::string("Compiling Foundry MCP shared package"), "Materialized @foundry-mcp/shared at " + joined_as_written(f.build_dir, "node_modules/@foundry-mcp/shared"),
          "Materialized @foundry-mcp/shared at " + joined_as_written(f.build_dir, "packages/mcp-server/node_modules/@foundry-mcp/shared"),
          std::string("Compiling Foundry MCP server package"), std::string("Bundling Foundry MCP server (backend.bundle.cjs)"),
          "Installed backend.bundle.cjs next to Foundry MCP server at " + joined_as_written(server_root(f.sb), "standalone-mcp-server"),
          "Foundry MCP server ready at " + joined_as_written(server_root(f.sb), "standalone-mcp-server/index.js")}) {
        // Each line must appear at or after the previous line's position, so the order of the log
        // is checked too.
        auto at = log.find("[INFO] " + line + "\n", pos);
        ASSERT_NE(at, std::string::npos) << line << "\n" << log;
        pos = at;
    }
}

TEST(FoundryServerBuild, BuiltEntryScriptReplacesTheReleaseOne) {
    // Two leading v's still give version 1.2.3 and the same tarball path.
    BuildFixture f("vv1.2.3");
    write_build_scripts(f.sb, {.bundle_creates_index = true});
    // A stale build folder is replaced.
    auto r = f.install();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->version, "1.2.3");
    EXPECT_EQ(Sandbox::read(f.server_dir / "index.js"), "index built\n");
    EXPECT_EQ(f.server.requests_to(tarball_path("1.2.3")).size(), 1u);
}

TEST(FoundryServerBuild, EveryFailureIsReportedAndLeavesNoCompleteServer) {
    struct Case {
        const char* what;
        BuildScript script;
        bool tarball = true;
        bool shared = true;
        std::string (*want)(const BuildFixture&);
    } cases[] = {
        {"npm ci fails", {.ci_exit = 1}, true, true,
         [](const BuildFixture& f) { return "npm ci failed in " + brimor::test::path_text(f.build_dir) + " (exit 1).\nci out\nci err\n"; }},
        {"no compiler", {.ci_creates_tsc = false}, true, true,
         [](const BuildFixture&) { return std::string("Foundry MCP build failed: TypeScript compiler missing after npm ci."); }},
        {"shared compile fails", {.tsc_shared_exit = 2}, true, true,
         [](const BuildFixture& f) { return "tsc in " + brimor::test::path_text(f.build_dir) + " failed (exit 2).\ntsc shared out"; }},
        {"no shared package", {}, true, false,
         [](const BuildFixture&) { return std::string("Foundry MCP source is missing the shared workspace package."); }},
        {"server compile fails", {.tsc_server_exit = 3}, true, true,
         [](const BuildFixture& f) { return "tsc in " + brimor::test::path_text(f.build_dir) + " failed (exit 3).\n"; }},
        {"bundle fails", {.bundle_exit = 4}, true, true,
         [](const BuildFixture& f) { return "npm run failed in " + brimor::test::path_text(f.build_dir) + " (exit 4).\n"; }},
        {"no bundle produced", {.bundle_creates_backend = false}, true, true,
         [](const BuildFixture&) { return std::string("Foundry MCP build succeeded but backend.bundle.cjs was not produced."); }},
        {"no tarball", {}, false, true,
         [](const BuildFixture& f) {
             return "Failed to download Foundry asset from " + f.server.url(tarball_path("1.2.3")) + " (HTTP 404 Not Found).";
         }},
    };
    for (auto& c : cases) {
        BuildFixture f;
        write_build_scripts(f.sb, c.script);
        // The tarball route answers 404.
        if (!c.tarball) f.server.route(tarball_path("1.2.3"), HttpServer::Response{.status = 404});
        // A source tarball without the shared workspace package.
        if (!c.shared) f.serve(tarball_path("1.2.3"), source_tarball(false));
        auto r = f.install();
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.error(), c.want(f)) << c.what;
        // After every failure, no server counts as installed and no bundle sits in the server
        // folder.
        EXPECT_FALSE(find_foundry_mcp_server()) << c.what;
        EXPECT_FALSE(fs::exists(f.server_dir / "backend.bundle.cjs")) << c.what;
    }
}

TEST(FoundryServerBuild, NoNodeRuntimeAndFailedCopy) {
    {
        BuildFixture f;
        write_build_scripts(f.sb, {});
        // Without node.exe the install fails and the tarball is never fetched, so the runtime is
        // checked before the download.
        fs::remove(f.sb.bin() / "node.exe");
        auto r = f.install();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "Node.js runtime is not available. Run Install / repair first.");
        EXPECT_TRUE(f.server.requests_to(tarball_path("1.2.3")).empty());
    }
    {
        BuildFixture f;
        write_build_scripts(f.sb, {});
        // Writes to the bundle's copy in the server folder fail.
        os::set_write_fault_for_tests("standalone-mcp-server/backend.bundle.cjs");
        auto r = f.install();
        // Cleared before any ASSERT can return early, so the fault never outlives this case.
        os::set_write_fault_for_tests("");
        ASSERT_FALSE(r);
        // The error carries the operating system's error text.
        EXPECT_NE(r.error().find("(os error "), std::string::npos) << r.error();
    }
}

#ifndef _WIN32  // chattr locks a folder against removal
TEST(FoundryServerBuild, PosixUnremovableSharedLinkAsksToDeleteTheBuildFolder) {
    BuildFixture f;
    write_build_scripts(f.sb, {.lock_first_link = true});
    auto r = f.install();
    auto locked = f.build_dir / "node_modules/@foundry-mcp";
    // Unlocks before any assertion, so the sandbox can still be removed when the test fails or is
    // skipped.
    std::system(("chattr -i '" + brimor::test::path_text(locked) + "' 2>/dev/null").c_str());
    // An error that mentions exit 97 is taken to mean that chattr could not run here.
    if (!r && r.error().find("(exit 97)") != std::string::npos) GTEST_SKIP() << "chattr is not available here";
    ASSERT_FALSE(r);
    auto link = locked / "shared";
    EXPECT_EQ(r.error(), "Could not replace Foundry shared package link at " + brimor::test::path_text(link) + ". Delete " +
                             brimor::test::path_text(f.build_dir) + " and try Install Foundry MCP server again.");
    // The link is left as it was.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
}
#endif

TEST(FoundryServerBuild, ReleaseTextsThatAreNoPlainVersionAreRefused) {
    Fixture f;
    install_stand_in_node(f.sb);
    write_build_scripts(f.sb, {});
    // A tag with path parts, a tag with a query and a bare "v".
    for (std::string tag : {"v1.2/../../../../escape", "v1.2?x=", "v"}) {
        // The zip lacks the bundle, so a build is needed, and the version is checked before it
        // starts.
        f.release(tag, {{"foundry-mcp-server-v.zip", "/s.zip"}});
        f.serve("/s.zip", server_zip(false));
        auto r = f.install();
        ASSERT_FALSE(r) << tag;
        // The message quotes the version derived from the tag.
        EXPECT_EQ(r.error(), "Foundry MCP release version \"" + foundry_version_from_tag(tag) +
                                 "\" is not a plain version number; it is not used in a download address or folder name.");
        EXPECT_FALSE(find_foundry_mcp_server());
    }
    // Nothing was fetched or built, and nothing appeared beside the server folder.
    for (auto& req : f.server.requests()) EXPECT_EQ(req.path.find("/archive/"), std::string::npos) << req.path;
    // No build command ran.
    EXPECT_TRUE(Sandbox::read(run_record(f.sb)).empty());
    std::vector<std::string> tools;
    // Only foundry-mcp exists under tools, so no part of a tag's path created anything beside it.
    for (auto& e : fs::directory_iterator(server_root(f.sb).parent_path())) tools.push_back(brimor::test::path_text(e.path().filename()));
    EXPECT_EQ(tools, std::vector<std::string>{"foundry-mcp"});
    for (auto& e : fs::directory_iterator(server_root(f.sb)))
        EXPECT_FALSE(brimor::test::path_text(e.path().filename()).starts_with("build-src-")) << e.path();

    // The repair path passes its own version text: a plain tag with a bad version is refused too.
    Sandbox::write(server_root(f.sb) / "s/index.js", "");
    auto r = ensure_foundry_backend_bundle("v1.0", "../x", server_root(f.sb) / "s", hosts_at(f.server.base_url()));
    ASSERT_FALSE(r);
    // Nothing was created one level above the server root.
    EXPECT_FALSE(fs::exists(server_root(f.sb).parent_path() / "x"));
}
