#pragma once
// A fresh temporary folder per test with HOME, the XDG folders, TMPDIR and PATH pointed into it,
// and helpers for stand-in programs (shell scripts that record what they were given).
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
    // Writes an executable /bin/sh script.
    static void write_script(const fs::path& p, const std::string& body);
    // A stand-in that appends one line per argument (then "--") to `record`, prints `out`,
    // and exits with `code`.
    static void write_recorder(const fs::path& p, const fs::path& record, const std::string& out = "",
                               int code = 0);
    // Reads a recorder's file: one vector of arguments per run.
    static std::vector<std::vector<std::string>> read_record(const fs::path& record);

    void set_env(const std::string& name, const std::optional<std::string>& value);

private:
    fs::path root_;
    std::map<std::string, std::optional<std::string>> saved_;
};

// Runs the test host; returns exit code, stdout and stderr.
struct HostRun {
    int code;
    std::string out;
    std::string err;
};
HostRun run_testhost(const std::vector<std::string>& args);

}  // namespace brimor::test
