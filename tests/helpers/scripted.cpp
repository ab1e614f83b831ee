// Stand-in for a tool whose behaviour a test writes down as steps (nlm, uv, python, a Claude
// Desktop that was relaunched, node.exe and the npm, npx and tsc scripts it runs). The steps are
// a JSON array in "<own path>.stand-in", or, with "run_script", the JSON array in the script
// file named by the first argument, run with the arguments after it (so node.exe runs
// npm-cli.js, whose steps the test wrote).
//
// Steps run in order; each is an object whose first key names it:
//   {"record": FILE, "prefix": "arg=", "env": ["NAME"...], "cwd": "PWD"}
//        appends one line per argument (prefix first), then "NAME=value" per variable (empty when
//        unset), then "PWD=<working folder>" when "cwd" is given, then "--"
//   {"append": FILE, "text": T}    {"write": FILE, "text": T} (creates the folders above it)
//   {"mkdir": DIR}   {"copy": [FROM, TO]}   {"link": [TARGET, LINK]} (a folder link: a symbolic
//        link on POSIX, a junction on Windows; a relative TARGET is taken from LINK's folder)
//   {"stdout": T}   {"stderr": T}   {"sleep_ms": N}   {"exit": N}
//   {"detach": true}   standard output and error go to the null device from here on
//   {"background": [steps]}   runs the steps in a copy of the stand-in that outlives this run
//   {"exec": [PROGRAM, ARG...], "or_exit": N}   runs a program (POSIX only); exits N if it fails
//   {"when": {"args": "a b"} | {"arg": [I, "v"]} | {"run": N}, "then": [steps], "else": [steps]}
//   {"run_script": true}   (the stand-in's own file only) runs the script named by argument 0
// Text T and every path may hold {args} (the arguments joined by spaces), {argN}, {argc},
// {cwd}, {env:NAME}, {run} (this run's number, from 1, counted per steps file), {name} (the
// script's or the program's file name), {time_ns} (nanoseconds since the epoch), {no_window}
// ("1" when the stand-in runs in a console of its own that has no window, as CREATE_NO_WINDOW
// starts a console program; else "0", always on POSIX).
// Relative paths are taken from the working folder. Steps that fail are ignored, except where
// "or_exit" says otherwise: a stand-in never decides a test by crashing.
#include <chrono>
#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

#include "stand_in.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
#endif

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct Run {
    std::vector<std::string> args;
    std::string name;
    int run = 1;
};

fs::path to_path(const std::string& utf8) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string from_path(const fs::path& p) {
    auto u8 = p.u8string();
    return std::string(u8.begin(), u8.end());
}

std::string env_value(const std::string& name) {
#ifdef _WIN32
    wchar_t buf[32768];
    DWORD n = ::GetEnvironmentVariableW(stand_in::widen(name).c_str(), buf, 32768);
    return n ? stand_in::narrow(buf) : std::string();
#else
    const char* v = std::getenv(name.c_str());
    return v ? v : "";
#endif
}

std::string no_window() {
#ifdef _WIN32
    // Without the flag a console program shares its parent's console or gets one with a window
    // (under Wine, whose test runs have no console: none at all).
    DWORD ids[4];
    return ::GetConsoleProcessList(ids, 4) == 1 && ::GetConsoleWindow() == nullptr ? "1" : "0";
#else
    return "0";
#endif
}

std::string expand(const std::string& t, const Run& r) {
    std::string out;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] != '{') {
            out += t[i];
            continue;
        }
        auto end = t.find('}', i);
        if (end == std::string::npos) {
            out += t.substr(i);
            break;
        }
        std::string key = t.substr(i + 1, end - i - 1);
        if (key == "args") {
            for (std::size_t k = 0; k < r.args.size(); ++k) out += (k ? " " : "") + r.args[k];
        } else if (key == "argc") {
            out += std::to_string(r.args.size());
        } else if (key.starts_with("arg") && key.size() > 3 && std::isdigit(static_cast<unsigned char>(key[3]))) {
            auto k = static_cast<std::size_t>(std::stoul(key.substr(3)));
            if (k < r.args.size()) out += r.args[k];
        } else if (key == "cwd") {
            out += from_path(fs::current_path());
        } else if (key.starts_with("env:")) {
            out += env_value(key.substr(4));
        } else if (key == "run") {
            out += std::to_string(r.run);
        } else if (key == "name") {
            out += r.name;
        } else if (key == "no_window") {
            out += no_window();
        } else if (key == "time_ns") {
            out += std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count());
        } else {
            out += t.substr(i, end - i + 1);  // not a placeholder: kept as written
        }
        i = end;
    }
    return out;
}

