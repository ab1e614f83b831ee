/*
 * Drives the command dispatcher through the invoke helper inside a sandbox and checks each answer
 * it gives. Unknown names come back unhandled with a not-found error. The command table is checked
 * twice: against a fixed ordered list, and against the names the page's command file calls. Bad
 * get_log_tail arguments must give fixed error texts. Task commands answer later from the worker
 * pool. On Linux, a long log reply must sit in memory advised for huge pages.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include "lib/dispatcher.hpp"
#include "support/invoke.hpp"
#include "support/mappings.hpp"
#include "support/sandbox.hpp"

using namespace brimor;
using brimor::test::Sandbox;

using brimor::test::invoke;

// The names differ from real commands only by case, a trailing space or a missing letter, or are
// unknown. Lookup is exact, so each one must come back unhandled with an error reply.
TEST(Dispatcher, ExactNamesOnly) {
    Sandbox sb;
    for (auto name : {"GET_LOGS", "get_logs ", "get_log", "nope"}) {
        auto a = invoke(name);
        EXPECT_FALSE(a.handled) << name;
        // An unknown name is still answered: the reply exists and holds an error rather than being
        // absent.
        ASSERT_TRUE(a.reply && !*a.reply) << name;
        EXPECT_EQ(a.reply->error(), not_found_text(name));
    }
    // The not-found text keeps the name exactly as it was given, mixed case included.
    EXPECT_EQ(not_found_text("Get_Logs"), "Command Get_Logs not found");
    EXPECT_TRUE(invoke("get_selections").handled);
}

#ifdef __linux__
TEST(Dispatcher, ALongReplyFillsABufferAdvisedForHugePages) {
    // The log's reply text is one large buffer filled once; its first touch is most of its cost.
    if (!test::kernel_has_huge_pages()) GTEST_SKIP() << "kernel without huge pages";
    Sandbox sb;
    sb.start_log();
    std::string log;
    while (log.size() < (64u << 20)) log += "[2026-12-16 05:35:05.123] INFO \"a\" line of the log \xC3\xA9\n";
    Sandbox::write(sb.log_path(), log);
    auto r = invoke("get_logs");
    ASSERT_TRUE(r.reply && *r.reply);
    const std::string& text = **r.reply;
    ASSERT_GT(text.size(), log.size());
    // An address in the middle of the reply lies well inside its buffer. The "hg" flag in that
    // mapping's VmFlags shows it was advised for huge pages.
    const std::string flags = test::vm_flags_of(text.data() + text.size() / 2);
    EXPECT_NE(flags.find(" hg"), std::string::npos) << flags;
}
#endif

TEST(Dispatcher, EveryCommandOfTheChannelIsInTheTable) {
    const std::vector<std::string> all = {
        "get_logs", "get_log_tail", "verify_setup", "get_selections", "save_selections", "detect_platform",
        "get_system_info", "check_claude_desktop", "restart_claude_desktop", "open_claude_download", "open_logs_folder",
        "open_external_url", "install_dependencies", "get_dependency_status", "repair_installation",
        "save_companion_config", "save_zelvane_config", "remove_managed_entries", "run_zelvane_oauth",
        "check_zelvane_oauth", "disconnect_zelvane_oauth", "run_notion_oauth", "check_notion_oauth",
        "disconnect_notion_oauth", "run_notebooklm_login", "check_notebooklm_auth", "disconnect_notebooklm_auth",
        "detect_obsidian_vaults", "install_foundry_mcp", "install_foundry_module", "check_foundry_installed",
        "check_foundry_module_installed", "check_foundry_data_detected"};
    // Compared as vectors, so the table's order is checked as well as its contents.
    EXPECT_EQ(command_names(), all);
}

// The page's command layer names every command it calls as a string literal, the first argument
// of its call. Both lists name the same commands, but for get_system_info, which the page has no
// use for.
TEST(Dispatcher, ThePageCallsTheCommandsOfTheTable) {
    std::ifstream f(BRIMOR_PAGE_COMMANDS_FILE);
    ASSERT_TRUE(f) << BRIMOR_PAGE_COMMANDS_FILE;
    const std::string text{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    // Matches an opening parenthesis, optional white space and any of three quote kinds, then a
    // lower-case name with at least one underscore. For example, invoke('get_logs', x) yields
    // get_logs, while ('nope') yields nothing.
    static const std::regex kCalled(R"(\(\s*['"`]([a-z][a-z0-9]*(?:_[a-z0-9]+)+)['"`])");
    std::set<std::string> page;
    // A set, so a command called from several places counts once.
    for (std::sregex_iterator it(text.begin(), text.end(), kCalled), end; it != end; ++it) page.insert((*it)[1]);
    std::set<std::string> table;
    for (auto& name : command_names())
        if (name != "get_system_info") table.insert(name);
    EXPECT_EQ(page, table);
}

TEST(Dispatcher, ArgumentErrors) {
    Sandbox sb;
    const std::string lead = "invalid args `offset` for command `get_log_tail`: ";
    struct Case {
        json::Json args;
        // When true, the call is sent as a bytes payload instead of JSON arguments. That gives its
        // own error even when the object is empty.
        bool raw;
        std::string error;
    } cases[] = {
        {json::Json::object(), false, lead + "command get_log_tail missing required key offset"},
        {json::Json::array(), false, lead + "command get_log_tail missing required key offset"},
        {json::Json::object(), true, lead + "command get_log_tail expected a value for key offset but the IPC call used a bytes payload"},
        {{{"offset", -1}}, false, lead + "invalid value: integer `-1`, expected u64"},
        {{{"offset", 1.0}}, false, lead + "invalid type: floating point `1.0`, expected u64"},
        {{{"offset", nullptr}}, false, lead + "invalid type: null, expected u64"},
        {{{"offset", "3"}}, false, lead + "invalid type: string \"3\", expected u64"},
    };
    // An empty object and an array give the same missing-key text. A negative number, a float,
    // null and a string each give their own type or value text after the shared prefix.
    for (auto& c : cases) {
        auto a = invoke("get_log_tail", c.args, std::make_shared<test::FakeApp>(), c.raw);
        ASSERT_TRUE(a.handled);
        ASSERT_TRUE(a.reply && !*a.reply) << c.args.dump();
        EXPECT_EQ(a.reply->error(), c.error);
    }
}

TEST(Dispatcher, TasksAnswerFromTheWorkerPool) {
    Sandbox sb;
    // An argument error is a task's answer too: it comes from the task, after dispatch returned.
    auto a = invoke("install_dependencies", {{"installNotebooklm", "yes"}});
    ASSERT_TRUE(a.handled);
    ASSERT_TRUE(a.reply && !*a.reply);
    EXPECT_TRUE(a.reply->error().starts_with("invalid args `installNotebooklm` for command `install_dependencies`: "))
        << a.reply->error();
    // The argument check fails before any install step, so no runtime folder appears under local
    // data.
    EXPECT_FALSE(std::filesystem::exists(sb.local_data() / "runtime"));
}
