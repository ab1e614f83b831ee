#pragma once
// Setup verification: whether the machine is set up as the saved settings say. It gathers the
// state of Claude Desktop's configuration, the sign-ins, the installed tools and Foundry, then
// builds an ordered list of named checks with fix hints. A failed check is never an error, and
// nothing on disk changes except the log.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/endpoints.hpp"
#include "base/result.hpp"
#include "json/json.hpp"
#include "os/net.hpp"
#include "settings/settings.hpp"

namespace brimor {

struct VerifyCheck {
    std::string id;
    std::string label;
    bool passed = false;
    std::optional<std::string> detail;
    std::optional<std::string> fix_hint;
    bool blocking = true;
    bool operator==(const VerifyCheck&) const = default;
};

struct VerifyReport {
    bool all_passed = false;  // no blocking check failed
    std::vector<VerifyCheck> checks;
    std::optional<std::filesystem::path> config_path;
};

// Never fails. `endpoints` names the maker's and Notion's MCP services (the same text the
// configuration writer puts into the entries and the sign-in tool keys its files on).
VerifyReport run_verification_checks(const BrimorSettings& settings, const Endpoints& endpoints);

// {all_passed, checks: [{id, label, passed, detail, fix_hint, blocking}], config_path}; a
// configuration path that is not valid Unicode fails with "path contains invalid UTF-8 characters".
Result<json::OJson> verify_report_json(const VerifyReport& report);

// Whether the parsed configuration holds a `zelvane-ai` entry that signs in through mcp-remote
// with OAuth: the endpoint and "mcp-remote" among its arguments, no AUTH_HEADER in its
// environment, and npx (or node running npx-cli.js) as its command.
bool zelvane_entry_configured(const json::Json& config, std::string_view endpoint);

// The listening probe of the Foundry MCP server: the address from `foundry.host` (numeric forms
// only; anything else, and "localhost", is 127.0.0.1), then the configured port (31415 for 0)
// and 31414, each tried once with a bounded connect.
inline constexpr std::uint16_t kFoundryDefaultPort = 31415;
inline constexpr std::uint16_t kFoundrySecondPort = 31414;
inline constexpr std::chrono::milliseconds kProbeTimeout{750};

os::IpAddress foundry_probe_address(std::string_view host);
std::vector<std::uint16_t> foundry_probe_ports(std::uint16_t configured);

struct ListenProbe {
    bool listening = false;
    std::string message;
};
ListenProbe probe_foundry_listener(const FoundrySettings& foundry);

}  // namespace brimor
