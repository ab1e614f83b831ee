// Child processes on Win32: CreateProcessW with a command line quoted so that the child's C
// runtime (and CommandLineToArgvW) splits it back into exactly the given arguments.
#include <windows.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "os/env.hpp"
#include "os/fs.hpp"
#include "os/path_list.hpp"
#include "os/process.hpp"
#include "os/test_switches.hpp"
#include "os/win32/text_win32.hpp"

namespace brimor::os {

using win32::fail_code;
using win32::fail_last;
using win32::Handle;

namespace {

constexpr const char* kInvalidArgument = "argument is not valid UTF-8";
constexpr const char* kNulInArgument = "nul byte found in provided data";

// One argument in the quoting that the Microsoft C runtime parses back unchanged: quoted when it
// is empty or holds a space, tab or quote; backslashes are literal except before a quote (or the
// closing quote), where each is doubled; quotes are escaped with a backslash.
void append_quoted(std::wstring& line, std::wstring_view arg) {
    bool quote = arg.empty() || arg.find_first_of(L" \t\n\v\"") != std::wstring_view::npos;
    if (!quote) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') line.append(backslashes * 2 + 1, L'\\');
        else line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

Result<std::wstring> wide_arg(std::string_view s) {
    if (s.find('\0') != std::string_view::npos) return fail(kNulInArgument);
    return win32::to_wide(s, kInvalidArgument);
}

Result<std::wstring> command_line(const std::filesystem::path& program, const std::vector<std::string>& args) {
    // The program's own name follows simpler rules (no escapes): it is quoted whole, and a
    // Windows file name cannot hold a quote.
    std::wstring line = L"\"" + program.native() + L"\"";
    for (auto& a : args) {
        auto w = wide_arg(a);
        if (!w) return fail(w.error());
        line += L' ';
        append_quoted(line, *w);
    }
    return line;
}

bool less_ignoring_case(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_LESS_THAN;
}

// The inherited environment with the added variables set; names compare without case, as
// Windows compares them, and the block is sorted as CreateProcess expects.
Result<std::wstring> environment_block(const std::vector<std::pair<std::string, std::string>>& added) {
    std::map<std::wstring, std::wstring, decltype(&less_ignoring_case)> vars(&less_ignoring_case);
    if (wchar_t* env = ::GetEnvironmentStringsW()) {
        for (const wchar_t* p = env; *p; p += std::wcslen(p) + 1) {
            std::wstring_view kv(p);
            // Names starting with "=" are the per-drive current folders: "=C:=C:\work".
            auto eq = kv.find(L'=', 1);
            if (eq == std::wstring_view::npos) continue;
            vars[std::wstring(kv.substr(0, eq))] = std::wstring(kv.substr(eq + 1));
        }
        ::FreeEnvironmentStringsW(env);
    }
    for (auto& [k, v] : added) {
        auto wk = wide_arg(k);
        if (!wk) return fail(wk.error());
        auto wv = wide_arg(v);
        if (!wv) return fail(wv.error());
        if (wk->empty() || wk->find(L'=') != std::wstring::npos) return fail("invalid environment variable name");
        vars.erase(*wk);  // drops the old spelling of the name as well
        vars[*wk] = std::move(*wv);
    }
    std::wstring block;
    for (auto& [k, v] : vars) {
        block += k;
        block += L'=';
        block += v;
        block += L'\0';
    }
    block += L'\0';
    return block;
}

Result<Handle> null_device(DWORD access) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    Handle h(::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr));
    if (!h) return fail_last();
    return h;
}

// Handles are made inheritable only while this lock is held and closed before it is released:
// a child started by another thread at the same time would otherwise inherit our pipe's write
// end, and our read would wait for that unrelated child to end.
std::mutex g_spawn_mu;

struct Started {
    Handle process;
};

// The child's standard handles: input from the null device or `in`, output to `out` and `err`.
// A handle that is none (a windowed program has no standard handles) is passed on as none.
struct StdHandles {
    bool null_input = true;
    HANDLE in = nullptr, out = nullptr, err = nullptr;
};

Result<Started> start(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const ProcessOptions& opt, const std::optional<StdHandles>& std_handles) {
    auto line = command_line(program, args);
    if (!line) return fail(line.error());
    std::optional<std::wstring> env;
    if (!opt.env.empty()) {
        auto e = environment_block(opt.env);
        if (!e) return fail(e.error());
        env = std::move(*e);
    }
    std::optional<std::wstring> cwd;
    if (opt.cwd) cwd = opt.cwd->native();

    std::lock_guard lk(g_spawn_mu);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    Handle in, in_dup, out_dup, err_dup;
    const bool use_std_handles = std_handles.has_value();
    if (use_std_handles) {
        auto inherit = [](HANDLE h, Handle& copy) -> Status {
            if (h == nullptr || h == INVALID_HANDLE_VALUE) return {};
            HANDLE dup = nullptr;
            if (!::DuplicateHandle(::GetCurrentProcess(), h, ::GetCurrentProcess(), &dup, 0, TRUE, DUPLICATE_SAME_ACCESS))
                return fail_last();
            copy = Handle(dup);
            return {};
        };
        if (std_handles->null_input) {
            auto n = null_device(GENERIC_READ);
            if (!n) return fail(n.error());
            in = std::move(*n);
        } else if (auto s = inherit(std_handles->in, in_dup); !s) {
            return fail(s.error());
        }
        if (auto s = inherit(std_handles->out, out_dup); !s) return fail(s.error());
        if (auto s = inherit(std_handles->err, err_dup); !s) return fail(s.error());
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = std_handles->null_input ? in.get() : in_dup.get();
        si.hStdOutput = out_dup.get();
        si.hStdError = err_dup.get();
    }
    PROCESS_INFORMATION pi{};
    DWORD flags = opt.creation_flags | CREATE_UNICODE_ENVIRONMENT;
    BOOL ok = ::CreateProcessW(program.native().c_str(), line->data(), nullptr, nullptr, use_std_handles, flags,
                               env ? env->data() : nullptr, cwd ? cwd->c_str() : nullptr, &si, &pi);
    if (!ok) return fail_last();
    ::CloseHandle(pi.hThread);
    return Started{Handle(pi.hProcess)};
}

struct Pipe {
    Handle read, write;
};

Result<Pipe> make_pipe() {
    HANDLE r = nullptr, w = nullptr;
    if (!::CreatePipe(&r, &w, nullptr, 0)) return fail_last();
    return Pipe{Handle(r), Handle(w)};
}

void drain(HANDLE h, std::string& sink) {
    char buf[65536];
    DWORD n = 0;
    while (::ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) sink.append(buf, n);
}

std::mutex g_sysdirs_mu;
std::optional<std::pair<std::filesystem::path, std::filesystem::path>> g_sysdirs;

std::filesystem::path system_dir(UINT (*get)(LPWSTR, UINT)) {
    std::wstring buf(MAX_PATH, L'\0');
    UINT n = get(buf.data(), static_cast<UINT>(buf.size()));
    if (n > buf.size()) {
        buf.resize(n);
        n = get(buf.data(), static_cast<UINT>(buf.size()));
    }
    buf.resize(n);
    return std::filesystem::path(std::move(buf));
}

Result<ProcessOutput> wait_for_exit(HANDLE process, ProcessOutput result) {
    if (::WaitForSingleObject(process, INFINITE) == WAIT_FAILED) return fail_last();
    DWORD code = 0;
    if (!::GetExitCodeProcess(process, &code)) return fail_last();
    result.exit_code = static_cast<std::int32_t>(code);  // 0xC0000005 reads as -1073741819
    return result;
}

UINT windows_dir(LPWSTR b, UINT n) { return ::GetWindowsDirectoryW(b, n); }
UINT system32_dir(LPWSTR b, UINT n) { return ::GetSystemDirectoryW(b, n); }

}  // namespace

