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

#ifndef _WIN32  // Windows links its libraries and has MD5 from the system
// With libcrypto unloadable (an empty file under its runtime name first on the library path)
// and a sign-in folder present, the commands that need the MD5 digest answer with its error, the
// verification fails the sign-in checks with it, and the program still starts, with one warning
// for the skipped clean-up of stale sign-ins.
TEST(TestHost, AnUnloadableDigestLibraryIsAnErrorOfWhatNeedsIt) {
    Sandbox sb;
    Sandbox::write(sb.root() / "libs" / BRIMOR_CRYPTO_SONAME, "");
    sb.set_env("LD_LIBRARY_PATH", brimor::test::path_text(sb.root() / "libs"));
    Sandbox::write(sb.home() / ".mcp-auth/mcp-remote-0.1.29/0123_tokens.json", R"({"access_token":"x"})");
    Sandbox::write(sb.roaming_data() / "brimor-settings.json", R"({"companions":{"notion":true}})");
    // A Node.js runtime for the sign-in, which must not start without the digest that judges it.
    Sandbox::write_stand_in_node(sb.bin() / "node.exe", sb.root() / "node.rec");
    Sandbox::write_steps(sb.bin() / "node_modules/npm/bin/npx-cli.js", nlohmann::json::array({{{"exit", 0}}}));
    const std::string unavailable = "MD5 digest is unavailable: The library " BRIMOR_CRYPTO_SONAME " could not be loaded: ";

    for (const char* command : {"check_zelvane_oauth", "check_notion_oauth", "disconnect_zelvane_oauth",
                                "disconnect_notion_oauth", "run_zelvane_oauth"}) {
        auto r = run_testhost({"invoke", command});
        EXPECT_EQ(r.code, 1) << command;
        EXPECT_EQ(r.out, "") << command;
        EXPECT_TRUE(r.err.starts_with(unavailable)) << command << ": " << r.err;
    }
    EXPECT_TRUE(std::filesystem::exists(sb.home() / ".mcp-auth/mcp-remote-0.1.29/0123_tokens.json"));
    EXPECT_FALSE(std::filesystem::exists(sb.root() / "node.rec"));

    auto r = run_testhost({"invoke", "verify_setup"});
    ASSERT_EQ(r.code, 0) << r.err;
    auto report = json::Json::parse(r.out);
    for (const char* id : {"zelvane-auth", "notion-auth"}) {
        auto check = std::find_if(report["checks"].begin(), report["checks"].end(),
                                  [&](const json::Json& c) { return c["id"] == id; });
        ASSERT_NE(check, report["checks"].end()) << id;
        EXPECT_EQ((*check)["passed"], false) << id;
        EXPECT_TRUE((*check)["detail"].get<std::string>().starts_with(unavailable)) << id << ": " << check->dump();
    }

    std::filesystem::remove(sb.log_path());
    r = run_testhost({"startup"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    auto m = sb.log_messages();
    ASSERT_EQ(m.size(), 4u) << sb.log();
    EXPECT_EQ(m[0], "[INFO] Zelvane Brimor started");
    EXPECT_TRUE(m[3].starts_with("[WARN] Stale sign-in clean-up skipped: " + unavailable)) << m[3];
}
#endif
