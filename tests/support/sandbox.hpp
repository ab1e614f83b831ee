#pragma once
// A fresh temporary folder per test with HOME, the XDG folders, TMPDIR and PATH pointed into it,
// the program's own places in it, the log, and helpers for stand-in programs (shell scripts that
// record what they were given).
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/identity.hpp"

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
    // The application's folders: RoamingAppData and LocalAppData joined with its identifier.
    fs::path roaming_data() const { return roaming() / kAppIdentifier; }
    fs::path local_data() const { return local() / kAppIdentifier; }

    // The log. start_log() switches it on in this process where the program's entry puts it, so
    // lines written here and by the test host end up in one file: log_path().
    void start_log() const;
    fs::path log_path() const { return local() / "ZelvaneBrimor/logs/brimor.log"; }
    std::string log() const;  // "" while there is no log file
    // The log's lines in order, each without its time stamp: "[INFO] message".
    std::vector<std::string> log_messages() const;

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
    // A stand-in node.exe at `p` that runs its first argument as a /bin/sh script with the rest as
    // that script's arguments (so npx-cli.js, npm-cli.js and tsc.js are scripts of the test),
    // after appending its arguments to `record` as write_recorder does, when one is given.
    static void write_stand_in_node(const fs::path& p, const std::optional<fs::path>& record = std::nullopt);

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
