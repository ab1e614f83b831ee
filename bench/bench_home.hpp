#pragma once
// A throw-away home folder for the benchmarks that run commands: HOME pointed at a fresh folder,
// the XDG folders following it, PATH holding only its "bin".
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace brimor::bench {

inline std::filesystem::path throwaway_home(const std::string& name) {
    const auto home = std::filesystem::temp_directory_path() / ("brimor-bench-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("PATH", (home / "bin").c_str(), 1);
    return home;
}

inline void write(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

}  // namespace brimor::bench
