#include "deps/archive_extract.hpp"

#include <algorithm>
#include <vector>

#include "base/text.hpp"
#include "net/tar.hpp"
#include "net/zip.hpp"
#include "os/fs.hpp"

namespace brimor {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPartialSuffix = ".brimor-partial";

// A relative path as UTF-8 text with "/" between its components, whatever the platform's own.
std::string relative_text(const fs::path& rel) {
    std::string out;
    for (const auto& part : rel) {
        if (!out.empty()) out += '/';
        out += os::path_arg_text(part);
    }
    return out;
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

// A component Windows would read as "..": it drops trailing dots and blanks from names.
bool is_parent_like(std::string_view c) {
    return c.find_first_not_of(". ") == std::string_view::npos && c.find("..") != std::string_view::npos;
}

// Writes each decoded chunk as it comes: the first creates (truncates) the file, later ones are
// appended. Nothing is buffered, so memory stays flat and no data is copied on our side.
class ChunkWriter {
public:
    explicit ChunkWriter(const fs::path& file) : file_(file) {}

    Status add(std::string_view chunk) {
        if (chunk.empty()) return {};
        Status s = started_ ? os::append_once(file_, chunk) : os::write_file(file_, chunk);
        if (!s) return s;
        appended_ = appended_ || started_;
        started_ = true;
        written_ += chunk.size();
        return {};
    }

    Status finish() {
        if (!started_) return os::write_file(file_, {});
        if (appended_) {
            // An append is a single write; a short one (a full disk) must not pass as success.
            auto m = os::metadata(file_);
            if (!m) return fail(m.error());
            if (m->len != written_)
                return fail("Failed to write " + os::display(file_) + ": only " + std::to_string(m->len) + " of " +
                            std::to_string(written_) + " bytes were written.");
        }
        return {};
    }

    bool started() const { return started_; }

private:
    const fs::path& file_;
    bool started_ = false;   // the file has been created (truncated)
    bool appended_ = false;  // later chunks went out as appends
    std::uint64_t written_ = 0;
};

// Creates `file` (and its folder) and fills it with the reader's current entry. A file whose entry
// failed is removed again: leaving it would let a corrupt node.exe pass as a usable runtime.
// A program from the archive (node.exe, uv.exe) must start as it would on Windows. Judged by the
// name the file ends up under, which a file written under a temporary name does not carry yet.
bool is_program(const fs::path& final_name) {
    auto name = os::exact_utf8(final_name.filename());
    return name && name->size() > 4 && ascii_iequal(std::string_view(*name).substr(name->size() - 4), ".exe");
}

template <class Reader>
Status write_entry(Reader& reader, const fs::path& file, bool program) {
    if (auto s = os::create_dir_all(file.parent_path()); !s) return s;
    ChunkWriter w(file);
    Status s = reader.read_to([&](std::string_view chunk) { return w.add(chunk); });
    if (s) s = w.finish();
    if (s && program) s = os::mark_runnable(file);
    if (!s && w.started()) (void)os::remove_file(file);
    return s;
}

}  // namespace

std::optional<fs::path> safe_entry_path(std::string_view name, bool drop_first) {
    if (!name.empty() && is_separator(name.front())) return std::nullopt;  // rooted
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || is_separator(name[i])) {
            if (i > start) parts.push_back(name.substr(start, i - start));
            start = i + 1;
        }
    }
    fs::path out;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        auto part = parts[k];
        // A drive ("C:") anywhere would make the join replace the target on Windows; a colon is
        // no valid name character there anyway.
        if (part.find(':') != std::string_view::npos || is_parent_like(part)) return std::nullopt;
        if ((drop_first && k == 0) || part == ".") continue;
        out /= os::path_from_utf8(part);
    }
    return out;
}

Result<std::size_t> extract_zip(std::string_view zip_bytes, const fs::path& target, const EntryFilter& filter,
                                std::size_t max_files, const EntryPredicate& last) {
    auto zip = net::ZipReader::open(zip_bytes);
    if (!zip) return fail(zip.error());
    std::size_t files = 0;
    std::vector<fs::path> held;  // files written under their temporary name, in archive order
    while (files < max_files) {
        auto entry = zip->next();
        if (!entry) return fail(entry.error());
        if (!*entry) break;
        std::optional<std::string> name = (*entry)->name;
        if (filter) name = filter(*name);
        if (!name) continue;
        auto rel = safe_entry_path(*name);
        if (!rel) continue;
        if (!name->empty() && is_separator(name->back())) {
            if (auto r = os::create_dir_all(target / *rel); !r) return fail(r.error());
            continue;
        }
        if (rel->empty()) continue;
        fs::path file = target / *rel;
        const bool program = is_program(file);
        if (last && last(relative_text(*rel))) {
            if (std::find(held.begin(), held.end(), file) == held.end()) held.push_back(file);
            file += kPartialSuffix;
        }
        if (auto r = write_entry(*zip, file, program); !r) return fail(r.error());
        ++files;
    }
    for (const auto& file : held) {
        fs::path partial = file;
        partial += kPartialSuffix;
        if (auto r = os::rename(partial, file); !r) return fail(r.error());
    }
    return files;
}

Status unpack_tarball_strip_top(std::string_view tar_gz_bytes, const fs::path& target, std::string_view what) {
    auto tar = net::TarReader::open(tar_gz_bytes);
    if (!tar) return fail(tar.error());
    for (;;) {
        auto entry = tar->next();
        if (!entry) return fail(entry.error());
        if (!*entry) break;
        const std::string& path = (*entry)->path;
        if (!is_valid_utf8(path))
            return fail(std::string(what) + " holds a path that is not valid text: " + lossy_utf8(path));
        auto rel = safe_entry_path(path, true);
        if (!rel || rel->empty()) continue;
        if ((*entry)->kind == net::TarEntryKind::folder) {
            if (auto r = os::create_dir_all(target / *rel); !r) return r;
            continue;
        }
        // Links and special entries become plain files with their (usually empty) data.
        if (auto r = write_entry(*tar, target / *rel, is_program(target / *rel)); !r) return r;
    }
    return {};
}

}  // namespace brimor
