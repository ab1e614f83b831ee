#pragma once
// Zip reader over an archive held in memory (libarchive's seekable zip reader): stored, deflate,
// bzip2 and zstd entries, including entries whose sizes stand only in the central directory.
//
//   auto zip = ZipReader::open(bytes);            // a view: bytes must outlive the reader
//   if (!zip) return fail(zip.error());
//   for (;;) {
//       auto e = zip->next();                     // Result<std::optional<ZipEntry>>
//       if (!e) return fail(e.error());
//       if (!*e) break;                           // end of the archive
//       ... zip->read() or zip->read_to(sink) for the entry's data ...
//   }
//
// Names are given exactly as stored, as UTF-8: backslashes, "..", absolute or drive prefixes are
// kept; deciding what is safe to write is the caller's job. Errors are libarchive's texts.
// An entry's data can be read once, before the next call to next(); unread data is skipped.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/archive.hpp"
#include "net/zip_directory.hpp"

namespace brimor::net {

struct ZipEntry {
    std::string name;
    bool is_dir = false;
    std::optional<std::uint64_t> size;  // uncompressed size, when known
};

class ZipReader {
public:
    // Fails with the reader's text when the bytes are not a readable zip archive.
    static Result<ZipReader> open(std::string_view bytes);
    // Takes the bytes over, so a temporary (say, a response body) stays alive with the reader.
    static Result<ZipReader> open(std::string&& bytes);

    // The next entry in archive order, or none at the end.
    Result<std::optional<ZipEntry>> next();
    // The current entry's decompressed data, whole.
    Result<std::string> read();
    // The current entry's decompressed data, in chunks as it is decoded; the sink's first
    // failure ends the read with that failure.
    Status read_to(const DataSink& sink);

private:
    explicit ZipReader(detail::ArchiveEngine e) : engine_(std::move(e)) {}
    std::unique_ptr<const std::string> owned_;  // declared first: the engine reads from it
    detail::ArchiveEngine engine_;
    std::string_view bytes_;
    // The central directory in libarchive's entry order, while it agrees with libarchive.
    std::optional<std::vector<detail::ZipDirEntry>> dir_;
    std::size_t index_ = 0;                 // of the next entry
    std::optional<std::size_t> current_;    // the current entry's place in dir_
    bool own_data_ = false;                 // the current entry is decoded here, not by libarchive
    bool data_read_ = false;
};

}  // namespace brimor::net
