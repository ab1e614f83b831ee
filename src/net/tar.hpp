#pragma once
// Reader for gzip-compressed tar archives held in memory (libarchive): ustar, pax and GNU tar,
// long names and extended-header paths resolved.
//
//   auto tar = TarReader::open(bytes);            // a view: bytes must outlive the reader
//   while (true) { auto e = tar->next(); ... if (!*e) break; ... tar->read_to(sink) ... }
//
// Paths are given as stored (UTF-8 when they are valid text, else the stored bytes). Errors are
// libarchive's texts (a damaged gzip stream, a bad header). Data can be read once per entry,
// before the next call to next().
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/archive.hpp"

namespace brimor::net {

enum class TarEntryKind {
    folder,
    file,
    other,  // symbolic and hard links, devices, fifos: callers usually skip these
};

struct TarEntry {
    std::string path;
    TarEntryKind kind = TarEntryKind::file;
    std::optional<std::uint64_t> size;
};

class TarReader {
public:
    // Fails with the reader's text when the bytes are not gzip data holding a tar archive.
    static Result<TarReader> open(std::string_view gzip_bytes);
    // Takes the bytes over, so a temporary (say, a response body) stays alive with the reader.
    static Result<TarReader> open(std::string&& gzip_bytes);

    Result<std::optional<TarEntry>> next();
    Result<std::string> read();
    Status read_to(const DataSink& sink);

private:
    explicit TarReader(detail::ArchiveEngine e) : engine_(std::move(e)) {}
    std::unique_ptr<const std::string> owned_;  // declared first: the engine reads from it
    detail::ArchiveEngine engine_;
};

}  // namespace brimor::net
