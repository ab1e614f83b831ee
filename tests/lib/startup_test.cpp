// The start-up duties: the legacy data migration and its decision, the start-up lines and the
// clean-up of stale sign-in locks.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>

#include "deps/oauth.hpp"
#include "lib/app_main.hpp"
#include "lib/legacy_migration.hpp"
#include "settings/settings.hpp"
#include "support/fake_app.hpp"
#include "support/sandbox.hpp"
#include "support/nonregular_files.hpp"

namespace brimor {
namespace {

namespace fs = std::filesystem;
using test::FakeApp;
using test::Sandbox;

// Test fixture: a sandbox with the log started. It gives the paths of the application folder, the
// legacy folder and the desktop client's config, plus the log lines each start is expected to
// write.
class Start : public Sandbox {
public:
    Start() { start_log(); }
    fs::path app_dir() const { return roaming_data(); }
    fs::path legacy() const { return roaming() / "ai.tolvenka.companion"; }
    fs::path config() const { return roaming() / "Claude/claude_desktop_config.json"; }
    std::vector<std::string> started_lines() const {
        return {"[INFO] Zelvane Brimor started", "[INFO] App data directory: " + brimor::test::path_text(app_dir()),
                "[INFO] Local data directory: " + brimor::test::path_text(local_data())};
    }
    std::vector<std::string> migration_lines() const {
        return {"[INFO] Migrating legacy app data from " + brimor::test::path_text(legacy()), "[INFO] Legacy app data migration complete."};
    }
    // other.txt is not among the entries the migration takes over, so it shows what is left
    // behind.
    void write_legacy() const {
        write(legacy() / "runtime/node/node.exe", "legacy node");
        write(legacy() / "bin/nlm.exe", "legacy nlm");
        write(legacy() / "tools/notebooklm/lib.txt", "legacy tool");
        write(legacy() / "brimor-settings.json", R"({"companions":{"foundry":true}})");
        write(legacy() / "other.txt", "not copied");
    }
};

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(StartupDuties, MigrationDecisionAndCopies) {
    // The settings file the migration writes: every companion off and default sections. Its last
    // line ends with a newline.
    const std::string rebuilt =
        "{\n  \"companions\": {\n    \"notebooklm\": false,\n    \"foundry\": false,\n    \"notion\": false,\n"
        "    \"obsidian\": false\n  },\n  \"obsidian\": {\n    \"vaults\": [],\n    \"prefer_mcpvault\": true\n  },\n"
        "  \"foundry\": {\n    \"host\": \"localhost\",\n    \"port\": 31415,\n    \"mode\": \"local\",\n"
        "    \"checklist_acknowledged\": false\n  },\n  \"notion\": {\n    \"connected\": false\n  },\n"
        "  \"managed_server_keys\": [\n    \"zelvane-ai\"\n  ]\n}\n";
    // A folder already holding runtime or the settings file counts as in use and is not migrated.
    // An empty or absent folder is.
    struct Case {
        const char* name;
        std::function<void(const Start&)> roaming;  // what the roaming application folder holds
        bool migrates;
    } cases[] = {
        {"only runtime", [](const Start& s) { Sandbox::write(s.app_dir() / "runtime/keep.txt", "mine"); }, false},
        {"only the settings file", [](const Start& s) { Sandbox::write(s.app_dir() / "brimor-settings.json", "{}"); }, false},
        {"empty", [](const Start& s) { fs::create_directories(s.app_dir()); }, true},
        {"absent", [](const Start&) {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start s;
        s.write_legacy();
        c.roaming(s);
        auto app = std::make_shared<FakeApp>();
        ASSERT_TRUE(run_startup_duties(*app));
        if (c.migrates) {
            // The migration lines come before the three start lines.
            EXPECT_EQ(s.log_messages(), concat(s.migration_lines(), s.started_lines()));
            EXPECT_EQ(Sandbox::read(s.app_dir() / "runtime/node/node.exe"), "legacy node");
            EXPECT_EQ(Sandbox::read(s.app_dir() / "bin/nlm.exe"), "legacy nlm");
            EXPECT_EQ(Sandbox::read(s.app_dir() / "tools/notebooklm/lib.txt"), "legacy tool");
            EXPECT_FALSE(fs::exists(s.app_dir() / "other.txt"));
            // Rebuilt, not copied: the legacy settings' own choices are not carried over.
            EXPECT_EQ(Sandbox::read(s.app_dir() / "brimor-settings.json"), rebuilt);
        } else {
            EXPECT_EQ(s.log_messages(), s.started_lines());
            EXPECT_FALSE(fs::exists(s.app_dir() / "bin"));
            EXPECT_FALSE(fs::exists(s.app_dir() / "tools"));
        }
        EXPECT_TRUE(fs::exists(s.legacy() / "other.txt"));  // the legacy folder is only read
    }
}

// The existing tools/keep.txt must survive, and only the missing t.txt is added. runtime and bin
// stay absent because the legacy folder has neither.
TEST(StartupDuties, MigrationKeepsExistingFilesAndCopiesWhatTheLegacyFolderHas) {
    Start s;
    Sandbox::write(s.legacy() / "tools/t.txt", "legacy");
    Sandbox::write(s.legacy() / "tools/keep.txt", "legacy");
    Sandbox::write(s.app_dir() / "tools/keep.txt", "mine");
    auto app = std::make_shared<FakeApp>();
    ASSERT_TRUE(run_startup_duties(*app));
    EXPECT_EQ(Sandbox::read(s.app_dir() / "tools/t.txt"), "legacy");
    EXPECT_EQ(Sandbox::read(s.app_dir() / "tools/keep.txt"), "mine");
    EXPECT_FALSE(fs::exists(s.app_dir() / "runtime"));
    EXPECT_FALSE(fs::exists(s.app_dir() / "bin"));
    // The settings file now marks the folder as in use: the next start does not migrate again.
    EXPECT_TRUE(fs::exists(s.app_dir() / "brimor-settings.json"));
    // Returns an empty optional once the settings file exists.
    EXPECT_FALSE(legacy_migration_source(s.app_dir()));
    fs::remove_all(s.legacy());
    fs::remove(s.app_dir() / "brimor-settings.json");
    EXPECT_FALSE(legacy_migration_source(s.app_dir()));  // nothing to migrate from
}

// Companion flags and managed keys are read from the client's mcpServers entries. In the first
// case, notion becomes a managed key but obsidian-work does not; in the second, foundry-mcp counts
// although its value is not an object. A config cut off or not an object gives default flags and
// only the single fixed key.
TEST(StartupDuties, MigratedCompanionsFollowClaudeDesktopsEntries) {
    struct Case {
        const char* config;
        CompanionFlags flags;
        std::vector<std::string> keys;
    } cases[] = {
        {R"({"mcpServers":{"notion":{},"obsidian-work":{},"zelvane-ai":{}}})", {false, false, true, true},
         {"zelvane-ai", "notion"}},
        {R"({"mcpServers":{"notebooklm-mcp":{},"foundry-mcp":1}})", {true, true, false, false},
         {"zelvane-ai", "notebooklm-mcp", "foundry-mcp"}},
        {R"({"mcpServers":)", {}, {"zelvane-ai"}},
        {"[]", {}, {"zelvane-ai"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        Start s;
        // One legacy file into an absent application folder is enough to make this start migrate.
        Sandbox::write(s.legacy() / "bin/x", "");
        Sandbox::write(s.config(), c.config);
        auto app = std::make_shared<FakeApp>();
        ASSERT_TRUE(run_startup_duties(*app));
        auto saved = load_settings(*app);
        ASSERT_TRUE(saved) << saved.error();
        EXPECT_EQ(saved->companions, c.flags);
        EXPECT_EQ(saved->managed_server_keys, c.keys);
        EXPECT_EQ(Sandbox::read(s.config()), c.config);  // only read
    }
}

// Two stale lock files hold PIDs 222 and 111. The recorder written as taskkill.exe captures each
// call's arguments in order, and every lock file must be gone afterwards.
TEST(StartupDuties, CleanUpFollowsTheStartLinesMakersEndpointFirst) {
    Start s;
    auto app = std::make_shared<FakeApp>();
    auto dir = s.home() / ".mcp-auth/mcp-remote-0.1.29";
    Sandbox::write(dir / (endpoint_key(app->endpoints().notion).value() + "_lock.json"), R"({"pid":222})");
    Sandbox::write(dir / (endpoint_key(app->endpoints().zelvane).value() + "_lock.json"), R"({"pid":111})");
    Sandbox::write_recorder(s.bin() / "taskkill.exe", s.root() / "taskkill");
    ASSERT_TRUE(run_startup_duties(*app));
    auto m = s.log_messages();
    // Seven lines: the three start lines, then two per lock. Only the first of each pair is
    // checked, at indexes 3 and 5.
    ASSERT_EQ(m.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(m.begin(), m.begin() + 3), s.started_lines());
    EXPECT_EQ(m[3], "[INFO] Stopping stale OAuth helper process PID 111");
    EXPECT_EQ(m[5], "[INFO] Stopping stale OAuth helper process PID 222");
    EXPECT_EQ(Sandbox::read_record(s.root() / "taskkill"),
              (std::vector<std::vector<std::string>>{{"/PID", "111", "/F"}, {"/PID", "222", "/F"}}));
    EXPECT_TRUE(fs::is_empty(dir));
}

// Each block removes known folders and expects the duties to stop with that error instead of going
// on.
TEST(StartupDuties, ErrorsEndTheDuties) {
    {
        Start s;
        s.drop_known_folders();
        auto app = std::make_shared<FakeApp>();
        auto r = run_startup_duties(*app);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "unknown path");
    }
    {
        Start s;
        s.set_known_folder(os::KnownFolder::Profile, std::nullopt);
        s.set_known_folder(os::KnownFolder::LocalAppData, std::nullopt);
        auto app = std::make_shared<FakeApp>();
        auto r = run_startup_duties(*app);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "Local app data directory unavailable.");
        // The error comes before anything is logged, migration and start lines included.
        EXPECT_TRUE(s.log_messages().empty());
    }
}

// A migration that fails does not keep the program from starting: one warning with the error,
// then the other duties; the next start tries again.
TEST(StartupDuties, AFailedMigrationIsAWarning) {
    // A file where the roaming application folder belongs: the migration cannot create it.
    Start s;
    Sandbox::write(s.legacy() / "tools/t.txt", "");
    // A plain file sits at the application folder's path.
    Sandbox::write(s.app_dir(), "a file");
    auto app = std::make_shared<FakeApp>();
    auto r = run_startup_duties(*app);
    ASSERT_TRUE(r) << r.error();
    auto m = s.log_messages();
    // Five lines: the migration start, one warning and the three start lines, with no completion
    // line.
    ASSERT_EQ(m.size(), 5u);
    EXPECT_EQ(m[0], s.migration_lines()[0]);
    EXPECT_TRUE(m[1].starts_with("[WARN] Legacy app data migration failed: ")) << m[1];
    EXPECT_EQ(std::vector<std::string>(m.begin() + 2, m.end()), s.started_lines());
    // The folder still points at the legacy source, so the next start migrates again.
    EXPECT_EQ(legacy_migration_source(s.app_dir()), s.legacy());
}

// A top-level entry of the wrong kind (a file where a folder belongs) is left out like any other
// entry that cannot be copied: one warning naming it, and the rest migrated.
TEST(StartupDuties, ALegacyFileWhereAFolderBelongsIsLeftOut) {
    // Each top-level folder in turn is replaced by a plain file.
    for (const char* name : {"bin", "tools", "runtime"}) {
        SCOPED_TRACE(name);
        Start s;
        s.write_legacy();
        fs::remove_all(s.legacy() / name);
        Sandbox::write(s.legacy() / name, "a file");
        auto app = std::make_shared<FakeApp>();
        ASSERT_TRUE(run_startup_duties(*app));
        EXPECT_FALSE(fs::exists(s.app_dir() / name));
        for (const char* kept : {"bin/nlm.exe", "tools/notebooklm/lib.txt", "runtime/node/node.exe"}) {
            if (!std::string_view(kept).starts_with(name)) {
                EXPECT_TRUE(fs::exists(s.app_dir() / kept)) << kept;
            }
        }
        EXPECT_TRUE(fs::exists(s.app_dir() / "brimor-settings.json"));
        // After success, no ".migrating" sibling of the application folder is left.
        EXPECT_FALSE(fs::exists(fs::path(s.app_dir()) += ".migrating"));
        auto m = s.log_messages();
        // Six lines: the migration start, one warning, the completion line and the three start
        // lines.
        ASSERT_EQ(m.size(), 6u);
        EXPECT_TRUE(m[1].starts_with("[WARN] Legacy app data migration left out " +
                                     brimor::test::path_text(s.legacy() / name) + ": "))
            << m[1];
        EXPECT_EQ(m[2], s.migration_lines()[1]);
        // Once done, with the settings written, nothing is left to migrate.
        EXPECT_EQ(legacy_migration_source(s.app_dir()), std::nullopt);
    }
}

#ifndef _WIN32  // links and FIFOs
// An entry of the legacy folder that cannot be copied (a dangling link, a link back into the
// folder being copied, a FIFO) is left out with a warning naming it; a link to a folder is
// copied as that folder. The rest of the migration goes on.
TEST(StartupDuties, UncopyableLegacyEntriesAreLeftOutWithAWarning) {
    Start s;
    s.write_legacy();
    Sandbox::write(s.root() / "elsewhere/lib.txt", "linked tool");
    fs::create_symlink(s.root() / "nowhere", s.legacy() / "bin/dangling");
    fs::create_symlink(s.root() / "elsewhere", s.legacy() / "tools/linked");
    fs::create_symlink(s.legacy() / "tools", s.legacy() / "tools/loop");
    fs::create_symlink(s.root() / "nowhere", s.legacy() / "runtime/node/dangling");
    test::make_fifo(s.legacy() / "bin/fifo");
    test::FifoRelease release({s.legacy() / "bin/fifo"});
    auto app = std::make_shared<FakeApp>();
    auto r = run_startup_duties(*app);
    ASSERT_TRUE(r) << r.error();

    EXPECT_EQ(Sandbox::read(s.app_dir() / "bin/nlm.exe"), "legacy nlm");
    EXPECT_EQ(Sandbox::read(s.app_dir() / "runtime/node/node.exe"), "legacy node");
    EXPECT_EQ(Sandbox::read(s.app_dir() / "tools/notebooklm/lib.txt"), "legacy tool");
    EXPECT_FALSE(fs::is_symlink(s.app_dir() / "tools/linked"));
    EXPECT_EQ(Sandbox::read(s.app_dir() / "tools/linked/lib.txt"), "linked tool");
    EXPECT_FALSE(fs::exists(s.app_dir() / "tools/linked/loop"));
    for (const char* left_out : {"bin/dangling", "bin/fifo", "tools/loop", "runtime/node/dangling"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(s.app_dir() / left_out))) << left_out;
    EXPECT_TRUE(fs::exists(s.app_dir() / "brimor-settings.json"));

    auto m = s.log_messages();
    // Nine lines: the migration start, four warnings, the completion line and the three start
    // lines.
    ASSERT_EQ(m.size(), 9u);
    EXPECT_EQ(m.front(), s.migration_lines()[0]);
    // The warnings are matched by prefix as a set. Their order is not fixed, and each ends in
    // error text that is not checked.
    std::set<std::string> warned(m.begin() + 1, m.begin() + 5);
    std::set<std::string> expected;
    for (const char* left_out : {"bin/dangling", "bin/fifo", "tools/loop", "runtime/node/dangling"})
        expected.insert("[WARN] Legacy app data migration left out " + brimor::test::path_text(s.legacy() / left_out) + ": ");
    for (auto& w : warned) {
        auto it = std::find_if(expected.begin(), expected.end(), [&](auto& e) { return w.starts_with(e); });
        if (it == expected.end()) ADD_FAILURE() << "unexpected line: " << w;
        else expected.erase(it);
    }
    EXPECT_TRUE(expected.empty()) << "no warning for " << *expected.begin();
    EXPECT_EQ(m[5], s.migration_lines()[1]);
    EXPECT_EQ(std::vector<std::string>(m.begin() + 6, m.end()), s.started_lines());
}

// A link to a folder that holds the destination (the roaming folder, the profile) would copy the
// copy into itself without end: it is left out with a warning, into a new folder and an existing one.
TEST(StartupDuties, ALegacyLinkToAFolderHoldingTheDestinationIsLeftOut) {
    // The same links are tried into a new folder and into an existing empty one.
    for (bool existing : {false, true}) {
        SCOPED_TRACE(existing);
        Start s;
        s.write_legacy();
        if (existing) fs::create_directories(s.app_dir());
        fs::create_symlink(s.roaming(), s.legacy() / "tools/roaming");
        fs::create_symlink(s.home(), s.legacy() / "bin/home");
        fs::create_symlink(s.roaming(), s.legacy() / "runtime/node/roaming");
        auto app = std::make_shared<FakeApp>();
        ASSERT_TRUE(run_startup_duties(*app));
        EXPECT_EQ(Sandbox::read(s.app_dir() / "bin/nlm.exe"), "legacy nlm");
        EXPECT_EQ(Sandbox::read(s.app_dir() / "runtime/node/node.exe"), "legacy node");
        EXPECT_EQ(Sandbox::read(s.app_dir() / "tools/notebooklm/lib.txt"), "legacy tool");
        std::set<std::string> warned;
        for (auto& line : s.log_messages())
            if (line.starts_with("[WARN]")) warned.insert(line);
        std::set<std::string> expected;
        for (const char* left_out : {"tools/roaming", "bin/home", "runtime/node/roaming"}) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(s.app_dir() / left_out))) << left_out;
            expected.insert("[WARN] Legacy app data migration left out " + brimor::test::path_text(s.legacy() / left_out) +
                            ": a link to a folder that holds the copy's destination");
        }
        // The warning texts must match exactly, one for each link, with no other warning.
        EXPECT_EQ(warned, expected);
        EXPECT_EQ(s.log_messages().back(), s.started_lines().back());
    }
}
#endif

}  // namespace
}  // namespace brimor
