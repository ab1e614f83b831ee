/*
 * Runs nlm's login subcommands and turns their exit codes and output into a status or a message.
 * Each public call finds nlm again with find_nlm_exe, runs it through run_nlm and builds its text
 * with combine_output_text. The login flow calls check_notebooklm_login first, then a forced
 * login, then a single retry with --clear only when mentions_stale_authentication matches the
 * failure output. disconnect_notebooklm_profile treats a missing nlm as nothing to do.
 */
#include "deps/notebooklm_auth.hpp"

#include <array>

#include "base/text.hpp"
#include "deps/locators.hpp"
#include "log/log.hpp"
#include "os/fs.hpp"

namespace brimor {

namespace {

constexpr const char* kNotInstalled = "NotebookLM CLI (nlm) is not installed.";
constexpr const char* kLoginFailed = "NotebookLM login failed. ";

bool mentions_stale_authentication(std::string_view text) {
    static constexpr std::array<std::string_view, 3> kMarkers = {"authentication expired", "authentication error",
                                                                 "re-authenticate"};
    // The markers are lowercase and the text is lowered first, so "Authentication Expired" matches
    // too.
    auto lower = ascii_lower(text);
    for (auto m : kMarkers)
        if (lower.find(m) != std::string::npos) return true;
    return false;
}

// The answer of a login run that ended with 0.
std::string login_success_text(const os::ProcessOutput& run) {
    auto text = combine_output_text(run);
    // An empty combined output gets a fixed text, so a successful login never returns an empty
    // message.
    return text.empty() ? std::string("NotebookLM login completed.") : text;
}

}  // namespace

Result<os::ProcessOutput> run_nlm(const std::filesystem::path& exe, const std::vector<std::string>& args) {
    auto r = os::run_process(exe, args);
    if (!r) return fail("Failed to run nlm: " + r.error());
    return r;
}

std::string combine_output_text(const os::ProcessOutput& run) {
    const auto out = lossy_utf8(run.out), err = lossy_utf8(run.err);
    const auto o = trim_white(out), e = trim_white(err);
    // The two are joined with no separator and only the ends are trimmed. For example, out "ok\n"
    // and err "warn" give "ok\nwarn".
    if (!o.empty() && !e.empty()) return std::string(trim_white(out + err));
    if (!o.empty()) return std::string(o);
    return std::string(e);
}

void log_nlm_login_output(const os::ProcessOutput& run) {
    const auto out = lossy_utf8(run.out), err = lossy_utf8(run.err);
    if (!trim_white(out).empty()) log_info("nlm login stdout: " + out);
    if (!trim_white(err).empty()) log_info("nlm login stderr: " + err);
}

Result<AuthStatus> check_notebooklm_login() {
    auto exe = find_nlm_exe();
    if (!exe) return fail(kNotInstalled);
    auto run = run_nlm(*exe, {"login", "--check"});
    if (!run) return fail(run.error());
    // Only exit code 0 counts as connected; the output is kept either way, to explain a failure.
    return AuthStatus{run->exit_code == 0, combine_output_text(*run)};
}

Result<std::string> run_notebooklm_login_flow() {
    log_info("Starting NotebookLM login flow");
    auto exe = find_nlm_exe();
    if (!exe) return fail(std::string(kNotInstalled) + " Install NotebookLM MCP from companion setup first.");
    // A check that cannot run is treated like "not logged in": the login run below reports
    // its own start failure.
    if (auto check = check_notebooklm_login(); check && check->connected) return std::string("NotebookLM login already valid.");

    log_info("Starting NotebookLM login flow (nlm login --force)");
    auto run = run_nlm(*exe, {"login", "--force"});
    if (!run) return fail(run.error());
    log_nlm_login_output(*run);
    if (run->exit_code == 0) return login_success_text(*run);

    auto output = combine_output_text(*run);
    // A failure that does not look stale is returned at once, without the --clear retry.
    if (!mentions_stale_authentication(output)) return fail(kLoginFailed + output);

    log_info("Retrying NotebookLM login with cleared Chrome profile (nlm login --force --clear)");
    // The last attempt: if it fails, its output becomes the error text.
    auto retry = run_nlm(*exe, {"login", "--force", "--clear"});
    if (!retry) return fail(retry.error());
    log_nlm_login_output(*retry);
    if (retry->exit_code == 0) return login_success_text(*retry);
    return fail(kLoginFailed + combine_output_text(*retry));
}

Status disconnect_notebooklm_profile() {
    auto exe = find_nlm_exe();
    // Without nlm there is no profile to delete, so this counts as success.
    if (!exe) return {};
    auto run = run_nlm(*exe, {"login", "profile", "delete", "default", "--confirm"});
    if (!run) return fail(run.error());
    if (run->exit_code == 0) {
        log_info("Deleted NotebookLM default profile");
        return {};
    }
    // "not found": there was no profile to delete, which is what the user asked for.
    auto output = combine_output_text(*run);
    // Matched in any case. Every delete failure still returns success; the only difference is
    // whether a warning is logged.
    if (ascii_lower(output).find("not found") == std::string::npos)
        log_warn("NotebookLM profile delete failed: " + output);
    return {};
}

}  // namespace brimor
