/*
 * Tests the program's entry points: the thread that runs the app context, the setup hook that
 * hands the app to the logger, and the platform and Claude Desktop commands run through the
 * testhost process inside a Sandbox.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include "lib/app_main.hpp"
#include "lib/dispatcher.hpp"
#include "support/fake_app.hpp"
#include "support/sandbox.hpp"

using namespace brimor;
using brimor::test::FakeApp;
using brimor::test::Sandbox;
using brimor::test::run_testhost;

TEST(Entry, ContextThreadHasAnEightMebibyteStack) {
    std::size_t stack = 0;
    bool ran = false;
    // ran is checked afterwards, so run_on_context_thread must have waited for the callback to
    // finish before returning.
    ASSERT_TRUE(run_on_context_thread([&] {
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        // pthread_getattr_np is a GNU extension that reads the attributes of the running thread,
        // including the size its stack was given.
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
        ran = true;
    }));
    EXPECT_TRUE(ran);  // waited for
    EXPECT_GE(stack, kContextThreadStack);
}

TEST(Entry, SetupHookStoresTheHandleForTheLogger) {
    Sandbox sb;
    reset_log_state_for_tests();
    init_log_file_path();
    log_info("before");
    auto app = std::make_shared<FakeApp>();
    ASSERT_TRUE(setup_app(app));
    log_info("after");
    // The start-up duties run after the handle is stored, so their lines reach the page too.
    auto lines = app->events_named("log-line");
    // before was logged while no handle was stored, so it is not among these four lines: the start
    // line, two more start-up lines, then after.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[0].second.get<std::string>().ends_with("[INFO] Zelvane Brimor started"));
    EXPECT_TRUE(lines[3].second.get<std::string>().ends_with("[INFO] after"));
    // Set once: a second hook keeps the first handle.
    auto other = std::make_shared<FakeApp>();
    ASSERT_TRUE(setup_app(other));
    log_info("again");
    EXPECT_TRUE(other->events.empty());
    // 8 is the earlier 4, plus the 3 start-up lines of the second setup_app, plus again; all of
    // them reach the first app.
    EXPECT_EQ(app->events_named("log-line").size(), 8u);
    reset_log_state_for_tests();
}

TEST(AppCommands, PlatformAndClaudeDesktopStatus) {
    Sandbox sb;
    const std::string config = (sb.roaming() / "Claude/claude_desktop_config.json").string();
    auto r = run_testhost({"invoke", "detect_platform"});
    EXPECT_EQ(r.out, "\"windows\"\n");

    r = run_testhost({"invoke", "check_claude_desktop"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, R"({"installed":false,"config_path":")" + config + R"(","download_url":"https://claude.ai/download"})" "\n");
    r = run_testhost({"invoke", "get_system_info", R"({"ignored":1})"});
    EXPECT_EQ(r.out, R"({"platform":"windows","claude_installed":false,"claude_config_path":")" + config +
                         R"(","claude_download_url":"https://claude.ai/download"})" "\n");

    // An executable at this path under the local folder is enough for check_claude_desktop to
    // report installed.
    Sandbox::write(sb.local() / "Programs/Claude/Claude.exe", "");
    r = run_testhost({"invoke", "check_claude_desktop"});
    EXPECT_EQ(r.out, R"({"installed":true,"config_path":")" + config + R"(","download_url":"https://claude.ai/download"})" "\n");
    // Every call writes its detection line.
    auto log = Sandbox::read(sb.local() / "ZelvaneBrimor/logs/brimor.log");
    // Three detection calls (two check_claude_desktop and one get_system_info) give three lines;
    // detect_platform writes none.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3);
    EXPECT_NE(log.find("Claude Desktop not found"), std::string::npos);
}

TEST(AppCommands, OpenClaudeDownload) {
    Sandbox sb;
    Sandbox::write_recorder(sb.bin() / "xdg-open", sb.root() / "opened");
    // The url argument is not used: the recorder shows that the fixed download address was opened.
    auto r = run_testhost({"invoke", "open_claude_download", R"({"url":"https://elsewhere.example"})"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "null\n");
    // Opening happens after the command returns, so the test polls up to 100 times at 20 ms, about
    // two seconds, for the record.
    for (int i = 0; i < 100 && Sandbox::read_record(sb.root() / "opened").empty(); ++i) usleep(20000);
    EXPECT_EQ(Sandbox::read_record(sb.root() / "opened"),
              (std::vector<std::vector<std::string>>{{"https://claude.ai/download"}}));

    std::filesystem::remove(sb.bin() / "xdg-open");
    // With PATH holding only the sandbox bin and no opener in it, the command exits with code 1
    // and the system's not-found text.
    sb.set_env("PATH", sb.bin().string());
    r = run_testhost({"invoke", "open_claude_download"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "No such file or directory (os error 2)\n");
}

TEST(AppCommands, InTheTable) {
    auto names = command_names();
    for (auto n : {"detect_platform", "get_system_info", "check_claude_desktop", "open_claude_download"})
        EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
}
