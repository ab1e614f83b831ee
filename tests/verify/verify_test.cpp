// Setup verification: whole reports for the main machine states, the zelvane-ai entry rule and
// the listening probe against loopback listeners.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "claude/mcp_entries.hpp"
#include "deps/deps_env.hpp"
#include "deps/oauth.hpp"
#include "log/log.hpp"
#include "os/fs.hpp"
#include "support/listener.hpp"
#include "support/sandbox.hpp"
#include "verify/verify.hpp"

namespace brimor {
namespace {

namespace fs = std::filesystem;
using json::Json;
using json::OJson;
using test::Listener;
using test::Sandbox;

// The Zelvane endpoint that the entry rule and the token messages are checked against.
constexpr const char* kEndpoint = "https://mcp.zelvane.ai/mcp";
// The expected zelvane-auth detail when no token file is stored for kEndpoint.
const std::string kNoTokens = "Connect your account for https://mcp.zelvane.ai/mcp to store OAuth tokens locally.";

// Every fixed check's label and fix hint, written out once.
struct Def {
    const char* label;
    const char* hint;
};
// Keyed by check id. fixed() looks labels and hints up here, so an unknown id makes map::at throw.
const std::map<std::string, Def> kChecks = {
    {"config-exists", {"Claude Desktop config file exists", "Run Repair Installation to create the config file."}},
    {"config-readable", {"Claude Desktop config is valid JSON", "Back up and fix invalid JSON, then run Repair Installation."}},
    {"zelvane-entry", {"zelvane-ai MCP entry is configured for OAuth", "Run the Zelvane setup step again to write the MCP config."}},
    {"zelvane-auth", {"Zelvane OAuth login appears valid", "Click Connect Zelvane Account and sign in at https://app.zelvane.ai."}},
    {"notebooklm-entry", {"notebooklm-mcp MCP entry is configured", "Run Repair Installation to reinstall NotebookLM MCP."}},
    {"notebooklm-binary", {"NotebookLM MCP executable exists", "Run Repair Installation to download NotebookLM MCP."}},
    {"notebooklm-auth", {"NotebookLM Google login appears valid", "Click Connect Google / NotebookLM and complete login in your browser."}},
    {"notion-entry", {"notion MCP entry is configured", "Connect Notion in the companion setup step."}},
    {"notion-auth", {"Notion OAuth session appears valid", "Click Connect Notion and complete OAuth in your browser."}},
    {"foundry-data", {"Foundry VTT user data folder detected", "Install Foundry VTT, launch it once, then install the MCP Bridge module."}},
    {"foundry-entry", {"foundry-mcp MCP entry is configured", "Install the Foundry MCP server in companion setup."}},
    {"foundry-binary", {"Foundry MCP server files exist", "Re-download the Foundry MCP server from companion setup."}},
    {"foundry-module", {"Foundry MCP Bridge module is installed", "Click Install Foundry module in companion setup, then enable it in each world."}},
    {"foundry-bridge", {"Foundry MCP server listening (optional \xE2\x80\x94 after Claude restart)",
                        "Restart Claude Desktop, open Foundry with the MCP Bridge module enabled in your world, then verify again."}},
};

// An empty optional becomes JSON null, which is how a check with no detail appears in the report.
OJson opt(const std::optional<std::string>& s) { return s ? OJson(*s) : OJson(nullptr); }

OJson fixed(const std::string& id, bool passed, std::optional<std::string> detail = std::nullopt) {
    const Def& d = kChecks.at(id);
    // Every fixed check is blocking except foundry-bridge.
    return OJson{{"id", id}, {"label", d.label}, {"passed", passed}, {"detail", opt(detail)}, {"fix_hint", d.hint},
                 {"blocking", id != "foundry-bridge"}};
}

// The two checks of one vault.
std::vector<OJson> vault(const std::string& key, const std::string& path, bool entry, bool exists) {
    // The entry check carries the vault path as its detail. The path check shows the path in its
    // label instead and has a null detail.
    return {OJson{{"id", "obsidian-entry-" + key}, {"label", key + " MCP entry is configured"}, {"passed", entry},
                  {"detail", path}, {"fix_hint", "Re-run companion setup for Obsidian vaults."}, {"blocking", true}},
            OJson{{"id", "obsidian-path-" + key}, {"label", "Vault path exists (" + path + ")"}, {"passed", exists},
                  {"detail", nullptr}, {"fix_hint", "Update the vault path or remove it from Obsidian setup."}, {"blocking", true}}};
}

// The expected bridge detail always names the configured port and then 31414. For example,
// not_listening(31415) starts "...not listening on 31415 or 31414."
std::string not_listening(int port) {
    return "Foundry MCP server is not listening on " + std::to_string(port) +
           " or 31414. Restart Claude Desktop so it loads foundry-mcp, then open Foundry with the MCP Bridge module "
           "enabled in your world.";
}
std::string listening(const std::string& at) {
    return "Foundry MCP server is listening at " + at + " (Claude Desktop has started foundry-mcp).";
}

// A sandbox laid out as a Claude Desktop and Brimor machine: the config lives under roaming, and
// the tools and runtime live under local_data.
class Machine : public Sandbox {
public:
    // The log starts as soon as the machine exists, so warnings raised by verification can be read
    // back through log().
    Machine() { start_log(); }
    fs::path config() const { return roaming() / "Claude/claude_desktop_config.json"; }
    fs::path data() const { return local_data(); }
    fs::path foundry_data() const { return root() / "FoundryData"; }
    fs::path index_js() const { return data() / "tools/foundry-mcp/index.js"; }

