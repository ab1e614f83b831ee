#pragma once
// A sandbox with the ordinary Claude Desktop configuration location and a fixed PATH, so the
// entries' PATH members are predictable.
#include <filesystem>
#include <set>
#include <string>

#include "claude/types.hpp"
#include "support/sandbox.hpp"

namespace brimor::test {

// The PATH list separator of the system the tests run on.
#ifdef _WIN32
inline constexpr const char* kListSep = ";";
#else
inline constexpr const char* kListSep = ":";
#endif
// Folders joined into a PATH text.
inline std::string path_list(std::initializer_list<std::string> dirs) {
    std::string out;
    for (auto& d : dirs) out += (out.empty() && &d == dirs.begin() ? "" : kListSep) + d;
    return out;
}

struct ClaudeSandbox : Sandbox {
    ClaudeSandbox() {
        set_env("PATH", path_list({"/usr/bin", "/bin"}));
        start_log();
    }
    std::filesystem::path config_dir() const { return roaming() / "Claude"; }
    // As the program composes it: the roaming folder, then "Claude/claude_desktop_config.json".
    std::filesystem::path config() const { return roaming() / "Claude/claude_desktop_config.json"; }
    // Names of everything in the configuration's folder.
    std::set<std::string> config_dir_names() const {
        std::set<std::string> out;
        if (std::filesystem::is_directory(config_dir()))
            for (auto& e : std::filesystem::directory_iterator(config_dir())) out.insert(brimor::test::path_text(e.path().filename()));
        return out;
    }
    std::set<std::filesystem::path> backups() const {
        std::set<std::filesystem::path> out;
        for (auto& n : config_dir_names())
            if (n.starts_with("claude_desktop_config.json.backup.")) out.insert(config().replace_filename(n));
        return out;
    }
};

inline McpSetupInput test_input() {
    McpSetupInput in;
    in.settings = BrimorSettings{};
    in.node = {"/opt/node/node.exe", "/opt/node/node_modules/npm/bin/npx-cli.js"};
    in.endpoints = shipped_endpoints();
    return in;
}

}  // namespace brimor::test
