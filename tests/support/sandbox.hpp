#pragma once
// A fresh temporary folder per test with HOME, the XDG folders (on Windows the known folders),
// the temp folder and PATH pointed into it, the program's own places in it, the log, and helpers
// for stand-in programs (compiled programs that record what they were given).
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/identity.hpp"
#include "os/env.hpp"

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
    fs::path local() const { return home() / ".local" / "share"; } // LocalAppData
    fs::path bin() const { return root_ / "bin"; }                 // first on PATH
    fs::path tmp() const { return root_ / "tmp"; }
    // The application's folders: RoamingAppData and LocalAppData joined with its identifier.
    fs::path roaming_data() const { return roaming() / kAppIdentifier; }
    fs::path local_data() const { return local() / kAppIdentifier; }

    // The log. start_log() switches it on in this process where the program's entry puts it, so
    // lines written here and by the test host end up in one file: log_path().
    void start_log() const;
    fs::path log_path() const { return local() / "ZelvaneBrimor/logs" / "brimor.log"; }
    std::string log() const;  // "" while there is no log file
    // The log's lines in order, each without its time stamp: "[INFO] message".
    std::vector<std::string> log_messages() const;

    // Writes a file, creating parents.
    static void write(const fs::path& p, const std::string& bytes);
    static std::string read(const fs::path& p);
    // Writes an executable /bin/sh script (POSIX only: tests of POSIX behaviour).
    static void write_script(const fs::path& p, const std::string& body);
    // A compiled stand-in (tests/helpers/scripted.cpp) at `p` that runs `steps` (a JSON array of
    // the steps that file describes) on each start.
    static void write_scripted(const fs::path& p, const nlohmann::json& steps);
    // A script for the stand-in node.exe: the steps it runs when started as `node.exe p ARGS`.
    static void write_steps(const fs::path& p, const nlohmann::json& steps) { write(p, steps.dump()); }
    // The scripted stand-in's program bytes, for archives that carry a tool; its steps go in
    // "<where it will be>.stand-in" (stand_in_steps_path).
    static std::string scripted_program_bytes();
    static fs::path stand_in_steps_path(const fs::path& program) { return fs::path(program) += ".stand-in"; }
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
    // A stand-in node.exe at `p` that runs its first argument as a steps file (write_steps) with
    // the rest as that script's arguments (so npx-cli.js, npm-cli.js and tsc.js are scripts of
    // the test), after appending its arguments to `record` as write_recorder does, when one is
    // given.
    static void write_stand_in_node(const fs::path& p, const std::optional<fs::path>& record = std::nullopt);

    void set_env(const std::string& name, const std::optional<std::string>& value);
    // Points a known folder at `path`, or with none makes it unresolvable, for this process and
    // for the test host it starts (both systems; POSIX otherwise follows HOME and XDG).
    void set_known_folder(os::KnownFolder folder, const std::optional<fs::path>& path);
    // All three known folders unresolvable: the profile, RoamingAppData and LocalAppData.
    void drop_known_folders();

private:
    fs::path root_;
    std::map<std::string, std::optional<std::string>> saved_;
};

// A path as UTF-8 text in the system's own separators, for steps files and expected texts (the
// form the program shows its paths in).
std::string path_text(const fs::path& p);
// path_text as it stands between the quotes of a JSON string (Windows' "\" doubled).
std::string json_path(const fs::path& p);
// A path's text exactly as it was built, for the paths the program composes from a folder and a
// part written with "/" that it appends as written (the log file, Claude Desktop's files): on
// Windows they keep that "/" after the folder's backslashes.
std::string exact_path_text(const fs::path& p);
std::string exact_json_path(const fs::path& p);

// The system's texts for the failures tests provoke, in the OS layer's form
// ("{message} (os error {code})"), from the OS layer itself: Windows words them differently, and
// Wine differently again.
namespace os_text {
std::string not_found();       // no such file in an existing folder
std::string path_not_found();  // a folder on the way is missing
std::string access_denied();   // refused by permissions or the read-only mark
std::string is_a_folder();     // a file operation on a folder
std::string not_a_program();   // a plain file started as a program (POSIX: it has no execute bit)
std::string write_fault();     // the test switch that cuts a write part-way
std::string already_exists();  // a folder to be made where a file stands
}  // namespace os_text

// True when the tests run under Wine, whose file system lacks junctions and symbolic links.
bool running_under_wine();

// A symbolic link to a file. Wine makes none of its own; there it is a link of the host's file
// system (made by the host's ln), which Wine follows without showing it as a link, so only
// is_file_link can still tell it from a file.
void make_file_link(const fs::path& target, const fs::path& link);
// Whether `p` is a symbolic link (under Wine: asked of the host).
bool is_file_link(const fs::path& p);
#ifdef _WIN32
// Under Wine, a character device with the null device's numbers made at `p` by the host's mknod
// (Wine shows it as a character device). False elsewhere: Windows makes no device at a path.
bool make_host_null_device(const fs::path& p);
#endif
// A link to a folder: a symbolic link on POSIX, a junction on Windows, under Wine a link of the
// host's file system as for files.
void make_dir_link(const fs::path& target, const fs::path& link);

// Runs the test host; returns exit code, stdout and stderr.
struct HostRun {
    int code;
    std::string out;
    std::string err;
};
HostRun run_testhost(const std::vector<std::string>& args);

}  // namespace brimor::test
