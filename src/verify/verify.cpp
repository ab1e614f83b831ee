/*
 * Checks whether Claude Desktop's configuration, the sign-ins, the helper tools and Foundry match
 * the saved settings, and produces a VerifyReport. run_verification_checks first calls gather,
 * which probes everything into one Facts value. It then turns those facts into VerifyCheck entries
 * in a fixed order: config and Zelvane checks, then NotebookLM, Notion and Foundry checks when
 * each is chosen in settings, then one pair per Obsidian vault. zelvane_entry_configured and the
 * Foundry probe helpers are public so they can be used and tested alone. verify_report_json
 * serialises a finished report and fails when os::exact_utf8 cannot give the config path as text.
 */
#include "verify/verify.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "claude/config_file.hpp"
#include "claude/mcp_entries.hpp"
#include "deps/locators.hpp"
#include "deps/notebooklm_auth.hpp"
#include "deps/oauth.hpp"
#include "foundry/bridge_module.hpp"
#include "foundry/mcp_server.hpp"
#include "log/log.hpp"
#include "os/fs.hpp"
#include "platform/claude_desktop.hpp"

namespace brimor {

namespace fs = std::filesystem;

namespace {

// False when the config is absent or find_mcp_servers gives null; otherwise true for an exact key
// match, whatever that entry holds.
bool has_server(const std::optional<json::Json>& config, const std::string& key) {
    auto* servers = config ? find_mcp_servers(*config) : nullptr;
    return servers && servers->contains(key);
}

// One Obsidian vault's state: its server key, its expanded path, whether the config has an entry
// under that key and whether the path exists on disk.
struct VaultProbe {
    std::string key;
    std::string path;  // after tilde expansion
    bool entry_present = false;
    bool path_exists = false;
};

// What the checks are built from, gathered in a fixed order on every verification.
struct Facts {
    std::optional<fs::path> config_path;
    bool config_exists = false;
    std::optional<json::Json> config;  // parsed, of any JSON type
    bool zelvane_entry = false;
    bool notebooklm_entry = false;
    bool notion_entry = false;
    bool foundry_entry = false;
    std::vector<VaultProbe> vaults;
    std::optional<fs::path> notebooklm_exe;
    bool notebooklm_login = false;
    std::optional<std::string> notebooklm_message;  // only from a login check that ran
    Result<AuthStatus> zelvane_auth;  // an error when the tokens cannot be looked for (no MD5 digest)
    Result<AuthStatus> notion_auth;
    std::optional<fs::path> foundry_index_js;
    bool foundry_module = false;
    ListenProbe listener;
};

Facts gather(const BrimorSettings& s, const Endpoints& endpoints) {
    Facts f;
    f.config_path = locate_claude_config();
    f.config_exists = f.config_path && os::exists(*f.config_path);
    if (f.config_exists) {
        if (auto parsed = read_config_json(*f.config_path)) f.config = std::move(*parsed);
        else log_warn("Config read failed during verify: " + parsed.error());
    }
    // zelvane_entry needs a parsed config, while the three has_server calls handle an empty config
    // themselves.
    f.zelvane_entry = f.config && zelvane_entry_configured(*f.config, endpoints.zelvane);
    f.notebooklm_entry = has_server(f.config, kNotebooklmServerKey);
    f.notion_entry = has_server(f.config, kNotionServerKey);
    f.foundry_entry = has_server(f.config, kFoundryServerKey);
    // Vaults are listed only when the Obsidian companion is chosen and the config parsed, so a
    // missing or broken config yields no obsidian checks at all.
    if (s.companions.obsidian && f.config) {
        ObsidianKeys keys;
        for (auto& v : s.obsidian.vaults) {
            VaultProbe p;
            // One ObsidianKeys is shared across the loop, so each call to next gives the key for
            // that vault in turn; the key names the config entry looked up and becomes part of
            // each check's id.
            p.key = keys.next(v.path);
            p.path = expand_home_tilde(v.path);
            p.entry_present = has_server(f.config, p.key);
            // The stored path may begin with a tilde, so it is expanded first, and p.path keeps
            // the expanded text for display.
            p.path_exists = os::exists(os::path_from_utf8(p.path));
            f.vaults.push_back(std::move(p));
        }
    }
    f.notebooklm_exe = find_notebooklm_mcp_exe();
    // The login check runs nlm whatever the choices; a check that cannot run counts as not valid.
    if (auto login = check_notebooklm_login()) {
        f.notebooklm_login = login->connected;
        f.notebooklm_message = login->message;
    }
    f.zelvane_auth = check_oauth_tokens(endpoints.zelvane);
    f.notion_auth = check_oauth_tokens(endpoints.notion);
    f.foundry_index_js = find_foundry_mcp_server();
    f.foundry_module = is_foundry_bridge_module_installed();
    // The listener probe runs even when Foundry is not chosen, and it can take up to one
    // kProbeTimeout for each port tried.
    f.listener = probe_foundry_listener(s.foundry);
    return f;
}

// True only when the token check ran and reported connected; an error result counts as not
// connected.
bool connected(const Result<AuthStatus>& s) { return s && s->connected; }

// Turns an empty message into no detail, so a check never shows an empty string.
std::optional<std::string> non_empty(const std::optional<std::string>& s) {
    if (!s || s->empty()) return std::nullopt;
    return s;
}

// Display text of a found path, or no detail when the lookup found nothing.
std::optional<std::string> display_of(const std::optional<fs::path>& p) {
    if (!p) return std::nullopt;
    return os::display(*p);
}

// Every check blocks by default; only the Foundry listener check passes blocking=false.
VerifyCheck check(std::string id, std::string label, bool passed, std::optional<std::string> detail,
                  std::string fix_hint, bool blocking = true) {
    return VerifyCheck{std::move(id), std::move(label), passed, std::move(detail), std::move(fix_hint), blocking};
}

}  // namespace

// Each rule below returns false at the first mismatch, so an entry must pass all of them, and only
// the command test at the end can return true.
bool zelvane_entry_configured(const json::Json& config, std::string_view endpoint) {
    auto* servers = find_mcp_servers(config);
    if (!servers) return false;
    auto entry = servers->find(kZelvaneServerKey);
    // A missing servers object, a missing zelvane-ai key or a non-object entry all fail.
    if (entry == servers->end() || !entry->is_object()) return false;

    auto args = entry->find("args");
    if (args == entry->end() || !args->is_array()) return false;
    // Applies a predicate to each string element of args; non-string elements are skipped rather
    // than causing a failure.
    auto has_arg = [&](auto pred) {
        return std::any_of(args->begin(), args->end(), [&](const json::Json& a) {
            return a.is_string() && pred(a.get_ref<const std::string&>());
        });
    };
    if (!has_arg([](const std::string& a) { return a == "mcp-remote"; })) return false;
    // Both must appear somewhere in args, in any order; the endpoint must match exactly, with no
    // trimming or case folding.
    if (!has_arg([&](const std::string& a) { return a == endpoint; })) return false;

    auto env = entry->find("env");
    // An AUTH_HEADER key in env rejects the entry even if everything else fits; an env that is not
    // an object is ignored.
    if (env != entry->end() && env->is_object() && env->contains("AUTH_HEADER")) return false;

    auto command = entry->find("command");
    if (command == entry->end() || !command->is_string()) return false;
    const auto& c = command->get_ref<const std::string&>();
    // The entry this program writes names the runtime by the platform's own path join, so the
    // Windows names also count after this platform's separator (the same rule on Windows).
    auto ends_in_folder_with = [&](std::string_view name) {
        // Matches name after a backslash or after the native separator, so on Linux both
        // C:\nodejs\npx.cmd and /opt/node/npx.cmd pass.
        return c.ends_with("\\" + std::string(name)) || c.ends_with(os::kNativePathSeparator + std::string(name));
    };
    // For example, npx, /usr/local/bin/npx and C:\nodejs\npx.cmd pass at once, while mynpx does
    // not.
    if (c == "npx" || c.ends_with("/npx") || ends_in_folder_with("npx.cmd")) return true;
    // A node command passes only when some argument contains npx-cli.js, as with
    // /opt/node/node.exe and /opt/node/node_modules/npm/bin/npx-cli.js.
    if (c.ends_with("/node") || ends_in_folder_with("node.exe"))
        return has_arg([](const std::string& a) { return a.find("npx-cli.js") != std::string::npos; });
    return false;
}

os::IpAddress foundry_probe_address(std::string_view host) {
    auto h = trim_white(host);
    // The host is trimmed of white space first, so an empty or blank host and any casing of
    // localhost give the IPv4 loopback.
    if (h.empty() || ascii_iequal(h, "localhost")) return os::ipv4_loopback();
    // Names are not resolved: when parse_ip_address gives no address, as for a host name, the
    // loopback is used.
    return os::parse_ip_address(h).value_or(os::ipv4_loopback());
}

std::vector<std::uint16_t> foundry_probe_ports(std::uint16_t configured) {
    // Port 0 stands for the default, so 0 gives {31415, 31414} and 8080 gives {8080, 31414}.
    return {configured == 0 ? kFoundryDefaultPort : configured, kFoundrySecondPort};
}

ListenProbe probe_foundry_listener(const FoundrySettings& foundry) {
    const auto address = foundry_probe_address(foundry.host);
    const auto ports = foundry_probe_ports(foundry.port);
    // Ports are tried in order and the first open one wins; its message names the exact address
    // and port.
    for (auto port : ports) {
        if (os::tcp_port_open(address, port, kProbeTimeout))
            return {true, "Foundry MCP server is listening at " + os::ip_address_text(address) + ":" +
                              std::to_string(port) + " (Claude Desktop has started foundry-mcp)."};
    }
    // Not listening is reported as a message, not an error; ports[0] is 31415 when the configured
    // port was 0.
    return {false, "Foundry MCP server is not listening on " + std::to_string(ports[0]) + " or " +
                       std::to_string(kFoundrySecondPort) +
                       ". Restart Claude Desktop so it loads foundry-mcp, then open Foundry with the MCP Bridge module "
                       "enabled in your world."};
}

VerifyReport run_verification_checks(const BrimorSettings& s, const Endpoints& endpoints) {
    // All probing happens in gather before any check is built, so the checks below read only f,
    // apart from the Foundry data-folder lookups.
    const Facts f = gather(s, endpoints);
    std::vector<VerifyCheck> checks;
    checks.push_back(check("config-exists", "Claude Desktop config file exists", f.config_exists, std::nullopt,
                           "Run Repair Installation to create the config file."));
    // Passes when the file is missing, which leaves that failure to config-exists alone so a
    // missing file is not counted twice.
    checks.push_back(check("config-readable", "Claude Desktop config is valid JSON", !f.config_exists || f.config,
                           std::nullopt, "Back up and fix invalid JSON, then run Repair Installation."));
    checks.push_back(check("zelvane-entry", "zelvane-ai MCP entry is configured for OAuth", f.zelvane_entry,
                           std::nullopt, "Run the Zelvane setup step again to write the MCP config."));
    // The detail is the token check's message when the check ran (none if that message is empty),
    // and the check's error text when it could not run.
    checks.push_back(check("zelvane-auth", "Zelvane OAuth login appears valid", connected(f.zelvane_auth),
                           f.zelvane_auth ? non_empty(f.zelvane_auth->message) : f.zelvane_auth.error(),
                           std::string("Click Connect Zelvane Account and sign in at ") + kZelvaneWebAppUrl + "."));

    if (s.companions.notebooklm) {
        checks.push_back(check("notebooklm-entry", "notebooklm-mcp MCP entry is configured", f.notebooklm_entry,
                               std::nullopt, "Run Repair Installation to reinstall NotebookLM MCP."));
        checks.push_back(check("notebooklm-binary", "NotebookLM MCP executable exists", f.notebooklm_exe.has_value(),
                               display_of(f.notebooklm_exe), "Run Repair Installation to download NotebookLM MCP."));
        checks.push_back(check("notebooklm-auth", "NotebookLM Google login appears valid", f.notebooklm_login,
                               non_empty(f.notebooklm_message),
                               "Click Connect Google / NotebookLM and complete login in your browser."));
    }
    if (s.companions.notion) {
        checks.push_back(check("notion-entry", "notion MCP entry is configured", f.notion_entry, std::nullopt,
                               "Connect Notion in the companion setup step."));
        // Unlike zelvane-auth, a Notion token check that ran gives no detail even when it carries
        // a message; only an error text is shown.
        checks.push_back(check("notion-auth", "Notion OAuth session appears valid", connected(f.notion_auth),
                               f.notion_auth ? std::nullopt : std::optional(f.notion_auth.error()),
                               "Click Connect Notion and complete OAuth in your browser."));
    }
    if (s.companions.foundry) {
        // Foundry's data folder is looked up here, only for a chosen Foundry: once for the
        // verdict, again for its text, and again for the module folder shown.
        const bool data_found = find_foundry_data_folder().has_value();
        checks.push_back(check("foundry-data", "Foundry VTT user data folder detected", data_found,
                               foundry_data_folder_text(),
                               "Install Foundry VTT, launch it once, then install the MCP Bridge module."));
        checks.push_back(check("foundry-entry", "foundry-mcp MCP entry is configured", f.foundry_entry, std::nullopt,
                               "Install the Foundry MCP server in companion setup."));
        checks.push_back(check("foundry-binary", "Foundry MCP server files exist", f.foundry_index_js.has_value(),
                               display_of(f.foundry_index_js), "Re-download the Foundry MCP server from companion setup."));
        std::optional<std::string> module_dir;
        // The module folder is shown only when the data folder is found; otherwise this check has
        // no detail.
        if (auto data = find_foundry_data_folder()) module_dir = os::display(foundry_bridge_module_dir(*data));
        checks.push_back(check("foundry-module", "Foundry MCP Bridge module is installed", f.foundry_module,
                               std::move(module_dir),
                               "Click Install Foundry module in companion setup, then enable it in each world."));
        // The one non-blocking check: its failure is listed but does not clear all_passed.
        checks.push_back(check("foundry-bridge", "Foundry MCP server listening (optional \xE2\x80\x94 after Claude restart)",
                               f.listener.listening, f.listener.message,
                               "Restart Claude Desktop, open Foundry with the MCP Bridge module enabled in your world, "
                               "then verify again.",
                               false));
    }
    // Vault checks come last, two per vault, with ids kept apart by the vault key, as
    // obsidian-entry-<key> and obsidian-path-<key>.
    for (auto& v : f.vaults) {
        checks.push_back(check("obsidian-entry-" + v.key, v.key + " MCP entry is configured", v.entry_present, v.path,
                               "Re-run companion setup for Obsidian vaults."));
        checks.push_back(check("obsidian-path-" + v.key, "Vault path exists (" + v.path + ")", v.path_exists,
                               std::nullopt, "Update the vault path or remove it from Obsidian setup."));
    }

    VerifyReport report;
    // True when no blocking check failed, so a report whose only failure is foundry-bridge still
    // passes.
    report.all_passed = std::none_of(checks.begin(), checks.end(), [](const VerifyCheck& c) { return c.blocking && !c.passed; });
    report.checks = std::move(checks);
    report.config_path = f.config_path;
    return report;
}

Result<json::OJson> verify_report_json(const VerifyReport& r) {
    // Absent optional strings become JSON null rather than being left out, so every check object
    // has all six keys.
    auto opt = [](const std::optional<std::string>& s) { return s ? json::OJson(*s) : json::OJson(nullptr); };
    json::OJson checks = json::OJson::array();
    for (auto& c : r.checks) {
        json::OJson o = json::OJson::object();
        o["id"] = c.id;
        o["label"] = c.label;
        o["passed"] = c.passed;
        o["detail"] = opt(c.detail);
        o["fix_hint"] = opt(c.fix_hint);
        o["blocking"] = c.blocking;
        checks.push_back(std::move(o));
    }
    json::OJson out = json::OJson::object();
    out["all_passed"] = r.all_passed;
    out["checks"] = std::move(checks);
    if (r.config_path) {
        // The config path must come out as exact UTF-8; if it cannot, the whole serialisation
        // fails with that error rather than writing a lossy path.
        auto text = os::exact_utf8(*r.config_path);
        if (!text) return fail(text.error());
        out["config_path"] = *text;
    } else {
        out["config_path"] = nullptr;
    }
    return out;
}

}  // namespace brimor
