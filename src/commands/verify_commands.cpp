/*
 * Loads the stored settings and answers the verification checks' report as JSON, run against the
 * app's endpoints; a settings load failure is answered unchanged.
 */
#include "commands/verify_commands.hpp"

#include "log/log.hpp"
#include "settings/settings.hpp"
#include "verify/verify.hpp"

namespace brimor {

Reply cmd_verify_setup(const CommandContext& ctx) {
    log_info("Running setup verification");
    auto settings = load_settings(*ctx.app);
    if (!settings) return fail(settings.error());
    return verify_report_json(run_verification_checks(*settings, ctx.app->endpoints()));
}

}  // namespace brimor
