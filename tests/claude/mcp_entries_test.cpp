/*
 * Tests how Claude Desktop server entries are built and merged into a configuration tree. Each
 * test starts from test_input, adjusts its settings, builds an edit with managed_servers_edit or
 * zelvane_server_edit and applies it with apply_servers_edit to a JSON tree, then compares whole
 * entries or key lists. ClaudeSandbox sets PATH to "/usr/bin" and "/bin", so every node entry's
 * PATH member is known in advance. Key allocation, tilde expansion and the node PATH environment
 * are also checked on their own.
 */
#include <gtest/gtest.h>

#include "claude/mcp_entries.hpp"
#include "fixture.hpp"
#include "os/fs.hpp"

using namespace brimor;
using brimor::test::ClaudeSandbox;
using brimor::test::path_list;
using brimor::test::test_input;
using json::Json;

namespace {

// The node executable's folder put before the sandbox's fixed PATH; this is the env member the
// tests expect for test_input's node executable.
const Json kPathEnv = {{"PATH", path_list({"/opt/node", "/usr/bin", "/bin"})}};
// Must match the npx script in test_input, since every expected node entry's arguments begin with
// it.
const std::string kNpx = "/opt/node/node_modules/npm/bin/npx-cli.js";

// Expected shape of an entry run through node: test_input's node executable, the given arguments,
// and kPathEnv.
Json node_entry(std::vector<std::string> args) {
    return Json{{"command", "/opt/node/node.exe"}, {"args", args}, {"env", kPathEnv}};
}

// Leaves the selection's middle member empty; use_mcpvault stays unset unless a test chooses one
// server for that vault.
ObsidianVaultSelection vault(std::string path, std::optional<bool> use_mcpvault = std::nullopt) {
    return {std::move(path), std::nullopt, use_mcpvault};
}

}  // namespace

// The allocator hands out exactly the keys the one-call form gives against the keys before it,
// also where a vault's own name looks like a suffixed key or a suffix runs past 9.
TEST(McpEntries, KeyAllocatorGivesTheKeysOfTheOneCallForm) {
    // Each list mixes case variants with names that already end in a suffix, so allocated keys can
    // collide with the vaults' own names.
    std::vector<std::vector<std::string>> cases = {
        {"C:/Campaign", "D:/Campaign-2", "E:/Campaign", "F:/Campaign", "G:/campaign-2", "H:/Campaign-3"},
        {"A/Campaign-2", "B/Campaign", "C/Campaign", "D/Campaign-2-2", "E/Campaign-2", "F/Campaign"},
        {"~", "C:/---", "///", "", "D:/vault", "vault-2", "E:/-", "vault"},
        {"x/Notes", "y/NOTES-3", "z/notes", "w/notes", "v/notes", "u/Notes-3-2", "t/notes-3"},
    };
    std::vector<std::string> many;
    // Every seventh path (i % 7 == 3) carries a suffix from i / 3: i = 3 gives "Campaign-1", i =
    // 31 gives "Campaign-10", so suffixes run past 9.
    for (int i = 0; i < 40; ++i) many.push_back(i % 7 == 3 ? "V/Campaign-" + std::to_string(i / 3) : "V/Campaign");
    cases.push_back(many);
    for (auto& paths : cases) {
        std::vector<std::string> before, now;
        ObsidianKeys keys;
        // obsidian_server_key gets the whole list of keys already given on each call, while
        // ObsidianKeys keeps its own state between calls; both must agree path by path, in order.
        for (auto& p : paths) {
            before.push_back(obsidian_server_key(p, before));
            now.push_back(keys.next(p));
        }
        EXPECT_EQ(now, before) << paths[0];
    }
}

