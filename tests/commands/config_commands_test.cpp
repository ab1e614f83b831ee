// The commands that write Claude Desktop's configuration: the order of their steps, what they
// leave on disk when a step fails, and the removal of the managed entries.
#include <gtest/gtest.h>

#include "deps/deps_env.hpp"
#include "json/json.hpp"
#include "os/fs.hpp"
#include "support/http_server.hpp"
#include "support/invoke.hpp"

namespace brimor {
namespace {

using test::DepsEnv;
using test::FakeApp;
using test::HttpServer;
using test::invoke;
namespace fs = std::filesystem;

// Env adds to the dependency sandbox the two files the configuration commands touch, and a lister
// for the backups those commands leave beside the Claude Desktop config.
class Env : public DepsEnv {
public:
    fs::path config() const { return roaming() / "Claude/claude_desktop_config.json"; }
    fs::path settings() const { return roaming_data() / "brimor-settings.json"; }
    // Putting Node.js in node_dir lets the commands skip the Node.js download. Without this,
    // FailuresLeaveTheEarlierStepsInPlace shows the download being tried.
    void with_runtime() const { write_node(node_dir(), 1'000'001); }
    // The backups beside the configuration.
    std::vector<fs::path> backups() const {
        std::vector<fs::path> out;
        // A missing Claude folder means no backups, rather than an exception from
        // directory_iterator.
        if (!fs::exists(config().parent_path())) return out;
        for (auto& e : fs::directory_iterator(config().parent_path()))
            if (brimor::test::path_text(e.path().filename()).starts_with("claude_desktop_config.json.backup."))
                out.push_back(fs::path(config()).replace_filename(e.path().filename()));  // named as the program names it
        return out;
    }
};

// ok returns the reply's value and records a failure when the command was unhandled or answered an
// error. The placeholder texts let the test carry on to its comparisons.
std::string ok(const test::Invoked& r) {
    EXPECT_TRUE(r.handled);
    if (!r.reply) return "<no answer>";
    EXPECT_TRUE(*r.reply) << r.reply->error();
    return r.reply->value_or("<error>");
}
// err is the mirror of ok: it expects a handled error reply and returns "<no error>" otherwise.
std::string err(const test::Invoked& r) {
    EXPECT_TRUE(r.handled && r.reply && !*r.reply);
    return r.reply && !*r.reply ? r.reply->error() : "<no error>";
}

json::Json servers_of(const fs::path& config) { return json::Json::parse(DepsEnv::read(config))["mcpServers"]; }

TEST(SaveCompanionConfig, SavesTheRecomputedKeysThenWritesEveryEntry) {
    Env env;
    env.with_runtime();
    // managed_server_keys starts stale. With only notion enabled, the command recomputes it to
    // zelvane-ai then notion and drops foundry-mcp.
    Env::write(env.settings(), R"({"companions":{"notion":true},"managed_server_keys":["zelvane-ai","foundry-mcp"]})");
    auto r = invoke("save_companion_config");
    // No config existed, so nothing was backed up: backup_path is null and created is true.
    EXPECT_EQ(ok(r), R"({"config_path":")" + brimor::test::exact_json_path(env.config()) + R"(","backup_path":null,"created":true})");
    auto servers = servers_of(env.config());
    EXPECT_EQ(servers.size(), 2u);
    EXPECT_TRUE(servers.contains("zelvane-ai") && servers.contains("notion"));
    EXPECT_EQ(json::Json::parse(Env::read(env.settings()))["managed_server_keys"], json::Json::array({"zelvane-ai", "notion"}));
    // The saving message is the first log line, so it comes before any install or write.
    EXPECT_EQ(env.log_messages().front(), "[INFO] Saving companion MCP configuration");

    // A second write backs the file up first.
    r = invoke("save_companion_config");
    // On the second run the file exists, so it is copied to a backup before being rewritten.
    // backup_path then names that copy and created turns false.
    ASSERT_EQ(env.backups().size(), 1u);
    EXPECT_EQ(ok(r), R"({"config_path":")" + brimor::test::exact_json_path(env.config()) + R"(","backup_path":")" + brimor::test::exact_json_path(env.backups()[0]) +
                         R"(","created":false})");
}

