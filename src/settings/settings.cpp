/*
 * Reads and writes the user's settings as JSON through one field table per record type. Each
 * Record specialisation lists FieldSpec rows. read_rec binds every row into a default-constructed
 * value and hands the bindings to json::read_record, while write_record walks the same rows to
 * build the object. load_settings and save_settings resolve the file in the application data
 * folder: a missing file yields the defaults, and saving replaces the file with pretty-printed
 * text. companion_flags_from_claude_config derives the companion flags from the entry keys in a
 * Claude Desktop configuration.
 */
#include "settings/settings.hpp"

#include <functional>

#include "os/fs.hpp"

namespace brimor {

using json::Field;
using json::Node;
using json::ReadCtx;

// The defaults are the member initialisers in the header, e.g. a Foundry port of 31415 and
// managed_server_keys holding only kZelvaneServerKey.
BrimorSettings default_settings() { return BrimorSettings{}; }

namespace {

using json::OJson;

// One field of a record, in the record's order: its key, how it is read (into a record being
// read) and how it is written. Both directions come from the same row, so a field cannot be read
// under one key and written under another, or written in another place of the order.
template <class R>
struct FieldSpec {
    std::string_view name;
    // Given the record being filled, returns the json::Field for this key that read_rec passes on
    // to json::read_record.
    std::function<Field(R&, const ReadCtx&)> bind;
    std::function<void(const R&, OJson&)> write;
};

// Each record's name and field table (specialised below; other types are no record).
template <class R>
struct Record {};

// Fields are written in table order, which is the key order the file gets.
template <class R>
OJson write_record(const R& r) {
    OJson o = OJson::object();
    for (const auto& f : Record<R>::fields()) f.write(r, o);
    return o;
}

// A value as the file holds it; an absent optional is left out.
template <class T>
void put(OJson& o, std::string_view key, const T& v) {
    // A type with its own Record specialisation becomes a nested object; bool, string and integer
    // members are assigned directly.
    if constexpr (requires { Record<T>::fields(); }) o[key] = write_record(v);
    else o[key] = v;
}
template <class T>
void put(OJson& o, std::string_view key, const std::optional<T>& v) {
    // An absent optional writes no key at all, so the file never holds a null for it.
    if (v) put(o, key, *v);
}
template <class T>
void put(OJson& o, std::string_view key, const std::vector<T>& v) {
    // A vector of records becomes an array of objects, e.g. each Obsidian vault; a vector of
    // strings is assigned as is.
    if constexpr (requires { Record<T>::fields(); }) {
        OJson a = OJson::array();
        for (const auto& e : v) a.push_back(write_record(e));
        o[key] = std::move(a);
    } else {
        o[key] = v;
    }
}

// The name and member pointer are captured by value, so both lambdas stay valid after the call.
// Only path, vaults and companions pass required = true.
template <class R, class T, class Reader>
FieldSpec<R> field(std::string_view name, T R::*member, Reader reader, bool required = false) {
    return {name, [=](R& r, const ReadCtx& ctx) { return json::bind(name, r.*member, reader, ctx, required); },
            [=](const R& r, OJson& o) { put(o, name, r.*member); }};
}

// "struct Name" for a value of the wrong type, "struct Name with N elements" for an array that
// is too short.
template <class R>
Result<R> read_rec(const Node& n, const ReadCtx& ctx) {
    // The bindings refer into v, so v must exist before they are made and outlive
    // json::read_record; on failure the partly filled v is dropped.
    R v;
    std::vector<Field> f;
    for (const auto& field : Record<R>::fields()) f.push_back(field.bind(v, ctx));
    const std::string desc = "struct " + std::string(Record<R>::kName);
    // For CompanionFlags, with four rows, this gives "struct CompanionFlags with 4 elements"; for
    // NotionSettings, with one row, "with 1 element".
    const std::string array_desc =
        desc + " with " + std::to_string(f.size()) + (f.size() == 1 ? " element" : " elements");
    if (auto s = json::read_record(n, ctx, desc, array_desc, f); !s) return fail(s.error());
    return v;
}

template <>
struct Record<CompanionFlags> {
    static constexpr std::string_view kName = "CompanionFlags";
    // The table is a function-local static, built once on first use (its initialisation is
    // thread-safe in C++11), and the same vector serves every read and write.
    static const std::vector<FieldSpec<CompanionFlags>>& fields() {
        using R = CompanionFlags;
        static const std::vector<FieldSpec<R>> f{field("notebooklm", &R::notebooklm, json::read_bool),
                                                 field("foundry", &R::foundry, json::read_bool),
                                                 field("notion", &R::notion, json::read_bool),
                                                 field("obsidian", &R::obsidian, json::read_bool)};
        return f;
    }
};

template <>
struct Record<ObsidianVaultSelection> {
    static constexpr std::string_view kName = "ObsidianVaultSelection";
    static const std::vector<FieldSpec<ObsidianVaultSelection>>& fields() {
        using R = ObsidianVaultSelection;
        // Only path is required; a vault entry without "path" is refused.
        static const std::vector<FieldSpec<R>> f{field("path", &R::path, json::read_string, true),
                                                 field("name", &R::name, json::read_opt_string),
                                                 field("use_mcpvault", &R::use_mcpvault, json::read_opt_bool)};
        return f;
    }
};

template <>
struct Record<ObsidianSettings> {
    static constexpr std::string_view kName = "ObsidianSettings";
    static const std::vector<FieldSpec<ObsidianSettings>>& fields() {
        using R = ObsidianSettings;
        // Adapts json::read_list so that every element of "vaults" is read and checked as an
        // ObsidianVaultSelection record.
        auto vaults = [](const Node& x, const ReadCtx& c) {
            return json::read_list<ObsidianVaultSelection>(x, c, read_rec<ObsidianVaultSelection>);
        };
        // The "obsidian" object itself is optional in BrimorSettings, but when it is present it
        // must contain "vaults".
        static const std::vector<FieldSpec<R>> f{field("vaults", &R::vaults, vaults, true),
                                                 field("prefer_mcpvault", &R::prefer_mcpvault, json::read_bool)};
        return f;
    }
};

template <>
struct Record<FoundrySettings> {
    static constexpr std::string_view kName = "FoundrySettings";
    static const std::vector<FieldSpec<FoundrySettings>>& fields() {
        using R = FoundrySettings;
        static const std::vector<FieldSpec<R>> f{field("host", &R::host, json::read_string),
                                                 field("port", &R::port, json::read_u16),
                                                 field("mode", &R::mode, json::read_string),
                                                 field("checklist_acknowledged", &R::checklist_acknowledged, json::read_bool),
                                                 field("version", &R::version, json::read_opt_string)};
        return f;
    }
};

template <>
struct Record<NotionSettings> {
    static constexpr std::string_view kName = "NotionSettings";
    static const std::vector<FieldSpec<NotionSettings>>& fields() {
        using R = NotionSettings;
        static const std::vector<FieldSpec<R>> f{field("connected", &R::connected, json::read_bool)};
        return f;
    }
};

template <>
struct Record<BrimorSettings> {
    static constexpr std::string_view kName = "BrimorSettings";
    static const std::vector<FieldSpec<BrimorSettings>>& fields() {
        using R = BrimorSettings;
        // Only "companions" is required at the top level; an absent "obsidian", "foundry",
        // "notion" or "managed_server_keys" leaves that member at its default.
        static const std::vector<FieldSpec<R>> f{
            field("companions", &R::companions, read_rec<CompanionFlags>, true),
            field("obsidian", &R::obsidian, read_rec<ObsidianSettings>),
            field("foundry", &R::foundry, read_rec<FoundrySettings>),
            field("notion", &R::notion, read_rec<NotionSettings>),
            field("managed_server_keys", &R::managed_server_keys, json::read_string_list)};
        return f;
    }
};

}  // namespace

Result<BrimorSettings> read_settings(const Node& n, const ReadCtx& ctx) { return read_rec<BrimorSettings>(n, ctx); }

Result<BrimorSettings> settings_from_text(std::string_view text) {
    return json::read_from_text<BrimorSettings>(text, read_settings);
}

Result<BrimorSettings> settings_from_value(const json::Json& value) {
    return json::read_from_value<BrimorSettings>(value, read_settings);
}

json::OJson settings_to_json(const BrimorSettings& s) { return write_record(s); }

// Yields the app data folder joined with the file name, e.g. <dir>/brimor-settings.json; an error
// from app_data_dir is passed on unchanged.
Result<std::filesystem::path> settings_path(const AppHandle& app) {
    auto dir = app.app_data_dir();
    if (!dir) return dir;
    return *dir / kSettingsFileName;
}

// A missing file is not an error and gives the defaults. Read errors pass through as they are, and
// parse errors get the file name as a prefix.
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
    // The parent folder is created first; if that fails, nothing is written.
    if (auto r = os::create_dir_all(path.parent_path()); !r) return r;
    auto text = json::dump_pretty(settings_to_json(s));
    if (!text) return fail(text.error());
    // Replaced in one step: a failed write leaves the previous file whole.
    return os::write_file_replace(path, *text + "\n");
}

