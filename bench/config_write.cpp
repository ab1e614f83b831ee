// The configuration transaction on a generated Claude Desktop configuration of 5,000 server
// entries (read, parse, back up, add the managed entry, write in one step), next to the same
// steps with nlohmann's own parser and writer and next to the file operations alone (read, back
// up, write the bytes read). Alternating rounds, best of each; the reader and the writer alone
// too. Prints times and ratios.
//   bench_config_write [ENTRIES] [ROUNDS] [SIDE]     (defaults 5000, 15; SIDE 0, 1 or 2 runs that
//   side alone, for a profiler)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "claude/config_file.hpp"
#include "config_fixture.hpp"
#include "claude/mcp_entries.hpp"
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

}  // namespace

int main(int argc, char** argv) {
    int entries = argc > 1 ? std::stoi(argv[1]) : 5000;
    int rounds = argc > 2 ? std::stoi(argv[2]) : 15;
    int only = argc > 3 ? std::stoi(argv[3]) : -1;
    fs::path dir = fs::temp_directory_path() / ("brimor-bench-config-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string original = bench::generate(entries) + "\n";
    fs::path path = dir / "claude_desktop_config.json";

    auto backup = [&] {
        auto b = backup_claude_config(path);
        if (!must(b && *b, "backup")) return false;
        fs::remove(**b);  // outside the figure would be fairer, but a removal is microseconds
        return true;
    };
    std::function<bool()> ours = [&] {
        auto tree = read_config_json(path);
        if (!must(bool(tree), "read")) return false;
        if (!backup()) return false;
        (*tree)["mcpServers"][kZelvaneServerKey] = managed_entry();
        return must(bool(write_config_json(path, *tree)), "write");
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
    } sides[] = {{"brimor (strict reader, pretty writer)", &ours}, {"nlohmann alone (parse, dump(2))", &nlohmann_alone},
                 {"file operations alone", &floor}};

    for (int r = 0; r < rounds; ++r) {
        for (auto& s : sides) {
            if (only >= 0 && &s != &sides[only]) continue;
            if (!must(bool(os::write_file(path, original)), "setup")) return 1;
            auto t0 = std::chrono::steady_clock::now();
            if (!(*s.run)()) return 1;
            s.best = std::min(s.best, ms_since(t0));
        }
    }

    // The two halves in memory, without the file operations.
    auto tree = json::parse(original).value();
    double parse_ours = 1e9, parse_nl = 1e9, dump_ours = 1e9, dump_nl = 1e9;
    std::string a, b;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        auto t = json::parse(original);
        parse_ours = std::min(parse_ours, ms_since(t0));
        t0 = std::chrono::steady_clock::now();
        auto n = nlohmann::json::parse(original);
        parse_nl = std::min(parse_nl, ms_since(t0));
        t0 = std::chrono::steady_clock::now();
        a = json::dump_pretty(tree).value();
        dump_ours = std::min(dump_ours, ms_since(t0));
        t0 = std::chrono::steady_clock::now();
        b = tree.dump(2);
        dump_nl = std::min(dump_nl, ms_since(t0));
    }

    std::printf("config: %d entries, %zu KiB; best of %d alternating rounds\n", entries, original.size() / 1024, rounds);
    for (auto& s : sides) std::printf("  %-40s %7.1f ms\n", s.name, s.best);
    std::printf("  ratio against nlohmann alone            %7.2f\n", sides[0].best / sides[1].best);
    std::printf("  ratio against the file operations       %7.2f\n", sides[0].best / sides[2].best);
    std::printf("reader: brimor %.1f ms, nlohmann %.1f ms; writer: brimor %.1f ms, nlohmann %.1f ms\n", parse_ours, parse_nl,
                dump_ours, dump_nl);
    std::printf("writer output equals nlohmann's dump(2): %s\n", a == b ? "yes" : "no");
    fs::remove_all(dir);
    return 0;
}
