/*
 * Wraps the shared archive engine for gzip tar input, mapping its raw entries to folder, file or
 * other; reading data passes straight to the engine.
 */
#include "net/tar.hpp"

#include <archive_entry.h>

namespace brimor::net {

Result<TarReader> TarReader::open(std::string_view gzip_bytes) {
    auto e = detail::ArchiveEngine::open(gzip_bytes, detail::ArchiveKind::tar_gz);
    if (!e) return fail(std::move(e.error()));
    return TarReader(std::move(*e));
}

Result<TarReader> TarReader::open(std::string&& gzip_bytes) {
    // The bytes go to the heap so the view held by the engine stays valid when the reader, and
    // owned_ with it, is moved.
    auto owned = std::make_unique<const std::string>(std::move(gzip_bytes));
    auto r = open(std::string_view(*owned));
    if (r) r->owned_ = std::move(owned);
    return r;
}

Result<std::optional<TarEntry>> TarReader::next() {
    auto raw = engine_.next();
    if (!raw) return fail(std::move(raw.error()));
    // The engine's "no entry" is the end of the archive: an empty optional, not a failure.
    if (!*raw) return std::optional<TarEntry>{};
    auto& r = **raw;
    // Links, devices, fifos and any other type stay other.
    TarEntryKind kind = TarEntryKind::other;
    // libarchive reports a hard link as a regular file that names its target.
    if (r.filetype == AE_IFDIR)
        kind = TarEntryKind::folder;
    else if (r.filetype == AE_IFREG && !r.hardlink)
        kind = TarEntryKind::file;
    return std::optional<TarEntry>(TarEntry{std::move(r.path), kind, r.size});
}

Result<std::string> TarReader::read() { return engine_.read_all(); }

Status TarReader::read_to(const DataSink& sink) { return engine_.read_to(sink); }

}  // namespace brimor::net
