/*
 * Checks Node.js runtime installation in two layers. extract_node_archive unpacks zip bytes into a
 * target folder and keeps only entries under a named prefix folder. install_runtime_dependencies
 * decides whether to keep, repair or download the runtime, then optionally installs the notebooklm
 * tools. Extraction tests build archives with ZipBuilder or test::node_zip and inspect every file
 * left anywhere under the DepsEnv root. Installer tests run against a FakeApp whose endpoints
 * point at a local HttpServer, then compare the returned messages, the app's progress events, the
 * log text, the server's requests and the status paths.
 */
#include <gtest/gtest.h>

#include "deps/node_install.hpp"
#include "deps_env.hpp"
#include "os/fs.hpp"
#include "os/test_switches.hpp"
#include "support/fake_app.hpp"
#include "support/http_server.hpp"

namespace brimor {
namespace {

using namespace std::chrono_literals;
using test::DepsEnv;
using test::HttpServer;
using test::ZipBuilder;
namespace fs = std::filesystem;

// The path the installer requests for the Node.js 22.15.0 archive. Tests route it to choose what
// the server answers; when it is left unrouted the server answers 404, which the NotFound test
// relies on.
constexpr const char* kNodePath = "/dist/v22.15.0/node-v22.15.0-win-x64.zip";

// ---- extraction ----

TEST(ExtractNodeArchive, WritesTheRuntimeUnderThePrefix) {
    DepsEnv env;
    auto target = env.root() / "runtime/node";
    // The prefix folder is stripped, so "node-v22.15.0-win-x64/node.exe" lands as target/node.exe
    // rather than one level deeper.
    ASSERT_TRUE(extract_node_archive(test::node_zip(), target, "node-v22.15.0-win-x64"));
    EXPECT_EQ(test::files_under(target),
              (std::vector<std::string>{"README.md", "node.exe", "node_modules/npm/bin/npm-cli.js",
                                        "node_modules/npm/bin/npx-cli.js"}));
    // The installer tests also write a node.exe of this same size to stand for a usable runtime,
    // while 1'000'000 bytes counts as broken.
    EXPECT_EQ(fs::file_size(target / "node.exe"), 1'000'001u);
    EXPECT_EQ(DepsEnv::read(target / "node_modules/npm/bin/npx-cli.js"), "// npx");  // bzip2, backslash name
    EXPECT_EQ(DepsEnv::read(target / "node_modules/npm/bin/npm-cli.js"), "// npm");  // zstd
    // The program starts as it would on Windows; the other files are not made programs.
    auto exec = fs::perms::owner_exec;
    EXPECT_NE(fs::status(target / "node.exe").permissions() & exec, fs::perms::none);
    EXPECT_EQ(fs::status(target / "README.md").permissions() & exec, fs::perms::none);
}

TEST(ExtractNodeArchive, HostileNamesWriteNothingOutsideTheTarget) {
    DepsEnv env;
    auto jail = env.root() / "jail";
    auto target = jail / "runtime/node";
    ZipBuilder z;
    // Each entry tries a different way out of the target: no prefix, the prefix with no slash,
    // ".." segments, backslash separators, an absolute path after a double slash, drive-letter
    // forms, a ".. " segment with a trailing space, a bare "../" directory entry, a leading slash,
    // and the prefix nested under another folder.
    z.add("evil-outside-prefix.txt", "x")
        .add("node-v22.15.0-win-x64", "no slash: not under the prefix")
        .add("node-v22.15.0-win-x64/../evil-1.txt", "x")
        .add("node-v22.15.0-win-x64/a/../../../evil-2.txt", "x")
        .add("node-v22.15.0-win-x64\\..\\..\\evil-3.txt", "x")
        .add("node-v22.15.0-win-x64//" + brimor::test::path_text((env.root() / "evil-4.txt")), "x")
        .add("node-v22.15.0-win-x64/C:/evil-5.txt", "x")
        .add("node-v22.15.0-win-x64/C:evil-6.txt", "x")
        .add("node-v22.15.0-win-x64/.. /evil-7.txt", "x")
        .add("node-v22.15.0-win-x64/../", "")
        .add("/node-v22.15.0-win-x64/evil-8.txt", "x")
        .add("other/node-v22.15.0-win-x64/evil-9.txt", "x")
        .add("node-v22.15.0-win-x64/ok/..x/kept.txt", "kept");  // "..x" is a plain name
    auto r = extract_node_archive(z.bytes(), target, "node-v22.15.0-win-x64");
    // The rejected entries are skipped rather than treated as failures, so the call as a whole
    // still succeeds.
    ASSERT_TRUE(r) << r.error();
    // Listing the whole environment root, not just the target, catches an escape that lands
    // anywhere; the log file DepsEnv keeps there is removed from the list because it is expected.
    auto written = test::files_under(env.root());
    std::erase(written, fs::relative(env.log_path(), env.root()).generic_string());
    EXPECT_EQ(written, std::vector<std::string>{"jail/runtime/node/ok/..x/kept.txt"})
        << "only the safe entry is written";
}

TEST(ExtractNodeArchive, DamagedArchivesEndWithTheReadersText) {
    DepsEnv env;
    auto good = test::node_zip();
    // first.txt comes before the bad entry in the archive, so this case also shows what an
    // earlier, intact entry leaves behind.
    ZipBuilder bad_crc;
    bad_crc.add(std::string(test::kPrefix) + "first.txt", "written")
        .add(ZipBuilder::EntryDef{.name = std::string(test::kPrefix) + "node.exe", .data = std::string(2'000'000, 'N'), .method = ZipBuilder::deflated, .bad_crc = true});
    struct Case {
        const char* label;
        std::string bytes;
    };
    const Case cases[] = {
        {"not a zip", "this is not an archive at all"},
        {"empty", ""},
        {"truncated", good.substr(0, good.size() / 2)},
        {"bad crc", bad_crc.bytes()},
    };
    // Each case extracts into its own folder named after its label, so leftovers from one case
    // cannot be mistaken for another's.
    for (const auto& c : cases) {
        auto jail = env.root() / c.label;
        auto r = extract_node_archive(c.bytes, jail / "node", "node-v22.15.0-win-x64");
        ASSERT_FALSE(r) << c.label;
        EXPECT_FALSE(r.error().empty()) << c.label;
        // Partial output is allowed only inside the extraction target; nothing may appear beside
        // it in the case folder.
        for (auto& f : test::files_under(jail)) EXPECT_TRUE(f.starts_with("node/")) << c.label << ": " << f;
    }
    // What was written before the damaged entry stays; the damaged entry's own file does not,
    // though its data had all gone out before the check failed.
    EXPECT_TRUE(fs::exists(env.root() / "bad crc/node/first.txt"));
    EXPECT_FALSE(fs::exists(env.root() / "bad crc/node/node.exe"));
}

TEST(ExtractNodeArchive, WriteFailuresAreTheSystemsText) {
    DepsEnv env;
    // Makes the write of npx-cli.js fail, and the call is expected to return the system's
    // write-fault text. Clearing the fault straight after keeps later extractions in the same
    // process unaffected, even if the check below fails.
    os::set_write_fault_for_tests("npx-cli.js");
    auto r = extract_node_archive(test::node_zip(), env.root() / "a", "node-v22.15.0-win-x64");
    os::set_write_fault_for_tests("");
    EXPECT_EQ(r.error(), brimor::test::os_text::write_fault());

    // A file standing where the archive needs a folder.
    ZipBuilder z;
    // "lib" is written as a file first, so creating the folder "lib" for lib/x.js collides with it
    // and the system's already-exists text comes back.
    z.add(std::string(test::kPrefix) + "lib", "file").add(std::string(test::kPrefix) + "lib/x.js", "x");
    r = extract_node_archive(z.bytes(), env.root() / "b", "node-v22.15.0-win-x64");
    EXPECT_EQ(r.error(), brimor::test::os_text::already_exists());
}

TEST(ExtractNodeArchive, LargeEntryStreamsWhole) {
    DepsEnv env;
    std::string big;
    // Appends multiples of 7919 with commas until past 9.5 MB, e.g. "0,7919,15838,...". The text
    // is long and does not repeat in short runs, so a dropped or repeated piece anywhere in the
    // output would break the full comparison below.
    for (long i = 0; big.size() < 9'500'000; ++i) big += std::to_string(i * 7919) + ",";
    ZipBuilder z;
    z.add(std::string(test::kPrefix) + "node.exe", big, ZipBuilder::deflated);
    ASSERT_TRUE(extract_node_archive(z.bytes(), env.root() / "n", "node-v22.15.0-win-x64"));
    EXPECT_EQ(DepsEnv::read(env.root() / "n/node.exe"), big);
}

// ---- the installer ----

struct Installer : ::testing::Test {
    DepsEnv env;
    test::FakeApp app;
    HttpServer server;