void set_system_folders_for_tests(std::optional<std::pair<std::filesystem::path, std::filesystem::path>> folders) {
    std::lock_guard lk(g_sysdirs_mu);
    g_sysdirs = std::move(folders);
}

Result<ProcessOutput> run_process(const std::filesystem::path& program, const std::vector<std::string>& args,
                                  const ProcessOptions& opt) {
    if (opt.inherit_std_handles) {
        // Copies of this program's own handles (GetStdHandle gives no ownership of them).
        auto child = start(program, args, opt,
                           StdHandles{false, ::GetStdHandle(STD_INPUT_HANDLE), ::GetStdHandle(STD_OUTPUT_HANDLE),
                                      ::GetStdHandle(STD_ERROR_HANDLE)});
        if (!child) return fail(child.error());
        return wait_for_exit(child->process.get(), ProcessOutput{});
    }
    Pipe out, err;
    Handle out_null, err_null;
    auto make = [](bool capture, Pipe& pipe, Handle& null) -> Status {
        if (capture) {
            auto p = make_pipe();
            if (!p) return fail(p.error());
            pipe = std::move(*p);
        } else {
            auto n = null_device(GENERIC_WRITE);
            if (!n) return fail(n.error());
            null = std::move(*n);
        }
        return {};
    };
    if (auto s = make(opt.capture_stdout, out, out_null); !s) return fail(s.error());
    if (auto s = make(opt.capture_stderr, err, err_null); !s) return fail(s.error());
    auto child = start(program, args, opt,
                       StdHandles{true, nullptr, opt.capture_stdout ? out.write.get() : out_null.get(),
                                  opt.capture_stderr ? err.write.get() : err_null.get()});
    // Our copies of the write ends go, so the reads end when the child's do.
    out.write.reset();
    err.write.reset();
    if (!child) return fail(child.error());

    ProcessOutput result;
    std::thread err_reader;
    if (err.read) err_reader = std::thread([&] { drain(err.read.get(), result.err); });
    if (out.read) drain(out.read.get(), result.out);
    if (err_reader.joinable()) err_reader.join();
    return wait_for_exit(child->process.get(), std::move(result));
}

