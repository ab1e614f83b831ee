// save_companion_config's work (write_companion_config: settings saved with the recomputed keys,
// the writer's input gathered, the configuration read, backed up, edited and written) with the
// Obsidian companion on and 0, 1,000, 4,000 and 8,000 vaults chosen, in a throw-away home folder
// with a stand-in Node.js runtime. Each save finds the file the previous one wrote, as a user
// saving again does. Prints the median of the runs and the ratios the goal is stated in.
//   bench_companion_save [RUNS]     (default 5)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/identity.hpp"
#include "bench_home.hpp"
#include "commands/config_commands.hpp"
#include "deps/local_data.hpp"
#include "os/env.hpp"
#include "settings/settings.hpp"

using namespace brimor;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

class BenchApp : public AppHandle {
public:
    void emit(std::string_view, const nlohmann::json&) override {}
    Result<fs::path> app_data_dir() const override { return os::roaming_app_dir(kAppIdentifier); }
    void run_on_ui(std::function<void()> fn) override { fn(); }
    const Endpoints& endpoints() const override { return endpoints_; }
    Endpoints endpoints_ = shipped_endpoints();
};

// Median save time in milliseconds with `vaults` vaults chosen.
double measure(BenchApp& app, const fs::path& home, std::size_t vaults, int runs) {
    BrimorSettings s;
    s.companions.obsidian = true;
    for (std::size_t i = 0; i < vaults; ++i)
        s.obsidian.vaults.push_back({"~/Documents/Obsidian/Vault " + std::to_string(i), "Vault " + std::to_string(i), i % 3 == 0});
    const fs::path claude = home / ".config/Claude";
    std::error_code ec;
    fs::remove_all(claude, ec);
    std::vector<double> ms;
    for (int r = 0; r <= runs; ++r) {
        if (auto saved = save_settings(app, s); !saved) {
            std::fprintf(stderr, "companion_save: %s\n", saved.error().c_str());
            std::exit(1);
        }
        auto t0 = Clock::now();
        auto done = write_companion_config(app);
        double t = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (!done) {
            std::fprintf(stderr, "companion_save: %s\n", done.error().c_str());
            std::exit(1);
        }
        if (done->backup_path) fs::remove(*done->backup_path, ec);
        if (r > 0) ms.push_back(t);  // the first save creates the file
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::stoi(argv[1]) : 5;
    const fs::path home = bench::throwaway_home("save");
    BenchApp app;
    // A Node.js runtime the installer takes as present.
    auto node_dir = node_runtime_dir();
    if (!node_dir) return 1;
    const fs::path node = *node_dir;
    bench::write(node / "node.exe", std::string(1'000'001, 'N'));
    bench::write(node / "node_modules/npm/bin/npx-cli.js", "// npx");
    bench::write(node / "node_modules/npm/bin/npm-cli.js", "// npm");

    std::printf("save_companion_config, median of %d saves onto the previous save's file\n", runs);
    const double empty = measure(app, home, 0, runs);
    std::printf("  %5d vaults %9.1f ms\n", 0, empty);
    double t1000 = 0, t4000 = 0;
    for (std::size_t n : {1000u, 4000u, 8000u}) {
        double t = measure(app, home, n, runs);
        if (n == 1000) t1000 = t;
        if (n == 4000) t4000 = t;
        std::printf("  %5zu vaults %9.1f ms\n", n, t);
    }
    std::printf("  4,000 against 1,000: %.2f x; 1,000 above the empty save: %.1f ms\n", t4000 / t1000, t1000 - empty);
    std::error_code ec;
    fs::remove_all(home, ec);
    return 0;
}
