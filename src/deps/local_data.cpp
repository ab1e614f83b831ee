#include "deps/local_data.hpp"

#include "base/identity.hpp"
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

}  // namespace brimor