TEST(SaveCompanionConfig, FailuresLeaveTheEarlierStepsInPlace) {
    {
        // The installer fails: nothing after it runs.
        Env env;
        // With no routes, the Node.js download gets 404. Since the runtime is absent, the
        // installer runs before the settings or config are touched.
        HttpServer server;  // no routes: 404
        auto app = std::make_shared<FakeApp>();
        app->endpoints_.nodejs = server.base_url();
        const std::string settings = R"({"companions":{"notion":true}})";
        Env::write(env.settings(), settings);
        // The reply is the installer's error. The settings keep their exact bytes and no config
        // appears, so nothing after the installer ran.
        EXPECT_EQ(err(invoke("save_companion_config", json::Json::object(), app)), "Failed to download Node.js: HTTP 404 Not Found");
        EXPECT_EQ(Env::read(env.settings()), settings);
        EXPECT_FALSE(fs::exists(env.config()));
    }
    {
        // A configuration that does not parse: the settings are already saved, the file stays.
        Env env;
        env.with_runtime();
        Env::write(env.settings(), R"({"companions":{"foundry":true}})");
        // The config is truncated JSON. The runtime is present, so the installer passes and the
        // recomputed keys are saved; parsing then fails before any backup is made.
        Env::write(env.config(), "{\"mcpServers\":");
        EXPECT_EQ(err(invoke("save_companion_config")),
                  "Invalid Claude Desktop config JSON: EOF while parsing a value at line 1 column 14");
        EXPECT_EQ(Env::read(env.config()), "{\"mcpServers\":");
        EXPECT_TRUE(env.backups().empty());
        // Enabling foundry recomputes the keys to zelvane-ai then foundry-mcp, and that result is
        // already on disk despite the failure.
        EXPECT_EQ(json::Json::parse(Env::read(env.settings()))["managed_server_keys"],
                  json::Json::array({"zelvane-ai", "foundry-mcp"}));
    }
}

TEST(SaveZelvaneConfig, WritesOnlyItsEntryAndLeavesTheSettingsAsTheyWere) {
    Env env;
    env.with_runtime();
    // The odd spacing and the stale key let the byte comparison below prove that this command does
    // not rewrite the settings at all.
    const std::string settings = "{\"companions\":{\"notion\":true},   \"managed_server_keys\":[\"stale\"]}";
    Env::write(env.settings(), settings);
    Env::write(env.config(), R"({"mcpServers":{"mine":{"command":"x"}}})");
    auto r = invoke("save_zelvane_config");
    // The existing config gets exactly one backup. The user's "mine" entry stays beside the new
    // zelvane-ai entry.
    ASSERT_EQ(env.backups().size(), 1u);
    EXPECT_EQ(ok(r), R"({"config_path":")" + brimor::test::exact_json_path(env.config()) + R"(","backup_path":")" + brimor::test::exact_json_path(env.backups()[0]) +
                         R"(","created":false})");
    auto servers = servers_of(env.config());
    EXPECT_EQ(servers.size(), 2u);
    EXPECT_TRUE(servers.contains("zelvane-ai") && servers.contains("mine"));
    // The local runtime's paths as joined: "runtime", then "node", then npx's part as written.
    const std::string sep(1, os::kNativePathSeparator);
    // The expected node folder is built with the native separator: local data, then runtime, then
    // node.
    const std::string node_dir = brimor::test::exact_path_text(env.local_data()) + sep + "runtime" + sep + "node";
    EXPECT_EQ(servers["zelvane-ai"]["command"], node_dir + sep + "node.exe");
    // npx's part keeps its forward slashes, so on Windows this argument mixes separators.
    EXPECT_EQ(servers["zelvane-ai"]["args"][0], node_dir + sep + "node_modules/npm/bin/npx-cli.js");
    EXPECT_EQ(Env::read(env.settings()), settings);
    EXPECT_EQ(env.log_messages().front(), "[INFO] Saving Zelvane MCP configuration");
}