TEST(McpEntries, VaultKeysAndArguments) {
    ClaudeSandbox sb;
    const std::string home = brimor::test::path_text(sb.home());
    // Joins the profile folder and the rest when "~/..." is expanded, so the expected argument
    // depends on the system.
    const std::string sep(1, os::kNativePathSeparator);
    struct Case {
        std::vector<std::string> paths;
        std::vector<std::string> keys;
        std::vector<std::string> last_args;  // empty: each path unchanged
    } cases[] = {
        {{"C:\\Notes\\Work", "D:/Archive/Work/", "E:/Work-2"}, {"obsidian-work", "obsidian-work-2", "obsidian-work-2-2"}, {}},
        {{"C:\\Users\\me\\My Vault (old)"}, {"obsidian-my-vault--old"}, {}},
        {{"C:/Vaults/Caf\xC3\xA9"}, {"obsidian-caf"}, {}},
        {{""}, {"obsidian-vault"}, {}},
        {{"///"}, {"obsidian-vault"}, {}},
        {{"\\\\"}, {"obsidian-vault"}, {}},
        {{"~"}, {"obsidian-"}, {home}},
        {{"C:/---"}, {"obsidian-"}, {}},
        {{"~", "C:/---"}, {"obsidian-", "obsidian--2"}, {home, "C:/---"}},
        {{"~/Documents/Notes"}, {"obsidian-notes"}, {brimor::test::exact_path_text(sb.home()) + sep + "Documents/Notes"}},
        {{"~\\Documents"}, {"obsidian-documents"}, {}},
        {{"~user/Vault"}, {"obsidian-vault"}, {}},
        // Full lower-case mapping: KELVIN SIGN becomes "k", I WITH DOT ABOVE "i" and a combining dot.
        {{"D:/\xE2\x84\xAA" "elvin", "D:/\xC4\xB0stanbul", "D:/\xCE\xA3\xCE\xA3"}, {"obsidian-kelvin", "obsidian-i-stanbul", "obsidian-"}, {}},
        {{"D:/Notes", "D:/notes", "D:/NOTES"}, {"obsidian-notes", "obsidian-notes-2", "obsidian-notes-3"}, {}},
    };
    // Example from the first case: "Work", then "Work" gives "obsidian-work-2", and "Work-2" finds
    // that key taken, so it gets "obsidian-work-2-2".
    for (auto& c : cases) {
        auto in = test_input();
        in.settings.companions.obsidian = true;
        for (auto& p : c.paths) in.settings.obsidian.vaults.push_back(vault(p));
        auto keys = managed_server_keys_for(in.settings);
        // The expected key lists begin with "zelvane-ai" ahead of the vault keys, even though no
        // other companion is chosen here.
        std::vector<std::string> expected_keys{"zelvane-ai"};
        expected_keys.insert(expected_keys.end(), c.keys.begin(), c.keys.end());
        EXPECT_EQ(keys, expected_keys) << c.paths[0];

        // Applying to an empty object must create "mcpServers" with the zelvane entry plus one
        // entry per vault, hence the size check below.
        auto tree = apply_servers_edit(Json::object(), managed_servers_edit(in)).value();
        auto& servers = tree["mcpServers"];
        EXPECT_EQ(servers.size(), 1 + c.keys.size()) << c.paths[0];
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            // The vault's path is the last argument, either as written or, for a tilde path, as
            // expanded.
            auto last = c.last_args.empty() ? c.paths[i] : c.last_args[i];
            EXPECT_EQ(servers[c.keys[i]], node_entry({kNpx, "-y", kMcpvaultPackage, last})) << c.keys[i];
        }
    }
}

// Only a leading "~" is expanded. After drop_known_folders no profile folder can be found, and the
// text passes through unchanged.
TEST(McpEntries, TildeNeedsAResolvableProfile) {
    ClaudeSandbox sb;
    EXPECT_EQ(expand_home_tilde("~"), brimor::test::path_text(sb.home()));
    // The profile folder, the system's separator, then the rest as the user wrote it.
    EXPECT_EQ(expand_home_tilde("~/a/b"), brimor::test::exact_path_text(sb.home()) + os::kNativePathSeparator + "a/b");
    EXPECT_EQ(expand_home_tilde("a/~/b"), "a/~/b");
    sb.drop_known_folders();
    EXPECT_EQ(expand_home_tilde("~"), "~");
    EXPECT_EQ(expand_home_tilde("~/a"), "~/a");
}