std::filesystem::path current_exe_dir() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        if (n < buf.size()) {
            buf.resize(n);
            return std::filesystem::path(std::move(buf)).parent_path();
        }
        buf.resize(buf.size() * 2);
    }
}

std::optional<std::filesystem::path> resolve_bare_program(std::string_view bare_name) {
    auto wname = win32::to_wide(std::string(bare_name) + ".exe", kInvalidArgument);
    if (!wname) return std::nullopt;
    std::vector<std::filesystem::path> dirs{current_exe_dir()};
    {
        std::lock_guard lk(g_sysdirs_mu);
        if (g_sysdirs) {
            dirs.push_back(g_sysdirs->first);
            dirs.push_back(g_sysdirs->second);
        } else {
            dirs.push_back(system_dir(system32_dir));
            dirs.push_back(system_dir(windows_dir));
        }
    }
    if (auto path = env_var("PATH")) {
        for (auto& dir : split_paths(*path)) {
            if (dir.empty()) continue;
            dirs.push_back(path_from_utf8(dir));
        }
    }
    for (auto& dir : dirs) {
        if (dir.empty()) continue;
        auto candidate = dir / *wname;
        if (is_file(candidate)) return candidate;
    }
    return std::nullopt;
}

Result<ProcessOutput> run_bare(std::string_view bare_name, const std::vector<std::string>& args,
                               const ProcessOptions& options) {
    auto program = resolve_bare_program(bare_name);
    if (!program) return fail_code(ERROR_FILE_NOT_FOUND);
    return run_process(*program, args, options);
}

Status spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args,
                      std::uint32_t creation_flags) {
    ProcessOptions opt;
    opt.creation_flags = creation_flags;
    // The standard handles of a console stay with the child; nothing else is inherited, and the
    // process handle is let go at once.
    auto child = start(program, args, opt, std::nullopt);
    if (!child) return fail(child.error());
    return {};
}

}  // namespace brimor::os
