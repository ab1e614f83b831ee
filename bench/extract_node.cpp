// Extracts a generated Node.js-sized zip (about 30 MB, several thousand entries in nested
// folders) with extract_node_archive, and the same file with `bsdtar -xf` and `unzip -q`, each
// into a fresh folder in its own child process. Prints wall times and peak memory (max RSS).
#include <archive.h>
#include <archive_entry.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "deps/node_install.hpp"
#include "os/fs.hpp"

using namespace brimor;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Every entry sits under this one top folder; main passes the same name, without the slash, to
// extract_node_archive and uses it for the zip's file name.
constexpr const char* kPrefix = "node-v22.15.0-win-x64/";

// Text that deflates about as well as JavaScript sources do.
std::string source_text(std::mt19937& rng, std::size_t size) {
    static const char* words[] = {"function", "return", "const", "require", "module", "exports", "this", "value",
                                  "if", "else", "for", "let", "await", "async", "null", "undefined", "options",
                                  "callback", "error", "throw", "new", "Promise", "=>", "{", "}", "(", ")", ";"};
    std::string s;
    s.reserve(size + 16);
    // w picks a word by index, while id is drawn twice per word: once for the one-in-seven test
    // and again for the number in the "_N" suffix, so about one word in seven ends a line.
    std::uniform_int_distribution<int> w(0, std::size(words) - 1), id(0, 99999);
    while (s.size() < size) {
        s += words[w(rng)];
        s += (id(rng) % 7 == 0) ? "_" + std::to_string(id(rng)) + "\n" : " ";
    }
    // The loop stops only after passing size, by at most 15 bytes ("callback_99999\n"), which the
    // reserve's extra 16 covers; resize trims back to exactly size.
    s.resize(size);
    return s;
}

// An executable's mix: code-like text and incompressible stretches.
std::string binary_blob(std::mt19937& rng, std::size_t size) {
    std::string s;
    s.reserve(size);
    std::uniform_int_distribution<int> byte(0, 255);
    while (s.size() < size) {
        std::size_t n = std::min<std::size_t>(64 * 1024, size - s.size());
        // Each pass but the last appends a full 64 KiB chunk, so even chunks get source-like text
        // and odd chunks random bytes; 30 MiB is 480 chunks, 240 of each.
        if ((s.size() / (64 * 1024)) % 2) {
            for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(byte(rng)));
        } else {
            s += source_text(rng, n);
        }
    }
    return s;
}

struct Writer {
    std::string out;
    // libarchive's write callback: self is the Writer handed to archive_write_open, and returning
    // n tells libarchive every byte was taken.
    static la_ssize_t write(archive*, void* self, const void* buf, size_t n) {
        static_cast<Writer*>(self)->out.append(static_cast<const char*>(buf), n);
        return static_cast<la_ssize_t>(n);
    }
};

// entries and unpacked are added to, not reset, so the caller zeroes them first; the fixed seed
// gives the same archive on every run.
std::string generate(std::size_t& entries, std::uint64_t& unpacked) {
    std::mt19937 rng(22150);
    Writer w;
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    // Only the write callback is given; the archive lives wholly in w.out.
    archive_write_open(a, &w, nullptr, &Writer::write, nullptr);
    auto add = [&](const std::string& name, const std::string& data, bool dir) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.c_str());
        archive_entry_set_filetype(e, dir ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(e, dir ? 0755 : 0644);
        archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
        // The header goes first; directories and empty files write no data after it.
        archive_write_header(a, e);
        if (!data.empty()) archive_write_data(a, data.data(), data.size());
        archive_entry_free(e);
        // Directories count as entries and add 0 to unpacked.
        ++entries;
        unpacked += data.size();
    };
    add(kPrefix, "", true);
    // 30u << 20 is 31,457,280 bytes.
    add(std::string(kPrefix) + "node.exe", binary_blob(rng, 30u << 20), false);
    std::uniform_int_distribution<int> file_size(200, 24000);
    // 180 packages of 1 folder plus 3 subfolders of 1 folder and 6 files each, 22 entries per
    // package; with the top folder, node.exe and the two npm scripts, 3,964 entries.
    for (int pkg = 0; pkg < 180; ++pkg) {
        std::string base = std::string(kPrefix) + "node_modules/npm/node_modules/pkg-" + std::to_string(pkg) + "/";
        add(base, "", true);
        for (int sub = 0; sub < 3; ++sub) {
            std::string dir = base + (sub == 0 ? "lib/" : sub == 1 ? "lib/internal/" : "dist/esm/");
            add(dir, "", true);
            for (int f = 0; f < 6; ++f) add(dir + "file-" + std::to_string(f) + ".js", source_text(rng, file_size(rng)), false);
        }
    }
    add(std::string(kPrefix) + "node_modules/npm/bin/npx-cli.js", source_text(rng, 2000), false);
    add(std::string(kPrefix) + "node_modules/npm/bin/npm-cli.js", source_text(rng, 2000), false);
    // Closing writes the zip's trailing directory into w.out; the buffer is complete only after
    // this.
    archive_write_close(a);
    archive_write_free(a);
    return w.out;
}

struct Figures {
    // A single double, reported by the child through the pipe, wins over the parent's fork-to-reap
    // wall time.
    double ms;  // the child's own figure when it reports one, else its wall time
    // From wait4's rusage, in kilobytes.
    long max_rss_kb;
    // The raw wait status, not the exit code.
    int status;
};

