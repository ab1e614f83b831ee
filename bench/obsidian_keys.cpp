// Computes the managed server keys of 1,000 selected vaults that share one folder name
// ("Campaign"), as save_selections and verify_setup do, once with the key allocator and once
// with the one-call key function against the growing list of earlier keys (the form the keys
// were computed with before). Prints the median of the runs for each.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "claude/mcp_entries.hpp"

using namespace brimor;
using Clock = std::chrono::steady_clock;

namespace {

template <class F>
double median_ms(int runs, F fn) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        fn();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

}  // namespace

int main() {
    for (std::size_t count : {100u, 1000u, 3000u}) {
        BrimorSettings s;
        s.companions.obsidian = true;
        for (std::size_t i = 0; i < count; ++i)
            s.obsidian.vaults.push_back({"C:/Vaults/" + std::to_string(i) + "/Campaign", {}, {}});
        std::size_t n = 0;
        const int runs = count >= 3000 ? 3 : 9;
        double now = median_ms(runs, [&] { n = managed_server_keys_for(s).size(); });
        double before = median_ms(runs, [&] {
            std::vector<std::string> taken;
            for (auto& v : s.obsidian.vaults) taken.push_back(obsidian_server_key(v.path, taken));
        });
        std::printf("%5zu vaults \"Campaign\": allocator %8.3f ms  one-call form %9.3f ms  (%zu keys)\n", count, now,
                    before, n);
    }
}
