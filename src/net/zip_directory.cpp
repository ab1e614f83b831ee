/*
 * Reads a zip archive's central directory straight from its bytes, and decodes zstd entries from
 * it. read_zip_directory finds the end record, follows the zip64 locator when a field is
 * saturated, parses each central record with its zip64 extra, then orders the entries by local
 * header offset; a bad signature or an out-of-range length gives no directory rather than an
 * error. read_zip_zstd_entry takes one such entry, finds its data past the local header, streams
 * zstd output to the sink, then checks the size and CRC-32.
 */
#include "net/zip_directory.hpp"

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace brimor::net::detail {

namespace {

// Little-endian, built from the last byte down: bytes 01 02 give 0x0201. No bounds check here, so
// the caller keeps at + n within b.
std::uint64_t le(std::string_view b, std::size_t at, int n) {
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

constexpr std::uint32_t sig_central = 0x02014b50, sig_local = 0x04034b50, sig_end = 0x06054b50,
                        sig_end64 = 0x06064b50, sig_locator64 = 0x07064b50;

}  // namespace

std::optional<std::vector<ZipDirEntry>> read_zip_directory(std::string_view b) {
    if (b.size() < 22) return std::nullopt;
    // The end record sits within the last 22 + 65535 bytes (its comment is at most 65535).
    std::size_t end = std::string_view::npos;
    // Example: a 100000-byte archive is scanned from 99978 down to 34443 (100000 - 22 - 65535); a
    // smaller one down to 0.
    std::size_t lowest = b.size() > 22 + 65535 ? b.size() - 22 - 65535 : 0;
    for (std::size_t at = b.size() - 22 + 1; at-- > lowest;)
        if (le(b, at, 4) == sig_end) {
            end = at;
            break;
        }
    if (end == std::string_view::npos) return std::nullopt;
    std::uint64_t count = le(b, end + 10, 2);
    std::uint64_t cd_size = le(b, end + 12, 4);
    std::uint64_t cd_offset = le(b, end + 16, 4);
    // A field of all ones means that its value is in the zip64 end record. That record is reached
    // through the 20-byte locator just before the end record, whose offset field sits at byte 8,
    // and it needs 56 bytes.
    if (count == 0xFFFF || cd_size == 0xFFFFFFFF || cd_offset == 0xFFFFFFFF) {
        if (end < 20 || le(b, end - 20, 4) != sig_locator64) return std::nullopt;
        std::uint64_t at = le(b, end - 20 + 8, 8);
        if (at > b.size() || b.size() - at < 56 || le(b, at, 4) != sig_end64) return std::nullopt;
        count = le(b, at + 32, 8);
        cd_size = le(b, at + 40, 8);
        cd_offset = le(b, at + 48, 8);
    }
    // The check is written as a subtraction, so cd_offset + cd_size cannot overflow.
    if (cd_offset > b.size() || cd_size > b.size() - cd_offset) return std::nullopt;

    std::vector<ZipDirEntry> out;
    std::size_t at = cd_offset, stop = cd_offset + cd_size;
    for (std::uint64_t i = 0; i < count; ++i) {
        // stop - at cannot underflow, since at only advances by lengths already checked against
        // it; a count larger than the records present fails here.
        if (stop - at < 46 || le(b, at, 4) != sig_central) return std::nullopt;
        ZipDirEntry e;
        e.flags = static_cast<std::uint16_t>(le(b, at + 8, 2));
        e.method = static_cast<std::uint16_t>(le(b, at + 10, 2));
        e.crc = static_cast<std::uint32_t>(le(b, at + 16, 4));
        e.compressed_size = le(b, at + 20, 4);
        e.size = le(b, at + 24, 4);
        std::size_t name_len = le(b, at + 28, 2), extra_len = le(b, at + 30, 2), comment_len = le(b, at + 32, 2);
        e.local_offset = le(b, at + 42, 4);
        if (stop - at - 46 < name_len + extra_len + comment_len) return std::nullopt;
        e.name = std::string(b.substr(at + 46, name_len));
        // Zip64: the fields that hold all ones stand in the extra field, in this order.
        std::string_view extra = b.substr(at + 46 + name_len, extra_len);
        for (std::size_t x = 0; x + 4 <= extra.size();) {
            std::size_t id = le(extra, x, 2), len = le(extra, x + 2, 2);
            if (x + 4 + len > extra.size()) break;
            if (id == 0x0001) {
                std::size_t p = x + 4;
                // Eight bytes are taken only for a field saturated at 0xFFFFFFFF, so a record with
                // only its size saturated carries one value.
                auto take = [&](std::uint64_t& field) {
                    if (field != 0xFFFFFFFF) return true;
                    if (p + 8 > x + 4 + len) return false;
                    field = le(extra, p, 8);
                    p += 8;
                    return true;
                };
                if (!take(e.size) || !take(e.compressed_size) || !take(e.local_offset)) return std::nullopt;
            }
            x += 4 + len;
        }
        out.push_back(std::move(e));
        at += 46 + name_len + extra_len + comment_len;
    }
    // Stable, so records at one offset keep directory order; unique then keeps the first of them.
    std::stable_sort(out.begin(), out.end(),
                     [](const ZipDirEntry& x, const ZipDirEntry& y) { return x.local_offset < y.local_offset; });
    out.erase(std::unique(out.begin(), out.end(),
                          [](const ZipDirEntry& x, const ZipDirEntry& y) { return x.local_offset == y.local_offset; }),
              out.end());
    return out;
}

Status read_zip_zstd_entry(std::string_view b, const ZipDirEntry& e, const DataSink& sink) {
    std::uint64_t at = e.local_offset;
    // The local header's own name and extra lengths, at bytes 26 and 28, place the data, since
    // they may differ from the central record's.
    if (at > b.size() || b.size() - at < 30 || le(b, at, 4) != sig_local) return fail("Bad local file header");
    std::uint64_t data = at + 30 + le(b, at + 26, 2) + le(b, at + 28, 2);
    if (data > b.size() || e.compressed_size > b.size() - data) return fail("Truncated zstd file body");

    std::unique_ptr<ZSTD_DStream, decltype(&ZSTD_freeDStream)> ds(ZSTD_createDStream(), ZSTD_freeDStream);
    if (!ds) return fail("Can't allocate data for zstd decompression");
    ZSTD_initDStream(ds.get());
    std::string buf(ZSTD_DStreamOutSize(), '\0');
    ZSTD_inBuffer in{b.data() + data, static_cast<std::size_t>(e.compressed_size), 0};
    std::uint64_t total = 0;
    uLong crc = crc32(0, nullptr, 0);
    // Starting at 1 forces one call, so an entry with no compressed bytes makes no progress and
    // fails as truncated.
    std::size_t last = 1;  // ZSTD_decompressStream's hint; 0 once a frame is complete and flushed
    // Output can still be pending after the last input byte, so the loop also runs until the frame
    // is finished and flushed.
    while (in.pos < in.size || last != 0) {
        ZSTD_outBuffer out{buf.data(), buf.size(), 0};
        std::size_t before = in.pos;
        last = ZSTD_decompressStream(ds.get(), &out, &in);
        if (ZSTD_isError(last)) return fail(std::string("Error during zstd decompression: ") + ZSTD_getErrorName(last));
        if (out.pos > 0) {
            total += out.pos;
            crc = crc32(crc, reinterpret_cast<const Bytef*>(buf.data()), static_cast<uInt>(out.pos));
            if (auto s = sink(std::string_view(buf.data(), out.pos)); !s) return s;
        } else if (in.pos == before) {
            return fail("Truncated zstd file body");  // no progress: the input ends inside a frame
        }
    }
    // These checks run only after all data has gone to the sink, so the sink may already hold bad
    // data when they fail.
    if (total != e.size) return fail("ZIP uncompressed data is wrong size");
    if (crc != e.crc) {
        char text[80];
        std::snprintf(text, sizeof text, "ZIP bad CRC: 0x%lx should be 0x%lx", static_cast<unsigned long>(crc),
                      static_cast<unsigned long>(e.crc));
        return fail(text);
    }
    return {};
}

}  // namespace brimor::net::detail