// Runs `body` in a child. The child may write its own time (a double, in ms) to `report`.
Figures in_child(const std::function<int(int report)>& body) {
    int fds[2];
    // A pipe failure reports status -1, which main treats as a failed run.
    if (pipe(fds) != 0) return {0, 0, -1};
    auto start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // The child's return value becomes its exit code; _exit skips the parent's exit handlers
        // and stream flushes, which the forked copy must not run.
        _exit(body(fds[1]));
    }
    close(fds[1]);
    double reported = -1;
    // Blocks until the child writes 8 bytes or every write end closes; exec'd tools keep the
    // inherited end open and never write, so this returns 0 when they exit and reported stays -1.
    if (read(fds[0], &reported, sizeof reported) != sizeof reported) reported = -1;
    close(fds[0]);
    int status = 0;
    rusage ru{};
    // Reaps the child and takes its own resource figures, peak RSS among them.
    wait4(pid, &status, 0, &ru);
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return {reported >= 0 ? reported : ms, ru.ru_maxrss, status};
}

int run_tool(std::vector<std::string> argv) {
    std::vector<char*> p;
    for (auto& s : argv) p.push_back(s.data());
    p.push_back(nullptr);
    // execvp searches PATH; p points into argv's strings, which live until exec replaces the
    // process.
    execvp(p[0], p.data());
    // Reached only when exec fails; 127 makes the run count as failed.
    return 127;
}

// Sums regular files only; folders add nothing.
std::uint64_t bytes_under(const fs::path& dir) {
    std::uint64_t n = 0;
    for (auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) n += e.file_size();
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    // extract_node [ROUNDS] [--keep-zip FILE]: the second form also leaves the archive at FILE.
    int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    std::optional<fs::path> keep;
    // The flag is recognised only after ROUNDS, as the second argument.
    if (argc > 3 && std::string(argv[2]) == "--keep-zip") keep = argv[3];
    fs::path work = fs::temp_directory_path() / ("brimor-bench-extract-" + std::to_string(getpid()));
    fs::create_directories(work);
    std::size_t entries = 0;
    std::uint64_t unpacked = 0;
    auto zip = generate(entries, unpacked);
    auto zip_path = work / "node-v22.15.0-win-x64.zip";
    if (!os::write_file(zip_path, zip)) return 1;
    std::printf("archive: %.1f MB, %zu entries, %.1f MB unpacked\n", zip.size() / 1048576.0, entries,
                unpacked / 1048576.0);
    if (keep && !os::write_file(*keep, zip)) return 1;
    // Frees the archive buffer before any fork, so no child starts with it in memory and it stays
    // out of their peak RSS.
    zip.clear();
    zip.shrink_to_fit();

    struct Tool {
        const char* name;
        std::function<int(const fs::path&, int report)> run;
        std::vector<Figures> figures;
    };
    std::vector<Tool> tools = {
        {"extract_node_archive",
         [&](const fs::path& dir, int report) {
             // As the installer has it: the whole archive in memory, as the HTTP client delivers
             // it. Only the extraction is timed.
             auto bytes = os::read_file(zip_path);
             if (!bytes) return 2;
             auto start = Clock::now();
             bool ok = extract_node_archive(*bytes, dir, "node-v22.15.0-win-x64").has_value();
             double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
             // The time goes to the parent before the status; a failed write exits 4, a failed
             // extraction 3, a failed read 2.
             if (write(report, &ms, sizeof ms) != sizeof ms) return 4;
             return ok ? 0 : 3;
         },
         {}},
        {"bsdtar -xf", [&](const fs::path& dir, int) { return run_tool({"bsdtar", "-xf", zip_path.string(), "-C", dir.string()}); }, {}},
        {"unzip -q", [&](const fs::path& dir, int) { return run_tool({"unzip", "-q", zip_path.string(), "-d", dir.string()}); }, {}},
    };
    for (int round = 0; round < rounds; ++round) {
        for (auto& t : tools) {
            // One folder per round and tool, e.g. round 1's third tool writes to out-1-2.
            auto dir = work / ("out-" + std::to_string(round) + "-" + std::to_string(&t - tools.data()));
            fs::create_directories(dir);
            auto f = in_child([&](int report) { return t.run(dir, report); });
            // The raw status, so a tool exiting with 127 prints 32512.
            if (f.status != 0) {
                std::printf("%s failed (status %d)\n", t.name, f.status);
                return 1;
            }
            // Sizes are printed once, from the first round, to compare what each tool wrote.
            if (round == 0)
                std::printf("  %-22s wrote %.1f MB\n", t.name, bytes_under(dir) / 1048576.0);
            t.figures.push_back(f);
            // Each output is removed before the next run so every extraction starts on an empty
            // folder.
            fs::remove_all(dir);
        }
    }
    std::printf("times: extraction from memory for extract_node_archive, the whole process for the tools\n");
    std::printf("%-22s %12s %12s %14s\n", "", "best ms", "median ms", "peak RSS MB");
    for (auto& t : tools) {
        std::vector<double> ms;
        long rss = 0;
        for (auto& f : t.figures) {
            ms.push_back(f.ms);
            // Peak RSS is the largest over all rounds, in KiB, divided by 1024 for MB.
            rss = std::max(rss, f.max_rss_kb);
        }
        std::sort(ms.begin(), ms.end());
        // After sorting, front() is the best time and ms[size / 2] the median; with 3 rounds that
        // is index 1.
        std::printf("%-22s %12.1f %12.1f %14.1f\n", t.name, ms.front(), ms[ms.size() / 2], rss / 1024.0);
    }
    fs::remove_all(work);
    return 0;
}
