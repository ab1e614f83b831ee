/*
 * Builds zip archives in memory, byte by byte. zip_compress packs one entry's data with the chosen
 * method. ZipBuilder collects EntryDef records through add and dir, and writes nothing until bytes
 * or build is called. build then emits, in the order the entries were added, each local header
 * with its data and optional data descriptor, collecting the matching central directory records on
 * the side. It appends those records and closes with the end-of-central-directory record.
 * Compressor failures show up as gtest expectation failures, not as exceptions.
 */
#pragma once
// Writes zip archives in memory field by field, so tests control names (backslashes, "..",
// absolute names), methods, flags and where the sizes are stored. Tests that include it link
// zlib, bzip2 and zstd.
#include <bzlib.h>
#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace brimor::test {

// The enumerators are the zip method numbers themselves, so build writes a Method straight into
// the headers with u16.
enum Method : std::uint16_t { stored = 0, deflated = 8, bzip2 = 12, zstd = 93 };

// Each compressor first sizes the output to its library's worst case, then trims it to the bytes
// actually written. stored returns the input unchanged.
inline std::string zip_compress(Method m, const std::string& data) {
    std::string out;
    switch (m) {
    case stored:
        return data;
    case deflated: {
        z_stream z{};
        // Compression level 9 and memory level 8. The negative window size is what drops the zlib
        // header and trailer.
        deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);  // raw deflate, as zip stores it
        // deflateBound leaves room for the whole result, so the single Z_FINISH call below must
        // reach Z_STREAM_END.
        out.resize(deflateBound(&z, data.size()));
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        z.avail_in = static_cast<uInt>(data.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
        out.resize(z.total_out);
        deflateEnd(&z);
        return out;
    }
    case bzip2: {
        // Worst-case room for bzip2 output is the input, plus one percent, plus 600 bytes. For
        // example, 10000 bytes of input gives a 10700-byte buffer.
        unsigned len = static_cast<unsigned>(data.size() + data.size() / 100 + 600);
        out.resize(len);
        // len is in and out: the buffer's capacity goes in and the compressed size comes back. The
        // arguments are block size 9, silent output, and the default work factor.
        EXPECT_EQ(BZ2_bzBuffToBuffCompress(out.data(), &len, const_cast<char*>(data.data()),
                                           static_cast<unsigned>(data.size()), 9, 0, 0),
                  BZ_OK);
        out.resize(len);
        return out;
    }
    case zstd: {
        out.resize(ZSTD_compressBound(data.size()));
        // Compression level 3. An error code comes back in n, which is what ZSTD_isError tests.
        std::size_t n = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3);
        EXPECT_FALSE(ZSTD_isError(n));
        out.resize(n);
        return out;
    }
    }
    // Reached only for a value outside the four enumerators, and then returns an empty string.
    return out;
}

// Writes zip archives field by field, so tests control names, flags and where sizes are stored.
struct ZipBuilder {
    using enum Method;
    // One entry as the test describes it. A name ending in '/' makes build mark it with the DOS
    // directory attribute.
    struct EntryDef {
        std::string name;
        std::string data;
        Method method = deflated;
        bool data_descriptor = false;  // sizes and CRC after the data, zeros in the local header
        // Sets general-purpose flag bit 11, which marks the name as UTF-8.
        bool utf8_flag = false;
        // Writes a CRC that does not match the data, so a reader's integrity check fails on this
        // entry.
        bool bad_crc = false;
    };

    std::vector<EntryDef> entries;
    // Returns the builder, so calls chain: add(...).add(...).dir(...).
    ZipBuilder& add(EntryDef s) {
        entries.push_back(std::move(s));
        return *this;
    }
    ZipBuilder& add(std::string name, std::string data = {}, Method m = deflated) {
        return add(EntryDef{std::move(name), std::move(data), m});
    }
    // A folder entry is stored and empty. Its name still needs the trailing '/' to get the
    // directory attribute.
    ZipBuilder& dir(std::string name) { return add(std::move(name), {}, stored); }
    std::string bytes() const { return build(); }

