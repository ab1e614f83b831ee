// Every change the Node.js and uv installs make to the disk fails once in turn: the run ends with
// the system's error text, what it leaves is never a runtime that passes as usable with files
// missing or cut short, and the next run ends with a whole runtime.
#include <gtest/gtest.h>

#include <map>

#include "deps/node_install.hpp"
#include "deps_env.hpp"
#include "support/fake_app.hpp"
#include "support/faults.hpp"
#include "support/http_server.hpp"

namespace brimor {
namespace {

using namespace std::chrono_literals;
using test::DepsEnv;
using test::HttpServer;
using test::ZipBuilder;
namespace fs = std::filesystem;

constexpr const char* kNodePath = "/dist/v22.15.0/node-v22.15.0-win-x64.zip";
constexpr const char* kUvPath = "/astral-sh/uv/releases/latest/download/uv-x86_64-pc-windows-msvc.zip";

struct InstallFaults : ::testing::Test {
    DepsEnv env;
    test::FakeApp app;
    HttpServer server;
    std::map<std::string, std::string> runtime;  // the whole runtime, as the archive holds it

    void SetUp() override {
        app.endpoints_.nodejs = server.base_url();
        app.endpoints_.uv = server.base_url();
        const std::string zip = test::node_zip();
        server.route(kNodePath, HttpServer::Response{.body = zip});
        ASSERT_TRUE(extract_node_archive(zip, env.root() / "reference", kNodeArchiveName));
        runtime = test::contents_under(env.root() / "reference");
    }
    Result<InstallResult> run(bool notebooklm) { return install_runtime_dependencies(app, notebooklm, 5s); }
};

TEST_F(InstallFaults, NodeRuntimeIsWholeOrUnusableAndTheNextRunRepairs) {
    for (bool broken : {false, true}) {
        Result<InstallResult> r;
        auto reset = [&] {
            fs::remove_all(env.local_data());
            if (broken) DepsEnv::write_node(env.node_dir(), 1'000'000);  // one byte short: repaired
        };
        auto check = [&](std::size_t n) {
            if (!r) {
                EXPECT_EQ(r.error(), test::injected_fault_text()) << n;
            }
            if (test::usable_node(env.node_dir())) {
                EXPECT_EQ(test::contents_under(env.node_dir()), runtime) << n;
            }
            auto again = run(false);
            ASSERT_TRUE(again) << n << ": " << again.error();
            EXPECT_EQ(test::contents_under(env.node_dir()), runtime) << n;
        };
        test::sweep_failing_changes(broken ? "Node.js repair" : "Node.js install", reset, [&] { r = run(false); }, check);
    }
}

#ifndef _WIN32  // its uv stand-in is a shell script, which Wine would start as a native program
TEST_F(InstallFaults, PosixUvIsWholeOrAbsentAndTheNextRunRepairs) {
    const std::string uv = "#!/bin/sh\ntouch \"$UV_TOOL_BIN_DIR/notebooklm-mcp.exe\" \"$UV_TOOL_BIN_DIR/nlm.exe\"\n";
    server.route(kUvPath, HttpServer::Response{.body = ZipBuilder().add("uv-x86_64-pc-windows-msvc/uv.exe", uv).bytes()});
    Result<InstallResult> r;
    auto reset = [&] {
        fs::remove_all(env.local_data());
        DepsEnv::write_node(env.node_dir(), 1'000'001);
    };
    const auto uv_exe = env.uv_dir() / "uv.exe";
    auto check = [&](std::size_t n) {
        if (!r) {
            EXPECT_EQ(r.error(), test::injected_fault_text()) << n;
        }
        if (fs::exists(uv_exe)) {
            EXPECT_EQ(DepsEnv::read(uv_exe), uv) << n;
            EXPECT_NE(fs::status(uv_exe).permissions() & fs::perms::owner_exec, fs::perms::none) << n;
        }
        auto again = run(true);
        ASSERT_TRUE(again) << n << ": " << again.error();
        EXPECT_TRUE(again->status.uv_ready && again->status.notebooklm_ready) << n;
        EXPECT_EQ(DepsEnv::read(uv_exe), uv) << n;
    };
    test::sweep_failing_changes("uv install", reset, [&] { r = run(true); }, check);
}
#endif

}  // namespace
}  // namespace brimor
