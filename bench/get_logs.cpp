// get_logs on a generated log of MIB MiB (default 100): each stage from the command call to the
// script the desktop shell hands its web view, in MB/s, next to reading the file alone.
//   bench_get_logs [MIB] [ROUNDS]     (defaults 100, 3)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "commands/log_commands.hpp"
#include "lib/dispatcher.hpp"
#include "log/log.hpp"
#include "os/fs.hpp"
#include "shell/channel.hpp"

using namespace brimor;
namespace fs = std::filesystem;

namespace {

// Cycles through three lines until the text reaches bytes, ending up to one line past it; the
// lines carry quotes, backslashes, a tab and characters outside ASCII, one of them four UTF-8
// bytes long, so the reply's JSON has escaping to do.
std::string generate(std::size_t bytes) {
    static const char* lines[] = {
        "[2026-12-16 05:35:05.123] INFO Updated Claude Desktop config at C:\\Users\\name\\AppData\\Roaming\\Claude\\claude_desktop_config.json\n",
        "[2026-12-16 05:35:05.456] WARN npm said: \"ERR! network\" \u2014 retrying in 2 s (tab\there)\n",
        "[2026-12-16 05:35:06.789] INFO Vault \u00ab\u30c8\u30fc\u30c8\u00bb found under /home/name/Documents/\U0001F4DA notes\n",
    };
    std::string out;
    // The 256 spare bytes cover that last line's overshoot.
    out.reserve(bytes + 256);
    for (std::size_t i = 0; out.size() < bytes; ++i) out += lines[i % 3];
    return out;
}

double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t mib = argc > 1 ? std::stoul(argv[1]) : 100;
    int rounds = argc > 2 ? std::stoi(argv[2]) : 3;
    fs::path dir = fs::temp_directory_path() / ("brimor-bench-logs-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path path = dir / "brimor.log";
    // mib << 20 turns the default 100 into 104,857,600 bytes.
    if (!os::write_file(path, generate(mib << 20))) return 1;
    // Decimal megabytes, so 100 MiB shows as about 104.9 MB; every rate below divides this same
    // size, whatever the stage's own output size.
    const double mb = static_cast<double>(fs::file_size(path)) / 1e6;
    // get_logs and the dispatched command read the log at this path.
    set_log_file_path(path);

    // Each stage keeps its best time over the rounds.
    double read = 1e9, tail = 1e9, reply = 1e9, script = 1e9;
    std::size_t reply_size = 0, script_size = 0;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        auto bytes = os::read_file(path);
        read = std::min(read, ms_since(t0));
        if (!bytes) return 1;
        // The plain read's copy is released so it does not stay in memory through the later
        // stages.
        bytes->clear();
        bytes->shrink_to_fit();

        t0 = std::chrono::steady_clock::now();
        auto t = get_logs();
        tail = std::min(tail, ms_since(t0));
        if (!t) return 1;

        // The call as the shell routes it: the command, its reply's JSON text, then the script.
        Result<std::string> answer = fail("no reply");
        t0 = std::chrono::steady_clock::now();
        // The time runs until dispatch_command returns; answer keeps its "no reply" error if the
        // callback never set it, and the check below then ends the run.
        dispatch_command(CommandCall{{"get_logs", {}, nullptr}, [&](Result<std::string> a) { answer = std::move(a); }});
        reply = std::min(reply, ms_since(t0));
        if (!answer) return 1;
        reply_size = answer->size();

        auto t1 = std::chrono::steady_clock::now();
        auto s = shell::resolve_script("7", answer);
        script = std::min(script, ms_since(t1));
        script_size = s.size();
    }
    // MB over seconds: 104.9 MB in 500 ms gives about 210 MB/s.
    auto rate = [&](double ms) { return mb / (ms / 1000); };
    std::printf("log: %.1f MB; best of %d\n", mb, rounds);
    std::printf("  read the file alone                 %8.1f ms %8.0f MB/s\n", read, rate(read));
    std::printf("  get_logs (read, check)              %8.1f ms %8.0f MB/s\n", tail, rate(tail));
    std::printf("  command to reply text (%5.1f MB)    %8.1f ms %8.0f MB/s\n", reply_size / 1e6, reply, rate(reply));
    std::printf("  reply text to script (%5.1f MB)     %8.1f ms %8.0f MB/s\n", script_size / 1e6, script, rate(script));
    // The sum of two best times, which may come from different rounds.
    std::printf("  command to script                   %8.1f ms %8.0f MB/s\n", reply + script, rate(reply + script));
    fs::remove_all(dir);
    return 0;
}