Status copy_dir_all(const std::filesystem::path& from, const std::filesystem::path& to, const os::LeftOutEntry& left_out) {
    // A missing source folder counts as success, and no target folder is created.
    if (!os::exists(from)) return {};
    return os::copy_dir(from, to, os::ExistingFiles::keep, left_out);
}

// Anything other than an object, or a missing or non-object "mcpServers", gives all four flags
// false.
CompanionFlags companion_flags_from_claude_config(const json::Json& config) {
    CompanionFlags f;
    if (!config.is_object()) return f;
    // The lookup of claude/ (find_mcp_servers) sits above this module.
    auto it = config.find(kMcpServersKey);
    if (it == config.end() || !it->is_object()) return f;
    // NotebookLM, Foundry and Notion are matched by exact key; Obsidian by key prefix, so any one
    // entry such as "obsidian-notes" sets the flag. The loop stops at the first such key.
    f.notebooklm = it->contains(kNotebooklmServerKey);
    f.foundry = it->contains(kFoundryServerKey);
    f.notion = it->contains(kNotionServerKey);
    for (auto m = it->begin(); m != it->end(); ++m) {
        if (m.key().starts_with(kObsidianKeyPrefix)) {
            f.obsidian = true;
            break;
        }
    }
    return f;
}

}  // namespace brimor
