// brimor-testhost's invoke mode (one command through the real dispatcher, as scripts use it) and
// its startup mode.
#include <gtest/gtest.h>

#include <algorithm>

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
    auto r = run_testhost({"--events", brimor::test::path_text(events), "invoke", "get_logs"});
    EXPECT_EQ(r.code, 0) << r.err;
    auto reply = json::Json::parse(r.out);
    EXPECT_EQ(reply["path"], brimor::test::exact_path_text(sb.log_path()));
}

// The startup mode runs the setup hook with its duties, as the program does at start.
TEST(TestHost, StartupMigratesBeforeTheStartLines) {
    Sandbox sb;
    const auto legacy = sb.roaming() / "ai.tolvenka.companion";
    Sandbox::write(legacy / "tools/notebooklm/tool.txt", "legacy");
    auto r = run_testhost({"startup"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Sandbox::read(sb.roaming_data() / "tools/notebooklm/tool.txt"), "legacy");
    EXPECT_TRUE(std::filesystem::exists(sb.roaming_data() / "brimor-settings.json"));
    EXPECT_FALSE(std::filesystem::exists(sb.roaming_data() / "runtime"));
    EXPECT_FALSE(std::filesystem::exists(sb.roaming_data() / "bin"));
    EXPECT_EQ(sb.log_messages(), (std::vector<std::string>{
                            "[INFO] Migrating legacy app data from " + brimor::test::path_text(legacy),
                            "[INFO] Legacy app data migration complete.",
                            "[INFO] Zelvane Brimor started",
                            "[INFO] App data directory: " + brimor::test::path_text(sb.roaming_data()),
                            "[INFO] Local data directory: " + brimor::test::path_text(sb.local_data()),
                        }));

    // A second start finds the settings file and does not migrate again; invoke runs no duties.
    r = run_testhost({"startup"});
    EXPECT_EQ(r.code, 0);
    r = run_testhost({"invoke", "detect_platform"});
    const std::string log = sb.log();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 8);
}

TEST(TestHost, StartupErrorAloneOnStandardError) {
    Sandbox sb;
    sb.set_known_folder(brimor::os::KnownFolder::Profile, std::nullopt);
    sb.set_known_folder(brimor::os::KnownFolder::LocalAppData, std::nullopt);
    auto r = run_testhost({"startup"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Local app data directory unavailable.\n");
    EXPECT_EQ(run_testhost({"startup", "extra"}).code, 2);
}

// Arguments reach the host as UTF-8 whatever the system's code page is (Windows: the wide command
// line), and replies leave it byte for byte ("\n", never "\r\n").
TEST(TestHost, ArgumentsAndRepliesKeepTheirBytes) {
    Sandbox sb;
    const std::string name = "Caf\xC3\xA9 \xE2\x9C\x93 \xC3\x84rger";
    auto r = run_testhost({"invoke", "save_selections",
                           R"({"selections":{"companions":{},"obsidian":{"vaults":[{"path":"/v","name":")" + name + R"("}]}}})"});
    ASSERT_EQ(r.code, 0) << r.err;
    r = run_testhost({"invoke", "get_selections"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(R"("name":")" + name + "\""), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
    EXPECT_TRUE(r.out.ends_with("}\n"));
}
