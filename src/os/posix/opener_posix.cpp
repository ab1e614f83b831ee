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
    if (target.find('\0') != std::string_view::npos) return fail("nul byte found in provided data");
    auto opener = find_on_path("xdg-open");
    if (!opener) return fail(os_error_text(ENOENT));
    // xdg-open reads an argument that starts with "-" as its option; "./" keeps the same relative
    // path, which is what the Windows shell would look for.
    std::string arg = target.starts_with('-') ? "./" + std::string(target) : std::string(target);
    return spawn_detached(*opener, {arg});
}

}  // namespace brimor::os
