#include "settings/settings.hpp"

#include "os/fs.hpp"

namespace brimor {

using json::Field;
using json::Node;
using json::ReadCtx;

BrimorSettings default_settings() { return BrimorSettings{}; }

namespace {

Result<CompanionFlags> read_companions(const Node& n, const ReadCtx& ctx) {
    CompanionFlags v;
    std::vector<Field> f{json::bind("notebooklm", v.notebooklm, json::read_bool, ctx), json::bind("foundry", v.foundry, json::read_bool, ctx),
                         json::bind("notion", v.notion, json::read_bool, ctx), json::bind("obsidian", v.obsidian, json::read_bool, ctx)};
    if (auto s = json::read_record(n, ctx, "struct CompanionFlags", "", f); !s) return fail(s.error());
    return v;
}

Result<ObsidianVaultSelection> read_vault(const Node& n, const ReadCtx& ctx) {
    ObsidianVaultSelection v;
    std::vector<Field> f{json::bind("path", v.path, json::read_string, ctx, true), json::bind("name", v.name, json::read_opt_string, ctx),
                         json::bind("use_mcpvault", v.use_mcpvault, json::read_opt_bool, ctx)};
    if (auto s = json::read_record(n, ctx, "struct ObsidianVaultSelection", "struct ObsidianVaultSelection with 3 elements", f); !s)
        return fail(s.error());
    return v;
}

Result<ObsidianSettings> read_obsidian(const Node& n, const ReadCtx& ctx) {
    ObsidianSettings v;
    auto vaults = [](const Node& x, const ReadCtx& c) { return json::read_list<ObsidianVaultSelection>(x, c, read_vault); };
    std::vector<Field> f{json::bind("vaults", v.vaults, vaults, ctx, true), json::bind("prefer_mcpvault", v.prefer_mcpvault, json::read_bool, ctx)};
    if (auto s = json::read_record(n, ctx, "struct ObsidianSettings", "struct ObsidianSettings with 2 elements", f); !s)
        return fail(s.error());
    return v;
}

Result<FoundrySettings> read_foundry(const Node& n, const ReadCtx& ctx) {
    FoundrySettings v;
    std::vector<Field> f{json::bind("host", v.host, json::read_string, ctx), json::bind("port", v.port, json::read_u16, ctx),
                         json::bind("mode", v.mode, json::read_string, ctx),
                         json::bind("checklist_acknowledged", v.checklist_acknowledged, json::read_bool, ctx),
                         json::bind("version", v.version, json::read_opt_string, ctx)};
    if (auto s = json::read_record(n, ctx, "struct FoundrySettings", "", f); !s) return fail(s.error());
    return v;
}

Result<NotionSettings> read_notion(const Node& n, const ReadCtx& ctx) {
    NotionSettings v;
    std::vector<Field> f{json::bind("connected", v.connected, json::read_bool, ctx)};
    if (auto s = json::read_record(n, ctx, "struct NotionSettings", "", f); !s) return fail(s.error());
    return v;
}

}  // namespace

Result<BrimorSettings> read_settings(const Node& n, const ReadCtx& ctx) {
    BrimorSettings v;
    std::vector<Field> f{json::bind("companions", v.companions, read_companions, ctx, true),
                         json::bind("obsidian", v.obsidian, read_obsidian, ctx), json::bind("foundry", v.foundry, read_foundry, ctx),
                         json::bind("notion", v.notion, read_notion, ctx),
                         json::bind("managed_server_keys", v.managed_server_keys, json::read_string_list, ctx)};
    if (auto s = json::read_record(n, ctx, "struct BrimorSettings", "struct BrimorSettings with 5 elements", f); !s)
        return fail(s.error());
    return v;
}

Result<BrimorSettings> settings_from_text(std::string_view text) {
    return json::read_from_text<BrimorSettings>(text, read_settings);
}

Result<BrimorSettings> settings_from_value(const json::Json& value) {
    return json::read_from_value<BrimorSettings>(value, read_settings);
}

json::OJson settings_to_json(const BrimorSettings& s) {
    using json::OJson;
    OJson vaults = OJson::array();
    for (auto& v : s.obsidian.vaults) {
        OJson o = OJson::object();
        o["path"] = v.path;
        if (v.name) o["name"] = *v.name;
        if (v.use_mcpvault) o["use_mcpvault"] = *v.use_mcpvault;
        vaults.push_back(std::move(o));
    }
    OJson foundry = OJson::object();
    foundry["host"] = s.foundry.host;
    foundry["port"] = s.foundry.port;
    foundry["mode"] = s.foundry.mode;
    foundry["checklist_acknowledged"] = s.foundry.checklist_acknowledged;
    if (s.foundry.version) foundry["version"] = *s.foundry.version;

    OJson out = OJson::object();
    out["companions"] = OJson{{"notebooklm", s.companions.notebooklm},
                              {"foundry", s.companions.foundry},
                              {"notion", s.companions.notion},
                              {"obsidian", s.companions.obsidian}};
    out["obsidian"] = OJson{{"vaults", vaults}, {"prefer_mcpvault", s.obsidian.prefer_mcpvault}};
    out["foundry"] = foundry;
    out["notion"] = OJson{{"connected", s.notion.connected}};
    out["managed_server_keys"] = s.managed_server_keys;
    return out;
}

Result<std::filesystem::path> settings_path(const AppHandle& app) {
    auto dir = app.app_data_dir();
    if (!dir) return dir;
    return *dir / kSettingsFileName;
}

Result<BrimorSettings> load_settings(const AppHandle& app) {
    auto path = settings_path(app);
    if (!path) return fail(path.error());
    if (!os::exists(*path)) return default_settings();
    auto text = os::read_to_string(*path);
    if (!text) return fail(text.error());
    auto s = settings_from_text(*text);
    if (!s) return fail("Invalid brimor-settings.json: " + s.error());
    return s;
}

Status save_settings(const AppHandle& app, const BrimorSettings& s) {
    auto path = settings_path(app);
    if (!path) return fail(path.error());
    return save_settings_file(*path, s);
}

Status save_settings_file(const std::filesystem::path& path, const BrimorSettings& s) {
    if (auto r = os::create_dir_all(path.parent_path()); !r) return r;
    auto text = json::dump_pretty(settings_to_json(s));
    if (!text) return fail(text.error());
    // Replaced in one step: a failed write leaves the previous file whole.
    return os::write_file_replace(path, *text + "\n");
}

Status copy_dir_all(const std::filesystem::path& from, const std::filesystem::path& to, const os::LeftOutEntry& left_out) {
    if (!os::exists(from)) return {};
    return os::copy_dir(from, to, os::ExistingFiles::keep, left_out);
}

CompanionFlags companion_flags_from_claude_config(const json::Json& config) {
    CompanionFlags f;
    if (!config.is_object()) return f;
    auto it = config.find("mcpServers");
    if (it == config.end() || !it->is_object()) return f;
    f.notebooklm = it->contains("notebooklm-mcp");
    f.foundry = it->contains("foundry-mcp");
    f.notion = it->contains("notion");
    for (auto m = it->begin(); m != it->end(); ++m) {
        if (m.key().starts_with("obsidian-")) {
            f.obsidian = true;
            break;
        }
    }
    return f;
}

}  // namespace brimor