TEST(RepairInstallation, NotebooklmOptionFirstThenTheCompanionWrite) {
    Env env;
    env.with_runtime();
    // With no routes, the uv download answers 404.
    HttpServer server;  // no routes: the uv download answers 404
    auto app = std::make_shared<FakeApp>();
    app->endpoints_.uv = server.base_url();
    Env::write(env.settings(), R"({"companions":{"notebooklm":true}})");
    // The first installer run has the NotebookLM option from the settings, so it goes for uv.
    EXPECT_EQ(err(invoke("repair_installation", json::Json::object(), app)), "Failed to download uv: HTTP 404 Not Found");
    EXPECT_FALSE(fs::exists(env.config()));
    EXPECT_EQ(env.log_messages().front(), "[INFO] Running repair installation");
}

TEST(RepairInstallation, FoundryFailuresAreDropped) {
    Env env;
    env.with_runtime();
    // Both GitHub bases point at a server with no routes, so the release lookup for Foundry fails.
    HttpServer server;  // the release API answers 404
    auto app = std::make_shared<FakeApp>();
    app->endpoints_.github_api = server.base_url();
    app->endpoints_.github = server.base_url();
    Env::write(env.settings(), R"({"companions":{"foundry":true},"foundry":{"version":"1.0.0"}})");
    // Repair does not fail when the Foundry install fails: the config is still created from
    // scratch.
    auto r = invoke("repair_installation", json::Json::object(), app);
    EXPECT_EQ(ok(r), R"({"config_path":")" + brimor::test::exact_json_path(env.config()) + R"(","backup_path":null,"created":true})");
    auto saved = json::Json::parse(Env::read(env.settings()));
    // The stored Foundry version is kept, and foundry-mcp stays in the managed keys even though
    // nothing was installed.
    EXPECT_EQ(saved["foundry"]["version"], "1.0.0");
    EXPECT_EQ(saved["managed_server_keys"], json::Json::array({"zelvane-ai", "foundry-mcp"}));
    // No server was found, so no foundry-mcp entry is written.
    EXPECT_EQ(servers_of(env.config()).size(), 1u);
    auto m = env.log_messages();
    EXPECT_EQ(m.front(), "[INFO] Running repair installation");
    EXPECT_NE(std::find(m.begin(), m.end(), "[INFO] Saving companion MCP configuration"), m.end());
    // The server did receive requests, so the failure was swallowed rather than the install being
    // skipped.
    EXPECT_FALSE(server.requests().empty());  // the install was tried
}

