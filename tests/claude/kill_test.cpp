// Transactions on a large configuration, killed with SIGKILL at random moments: the file must
// always be the old content or the new one, never a torn mix.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <set>

#include "claude/config_file.hpp"
#include "claude/mcp_entries.hpp"
#include "fixture.hpp"
#include "log/log.hpp"
#include "os/fs.hpp"
#include "support/kill_harness.hpp"

using namespace brimor;
using brimor::test::ClaudeSandbox;
using brimor::test::Sandbox;
using brimor::test::test_input;
namespace fs = std::filesystem;

namespace {

// A few MB of the user's own servers, keys unsorted, with non-ASCII text. Long values keep the
// parse short, so most of a transaction is spent writing, where a kill could tear the file.
std::string large_config() {
    std::string s = "{\"mcpServers\": {\n";
    const std::string blob(1500, 'q');
    for (int i = 0; i < 2000; ++i) {
        if (i) s += ",\n";
        s += "\"server-" + std::to_string((i * 7919) % 2000) + "\": {\"command\": \"C:\\\\Tools\\\\srv" + std::to_string(i) +
             ".exe\", \"env\": {\"TOKEN\": \"t\\u00e9" + blob + std::to_string(i * 31) +
             "\", \"A\": \"Zürich\"}, \"args\": [\"--id\", " + std::to_string(i) + ", 1e2, \"x\"]}";
    }
    s += "}, \"globalShortcut\": \"Ctrl+Space\"}\n";
    return s;
}

// Reads into one reused buffer: the parent checks the file after every kill, and a fresh
// multi-MB allocation each time would cost more than the check.
void read_into(const fs::path& p, std::string& buf) {
    buf.clear();
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char chunk[1 << 16];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) buf.append(chunk, static_cast<std::size_t>(n));
    ::close(fd);
}

std::string expected_after(const std::string& text, const McpSetupInput& in) {
    auto tree = apply_servers_edit(json::parse(text).value(), managed_servers_edit(in)).value();
    return json::dump_pretty(tree).value() + "\n";
}

}  // namespace

TEST(ConfigKill, PosixInterruptedTransactionsLeaveOldOrNewFile) {
    test::MemoryTmp memory_tmp;
    ClaudeSandbox sb;
    reset_log_state_for_tests();  // no log growth from thousands of transactions
    const std::string original = large_config();
    ASSERT_GT(original.size(), 3'000'000u);
    // Two inputs that differ in the entry they write, so the file keeps changing.
    auto a = test_input(), b = test_input();
    a.endpoints.zelvane = "https://a.invalid/mcp";
    b.endpoints.zelvane = "https://b.invalid/mcp";
    const std::string after_a = expected_after(original, a);
    const std::string after_b = expected_after(after_a, b);
    ASSERT_EQ(expected_after(after_b, a), after_a);
    auto valid = [&](const std::string& t) { return t == original || t == after_a || t == after_b; };

    std::string last = original, text;
    last.reserve(original.size() * 2);
    text.reserve(original.size() * 2);

    // How long one warm transaction takes on this machine as loaded now.
    Sandbox::write(sb.config(), original);
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(update_claude_config(managed_servers_edit(a)));
    auto one = std::chrono::steady_clock::now() - t0;
    for (auto& name : sb.config_dir_names())
        if (name != "claude_desktop_config.json") fs::remove(sb.config_dir() / name);
    Sandbox::write(sb.config(), original);

    // A few helpers at once; each, once warmed up, is killed at a random moment of its first
    // transactions. Concurrent writers do not change the rule: every rename installs a whole file.
    test::KillPlan plan;
    plan.argv = {CLAUDE_KILL_HELPER, std::to_string(::getpid()), a.endpoints.zelvane, b.endpoints.zelvane};
    plan.slots = 4;
    plan.window = std::chrono::duration_cast<std::chrono::microseconds>(one * 2);
    plan = test::with_kill_options(plan);
    // A temporary still there at the next kill was left by a killed helper (a live one's lasts
    // one write): seeing one is enough to stop once the time is up.
    std::set<std::string> temps;
    bool temp_left = false;
    plan.enough = [&] {
        std::set<std::string> now;
        for (auto& name : sb.config_dir_names())
            if (name.find(".tmp-") != std::string::npos || name.starts_with("~")) now.insert(name);
        for (auto& name : now) temp_left = temp_left || temps.contains(name);
        temps.swap(now);
        return temp_left;
    };
    int changes = 0, torn = 0;
    auto stats = test::run_kills(plan, [&](int kills) {
        // The valid contents all parse, so equality with one of them is the whole check.
        read_into(sb.config(), text);
        torn += !valid(text);
        EXPECT_TRUE(valid(text)) << "kill " << kills << ": the file is neither the old nor the new content";
        if (!valid(text)) return false;
        changes += text != last;
        last.swap(text);
        // Finished backups are whole: an interrupted copy would be short. (Their content is
        // compared in full on every tenth kill; temporaries of live helpers are left alone.)
        for (auto& backup : sb.backups()) {
            auto name = backup.filename().string();
            auto size = fs::file_size(backup);
            EXPECT_TRUE(size == original.size() || size == after_a.size() || size == after_b.size()) << name;
            if (kills % 10 == 0) {
                read_into(backup, text);
                EXPECT_TRUE(valid(text)) << name;
            }
            fs::remove(backup);
        }
        return !::testing::Test::HasFailure();
    });
    const int kills = stats.kills;
    // Temporaries left behind mark kills that struck in the middle of a write.
    int mid_write = 0;
    for (auto& name : sb.config_dir_names()) {
        if (name.find(".tmp-") != std::string::npos || name.starts_with("~")) ++mid_write;
        else ASSERT_TRUE(name == "claude_desktop_config.json") << name;
    }
    auto ms = [](auto d) { return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()); };
    std::printf("kill test: configuration transaction: %d kills in %lld ms (one transaction %lld ms, reaping %lld ms), "
                "%d during a write, %d changed the file, %d torn\n",
                kills, ms(stats.took), ms(one), ms(stats.reap), mid_write, changes, torn);
    EXPECT_GE(kills, plan.minimum);
    EXPECT_GT(mid_write, 0);
}
