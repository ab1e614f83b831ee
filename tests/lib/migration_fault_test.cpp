// Every change the legacy data migration makes to the disk fails once in turn.
#include <gtest/gtest.h>

#include <map>

#include "lib/legacy_migration.hpp"
#include "settings/settings.hpp"
#include "support/fake_app.hpp"
#include "support/faults.hpp"
#include "support/sandbox.hpp"

namespace brimor {
namespace {

namespace fs = std::filesystem;
using test::Sandbox;

// Maps each file that is not a directory to its content, keyed by its path relative to dir with
// forward slashes. An absent dir gives an empty map.
std::map<std::string, std::string> files_under(const fs::path& dir) {
    std::map<std::string, std::string> out;
    if (!fs::exists(dir)) return out;
    for (auto& e : fs::recursive_directory_iterator(dir))
        if (!e.is_directory()) out[fs::relative(e.path(), dir).generic_string()] = Sandbox::read(e.path());
    return out;
}

// A failed migration leaves a new folder absent, and an existing one without "runtime" and the
// settings file (so the next start migrates again) holding only whole copies; the error is the
// failed operation's text, and the next start completes the migration.
TEST(MigrationFaults, EveryFailingChangeLeavesTheFolderAsBeforeOrToBeMigratedAgain) {
    // The sweep runs twice: once with no destination folder, and once with an existing empty one.
    for (bool existing : {false, true}) {
        Sandbox sb;
        test::FakeApp app;
        const auto legacy = sb.roaming() / "ai.tolvenka.companion";
        const auto dir = sb.roaming_data();
        // node.exe is 70,000 bytes, far larger than the rest, so a copy cut short would not match
        // it.
        const std::map<std::string, std::string> copied = {
            {"runtime/node/node.exe", std::string(70'000, 'n')},
            {"runtime/node/node_modules/npm/bin/npx-cli.js", "npx"},
            {"bin/nlm.exe", "nlm"},
            {"tools/notebooklm/lib.txt", "tool"},
            {"tools/notebooklm/sub/more.txt", "more"},
        };
        for (auto& [rel, bytes] : copied) Sandbox::write(legacy / rel, bytes);
        Sandbox::write(legacy / kSettingsFileName, R"({"companions":{"foundry":true}})");
        Status r;
        // Runs before each case. It clears the destination and its ".migrating" sibling, then
        // recreates an empty destination when testing an existing folder.
        auto reset = [&] {
            fs::remove_all(dir);
            fs::remove_all(sb.roaming() / (kAppIdentifier + std::string(".migrating")));
            if (existing) fs::create_directories(dir);
        };
        auto migrate = [&] { r = migrate_legacy_app_data(app, legacy, dir); };
        auto check = [&](std::size_t n) {
            SCOPED_TRACE(n);
            // Every file under roaming outside the legacy folder must lie in the application
            // folder. Apart from the settings file, each must equal a whole copied file, so a
            // half-written file or one left beside the folder fails.
            auto roaming = files_under(sb.roaming());
            for (auto& [rel, bytes] : roaming)
                if (!rel.starts_with("ai.tolvenka.companion/")) {
                    auto in_dir = rel.substr(std::string(kAppIdentifier).size() + 1);
                    ASSERT_TRUE(rel.starts_with(std::string(kAppIdentifier) + "/")) << "left beside: " << rel;
                    if (in_dir != kSettingsFileName) {
                        EXPECT_EQ(copied.at(in_dir), bytes) << rel;  // whole
                    }
                }
            if (r) {
                auto after = files_under(dir);
                ASSERT_TRUE(after.contains(kSettingsFileName));
                after.erase(kSettingsFileName);
                EXPECT_EQ(after, copied);
                return;
            }
            // On failure, the error must be exactly the text of the fault that was injected.
            EXPECT_EQ(r.error(), test::injected_fault_text());
            if (!existing) {
                EXPECT_FALSE(fs::exists(dir));
            }
            EXPECT_FALSE(fs::exists(dir / "runtime"));
            EXPECT_FALSE(fs::exists(dir / kSettingsFileName));
            // A failed migration must leave the folder still seen as needing migration from the
            // same legacy folder. A second run with no fault must then complete it.
            ASSERT_EQ(legacy_migration_source(dir), legacy);
            migrate();
            ASSERT_TRUE(r) << r.error();
            auto after = files_under(dir);
            after.erase(kSettingsFileName);
            EXPECT_EQ(after, copied);
        };
        auto sweep = test::sweep_failing_changes(existing ? "legacy migration, empty folder" : "legacy migration", reset,
                                                 migrate, check);
        // More than ten failing changes must be found, so the sweep cannot pass by reaching none.
        EXPECT_GT(sweep.cases, 10u);
    }
}

}  // namespace
}  // namespace brimor
