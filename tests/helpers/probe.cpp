// Stand-in that reports how it was started: one line per argument, the working folder, the
// variables named in its settings, and what standard input held; then the given output on
// standard error and the given exit code.
#include <filesystem>

#include "stand_in.hpp"

int stand_in_main(std::vector<std::string> args) {
    auto s = stand_in::settings();
    std::string out;
    for (auto& a : args) out += "arg:" + a + "\n";
#ifdef _WIN32
    out += "cwd:" + stand_in::narrow(std::filesystem::current_path().c_str()) + "\n";
    for (auto& name : s.env) {
        wchar_t buf[32768];
        ::SetLastError(0);
        DWORD n = ::GetEnvironmentVariableW(stand_in::widen(name).c_str(), buf, 32768);
        bool unset = n == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND;
        out += "env:" + name + (unset ? " unset" : "=" + stand_in::narrow(n ? buf : L"")) + "\n";
    }
#else
    out += "cwd:" + std::filesystem::current_path().string() + "\n";
    for (auto& name : s.env) {
        const char* v = std::getenv(name.c_str());
        out += "env:" + name + (v ? "=" + std::string(v) : " unset") + "\n";
    }
#endif
    std::string in;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) in.append(buf, n);
    out += "stdin:" + std::to_string(in.size()) + "\n";
    stand_in::write(stdout, out);
    stand_in::write(stderr, s.err);
    return s.exit_code;
}

STAND_IN_ENTRY
