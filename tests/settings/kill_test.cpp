// Settings saves killed with SIGKILL at random moments: the file is always one whole record.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "kill_records.hpp"
#include "support/fake_app.hpp"
#include "support/kill_harness.hpp"
#include "support/sandbox.hpp"

using namespace brimor;
using brimor::test::Sandbox;
namespace fs = std::filesystem;

TEST(SettingsKill, InterruptedSavesLeaveOneWholeRecord) {
    // On the disk, not in memory: the save's flush then takes long enough for kills to land
    // during the write of a file this small.
    Sandbox sb;
    test::FakeApp app;
    const auto path = sb.roaming_data() / kSettingsFileName;
    const std::string a = test::settings_file_text(test::kill_test_settings(false));
    const std::string b = test::settings_file_text(test::kill_test_settings(true));
    ASSERT_GT(a.size(), 200'000u);
    Sandbox::write(path, a);

    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(save_settings(app, test::kill_test_settings(true)));
    auto one = std::chrono::steady_clock::now() - t0;

    // One helper at a time, so whatever temporary file a kill leaves is that helper's.
    test::KillPlan plan;
    plan.argv = {SETTINGS_KILL_HELPER, std::to_string(::getpid())};
    plan.kills = 100;
    plan.limit = std::chrono::seconds(10);
    plan.window = std::chrono::duration_cast<std::chrono::microseconds>(one * 3);
    plan = test::with_kill_options(plan);
    int mid_write = 0, changes = 0, torn = 0;
    plan.enough = [&] { return mid_write > 0; };
    std::string last = b;
    auto stats = test::run_kills(plan, [&](int kill) {
        std::string text = Sandbox::read(path);
        torn += text != a && text != b;
        EXPECT_TRUE(text == a || text == b) << "kill " << kill << ": the settings file is no whole record (" << text.size()
                                            << " bytes)";
        changes += text != last;
        last = std::move(text);
        bool partial = false;
        for (auto& e : fs::directory_iterator(sb.roaming_data())) {
            if (e.path().filename() == kSettingsFileName) continue;
            EXPECT_NE(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
            partial = true;
            fs::remove(e.path());
        }
        mid_write += partial;
        return !::testing::Test::HasFailure();
    });
    EXPECT_TRUE(load_settings(app));
    std::printf("kill test: settings save: %d kills in %lld ms (one save %lld ms), %d during a write, %d changed the file, %d torn\n",
                stats.kills, static_cast<long long>(stats.took.count()),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(one).count()), mid_write, changes, torn);
    EXPECT_GE(stats.kills, plan.minimum);
    EXPECT_GT(mid_write, 0);
}
