#pragma once
// Kill tests: helper programs killed with SIGKILL at random moments of their work.
//
// A helper is a separate program (so each starts with an address space of its own) that writes
// one byte to its standard output once it has warmed up, then works until it is killed or its
// parent is gone. The harness keeps `slots` helpers running, kills each at a random moment in
// [0, window] after its byte arrived, calls `after_kill` with no helper of that slot left alive,
// and starts the next one, until `kills` were made; once `limit` has passed it stops as soon as
// `minimum` kills were made and `enough` (when given) holds, so a slow machine takes longer
// rather than checking less (a sanitized build on two cores, for one, needs more kills before
// one lands in the middle of a write).
//
// How many kills a test makes is an option: BRIMOR_KILLS (a count) and BRIMOR_KILL_SECONDS (the
// time limit) override every kill test's own figures, so a long run is one command:
//   BRIMOR_KILLS=3000 BRIMOR_KILL_SECONDS=600 ctest -R Kill --output-on-failure
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brimor::test {

struct KillPlan {
    std::vector<std::string> argv;  // the helper and its arguments
    int kills = 200;
    int minimum = 20;
    int slots = 1;
    std::chrono::microseconds window{0};
    std::chrono::seconds limit{20};
    std::function<bool()> enough;  // past `limit`, whether the run has seen what it needs
    unsigned seed = 12345;
};

struct KillStats {
    int kills = 0;
    std::chrono::milliseconds took{0};
    std::chrono::milliseconds reap{0};  // time spent killing and reaping
};

// SIGKILL tests process death, not power loss: on a memory file system the rename rule is the
// same and the writes' flushes cost nothing, so kill tests stay quick. While one lives, sandboxes
// are made under /dev/shm (when it can be written and BRIMOR_TEST_TMP names no other place).
class MemoryTmp {
public:
    MemoryTmp();
    ~MemoryTmp();
    MemoryTmp(const MemoryTmp&) = delete;
    MemoryTmp& operator=(const MemoryTmp&) = delete;

private:
    std::optional<std::string> saved_;
};

// The plan's counts after the two environment options.
KillPlan with_kill_options(KillPlan plan);

// `after_kill(k)` is called after the k-th kill (from 1); returning false stops the run. Fails the
// current test (a gtest failure) when a helper cannot be started or never gets ready.
KillStats run_kills(const KillPlan& plan, const std::function<bool(int kill)>& after_kill);

}  // namespace brimor::test
