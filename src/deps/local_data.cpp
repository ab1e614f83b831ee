/*
 * Builds the local data folder from the LocalAppData known folder and the application identifier,
 * and the two runtime folders beneath it. A failure to resolve LocalAppData passes through each.
 */
#include "deps/local_data.hpp"

#include "base/identity.hpp"
#include "os/env.hpp"
#include "os/fs.hpp"

namespace brimor {

Result<std::filesystem::path> local_app_data_dir() {
    auto base = os::known_folder_path(os::KnownFolder::LocalAppData);
    // Whatever made the lookup fail, the answer is the fixed kLocalDataUnavailable text.
    if (!base) return fail(kLocalDataUnavailable);
    return *base / kAppIdentifier;
}

Result<std::filesystem::path> node_runtime_dir() {
    auto local = local_app_data_dir();
    if (!local) return fail(local.error());
    return *local / os::rel_path("runtime/node");
}

Result<std::filesystem::path> uv_runtime_dir() {
    auto local = local_app_data_dir();
    if (!local) return fail(local.error());
    return *local / os::rel_path("runtime/uv");
}

}  // namespace brimor