    // Little-endian, as every zip field is. For example, 0x0814 is written as the bytes 0x14,
    // 0x08.
    static void u16(std::string& s, std::uint16_t v) {
        s.push_back(static_cast<char>(v & 0xFF));
        s.push_back(static_cast<char>(v >> 8));
    }
    static void u32(std::string& s, std::uint32_t v) {
        u16(s, static_cast<std::uint16_t>(v & 0xFFFF));
        u16(s, static_cast<std::uint16_t>(v >> 16));
    }

    // Local offsets are taken from out.size() before each header, while the central records grow
    // in their own string and are appended afterwards. Every size and offset is 32 bits, with no
    // zip64 records.
    std::string build() const {
        std::string out, central;
        for (const auto& e : entries) {
            std::string packed = zip_compress(e.method, e.data);
            auto crc = static_cast<std::uint32_t>(
                crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
            // XOR with a nonzero constant always changes the value, whatever the real CRC is.
            if (e.bad_crc) crc ^= 0x1234;
            // Bit 3 announces a data descriptor after the data, and bit 11 announces UTF-8 names.
            std::uint16_t flags = (e.data_descriptor ? 0x0008 : 0) | (e.utf8_flag ? 0x0800 : 0);
            // Version needed to extract, as major times ten plus minor: 6.3 for zstd, 4.6 for
            // bzip2, 2.0 otherwise.
            std::uint16_t needs = e.method == zstd ? 63 : e.method == bzip2 ? 46 : 20;
            // Where this local header starts; its central record points back here.
            auto offset = static_cast<std::uint32_t>(out.size());
            bool dir = e.name.ends_with('/');

            u32(out, 0x04034b50);
            u16(out, needs);
            u16(out, flags);
            u16(out, e.method);
            u16(out, 0);       // time
            u16(out, 0x5821);  // date: 2024-01-01
            // With a data descriptor, the CRC and both sizes are zero here. A reader must take
            // them from the descriptor or the central record.
            u32(out, e.data_descriptor ? 0 : crc);
            u32(out, e.data_descriptor ? 0 : static_cast<std::uint32_t>(packed.size()));
            u32(out, e.data_descriptor ? 0 : static_cast<std::uint32_t>(e.data.size()));
            u16(out, static_cast<std::uint16_t>(e.name.size()));
            // No extra field follows the name.
            u16(out, 0);
            out += e.name;
            out += packed;
            if (e.data_descriptor) {
                // The descriptor is written with its optional signature before the CRC and the
                // sizes.
                u32(out, 0x08074b50);
                u32(out, crc);
                u32(out, static_cast<std::uint32_t>(packed.size()));
                u32(out, static_cast<std::uint32_t>(e.data.size()));
            }

            // Central records always carry the real CRC and sizes, even for entries whose local
            // header holds zeros.
            u32(central, 0x02014b50);
            u16(central, 20);  // made by: MS-DOS, version 2.0
            u16(central, needs);
            u16(central, flags);
            u16(central, e.method);
            u16(central, 0);
            u16(central, 0x5821);
            u32(central, crc);
            u32(central, static_cast<std::uint32_t>(packed.size()));
            u32(central, static_cast<std::uint32_t>(e.data.size()));
            u16(central, static_cast<std::uint16_t>(e.name.size()));
            // Extra field length, comment length, starting disk and internal attributes, all zero.
            u16(central, 0);
            u16(central, 0);
            u16(central, 0);
            u16(central, 0);
            u32(central, dir ? 0x10 : 0x20);  // DOS directory / archive attribute
            u32(central, offset);
            central += e.name;
        }
        // The central directory starts right after the last entry's data (or its descriptor).
        auto cd_offset = static_cast<std::uint32_t>(out.size());
        out += central;
        u32(out, 0x06054b50);
        // Disk numbers are zero: the archive is a single disk.
        u16(out, 0);
        u16(out, 0);
        // The count of entries on this disk and the total count are the same, written in 16 bits.
        u16(out, static_cast<std::uint16_t>(entries.size()));
        u16(out, static_cast<std::uint16_t>(entries.size()));
        u32(out, static_cast<std::uint32_t>(central.size()));
        u32(out, cd_offset);
        // No archive comment.
        u16(out, 0);
        return out;
    }
};

}  // namespace brimor::test
