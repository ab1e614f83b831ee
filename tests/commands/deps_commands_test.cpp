// The two dependency commands through the test host, in a sandbox with nothing installed.
#include <gtest/gtest.h>

#include "deps/deps_env.hpp"
#include "support/http_server.hpp"

namespace brimor {
namespace {

using test::DepsEnv;
using test::HttpServer;
namespace fs = std::filesystem;

// With nothing installed, every ready flag is false, every path null and details empty, with the
// keys in this fixed order.
TEST(GetDependencyStatus, NothingInstalled) {
    DepsEnv env;
    auto r = test::run_testhost({"invoke", "get_dependency_status"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "{\"node_ready\":false,\"npx_path\":null,\"uv_ready\":false,\"uv_path\":null,\"notebooklm_ready\":false,"
              "\"notebooklm_mcp_path\":null,\"nlm_path\":null,\"details\":[]}\n");
}

TEST(GetDependencyStatus, PathsAsFound) {
    DepsEnv env;
    // An empty uv.exe in the sandbox bin is enough for uv to be ready with that path. nlm under
    // local data reports its path, but notebooklm_ready stays false.
    DepsEnv::write(env.bin() / "uv.exe", "");
    DepsEnv::write(env.local_data() / "bin/nlm.exe", "");
    auto r = test::run_testhost({"invoke", "get_dependency_status"});
    EXPECT_EQ(r.out, "{\"node_ready\":false,\"npx_path\":null,\"uv_ready\":true,\"uv_path\":\"" +
                         brimor::test::json_path(env.bin() / "uv.exe") +
                         "\",\"notebooklm_ready\":false,\"notebooklm_mcp_path\":null,\"nlm_path\":\"" +
                         brimor::test::json_path(env.local_data() / "bin/nlm.exe") + "\",\"details\":[]}\n");
}

#ifndef _WIN32  // Windows' paths are UTF-16: a folder name cannot hold bytes that are not text
TEST(GetDependencyStatus, PosixPathThatIsNotTextIsRefused) {
    DepsEnv env;
    // The folder name ends in byte 0xff, which is not UTF-8. Putting it first on PATH, with
    // notebooklm-mcp.exe inside, makes the status command fail outright.
    auto odd = env.root() / "bad\xff";
    DepsEnv::write(odd / "notebooklm-mcp.exe", "");
    env.set_env("PATH", brimor::test::path_text(odd) + ":/usr/bin:/bin");
    auto r = test::run_testhost({"invoke", "get_dependency_status"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "path contains invalid UTF-8 characters\n");
}
#endif

TEST(InstallDependencies, ArgumentErrorsInstallAndLogNothing) {
    DepsEnv env;
    // An empty object lacks installNotebooklm, so the command exits 1 with the argument error.
    auto r = test::run_testhost({"invoke", "install_dependencies", "{}"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err,
              "invalid args `installNotebooklm` for command `install_dependencies`: command install_dependencies "
              "missing required key installNotebooklm\n");
    // A string where a boolean is expected is also refused; only the message prefix is pinned.
    r = test::run_testhost({"invoke", "install_dependencies", "{\"installNotebooklm\":\"yes\"}"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.starts_with("invalid args `installNotebooklm` for command `install_dependencies`: ")) << r.err;
    // Arguments are checked before logging or installing: no install log line and no runtime
    // folder.
    EXPECT_EQ(env.log().find("Installing bundled dependencies"), std::string::npos);
    EXPECT_FALSE(fs::exists(env.local_data() / "runtime"));
}

TEST(InstallDependencies, DownloadsNodeFromTheGivenBase) {
    DepsEnv env;
    HttpServer server;
    server.route("/dist/v22.15.0/node-v22.15.0-win-x64.zip", HttpServer::Response{.body = test::node_zip()});
    auto events = env.root() / "events.txt";
    // --events records the emitted events in a file, one per line, and --base sends the Node.js
    // download to the local server.
    auto r = test::run_testhost({"--events", brimor::test::path_text(events), "--base", "nodejs=" + server.base_url(), "invoke",
                                 "install_dependencies", "{\"installNotebooklm\":false}"});
    ASSERT_EQ(r.code, 0) << r.err;
    auto node = brimor::test::json_path(env.local_data() / "runtime/node/node.exe");
    // The reply carries the status after install and a messages list. The list holds only the
    // first and last progress texts, while the events file gets all five.
    EXPECT_EQ(r.out, "{\"status\":{\"node_ready\":true,\"npx_path\":\"" + node +
                         "\",\"uv_ready\":false,\"uv_path\":null,\"notebooklm_ready\":false,\"notebooklm_mcp_path\":null,"
                         "\"nlm_path\":null,\"details\":[]},\"messages\":[\"Installing Node.js 22.15.0...\",\"Node.js "
                         "installed.\"]}\n");
    std::string progress;
    std::istringstream lines(DepsEnv::read(events));
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("install-progress ")) progress += line.substr(17) + "\n";
    EXPECT_EQ(progress,
              "\"Installing Node.js 22.15.0...\"\n\"Downloading Node.js 22.15.0 (this may take a minute)...\"\n"
              "\"Extracting Node.js runtime...\"\n\"Verifying Node.js installation...\"\n\"Node.js installed.\"\n");
    EXPECT_NE(env.log().find("[INFO] Installing bundled dependencies\n"), std::string::npos);
}

TEST(InstallDependencies, InstallerErrorIsTheAnswer) {
    DepsEnv env;
    HttpServer server;
    // The status shows its standard phrase, whatever phrase the server chose.
    server.route("/dist/v22.15.0/node-v22.15.0-win-x64.zip", HttpServer::Response{.status = 404, .reason = "File not found"});
    auto r = test::run_testhost({"--base", "nodejs=" + server.base_url(), "invoke", "install_dependencies",
                                 "{\"installNotebooklm\":true}"});
    // NotebookLM was requested, yet the answer is the Node.js download error and the exit code is
    // 1.
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "Failed to download Node.js: HTTP 404 Not Found\n");
}

}  // namespace
}  // namespace brimor
