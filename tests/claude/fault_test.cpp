// Every change the configuration transaction makes to the disk fails once in turn.
#include <gtest/gtest.h>

#include "claude/config_file.hpp"
#include "claude/mcp_entries.hpp"
#include "fixture.hpp"
#include "support/faults.hpp"

using namespace brimor;
using brimor::test::ClaudeSandbox;
using brimor::test::Sandbox;
namespace fs = std::filesystem;

// After each failure the file is exactly as before (or still missing), the error is the system's
// text, every backup beside it is whole, and nothing else is left there.
TEST(ConfigFaults, EveryFailingChangeLeavesTheOldFileOrTheNewOne) {
    for (bool existing : {true, false}) {
        ClaudeSandbox sb;
        const std::string before = "{\"mcpServers\": {\"mine\": {\"command\": \"x\"}}, \"Zoom\": \"\xC3\xA9\"}\n";
        auto start = existing ? json::parse(before).value() : json::Json{{"mcpServers", json::Json::object()}};
        const std::string after = json::dump_pretty(apply_servers_edit(start, managed_servers_edit(test::test_input())).value()).value() + "\n";
        Result<ConfigWriteResult> r;
        auto reset = [&] {
            fs::remove_all(sb.config_dir());
            if (existing) Sandbox::write(sb.config(), before);
        };
        auto run = [&] { r = update_claude_config(managed_servers_edit(test::test_input())); };
        auto check = [&](std::size_t n) {
            if (r) {
                EXPECT_EQ(Sandbox::read(sb.config()), after) << n;
            } else {
                EXPECT_EQ(r.error(), test::injected_fault_text()) << n;
                if (existing) EXPECT_EQ(Sandbox::read(sb.config()), before) << n;
                else EXPECT_FALSE(fs::exists(sb.config())) << n;
            }
            for (const auto& name : sb.config_dir_names()) {
                if (name == "claude_desktop_config.json") continue;
                ASSERT_TRUE(name.starts_with("claude_desktop_config.json.backup.")) << n << ": " << name;
                EXPECT_EQ(Sandbox::read(sb.config_dir() / name), before) << n << ": " << name;
            }
        };
        auto sweep = test::sweep_failing_changes(existing ? "configuration transaction" : "configuration transaction, new file",
                                                 reset, run, check);
        EXPECT_GE(sweep.cases, existing ? 4u : 2u);  // at least the backup's copy and move, the write and its move
    }
}
