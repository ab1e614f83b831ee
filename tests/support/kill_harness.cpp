/*
 * Runs the kill loop declared in the header. Each slot's helper is started with posix_spawn, and
 * its standard output is a pipe that the loop polls for the ready byte. A slot whose byte (or
 * hangup) arrives is armed with a deadline drawn from a seeded generator. The loop sleeps until
 * the earliest armed deadline, then kills and reaps that helper and calls `after_kill`. It then
 * either restarts the slot or retires it. A guard object kills and reaps whatever is still alive
 * on every way out.
 */
#include "support/kill_harness.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <thread>

extern char** environ;

namespace brimor::test {

namespace {

using Clock = std::chrono::steady_clock;

// One helper position. `pid` is -1 when no helper of the slot is alive, and `deadline` only counts
// once `ready_fd` has been closed and set to -1.
struct Slot {
    pid_t pid = -1;
    int ready_fd = -1;  // open until the helper reports it is warmed up
    Clock::time_point deadline;
};

// Starts a helper whose standard output is the returned pipe's read end.
pid_t spawn(const std::vector<std::string>& args, int& ready_fd) {
    int fds[2];
    // Close-on-exec keeps these ends out of helpers spawned later; the dup2 onto descriptor 1
    // gives the child a copy without that flag, so the child keeps its standard output.
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    // The copy gives non-const buffers for the `char*` argv that posix_spawn takes.
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& arg : copy) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does no PATH search, so `argv[0]` must be a path to the helper.
    int rc = ::posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return -1;
    }
    // Once the parent drops its write end, a helper that dies before writing makes the read end
    // hang up; poll then reports it, and the slot is armed like a ready one.
    ready_fd = fds[0];
    return pid;
}

// Falls back for unset, empty, partly numeric, zero or negative values: "300" gives 300, while
// "3x" and "0" give `fallback`.
int env_int(const char* name, int fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    long n = std::strtol(v, &end, 10);
    return (end && *end == '\0' && n > 0) ? static_cast<int>(n) : fallback;
}

}  // namespace

MemoryTmp::MemoryTmp() {
    if (const char* v = std::getenv("BRIMOR_TEST_TMP")) saved_ = v;
    // Only fills in `BRIMOR_TEST_TMP` when nothing set it; `saved_` tells the destructor whether
    // the variable was there before.
    if (!saved_ && ::access("/dev/shm", W_OK) == 0) ::setenv("BRIMOR_TEST_TMP", "/dev/shm", 1);
}

MemoryTmp::~MemoryTmp() {
    if (!saved_) ::unsetenv("BRIMOR_TEST_TMP");
}

KillPlan with_kill_options(KillPlan plan) {
    plan.kills = env_int("BRIMOR_KILLS", plan.kills);
    // Keeps a small override reachable: with BRIMOR_KILLS=5 and a minimum of 20, the minimum
    // becomes 5.
    plan.minimum = std::min(plan.minimum, plan.kills);
    plan.limit = std::chrono::seconds(env_int("BRIMOR_KILL_SECONDS", static_cast<int>(plan.limit.count())));
    return plan;
}

KillStats run_kills(const KillPlan& plan, const std::function<bool(int kill)>& after_kill) {
    KillStats stats;
    std::mt19937 rng(plan.seed);
    // Delays are in microseconds and at least [0, 1], so a zero window still draws a valid range.
    std::uniform_int_distribution<long> when(0, std::max<long>(1, plan.window.count()));
    std::vector<Slot> slots(static_cast<std::size_t>(plan.slots));
    // A failed check must not leave helpers writing into the sandbox while it is removed.
    struct KillAll {
        std::vector<Slot>& slots;
        // Runs on every return and break below, including the failure paths.
        ~KillAll() {
            for (auto& slot : slots) {
                if (slot.pid <= 0) continue;
                ::kill(slot.pid, SIGKILL);
                ::waitpid(slot.pid, nullptr, 0);
                if (slot.ready_fd >= 0) ::close(slot.ready_fd);
            }
        }
    } kill_all{slots};
    const auto start = Clock::now();
    int started = 0;
    // Counts every attempt, failed or not, against `plan.kills`.
    auto launch = [&](Slot& slot) {
        slot.pid = spawn(plan.argv, slot.ready_fd);
        ++started;
        return slot.pid > 0;
    };
    for (auto& slot : slots)
        if (!launch(slot)) {
            ADD_FAILURE() << "cannot start " << plan.argv.at(0);
            return stats;
        }
    Clock::duration reap{};
    while (!slots.empty()) {
        // Arm the helpers that have warmed up.
        std::vector<pollfd> waiting;
        for (auto& slot : slots)
            if (slot.ready_fd >= 0) waiting.push_back({slot.ready_fd, POLLIN, 0});
        auto now = Clock::now();
        // `next` ends up as the armed slot with the earliest deadline, or end() when none is
        // armed.
        auto next = slots.end();
        for (auto it = slots.begin(); it != slots.end(); ++it)
            if (it->ready_fd < 0 && (next == slots.end() || it->deadline < next->deadline)) next = it;
        // With nothing armed, the loop waits up to a minute for a ready byte before it reports
        // that no helper got ready.
        int timeout_ms = next == slots.end()
                             ? 60000
                             : static_cast<int>(std::max<long>(
                                   0, std::chrono::duration_cast<std::chrono::milliseconds>(next->deadline - now).count()));
        // When no slot is waiting, poll is skipped and the loop goes straight to the earliest
        // deadline. After any wake-up it loops again, so deadlines are chosen afresh.
        if (!waiting.empty() && ::poll(waiting.data(), waiting.size(), timeout_ms) > 0) {
            for (auto& w : waiting) {
                if (!w.revents) continue;
                for (auto& slot : slots) {
                    if (slot.ready_fd != w.fd) continue;
                    ::close(slot.ready_fd);
                    slot.ready_fd = -1;
                    // The delay counts from when the byte was seen, not from the spawn.
                    slot.deadline = Clock::now() + std::chrono::microseconds(when(rng));
                }
            }
            continue;
        }
        if (next == slots.end()) {
            ADD_FAILURE() << "no helper got ready";
            break;
        }
        // A deadline already past returns at once.
        std::this_thread::sleep_until(next->deadline);

        auto k0 = Clock::now();
        ::kill(next->pid, SIGKILL);
        ::waitpid(next->pid, nullptr, 0);
        next->pid = -1;
        // Only kill plus waitpid is timed, so `reap` leaves out spawning and waiting for
        // readiness.
        reap += Clock::now() - k0;
        ++stats.kills;
        if (!after_kill(stats.kills) || ::testing::Test::HasFatalFailure()) break;  // the rest die with kill_all
        const bool late = Clock::now() - start >= plan.limit;
        const bool done = late && stats.kills >= plan.minimum && (!plan.enough || plan.enough());
        // The same slot is reused until `plan.kills` helpers were started. With 200 kills and 4
        // slots, the 200th start follows kill 196; the four helpers then alive are each killed and
        // retired, making 200 kills.
        if (started < plan.kills && !done) {
            if (!launch(*next)) {
                ADD_FAILURE() << "cannot start " << plan.argv.at(0);
                break;
            }
        } else {
            // Retiring the slot shrinks the vector; the loop ends when every slot is gone.
            slots.erase(next);
        }
    }
    stats.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    stats.reap = std::chrono::duration_cast<std::chrono::milliseconds>(reap);
    return stats;
}

}  // namespace brimor::test
