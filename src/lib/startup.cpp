#include "deps/local_data.hpp"
#include "deps/oauth.hpp"
#include "lib/app_main.hpp"
#include "lib/legacy_migration.hpp"
#include "log/log.hpp"
#include "os/fs.hpp"
#include "settings/settings.hpp"

namespace brimor {

// Runs on the UI thread inside the setup hook, before any command is answered; the first error
// text ends the hook.
Status run_startup_duties(AppHandle& app) {
    auto roaming = app.app_data_dir();
    if (!roaming) return fail(roaming.error());
    // A failed migration must not lock the user out at every start: it is reported and the
    // next start tries again (it leaves neither "runtime" nor the settings file behind).
    if (auto legacy = legacy_migration_source(*roaming))
        if (auto r = migrate_legacy_app_data(app, *legacy, *roaming); !r)
            log_warn("Legacy app data migration failed: " + r.error());

    roaming = app.app_data_dir();
    if (!roaming) return fail(roaming.error());
    auto local = local_app_data_dir();
    if (!local) return fail(local.error());
    log_info("Zelvane Brimor started");
    log_info("App data directory: " + os::display(*roaming));
    log_info("Local data directory: " + os::display(*local));

    // A sign-in started later must not meet a lock or a callback port left by an earlier run. The
    // clean-up fails only without the MD5 digest, which then fails every endpoint alike: one
    // warning, and the sign-in commands report it when used.
    for (const std::string* endpoint : {&app.endpoints().zelvane, &app.endpoints().notion})
        if (auto r = cleanup_stale_mcp_remote_oauth(*endpoint); !r) {
            log_warn("Stale sign-in clean-up skipped: " + r.error());
            break;
        }
    return {};
}

}  // namespace brimor
