#pragma once
// Shared parts of the stand-in programs that tests put in the place of outside tools. Each
// stand-in reads what to do from a file beside itself, "<own path>.stand-in", so one copy per
// test and per name can behave differently. They use no project code: a stand-in must not
// share the code it tests.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#include <fcntl.h>
#include <io.h>
#else
#include <climits>
#include <unistd.h>
#endif

namespace stand_in {

#ifdef _WIN32
inline std::string narrow(const wchar_t* w) {
    int n = ::WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) ::WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
    return s;
}
inline std::wstring widen(const std::string& s) {
    int n = ::MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
    std::wstring w(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) ::MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, w.data(), n);
    return w;
}
#endif

// The program's own path, as UTF-8.
inline std::string own_path() {
#ifdef _WIN32
    wchar_t buf[32768];
    DWORD n = ::GetModuleFileNameW(nullptr, buf, 32768);
    buf[n < 32768 ? n : 32767] = 0;
    return narrow(buf);
#else
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
#endif
}

inline std::FILE* open_file(const std::string& path, const char* mode) {
#ifdef _WIN32
    return ::_wfopen(widen(path).c_str(), widen(mode).c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

inline std::string read_file(const std::string& path) {
    std::string out;
    if (std::FILE* f = open_file(path, "rb")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

// The settings file: "key=value" lines; "stdout" and "stderr" take the rest of the file after
// their line "stdout:" / "stderr:" up to a line "end:".
struct Settings {
    std::string record;     // where to append the arguments of each run
    int exit_code = 0;
    std::string out, err;   // written to standard output and standard error
    std::vector<std::string> env;  // variables to report (probe)
};

inline Settings settings() {
    Settings s;
    std::string text = read_file(own_path() + ".stand-in");
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line == "stdout:" || line == "stderr:") {
            std::string& sink = line == "stdout:" ? s.out : s.err;
            std::string body, l;
            bool first = true;
            while (std::getline(in, l) && l != "end:") {
                if (!first) body += '\n';
                body += l;
                first = false;
            }
            sink = body;
            continue;
        }
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        auto key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "record") s.record = value;
        else if (key == "exit") s.exit_code = std::atoi(value.c_str());
        else if (key == "env") s.env.push_back(value);
    }
    return s;
}

// Byte-exact output: no text-mode line-end translation on Windows.
inline void binary_stdio() {
#ifdef _WIN32
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    ::_setmode(::_fileno(stdin), _O_BINARY);
#endif
}

inline void write(std::FILE* f, const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fflush(f);
}

// One run in the record file: each argument on a line of its own, then "--" (the form the
// tests' shell-script stand-ins write too).
inline void append_record(const std::string& record, const std::vector<std::string>& args) {
    if (record.empty()) return;
    std::string text;
    for (auto& a : args) text += a + "\n";
    text += "--\n";
    if (std::FILE* f = open_file(record, "ab")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

}  // namespace stand_in

// Each stand-in defines `int stand_in_main(std::vector<std::string> args)` (arguments after
// the program name, as UTF-8) and includes this file last, through STAND_IN_ENTRY.
#ifdef _WIN32
#define STAND_IN_ENTRY                                                            \
    int wmain(int argc, wchar_t** argv) {                                         \
        std::vector<std::string> args;                                            \
        for (int i = 1; i < argc; ++i) args.push_back(stand_in::narrow(argv[i])); \
        stand_in::binary_stdio();                                                 \
        return stand_in_main(std::move(args));                                    \
    }
#else
#define STAND_IN_ENTRY                                                   \
    int main(int argc, char** argv) {                                    \
        return stand_in_main(std::vector<std::string>(argv + 1, argv + argc)); \
    }
#endif
