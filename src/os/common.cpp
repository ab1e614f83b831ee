// Platform-neutral parts of the OS layer, built on the platform files: path text, folder copies,
// the application folder, the local time, the hidden run, and the state of every test switch.
#include <algorithm>
#include <atomic>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "base/text.hpp"
#include "os/clock.hpp"
#include "os/env.hpp"
#include "os/fs.hpp"
#include "os/process.hpp"
#include "os/test_switches.hpp"

namespace brimor::os {

#ifndef _WIN32  // Windows paths are UTF-16: win32/text_win32.cpp
std::string display(const fs::path& p) { return lossy_utf8(p.string()); }

Result<std::string> exact_utf8(const fs::path& p) {
    std::string s = p.string();
    if (!is_valid_utf8(s)) return fail(kInvalidUtf8Path);
    return s;
}

fs::path path_from_utf8(std::string_view text) {
    try {
        return fs::path(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
    } catch (...) {
        // Not valid UTF-8 where paths are wide: keep what can be read.
        auto lossy = lossy_utf8(text);
        return fs::path(std::u8string_view(reinterpret_cast<const char8_t*>(lossy.data()), lossy.size()));
    }
}

std::string path_arg_text(const fs::path& p) {
    try {
        auto u8 = p.u8string();
        return std::string(u8.begin(), u8.end());
    } catch (...) {
        return display(p);
    }
}
#endif

namespace {
std::mutex g_folders_mu;
std::map<KnownFolder, std::optional<std::filesystem::path>> g_folders;
}  // namespace

void set_known_folder_for_tests(KnownFolder folder, std::optional<std::filesystem::path> path) {
    std::lock_guard lk(g_folders_mu);
    g_folders[folder] = std::move(path);
}

void reset_known_folders_for_tests() {
    std::lock_guard lk(g_folders_mu);
    g_folders.clear();
}

std::optional<std::optional<std::filesystem::path>> detail::known_folder_override(KnownFolder folder) {
    std::lock_guard lk(g_folders_mu);
    auto it = g_folders.find(folder);
    if (it == g_folders.end()) return std::nullopt;
    return it->second;
}

fs::path rel_path(std::string_view slashed) { return path_from_utf8(slashed).make_preferred(); }

Result<std::string> read_to_string(const fs::path& p) {
    auto bytes = read_file(p);
    if (!bytes) return bytes;
    if (!is_valid_utf8(*bytes)) return fail(kInvalidUtf8Stream);
    return bytes;
}

bool is_replace_temporary(std::string_view name, std::string_view file_name) {
    const std::string prefix = std::string(file_name) + ".tmp-";
    if (!name.starts_with(prefix)) return false;
    auto digits = name.substr(prefix.size());
    return !digits.empty() && digits.size() <= 9 && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Status copy_file_replace(const fs::path& from, const fs::path& to) {
    auto bytes = read_file(from);
    if (!bytes) return fail(bytes.error());
    return write_file_replace(to, *bytes);
}

namespace {

constexpr const char* kPartialSuffix = ".brimor-partial";

// A copy that appears at `to` whole or not at all, and never over something already there.
Status copy_file_new(const fs::path& from, const fs::path& to) {
    fs::path partial = to;
    partial += kPartialSuffix;
    if (auto c = os::copy_file(from, partial); !c) {
        (void)os::remove_file(partial);
        return fail(c.error());
    }
    auto moved = os::rename_no_replace(partial, to);
    if (!moved || !*moved) (void)os::remove_file(partial);
    if (!moved) return fail(moved.error());
    return {};
}

}  // namespace

namespace {

constexpr const char* kLinkLoop = "a link back into a folder being copied";
constexpr const char* kLinkToDestination = "a link to a folder that holds the copy's destination";
constexpr const char* kHoldsDestination = "a folder that holds the copy's destination";

// The canonical form of `p`, which need not exist yet: its nearest existing folder resolved,
// with the parts below it as given. None when even that cannot be resolved.
std::optional<fs::path> canonical_to_be(const fs::path& p) {
    fs::path tail;
    for (fs::path at = p;; at = at.parent_path()) {
        if (auto c = canonicalize(at)) return tail.empty() ? *c : *c / tail;
        if (!at.has_relative_path() || at.parent_path() == at) return std::nullopt;
        tail = tail.empty() ? at.filename() : at.filename() / tail;
    }
}

struct FolderCopy {
    ExistingFiles existing;
    const LeftOutEntry& left_out;
    std::optional<fs::path> destination;  // canonical: no folder that holds it is ever entered
    std::vector<fs::path> ancestors;  // the source folders being copied, outermost first

    // An entry of the source that cannot be copied: left out when the caller takes such
    // entries, the end of the copy otherwise.
    Status source_fault(const fs::path& entry, const std::string& error) const {
        if (!left_out) return fail(error);
        left_out(entry, error);
        return {};
    }

    // Whether copying the folder `from` would copy the destination into itself, without end.
    // Canonical paths on both sides, so that links and junctions count for what they lead to.
    bool holds_destination(const fs::path& from) const {
        if (!destination) return false;
        auto c = canonicalize(from);
        if (!c) return false;
        return std::mismatch(c->begin(), c->end(), destination->begin(), destination->end()).first == c->end();
    }

    bool leads_into_ancestor(const fs::path& link) const {
        auto target = canonicalize(link);
        if (!target) return false;
        for (auto& a : ancestors)
            if (auto c = canonicalize(a); c && *c == *target) return true;
        return false;
    }

    Status copy_file_entry(const fs::path& from, const fs::path& dest) const {
        Status s;
        if (existing == ExistingFiles::replace) {
            if (auto c = os::copy_file(from, dest); !c) s = fail(c.error());
        } else if (!os::exists(dest)) {
            s = copy_file_new(from, dest);
        }
        // A source that cannot be read is the entry's fault; anything else is the destination's.
        if (!s && left_out)
            if (auto readable = read_file(from); !readable) return source_fault(from, readable.error());
        return s;
    }

    // A source folder that cannot be listed (a file where a folder belongs) is left out whole:
    // nothing is made for it at the destination.
    Status copy(const fs::path& from, const fs::path& to) {
        auto entries = read_dir(from);
        if (!entries) return source_fault(from, entries.error());
        if (auto s = create_dir_all(to); !s) return s;
        ancestors.push_back(from);
        for (const auto& e : *entries) {
            auto own = symlink_metadata(e.path);
            if (!own) {
                if (auto s = source_fault(e.path, own.error()); !s) return s;
                continue;
            }
            auto m = own;
            if (own->is_symlink) m = metadata(e.path);  // what the link leads to
            if (!m) {
                if (auto s = source_fault(e.path, m.error()); !s) return s;
                continue;
            }
            auto dest = to / e.name;
            Status s;
            if (m->is_dir) {
                // Only a link can lead out of a folder checked to hold no destination.
                if (own->is_symlink && leads_into_ancestor(e.path)) s = source_fault(e.path, kLinkLoop);
                else if (own->is_symlink && holds_destination(e.path)) s = source_fault(e.path, kLinkToDestination);
                else s = copy(e.path, dest);
            } else if (!m->is_file) {
                s = source_fault(e.path, not_a_regular_file_text());
            } else {
                s = copy_file_entry(e.path, dest);
            }
            if (!s) return s;
        }
        ancestors.pop_back();
        return {};
    }
};

}  // namespace

Status copy_dir(const fs::path& from, const fs::path& to, ExistingFiles existing, const LeftOutEntry& left_out) {
    FolderCopy c{existing, left_out, canonical_to_be(to), {}};
    if (c.holds_destination(from)) return c.source_fault(from, kHoldsDestination);
    return c.copy(from, to);
}

Status copy_dir_whole(const fs::path& from, const fs::path& to, const LeftOutEntry& left_out) {
    fs::path partial = to;
    partial += kPartialSuffix;
    if (os::exists(partial)) (void)os::remove_dir_all(partial);
    auto s = os::copy_dir(from, partial, ExistingFiles::replace, left_out);
    // A source left out whole leaves nothing to move.
    if (s && os::exists(partial)) s = os::rename(partial, to);
    if (!s) (void)os::remove_dir_all(partial);
    return s;
}

namespace {
std::atomic<std::size_t> g_changes{0};
std::atomic<std::size_t> g_fail_at{0};
}  // namespace

void fail_nth_fs_change_for_tests(std::size_t n) {
    g_fail_at = 0;
    g_changes = 0;
    g_fail_at = n;
}

std::size_t fs_changes_for_tests() { return g_changes; }

bool detail::fs_change_fails() {
    std::size_t n = ++g_changes;
    return n == g_fail_at.load();
}

namespace {
std::mutex g_write_fault_mu;
std::string g_write_fault_suffix;  // in the system's separators
std::size_t g_write_fault_keep = 0;
}  // namespace

void set_write_fault_for_tests(std::string suffix, std::size_t keep_bytes) {
    std::lock_guard lk(g_write_fault_mu);
    g_write_fault_suffix = suffix.empty() ? std::string() : display(rel_path(suffix));
    g_write_fault_keep = keep_bytes;
}

std::optional<std::size_t> detail::write_fault_keep(const fs::path& p) {
    std::lock_guard lk(g_write_fault_mu);
    if (g_write_fault_suffix.empty() || !display(p).ends_with(g_write_fault_suffix)) return std::nullopt;
    return g_write_fault_keep;
}

std::string local_time_format(const char* format) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &now);
#else
    localtime_r(&now, &tm);
#endif
    char buf[128];
    std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
    return std::string(buf, n);
}

bool run_process_hidden(std::string_view bare_name, const std::vector<std::string>& args) {
    ProcessOptions opt;
    opt.creation_flags = kCreateNoWindow;
    opt.capture_stdout = false;
    opt.capture_stderr = false;
    auto r = run_bare(bare_name, args, opt);
    return r && r->exit_code == 0;
}

Result<fs::path> roaming_app_dir(std::string_view identifier) {
    auto roaming = known_folder_path(KnownFolder::RoamingAppData);
    if (!roaming) return fail("unknown path");
    return *roaming / path_from_utf8(identifier);
}

}  // namespace brimor::os