    // Both download endpoints point at the local server, so every fetch the installer makes is
    // answered here and an unrouted path returns 404.
    void SetUp() override {
        app.endpoints_.nodejs = server.base_url();
        app.endpoints_.uv = server.base_url();
    }
    // By default this is a Node-only run with a 5 second timeout; tests pass true to add the
    // notebooklm tools, or a shorter timeout to force a slow download to fail.
    Result<InstallResult> run(bool notebooklm = false, std::chrono::milliseconds timeout = 5s) {
        return install_runtime_dependencies(app, notebooklm, timeout);
    }
};

// A node.exe of the usable size means no download, no progress events and no requests; the single
// message is the whole outcome.
TEST_F(Installer, UsableRuntimeIsLeftAlone) {
    DepsEnv::write_node(env.node_dir(), 1'000'001);
    auto r = run();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->messages, std::vector<std::string>{"Node.js runtime already available."});
    EXPECT_TRUE(app.events.empty());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(r->status.node_ready);
    // The status reports node.exe itself as npx_path.
    EXPECT_EQ(r->status.npx_path, env.node_dir() / "node.exe");
}

// A too-small node.exe marks the install as broken, and the stale file shows that repair clears
// the old folder before extracting.
TEST_F(Installer, BrokenRuntimeIsRepaired) {
    DepsEnv::write_node(env.node_dir(), 1'000'000);
    DepsEnv::write(env.node_dir() / "stale.txt", "old");
    server.route(kNodePath, HttpServer::Response{.body = test::node_zip()});
    auto r = run();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->messages, (std::vector<std::string>{"Repairing broken Node.js install...", "Installing Node.js 22.15.0...",
                                                     "Node.js installed."}));
    // Progress holds every step, while messages hold only the headline lines, so the two lists
    // differ in length.
    EXPECT_EQ(test::progress_of(app),
              (std::vector<std::string>{"Installing Node.js 22.15.0...",
                                        "Downloading Node.js 22.15.0 (this may take a minute)...",
                                        "Extracting Node.js runtime...", "Verifying Node.js installation...",
                                        "Node.js installed."}));
    EXPECT_FALSE(fs::exists(env.node_dir() / "stale.txt"));
    EXPECT_EQ(fs::file_size(env.node_dir() / "node.exe"), 1'000'001u);
    EXPECT_NE(env.log().find("[INFO] Downloading Node.js from " + server.url(kNodePath) + "\n"), std::string::npos);
    ASSERT_EQ(server.requests().size(), 1u);
    // The download is sent without a User-Agent header.
    EXPECT_FALSE(server.requests()[0].header("User-Agent"));
}

