/*
 * Tests for the tool runners. run_node_script starts node with a script and arguments, puts node's
 * folder first on PATH, and sets the working folder. It returns the exit code and both outputs,
 * and a non-zero exit still counts as a result. run_bundled_npm finds npm-cli.js beside the
 * runtime's npx-cli.js and turns a non-zero exit into an error that holds both outputs.
 * run_typescript_compiler does the same for tsc. Each test writes a scripted node.exe whose record
 * file shows exactly what it received.
 */
#include <gtest/gtest.h>

#include "deps/tool_run.hpp"
#include "os/env.hpp"
#include "os/fs.hpp"
#include "deps_env.hpp"

namespace brimor {
namespace {

using test::DepsEnv;
namespace fs = std::filesystem;

// A node.exe stand-in: records its arguments ("arg=" lines), PATH and working folder ("PWD="),
// prints `out` and `err`, exits with `code`.
fs::path write_node_stand_in(const DepsEnv& env, const fs::path& dir, const std::string& out, const std::string& err,
                             int code) {
    // Each run appends "arg=" lines, then PATH, then "PWD=<cwd>", then a "--" line ending that
    // run's entry.
    auto node = dir / "node.exe";
    DepsEnv::write_scripted(node, {{{"record", test::path_text(env.root() / "node.record")}, {"prefix", "arg="},
                                    {"env", {"PATH"}}, {"cwd", "PWD"}},
                                   {{"stdout", out}},
                                   {{"stderr", err}},
                                   {{"exit", code}}});
    return node;
}

#ifdef _WIN32
constexpr const char* kPathSeparator = ";";
#else
constexpr const char* kPathSeparator = ":";
#endif

TEST(RunNodeScript, ScriptThenArgumentsWithNodeFirstOnPath) {
    DepsEnv env;
    auto dir = env.root() / "nodejs";
    auto node = write_node_stand_in(env, dir, "out", "err", 7);
    auto work = env.root() / "work";
    fs::create_directories(work);

    // "npx" is the label that appears in launch-failure text.
    auto r = run_node_script(node, dir / "cli.js", {"ci", "--silent"}, "npx", work);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->exit_code, 7);  // any exit is a value
    EXPECT_EQ(r->out, "out");
    EXPECT_EQ(r->err, "err");
    // PATH must be node's folder, the platform separator, then the test process's PATH unchanged.
    EXPECT_EQ(DepsEnv::read(env.root() / "node.record"),
              "arg=" + test::path_text(dir / "cli.js") + "\narg=ci\narg=--silent\nPATH=" + test::path_text(dir) +
                  kPathSeparator + os::env_var("PATH").value() + "\nPWD=" + test::path_text(work) + "\n--\n");
}

#ifdef _WIN32
TEST(RunNodeScript, NodeGetsAConsoleWindowLikeEveryToolRun) {
    // Creation flags 0: no CREATE_NO_WINDOW, which only the clean-up's taskkill and PowerShell get.
    DepsEnv env;
    auto node = env.root() / "nodejs/node.exe";
    DepsEnv::write_scripted(node, {{{"write", test::path_text(env.root() / "console")}, {"text", "{no_window}"}}});
    // No working folder is passed here; the launch must still succeed.
    ASSERT_TRUE(run_node_script(node, "cli.js", {}, "npx", std::nullopt));
    EXPECT_EQ(DepsEnv::read(env.root() / "console"), "0");
}
#endif

#ifndef _WIN32  // a colon cannot stand in a POSIX PATH list (and in no Windows file name)
TEST(RunNodeScript, PosixUnjoinablePathIsPassedOnUnchanged) {
    DepsEnv env;
    // The colon makes this folder impossible to join into a PATH list. The test then expects the
    // PATH that DepsEnv set up to be passed on unchanged.
    auto dir = env.root() / "odd:folder";  // cannot be written into a PATH list here
    auto node = write_node_stand_in(env, dir, "", "", 0);
    ASSERT_TRUE(run_node_script(node, "cli.js", {}, "npx", std::nullopt));
    auto rec = DepsEnv::read(env.root() / "node.record");
    EXPECT_NE(rec.find("\nPATH=" + brimor::test::path_text(env.bin()) + ":/usr/bin:/bin\n"), std::string::npos) << rec;
}
#endif

TEST(RunNodeScript, StartFailureNamesTheLabel) {
    DepsEnv env;
    // A missing node.exe is a launch failure. Its text is the label plus the OS's path-not-found
    // text.
    auto r = run_node_script(env.root() / "missing/node.exe", "x.js", {"a"}, "npx", std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Failed to launch bundled Node.js/npx: " + test::os_text::path_not_found());
}

TEST(RunBundledNpm, MessagesCarryExitCodeAndBothOutputs) {
    struct Case {
        std::string out, err;
        int code;
        std::string expected;  // after "npm ci failed in {cwd} "; empty: success
    };
    // A failure text is "(exit N).\n" followed by stdout and stderr exactly as captured. Exit 0
    // returns the result with its stdout.
    const Case cases[] = {
        {"", "", 1, "(exit 1).\n"},
        {"partial\n", "ERR! boom\n", 2, "(exit 2).\npartial\nERR! boom\n"},
        {"done", "", 0, ""},
    };
    for (const auto& c : cases) {
        DepsEnv env;
        auto dir = env.root() / "nodejs";
        auto node = write_node_stand_in(env, dir, c.out, c.err, c.code);
        DepsEnv::write(dir / "node_modules/npm/bin/npx-cli.js", "");
        DepsEnv::write(dir / "node_modules/npm/bin/npm-cli.js", "");
        // os::rel_path gives the npx path native separators, so npm-cli.js is located in the same
        // bin folder.
        NodeRuntime rt{node, dir / os::rel_path("node_modules/npm/bin/npx-cli.js")};
        auto work = env.root() / "pkg";
        fs::create_directories(work);

        auto r = run_bundled_npm(rt, {"ci", "--omit=dev"}, work);
        if (c.expected.empty()) {
            ASSERT_TRUE(r) << r.error();
            EXPECT_EQ(r->out, "done");
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), "npm ci failed in " + test::path_text(work) + " " + c.expected);
        }
        auto rec = DepsEnv::read(env.root() / "node.record");
        // npm-cli.js, not npx-cli.js, must be the first argument passed to node, followed by the
        // npm arguments.
        EXPECT_TRUE(rec.starts_with("arg=" + test::path_text(dir / "node_modules/npm/bin/npm-cli.js") + "\narg=ci\n")) << rec;
    }
}