// The node executable's folder is put first in PATH. With a bare "node.exe" that folder is ".",
// and with PATH unset or empty the result is the folder alone.
TEST(McpEntries, NodePathEnv) {
    ClaudeSandbox sb;
    EXPECT_EQ(node_path_env("/opt/node/node.exe"),
              (std::map<std::string, std::string>{{"PATH", path_list({"/opt/node", "/usr/bin", "/bin"})}}));
    const std::string list = path_list({"/a", "", "/b"});
    sb.set_env("PATH", list);  // empty elements survive
    EXPECT_EQ(node_path_env("/opt/node/node.exe").at("PATH"), path_list({"/opt/node", list}));
    EXPECT_EQ(node_path_env("node.exe").at("PATH"), path_list({".", list}));
    // A folder the list cannot hold (POSIX: a colon; Windows: a double quote): PATH passes unchanged.
#ifdef _WIN32
    EXPECT_EQ(node_path_env("/opt/no\"de/node.exe").at("PATH"), list);
#else
    EXPECT_EQ(node_path_env("/opt/no:de/node.exe").at("PATH"), list);
#endif
    sb.set_env("PATH", std::nullopt);
    EXPECT_EQ(node_path_env("/opt/node/node.exe").at("PATH"), "/opt/node");
    sb.set_env("PATH", "");
    EXPECT_EQ(node_path_env("/opt/node/node.exe").at("PATH"), "/opt/node");
}

// Every companion is on. Vault Two's explicit false overrides prefer_mcpvault and selects the
// filesystem server, and the host is kept with its spaces while port 0 becomes "0".
TEST(McpEntries, EveryKindOfEntry) {
    ClaudeSandbox sb;
    auto in = test_input();
    in.settings.companions = {true, true, true, true};
    in.settings.obsidian.prefer_mcpvault = true;
    in.settings.obsidian.vaults = {vault("C:/V/One"), vault("C:/V/Two", false)};
    in.settings.foundry.host = " 10.0.0.5 ";
    in.settings.foundry.port = 0;
    in.notebooklm_mcp_exe = "/data/bin/notebooklm-mcp.exe";
    in.foundry_index_js = "/data/tools/foundry-mcp/dist/index.js";
    in.endpoints.zelvane = "http://127.0.0.1:9/z/mcp";
    in.endpoints.notion = "http://127.0.0.1:9/n/mcp";
    // The user's own members under managed keys are replaced; other members stay.
    Json config = {{"mcpServers", {{"notion", "anything"}, {"mine", {{"command", "x"}}}}}, {"other", 1}};
    auto tree = apply_servers_edit(config, managed_servers_edit(in)).value();
    Json expected = {
        {"other", 1},
        {"mcpServers",
         {
             {"mine", {{"command", "x"}}},
             {"zelvane-ai", node_entry({kNpx, "-y", "mcp-remote", "http://127.0.0.1:9/z/mcp", "--transport", "http-only"})},
             {"notebooklm-mcp", {{"command", "/data/bin/notebooklm-mcp.exe"}}},
             {"notion", node_entry({kNpx, "-y", "mcp-remote", "http://127.0.0.1:9/n/mcp"})},
             {"foundry-mcp",
              {{"command", "/opt/node/node.exe"},
               {"args", {"/data/tools/foundry-mcp/dist/index.js"}},
               {"env", {{"FOUNDRY_HOST", " 10.0.0.5 "}, {"FOUNDRY_PORT", "0"}}}}},
             {"obsidian-one", node_entry({kNpx, "-y", "@bitbonsai/mcpvault@latest", "C:/V/One"})},
             {"obsidian-two", node_entry({kNpx, "-y", "@modelcontextprotocol/server-filesystem", "C:/V/Two"})},
         }},
    };
    EXPECT_EQ(tree, expected);
    EXPECT_EQ(managed_server_keys_for(in.settings),
              (std::vector<std::string>{"zelvane-ai", "notebooklm-mcp", "notion", "foundry-mcp", "obsidian-one", "obsidian-two"}));
    // The same input again changes nothing.
    EXPECT_EQ(apply_servers_edit(tree, managed_servers_edit(in)).value(), expected);
}

