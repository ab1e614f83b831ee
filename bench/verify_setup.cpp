// Times run_verification_checks in a throw-away home folder with every companion chosen and
// nothing listening on the Foundry ports: once without the nlm tool, once with a stand-in nlm
// that answers at once, so the figures show what the verification itself costs. Prints the
// median and the slowest of the runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_home.hpp"
#include "os/fs.hpp"
#include "verify/verify.hpp"

using namespace brimor;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

void measure(const char* label, const BrimorSettings& s, int runs) {
    std::vector<double> ms;
    std::size_t checks = 0;
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        auto report = run_verification_checks(s, shipped_endpoints());
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        checks = report.checks.size();
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-28s %2zu checks  median %7.2f ms  slowest %7.2f ms  (%d runs)\n", label, checks, ms[ms.size() / 2],
                ms.back(), runs);
}

}  // namespace

int main() {
    const fs::path home = bench::throwaway_home("verify");

    BrimorSettings s;
    s.companions = CompanionFlags{true, true, true, true};
    s.obsidian.vaults = {{"~/Vaults/Notes", {}, {}}, {"~/Vaults/Work", {}, {}}};
    s.foundry.port = 0;  // 31415, then 31414
    bench::write(home / ".config/Claude/claude_desktop_config.json", R"({"mcpServers":{"zelvane-ai":{"command":"npx"}}})");

    measure("no nlm, no listener", s, 50);
    bench::write(home / "bin/nlm.exe", "#!/bin/sh\necho 'Not logged in'\nexit 1\n");
    fs::permissions(home / "bin/nlm.exe", fs::perms::owner_all);
    measure("stand-in nlm, no listener", s, 50);

    std::error_code ec;
    fs::remove_all(home, ec);
    return 0;
}