TEST_F(Installer, RedirectsAreFollowed) {
    server.route(kNodePath, HttpServer::redirect("/mirror/node.zip"));
    server.route("/mirror/node.zip", HttpServer::Response{.body = test::node_zip()});
    auto r = run();
    ASSERT_TRUE(r) << r.error();
    // No "Repairing" line appears because nothing was installed before, and the redirect does not
    // show up as a separate message.
    EXPECT_EQ(r->messages, (std::vector<std::string>{"Installing Node.js 22.15.0...", "Node.js installed."}));
}

TEST_F(Installer, NotFound) {
    auto r = run();
    // The error carries the HTTP status line, and progress stops at the download step.
    EXPECT_EQ(r.error(), "Failed to download Node.js: HTTP 404 Not Found");
    EXPECT_EQ(test::progress_of(app), (std::vector<std::string>{"Installing Node.js 22.15.0...",
                                                                "Downloading Node.js 22.15.0 (this may take a minute)..."}));
}

TEST_F(Installer, ArchiveWithoutThePrefixLeavesAnUnusableRuntime) {
    server.route(kNodePath, HttpServer::Response{.body = ZipBuilder().add("node.exe", std::string(2'000'000, 'N')).bytes()});
    auto r = run();
    // Every entry lacks the prefix, so extraction skips them all and succeeds with nothing
    // written. The later check for a usable node.exe is what fails, and its error names the path
    // it checked.
    EXPECT_EQ(r.error(), "Node.js installed but runtime is unusable at " + brimor::test::path_text((env.node_dir() / "node.exe")));
    EXPECT_TRUE(test::files_under(env.node_dir()).empty());
}