// Companions that are chosen but have no server found, or that are not chosen, must leave the
// user's entries under their keys untouched; only "zelvane-ai" is rewritten.
TEST(McpEntries, ServersNotFoundAndDeselectedCompanions) {
    ClaudeSandbox sb;
    auto in = test_input();
    in.settings.companions.notebooklm = true;  // chosen, but its server was not found
    in.settings.companions.foundry = true;
    in.settings.obsidian.vaults = {vault("C:/V/One")};  // Obsidian not chosen
    Json mine = {{"command", "mine"}};
    Json config = {{"mcpServers",
                    {{"notebooklm-mcp", mine}, {"foundry-mcp", mine}, {"notion", mine}, {"obsidian-one", mine}, {"zelvane-ai", mine}}}};
    auto tree = apply_servers_edit(config, managed_servers_edit(in)).value();
    auto& servers = tree["mcpServers"];
    for (auto key : {"notebooklm-mcp", "foundry-mcp", "notion", "obsidian-one"}) EXPECT_EQ(servers[key], mine) << key;
    EXPECT_NE(servers["zelvane-ai"], mine);
    // The stored list still names the chosen companions.
    EXPECT_EQ(managed_server_keys_for(in.settings), (std::vector<std::string>{"zelvane-ai", "notebooklm-mcp", "foundry-mcp"}));
}

// zelvane_server_edit only writes "zelvane-ai", even with every companion chosen. With
// test_input's shipped endpoints its URL is expected to be kZelvaneMcpEndpoint.
TEST(McpEntries, ZelvaneOnlyTransformAndShapeErrors) {
    ClaudeSandbox sb;
    auto in = test_input();
    in.settings.companions = {true, true, true, true};
    in.settings.obsidian.vaults = {vault("C:/V/One")};
    in.notebooklm_mcp_exe = "/x.exe";
    Json config = {{"mcpServers", {{"notion", "mine"}, {"zelvane-ai", "old"}}}};
    auto tree = apply_servers_edit(config, zelvane_server_edit(in)).value();
    EXPECT_EQ(tree["mcpServers"].size(), 2u);
    EXPECT_EQ(tree["mcpServers"]["notion"], "mine");
    EXPECT_EQ(tree["mcpServers"]["zelvane-ai"], node_entry({kNpx, "-y", "mcp-remote", kZelvaneMcpEndpoint, "--transport", "http-only"}));
    // A missing "mcpServers" is inserted.
    EXPECT_EQ(apply_servers_edit(Json{{"a", 1}}, zelvane_server_edit(in)).value().size(), 2u);

    // Both edit builders must reject a non-object root, and a null or array "mcpServers", with the
    // same messages.
    for (auto edit_for : {managed_servers_edit, zelvane_server_edit}) {
        EXPECT_EQ(apply_servers_edit(Json::array(), edit_for(in)).error(), "Claude Desktop config must be a JSON object.");
        EXPECT_EQ(apply_servers_edit(Json("text"), edit_for(in)).error(), "Claude Desktop config must be a JSON object.");
        EXPECT_EQ(apply_servers_edit(Json{{"mcpServers", nullptr}}, edit_for(in)).error(), "mcpServers must be an object.");
        EXPECT_EQ(apply_servers_edit(Json{{"mcpServers", Json::array()}}, edit_for(in)).error(), "mcpServers must be an object.");
    }
    // Optional members that are absent are left out of the JSON entirely, rather than written as
    // null.
    EXPECT_EQ(to_json(McpServerEntry{"c", std::nullopt, std::nullopt}).dump(), R"({"command":"c"})");
}
