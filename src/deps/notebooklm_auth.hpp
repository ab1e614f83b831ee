#pragma once
// NotebookLM sign-in through its own command-line tool `nlm`. The Google credentials stay in
// nlm's profile; this only runs nlm with fixed arguments and reads exit code and output.
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "deps/auth_common.hpp"
#include "os/process.hpp"

namespace brimor {

// Runs nlm to completion with both outputs captured, no added environment, no creation flags.
// Fails with "Failed to run nlm: {error}" when it cannot be started.
Result<os::ProcessOutput> run_nlm(const std::filesystem::path& exe, const std::vector<std::string>& args);

// Both outputs as one text: each decoded, and when both hold more than white space, stdout
// directly followed by stderr, trimmed as a whole; else the one non-blank output, trimmed.
std::string combine_output_text(const os::ProcessOutput& run);

// Logs each non-blank output, untrimmed, as "nlm login stdout: ..." / "nlm login stderr: ...".
void log_nlm_login_output(const os::ProcessOutput& run);

// Valid exactly when `nlm login --check` exits with 0; the message is its combined output.
Result<AuthStatus> check_notebooklm_login();

// The login flow: nothing when already valid, else `login --force`, and one retry with
// `--clear` when the output says the stored authentication is stale.
Result<std::string> run_notebooklm_login_flow();

// Deletes nlm's default profile. Only a start failure is reported; a failed delete is logged.
Status disconnect_notebooklm_profile();

}  // namespace brimor
