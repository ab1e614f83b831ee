// Every change the settings save makes to the disk fails once in turn.
#include <gtest/gtest.h>

#include "settings/settings.hpp"
#include "support/fake_app.hpp"
#include "support/faults.hpp"
#include "support/sandbox.hpp"

using namespace brimor;
using brimor::test::Sandbox;
namespace fs = std::filesystem;

// After each failure the file is exactly the previous one (or still missing), the error is the
// system's text, and no temporary file is left beside it.
TEST(SettingsFaults, EveryFailingChangeKeepsThePreviousFileOrWritesTheNewOne) {
    for (bool existing : {true, false}) {
        Sandbox sb;
        test::FakeApp app;
        const auto path = sb.roaming_data() / kSettingsFileName;
        auto old = default_settings();
        old.obsidian.vaults.push_back({"~/Vaults/Z\xC3\xBCrich", "Z\xC3\xBCrich", true});
        const std::string before = json::dump_pretty(settings_to_json(old)).value() + "\n";
        auto next = old;
        next.companions.notion = true;
        next.managed_server_keys = {"zelvane-ai", "notion"};
        const std::string after = json::dump_pretty(settings_to_json(next)).value() + "\n";
        Status r;
        auto reset = [&] {
            fs::remove_all(sb.roaming_data());
            if (existing) Sandbox::write(path, before);
        };
        auto check = [&](std::size_t n) {
            if (r) {
                EXPECT_EQ(Sandbox::read(path), after) << n;
            } else {
                EXPECT_EQ(r.error(), test::injected_fault_text()) << n;
                if (existing) EXPECT_EQ(Sandbox::read(path), before) << n;
                else EXPECT_FALSE(fs::exists(path)) << n;
            }
            if (!fs::exists(sb.roaming_data())) return;
            for (auto& e : fs::directory_iterator(sb.roaming_data())) EXPECT_EQ(e.path().filename(), kSettingsFileName) << n;
        };
        test::sweep_failing_changes(existing ? "settings save" : "settings save, new file", reset,
                                    [&] { r = save_settings(app, next); }, check);
    }
}
