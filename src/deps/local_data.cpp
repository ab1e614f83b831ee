#include "deps/local_data.hpp"

#include "base/identity.hpp"
#include "os/env.hpp"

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

}  // namespace brimor
