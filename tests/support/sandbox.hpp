#pragma once
// A fresh temporary folder per test with HOME, the XDG folders (on Windows the known folders),
// the temp folder and PATH pointed into it, and helpers for stand-in programs.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace brimor::test {

namespace fs = std::filesystem;

class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const fs::path& root() const { return root_; }
    fs::path home() const { return root_ / "home"; }
    fs::path roaming() const { return home() / ".config"; }       // RoamingAppData
    fs::path local() const { return home() / ".local/share"; }    // LocalAppData
    fs::path bin() const { return root_ / "bin"; }                 // first on PATH
    fs::path tmp() const { return root_ / "tmp"; }

    // Writes a file, creating parents.
    static void write(const fs::path& p, const std::string& bytes);
    static std::string read(const fs::path& p);
    // Writes an executable /bin/sh script (POSIX only).
    static void write_script(const fs::path& p, const std::string& body);
    // A compiled stand-in (tests/helpers/recorder.cpp) that records its arguments in `record`,
    // prints `out`, and exits with `code`.
    static void write_recorder(const fs::path& p, const fs::path& record, const std::string& out = "",
                               int code = 0);
    // A compiled stand-in (tests/helpers/probe.cpp) that prints its arguments ("arg:" lines), its
    // working folder ("cwd:"), the variables in `env` ("env:NAME=value" or "env:NAME unset") and
    // the size of its standard input ("stdin:N"), then `err` on standard error; exits with `code`.
    static void write_probe(const fs::path& p, int code = 0, const std::vector<std::string>& env = {},
                            const std::string& err = "");
    // Reads a recorder's file: one vector of arguments per run.
    static std::vector<std::vector<std::string>> read_record(const fs::path& record);

    void set_env(const std::string& name, const std::optional<std::string>& value);

private:
    fs::path root_;
    std::map<std::string, std::optional<std::string>> saved_;
};

// True when the tests run under Wine, whose file system lacks junctions and symbolic links.
bool running_under_wine();

// Runs the test host; returns exit code, stdout and stderr.
struct HostRun {
    int code;
    std::string out;
    std::string err;
};
HostRun run_testhost(const std::vector<std::string>& args);

}  // namespace brimor::test
