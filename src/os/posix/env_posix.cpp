// POSIX stand-ins for the Windows known folders: Profile is $HOME; the application data
// folders follow the XDG variables.
#include <cstdlib>

#include "os/env.hpp"
#include "os/test_switches.hpp"

namespace brimor::os {

std::optional<std::string> env_var(std::string_view name) {
    const char* v = std::getenv(std::string(name).c_str());
    if (!v) return std::nullopt;
    return std::string(v);
}

std::optional<std::filesystem::path> known_folder_path(KnownFolder folder) {
    // A test override wins even when it holds none, which then makes the folder unresolvable
    // without reading the environment.
    if (auto o = detail::known_folder_override(folder)) return *o;
    auto home = env_var("HOME");
    auto xdg = [&](const char* var, const char* fallback) -> std::optional<std::filesystem::path> {
        // An XDG value counts only when set, non-empty and absolute; otherwise $HOME joined with
        // the fallback is used, e.g. HOME=/home/u gives /home/u/.config, and an unset or empty
        // HOME gives none.
        if (auto v = env_var(var); v && !v->empty() && (*v)[0] == '/') return std::filesystem::path(*v);
        if (!home || home->empty()) return std::nullopt;
        return std::filesystem::path(*home) / fallback;
    };
    switch (folder) {
        case KnownFolder::Profile:
            if (!home || home->empty()) return std::nullopt;
            return std::filesystem::path(*home);
        case KnownFolder::RoamingAppData: return xdg("XDG_CONFIG_HOME", ".config");
        case KnownFolder::LocalAppData: return xdg("XDG_DATA_HOME", ".local/share");
    }
    // Reached only for a value outside the enum's three.
    return std::nullopt;
}

void set_env_var_for_tests(std::string_view name, const std::optional<std::string>& value) {
    // The 1 overwrites a value already set; none unsets the variable.
    if (value) ::setenv(std::string(name).c_str(), value->c_str(), 1);
    else ::unsetenv(std::string(name).c_str());
}

std::filesystem::path temp_dir() {
    // An empty TMPDIR counts as unset.
    if (auto t = env_var("TMPDIR"); t && !t->empty()) return *t;
    return "/tmp";
}

}  // namespace brimor::os
