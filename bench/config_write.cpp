// The configuration transaction (edit_claude_config: read, parse, back up, add the managed
// entry, write in one step) on a generated configuration of 5,000 server entries in Claude
// Desktop's layout (config_fixture.hpp), as the file stands until the program first writes it,
// next to the same steps with nlohmann's own parser and writer (parse, edit, dump(2)) and next to
// the file operations alone (read, back up, write the bytes read). Alternating rounds, best of
// each; the readers and writers alone too. Prints times and ratios.
//   bench_config_write [ENTRIES] [ROUNDS] [SIDE]     (defaults 5000, 15; SIDE 0, 1 or 2 runs that
//   side alone, for a profiler)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "claude/config_file.hpp"
#include "claude/mcp_entries.hpp"
#include "config_fixture.hpp"
#include "json/json.hpp"
#include "os/fs.hpp"

using namespace brimor;
namespace fs = std::filesystem;

namespace {

const json::Json& managed_entry() {
    static const json::Json e = to_json(zelvane_ai_server_entry("C:\\Program Files\\nodejs\\node.exe",
                                                                "C:\\Program Files\\nodejs\\node_modules\\npm\\bin\\npx-cli.js",
                                                                shipped_endpoints()));
    return e;
}

double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

bool must(bool ok, const char* what) {
    if (!ok) std::fprintf(stderr, "config_write: %s failed\n", what);
    return ok;
}

// Best of `rounds` runs of `f`, in milliseconds.
template <class F>
double best_of(int rounds, F f) {
    double best = 1e9;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, ms_since(t0));
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    int entries = argc > 1 ? std::stoi(argv[1]) : 5000;
    int rounds = argc > 2 ? std::stoi(argv[2]) : 15;
    int only = argc > 3 ? std::stoi(argv[3]) : -1;
    fs::path dir = fs::temp_directory_path() / ("brimor-bench-config-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string original = bench::generate(entries) + "\n";
    fs::path path = dir / "claude_desktop_config.json";

    // Backups are removed after the clock stops for the transaction, inside it for the others (a
    // removal is microseconds).
    std::optional<fs::path> last_backup;
    auto backup = [&] {
        auto b = backup_claude_config(path);
        if (!must(b && *b, "backup")) return false;
        fs::remove(**b);
        return true;
    };
    const ServersEdit edit{.erase = {}, .set = {{kZelvaneServerKey, managed_entry()}}, .create = true};
    std::function<bool()> ours = [&] {
        auto done = edit_claude_config(path, BackupOrder::after_parse, json::Json{{kMcpServersKey, json::Json::object()}}, edit);
        if (!must(done && *done && (*done)->backup_path, "transaction")) return false;
        last_backup = (*done)->backup_path;
        return true;
    };
    std::function<bool()> nlohmann_alone = [&] {
        auto text = os::read_file(path);
        if (!must(bool(text), "read")) return false;
        auto tree = nlohmann::json::parse(*text);
        if (!backup()) return false;
        tree["mcpServers"][kZelvaneServerKey] = managed_entry();
        return must(bool(os::write_file_replace(path, tree.dump(2) + "\n")), "write");
    };
    std::function<bool()> floor = [&] {
        auto text = os::read_file(path);
        if (!must(bool(text), "read")) return false;
        if (!backup()) return false;
        return must(bool(os::write_file_replace(path, *text)), "write");
    };
    struct Side {
        const char* name;
        std::function<bool()>* run;
        double best = 1e9;
    } sides[] = {{"brimor transaction", &ours}, {"nlohmann alone (parse, dump(2))", &nlohmann_alone},
                 {"file operations alone", &floor}};

    for (int r = 0; r < rounds; ++r) {
        for (auto& s : sides) {
            if (only >= 0 && &s != &sides[only]) continue;
            if (!must(bool(os::write_file(path, original)), "setup")) return 1;
            auto t0 = std::chrono::steady_clock::now();
            if (!(*s.run)()) return 1;
            s.best = std::min(s.best, ms_since(t0));
            if (last_backup) fs::remove(*last_backup);
            last_backup.reset();
        }
    }

    std::printf("config: %d entries, %zu KiB; best of %d alternating rounds\n", entries, original.size() / 1024, rounds);
    for (auto& s : sides) std::printf("  %-40s %7.1f ms\n", s.name, s.best);
    if (only >= 0) {
        fs::remove_all(dir);
        return 0;
    }
    std::printf("  ratio against nlohmann alone            %7.2f\n", sides[0].best / sides[1].best);
    std::printf("  ratio against the file operations       %7.2f\n", sides[0].best / sides[2].best);

    // The readers and writers in memory, without the file operations.
    const auto tree = json::parse(original).value();
    const auto nl = nlohmann::json::parse(original);
    std::string tree_text, nl_text;
    double parse_tree = best_of(rounds, [&] { (void)json::parse(original); });
    double parse_nl = best_of(rounds, [&] { auto t = nlohmann::json::parse(original); });
    double dump_tree = best_of(rounds, [&] { tree_text = json::dump_pretty(tree).value(); });
    double dump_nl = best_of(rounds, [&] { nl_text = nl.dump(2); });
    std::printf("reader (parse and free): ours %.1f ms, nlohmann %.1f ms\n", parse_tree, parse_nl);
    std::printf("writer: ours %.1f ms, nlohmann %.1f ms\n", dump_tree, dump_nl);
    std::printf("writer's output equals nlohmann's dump(2): %s\n", tree_text == nl_text ? "yes" : "no");
    fs::remove_all(dir);
    return 0;
}
