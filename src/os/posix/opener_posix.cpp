// xdg-open stands in for the Windows shell's default-handler launch.
#include <cerrno>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "os/env.hpp"
#include "os/fs.hpp"
#include "os/opener.hpp"
#include "os/path_list.hpp"
#include "os/process.hpp"

namespace brimor::os {

namespace {

std::optional<std::filesystem::path> find_on_path(const std::string& name) {
    auto path = env_var("PATH");
    if (!path) return std::nullopt;
    for (auto& dir : split_paths(*path)) {
        if (dir.empty()) continue;
        auto candidate = std::filesystem::path(dir) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

}  // namespace

Status open_with_default_handler(std::string_view target) {
    auto opener = find_on_path("xdg-open");
    if (!opener) return fail(os_error_text(ENOENT));
    return spawn_detached(*opener, {std::string(target)});
}

}  // namespace brimor::os
