// Dependency installs killed with SIGKILL at random moments: what a kill leaves never passes for a
// usable runtime with files missing or cut short, and the next install ends with whole runtimes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>

#include "deps/node_install.hpp"
#include "deps_env.hpp"
#include "support/fake_app.hpp"
#include "support/http_server.hpp"
#include "support/kill_harness.hpp"

namespace brimor {
namespace {

using test::DepsEnv;
using test::HttpServer;
using test::ZipBuilder;
namespace fs = std::filesystem;

bool holds_partial_file(const fs::path& dir) {
    if (!fs::exists(dir)) return false;
    for (auto& e : fs::recursive_directory_iterator(dir))
        if (e.path().filename().string().ends_with(".brimor-partial")) return true;
    return false;
}

// A runtime archive with a few hundred files, so that most of an install is spent extracting.
std::string large_node_zip() {
    ZipBuilder z;
    z.dir(test::kPrefix).add(std::string(test::kPrefix) + "node.exe", std::string(1'200'000, 'N'), ZipBuilder::deflated);
    for (int i = 0; i < 300; ++i) {
        std::string body;
        for (int k = 0; k < 200; ++k) body += std::to_string(i * 7919 + k) + ";";
        z.add(std::string(test::kPrefix) + "node_modules/npm/lib/m" + std::to_string(i) + ".js", body, ZipBuilder::deflated);
        if (i == 150) z.add(std::string(test::kPrefix) + "node_modules/npm/bin/npx-cli.js", "// npx", ZipBuilder::deflated);
    }
    return z.bytes();
}

}  // namespace

TEST(InstallKill, InterruptedInstallsAreRepairedByTheNextOne) {
    test::MemoryTmp memory_tmp;
    DepsEnv env;
    test::FakeApp app;
    HttpServer server;
    app.endpoints_.nodejs = server.base_url();
    app.endpoints_.uv = server.base_url();
    const std::string zip = large_node_zip();
    server.route("/dist/v22.15.0/node-v22.15.0-win-x64.zip", HttpServer::Response{.body = zip});
    const std::string uv = "#!/bin/sh\ntouch \"$UV_TOOL_BIN_DIR/notebooklm-mcp.exe\" \"$UV_TOOL_BIN_DIR/nlm.exe\"\n";
    server.route("/astral-sh/uv/releases/latest/download/uv-x86_64-pc-windows-msvc.zip",
                 HttpServer::Response{.body = ZipBuilder().add("uv-x86_64-pc-windows-msvc/uv.exe", uv).bytes()});
    ASSERT_TRUE(extract_node_archive(zip, env.root() / "reference", kNodeArchiveName));
    const auto runtime = test::contents_under(env.root() / "reference");
    const auto uv_exe = env.uv_dir() / "uv.exe";
    auto install = [&] { return install_runtime_dependencies(app, true, std::chrono::seconds(30)); };

    // How long one whole install takes here, as loaded now.
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(install());
    auto one = std::chrono::steady_clock::now() - t0;
    fs::remove_all(env.local_data());

    test::KillPlan plan;
    plan.argv = {INSTALL_KILL_HELPER, std::to_string(::getpid()), server.base_url()};
    plan.kills = 40;
    plan.limit = std::chrono::seconds(15);
    plan.window = std::chrono::duration_cast<std::chrono::microseconds>(one * 12 / 10);
    plan = test::with_kill_options(plan);
    int mid_write = 0, torn = 0, lost = 0;
    auto stats = test::run_kills(plan, [&](int kill) {
        // What the kill left: an install part-way (a file not yet moved into place, or a runtime
        // folder that is not usable yet) is a kill during a write.
        const bool partial = holds_partial_file(env.local_data()) || (fs::exists(env.node_dir()) && !test::usable_node(env.node_dir())) ||
                             (fs::exists(env.uv_dir()) && !fs::exists(uv_exe));
        mid_write += partial;
        if (test::usable_node(env.node_dir()) && test::contents_under(env.node_dir()) != runtime) ++torn;
        if (fs::exists(uv_exe) && DepsEnv::read(uv_exe) != uv) ++torn;
        EXPECT_EQ(torn, 0) << "kill " << kill << ": a runtime that counts as installed is not whole";

        auto next = install();
        EXPECT_TRUE(next) << "kill " << kill << ": " << next.error();
        const bool whole = next && test::contents_under(env.node_dir()) == runtime && DepsEnv::read(uv_exe) == uv &&
                           next->status.node_ready && next->status.notebooklm_ready;
        lost += !whole;
        EXPECT_TRUE(whole) << "kill " << kill << ": the next install did not end with whole runtimes";

        // The next helper starts from nothing, or from a broken runtime it has to repair.
        if (kill % 2) {
            fs::remove_all(env.local_data());
        } else {
            fs::resize_file(env.node_dir() / "node.exe", 1'000'000);
            fs::remove(uv_exe);
            fs::remove_all(env.local_bin());
        }
        return !::testing::Test::HasFailure();
    });
    std::printf("kill test: dependency install: %d kills in %lld ms (one install %lld ms), %d during a write, %d torn, %d lost\n",
                stats.kills, static_cast<long long>(stats.took.count()),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(one).count()), mid_write, torn, lost);
    EXPECT_GE(stats.kills, plan.minimum);
    EXPECT_GT(mid_write, 0);
}

}  // namespace brimor
