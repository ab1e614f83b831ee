/*
 * Writes a zip archive into a string: each added entry is compressed by its own method and written
 * as a local header followed by its data, while a matching central directory record collects in a
 * second buffer with that header's offset. After the last entry, bytes() appends the central
 * directory and then an end record giving the entry count, the directory size and the directory
 * offset. Entries keep the order they were added in, and duplicates are kept. bytes() only reads
 * the list, so it can be called any number of times.
 */
#pragma once
// Builds zip archives in memory entry by entry, with the names exactly as given (backslashes,
// "..", absolute names) and a choice of method per entry.
#include <bzlib.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace brimor::test {

class ZipFixture {
public:
    // The values are the zip method codes and are written unchanged into both headers; version_for
    // and compress choose their behaviour by them.
    enum Method : std::uint16_t { stored = 0, deflated = 8, bzip2 = 12, zstd = 93 };

    struct Entry {
        std::string name;
        std::string data;
        Method method = deflated;
        bool bad_crc = false;  // data that fails its check when read
    };

    // Returns the fixture so calls can chain; this overload always leaves bad_crc false, so a
    // broken checksum needs the Entry overload.
    ZipFixture& add(std::string name, std::string data = {}, Method m = deflated) {
        entries_.push_back({std::move(name), std::move(data), m});
        return *this;
    }
    ZipFixture& add(Entry e) {
        entries_.push_back(std::move(e));
        return *this;
    }
    // Only a trailing '/' makes bytes() mark the entry as a folder, so dir("a") gives an empty
    // stored entry with file attributes.
    ZipFixture& dir(std::string name) { return add(std::move(name), {}, stored); }

    std::string bytes() const {
        std::string out, central;
        for (const auto& e : entries_) {
            std::string packed = compress(e.method, e.data);
            // The checksum covers the uncompressed data, whatever the method.
            std::uint32_t crc = static_cast<std::uint32_t>(
                crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
            // Flipping every bit makes the stored checksum differ from the real one for any data,
            // including empty data.
            if (e.bad_crc) crc ^= 0xFFFFFFFFu;
            // Read before this entry's header is written, so it is where the local header starts;
            // the central record stores it.
            std::uint32_t offset = static_cast<std::uint32_t>(out.size());
            bool is_dir = !e.name.empty() && e.name.back() == '/';
            u32(out, 0x04034b50);
            // The fields in order are the version needed, the flags with bit 11 set for UTF-8
            // names, the method, a fixed time and date so the output never varies, the checksum,
            // the packed and unpacked sizes, the name length and an empty extra field.
            u16(out, version_for(e.method));
            u16(out, 0x0800);
            u16(out, e.method);
            u16(out, 0);
            u16(out, 0x5821);
            u32(out, crc);
            u32(out, static_cast<std::uint32_t>(packed.size()));
            u32(out, static_cast<std::uint32_t>(e.data.size()));
            u16(out, static_cast<std::uint16_t>(e.name.size()));
            u16(out, 0);
            out += e.name;
            out += packed;

            // The central record repeats the local values and adds the version made by, an empty
            // comment, the disk number, the internal attributes, the external attributes and the
            // header offset.
            u32(central, 0x02014b50);
            u16(central, version_for(e.method));
            u16(central, version_for(e.method));
            u16(central, 0x0800);
            u16(central, e.method);
            u16(central, 0);
            u16(central, 0x5821);
            u32(central, crc);
            u32(central, static_cast<std::uint32_t>(packed.size()));
            u32(central, static_cast<std::uint32_t>(e.data.size()));
            u16(central, static_cast<std::uint16_t>(e.name.size()));
            u16(central, 0);
            u16(central, 0);
            u16(central, 0);
            u16(central, 0);
            // 0x10 marks a folder and 0x20 a plain file.
            u32(central, is_dir ? 0x10 : 0x20);
            u32(central, offset);
            central += e.name;
        }
        // Everything written so far is local headers and data, so the directory starts at this
        // point.
        std::uint32_t cd_offset = static_cast<std::uint32_t>(out.size());
        out += central;
        u32(out, 0x06054b50);
        u16(out, 0);
        u16(out, 0);
        u16(out, static_cast<std::uint16_t>(entries_.size()));
        u16(out, static_cast<std::uint16_t>(entries_.size()));
        u32(out, static_cast<std::uint32_t>(central.size()));
        u32(out, cd_offset);
        u16(out, 0);
        return out;
    }

private:
    // The version needed to extract for each method; stored and deflate share the default.
    static std::uint16_t version_for(Method m) {
        switch (m) {
        case bzip2: return 46;
        case zstd: return 63;
        default: return 20;
        }
    }
    // Little-endian, like every zip field: 0x0102 becomes the bytes 02 01.
    static void u16(std::string& s, std::uint16_t v) {
        s.push_back(static_cast<char>(v & 0xFF));
        s.push_back(static_cast<char>(v >> 8));
    }
    static void u32(std::string& s, std::uint32_t v) {
        u16(s, static_cast<std::uint16_t>(v & 0xFFFF));
        u16(s, static_cast<std::uint16_t>(v >> 16));
    }
    // Returns one entry's packed bytes; each case sizes its buffer to the library's bound so a
    // single call finishes, then trims the buffer to the real length.
    static std::string compress(Method m, const std::string& data) {
        std::string out;
        switch (m) {
        case stored:
            return data;
        case deflated: {
            z_stream z{};
            // Window bits of -15 give raw deflate with no zlib header or trailer, the form zip
            // stores for method 8, at level 6.
            deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
            // The bound leaves room for all the output, so a single Z_FINISH call must end the
            // stream; any other result throws.
            out.resize(deflateBound(&z, data.size()));
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
            z.avail_in = static_cast<uInt>(data.size());
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = static_cast<uInt>(out.size());
            if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
            out.resize(z.total_out);
            deflateEnd(&z);
            return out;
        }
        case bzip2: {
            // Room for the input plus 1% plus 600 bytes; for 1000 bytes that is 1000 + 10 + 600 =
            // 1610. len comes back as the written size.
            unsigned len = static_cast<unsigned>(data.size() + data.size() / 100 + 600);
            out.resize(len);
            if (BZ2_bzBuffToBuffCompress(out.data(), &len, const_cast<char*>(data.data()),
                                         static_cast<unsigned>(data.size()), 9, 0, 0) != BZ_OK)
                throw std::runtime_error("bzip2");
            out.resize(len);
            return out;
        }
        case zstd: {
            out.resize(ZSTD_compressBound(data.size()));
            // Level 3; the result is either the written size or an error code, which ZSTD_isError
            // tells apart.
            std::size_t n = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3);
            if (ZSTD_isError(n)) throw std::runtime_error("zstd");
            out.resize(n);
            return out;
        }
        }
        // Reached only for a value outside the four enumerators, and gives empty data.
        return out;
    }

    std::vector<Entry> entries_;
};

}  // namespace brimor::test
