/*
 * Checks the settings store end to end: load_settings falls back to default_settings when no file
 * exists, save_settings writes indented JSON in field order, and a failed write leaves the earlier
 * file as it was. settings_from_text and settings_from_value report each refusal with the position
 * where parsing stopped, and accept both an object form and a positional array form. The tests
 * also cover copy_dir_all merging into an existing tree, and deriving companion flags from a
 * config's mcpServers map. Tests that touch files first build a Sandbox, which holds the roaming
 * data folder where the settings file is written.
 */
#include <gtest/gtest.h>

#include "os/fs.hpp"
#include "os/test_switches.hpp"
#include "settings/settings.hpp"
#include "support/fake_app.hpp"
#include "support/sandbox.hpp"

using namespace brimor;
using brimor::test::FakeApp;
using brimor::test::Sandbox;

namespace {
// Compact JSON of default_settings(), with every companion flag off, no vaults, a local foundry on
// port 31415 and one managed server key; unset optional fields such as the foundry version are
// left out entirely.
const char* kDefaultReply =
    R"({"companions":{"notebooklm":false,"foundry":false,"notion":false,"obsidian":false},"obsidian":{"vaults":[],"prefer_mcpvault":true},"foundry":{"host":"localhost","port":31415,"mode":"local","checklist_acknowledged":false},"notion":{"connected":false},"managed_server_keys":["zelvane-ai"]})";
}

// Loading must not write: even the roaming data folder is still absent afterwards, so nothing
// appears on disk until a save.
TEST(Settings, MissingFileLoadsDefaultsWithoutCreatingIt) {
    Sandbox sb;
    FakeApp app;
    auto s = load_settings(app);
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(*s, default_settings());
    EXPECT_EQ(json::dump_compact(settings_to_json(*s)).value(), kDefaultReply);
    EXPECT_FALSE(std::filesystem::exists(sb.roaming_data()));
}

TEST(Settings, SaveWritesPrettyFileInFieldOrderAndLoadsBack) {
    Sandbox sb;
    FakeApp app;
    auto s = default_settings();
    s.companions.obsidian = true;
    // A vault with a non-ASCII path and no name; the expected file text below holds those path
    // bytes raw, so non-ASCII is written unescaped.
    s.obsidian.vaults.push_back({"~/Notes \xC3\xA9", std::nullopt, false});
    s.foundry.version = "1.2.0";
    // An emptied key list is written as [] rather than dropped, so it loads back empty instead of
    // reverting to the default key.
    s.managed_server_keys = {};
    ASSERT_TRUE(save_settings(app, s));
    auto text = Sandbox::read(sb.roaming_data() / "brimor-settings.json");
    // Two-space indentation, fields in struct order rather than alphabetical, the unset vault name
    // omitted, the set version written after checklist_acknowledged, and a final newline.
    EXPECT_EQ(text, "{\n  \"companions\": {\n    \"notebooklm\": false,\n    \"foundry\": false,\n    \"notion\": false,\n"
                    "    \"obsidian\": true\n  },\n  \"obsidian\": {\n    \"vaults\": [\n      {\n        \"path\": \"~/Notes \xC3\xA9\",\n"
                    "        \"use_mcpvault\": false\n      }\n    ],\n    \"prefer_mcpvault\": true\n  },\n  \"foundry\": {\n"
                    "    \"host\": \"localhost\",\n    \"port\": 31415,\n    \"mode\": \"local\",\n    \"checklist_acknowledged\": false,\n"
                    "    \"version\": \"1.2.0\"\n  },\n  \"notion\": {\n    \"connected\": false\n  },\n  \"managed_server_keys\": []\n}\n");
    EXPECT_EQ(load_settings(app).value(), s);
}

TEST(Settings, FailedSaveKeepsThePreviousFile) {
    Sandbox sb;
    FakeApp app;
    auto s = default_settings();
    ASSERT_TRUE(save_settings(app, s));
    auto path = sb.roaming_data() / "brimor-settings.json";
    auto before = Sandbox::read(path);
    s.companions.notion = true;
    // Makes writes to this file name fail so save_settings reports failure; clearing the fault
    // straight after keeps it from leaking into later saves.
    os::set_write_fault_for_tests("brimor-settings.json", 10);
    EXPECT_FALSE(save_settings(app, s));
    os::set_write_fault_for_tests("");
    // The file is byte-identical to the earlier save, so a failed save must neither truncate nor
    // partly overwrite the target.
    EXPECT_EQ(Sandbox::read(path), before);
    EXPECT_TRUE(load_settings(app));
}

