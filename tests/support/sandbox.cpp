#include "support/sandbox.hpp"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "log/log.hpp"
#include "os/process.hpp"

namespace brimor::test {

namespace {
std::optional<std::string> getenv_opt(const std::string& n) {
    const char* v = std::getenv(n.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
}
}  // namespace

Sandbox::Sandbox() {
    std::random_device rd;
    auto base = fs::temp_directory_path();
    if (auto t = getenv_opt("BRIMOR_TEST_TMP")) base = *t;
    root_ = base / ("brimor-test-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(home());
    fs::create_directories(bin());
    fs::create_directories(tmp());
    set_env("HOME", home().string());
    set_env("XDG_CONFIG_HOME", std::nullopt);
    set_env("XDG_DATA_HOME", std::nullopt);
    set_env("TMPDIR", tmp().string());
    set_env("ProgramData", (root_ / "ProgramData").string());
    set_env("ProgramFiles", (root_ / "ProgramFiles").string());
    set_env("ProgramFiles(x86)", (root_ / "ProgramFilesX86").string());
    // Stand-ins first; the system folders keep /bin/sh and coreutils reachable for scripts.
    set_env("PATH", bin().string() + ":/usr/bin:/bin");
    reset_log_state_for_tests();
}

Sandbox::~Sandbox() {
    reset_log_state_for_tests();
    for (auto& [name, value] : saved_) {
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
    std::error_code ec;
    if (!getenv_opt("BRIMOR_KEEP_SANDBOX")) fs::remove_all(root_, ec);
}

void Sandbox::set_env(const std::string& name, const std::optional<std::string>& value) {
    if (!saved_.contains(name)) saved_[name] = getenv_opt(name);
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
}

void Sandbox::write(const fs::path& p, const std::string& bytes) {
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << bytes;
}

std::string Sandbox::read(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void Sandbox::write_script(const fs::path& p, const std::string& body) {
    write(p, "#!/bin/sh\n" + body);
    fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
}

namespace {
std::string sh_quote(const std::string& s) {
    std::string r = "'";
    for (char c : s) {
        if (c == '\'') r += "'\\''";
        else r += c;
    }
    return r + "'";
}

// Script lines that append each argument (one per line, then "--") to `record`.
std::string record_arguments(const fs::path& record) {
    return "for a in \"$@\"; do printf '%s\\n' \"$a\" >> " + sh_quote(record.string()) + "; done\nprintf -- '--\\n' >> " +
           sh_quote(record.string()) + "\n";
}
}  // namespace

void Sandbox::write_recorder(const fs::path& p, const fs::path& record, const std::string& out, int code) {
    std::string body = record_arguments(record);
    if (!out.empty()) body += "printf '%s' " + sh_quote(out) + "\n";
    body += "exit " + std::to_string(code) + "\n";
    write_script(p, body);
}

void Sandbox::write_stand_in_node(const fs::path& p, const std::optional<fs::path>& record) {
    write_script(p, (record ? record_arguments(*record) : std::string()) + "exec /bin/sh \"$@\"\n");
}

void Sandbox::start_log() const { init_log_file_path(); }

std::string Sandbox::log() const { return fs::exists(log_path()) ? read(log_path()) : std::string(); }

std::vector<std::string> Sandbox::log_messages() const {
    std::vector<std::string> out;
    std::istringstream in(log());
    for (std::string line; std::getline(in, line);) out.push_back(line.substr(line.find("] [") + 2));
    return out;
}

std::vector<std::vector<std::string>> Sandbox::read_record(const fs::path& record) {
    std::vector<std::vector<std::string>> runs;
    std::ifstream f(record);
    std::string line;
    std::vector<std::string> cur;
    while (std::getline(f, line)) {
        if (line == "--") {
            runs.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(line);
        }
    }
    return runs;
}

HostRun run_testhost(const std::vector<std::string>& args) {
    auto r = os::run_process(BRIMOR_TESTHOST, args);
    if (!r) return {-1, "", r.error()};
    return {r->exit_code, r->out, r->err};
}

}  // namespace brimor::test