TEST(RemoveManagedEntries, LeavesTheUsersServersBehindABackup) {
    Env env;
    // The input mixes managed keys, a user server, an empty managed entry and unrelated top-level
    // members, all out of key order.
    const std::string original =
        R"({"mcpServers":{"zelvane-ai":{"command":"npx"},"mine":{"command":"my-server","args":["--flag"]},)"
        R"("notion":{"command":"npx"},"obsidian-notes":{}},"globalShortcut":"Ctrl+Space","a":{"z":1,"y":2}})";
    Env::write(env.config(), original);
    const std::string settings =
        R"({"companions":{"notion":true},"managed_server_keys":["zelvane-ai","notion","obsidian-notes","foundry-mcp"]})";
    Env::write(env.settings(), settings);
    // This runs through the test host, so the answer is printed JSON: the config path in quotes,
    // then a newline.
    auto r = test::run_testhost({"invoke", "remove_managed_entries"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "\"" + brimor::test::exact_json_path(env.config()) + "\"\n");
    // The rewrite uses two-space indents, sorted keys at every level and a trailing newline. Every
    // key in managed_server_keys is removed from mcpServers, whether or not it is present, while
    // "mine" and the top-level members stay.
    EXPECT_EQ(Env::read(env.config()),
              "{\n  \"a\": {\n    \"y\": 2,\n    \"z\": 1\n  },\n  \"globalShortcut\": \"Ctrl+Space\",\n"
              "  \"mcpServers\": {\n    \"mine\": {\n      \"args\": [\n        \"--flag\"\n      ],\n"
              "      \"command\": \"my-server\"\n    }\n  }\n}\n");
    ASSERT_EQ(env.backups().size(), 1u);
    // The backup holds the original bytes, and the settings file is left exactly as written.
    EXPECT_EQ(Env::read(env.backups()[0]), original);
    EXPECT_EQ(Env::read(env.settings()), settings);
    auto m = env.log_messages();
    EXPECT_EQ(m.front(), "[INFO] Removing managed MCP entries from Claude Desktop config");
    EXPECT_EQ(m.back(), "[INFO] Removed managed MCP entries from Claude Desktop config");
}

TEST(RemoveManagedEntries, FilesThatHoldNoServersOrCannotBeParsed) {
    {
        Env env;
        // With no config, the command succeeds with the path. It creates nothing, makes no backup
        // and logs only its starting message.
        EXPECT_EQ(ok(invoke("remove_managed_entries")), "\"" + brimor::test::exact_json_path(env.config()) + "\"");
        EXPECT_FALSE(fs::exists(env.config()));
        EXPECT_TRUE(env.backups().empty());
        EXPECT_EQ(env.log_messages().size(), 1u);
    }
    struct Case {
        const char* text;
        // When error is set, the command must fail and the file must keep its text. Otherwise the
        // file must match rewritten.
        std::optional<std::string> error;  // none: rewritten
        std::string rewritten;
    } cases[] = {
        {"{\"mcpServers\": [", "Invalid Claude Desktop config JSON: EOF while parsing a list at line 1 column 16", ""},
        {"[1]", "Claude Desktop config must be a JSON object.", ""},
        {R"({"z":1,"a":{"c":1,"b":2}})", std::nullopt, "{\n  \"a\": {\n    \"b\": 2,\n    \"c\": 1\n  },\n  \"z\": 1\n}\n"},
        {R"({"mcpServers":"none"})", std::nullopt, "{\n  \"mcpServers\": \"none\"\n}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Env env;
        Env::write(env.config(), c.text);
        auto r = invoke("remove_managed_entries");
        // The backup comes first and stays in every case.
        ASSERT_EQ(env.backups().size(), 1u);
        EXPECT_EQ(Env::read(env.backups()[0]), c.text);
        if (c.error) {
            EXPECT_EQ(err(r), *c.error);
            EXPECT_EQ(Env::read(env.config()), c.text);
        } else {
            EXPECT_EQ(ok(r), "\"" + brimor::test::exact_json_path(env.config()) + "\"");
            EXPECT_EQ(Env::read(env.config()), c.rewritten);
            EXPECT_EQ(env.log_messages().back(), "[INFO] Removed managed MCP entries from Claude Desktop config");
        }
    }
}

TEST(ConfigCommands, UnreadableSettingsStopEveryCommandThatNeedsThem) {
    // Each command in this list reads the settings before touching anything else.
    for (auto command : {"save_companion_config", "save_zelvane_config", "repair_installation", "remove_managed_entries",
                         "verify_setup"}) {
        SCOPED_TRACE(command);
        Env env;
        env.with_runtime();
        // The trailing comma makes the settings unparsable. Every command then fails before
        // changing the settings, the config or the backups.
        Env::write(env.settings(), "{\"companions\":{},}");
        Env::write(env.config(), "{}");
        EXPECT_EQ(err(invoke(command)), "Invalid brimor-settings.json: trailing comma at line 1 column 18");
        EXPECT_EQ(Env::read(env.settings()), "{\"companions\":{},}");
        EXPECT_EQ(Env::read(env.config()), "{}");
        EXPECT_TRUE(env.backups().empty());
    }
}

}  // namespace
}  // namespace brimor
