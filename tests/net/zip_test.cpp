#include "net/zip.hpp"

#include <bzlib.h>
#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace brimor::net {
namespace {

enum Method : std::uint16_t { stored = 0, deflated = 8, bzip2 = 12, zstd = 93 };

std::string compress(Method m, const std::string& data) {
    std::string out;
    switch (m) {
    case stored:
        return data;
    case deflated: {
        z_stream z{};
        deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);  // raw deflate, as zip stores it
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
        unsigned len = static_cast<unsigned>(data.size() + data.size() / 100 + 600);
        out.resize(len);
        EXPECT_EQ(BZ2_bzBuffToBuffCompress(out.data(), &len, const_cast<char*>(data.data()),
                                           static_cast<unsigned>(data.size()), 9, 0, 0),
                  BZ_OK);
        out.resize(len);
        return out;
    }
    case zstd: {
        out.resize(ZSTD_compressBound(data.size()));
        std::size_t n = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3);
        EXPECT_FALSE(ZSTD_isError(n));
        out.resize(n);
        return out;
    }
    }
    return out;
}

// Writes zip archives field by field, so tests control names, flags and where sizes are stored.
struct ZipBuilder {
    struct EntryDef {
        std::string name;
        std::string data;
        Method method = deflated;
        bool data_descriptor = false;  // sizes and CRC after the data, zeros in the local header
        bool utf8_flag = false;
        bool bad_crc = false;
    };

    std::vector<EntryDef> entries;
    ZipBuilder& add(EntryDef s) {
        entries.push_back(std::move(s));
        return *this;
    }

    static void u16(std::string& s, std::uint16_t v) {
        s.push_back(static_cast<char>(v & 0xFF));
        s.push_back(static_cast<char>(v >> 8));
    }
    static void u32(std::string& s, std::uint32_t v) {
        u16(s, static_cast<std::uint16_t>(v & 0xFFFF));
        u16(s, static_cast<std::uint16_t>(v >> 16));
    }

    std::string build() const {
        std::string out, central;
        for (const auto& e : entries) {
            std::string packed = compress(e.method, e.data);
            auto crc = static_cast<std::uint32_t>(
                crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
            if (e.bad_crc) crc ^= 0x1234;
            std::uint16_t flags = (e.data_descriptor ? 0x0008 : 0) | (e.utf8_flag ? 0x0800 : 0);
            std::uint16_t needs = e.method == zstd ? 63 : e.method == bzip2 ? 46 : 20;
            auto offset = static_cast<std::uint32_t>(out.size());
            bool dir = e.name.ends_with('/');

            u32(out, 0x04034b50);
            u16(out, needs);
            u16(out, flags);
            u16(out, e.method);
            u16(out, 0);       // time
            u16(out, 0x5821);  // date: 2024-01-01
            u32(out, e.data_descriptor ? 0 : crc);
            u32(out, e.data_descriptor ? 0 : static_cast<std::uint32_t>(packed.size()));
            u32(out, e.data_descriptor ? 0 : static_cast<std::uint32_t>(e.data.size()));
            u16(out, static_cast<std::uint16_t>(e.name.size()));
            u16(out, 0);
            out += e.name;
            out += packed;
            if (e.data_descriptor) {
                u32(out, 0x08074b50);
                u32(out, crc);
                u32(out, static_cast<std::uint32_t>(packed.size()));
                u32(out, static_cast<std::uint32_t>(e.data.size()));
            }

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
            u16(central, 0);
            u16(central, 0);
            u16(central, 0);
            u16(central, 0);
            u32(central, dir ? 0x10 : 0x20);  // DOS directory / archive attribute
            u32(central, offset);
            central += e.name;
        }
        auto cd_offset = static_cast<std::uint32_t>(out.size());
        out += central;
        u32(out, 0x06054b50);
        u16(out, 0);
        u16(out, 0);
        u16(out, static_cast<std::uint16_t>(entries.size()));
        u16(out, static_cast<std::uint16_t>(entries.size()));
        u32(out, static_cast<std::uint32_t>(central.size()));
        u32(out, cd_offset);
        u16(out, 0);
        return out;
    }
};

std::string sample(std::size_t n) {
    std::string s;
    s.reserve(n);
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // Compressible but not trivial: words from a small alphabet plus some noise.
        s.push_back(i % 7 == 0 ? static_cast<char>(x >> 24) : "node.exe npm "[(x >> 16) % 13]);
    }
    return s;
}

struct Read {
    ZipEntry entry;
    std::string data;
};

// Every entry with its data, or the first error.
Result<std::vector<Read>> read_all(std::string_view zip_bytes) {
    auto zip = ZipReader::open(zip_bytes);
    if (!zip) return fail(zip.error());
    std::vector<Read> out;
    for (;;) {
        auto e = zip->next();
        if (!e) return fail(e.error());
        if (!*e) return out;
        auto data = zip->read();
        if (!data) return fail(data.error());
        out.push_back({**e, *data});
    }
}

