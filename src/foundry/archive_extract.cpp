/*
 * Turns archive entry names into relative paths that cannot leave a target folder, and writes zip
 * and gzip-tar entries through that check. Both extractors read entries one at a time, skip names
 * the check rejects, create folders, and write files after creating their parent folders. The
 * first read or write error ends the extraction.
 */
#include "foundry/archive_extract.hpp"

#include <string>
#include <vector>

#include "base/text.hpp"
#include "net/tar.hpp"
#include "net/zip.hpp"
#include "os/fs.hpp"

namespace brimor {

namespace fs = std::filesystem;

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Parent folders are created here because an archive may list a file before its folder entry, or
// without one.
Status write_entry_file(const fs::path& dest, const std::string& data) {
    if (auto r = os::create_dir_all(dest.parent_path()); !r) return r;
    return os::write_file(dest, data);
}

}  // namespace

std::optional<fs::path> safe_entry_path(std::string_view name, bool drop_first) {
    // A leading "/" or "\" makes the name rooted: "/etc/x" and "\x" give none.
    if (!name.empty() && is_separator(name.front())) return std::nullopt;  // rooted
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Empty components from doubled or trailing separators are dropped: "a//b/" splits into "a"
    // and "b".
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
        if (part.find(':') != std::string_view::npos) return std::nullopt;
        if (part == "..") return std::nullopt;
        // The first part is dropped only after the colon and ".." checks, so "../x" is still
        // rejected; with drop_first, "pkg-1.0/src/a.js" gives "src/a.js" and "pkg/" gives an empty
        // path.
        if (drop_first && k == 0) continue;
        // "." parts vanish: "./a/./b" gives "a/b".
        if (part == ".") continue;
        out /= fs::path(std::string(part));
    }
    return out;
}

Status extract_zip_to_folder(std::string_view zip_bytes, const fs::path& target) {
    auto zip = net::ZipReader::open(zip_bytes);
    if (!zip) return fail(zip.error());
    for (;;) {
        auto entry = zip->next();
        if (!entry) return fail(entry.error());
        if (!*entry) break;
        const std::string& name = (*entry)->name;
        // Rejected names are skipped without an error.
        auto rel = safe_entry_path(name);
        if (!rel) continue;
        // The folder test reads the raw name's last character, so "./" reaches here with an empty
        // path and creates the target itself.
        if (!name.empty() && is_separator(name.back())) {
            if (auto r = os::create_dir_all(target / *rel); !r) return r;
            continue;
        }
        // A file entry that reduces to nothing, such as ".", has no place to be written.
        if (rel->empty()) continue;
        auto data = zip->read();
        if (!data) return fail(data.error());
        if (auto r = write_entry_file(target / *rel, *data); !r) return r;
    }
    return {};
}

Status unpack_tarball_strip_top(std::string_view tar_gz_bytes, const fs::path& target) {
    auto tar = net::TarReader::open(tar_gz_bytes);
    if (!tar) return fail(tar.error());
    for (;;) {
        auto entry = tar->next();
        if (!entry) return fail(entry.error());
        if (!*entry) break;
        const std::string& path = (*entry)->path;
        // Unlike the zip, one tar path that is not valid UTF-8 fails the whole unpack.
        if (!is_valid_utf8(path))
            return fail("Foundry MCP source archive holds a path that is not valid text: " + lossy_utf8(path));
        auto rel = safe_entry_path(path, true);
        // An empty path is the dropped top-level folder itself.
        if (!rel || rel->empty()) continue;
        if ((*entry)->kind == net::TarEntryKind::folder) {
            if (auto r = os::create_dir_all(target / *rel); !r) return r;
            continue;
        }
        // Links and special entries become plain files with their (usually empty) data.
        auto data = tar->read();
        if (!data) return fail(data.error());
        if (auto r = write_entry_file(target / *rel, *data); !r) return r;
    }
    return {};
}

}  // namespace brimor
