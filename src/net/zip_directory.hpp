#pragma once
// Internal to the zip reader: the archive's central directory read directly from the bytes.
//
// Work-around(libarchive 3.6): it leaves two gaps that this fills:
// - it rewrites names made by MS-DOS/Windows archivers that use only backslashes ("a\b" becomes
//   "a/b"); names must reach callers as stored;
// - its zstd entry decoder fails with "Truncated zstd file body" whenever the last compressed
//   bytes of an entry decode to more than one output buffer, i.e. on most entries over ~128 KiB.
// Anything unexpected here yields no directory, and the reader then relies on libarchive alone.
// Can go part by part once the libarchive the build uses closes its gap: the names part when stored
// names come through unchanged, the zstd part when large zstd entries decode (the ZipReader tests
// in tests/net show both).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/archive.hpp"

namespace brimor::net::detail {

struct ZipDirEntry {
    std::string name;  // the stored bytes
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t size = 0;
    std::uint64_t local_offset = 0;
};

inline constexpr std::uint16_t zip_method_zstd = 93;

// Entries in the order libarchive's seekable reader returns them: by local header offset, the
// first of entries sharing an offset kept.
std::optional<std::vector<ZipDirEntry>> read_zip_directory(std::string_view bytes);

// Decodes a zstd entry, checking its size and CRC; errors are worded as libarchive words them.
Status read_zip_zstd_entry(std::string_view bytes, const ZipDirEntry& e, const DataSink& sink);

}  // namespace brimor::net::detail
