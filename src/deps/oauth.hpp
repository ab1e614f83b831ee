#pragma once
// Browser sign-in to the remote MCP services through mcp-remote, and the session files that
// mcp-remote keeps under ~/.mcp-auth. Every operation keys on the exact endpoint text: mcp-remote
// names its files after the text's MD5, so no normalisation may happen here.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "deps/auth_common.hpp"

namespace brimor {

// MD5 of the endpoint text's bytes, 32 lowercase hex digits. Every operation below that needs
// it (only when some mcp-remote folder exists) fails with the digest's error when there is none.
Result<std::string> endpoint_key(std::string_view endpoint);

// `.mcp-auth` under the profile folder; none when the profile folder cannot be resolved.
std::optional<std::filesystem::path> mcp_auth_dir();

// Direct sub-folders (or links to folders) named "mcp-remote-*", in listing order. Empty when
// the folder cannot be listed; names that are not valid UTF-8 are skipped.
std::vector<std::filesystem::path> list_mcp_remote_dirs(const std::filesystem::path& auth_dir);

// The numbers of a lock file that may be acted on: only non-negative JSON integers that fit
// a process id (32 bits) or a TCP port (16 bits); 0 means none and is dropped too.
struct OAuthLock {
    std::optional<std::uint32_t> pid;
    std::optional<std::uint16_t> port;
};
// None when the text is not a JSON object.
std::optional<OAuthLock> parse_oauth_lock(std::string_view text);

// The PowerShell script that stops whatever listens on the port. The port is a 16-bit number
// by type, so the script text can only ever gain decimal digits.
std::string port_stop_script(std::uint16_t port);

// True when the text (ASCII-lowered) mentions "eaddrinuse" or "address already in use".
bool mentions_port_in_use(std::string_view text);

// Stops the helper process and callback listener named by the endpoint's lock files and
// deletes those files. Fails only without the endpoint's key; a lock it cannot act on is skipped.
Status cleanup_stale_mcp_remote_oauth(std::string_view endpoint);

// Connected when some mcp-remote folder holds a token file with a non-empty access_token.
Result<AuthStatus> check_oauth_tokens(std::string_view endpoint);

// Deletes every session file of the endpoint (the sign-out).
Status clear_oauth_session(std::string_view endpoint);

// Runs mcp-remote-client through the located Node.js runtime and decides from the token files.
// Blocks for as long as the browser sign-in runs.
Result<std::string> run_mcp_remote_oauth(std::string_view endpoint, std::string_view name);

}  // namespace brimor
