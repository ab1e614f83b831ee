#include "claude/config_file.hpp"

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

Status write_config_json(const fs::path& path, const json::Json& config) {
    if (path.has_parent_path())
        if (auto r = os::create_dir_all(path.parent_path()); !r) return r;
    auto text = json::dump_pretty(config);
    if (!text) return fail(text.error());
    return os::write_file_replace(path, *text + "\n");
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
    return std::optional<fs::path>{backup};
}

Result<std::optional<ConfigWriteResult>> edit_claude_config(const fs::path& path, BackupOrder order,
                                                            const std::optional<json::Json>& start_when_missing,
                                                            const ConfigEdit& edit) {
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

    auto edited = edit(std::move(config));
    if (!edited) return fail(edited.error());
    if (auto r = write_config_json(path, *edited); !r) return fail(r.error());
    return std::optional<ConfigWriteResult>{ConfigWriteResult{path, backup, created}};
}

Result<ConfigWriteResult> update_claude_config(const McpSetupInput& input, const ConfigTransform& transform) {
    auto located = locate_claude_config();
    if (!located) return fail(kUnsupportedPlatform);
    auto done = edit_claude_config(*located, BackupOrder::after_parse, json::Json{{kMcpServersKey, json::Json::object()}},
                                   [&](json::Json config) { return transform(std::move(config), input); });
    if (!done) return fail(done.error());
    log_info("Updated Claude Desktop config at " + os::display(*located));
    return std::move(**done);
}

}  // namespace brimor
