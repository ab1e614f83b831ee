// brimor-testhost's invoke mode: one command through the real dispatcher, as scripts use it.
#include <gtest/gtest.h>

#include "json/json.hpp"
#include "support/sandbox.hpp"

using namespace brimor;
using brimor::test::run_testhost;
using brimor::test::Sandbox;

TEST(TestHost, InvokeRepliesAndRejects) {
    Sandbox sb;
    auto r = run_testhost({"invoke", "get_selections"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              R"({"companions":{"notebooklm":false,"foundry":false,"notion":false,"obsidian":false},"obsidian":{"vaults":[],"prefer_mcpvault":true},"foundry":{"host":"localhost","port":31415,"mode":"local","checklist_acknowledged":false},"notion":{"connected":false},"managed_server_keys":["zelvane-ai"]})"
              "\n");

    Sandbox::write(sb.roaming_data() / "brimor-settings.json", "{\"companions\":{},}");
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
    EXPECT_EQ(reply["path"], sb.log_path().string());
}
