// Special files (a FIFO, a link to a device) in the place of a file the commands read: each
// command answers at once, with the system's text where it can fail and with its answer for an
// unreadable file where it cannot, and the special file stays as it was.
#include <gtest/gtest.h>

#include "deps/deps_env.hpp"
#include "os/fs.hpp"
#include "support/invoke.hpp"
#include "support/nonregular_files.hpp"

#ifndef _WIN32
namespace brimor {
namespace {

using test::DepsEnv;
namespace fs = std::filesystem;

struct Call {
    const char* command;
    const char* args;
    const char* answer;  // nullptr: refused with the system's text for a file that is not regular
};

TEST(SpecialFiles, CommandsAnswerAtOnceAndLeaveThemAsTheyWere) {
    struct Case {
        const char* file;
        std::vector<Call> calls;
    } cases[] = {
        {"settings",
         {{"get_selections", "{}", nullptr},
          {"save_selections", R"({"selections":{"companions":{"notion":true}}})", nullptr},
          {"save_companion_config", "{}", nullptr},
          {"remove_managed_entries", "{}", nullptr},
          {"verify_setup", "{}", nullptr}}},
        {"claude config",
         {{"save_companion_config", "{}", nullptr}, {"remove_managed_entries", "{}", nullptr}, {"verify_setup", "{}", ""}}},
        {"obsidian.json", {{"detect_obsidian_vaults", "{}", "[]"}}},
        {"log",
         {{"get_logs", "{}", nullptr}, {"get_log_tail", R"({"offset":0})", nullptr}, {"get_selections", "{}", ""}}},
    };
    for (bool fifo : {true, false}) {
        for (auto& c : cases) {
            DepsEnv env;
            env.write_node(env.node_dir(), 1'000'001);
            const std::map<std::string, fs::path> places = {
                {"settings", env.roaming_data() / "brimor-settings.json"},
                {"claude config", env.roaming() / "Claude/claude_desktop_config.json"},
                {"obsidian.json", env.roaming() / "obsidian/obsidian.json"},
                {"log", env.log_path()},
            };
            const fs::path special = places.at(c.file);
            fs::remove(special);
            if (fifo) test::make_fifo(special);
            else if (!test::link_to_device(special, env.root() / "dev/null")) GTEST_SKIP() << "no device can be made here";
            test::FifoRelease release({special});
            for (auto& call : c.calls) {
                SCOPED_TRACE(std::string(fifo ? "FIFO as " : "device as ") + c.file + ": " + call.command);
                auto r = test::invoke(call.command, json::Json::parse(call.args), std::make_shared<test::FakeApp>(), false,
                                      std::chrono::seconds(20));
                ASSERT_TRUE(r.reply) << "no answer";
                if (!call.answer) {
                    EXPECT_EQ(*r.reply ? "<answered: " + **r.reply + ">" : r.reply->error(), os::not_a_regular_file_text());
                } else {
                    ASSERT_TRUE(*r.reply) << r.reply->error();
                    if (*call.answer) EXPECT_EQ(**r.reply, call.answer);
                }
                EXPECT_TRUE(fifo ? fs::is_fifo(special) : fs::is_character_file(special));
            }
            // Nothing was backed up or written beside the configuration.
            auto claude = env.roaming() / "Claude";
            if (fs::exists(claude))
                for (auto& e : fs::directory_iterator(claude)) EXPECT_EQ(e.path(), places.at("claude config"));
        }
    }
}

}  // namespace
}  // namespace brimor
#endif
