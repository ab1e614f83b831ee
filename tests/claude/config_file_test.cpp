/*
 * Tests how the Claude Desktop configuration is read, written and updated inside a ClaudeSandbox.
 * read_config_json parses strictly and reports errors with a line and column, and
 * write_config_json writes sorted, indented JSON. update_claude_config applies an edit as a
 * transaction that locates, reads, parses, backs up, transforms, creates the folder and writes, in
 * that order. The tests drive each step to success and to failure, then check what is left on disk
 * and in the log.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <regex>

#include "claude/config_file.hpp"
#include "claude/mcp_entries.hpp"
#include "fixture.hpp"
#include "os/clock.hpp"
#include "os/fs.hpp"
#include "os/test_switches.hpp"

using namespace brimor;
using brimor::test::ClaudeSandbox;
using brimor::test::Sandbox;
using brimor::test::test_input;
namespace fs = std::filesystem;

namespace {

// Applies the edit for all managed servers built from the input; most tests use the default
// test_input.
Result<ConfigWriteResult> update_managed(const McpSetupInput& in = test_input()) {
    return update_claude_config(managed_servers_edit(in));
}

std::string log_text(const ClaudeSandbox& sb) { return sb.log(); }

}  // namespace

// Each text must fail with the exact message, which names the line and column where parsing
// stopped.
TEST(ConfigRead, StrictParserMessages) {
    ClaudeSandbox sb;
    const std::string lead = "Invalid Claude Desktop config JSON: ";
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"", lead + "EOF while parsing a value at line 1 column 0"},
        {"\xEF\xBB\xBF{}", lead + "expected value at line 1 column 1"},
        {"// note\n{}", lead + "expected value at line 1 column 1"},
        {"{\n  \"a\": 1,\n}", lead + "trailing comma at line 3 column 1"},
        {"{} {}", lead + "trailing characters at line 1 column 4"},
        {std::string(129, '[') + std::string(129, ']'), lead + "recursion limit exceeded at line 1 column 129"},
        {"{\"a\": \"\xC3\"}", lead + "invalid unicode code point at line 1 column 8"},
    };
    // One file is rewritten for every case, so each read sees only that case's text.
    auto p = sb.root() / "c.json";
    for (auto& c : cases) {
        Sandbox::write(p, c.text);
        auto r = read_config_json(p);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error(), c.error);
    }
    // Any value is accepted; white space may follow; the last repeated key wins.
    Sandbox::write(p, "[1, {\"k\": 1, \"k\": 2}]\r\n\t ");
    // The reader takes any top-level value, here an array, with trailing white space, and the
    // repeated k ends up as 2.
    EXPECT_EQ(read_config_json(p).value(), json::Json::parse(R"([1, {"k": 2}])"));
    // A missing file and a folder give the operating system's own error texts rather than a parse
    // error.
    EXPECT_EQ(read_config_json(sb.root() / "missing.json").error(), brimor::test::os_text::not_found());
    EXPECT_EQ(read_config_json(sb.root()).error(), brimor::test::os_text::is_a_folder());
}

TEST(ConfigWrite, RealisticFileComesBackSortedAndByteExact) {
    ClaudeSandbox sb;
    // The user's own servers, keys unsorted, with non-ASCII text, escapes and odd numbers.
    Sandbox::write(sb.config(), R"({
  "mcpServers": {
    "weather": {"command": "C:\\Tools\\weather.exe", "env": {"ZONE": "Europe/Zürich", "API_KEY": "k\"ey\u00e9\/x"}, "args": ["--units", "metric"]},
    "Ärger": {"command": "node", "args": []},
    "notion": {"command": "mine", "disabled": true}
  },
  "globalShortcut": "Ctrl+Space",
  "Theme": {"scale": 1e2, "big": 12345678901234567890, "neg": -42, "tiny": 0.1, "huge": 1.5e300, "zero": -0.0, "empty": {}, "list": [[], [1, null, false]]},
  "note": "tab\tnew\nline \u0001 \u2028 😀",
  "dup": 1, "dup": 2
}
)");
    // Notion is turned off so the edit leaves the user's own notion entry as it is instead of
    // replacing it.
    auto in = test_input();
    in.settings.companions.notion = false;  // the user's own "notion" stays as it is
    auto r = update_managed(in);
    ASSERT_TRUE(r) << r.error();
    const std::string expected = R"({
  "Theme": {
    "big": 12345678901234567890,
    "empty": {},
    "huge": 1.5e300,
    "list": [
      [],
      [
        1,
        null,
        false
      ]
    ],
    "neg": -42,
    "scale": 100.0,
    "tiny": 0.1,
    "zero": -0.0
  },
  "dup": 2,
  "globalShortcut": "Ctrl+Space",
  "mcpServers": {
    "notion": {
      "command": "mine",
      "disabled": true
    },
    "weather": {
      "args": [
        "--units",
        "metric"
      ],
      "command": "C:\\Tools\\weather.exe",
      "env": {
        "API_KEY": "k\"eyé/x",
        "ZONE": "Europe/Zürich"
      }
    },
    "zelvane-ai": {
      "args": [
        "/opt/node/node_modules/npm/bin/npx-cli.js",
        "-y",
        "mcp-remote",
        "https://mcp.zelvane.ai/mcp",
        "--transport",
        "http-only"
      ],
      "command": "/opt/node/node.exe",
      "env": {
        "PATH": ")" + brimor::test::path_list({"/opt/node", "/usr/bin", "/bin"}) + R"("
      }
    },
    "Ärger": {
      "args": [],
      "command": "node"
    }
  },
  "note": "tab\tnew\nline \u0001 )" "\xE2\x80\xA8" R"( 😀"
}
)";
    EXPECT_EQ(Sandbox::read(sb.config()), expected);
    // Writing what was read gives the same bytes again.
    ASSERT_TRUE(write_config_json(sb.config(), read_config_json(sb.config()).value()));
    EXPECT_EQ(Sandbox::read(sb.config()), expected);
}

TEST(ConfigWrite, NumbersComeBackInTheirShortestForm) {
    ClaudeSandbox sb;
    Sandbox::write(sb.config(), R"({"mcpServers": {}, "numbers": [1e21, 1e-7, 1e16, 0.1, 1e2]})");
    ASSERT_TRUE(update_managed(test_input()));
    auto text = Sandbox::read(sb.config());
    // Whole-valued doubles keep a .0 (1e2 becomes 100.0), while 1e21, 1e-7 and 1e16 stay in
    // exponent form.
    EXPECT_NE(text.find("\"numbers\": [\n    1e21,\n    1e-7,\n    1e16,\n    0.1,\n    100.0\n  ]"), std::string::npos)
        << text;
}

TEST(ConfigUpdate, MissingFileIsCreatedFromTheSkeleton) {
    ClaudeSandbox sb;
    // With no file the edit is applied to a skeleton, and the result reports created as true with
    // no backup path.
    auto r = update_claude_config(zelvane_server_edit(test_input()));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, (ConfigWriteResult{sb.config(), std::nullopt, true}));
    auto tree = read_config_json(sb.config()).value();
    // The skeleton plus the Zelvane edit holds one key, mcpServers, with one entry.
    EXPECT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree["mcpServers"].size(), 1u);
    EXPECT_TRUE(tree["mcpServers"].contains("zelvane-ai"));
    EXPECT_EQ(sb.config_dir_names(), std::set<std::string>{"claude_desktop_config.json"});
    // Nothing is backed up when there was no file.
    EXPECT_EQ(log_text(sb).find("Backed up"), std::string::npos);
    EXPECT_NE(log_text(sb).find("[INFO] Updated Claude Desktop config at " + brimor::test::exact_path_text(sb.config()) + "\n"), std::string::npos)
        << log_text(sb);
}

TEST(ConfigUpdate, ExistingFileIsBackedUpFirst) {
    ClaudeSandbox sb;
    const std::string original = "{\"mcpServers\":{\"mine\":{\"command\":\"x\"}},\"A\":1}";
    Sandbox::write(sb.config(), original);
#ifndef _WIN32
    // A file kept private (it may hold the user's API keys) stays private, its backup too
    // (POSIX permission bits; Windows keeps a file's access rules on the file itself).
    fs::permissions(sb.config(), fs::perms::owner_read | fs::perms::owner_write);
#endif
    auto r = update_managed();
    ASSERT_TRUE(r) << r.error();
    // An existing file gets a backup before the write.
    ASSERT_TRUE(r->backup_path);
#ifndef _WIN32
    EXPECT_EQ(fs::status(sb.config()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(*r->backup_path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
#endif
    EXPECT_FALSE(r->created);
    EXPECT_EQ(r->config_path, sb.config());
    EXPECT_EQ(sb.backups(), std::set<fs::path>{*r->backup_path});
    // A backup is named after the config plus .backup. and a local date and time, as in
    // claude_desktop_config.json.backup.20250131-142233.
    EXPECT_TRUE(std::regex_match(brimor::test::path_text(r->backup_path->filename()),
                                 std::regex(R"(claude_desktop_config\.json\.backup\.\d{8}-\d{6})")));
    EXPECT_EQ(Sandbox::read(*r->backup_path), original);
    auto text = Sandbox::read(sb.config());
    // Top-level keys are rewritten sorted, so A now comes before mcpServers.
    EXPECT_TRUE(text.starts_with("{\n  \"A\": 1,\n  \"mcpServers\": {\n    \"mine\"")) << text;
    EXPECT_TRUE(text.ends_with("}\n"));
    auto log = log_text(sb);
    auto backed = log.find("[INFO] Backed up Claude config to " + r->backup_path->string() + "\n");
    auto updated = log.find("[INFO] Updated Claude Desktop config at " + brimor::test::exact_path_text(sb.config()) + "\n");
    EXPECT_NE(backed, std::string::npos);
    EXPECT_NE(updated, std::string::npos);
    // The backup line is logged before the update line.
    EXPECT_LT(backed, updated);
}

// A transaction cut off by a kill leaves its temporaries beside the configuration: the next one
// removes those that are stale, and only names of the program's own two forms (the replacing
// write's and a backup's before it takes its name) that are plain files. Real backups, fresh
// temporaries (a transaction running now) and the user's files stay.
TEST(ConfigUpdate, StaleTemporariesOfAnEarlierTransactionAreRemoved) {
    ClaudeSandbox sb;
    Sandbox::write(sb.config(), R"({"mcpServers":{}})");
    // Files dated an hour back count as stale for the cleanup.
    const auto hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
    auto old_file = [&](const std::string& name) {
        Sandbox::write(sb.config_dir() / name, "partial");
        fs::last_write_time(sb.config_dir() / name, hour_ago);
    };
    // Removed: tmp- followed by one to nine digits, and ~digits- followed by a backup name with an
    // 8-digit date and a 6-digit time.
    const std::set<std::string> removed = {
        "claude_desktop_config.json.tmp-123456789",
        "claude_desktop_config.json.tmp-0",
        "~42-claude_desktop_config.json.backup.20250131-142233",
    };
    for (auto& n : removed) old_file(n);
    // Kept: real backups; tmp- with no digits, with a letter or with ten digits; another file's
    // temporary; and backup temporaries with no leading digits, a 7-digit date or anything after
    // the time.
    const std::set<std::string> kept = {
        "claude_desktop_config.json.backup.20250131-142233",
        "claude_desktop_config.json.backup.20250131-142233-2",
        "claude_desktop_config.json.tmp-",
        "claude_desktop_config.json.tmp-12a",
        "claude_desktop_config.json.tmp-1234567890",
        "other.json.tmp-1",
        "~-claude_desktop_config.json.backup.20250131-142233",
        "~42-claude_desktop_config.json.backup.2025013-142233",
        "~42-claude_desktop_config.json.backup.20250131-142233-2",
        "~42-claude_desktop_config.json.backup.20250131-142233.txt",
    };
    for (auto& n : kept) old_file(n);
    // Written now, so it is fresh and counts as a running transaction's temporary.
    Sandbox::write(sb.config_dir() / "claude_desktop_config.json.tmp-77", "running now");
    // A folder with a temporary's name stays even when old, since only plain files are removed.
    fs::create_directories(sb.config_dir() / "claude_desktop_config.json.tmp-78");
    std::error_code ignored;  // Wine cannot set a folder's time
    fs::last_write_time(sb.config_dir() / "claude_desktop_config.json.tmp-78", hour_ago, ignored);

    auto r = update_managed();
    ASSERT_TRUE(r) << r.error();
    auto names = sb.config_dir_names();
    for (auto& n : removed) EXPECT_FALSE(names.contains(n)) << n;
    for (auto& n : kept) EXPECT_TRUE(names.contains(n)) << n;
    EXPECT_TRUE(names.contains("claude_desktop_config.json.tmp-77"));
    EXPECT_TRUE(names.contains("claude_desktop_config.json.tmp-78"));
    EXPECT_EQ(Sandbox::read(sb.config_dir() / "claude_desktop_config.json.backup.20250131-142233"), "partial");
}

TEST(ConfigUpdate, BackupsNeverOverwriteEachOther) {
    ClaudeSandbox sb;
    // Take this second's name and the next ones', so the transaction must pick "-2".
    std::time_t now = std::time(nullptr);
    std::set<std::string> taken;
    for (int k = 0; k < 3; ++k) {
        std::time_t t = now + k;
        std::tm tm{};
#ifdef _WIN32
        localtime_s(&tm, &t);
#else
        localtime_r(&t, &tm);
#endif
        char buf[32];
        std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
        auto name = std::string("claude_desktop_config.json.backup.") + buf;
        Sandbox::write(sb.config_dir() / name, "earlier backup");
        taken.insert(name);
    }
    Sandbox::write(sb.config(), "{\"v\":1}");
    auto first = update_managed();
    ASSERT_TRUE(first) << first.error();
    auto second = update_managed();
    ASSERT_TRUE(second) << second.error();
    auto first_name = brimor::test::path_text(first->backup_path->filename());
    auto second_name = brimor::test::path_text(second->backup_path->filename());
    // The name without its -2 suffix must be one of the taken names, which shows that the suffix
    // was added to a second already in use.
    EXPECT_TRUE(taken.contains(first_name.substr(0, first_name.size() - 2)) && first_name.ends_with("-2")) << first_name;
    EXPECT_NE(first_name, second_name);
    EXPECT_EQ(Sandbox::read(*first->backup_path), "{\"v\":1}");
    // The second backup holds the file as the first update left it, the same as the current file
    // since both updates apply the same edit.
    EXPECT_EQ(Sandbox::read(*second->backup_path), Sandbox::read(sb.config()));
    for (auto& name : taken) EXPECT_EQ(Sandbox::read(sb.config_dir() / name), "earlier backup");
}

// Each failing step of the transaction, and what it leaves on disk.
TEST(ConfigUpdate, FailureTable) {
    {  // locate: no folder to put the file in
        ClaudeSandbox sb;
        // With the known folders dropped there is nowhere to find the config, so the transaction
        // fails before it touches the disk.
        sb.drop_known_folders();
        EXPECT_EQ(update_managed().error(), "Unsupported platform for Claude Desktop.");
    }
    {  // read: the configuration is a folder
        ClaudeSandbox sb;
        // A folder where the file should be fails at the read step and is left as it was.
        fs::create_directories(sb.config() / "inner");
        EXPECT_EQ(update_managed().error(), brimor::test::os_text::is_a_folder());
        EXPECT_EQ(sb.config_dir_names(), std::set<std::string>{"claude_desktop_config.json"});
        EXPECT_TRUE(fs::is_directory(sb.config() / "inner"));
    }
    // parse: never backed up, never changed.
    for (std::string text : {std::string(""), std::string("\xEF\xBB\xBF{\"mcpServers\":{}}"), std::string("{\"a\":1,}")}) {
        ClaudeSandbox sb;
        Sandbox::write(sb.config(), text);
        auto r = update_managed();
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().starts_with("Invalid Claude Desktop config JSON: ")) << r.error();
        EXPECT_EQ(Sandbox::read(sb.config()), text);
        EXPECT_TRUE(sb.backups().empty());
    }
    {
        ClaudeSandbox sb;
        Sandbox::write(sb.config(), "");
        EXPECT_EQ(update_managed().error(), "Invalid Claude Desktop config JSON: EOF while parsing a value at line 1 column 0");
        Sandbox::write(sb.config(), "\xEF\xBB\xBF{}");
        EXPECT_EQ(update_managed().error(), "Invalid Claude Desktop config JSON: expected value at line 1 column 1");
    }
    {  // backup: a copy cut part-way leaves no backup at all, and the file untouched
        ClaudeSandbox sb;
        const std::string original = "{\"mcpServers\":{\"mine\":{\"command\":\"x\"}}}";
        Sandbox::write(sb.config(), original);
        Result<ConfigWriteResult> r = fail("not run");
        // Tries up to five times until the fault fires, because the fault is keyed to a backup
        // name with the current second and a clock tick would miss it; a success is undone before
        // the next try.
        for (int attempt = 0; attempt < 5 && (r || r.error() != brimor::test::os_text::write_fault()); ++attempt) {
            // The backup's name carries the second; retry should the clock tick in between.
            os::set_write_fault_for_tests(".backup." + os::local_time_format("%Y%m%d-%H%M%S"), 5);
            r = update_managed();
            os::set_write_fault_for_tests("");
            if (r) {
                Sandbox::write(sb.config(), original);
                for (auto& b : sb.backups()) fs::remove(b);
            }
        }
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), brimor::test::os_text::write_fault());
        EXPECT_EQ(Sandbox::read(sb.config()), original);
        // Only the config remains: no part of the cut backup copy is left.
        EXPECT_EQ(sb.config_dir_names(), std::set<std::string>{"claude_desktop_config.json"});
    }
    // transform: the file stays, the backup made before stays.
    for (auto [text, error] : {std::pair<std::string, std::string>{"[{\"mcpServers\": {}}]", kConfigNotObject},
                               {"{\"mcpServers\": \"none\"}", kServersNotObject},
                               {"{\"mcpServers\": []}", kServersNotObject}}) {
        ClaudeSandbox sb;
        Sandbox::write(sb.config(), text);
        EXPECT_EQ(update_managed().error(), error);
        EXPECT_EQ(Sandbox::read(sb.config()), text);
        ASSERT_EQ(sb.backups().size(), 1u);
        EXPECT_EQ(Sandbox::read(*sb.backups().begin()), text);
    }
    {  // create folder: a file where the configuration's folder must be
        ClaudeSandbox sb;
        // A file in place of the config folder makes folder creation fail with the already-exists
        // text.
        Sandbox::write(sb.config_dir(), "not a folder");
        EXPECT_EQ(update_managed().error(), brimor::test::os_text::already_exists());
        EXPECT_EQ(Sandbox::read(sb.config_dir()), "not a folder");
    }
    {  // write cut part-way: the old file stays whole beside its backup, no temporary left
        ClaudeSandbox sb;
        const std::string original = "{\"mcpServers\":{\"mine\":{\"command\":\"x\"}}}";
        Sandbox::write(sb.config(), original);
        // The fault hits the new config's write, which goes through a temporary, so the old file
        // survives whole.
        os::set_write_fault_for_tests("claude_desktop_config.json", 40);
        auto r = update_managed();
        os::set_write_fault_for_tests("");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), brimor::test::os_text::write_fault());
        EXPECT_EQ(Sandbox::read(sb.config()), original);
        ASSERT_EQ(sb.backups().size(), 1u);
        EXPECT_EQ(Sandbox::read(*sb.backups().begin()), original);
        // Two names, the config and its backup, with no temporary left behind.
        EXPECT_EQ(sb.config_dir_names().size(), 2u);
        // The update line is logged only after a successful write.
        EXPECT_EQ(log_text(sb).find("Updated Claude Desktop config"), std::string::npos);
    }
}

#ifndef _WIN32  // a link loop answers ELOOP; Windows links need a privilege, and Wine makes none
// Read: a file that exists but cannot be examined is not taken for a missing one.
TEST(ConfigUpdate, PosixLinkLoopIsNotTakenForAMissingFile) {
    ClaudeSandbox sb;
    fs::create_directories(sb.config_dir());
    fs::create_symlink("loop-b", sb.config());
    fs::create_symlink("claude_desktop_config.json", sb.config_dir() / "loop-b");
    // The loop error is returned as it is, rather than being taken for a missing file, and the
    // links stay untouched.
    EXPECT_EQ(update_managed().error(), "Too many levels of symbolic links (os error 40)");
    EXPECT_TRUE(fs::is_symlink(sb.config()));
    EXPECT_EQ(sb.config_dir_names(), (std::set<std::string>{"claude_desktop_config.json", "loop-b"}));
}
#endif

// Read-only is met only at the write, so the backup is made first and the failure leaves two
// files.
TEST(ConfigUpdate, ReadOnlyFileIsRefusedAfterItsBackup) {
    ClaudeSandbox sb;
    const std::string original = "{\"mcpServers\": {}}";
    Sandbox::write(sb.config(), original);
    fs::permissions(sb.config(), fs::perms::owner_write, fs::perm_options::remove);  // Windows: the read-only mark
    auto r = update_managed();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), brimor::test::os_text::access_denied());
    EXPECT_EQ(Sandbox::read(sb.config()), original);
    // The read-only mark is kept.
    EXPECT_EQ(fs::status(sb.config()).permissions() & fs::perms::owner_write, fs::perms::none);
    ASSERT_EQ(sb.backups().size(), 1u);
    EXPECT_EQ(sb.config_dir_names().size(), 2u);
}

// The link itself stays a link, the target file gets the update, and the backup holds the target's
// old content.
TEST(ConfigUpdate, LinkedFileIsUpdatedThroughTheLink) {
    ClaudeSandbox sb;
    auto target = sb.root() / "dotfiles/claude.json";
    Sandbox::write(target, "{\"mcpServers\":{\"mine\":{\"command\":\"x\"}}}");
    fs::create_directories(sb.config_dir());
    brimor::test::make_file_link(target, sb.config());
    auto r = update_managed();
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(brimor::test::is_file_link(sb.config()));
    auto tree = read_config_json(target).value();
    EXPECT_TRUE(tree["mcpServers"].contains("mine"));
    EXPECT_TRUE(tree["mcpServers"].contains("zelvane-ai"));
    EXPECT_EQ(Sandbox::read(*r->backup_path), "{\"mcpServers\":{\"mine\":{\"command\":\"x\"}}}");
}
