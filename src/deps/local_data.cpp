#include "deps/local_data.hpp"

#include "lib/constants.hpp"
#include "os/env.hpp"
#include "os/fs.hpp"

namespace brimor {

Result<std::filesystem::path> local_app_data_dir() {
    auto base = os::known_folder_path(os::KnownFolder::LocalAppData);
    if (!base) return fail(kLocalDataUnavailable);
    return *base / kAppIdentifier;
}

Result<std::filesystem::path> node_runtime_dir() {
    auto local = local_app_data_dir();
    if (!local) return fail(local.error());
    return *local / "runtime/node";
}

Result<std::filesystem::path> uv_runtime_dir() {
    auto local = local_app_data_dir();
    if (!local) return fail(local.error());
    return *local / "runtime/uv";
}

Status copy_dir_recursive(const std::filesystem::path& source, const std::filesystem::path& target) {
    if (auto s = os::create_dir_all(target); !s) return s;
    auto entries = os::read_dir(source);
    if (!entries) return fail(entries.error());
    for (const auto& e : *entries) {
        auto m = os::symlink_metadata(e.path);
        if (!m) return fail(m.error());
        auto to = target / e.name;
        if (m->is_dir && !m->is_symlink) {
            if (auto s = copy_dir_recursive(e.path, to); !s) return s;
        } else if (auto c = os::copy_file(e.path, to); !c) {
            return fail(c.error());
        }
    }
    return {};
}

std::string path_arg_text(const std::filesystem::path& p) {
    try {
        auto u8 = p.u8string();
        return std::string(u8.begin(), u8.end());
    } catch (...) {
        return os::display(p);
    }
}

std::filesystem::path path_from_utf8(std::string_view text) {
    try {
        return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
    } catch (...) {
        // Not valid UTF-8 where paths are wide: keep what can be read.
        auto lossy = os::lossy_utf8(text);
        return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(lossy.data()), lossy.size()));
    }
}

}  // namespace brimor
