// Reads and rewrites a generated Claude Desktop configuration of 5,000 server entries through
// the strict reader and the pretty writer, next to python3's json module doing the same round
// trip. Prints times and peak memory.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "config_fixture.hpp"
#include "json/json.hpp"
#include "os/fs.hpp"
#include "os/process.hpp"

using namespace brimor;

namespace {

// VmHWM is per address space and starts anew at exec, unlike ru_maxrss.
long peak_kib() {
    auto status = os::read_file("/proc/self/status").value_or("");
    auto pos = status.find("VmHWM:");
    return pos == std::string::npos ? -1 : std::stol(status.substr(pos + 6));
}

}  // namespace

// Runs the round trips in this process and prints "best_ms peak_kib".
int roundtrip(const std::filesystem::path& in, const std::filesystem::path& out) {
    double best = 1e9;
    for (int r = 0; r < 5; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        auto text = os::read_to_string(in);
        auto tree = json::parse(*text);
        if (!tree) {
            std::cerr << tree.error() << "\n";
            return 1;
        }
        auto pretty = json::dump_pretty(*tree);
        (void)os::write_file_replace(out, *pretty + "\n");
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::printf("%.1f %ld\n", best, peak_kib());
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--roundtrip") return roundtrip(argv[2], argv[3]);
    int entries = argc > 1 ? std::stoi(argv[1]) : 5000;
    auto dir = std::filesystem::temp_directory_path() / ("brimor-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto in = dir / "claude_desktop_config.json";
    (void)os::write_file(in, bench::generate(entries));
    auto size = std::filesystem::file_size(in);

    // Each side runs in a fresh process so its peak memory is its own.
    auto self = std::filesystem::canonical("/proc/self/exe");
    auto ours = os::run_process(self, {"--roundtrip", in.string(), (dir / "out.json").string()});
    const char* script =
        "import json,sys,time\n"
        "best=1e9\n"
        "for _ in range(5):\n"
        "  t=time.perf_counter()\n"
        "  d=json.load(open(sys.argv[1],encoding='utf-8'))\n"
        "  open(sys.argv[2],'w',encoding='utf-8').write(json.dumps(d,indent=2,sort_keys=True,ensure_ascii=False)+'\\n')\n"
        "  best=min(best,(time.perf_counter()-t)*1000)\n"
        "hwm=[l for l in open('/proc/self/status') if l.startswith('VmHWM:')][0].split()[1]\n"
        "print('%.1f %s'%(best,hwm))\n";
    auto py = os::run_process("/usr/bin/env", {"python3", "-c", script, in.string(), (dir / "py.json").string()});
    std::cout << "config: " << entries << " entries, " << size / 1024 << " KiB\n";
    auto show = [](const char* who, const Result<os::ProcessOutput>& r) {
        double t = 0;
        long m = 0;
        if (r && r->exit_code == 0 && std::sscanf(r->out.c_str(), "%lf %ld", &t, &m) == 2)
            std::cout << who << ": best of 5 round trips " << t << " ms, peak RSS " << m << " KiB\n";
        else
            std::cout << who << ": failed\n";
    };
    show("brimor (strict reader + pretty writer)", ours);
    show("python3 json (load + dumps indent=2, sort_keys)", py);
    std::cout << "same output bytes: "
              << (os::read_file(dir / "out.json").value_or("a") == os::read_file(dir / "py.json").value_or("b") ? "yes" : "no") << "\n";
    std::filesystem::remove_all(dir);
    return 0;
}
