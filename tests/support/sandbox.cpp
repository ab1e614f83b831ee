#include "support/sandbox.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>

#include "log/log.hpp"
#include "os/fs.hpp"
#include "os/env.hpp"
#include "os/path_list.hpp"
#include "os/process.hpp"
#include "os/test_switches.hpp"

namespace brimor::test {

namespace {
std::optional<std::string> getenv_opt(const std::string& n) { return os::env_var(n); }
// Host links that make_file_link made under Wine, which sees a link to a folder as that folder:
// removing the tree would empty the target through it and then fail on the link itself.
void remove_host_links_under(const fs::path& root);
}  // namespace

// The name joins two random_device draws. BRIMOR_TEST_TMP, which MemoryTmp may set, replaces the
// system temp folder as the base.
Sandbox::Sandbox() {
    std::random_device rd;
    auto base = fs::temp_directory_path();
    if (auto t = getenv_opt("BRIMOR_TEST_TMP")) base = *t;
    root_ = base / ("brimor-test-" + std::to_string(rd()) + std::to_string(rd()));
    // create_directories also makes `root_` itself.
    fs::create_directories(home());
    fs::create_directories(bin());
    fs::create_directories(tmp());
    set_env("HOME", os::display(home()));
    // Removed rather than redirected, so neither variable points outside the sandbox.
    set_env("XDG_CONFIG_HOME", std::nullopt);
    set_env("XDG_DATA_HOME", std::nullopt);
    set_env("TMPDIR", os::display(tmp()));
#ifdef _WIN32
    // Windows answers the known folders from the profile whatever the environment holds, and
    // the bare-name search looks in the system folders before PATH: both point into the sandbox,
    // here and in the test host.
    set_known_folder(os::KnownFolder::Profile, home());
    set_known_folder(os::KnownFolder::RoamingAppData, roaming());
    set_known_folder(os::KnownFolder::LocalAppData, local());
    os::set_system_folders_for_tests(std::pair{root_ / "system32", root_ / "windows"});
    // Joined with ';' so a child process can read both system folders from one variable.
    set_env("BRIMOR_TEST_SYSTEM_DIRS", os::display(root_ / "system32") + ";" + os::display(root_ / "windows"));
    set_env("TMP", os::display(tmp()));
    set_env("TEMP", os::display(tmp()));
#endif
    set_env("ProgramData", os::display((root_ / "ProgramData")));
    set_env("ProgramFiles", os::display((root_ / "ProgramFiles")));
    set_env("ProgramFiles(x86)", os::display((root_ / "ProgramFilesX86")));
    // Stand-ins first; the system folders keep /bin/sh and coreutils reachable for scripts.
#ifdef _WIN32
    set_env("PATH", os::display(bin()));
#else
    set_env("PATH", bin().string() + ":/usr/bin:/bin");
#endif
    // Runs after the variables above are set; the destructor calls it again before restoring them.
    reset_log_state_for_tests();
}

// The environment and folder overrides are restored even when BRIMOR_KEEP_SANDBOX leaves the tree
// in place.
Sandbox::~Sandbox() {
    reset_log_state_for_tests();
    os::reset_known_folders_for_tests();
    os::set_system_folders_for_tests(std::nullopt);
    for (auto& [name, value] : saved_) os::set_env_var_for_tests(name, value);
    // remove_all reports through `ec`, so a failed removal does not throw out of the destructor.
    std::error_code ec;
    if (getenv_opt("BRIMOR_KEEP_SANDBOX")) return;
    remove_host_links_under(root_);
    fs::remove_all(root_, ec);
}

// Only the first change of a name is saved. If HOME is set twice, the destructor restores the
// value from before the sandbox, not the first sandbox value.
void Sandbox::set_env(const std::string& name, const std::optional<std::string>& value) {
    if (!saved_.contains(name)) saved_[name] = getenv_opt(name);
    os::set_env_var_for_tests(name, value);
}

namespace {
const char* folder_variable(os::KnownFolder f) {
    switch (f) {
        case os::KnownFolder::Profile: return "BRIMOR_TEST_PROFILE_DIR";
        case os::KnownFolder::RoamingAppData: return "BRIMOR_TEST_ROAMING_DIR";
        case os::KnownFolder::LocalAppData: return "BRIMOR_TEST_LOCAL_DIR";
    }
    return "";
}
}  // namespace

void Sandbox::set_known_folder(os::KnownFolder folder, const std::optional<fs::path>& path) {
    os::set_known_folder_for_tests(folder, path);
    // Clearing an override sets its variable to an empty string; the variable is not removed.
    set_env(folder_variable(folder), path ? os::path_arg_text(*path) : std::string());
}

void Sandbox::drop_known_folders() {
    for (auto f : {os::KnownFolder::Profile, os::KnownFolder::RoamingAppData, os::KnownFolder::LocalAppData})
        set_known_folder(f, std::nullopt);
}

// Creates missing parent folders and truncates; binary mode writes the bytes without newline
// translation.
void Sandbox::write(const fs::path& p, const std::string& bytes) {
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << bytes;
}

// A file that cannot be opened reads as an empty string.
std::string Sandbox::read(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void Sandbox::write_script(const fs::path& p, const std::string& body) {
    // The permissions come to 0755, so the script can be run directly.
    write(p, "#!/bin/sh\n" + body);
    fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
}

namespace {
// Copies a compiled stand-in to `p` with its settings file beside it.
void install_stand_in(const char* helper, const fs::path& p, const std::string& settings) {
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    fs::copy_file(helper, p, fs::copy_options::overwrite_existing);
    fs::path side = p;
    side += ".stand-in";
    Sandbox::write(side, settings);
}

}  // namespace

void Sandbox::write_recorder(const fs::path& p, const fs::path& record, const std::string& out, int code) {
    // The output block ends at "\nend:\n": with `out` "hi", the settings end in
    // "stdout:\nhi\nend:\n".
    install_stand_in(BRIMOR_STAND_IN_RECORDER, p,
                     "record=" + os::display(record) + "\nexit=" + std::to_string(code) + "\nstdout:\n" + out + "\nend:\n");
}

void Sandbox::write_probe(const fs::path& p, int code, const std::vector<std::string>& env, const std::string& err) {
    std::string settings = "exit=" + std::to_string(code) + "\n";
    // One "env=" line per entry, in order, before the stderr block.
    for (auto& e : env) settings += "env=" + e + "\n";
    settings += "stderr:\n" + err + "\nend:\n";
    install_stand_in(BRIMOR_STAND_IN_PROBE, p, settings);
}

void Sandbox::write_scripted(const fs::path& p, const nlohmann::json& steps) {
    // The steps are stored as compact JSON text.
    install_stand_in(BRIMOR_STAND_IN_SCRIPTED, p, steps.dump());
}

std::string Sandbox::scripted_program_bytes() { return read(BRIMOR_STAND_IN_SCRIPTED); }

void Sandbox::write_stand_in_node(const fs::path& p, const std::optional<fs::path>& record) {
    nlohmann::json steps = nlohmann::json::array();
    // When a record is wanted, the record step comes before the run_script step.
    if (record) steps.push_back({{"record", os::path_arg_text(*record)}});
    steps.push_back({{"run_script", true}});
    write_scripted(p, steps);
}

void Sandbox::start_log() const { init_log_file_path(); }

// A log that was never written reads as empty.
std::string Sandbox::log() const { return fs::exists(log_path()) ? read(log_path()) : std::string(); }

std::vector<std::string> Sandbox::log_messages() const {
    std::vector<std::string> out;
    std::istringstream in(log());
    // Keeps the text from the second bracket on, so "[t] [info] hi" gives "[info] hi".
    for (std::string line; std::getline(in, line);) out.push_back(line.substr(line.find("] [") + 2));
    return out;
}

// Runs are separated by "--" lines, and lines after the last "--" are not returned:
// "a\nb\n--\nc\n--\n" gives {{a, b}, {c}}.
std::vector<std::vector<std::string>> Sandbox::read_record(const fs::path& record) {
    std::vector<std::vector<std::string>> runs;
    std::ifstream f(record, std::ios::binary);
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

std::string path_text(const fs::path& p) { return os::path_arg_text(fs::path(p).make_preferred()); }

// The path's JSON string form without the outer quotes, as it appears inside a JSON document: on
// Windows, C:\x becomes C:\\x.
std::string json_path(const fs::path& p) {
    const std::string quoted = nlohmann::json(path_text(p)).dump();
    return quoted.substr(1, quoted.size() - 2);
}

// Unlike path_text, this keeps the separators as the path holds them.
std::string exact_path_text(const fs::path& p) { return os::path_arg_text(p); }

std::string exact_json_path(const fs::path& p) {
    const std::string quoted = nlohmann::json(exact_path_text(p)).dump();
    return quoted.substr(1, quoted.size() - 2);
}

#ifdef _WIN32
// On Windows the expected texts come from the system's own messages; is_a_folder shares the
// access-denied code.
std::string os_text::not_found() { return os::os_error_text(ERROR_FILE_NOT_FOUND); }
std::string os_text::path_not_found() { return os::os_error_text(ERROR_PATH_NOT_FOUND); }
std::string os_text::access_denied() { return os::os_error_text(ERROR_ACCESS_DENIED); }
std::string os_text::is_a_folder() { return os::os_error_text(ERROR_ACCESS_DENIED); }
std::string os_text::not_a_program() { return os::os_error_text(ERROR_BAD_EXE_FORMAT); }
std::string os_text::write_fault() { return os::os_error_text(ERROR_WRITE_FAULT); }
std::string os_text::already_exists() { return os::os_error_text(ERROR_ALREADY_EXISTS); }
#else
// On POSIX the texts are fixed; not_a_program shares the permission-denied text.
std::string os_text::not_found() { return "No such file or directory (os error 2)"; }
std::string os_text::path_not_found() { return "No such file or directory (os error 2)"; }
std::string os_text::access_denied() { return "Permission denied (os error 13)"; }
std::string os_text::is_a_folder() { return "Is a directory (os error 21)"; }
std::string os_text::not_a_program() { return "Permission denied (os error 13)"; }
std::string os_text::write_fault() { return "Input/output error (os error 5)"; }
std::string os_text::already_exists() { return "File exists (os error 17)"; }
#endif

bool running_under_wine() {
#ifdef _WIN32
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    // Checks whether ntdll exports `wine_get_version`.
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

#ifdef _WIN32
namespace {

// Wine's own converters between its DOS paths and the host's (kernel32 exports of Wine only).
std::string host_path(const fs::path& p) {
    using ToUnix = char*(__cdecl*)(const wchar_t*);
    auto to_unix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    // The lookup fails outside Wine and throws instead of calling a null pointer.
    if (!to_unix) throw std::runtime_error("not under Wine");
    char* unix_name = to_unix(fs::absolute(p).c_str());
    if (!unix_name) throw std::runtime_error("no host path for " + os::display(p));
    std::string out(unix_name);
    ::HeapFree(::GetProcessHeap(), 0, unix_name);
    return out;
}

// Starts a program of the host (Wine runs a host executable as it is). Wine neither waits for
// such a program nor learns its exit code, so callers look for its effect.
void start_host(const std::string& program, const std::vector<std::string>& args) {
    using ToDos = wchar_t*(__cdecl*)(const char*);
    auto to_dos = reinterpret_cast<ToDos>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    if (!to_dos) throw std::runtime_error("not under Wine");
    wchar_t* dos = to_dos(program.c_str());
    if (!dos) throw std::runtime_error("no DOS path for " + program);
    std::wstring exe(dos);
    ::HeapFree(::GetProcessHeap(), 0, dos);
    // Started with no handles of ours: Wine hands a host program only handles it can map to the
    // host's descriptors, which the null device is not. Arguments here hold no quotes.
    std::wstring line = L"\"" + exe + L"\"";
    // Each argument is wrapped in quotes and converted from UTF-8.
    for (auto& a : args) line += L" \"" + os::path_from_utf8(a).native() + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // Handle inheritance is off, and the process and thread handles are closed at once without
    // waiting.
    if (!::CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        throw std::runtime_error(program + ": " + os::os_error_text(static_cast<int>(::GetLastError())));
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
}

// Where the system finally takes a path (links resolved), without the extended-length prefix.
std::wstring final_path(const fs::path& p) {
    HANDLE h = ::CreateFileW(fs::absolute(p).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    // The buffer holds the longest extended-length path. A failed call returns 0, which leaves
    // `buf` empty.
    std::wstring buf(32768, L'\0');
    buf.resize(::GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), VOLUME_NAME_DOS));
    ::CloseHandle(h);
    // The prefix is dropped so the result can be compared with fs::absolute paths.
    if (buf.starts_with(L"\\\\?\\")) buf.erase(0, 4);
    return buf;
}

// Guards `g_host_links`.
std::mutex g_host_links_mu;
std::vector<fs::path> g_host_links;

// Whether something at `p` can be opened: Wine gives a device outside its own device folder no
// attributes, but opens it.
bool opens(const fs::path& p) {
    HANDLE h = ::CreateFileW(p.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(h);
    return true;
}

void remove_host_links_under(const fs::path& root) {
    std::vector<fs::path> mine;
    {
        std::lock_guard lk(g_host_links_mu);
        // Links under `root` are moved out of the list while the lock is held; the slow host
        // removal runs after it is released.
        std::erase_if(g_host_links, [&](const fs::path& l) {
            if (!os::display(l).starts_with(os::display(root))) return false;
            mine.push_back(l);
            return true;
        });
    }
    for (auto& link : mine) {
        start_host("/bin/rm", {"-f", host_path(link)});
        // Waits up to 250 × 20 ms = 5 s for the link to disappear, because the host rm is not
        // waited for.
        for (int i = 0; i < 250 && (::GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES || opens(link)); ++i)
            ::Sleep(20);
    }
}

}  // namespace
#else
namespace {
void remove_host_links_under(const fs::path&) {}
}  // namespace
#endif

void make_file_link(const fs::path& target, const fs::path& link) {
#ifdef _WIN32
    if (running_under_wine()) {
        {
            std::lock_guard lk(g_host_links_mu);
            // Listed before ln runs, so the destructor still tries to remove the link when ln
            // fails or is slow.
            g_host_links.push_back(link);
        }
        start_host("/bin/ln", {"-s", host_path(target), host_path(link)});
        // Polls for up to 5 s, then throws if no link appeared.
        for (int i = 0; i < 250 && !is_file_link(link); ++i) ::Sleep(20);
        if (!is_file_link(link)) throw std::runtime_error("ln -s made no link at " + os::display(link));
        return;
    }
#endif
    fs::create_symlink(target, link);
}

#ifdef _WIN32
bool make_host_null_device(const fs::path& p) {
    // Outside Wine it makes nothing and returns false.
    if (!running_under_wine()) return false;
    fs::create_directories(p.parent_path());
    {
        std::lock_guard lk(g_host_links_mu);
        g_host_links.push_back(p);  // removed by the host too, as Wine may not delete a device
    }
    start_host("/bin/mknod", {host_path(p), "c", "1", "3"});
    for (int i = 0; i < 250 && !opens(p); ++i) ::Sleep(20);
    return opens(p);
}
#endif

void make_dir_link(const fs::path& target, const fs::path& link) {
#ifdef _WIN32
    // Under Wine a folder link is made by the host's ln, like a file link.
    if (running_under_wine()) return make_file_link(target, link);
    if (auto r = os::create_dir_link(target, link); !r) throw std::runtime_error(r.error());
#else
    fs::create_directory_symlink(target, link);
#endif
}

bool is_file_link(const fs::path& p) {
#ifdef _WIN32
    // Wine shows a host link as the file it leads to; only its final path tells where that is.
    if (running_under_wine()) {
        auto to = final_path(p);
        // A host link resolves to a final path that differs from its own absolute path (compared
        // without case). A path that cannot be opened gives an empty result and so counts as no
        // link.
        return !to.empty() && ::CompareStringOrdinal(to.c_str(), -1, fs::absolute(p).c_str(), -1, TRUE) != CSTR_EQUAL;
    }
#endif
    return fs::is_symlink(p);
}

HostRun run_testhost(const std::vector<std::string>& args) {
    auto r = os::run_process(BRIMOR_TESTHOST, args);
    // A test host that cannot be started yields exit code -1, with the error text in the third
    // field.
    if (!r) return {-1, "", r.error()};
    return {r->exit_code, r->out, r->err};
}

}  // namespace brimor::test