TEST(ZipReader, ReadsEveryCompressionMethodWholeAndStreamed) {
    const std::string big = sample(3 << 20);
    for (Method m : {stored, deflated, bzip2, zstd}) {
        SCOPED_TRACE("method " + std::to_string(m));
        const std::string bytes = ZipBuilder{}
                                      .add({.name = "small.txt", .data = "hello", .method = m})
                                      .add({.name = "big.bin", .data = big, .method = m})
                                      .add({.name = "empty", .data = "", .method = m})
                                      .build();
        auto all = read_all(bytes);
        ASSERT_TRUE(all) << all.error();
        ASSERT_EQ(all->size(), 3u);
        EXPECT_EQ((*all)[0].entry.name, "small.txt");
        EXPECT_EQ((*all)[0].data, "hello");
        EXPECT_EQ((*all)[1].entry.size, big.size());
        EXPECT_TRUE((*all)[1].data == big);
        EXPECT_FALSE((*all)[1].entry.is_dir);
        EXPECT_EQ((*all)[2].data, "");

        // Streamed: the big entry arrives in several chunks; the unread first entry is skipped.
        auto zip = ZipReader::open(bytes);
        ASSERT_TRUE(zip) << zip.error();
        ASSERT_TRUE(zip->next());
        auto e = zip->next();
        ASSERT_TRUE(e && *e);
        std::string got;
        int chunks = 0;
        auto st = zip->read_to([&](std::string_view c) -> Status {
            got.append(c);
            ++chunks;
            return {};
        });
        ASSERT_TRUE(st) << st.error();
        EXPECT_TRUE(got == big);
        if (m != stored) {
            EXPECT_GT(chunks, 1);  // stored data may come as one view of the archive
        }
    }
}

TEST(ZipReader, SizesOnlyInTheCentralDirectory) {
    // A streamed zip: local headers hold zeros and the data is followed by a data descriptor.
    // A stored entry is the hard case: nothing in the data says where it ends.
    const std::string data = sample(200'000);
    const std::string bytes = ZipBuilder{}
                                  .add({.name = "dir/", .data = "", .method = stored, .data_descriptor = true})
                                  .add({.name = "dir/a.bin", .data = data, .method = stored, .data_descriptor = true})
                                  .add({.name = "dir/b.bin", .data = data, .method = deflated, .data_descriptor = true})
                                  .add({.name = "dir/c.txt", .data = "tail", .method = stored, .data_descriptor = true})
                                  .build();
    auto all = read_all(bytes);
    ASSERT_TRUE(all) << all.error();
    ASSERT_EQ(all->size(), 4u);
    EXPECT_TRUE((*all)[0].entry.is_dir);
    EXPECT_EQ((*all)[1].entry.size, data.size());
    EXPECT_TRUE((*all)[1].data == data);
    EXPECT_TRUE((*all)[2].data == data);
    EXPECT_EQ((*all)[3].data, "tail");
}

TEST(ZipReader, NamesComeOutVerbatim) {
    const std::vector<std::string> names = {
        "node-v22.15.0-win-x64/",
        "node-v22.15.0-win-x64\\node.exe",
        "node-v22.15.0-win-x64/../../evil.txt",
        "/etc/absolute",
        "C:\\Windows\\drive.txt",
        "caf\xC3\xA9/\xE2\x9C\x93.txt",
    };
    ZipBuilder b;
    for (const auto& n : names) b.add({.name = n, .data = n.ends_with('/') ? "" : "x:" + n});
    // The same UTF-8 name once more, now marked as UTF-8 in its flags.
    b.add({.name = names.back() + ".flagged", .data = "y", .utf8_flag = true});

    auto all = read_all(b.build());
    ASSERT_TRUE(all) << all.error();
    ASSERT_EQ(all->size(), names.size() + 1);
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ((*all)[i].entry.name, names[i]);
        EXPECT_EQ((*all)[i].entry.is_dir, names[i].ends_with('/')) << names[i];
    }
    EXPECT_EQ((*all)[1].data, "x:" + names[1]);
    EXPECT_EQ(all->back().entry.name, names.back() + ".flagged");
}

TEST(ZipReader, DamagedArchivesGiveTheReadersText) {
    const std::string good = ZipBuilder{}.add({.name = "a.bin", .data = sample(50'000)}).build();

    for (std::string_view junk : {std::string_view(""), std::string_view("this is not a zip archive")}) {
        auto zip = ZipReader::open(junk);
        ASSERT_FALSE(zip);
        EXPECT_FALSE(zip.error().empty());
    }

    // Cut before the end-of-central-directory record.
    auto cut = ZipReader::open(std::string_view(good).substr(0, good.size() - 30));
    ASSERT_FALSE(cut);
    EXPECT_FALSE(cut.error().empty());

    // Corrupt compressed data: found while decompressing.
    std::string broken = good;
    for (std::size_t i = 100; i < 400; ++i) broken[i] = static_cast<char>(0xFF);
    auto bad_data = read_all(broken);
    ASSERT_FALSE(bad_data);
    EXPECT_FALSE(bad_data.error().empty());

    // Intact data under a wrong CRC must not pass as good data.
    for (Method m : {stored, deflated, zstd}) {
        auto bad_crc = read_all(ZipBuilder{}.add({.name = "a", .data = sample(300'000), .method = m, .bad_crc = true}).build());
        ASSERT_FALSE(bad_crc) << m;
        EXPECT_NE(bad_crc.error().find("CRC"), std::string::npos) << bad_crc.error();
    }

    // A zstd stream cut short inside the archive.
    std::string zstd_body = compress(zstd, sample(300'000));
    std::string cut_zstd = ZipBuilder{}.add({.name = "z", .data = sample(300'000), .method = zstd}).build();
    std::size_t body_at = 30 + 1;
    for (std::size_t i = body_at + zstd_body.size() / 2; i < body_at + zstd_body.size(); ++i) cut_zstd[i] = 0;
    auto bad_zstd = read_all(cut_zstd);
    ASSERT_FALSE(bad_zstd);
    EXPECT_FALSE(bad_zstd.error().empty());
}

TEST(ZipReader, SinkFailureEndsTheReadWithItsText) {
    auto zip = ZipReader::open(ZipBuilder{}.add({.name = "a", .data = sample(1 << 20)}).build());
    ASSERT_TRUE(zip);
    ASSERT_TRUE(zip->next());
    int calls = 0;
    auto st = zip->read_to([&](std::string_view) -> Status {
        ++calls;
        return fail("No space left on device");
    });
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error(), "No space left on device");
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace brimor::net