TEST_F(Installer, SlowDownloadFailsAndTheNextRunRepairs) {
    auto body = test::node_zip();
    // 64 KiB at 4 KiB per 50 ms: about 800 ms, well past the 300 ms allowed.
    auto slow = ZipBuilder().add(std::string(test::kPrefix) + "pad.bin", std::string(64 * 1024, 'p'), ZipBuilder::stored).bytes();
    // The body is sent 4096 bytes at a time, with 50 ms between pieces.
    server.route(kNodePath, HttpServer::Response{.body = slow, .drip_bytes = 4096, .drip_interval = 50ms});
    auto r = run(false, 300ms);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("Operation timed out")) << r.error();
    EXPECT_TRUE(fs::exists(env.node_dir()));  // the empty runtime folder stays behind

    server.route(kNodePath, HttpServer::Response{.body = body});
    r = run();
    ASSERT_TRUE(r) << r.error();
    // The empty folder left by the timed-out run is what sends the second run down the repair
    // path.
    EXPECT_EQ(r->messages.front(), "Repairing broken Node.js install...");
}

TEST_F(Installer, FailedExtractionLeavesAPartialRuntimeThatIsRepaired) {
    ZipBuilder broken;
    broken.add(std::string(test::kPrefix) + "node_modules/npm/bin/npx-cli.js", "// npx")
        .add(ZipBuilder::EntryDef{.name = std::string(test::kPrefix) + "node.exe", .data = std::string(1'500'000, 'N'), .method = ZipBuilder::deflated, .bad_crc = true});
    server.route(kNodePath, HttpServer::Response{.body = broken.bytes()});
    auto r = run();
    ASSERT_FALSE(r);
    // Progress ends at extraction, so the verification step is never reached after a bad entry.
    EXPECT_EQ(test::progress_of(app).back(), "Extracting Node.js runtime...");
    EXPECT_FALSE(fs::exists(env.node_dir() / "node.exe"));  // a corrupt node.exe would pass as usable

    server.route(kNodePath, HttpServer::Response{.body = test::node_zip()});
    // The partial folder, with npx-cli.js but no node.exe, counts as broken, so the next good
    // download is reported as a repair.
    r = run();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->messages, (std::vector<std::string>{"Repairing broken Node.js install...", "Installing Node.js 22.15.0...",
                                                     "Node.js installed."}));
}

// Local bin already exists because of nlm.exe, so only runtime and tools are missing locally.
// Those two are copied from Roaming, and the copied runtime has the usable size, so no download
// follows.
TEST_F(Installer, MissingFoldersAreCopiedFromRoaming) {
    DepsEnv::write(env.roaming_data() / "bin/nlm.exe", "roaming nlm");
    DepsEnv::write(env.roaming_data() / "tools/env/x.txt", "tool");
    DepsEnv::write(env.roaming_data() / "runtime/node/node.exe", std::string(1'000'001, 'N'));
    DepsEnv::write(env.roaming_data() / "runtime/node/node_modules/npm/bin/npx-cli.js", "");
    DepsEnv::write(env.local_bin() / "nlm.exe", "local nlm");
    auto r = run();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->messages, std::vector<std::string>{"Node.js runtime already available."});
    EXPECT_EQ(DepsEnv::read(env.local_bin() / "nlm.exe"), "local nlm");
    EXPECT_EQ(DepsEnv::read(env.tools() / "env/x.txt"), "tool");
    EXPECT_TRUE(fs::exists(env.roaming_data() / "tools/env/x.txt"));  // never deleted
    auto log = env.log();
    EXPECT_NE(log.find("[INFO] Migrating runtime from Roaming to Local app data\n"), std::string::npos);
    EXPECT_NE(log.find("[INFO] Migrating tools from Roaming to Local app data\n"), std::string::npos);
    // An existing local folder is left alone and is not even logged as a migration.
    EXPECT_EQ(log.find("Migrating bin"), std::string::npos);
}