    // A machine on which everything a chosen Foundry needs is in place: the entries written by
    // the configuration writer, a stored sign-in, the server, the data folder and its module.
    void set_up_foundry(const BrimorSettings& s) {
        test::DepsEnv::write_node(data() / "runtime/node", 1'000'001);
        write(index_js(), "");
        write(data() / "tools/foundry-mcp/backend.bundle.cjs", "");
        // The Foundry options file under home names foundry_data() as dataPath, which is the
        // folder the foundry-data check is expected to report.
        write(home() / "AppData/Local/FoundryVTT/Config/options.json",
              Json{{"dataPath", brimor::test::path_text(foundry_data())}}.dump());
        write(foundry_data() / "Data/modules/foundry-mcp-bridge/module.json", "{}");
        // The token file is named after endpoint_key of kEndpoint, so zelvane-auth passes with
        // "OAuth tokens found locally".
        write(home() / ".mcp-auth/mcp-remote-0.1.29" / (endpoint_key(kEndpoint).value() + "_tokens.json"),
              R"({"access_token":"t"})");
        // The entries come from the real configuration writer, so the entry checks are judged
        // against what that writer produces for these settings.
        McpSetupInput input{s, NodeRuntime{data() / os::rel_path("runtime/node/node.exe"), data() / os::rel_path("runtime/node/node_modules/npm/bin/npx-cli.js")},
                            std::nullopt, index_js(), shipped_endpoints()};
        // The managed edit is applied to an empty mcpServers object. The -> assumes the edit
        // succeeded.
        write(config(), apply_servers_edit(Json{{"mcpServers", Json::object()}}, managed_servers_edit(input))->dump());
    }
};

// Runs the checks with the shipped endpoints and converts them to JSON. value() throws if the
// conversion fails, for example on a path that is not UTF-8.
OJson report_of(const BrimorSettings& s) { return verify_report_json(run_verification_checks(s, shipped_endpoints())).value(); }

// The config path is in its exact form because the program builds it from a folder and
// "Claude/claude_desktop_config.json" as written.
OJson document(bool all_passed, const std::vector<OJson>& checks, const fs::path& config) {
    return OJson{{"all_passed", all_passed}, {"checks", checks}, {"config_path", brimor::test::exact_path_text(config)}};
}

// The flags are taken in the order notebooklm, foundry, notion, obsidian. Every other setting
// keeps its default.
BrimorSettings with(bool notebooklm, bool foundry, bool notion, bool obsidian) {
    BrimorSettings s;
    s.companions = CompanionFlags{notebooklm, foundry, notion, obsidian};
    return s;
}

// Each case gets a fresh Machine. Comparing indented dumps makes a mismatch show up as single
// differing lines.
TEST(VerificationReport, MachineStates) {
    struct Case {
        const char* name;
        // Prepares the machine and returns the settings and the expected report.
        std::function<std::pair<BrimorSettings, OJson>(Machine&)> run;
    };
    // Configured as the Foundry port, this port makes the bridge check fail in the cases that use
    // it.
    const std::uint16_t closed = Listener::closed_port();
    // These four checks head every report. On a machine without setup, both zelvane checks fail.
    const auto base = [](bool exists, bool readable) {
        return std::vector<OJson>{fixed("config-exists", exists), fixed("config-readable", readable),
                                  fixed("zelvane-entry", false), fixed("zelvane-auth", false, kNoTokens)};
    };
    // Two vaults whose last folder is Notes: the "~" one is expanded against home and created, and
    // the second does not exist.
    const auto two_vaults = [](Machine& m) {
        BrimorSettings s = with(false, false, false, true);
        // The second vault is named "Work", has a trailing separator, and is absent. Its expected
        // key is still obsidian-notes-2, so keys come from the folder name and get a numeric
        // suffix when they repeat.
        s.obsidian.vaults = {{"~/Vaults/Notes", {}, {}}, {brimor::test::path_text((m.root() / "other/Notes/")), "Work", {}}};
        fs::create_directories(m.home() / "Vaults/Notes");
        return s;
    };
    const Case cases[] = {
        {"no companion and no configuration",
         [&](Machine& m) { return std::pair{BrimorSettings{}, document(false, base(false, true), m.config())}; }},
        {"every companion with two vaults of the same folder name",
         [&](Machine& m) {
             BrimorSettings s = two_vaults(m);
             s.companions = CompanionFlags{true, true, true, true};
             // Port 0 stands for the default: the expected detail names 31415, matching
             // foundry_probe_ports(0).
             s.foundry.port = 0;
             // A notebooklm-mcp value of 1 still passes notebooklm-entry, so only the key's
             // presence is checked. The "obsidian-notes-2" key passes the second vault's entry but
             // not the first, and the unknown top-level "other" is ignored.
             Machine::write(m.config(), R"({"mcpServers":{"notebooklm-mcp":1,"obsidian-notes-2":{}},"other":true})");
             auto checks = base(true, true);
             // Companion checks follow the base in the order NotebookLM, Notion, Foundry, with the
             // vault checks last.
             for (auto c : {fixed("notebooklm-entry", true), fixed("notebooklm-binary", false), fixed("notebooklm-auth", false),
                            fixed("notion-entry", false), fixed("notion-auth", false), fixed("foundry-data", false),
                            fixed("foundry-entry", false), fixed("foundry-binary", false), fixed("foundry-module", false),
                            fixed("foundry-bridge", false, not_listening(31415))})
                 checks.push_back(c);
             // The first vault's detail is its expanded path in display form, not the "~" text
             // from the settings.
             for (auto c : vault("obsidian-notes", os::display(m.home() / "Vaults/Notes"), false, true)) checks.push_back(c);
             for (auto c : vault("obsidian-notes-2", brimor::test::path_text((m.root() / "other/Notes/")), true, false)) checks.push_back(c);
             return std::pair{s, document(false, checks, m.config())};
         }},
        {"no configuration file lists no vault",
         [&](Machine& m) { return std::pair{two_vaults(m), document(false, base(false, true), m.config())}; }},
        {"invalid configuration lists no vault",
         [&](Machine& m) {
             // Unparseable JSON fails config-readable, and the report stops at the four base
             // checks.
             Machine::write(m.config(), R"({"mcpServers": })");
             return std::pair{two_vaults(m), document(false, base(true, false), m.config())};
         }},
        {"configuration that is not an object",
         [&](Machine& m) {
             // Valid JSON that is not an object still counts as readable. The vault checks then
             // appear with every entry failing.
             Machine::write(m.config(), "[1, 2]");
             auto checks = base(true, true);
             for (auto c : vault("obsidian-notes", os::display(m.home() / "Vaults/Notes"), false, true)) checks.push_back(c);
             for (auto c : vault("obsidian-notes-2", brimor::test::path_text((m.root() / "other/Notes/")), false, false)) checks.push_back(c);
             return std::pair{two_vaults(m), document(false, checks, m.config())};
         }},
        {"only the optional listener check failing",
         [&](Machine& m) {
             // Only Foundry is chosen, and set_up_foundry puts all of its parts in place.
             BrimorSettings s = with(false, true, false, false);
             s.foundry.port = closed;
             m.set_up_foundry(s);
             std::vector<OJson> checks{
                 fixed("config-exists", true), fixed("config-readable", true), fixed("zelvane-entry", true),
                 fixed("zelvane-auth", true, "OAuth tokens found locally for https://mcp.zelvane.ai/mcp."),
                 fixed("foundry-data", true, brimor::test::path_text(m.foundry_data())), fixed("foundry-entry", true),
                 fixed("foundry-binary", true, brimor::test::path_text(m.index_js())),
                 fixed("foundry-module", true,
                       brimor::test::path_text(m.foundry_data()) + os::kNativePathSeparator + "Data/modules" +
                           os::kNativePathSeparator + "foundry-mcp-bridge"),
                 fixed("foundry-bridge", false, not_listening(closed))};
             // all_passed is true although foundry-bridge failed, because that check is not
             // blocking.
             return std::pair{s, document(true, checks, m.config())};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m;
        auto [settings, expected] = c.run(m);
        EXPECT_EQ(report_of(settings).dump(2), expected.dump(2));
    }
}

TEST(VerificationReport, UnreadableConfigurationIsLoggedAsWarning) {
    Machine m;
    // The '}' sits at column 16 of {"mcpServers": }, which is the position the expected warning
    // reports.
    Machine::write(m.config(), R"({"mcpServers": })");
    (void)run_verification_checks(BrimorSettings{}, shipped_endpoints());
    EXPECT_NE(m.log().find("[WARN] Config read failed during verify: Invalid Claude Desktop config JSON: expected value at line 1 column 16\n"),
              std::string::npos)
        << m.log();
    // A missing file is not read and logs nothing.
    Machine quiet;
    (void)run_verification_checks(BrimorSettings{}, shipped_endpoints());
    EXPECT_EQ(quiet.log().find("Config read failed"), std::string::npos);
}

TEST(VerificationReport, NoConfigurationPathAndUnwritablePath) {
    Machine m;
    // With no known folder resolvable, there is no config path at all.
    m.drop_known_folders();
    auto r = run_verification_checks(BrimorSettings{}, shipped_endpoints());
    EXPECT_FALSE(r.config_path);
    EXPECT_EQ(verify_report_json(r)->at("config_path"), nullptr);
    // Only the four base checks. A missing file fails config-exists but passes config-readable.
    EXPECT_EQ(r.checks.size(), 4u);
    EXPECT_FALSE(r.checks[0].passed);
    EXPECT_TRUE(r.checks[1].passed);

#ifdef _WIN32
    r.config_path = fs::path(std::wstring(L"bad\xD800"));  // a lone surrogate is not text either
#else
    // A path whose text cannot be UTF-8 makes verify_report_json return the error shown below
    // instead of JSON.
    r.config_path = fs::path("bad\xff");
#endif
    ASSERT_FALSE(verify_report_json(r));
    EXPECT_EQ(verify_report_json(r).error(), "path contains invalid UTF-8 characters");
}

// The zelvane-ai entry rule, as the whole report shows it.
TEST(VerificationReport, ZelvaneEntryVariants) {
    // On POSIX a backslash is not a separator. The two "after a slash" cases expect different
    // results per system.
    const bool posix_names = os::kNativePathSeparator == '/';
    const Json npx_args = Json::array({"-y", "mcp-remote", kEndpoint});
    const Json cli_args = Json::array({"C:\\node\\node_modules\\npm\\bin\\npx-cli.js", "-y", "mcp-remote", kEndpoint});
    // The table shows the rule: the command must be exactly npx, or npx or npx.cmd after a folder,
    // or node with npx-cli.js in args. The args must hold mcp-remote and the exact endpoint, and
    // an env object must not set AUTH_HEADER; a non-object env is ignored.
    struct Case {
        const char* name;
        Json entry;
        bool passes;
    } cases[] = {
        {"npx", {{"command", "npx"}, {"args", npx_args}}, true},
        {"npx with AUTH_HEADER", {{"command", "npx"}, {"args", npx_args}, {"env", {{"AUTH_HEADER", "Bearer x"}}}}, false},
        {"env that is not an object", {{"command", "npx"}, {"args", npx_args}, {"env", "AUTH_HEADER"}}, true},
        {"npx in capitals", {{"command", "NPX"}, {"args", npx_args}}, false},
        {"folder and npx", {{"command", "/usr/bin/npx"}, {"args", npx_args}}, true},
        {"folder and npx.cmd", {{"command", "C:\\nodejs\\npx.cmd"}, {"args", npx_args}}, true},
        {"bare npx.cmd", {{"command", "npx.cmd"}, {"args", npx_args}}, false},
        {"node.exe with npx-cli.js", {{"command", "C:\\nodejs\\node.exe"}, {"args", cli_args}}, true},
        {"node.exe without npx-cli.js", {{"command", "C:\\nodejs\\node.exe"}, {"args", npx_args}}, false},
        {"node with npx-cli.js", {{"command", "/usr/bin/node"}, {"args", cli_args}}, true},
        {"node.exe after a slash", {{"command", "/opt/node/node.exe"}, {"args", cli_args}}, posix_names},
        {"npx.cmd after a slash", {{"command", "/opt/node/npx.cmd"}, {"args", npx_args}}, posix_names},
        {"endpoint missing", {{"command", "npx"}, {"args", {"-y", "mcp-remote"}}}, false},
        {"endpoint in other case", {{"command", "npx"}, {"args", {"mcp-remote", "https://MCP.zelvane.ai/mcp"}}}, false},
        {"mcp-remote missing", {{"command", "npx"}, {"args", {"-y", kEndpoint}}}, false},
        {"args not an array", {{"command", "npx"}, {"args", "mcp-remote"}}, false},
        {"command not a string", {{"command", Json::array({"npx"})}, {"args", npx_args}}, false},
        {"entry not an object", Json::array({"npx"}), false},
        {"as the configuration writer writes it",
         to_json(posix_names ? zelvane_ai_server_entry("/data/runtime/node/node.exe", "/data/runtime/node/node_modules/npm/bin/npx-cli.js", shipped_endpoints())
                             : zelvane_ai_server_entry("C:\\data\\node\\node.exe", "C:\\data\\node\\node_modules\\npm\\bin\\npx-cli.js", shipped_endpoints())),
         true},
    };
    // Each case gets a fresh machine whose config holds only the zelvane-ai entry, so only
    // zelvane-entry varies.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m;
        Machine::write(m.config(), Json{{"mcpServers", {{"zelvane-ai", c.entry}}}}.dump());
        auto expected = document(false,
                                 {fixed("config-exists", true), fixed("config-readable", true),
                                  fixed("zelvane-entry", c.passes), fixed("zelvane-auth", false, kNoTokens)},
                                 m.config());
        EXPECT_EQ(report_of(BrimorSettings{}).dump(2), expected.dump(2));
    }
    // A non-object mcpServers, or a config that is not an object, never counts as configured.
    EXPECT_FALSE(zelvane_entry_configured(Json{{"mcpServers", Json::array()}}, kEndpoint));
    EXPECT_FALSE(zelvane_entry_configured(Json::array(), kEndpoint));
}

TEST(ListeningProbe, AddressRuleNeverLooksUpNames) {
    struct Case {
        const char* host;
        const char* probed;
    } cases[] = {
        {"localhost", "127.0.0.1"},   {"LocalHost", "127.0.0.1"},  {"", "127.0.0.1"},
        {" \t ", "127.0.0.1"},        {"127.0.0.1 ", "127.0.0.1"}, {"10.1.2.3", "10.1.2.3"},
        {"::1", "::1"},               {"[::1]", "127.0.0.1"},      {"::1%lo", "127.0.0.1"},
        {"foundry.example", "127.0.0.1"}, {"192.168.1.5:30000", "127.0.0.1"},
    };
    for (const auto& c : cases) EXPECT_EQ(os::ip_address_text(foundry_probe_address(c.host)), c.probed) << c.host;
    // The configured port comes first (0 stands for 31415), then 31414 always, even when that
    // repeats it.
    EXPECT_EQ(foundry_probe_ports(0), (std::vector<std::uint16_t>{31415, 31414}));
    EXPECT_EQ(foundry_probe_ports(31414), (std::vector<std::uint16_t>{31414, 31414}));
    EXPECT_EQ(foundry_probe_ports(30000), (std::vector<std::uint16_t>{30000, 31414}));
}

// The bridge check of a machine where everything else is in place, against real listeners.
TEST(ListeningProbe, LoopbackListeners) {
    // Returns the last check, which is the bridge check, from a machine where every Foundry part
    // is in place.
    auto bridge_of = [](const std::string& host, std::uint16_t port) {
        Machine m;
        BrimorSettings s = with(false, true, false, false);
        s.foundry.host = host;
        s.foundry.port = port;
        m.set_up_foundry(s);
        auto report = report_of(s);
        EXPECT_TRUE(report["all_passed"].get<bool>());
        return report["checks"].back();
    };
    auto v4 = Listener::open("127.0.0.1");
    ASSERT_TRUE(v4);
    EXPECT_EQ(bridge_of("localhost", v4->port()).dump(),
              fixed("foundry-bridge", true, listening("127.0.0.1:" + std::to_string(v4->port()))).dump());

    const std::uint16_t closed = Listener::closed_port();
    {
        // 31414 answers when the configured port does not; a listener elsewhere on the
        // machine would answer the same way.
        auto second = Listener::open("127.0.0.1", 31414);
        // The trailing space in the host is trimmed before probing. The 31414 listener closes at
        // the end of this block.
        EXPECT_EQ(bridge_of("127.0.0.1 ", closed).dump(),
                  fixed("foundry-bridge", true, listening("127.0.0.1:31414")).dump());
    }

    auto v6 = Listener::open("::1");
    // Without an IPv6 loopback the test skips here, after the IPv4 cases have already run.
    if (!v6) GTEST_SKIP() << "no IPv6 loopback here";
    // IPv6 appears as "::1:port", without brackets.
    EXPECT_EQ(bridge_of("::1", v6->port()).dump(),
              fixed("foundry-bridge", true, listening("::1:" + std::to_string(v6->port()))).dump());
    // The fully written-out loopback address is shown in its short form, ::1.
    EXPECT_EQ(bridge_of("0:0:0:0:0:0:0:1", v6->port())["detail"], listening("::1:" + std::to_string(v6->port())));
}

}  // namespace
}  // namespace brimor
