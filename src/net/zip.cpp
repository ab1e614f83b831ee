#include "net/zip.hpp"

#include <archive_entry.h>

#include <algorithm>
#include <new>

namespace brimor::net {

namespace {

// Whether libarchive's name for an entry is the directory's stored name, or that name after one of
// libarchive's own adjustments (backslashes turned into slashes, a slash added to a folder).
bool same_entry(const std::string& from_libarchive, const std::string& stored) {
    if (from_libarchive == stored || from_libarchive == stored + "/") return true;
    std::string slashed = stored;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    return from_libarchive == slashed || from_libarchive == slashed + "/";
}

}  // namespace

Result<ZipReader> ZipReader::open(std::string_view bytes) {
    auto e = detail::ArchiveEngine::open(bytes, detail::ArchiveKind::zip);
    if (!e) return fail(std::move(e.error()));
    ZipReader r(std::move(*e));
    r.bytes_ = bytes;
    try {
        r.dir_ = detail::read_zip_directory(bytes);
    } catch (const std::bad_alloc&) {
        r.dir_.reset();  // libarchive alone still reads the archive
    }
    return r;
}

Result<ZipReader> ZipReader::open(std::string&& bytes) {
    auto owned = std::make_unique<const std::string>(std::move(bytes));
    auto r = open(std::string_view(*owned));
    if (r) r->owned_ = std::move(owned);
    return r;
}

Result<std::optional<ZipEntry>> ZipReader::next() {
    current_.reset();
    own_data_ = false;
    data_read_ = false;
    auto raw = engine_.next();
    if (!raw) return fail(std::move(raw.error()));
    if (!*raw) return std::optional<ZipEntry>{};
    auto& r = **raw;
    ZipEntry out{std::move(r.path), r.filetype == AE_IFDIR, r.size};
    if (dir_ && index_ < dir_->size() && (r.name_unreadable || same_entry(out.name, (*dir_)[index_].name))) {
        const auto& d = (*dir_)[index_];
        current_ = index_++;
        // Keep a folder's added slash, which callers rely on; otherwise the name as stored.
        if (!(out.is_dir && out.name == d.name + "/")) out.name = d.name;
        // Encrypted entries stay with libarchive, which refuses them with its own text.
        own_data_ = d.method == detail::zip_method_zstd && !(d.flags & 1);
    } else {
        dir_.reset();  // out of step: trust libarchive alone from here on
    }
    return std::optional<ZipEntry>(std::move(out));
}

Result<std::string> ZipReader::read() {
    if (!own_data_) return engine_.read_all();
    std::string out;
    try {
        out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>((*dir_)[*current_].size, 256ull << 20)));
        auto st = read_to([&](std::string_view c) -> Status {
            out.append(c);
            return {};
        });
        if (!st) return fail(st.error());
    } catch (const std::bad_alloc&) {
        return fail("Out of memory while reading an archive entry.");
    }
    return out;
}

Status ZipReader::read_to(const DataSink& sink) {
    if (!own_data_) return engine_.read_to(sink);
    if (data_read_) return {};
    data_read_ = true;
    return detail::read_zip_zstd_entry(bytes_, (*dir_)[*current_], sink);
}

}  // namespace brimor::net