void append(const fs::path& p, const std::string& text) {
    if (std::FILE* f = stand_in::open_file(from_path(p), "ab")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

void write(const fs::path& p, const std::string& text) {
    std::error_code ec;
    if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
    if (std::FILE* f = stand_in::open_file(from_path(p), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

// A folder link. Windows: a junction (mount-point reparse data on an empty folder).
bool make_link(const fs::path& target, const fs::path& link) {
    std::error_code ec;
    fs::path absolute = target.is_absolute() ? target : (link.parent_path() / target).lexically_normal();
#ifdef _WIN32
    absolute = fs::absolute(absolute, ec);
    if (!fs::create_directory(link, ec)) return false;
    HANDLE h = ::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    std::wstring subst = L"\\??\\" + absolute.native(), print = absolute.native();
    std::vector<char> buf(8 + 8 + (subst.size() + print.size() + 2) * 2);
    auto* w16 = reinterpret_cast<WORD*>(buf.data());
    *reinterpret_cast<DWORD*>(buf.data()) = IO_REPARSE_TAG_MOUNT_POINT;
    w16[2] = static_cast<WORD>(buf.size() - 8);                 // data length
    w16[4] = 0;                                                  // substitute name offset
    w16[5] = static_cast<WORD>(subst.size() * 2);                // and length
    w16[6] = static_cast<WORD>((subst.size() + 1) * 2);          // print name offset
    w16[7] = static_cast<WORD>(print.size() * 2);                // and length
    auto* path = reinterpret_cast<wchar_t*>(buf.data() + 16);
    std::copy(subst.begin(), subst.end(), path);
    std::copy(print.begin(), print.end(), path + subst.size() + 1);
    DWORD done = 0;
    bool ok = ::DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, buf.data(), static_cast<DWORD>(buf.size()), nullptr, 0,
                                &done, nullptr);
    ::CloseHandle(h);
    if (!ok) fs::remove(link, ec);
    return ok;
#else
    fs::create_directory_symlink(target, link, ec);
    return !ec;
#endif
}

int exec_program(const std::vector<std::string>& argv) {
#ifdef _WIN32
    (void)argv;
    return -1;
#else
    std::vector<char*> a;
    for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, a[0], nullptr, nullptr, a.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

void to_null_device() {
    std::fflush(stdout);
    std::fflush(stderr);
#ifdef _WIN32
    std::freopen("NUL", "wb", stdout);
    std::freopen("NUL", "wb", stderr);
#else
    int fd = ::open("/dev/null", O_WRONLY);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    ::close(fd);
#endif
}

void start_background(const json& steps, const Run& r);

struct Exit {
    int code;
};

bool holds(const json& cond, const Run& r) {
    if (cond.contains("args")) return expand("{args}", r) == cond["args"].get<std::string>();
    if (cond.contains("arg")) {
        auto k = cond["arg"][0].get<std::size_t>();
        return k < r.args.size() && r.args[k] == cond["arg"][1].get<std::string>();
    }
    if (cond.contains("run")) return r.run == cond["run"].get<int>();
    return false;
}

void run_steps(const json& steps, const Run& r) {
    for (const auto& s : steps) {
        auto path = [&](const char* key) { return to_path(expand(s[key].get<std::string>(), r)); };
        auto text = [&]() { return expand(s.value("text", std::string()), r); };
        if (s.contains("record")) {
            std::string out;
            std::string prefix = s.value("prefix", std::string());
            for (auto& a : r.args) out += prefix + a + "\n";
            if (s.contains("env"))
                for (auto& name : s["env"]) out += name.get<std::string>() + "=" + env_value(name.get<std::string>()) + "\n";
            if (s.contains("cwd")) out += s["cwd"].get<std::string>() + "=" + from_path(fs::current_path()) + "\n";
            append(path("record"), out + "--\n");
        } else if (s.contains("append")) {
            append(path("append"), text());
        } else if (s.contains("write")) {
            write(path("write"), text());
        } else if (s.contains("mkdir")) {
            std::error_code ec;
            fs::create_directories(path("mkdir"), ec);
        } else if (s.contains("copy")) {
            std::error_code ec;
            auto to = to_path(expand(s["copy"][1].get<std::string>(), r));
            if (to.has_parent_path()) fs::create_directories(to.parent_path(), ec);
            fs::copy_file(to_path(expand(s["copy"][0].get<std::string>(), r)), to, fs::copy_options::overwrite_existing,
                          ec);
        } else if (s.contains("link")) {
            make_link(to_path(expand(s["link"][0].get<std::string>(), r)), to_path(expand(s["link"][1].get<std::string>(), r)));
        } else if (s.contains("stdout")) {
            stand_in::write(stdout, expand(s["stdout"].get<std::string>(), r));
        } else if (s.contains("stderr")) {
            stand_in::write(stderr, expand(s["stderr"].get<std::string>(), r));
        } else if (s.contains("sleep_ms")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(s["sleep_ms"].get<int>()));
        } else if (s.contains("exit")) {
            throw Exit{s["exit"].get<int>()};
        } else if (s.contains("detach")) {
            to_null_device();
        } else if (s.contains("background")) {
            start_background(s["background"], r);
        } else if (s.contains("exec")) {
            std::vector<std::string> argv;
            for (auto& a : s["exec"]) argv.push_back(expand(a.get<std::string>(), r));
            if (exec_program(argv) != 0 && s.contains("or_exit")) throw Exit{s["or_exit"].get<int>()};
        } else if (s.contains("when")) {
            run_steps(holds(s["when"], r) ? s.value("then", json::array()) : s.value("else", json::array()), r);
        }
    }
}

// This run's number for a steps file: a counter kept beside it, only for steps that ask for it.
int next_run(const std::string& steps_file, const json& steps) {
    auto text = steps.dump();
    if (text.find("{run}") == std::string::npos && text.find("\"run\":") == std::string::npos) return 1;
    std::string counter = steps_file + ".runs";
    int n = std::atoi(stand_in::read_file(counter).c_str()) + 1;
    write(to_path(counter), std::to_string(n));
    return n;
}

json load(const std::string& file) {
    auto parsed = json::parse(stand_in::read_file(file), nullptr, false);
    return parsed.is_discarded() ? json::array() : parsed;
}

void start_background(const json& steps, const Run& r) {
    // The steps and this run's context go to a file the copy reads.
    static int count = 0;
    std::string file = stand_in::own_path() + ".background-" + std::to_string(r.run) + "-" + std::to_string(++count);
    write(to_path(file), json{{"steps", steps}, {"args", r.args}, {"name", r.name}, {"run", r.run}}.dump());
#ifdef _WIN32
    std::wstring cmd = L"\"" + stand_in::widen(stand_in::own_path()) + L"\" --stand-in-background \"" + stand_in::widen(file) + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (::CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &si, &pi)) {
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
    }
#else
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        to_null_device();
        try {
            run_steps(steps, r);
        } catch (const Exit&) {
        }
        ::_exit(0);
    }
#endif
}

}  // namespace

int stand_in_main(std::vector<std::string> args) {
    try {
        if (args.size() == 2 && args[0] == "--stand-in-background") {
            auto bg = load(args[1]);
            Run r{bg.value("args", std::vector<std::string>{}), bg.value("name", std::string()), bg.value("run", 1)};
            to_null_device();
            run_steps(bg["steps"], r);
            return 0;
        }
        std::string own = stand_in::own_path();
        std::string settings = own + ".stand-in";
        json steps = load(settings);
        Run r{args, from_path(to_path(own).filename()), next_run(settings, steps)};
        run_steps(steps, r);
        bool script = false;
        for (auto& s : steps) script |= s.value("run_script", false);
        if (script && !args.empty()) {
            json script_steps = load(args[0]);
            Run sr{std::vector<std::string>(args.begin() + 1, args.end()), from_path(to_path(args[0]).filename()),
                   next_run(args[0], script_steps)};
            run_steps(script_steps, sr);
        }
        return 0;
    } catch (const Exit& e) {
        return e.code;
    } catch (const std::exception& e) {
        stand_in::write(stderr, std::string("stand-in: ") + e.what() + "\n");
        return 98;
    }
}

STAND_IN_ENTRY
