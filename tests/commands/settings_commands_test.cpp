// The two selection commands through the test host.
#include <gtest/gtest.h>

#include "support/sandbox.hpp"

using brimor::test::run_testhost;
using brimor::test::Sandbox;
namespace fs = std::filesystem;

namespace {
// This is the settings file's place under the application's roaming data folder, where the
// commands read and write the record.
fs::path settings_file(const Sandbox& sb) { return sb.roaming_data() / "brimor-settings.json"; }
}  // namespace

// The stored record is rebuilt, not copied. The missing notebooklm companion becomes false, and
// foundry and notion defaults are added. Null fields and the unknown "extra" key are dropped.
// managed_server_keys is recomputed: "mine" goes, "zelvane-ai" stays, then come notion and one
// obsidian key per vault, where the second vault also named Work gets the -2 suffix.
TEST(SaveSelections, StoresTheRecomputedKeyList) {
    Sandbox sb;
    // The page's own list, a repeated key (the last wins in an argument) and an unknown key.
    auto r = run_testhost({"invoke", "save_selections",
                           R"({"selections": {"companions": {"notion": true, "obsidian": true, "foundry": false},
                               "obsidian": {"vaults": [{"path": "C:\\Notes\\Work", "name": null}, {"path": "D:/Work/", "use_mcpvault": false}]},
                               "foundry": {"port": 1, "port": 31416, "version": null},
                               "managed_server_keys": ["mine", "zelvane-ai"], "extra": 1}})"});
    // The reply on standard output is the record exactly as stored.
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string saved =
        R"({"companions":{"notebooklm":false,"foundry":false,"notion":true,"obsidian":true},)"
        R"("obsidian":{"vaults":[{"path":"C:\\Notes\\Work"},{"path":"D:/Work/","use_mcpvault":false}],"prefer_mcpvault":true},)"
        R"("foundry":{"host":"localhost","port":31416,"mode":"local","checklist_acknowledged":false},"notion":{"connected":false},)"
        R"("managed_server_keys":["zelvane-ai","notion","obsidian-work","obsidian-work-2"]})";
    EXPECT_EQ(r.out, saved + "\n");
    // What was stored is what is read back; Claude Desktop's configuration is not touched.
    auto back = run_testhost({"invoke", "get_selections"});
    // Reading the record back gives the same bytes as the save's reply.
    EXPECT_EQ(back.out, saved + "\n");
    EXPECT_FALSE(fs::exists(sb.roaming() / "Claude"));
}

// Each malformed argument is refused before anything is written. The cases are a missing
// companions field, no selections key, and a port of 70000, which is above the u16 limit of 65535.
TEST(SaveSelections, UnreadableRecordChangesNothing) {
    Sandbox sb;
    Sandbox::write(settings_file(sb), "{\"companions\": {}}\n");
    struct Case {
        std::string args;
        std::string error;
    } cases[] = {
        {R"({"selections": {"obsidian": {"vaults": []}}})",
         "invalid args `selections` for command `save_selections`: missing field `companions`"},
        {R"({})", "invalid args `selections` for command `save_selections`: command save_selections missing required key selections"},
        {R"({"selections": {"companions": {}, "foundry": {"port": 70000}}})",
         "invalid args `selections` for command `save_selections`: invalid value: integer `70000`, expected u16"},
    };
    for (auto& c : cases) {
        auto r = run_testhost({"invoke", "save_selections", c.args});
        EXPECT_EQ(r.code, 1) << c.args;
        EXPECT_EQ(r.err, c.error + "\n");
        // The original bytes, including their spacing, survive every refusal.
        EXPECT_EQ(Sandbox::read(settings_file(sb)), "{\"companions\": {}}\n");
    }
}

// The save writes through a symbolic link: the link stays a link, and the target receives the new
// record.
TEST(SaveSelections, ALinkIsWrittenThroughAndAReadOnlyFileIsRefused) {
    const std::string args = R"({"selections": {"companions": {"notion": true}}})";
    // Wine cannot create links, so the linked cases are skipped there.
    if (!brimor::test::running_under_wine()) {  // Wine cannot create links
        Sandbox sb;
        auto target = sb.root() / "dotfiles/brimor.json";
        Sandbox::write(target, "{\"companions\": {}}\n");
        fs::create_directories(settings_file(sb).parent_path());
        fs::create_symlink(target, settings_file(sb));
        auto r = run_testhost({"invoke", "save_selections", args});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(fs::is_symlink(settings_file(sb)));
        EXPECT_NE(Sandbox::read(target).find("\"notion\": true"), std::string::npos) << Sandbox::read(target);
    }
    // Marked read-only by its mode bits (the rule holds for root too, whom the bits do not stop),
    // directly or behind a link: refused, and left byte for byte as it was.
    for (bool linked : {false, true}) {
        if (linked && brimor::test::running_under_wine()) continue;
        Sandbox sb;
        const std::string before = "{\"companions\":   {}}";
        auto file = linked ? sb.root() / "dotfiles/brimor.json" : settings_file(sb);
        Sandbox::write(file, before);
        if (linked) {
            fs::create_directories(settings_file(sb).parent_path());
            fs::create_symlink(file, settings_file(sb));
        }
        // Every write bit is removed; on Windows this sets the read-only mark.
        fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);  // Windows: the read-only mark
        auto r = run_testhost({"invoke", "save_selections", args});
        EXPECT_EQ(r.code, 1) << linked;
        EXPECT_EQ(r.err, brimor::test::os_text::access_denied() + "\n") << linked;
        EXPECT_EQ(Sandbox::read(file), before) << linked;
        // Ignoring execute bits, the file is still readable and unwritable for owner, group and
        // others. The command did not clear the mark in order to write.
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec),
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        // The file must be the only entry in its folder: no temporary or backup file is left
        // beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1) << "nothing left beside it";
    }
}
