// Transactions on a large configuration, killed with SIGKILL at random moments: the file must
// always be the old content or the new one, never a torn mix.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <thread>

#include "claude/config_file.hpp"
#include "claude/mcp_entries.hpp"
#include "fixture.hpp"
#include "log/log.hpp"
#include "os/fs.hpp"

using namespace brimor;
using brimor::test::ClaudeSandbox;
using brimor::test::Sandbox;
using brimor::test::test_input;
namespace fs = std::filesystem;

extern char** environ;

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
    auto tree = apply_managed_mcp_servers(json::parse(text).value(), in).value();
    return json::dump_pretty(tree).value() + "\n";
}

// SIGKILL tests process death, not power loss: on a memory file system the rename rule is the
// same and the writes' flushes cost nothing, so the test stays quick.
struct MemoryTmp {
    std::optional<std::string> saved;
    MemoryTmp() {
        if (const char* v = std::getenv("BRIMOR_TEST_TMP")) saved = v;
        if (!saved && fs::is_directory("/dev/shm") && ::access("/dev/shm", W_OK) == 0) ::setenv("BRIMOR_TEST_TMP", "/dev/shm", 1);
    }
    ~MemoryTmp() {
        if (!saved) ::unsetenv("BRIMOR_TEST_TMP");
    }
};

}  // namespace

TEST(ConfigKill, InterruptedTransactionsLeaveOldOrNewFile) {
    MemoryTmp memory_tmp;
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

    const std::string parent = std::to_string(::getpid());
    // Starts a child whose standard output is `ready_fd`'s pipe.
    auto spawn = [&](int& ready_fd) -> pid_t {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        std::vector<std::string> args{CLAUDE_KILL_HELPER, parent, a.endpoints.zelvane, b.endpoints.zelvane};
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        int rc = ::posix_spawn(&pid, CLAUDE_KILL_HELPER, &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        ::close(fds[1]);
        if (rc != 0) {
            ::close(fds[0]);
            return -1;
        }
        ready_fd = fds[0];
        return pid;
    };
    std::string last = original, text;
    last.reserve(original.size() * 2);
    text.reserve(original.size() * 2);

    // How long one warm transaction takes on this machine as loaded now.
    Sandbox::write(sb.config(), original);
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(update_claude_config(a, apply_managed_mcp_servers));
    auto one = std::chrono::steady_clock::now() - t0;
    for (auto& name : sb.config_dir_names())
        if (name != "claude_desktop_config.json") fs::remove(sb.config_dir() / name);
    Sandbox::write(sb.config(), original);

    // A few children at once; each, once warmed up, is killed at a random moment of its first
    // transactions. Concurrent writers do not change the rule: every rename installs a whole file.
    const auto one_us = std::chrono::duration_cast<std::chrono::microseconds>(one).count();
    std::mt19937 rng(12345);
    std::uniform_int_distribution<long> when(0, one_us * 2);
    struct Slot {
        pid_t pid = -1;
        int ready_fd = -1;  // open until the child reports it is warmed up
        std::chrono::steady_clock::time_point deadline;
    };
    constexpr int kTarget = 200, kSlots = 4;
    int kills = 0, changes = 0, started = 0;
    std::chrono::steady_clock::duration reap{};
    std::vector<Slot> slots(kSlots);
    // A failed check must not leave children writing into the sandbox as it is removed.
    struct KillAll {
        std::vector<Slot>& slots;
        ~KillAll() {
            for (auto& slot : slots) {
                if (slot.pid <= 0) continue;
                ::kill(slot.pid, SIGKILL);
                ::waitpid(slot.pid, nullptr, 0);
                if (slot.ready_fd >= 0) ::close(slot.ready_fd);
            }
        }
    } kill_all{slots};
    auto start = std::chrono::steady_clock::now();
    auto launch = [&](Slot& slot) {
        slot.pid = spawn(slot.ready_fd);
        ++started;
        return slot.pid > 0;
    };
    for (auto& slot : slots) ASSERT_TRUE(launch(slot));
    while (!slots.empty()) {
        // Arm the children that have warmed up.
        std::vector<pollfd> waiting;
        for (auto& slot : slots)
            if (slot.ready_fd >= 0) waiting.push_back({slot.ready_fd, POLLIN, 0});
        auto now = std::chrono::steady_clock::now();
        auto next = slots.end();
        for (auto it = slots.begin(); it != slots.end(); ++it)
            if (it->ready_fd < 0 && (next == slots.end() || it->deadline < next->deadline)) next = it;
        int timeout_ms = next == slots.end() ? 20000
                                             : static_cast<int>(std::max<long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                                      next->deadline - now).count()));
        if (!waiting.empty() && ::poll(waiting.data(), waiting.size(), timeout_ms) > 0) {
            for (auto& w : waiting) {
                if (!w.revents) continue;
                for (auto& slot : slots) {
                    if (slot.ready_fd != w.fd) continue;
                    ::close(slot.ready_fd);
                    slot.ready_fd = -1;
                    slot.deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(when(rng));
                }
            }
            continue;
        }
        if (next == slots.end()) FAIL() << "no child got ready";
        std::this_thread::sleep_until(next->deadline);

        auto k0 = std::chrono::steady_clock::now();
        ::kill(next->pid, SIGKILL);
        ::waitpid(next->pid, nullptr, 0);
        reap += std::chrono::steady_clock::now() - k0;
        ++kills;
        // Bounded in time as well, for a heavily loaded machine.
        if (started < kTarget && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) ASSERT_TRUE(launch(*next));
        else slots.erase(next);

        // The valid contents all parse, so equality with one of them is the whole check.
        read_into(sb.config(), text);
        ASSERT_TRUE(valid(text)) << "kill " << kills << ": the file is neither the old nor the new content";
        changes += text != last;
        last.swap(text);
        // Finished backups are whole: an interrupted copy would be short. (Their content is
        // compared in full on every tenth kill; temporaries of live children are left alone.)
        for (auto& backup : sb.backups()) {
            auto name = backup.filename().string();
            auto size = fs::file_size(backup);
            ASSERT_TRUE(size == original.size() || size == after_a.size() || size == after_b.size()) << name;
            if (kills % 10 == 0) {
                read_into(backup, text);
                ASSERT_TRUE(valid(text)) << name;
            }
            fs::remove(backup);
        }
    }
    // Temporaries left behind mark kills that struck in the middle of a write.
    int mid_write = 0;
    for (auto& name : sb.config_dir_names()) {
        if (name.find(".tmp-") != std::string::npos || name.starts_with("~")) ++mid_write;
        else ASSERT_TRUE(name == "claude_desktop_config.json") << name;
    }
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    auto ms = [](auto d) { return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()); };
    std::printf("kill test: %d kills in %lld ms (one transaction %lld ms, reaping %lld ms), %d during a write, %d changed the file\n",
                kills, ms(took), ms(one), ms(reap), mid_write, changes);
    EXPECT_GE(kills, 20);  // a small, busy machine still lands enough kills
    EXPECT_GT(mid_write, 0);
}
