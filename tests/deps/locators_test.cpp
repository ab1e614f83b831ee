/*
 * Checks where the runtime tools are looked for: the local data folder's places, Node.js detection
 * with its size rule and npx script, local copies before PATH, how PATH is scanned, the status
 * summary built from these locators, and progress reporting. Each test builds a fresh DepsEnv
 * sandbox and writes the files or environment variables it needs before calling a locator, so each
 * result depends only on what that test set up.
 */
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "deps/dependency_status.hpp"
#include "deps/local_data.hpp"
#include "deps/locators.hpp"
#include "deps/progress.hpp"
#include "deps_env.hpp"
#include "os/fs.hpp"
#include "support/fake_app.hpp"

namespace brimor {
namespace {

using test::DepsEnv;
namespace fs = std::filesystem;

// The native separator as a one-character string, used to build expected path text exactly as
// joined.
const std::string kSep(1, os::kNativePathSeparator);
#ifdef _WIN32
constexpr const char* kListSep = ";";  // between the folders of PATH
#else
constexpr const char* kListSep = ":";
#endif

TEST(LocalData, PlacesUnderLocalAppData) {
    DepsEnv env;
    EXPECT_EQ(local_app_data_dir().value(), env.local_data());
    // "runtime", then "node": two joins, so the system's separator between all three.
    const std::string local = brimor::test::exact_path_text(env.local_data());
    EXPECT_EQ(brimor::test::exact_path_text(node_runtime_dir().value()), local + kSep + "runtime" + kSep + "node");
    EXPECT_EQ(brimor::test::exact_path_text(uv_runtime_dir().value()), local + kSep + "runtime" + kSep + "uv");
}

// A node.exe of exactly 1,000,000 bytes is rejected and one of 1,000,001 bytes is accepted;
// find_node_runtime and is_usable_node_binary agree on both.
TEST(NodeRuntime, LocalSizeRuleIsStrictlyGreaterThanOneMillion) {
    struct Case {
        std::size_t size;
        bool found;
    };
    for (auto c : {Case{1'000'000, false}, Case{1'000'001, true}}) {
        DepsEnv env;
        DepsEnv::write_node(env.node_dir(), c.size);
        auto rt = find_node_runtime();
        ASSERT_EQ(rt.has_value(), c.found) << c.size;
        EXPECT_EQ(is_usable_node_binary(env.node_dir() / "node.exe"), c.found);
        if (rt) {
            // Both as joined: npx's part is appended as written, its "/" kept (and so written into
            // Claude Desktop's configuration).
            const std::string dir = brimor::test::exact_path_text(node_runtime_dir().value());
            EXPECT_EQ(brimor::test::exact_path_text(rt->node_path), dir + kSep + "node.exe");
            EXPECT_EQ(brimor::test::exact_path_text(rt->npx_cli_path), dir + kSep + "node_modules/npm/bin/npx-cli.js");
        }
    }
    // A missing file counts as not usable rather than as an error.
    EXPECT_FALSE(is_usable_node_binary("/nonexistent/node.exe"));
}

// The local copy lacks npx, so the search falls through to PATH. There node_path keeps the link's
// text as written, while npx_cli_path is resolved through the link.
TEST(NodeRuntime, PathRuntimeKeepsNodePathAsWrittenAndCanonicalNpx) {
    DepsEnv env;
    // A usable local node.exe without npx does not count.
    DepsEnv::write_node(env.node_dir(), 2'000'000, false);
    auto real = env.root() / "real-nodejs";
    DepsEnv::write_node(real, 10);  // no size test on PATH
    auto linked = env.root() / "linked-nodejs";
    brimor::test::make_dir_link(real, linked);
    env.set_env("PATH", brimor::test::path_text(linked) + kListSep + brimor::test::path_text(env.bin()));

    auto rt = find_node_runtime();
    ASSERT_TRUE(rt);
    EXPECT_EQ(brimor::test::path_text(rt->node_path), brimor::test::path_text(linked) + kSep + "node.exe");
#ifdef _WIN32
    // The file system's final path, behind the extended-length prefix, with the link resolved.
    std::wstring real_text(32768, L'\0');
    // GetLongPathNameW writes the long form into the buffer and returns its length, which trims
    // the buffer.
    real_text.resize(::GetLongPathNameW(fs::absolute(real).c_str(), real_text.data(), 32768));
    const std::string real_final = "\\\\?\\" + brimor::test::path_text(real_text);
#else
    const std::string real_final = brimor::test::path_text(fs::canonical(real));
#endif
    // The final path is the file system's own, in the system's separators throughout.
    EXPECT_EQ(brimor::test::exact_path_text(rt->npx_cli_path),
              real_final + kSep + "node_modules" + kSep + "npm" + kSep + "bin" + kSep + "npx-cli.js");
}

// The first PATH folder holding node.exe decides. Its copy lacks npx, so the result is empty even
// though a later folder has a full runtime.
TEST(NodeRuntime, OnlyTheFirstNodeOnPathIsConsidered) {
    DepsEnv env;
    auto bare = env.root() / "a";
    auto full = env.root() / "b";
    DepsEnv::write(bare / "node.exe", "x");
    DepsEnv::write_node(full, 2'000'000);
    env.set_env("PATH", brimor::test::path_text(bare) + kListSep + brimor::test::path_text(full));
    EXPECT_FALSE(find_node_runtime());
}

// With the known folders gone, the locators rooted in local data report this text. Node and uv are
// not found even though PATH holds both, while find_nlm_exe still falls back to PATH.
TEST(Locators, LocalAppDataUnresolvable) {
    DepsEnv env;
    DepsEnv::write_node(env.bin(), 2'000'000);
    DepsEnv::write(env.bin() / "uv.exe", "uv");
    DepsEnv::write(env.bin() / "nlm.exe", "nlm");
    env.drop_known_folders();

    EXPECT_EQ(local_app_data_dir().error(), "Local app data directory unavailable.");
    EXPECT_EQ(node_runtime_dir().error(), "Local app data directory unavailable.");
    EXPECT_FALSE(find_node_runtime());
    EXPECT_EQ(find_uv_exe().error(), "Local app data directory unavailable.");
    EXPECT_EQ(find_nlm_exe(), env.bin() / "nlm.exe");
    EXPECT_FALSE(find_notebooklm_mcp_exe());
}

// Each tool is found on PATH until a copy appears in its local place; from then on the local copy
// wins.
TEST(Locators, LocalCopiesComeBeforePath) {
    DepsEnv env;
    for (auto name : {"uv.exe", "nlm.exe", "notebooklm-mcp.exe"}) DepsEnv::write(env.bin() / name, "on path");
    EXPECT_EQ(find_uv_exe().value(), env.bin() / "uv.exe");
    EXPECT_EQ(find_nlm_exe(), env.bin() / "nlm.exe");
    EXPECT_EQ(find_notebooklm_mcp_exe(), env.bin() / "notebooklm-mcp.exe");

    DepsEnv::write(env.uv_dir() / "uv.exe", "local");
    DepsEnv::write(env.local_bin() / "nlm.exe", "local");
    DepsEnv::write(env.local_bin() / "notebooklm-mcp.exe", "local");
    EXPECT_EQ(find_uv_exe().value(), env.uv_dir() / "uv.exe");
    EXPECT_EQ(find_nlm_exe(), env.local_bin() / "nlm.exe");
    EXPECT_EQ(find_notebooklm_mcp_exe(), env.local_bin() / "notebooklm-mcp.exe");
}

// With uv.exe absent both locally and on PATH, the result is this error text.
TEST(Locators, UvMissingEverywhere) {
    DepsEnv env;
    EXPECT_EQ(find_uv_exe().error(), "uv is not installed.");
}

TEST(FindOnPath, FirstFolderHoldingTheNameWins) {
    DepsEnv env;
    auto a = env.root() / "a", b = env.root() / "b";
    fs::create_directories(a);
    fs::create_directories(b / "tool.exe");  // a folder of that name counts too
    DepsEnv::write(env.root() / "c/tool.exe", "file");
#ifdef _WIN32
    const std::string sep = ";";
#else
    const std::string sep = ":";
#endif
    env.set_env("PATH", brimor::test::path_text(a) + sep + sep + brimor::test::path_text(b) + sep +
                            brimor::test::path_text(env.root() / "c"));
    EXPECT_EQ(find_on_path("tool.exe"), b / "tool.exe");

    env.set_env("PATH", std::nullopt);
    EXPECT_FALSE(find_on_path("tool.exe"));
}

// A tool.exe in the current folder must not be reached through an empty PATH entry. current_path
// is restored before the assertion runs.
TEST(FindOnPath, EmptyEntryIsNotTheCurrentFolder) {
    DepsEnv env;
    DepsEnv::write(env.root() / "tool.exe", "in the working folder");
    auto old = fs::current_path();
    fs::current_path(env.root());
    env.set_env("PATH", ":" + brimor::test::path_text(env.bin()));
    auto found = find_on_path("tool.exe");
    fs::current_path(old);
    EXPECT_FALSE(found);
}

// With nothing installed, every ready flag is false, every path is empty and details is empty.
TEST(DependencyStatus, NothingInstalled) {
    DepsEnv env;
    auto s = collect_dependency_status();
    EXPECT_FALSE(s.node_ready || s.uv_ready || s.notebooklm_ready);
    EXPECT_FALSE(s.npx_path || s.uv_path || s.notebooklm_mcp_path || s.nlm_path);
    EXPECT_TRUE(s.details.empty());
}

// npx_path holds node.exe's path, not npx's script. uv is found on PATH. nlm alone leaves
// notebooklm_ready false and notebooklm_mcp_path empty, while nlm_path is still filled.
TEST(DependencyStatus, FieldsFromTheLocators) {
    DepsEnv env;
    DepsEnv::write_node(env.node_dir(), 1'500'000);
    DepsEnv::write(env.bin() / "uv.exe", "uv");
    DepsEnv::write(env.local_bin() / "nlm.exe", "nlm");  // nlm alone makes nothing ready
    auto s = collect_dependency_status();
    EXPECT_TRUE(s.node_ready);
    EXPECT_EQ(s.npx_path, env.node_dir() / "node.exe");
    EXPECT_TRUE(s.uv_ready);
    EXPECT_EQ(s.uv_path, env.bin() / "uv.exe");
    EXPECT_FALSE(s.notebooklm_ready);
    EXPECT_FALSE(s.notebooklm_mcp_path);
    EXPECT_EQ(s.nlm_path, env.local_bin() / "nlm.exe");
}

// emit_install_progress sends one "install-progress" event with the message as a JSON string and
// writes the same text to the log at INFO level.
TEST(Progress, LogsAndEmits) {
    DepsEnv env;
    test::FakeApp app;
    emit_install_progress(app, "Extracting Node.js runtime...");
    ASSERT_EQ(app.events.size(), 1u);
    EXPECT_EQ(app.events[0].first, "install-progress");
    EXPECT_EQ(app.events[0].second, nlohmann::json("Extracting Node.js runtime..."));
    EXPECT_NE(env.log().find("[INFO] Extracting Node.js runtime...\n"), std::string::npos) << env.log();
}

}  // namespace
}  // namespace brimor