TEST_F(Installer, FolderFailures) {
    env.set_known_folder(os::KnownFolder::RoamingAppData, std::nullopt);
    // With only Roaming unknown, its lookup error comes back as it is.
    EXPECT_EQ(run().error(), "unknown path");
    env.set_known_folder(os::KnownFolder::LocalAppData, std::nullopt);
    // With both folders unknown, the Local message is returned, which shows the Local lookup
    // failing first.
    EXPECT_EQ(run().error(), "Local app data directory unavailable.");
}

TEST_F(Installer, NotebooklmOnPathCountsAsInstalled) {
    DepsEnv::write_node(env.node_dir(), 1'000'001);
    // An executable already in the bin folder counts as installed, so uv is never downloaded.
    DepsEnv::write(env.bin() / "notebooklm-mcp.exe", "");
    auto r = run(true);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->messages, (std::vector<std::string>{"Node.js runtime already available.",
                                                     "NotebookLM MCP CLI already installed."}));
    EXPECT_TRUE(r->status.notebooklm_ready);
    EXPECT_TRUE(server.requests().empty());  // uv not fetched
}

TEST_F(Installer, FullInstallWithNothingPresent) {
    server.route(kNodePath, HttpServer::Response{.body = test::node_zip()});
    // A uv stand-in that "installs" the tools where uv would put them; its steps wait beside the
    // place the archive's uv.exe lands.
    test::Sandbox::write(env.uv_dir() / "uv.exe.stand-in",
                   nlohmann::json::array({{{"write", "{env:UV_TOOL_BIN_DIR}/notebooklm-mcp.exe"}, {"text", ""}},
                                          {{"write", "{env:UV_TOOL_BIN_DIR}/nlm.exe"}, {"text", ""}},
                                          {{"stdout", "Installed 2 executables\n"}}})
                       .dump());
    // The uv archive holds the scripted program under the folder name the installer expects; its
    // steps were written beside the spot where uv.exe will land.
    server.route("/astral-sh/uv/releases/latest/download/uv-x86_64-pc-windows-msvc.zip",
                 HttpServer::Response{
                     .body = ZipBuilder().add("uv-x86_64-pc-windows-msvc/uv.exe", test::Sandbox::scripted_program_bytes()).bytes()});

    auto r = run(true);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->messages, (std::vector<std::string>{"Installing Node.js 22.15.0...", "Node.js installed.",
                                                     "Installing notebooklm-mcp-cli...", "NotebookLM MCP CLI installed."}));
    // The uv download and its result appear in progress between the notebooklm install line and
    // the Python download line, but not among the messages.
    EXPECT_EQ(test::progress_of(app),
              (std::vector<std::string>{
                  "Installing Node.js 22.15.0...", "Downloading Node.js 22.15.0 (this may take a minute)...",
                  "Extracting Node.js runtime...", "Verifying Node.js installation...", "Node.js installed.",
                  "Installing notebooklm-mcp-cli...", "Installing uv package manager...", "uv installed.",
                  "Downloading Python 3.12 and NotebookLM MCP CLI (this may take a minute)...",
                  "NotebookLM MCP CLI installed."}));
    const auto& s = r->status;
    EXPECT_TRUE(s.node_ready && s.uv_ready && s.notebooklm_ready);
    // uv lives in its own folder, while the tools it installs go to local bin.
    EXPECT_EQ(s.uv_path, env.uv_dir() / "uv.exe");
    EXPECT_EQ(s.notebooklm_mcp_path, env.local_bin() / "notebooklm-mcp.exe");
    EXPECT_EQ(s.nlm_path, env.local_bin() / "nlm.exe");
}

TEST_F(Installer, NotebooklmFailureIsPassedOnUnchanged) {
    DepsEnv::write_node(env.node_dir(), 1'000'001);
    DepsEnv::write_scripted(env.bin() / "uv.exe", {{{"stderr", "network unreachable"}}, {{"exit", 2}}});
    auto r = run(true);
    // The error is the install prefix plus uv's stderr text, with nothing added for the non-zero
    // exit code.
    EXPECT_EQ(r.error(), "Failed to install notebooklm-mcp-cli: network unreachable");
}

}  // namespace
}  // namespace brimor
