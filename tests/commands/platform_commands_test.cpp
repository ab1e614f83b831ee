// The platform and Claude Desktop commands, through the test host and the dispatcher's table.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "lib/dispatcher.hpp"
#include "support/sandbox.hpp"

using namespace brimor;
using brimor::test::run_testhost;
using brimor::test::Sandbox;
namespace fs = std::filesystem;

// The expected platform is "windows" on every build, since this test has no _WIN32 guard; the
// configuration path is compared as exact JSON text, so its separators and escapes must match what
// the host prints.
TEST(AppCommands, PlatformAndClaudeDesktopStatus) {
    Sandbox sb;
    const std::string config = brimor::test::exact_json_path(sb.roaming() / "Claude/claude_desktop_config.json");
    auto r = run_testhost({"invoke", "detect_platform"});
    EXPECT_EQ(r.out, "\"windows\"\n");

    r = run_testhost({"invoke", "check_claude_desktop"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The sandbox holds no install signals, so installed is false; config_path and download_url
    // are reported either way.
    EXPECT_EQ(r.out, R"({"installed":false,"config_path":")" + config + R"(","download_url":"https://claude.ai/download"})" "\n");
    // An unknown argument key is accepted. The reply combines the platform with the same three
    // Claude Desktop fields, renamed with a claude_ prefix.
    r = run_testhost({"invoke", "get_system_info", R"({"ignored":1})"});
    EXPECT_EQ(r.out, R"({"platform":"windows","claude_installed":false,"claude_config_path":")" + config +
                         R"(","claude_download_url":"https://claude.ai/download"})" "\n");

    // An empty file at the per-user Programs/Claude/Claude.exe place is enough to count as
    // installed; its content is not looked at.
    Sandbox::write(sb.local() / "Programs/Claude/Claude.exe", "");
    r = run_testhost({"invoke", "check_claude_desktop"});
    EXPECT_EQ(r.out, R"({"installed":true,"config_path":")" + config + R"(","download_url":"https://claude.ai/download"})" "\n");
    // Every call writes its detection line.
    auto log = sb.log();
    // There were four invocations but three lines: detect_platform writes none, while the two
    // check_claude_desktop calls and get_system_info each write one.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3);
    EXPECT_NE(log.find("Claude Desktop not found"), std::string::npos);
}

#ifndef _WIN32  // the stand-in handler is an xdg-open on PATH; Windows' shell handler has none
// The url argument is ignored: the recorder must see only the fixed download address.
TEST(AppCommands, PosixOpenClaudeDownloadThroughXdgOpen) {
    Sandbox sb;
    Sandbox::write_recorder(sb.bin() / "xdg-open", sb.root() / "opened");
    auto r = run_testhost({"invoke", "open_claude_download", R"({"url":"https://elsewhere.example"})"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "null\n");
    // The opener is started and not waited for, so this polls its record for up to 100 × 20 ms = 2
    // s.
    for (int i = 0; i < 100 && Sandbox::read_record(sb.root() / "opened").empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Sandbox::read_record(sb.root() / "opened"),
              (std::vector<std::vector<std::string>>{{"https://claude.ai/download"}}));

    // With the recorder removed and PATH narrowed to the sandbox's bin folder, no xdg-open can be
    // found. The command then fails with exit code 1 and only the system's text for ENOENT.
    std::filesystem::remove(sb.bin() / "xdg-open");
    sb.set_env("PATH", brimor::test::path_text(sb.bin()));
    r = run_testhost({"invoke", "open_claude_download"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "No such file or directory (os error 2)\n");
}
#endif

// command_names lists the dispatcher's table. Each of the four names must be in it for the test
// host to reach that command.
TEST(AppCommands, InTheTable) {
    auto names = command_names();
    for (auto n : {"detect_platform", "get_system_info", "check_claude_desktop", "open_claude_download"})
        EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
}

// Detection comes before any process is ended: without an install, taskkill never runs, so its
// record file is never created, yet both log lines are still written.
TEST(RestartClaudeDesktop, NotInstalledRunsNoTaskkill) {
    Sandbox sb;
    Sandbox::write_recorder(sb.bin() / "taskkill.exe", sb.root() / "taskkill.rec");
    auto r = run_testhost({"invoke", "restart_claude_desktop"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "Claude Desktop is not installed.\n");
    EXPECT_FALSE(fs::exists(sb.root() / "taskkill.rec"));
    auto log = sb.log();
    EXPECT_NE(log.find("[INFO] Restarting Claude Desktop to apply MCP changes\n"), std::string::npos);
    EXPECT_NE(log.find("[INFO] Claude Desktop not found (no Claude Desktop install signals)\n"), std::string::npos);
}

// The kill and the relaunch each append a nanosecond timestamp. The relaunch's mark minus the
// kill's must be at least 2'000'000'000 ns, which is two seconds.
TEST(RestartClaudeDesktop, PausesTwoSecondsBeforeTheRelaunch) {
    Sandbox sb;
    auto stamp = [](const fs::path& file) {
        return nlohmann::json{{{"append", brimor::test::path_text(file)}, {"text", "{time_ns}\n"}}};
    };
    Sandbox::write_scripted(sb.bin() / "taskkill.exe", stamp(sb.root() / "killed"));
    Sandbox::write_scripted(sb.local() / "AnthropicClaude/claude.exe", stamp(sb.root() / "started"));
    auto r = run_testhost({"invoke", "restart_claude_desktop"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "null\n");
    // The relaunched program is not waited for: its mark may come after the reply.
    for (int i = 0; i < 100 && Sandbox::read(sb.root() / "started").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto killed = std::stoll(Sandbox::read(sb.root() / "killed"));
    auto started = std::stoll(Sandbox::read(sb.root() / "started"));
    EXPECT_GE(started - killed, 2'000'000'000LL);
}

// This runs twice. With a Packages folder, the restart also runs powershell.exe; without one,
// Claude.exe is started from Programs/Claude.
TEST(RestartClaudeDesktop, TaskkillAndPowerShellRunWindowlessOnTheProgramsOwnStandardHandles) {
    // What each stand-in writes to its standard output and error reaches the test host's own;
    // each notes whether it got a console without a window (CREATE_NO_WINDOW).
    auto tool = [](const fs::path& console, const std::string& name) {
        // Each scripted tool appends name={no_window} to the shared file, then writes one line to
        // its standard output and one to its standard error.
        return nlohmann::json{{{"append", brimor::test::path_text(console)}, {"text", name + "={no_window}\n"}},
                              {{"stdout", name + " out\n"}},
                              {{"stderr", name + " err\n"}}};
    };
    for (bool package : {false, true}) {
        Sandbox sb;
        auto console = sb.root() / "console";
        Sandbox::write_scripted(sb.bin() / "taskkill.exe", tool(console, "taskkill"));
        if (package) {
            fs::create_directories(sb.local() / "Packages/Claude_pzif3ybsm0a2");
            Sandbox::write_scripted(sb.bin() / "powershell.exe", tool(console, "powershell"));
        } else {
            Sandbox::write_scripted(sb.local() / "Programs/Claude/Claude.exe",
                                    {{{"append", brimor::test::path_text(console)}, {"text", "claude={no_window}\n"}}});
        }
        auto r = run_testhost({"invoke", "restart_claude_desktop"});
        ASSERT_EQ(r.code, 0) << r.err;
        if (package) {
            // The tools' lines come before the host's own "null", in the order the tools ran. This
            // shows both children wrote to the host's inherited handles and were finished before
            // the reply.
            EXPECT_EQ(r.out, "taskkill out\npowershell out\nnull\n");
            EXPECT_EQ(r.err, "taskkill err\npowershell err\n");
        } else {
            // Claude.exe writes nothing to the streams, so only taskkill's lines come before null.
            EXPECT_EQ(r.out, "taskkill out\nnull\n");
            EXPECT_EQ(r.err, "taskkill err\n");
            // The relaunched program is not waited for.
            for (int i = 0; i < 100 && Sandbox::read(console).find("claude=") == std::string::npos; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
#ifdef _WIN32
        // CREATE_NO_WINDOW for taskkill and PowerShell; Claude Desktop is started with flags 0.
        EXPECT_EQ(Sandbox::read(console), package ? "taskkill=1\npowershell=1\n" : "taskkill=1\nclaude=0\n");
#endif
    }
}

// A folder at Claude.exe's path still counts as installed, so taskkill runs once. Starting the
// folder then fails with the system's error alone, and nothing reaches standard output.
TEST(RestartClaudeDesktop, AFolderInPlaceOfTheProgramIsTheSystemsError) {
    Sandbox sb;
    Sandbox::write_recorder(sb.bin() / "taskkill.exe", sb.root() / "taskkill.rec");
    fs::create_directories(sb.local() / "Programs/Claude/Claude.exe");
    auto r = run_testhost({"invoke", "restart_claude_desktop"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
#ifdef _WIN32
    // Windows answers "access denied", Wine another code: the system's own text, and nothing else.
    EXPECT_TRUE(r.err.find(" (os error ") != std::string::npos && r.err.ends_with(")\n") &&
                r.err.find('\n') == r.err.size() - 1)
        << r.err;
#else
    // Executing a directory on POSIX fails with EACCES, errno 13, whose text is reported
    // unchanged.
    EXPECT_EQ(r.err, "Permission denied (os error 13)\n");  // and nothing else
#endif
    EXPECT_EQ(Sandbox::read_record(sb.root() / "taskkill.rec").size(), 1u);
}