TEST(RunBundledNpm, MissingNpmScript) {
    DepsEnv env;
    auto dir = env.root() / "nodejs";
    auto node = write_node_stand_in(env, dir, "", "", 0);
    DepsEnv::write(dir / "node_modules/npm/bin/npx-cli.js", "");
    // npx-cli.js exists but npm-cli.js does not, so the call fails before node starts. The check
    // after this confirms no record file was written.
    auto r = run_bundled_npm(NodeRuntime{node, dir / "node_modules/npm/bin/npx-cli.js"}, {"ci"}, env.root());
    EXPECT_EQ(r.error(), "Bundled npm CLI was not found.");
    // An npx path with no folder part also leaves npm-cli.js unfound.
    r = run_bundled_npm(NodeRuntime{node, "npx-cli.js"}, {"ci"}, env.root());  // no folder at all
    EXPECT_EQ(r.error(), "Bundled npm CLI was not found.");
    EXPECT_FALSE(fs::exists(env.root() / "node.record"));
}

TEST(RunTypescriptCompiler, FailureTextWithAndWithoutWorkingFolder) {
    DepsEnv env;
    auto dir = env.root() / "nodejs";
    auto node = write_node_stand_in(env, dir, "src/a.ts(1,1): error\n", "", 2);
    auto work = env.root() / "server";
    fs::create_directories(work);
    auto r = run_typescript_compiler(node, work / "node_modules/typescript/lib/tsc.js", {"-p", "tsconfig.json"}, work);
    // The failure text names the working folder when one is given and drops "in ..." without one.
    // Captured stdout follows the exit line.
    EXPECT_EQ(r.error(), "tsc in " + test::path_text(work) + " failed (exit 2).\nsrc/a.ts(1,1): error\n");
    r = run_typescript_compiler(node, "tsc.js", {"-p", "x"}, std::nullopt);
    EXPECT_EQ(r.error(), "tsc failed (exit 2).\nsrc/a.ts(1,1): error\n");

    auto ok = write_node_stand_in(env, env.root() / "ok", "noise", "", 0);
    // Exit 0 succeeds even though the tool printed output.
    EXPECT_TRUE(run_typescript_compiler(ok, "tsc.js", {"-p", "x"}, work));
}

}  // namespace
}  // namespace brimor
