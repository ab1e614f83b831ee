#include "claude/config_file.hpp"

#include <algorithm>
#include <chrono>
#include <random>

#include "log/log.hpp"
#include "os/clock.hpp"
#include "os/fs.hpp"
#include "platform/claude_desktop.hpp"

namespace brimor {

namespace fs = std::filesystem;

Result<json::Json> read_config_json(const fs::path& path) {
    auto bytes = os::read_file(path);
    if (!bytes) return fail(bytes.error());
    auto tree = json::parse(*bytes);
    if (!tree) return fail(kInvalidConfigLeadIn + tree.error());
    return std::move(*tree);
}

namespace {

Status write_config_text(const fs::path& path, Result<std::string> text) {
    if (path.has_parent_path())
        if (auto r = os::create_dir_all(path.parent_path()); !r) return r;
    if (!text) return fail(text.error());
    text->push_back('\n');
    return os::write_file_replace(path, *text);
}

}  // namespace

Status write_config_json(const fs::path& path, const json::Json& config) {
    return write_config_text(path, json::dump_pretty(config));
}

namespace {

// A temporary a transaction running now would still be using is far younger than this.
constexpr auto kStaleAfter = std::chrono::minutes(10);

bool digits(std::string_view s, std::size_t min, std::size_t max) {
    return s.size() >= min && s.size() <= max && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A backup's copy before it takes its name (see backup_claude_config):
// "~{1 to 9 digits}-{stem}.json.backup.{8 digits}-{6 digits}" for the file "{stem}.json".
bool is_backup_partial(std::string_view name, const fs::path& config) {
    if (!name.starts_with('~')) return false;
    auto dash = name.find('-');
    if (dash == std::string_view::npos || !digits(name.substr(1, dash - 1), 1, 9)) return false;
    fs::path base = config.filename();
    base.replace_extension("json.backup.");
    const std::string rest = os::display(base);
    auto after = name.substr(dash + 1);
    if (!after.starts_with(rest)) return false;
    auto stamp = after.substr(rest.size());
    return stamp.size() == 15 && digits(stamp.substr(0, 8), 8, 8) && stamp[8] == '-' && digits(stamp.substr(9), 6, 6);
}

void remove_stale_in(const fs::path& folder, const fs::path& config) {
    auto entries = os::read_dir(folder);
    if (!entries) return;
    const std::string name = os::display(config.filename());
    const auto now = std::chrono::system_clock::now();
    for (const auto& e : *entries) {
        if (!os::is_replace_temporary(e.name, name) && !is_backup_partial(e.name, config)) continue;
        auto m = os::symlink_metadata(e.path);
        if (!m || !m->is_file || m->is_symlink || now - m->modified < kStaleAfter) continue;
        if (os::remove_file(e.path)) log_info("Removed stale temporary file " + os::display(e.path));
    }
}

}  // namespace

void remove_stale_temporaries(const fs::path& config) {
    if (!config.has_parent_path()) return;
    remove_stale_in(config.parent_path(), config);
    // A replacing write goes through a link and leaves its temporary beside the target.
    if (auto link = os::symlink_metadata(config); link && link->is_symlink)
        if (auto target = os::canonicalize(config); target && target->has_parent_path())
            remove_stale_in(target->parent_path(), *target);
}

Result<std::optional<fs::path>> backup_claude_config(const fs::path& path) {
    // Only a missing file goes without a backup; one that cannot be examined is an error, so
    // no write can follow without its backup.
    auto meta = os::metadata_if_exists(path);
    if (!meta) return fail(meta.error());
    if (!*meta) return std::optional<fs::path>{};

    auto stamp = os::local_time_format("%Y%m%d-%H%M%S");
    fs::path base = path;
    base.replace_extension("json.backup." + stamp);

    // Copied beside it under a name of its own, then moved to its final name: a backup is whole
    // or absent, since a torn one would mislead whoever restores it. The copy keeps the file's
    // permissions.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    fs::path partial = base.parent_path() / ("~" + std::to_string(rng() % 1000000000ULL) + "-");
    partial += base.filename();
    if (auto r = os::copy_file(path, partial); !r) {
        (void)os::remove_file(partial);
        return fail(r.error());
    }
    // Backups are the way back after a failed edit: never replace one made earlier in the same
    // second (by this program or another), take "-2", "-3", ... instead.
    fs::path backup = base;
    for (int n = 2;; ++n) {
        auto moved = os::rename_no_replace(partial, backup);
        if (!moved) {
            (void)os::remove_file(partial);
            return fail(moved.error());
        }
        if (*moved) break;
        backup = base;
        backup += "-" + std::to_string(n);
    }
    log_info("Backed up Claude config to " + os::display(backup));
    return std::optional<fs::path>{std::move(backup)};
}

Result<std::optional<ConfigWriteResult>> edit_claude_config(const fs::path& path, BackupOrder order,
                                                            const std::optional<json::Json>& start_when_missing,
                                                            const ServersEdit& edit) {
    remove_stale_temporaries(path);
    // Missing means nothing is there. A file that exists but cannot be examined must not be
    // taken for missing: it would be replaced without a backup.
    auto meta = os::metadata_if_exists(path);
    if (!meta) return fail(meta.error());
    const bool created = !meta->has_value();
    if (created && !start_when_missing) return std::optional<ConfigWriteResult>{};

    std::optional<fs::path> backup;
    auto back_up = [&]() -> Status {
        auto made = backup_claude_config(path);
        if (!made) return fail(made.error());
        backup = std::move(*made);
        return {};
    };
    if (order == BackupOrder::before_parse)
        if (auto b = back_up(); !b) return fail(b.error());
    json::Json config;
    if (created) {
        config = *start_when_missing;
    } else {
        auto read = read_config_json(path);
        if (!read) return fail(read.error());
        config = std::move(*read);
    }
    if (order == BackupOrder::after_parse)
        if (auto b = back_up(); !b) return fail(b.error());

    auto edited = apply_servers_edit(std::move(config), edit);
    if (!edited) return fail(edited.error());
    if (auto r = write_config_json(path, *edited); !r) return fail(r.error());
    return std::optional<ConfigWriteResult>{ConfigWriteResult{path, backup, created}};
}

Result<ConfigWriteResult> update_claude_config(const ServersEdit& edit) {
    auto located = locate_claude_config();
    if (!located) return fail(kUnsupportedPlatform);
    auto done = edit_claude_config(*located, BackupOrder::after_parse, json::Json{{kMcpServersKey, json::Json::object()}}, edit);
    if (!done) return fail(done.error());
    log_info("Updated Claude Desktop config at " + os::display(*located));
    return std::move(**done);
}

}  // namespace brimor
