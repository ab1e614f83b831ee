#include <gtest/gtest.h>

#include "lib/dispatcher.hpp"
#include "support/fake_app.hpp"
#include "support/sandbox.hpp"

using namespace brimor;
using brimor::test::FakeApp;
using brimor::test::Sandbox;
using brimor::test::run_testhost;

namespace {
struct Answer {
    bool handled;
    std::optional<Result<std::string>> reply;
};
Answer call(const std::string& name, json::Json args = json::Json::object(), bool raw = false) {
    Answer a{false, std::nullopt};
    CommandCall c{{name, CommandArgs{std::move(args), raw}, std::make_shared<FakeApp>()},
                  [&](Result<std::string> r) { a.reply = std::move(r); }};
    a.handled = dispatch_command(std::move(c));
    return a;
}
}  // namespace

TEST(Dispatcher, ExactNamesOnly) {
    Sandbox sb;
    for (auto name : {"GET_LOGS", "get_logs ", "get_log", "nope"}) {
        auto a = call(name);
        EXPECT_FALSE(a.handled) << name;
        EXPECT_FALSE(a.reply) << name;
    }
    EXPECT_EQ(not_found_text("Get_Logs"), "Command Get_Logs not found");
    EXPECT_TRUE(call("get_selections").handled);
}

TEST(Dispatcher, ArgumentErrors) {
    Sandbox sb;
    const std::string lead = "invalid args `offset` for command `get_log_tail`: ";
    struct Case {
        json::Json args;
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
    for (auto& c : cases) {
        auto a = call("get_log_tail", c.args, c.raw);
        ASSERT_TRUE(a.handled);
        ASSERT_TRUE(a.reply && !*a.reply) << c.args.dump();
        EXPECT_EQ(a.reply->error(), c.error);
    }
}

TEST(TestHost, InvokeRepliesAndRejects) {
    Sandbox sb;
    auto r = run_testhost({"invoke", "get_selections"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              R"({"companions":{"notebooklm":false,"foundry":false,"notion":false,"obsidian":false},"obsidian":{"vaults":[],"prefer_mcpvault":true},"foundry":{"host":"localhost","port":31415,"mode":"local","checklist_acknowledged":false},"notion":{"connected":false},"managed_server_keys":["zelvane-ai"]})"
              "\n");

    Sandbox::write(sb.roaming() / "ai.tolvenka.brimor/brimor-settings.json", "{\"companions\":{},}");
    r = run_testhost({"invoke", "get_selections"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Invalid brimor-settings.json: trailing comma at line 1 column 18\n");

    r = run_testhost({"invoke", "get_log_tail", R"({"offset":-1})"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "invalid args `offset` for command `get_log_tail`: invalid value: integer `-1`, expected u64\n");

    r = run_testhost({"invoke", "Get_Selections"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "Command Get_Selections not found\n");
}

TEST(TestHost, EventsFileGetsLogLines) {
    Sandbox sb;
    auto events = sb.root() / "events.txt";
    auto r = run_testhost({"--events", events.string(), "invoke", "get_logs"});
    EXPECT_EQ(r.code, 0) << r.err;
    auto reply = json::Json::parse(r.out);
    EXPECT_EQ(reply["path"], (sb.local() / "ZelvaneBrimor/logs/brimor.log").string());
}