// Positions are 1-based lines; an empty text reports column 0, and a leading byte-order mark is
// not skipped. In the array form an extra sixth element is reported as trailing characters at its
// own column (28 here), and 70000 is refused because the port must fit in 16 bits.
TEST(Settings, ReadingFromTextRefusesWithPositions) {
    struct Case {
        std::string text, error;
    } cases[] = {
        {"{}", "missing field `companions` at line 1 column 2"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {"\xEF\xBB\xBF{\"companions\":{}}", "expected value at line 1 column 1"},
        {"[]", "invalid length 0, expected struct BrimorSettings with 5 elements at line 1 column 2"},
        {R"([{},{"vaults":[]},{},{},[],1])", "trailing characters at line 1 column 28"},
        {R"({"companions":{},"companions":{}})", "duplicate field `companions` at line 1 column 29"},
        {R"({"companions":{},"foundry":{"port":70000}})", "invalid value: integer `70000`, expected u16 at line 1 column 40"},
        {R"({"companions":{},"obsidian":{}})", "missing field `vaults` at line 1 column 30"},
        {R"({"companions":{},"obsidian":{"vaults":[{"name":"x"}]}})", "missing field `path` at line 1 column 51"},
        {R"({"companions":5})", "invalid type: integer `5`, expected struct CompanionFlags at line 1 column 15"},
        {R"({"companions":{"notion":null}})", "invalid type: null, expected a boolean at line 1 column 28"},
    };
    for (auto& c : cases) {
        auto r = settings_from_text(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error(), c.error) << c.text;
    }
}

// Fields other than companions default when absent. The array form fills fields by position
// (companions, obsidian, foundry, notion, managed_server_keys), and a vault may itself be an array
// of path, name and use_mcpvault.
TEST(Settings, AcceptedForms) {
    EXPECT_EQ(settings_from_text(R"({"companions":{}})").value(), default_settings());
    auto arr = settings_from_text(R"([{"notion":true},{"vaults":[["/v",null,true]]},{},{"connected":true},[]])");
    ASSERT_TRUE(arr) << arr.error();
    EXPECT_TRUE(arr->companions.notion);
    EXPECT_EQ(arr->obsidian.vaults.at(0).use_mcpvault, true);
    EXPECT_FALSE(arr->obsidian.vaults.at(0).name);
    EXPECT_TRUE(arr->managed_server_keys.empty());
    // An explicit null in an optional field reads as unset, and unset optionals are omitted again
    // when serialised.
    auto nulls = settings_from_value(json::Json::parse(R"({"companions":{},"foundry":{"version":null},"obsidian":{"vaults":[{"path":"p","name":null}]}})"));
    ASSERT_TRUE(nulls) << nulls.error();
    EXPECT_EQ(json::dump_compact(settings_to_json(*nulls)).value().find("version"), std::string::npos);
    EXPECT_EQ(json::dump_compact(settings_to_json(*nulls)).value().find("\"name\""), std::string::npos);
    // From an already-parsed value, six elements are refused by length, whereas the same shape as
    // text reports trailing characters.
    EXPECT_EQ(settings_from_value(json::Json::array({{}, {}, {}, {}, {}, {}})).error(),
              "invalid length 6, expected fewer elements in array");
}

// A file that fails to parse is reported with its name as a prefix and left untouched, so a
// hand-edited file is not lost.
TEST(Settings, DamagedFileIsReportedAndKept) {
    Sandbox sb;
    FakeApp app;
    auto path = sb.roaming_data() / "brimor-settings.json";
    Sandbox::write(path, "{\"companions\": {}");
    auto r = load_settings(app);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Invalid brimor-settings.json: EOF while parsing an object at line 1 column 17");
    EXPECT_EQ(Sandbox::read(path), "{\"companions\": {}");
    // With no known folders, the load fails with "unknown path" before any file is read.
    sb.drop_known_folders();
    EXPECT_EQ(load_settings(app).error(), "unknown path");
}

// copy_dir_all merges: files already in the destination are kept, new files and nested folders are
// created, and a missing source succeeds without creating the destination.
TEST(Settings, CopyDirAllKeepsExistingFiles) {
    Sandbox sb;
    Sandbox::write(sb.root() / "src/runtime/node/node.exe", "new");
    Sandbox::write(sb.root() / "src/runtime/keep.txt", "new");
    Sandbox::write(sb.root() / "dst/runtime/keep.txt", "old");
    ASSERT_TRUE(copy_dir_all(sb.root() / "src", sb.root() / "dst"));
    EXPECT_EQ(Sandbox::read(sb.root() / "dst/runtime/keep.txt"), "old");
    EXPECT_EQ(Sandbox::read(sb.root() / "dst/runtime/node/node.exe"), "new");
    EXPECT_TRUE(copy_dir_all(sb.root() / "absent", sb.root() / "dst2"));
    EXPECT_FALSE(std::filesystem::exists(sb.root() / "dst2"));
}

// Flags follow declaration order. A server's value is never inspected (1 counts as present), and
// key matching is case-sensitive. The fourth flag matches any key starting with its name plus a
// dash, even with nothing after it. A non-object root or mcpServers gives all-false flags.
TEST(Settings, CompanionFlagsFromClaudeConfig) {
    auto f = companion_flags_from_claude_config(json::Json::parse(R"({"mcpServers":{"obsidian-notes":{},"notion":1}})"));
    EXPECT_EQ(f, (CompanionFlags{false, false, true, true}));
    EXPECT_EQ(companion_flags_from_claude_config(json::Json::parse(R"({"mcpServers":{"obsidian-":{},"Notion":{}}})")),
              (CompanionFlags{false, false, false, true}));
    EXPECT_EQ(companion_flags_from_claude_config(json::Json::parse("[1]")), CompanionFlags{});
    EXPECT_EQ(companion_flags_from_claude_config(json::Json::parse(R"({"mcpServers":[]})")), CompanionFlags{});
}
