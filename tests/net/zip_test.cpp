/*
 * Checks ZipReader against archives that ZipBuilder makes in memory: every compression method read
 * whole and streamed, sizes kept only in the central directory, names returned as raw bytes, and
 * damaged data or a failing sink reported as text. read_all walks an archive the way a caller
 * must, alternating next() and read() until next() gives an empty entry, and stops at the first
 * error. The streamed checks use read_to instead, which passes the data to a sink in chunks and
 * ends when the sink fails.
 */
#include "net/zip.hpp"

#include "support/zip_builder.hpp"

#include <bzlib.h>
#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace brimor::net {
namespace {

using test::ZipBuilder;
using test::zip_compress;
using enum test::Method;
using test::Method;


// Builds n reproducible bytes from a fixed-seed linear congruential step that wraps mod 2^32.
// Every seventh byte is the state's top byte, as noise, and the rest are one of the literal's 13
// characters, so the text compresses but not to nothing.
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
        // next() gives an error, an empty value at the archive's end, or the next entry, whose
        // data read() then returns.
        auto e = zip->next();
        if (!e) return fail(e.error());
        if (!*e) return out;
        auto data = zip->read();
        if (!data) return fail(data.error());
        out.push_back({**e, *data});
    }
}

TEST(ZipReader, ReadsEveryCompressionMethodWholeAndStreamed) {
    // 3 << 20 is 3 MiB, enough for the compressed methods to deliver it in several chunks below.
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
        // The first entry is never read, so the second next() has to pass over its data to reach
        // big.bin.
        ASSERT_TRUE(zip->next());
        auto e = zip->next();
        ASSERT_TRUE(e && *e);
        std::string got;
        int chunks = 0;
        // Returning an empty Status lets the read go on.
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
        "old-archiver-\x82t\xE9.txt",  // not UTF-8 (code page 437 bytes)
        "caf\xC3\xA9/\xE2\x9C\x93.txt",
    };
    ZipBuilder b;
    // Directory names get no data. Each file holds "x:" plus its name, so data and entries can be
    // matched.
    for (const auto& n : names) b.add({.name = n, .data = n.ends_with('/') ? "" : "x:" + n});
    // The same UTF-8 name once more, now marked as UTF-8 in its flags.
    b.add({.name = names.back() + ".flagged", .data = "y", .utf8_flag = true});

    auto all = read_all(b.build());
    ASSERT_TRUE(all) << all.error();
    ASSERT_EQ(all->size(), names.size() + 1);
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ((*all)[i].entry.name, names[i]);
        // is_dir follows only a trailing '/', so a name with backslashes stays a file.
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
    // The end records are intact, so open succeeds and the failure comes from reading.
    auto bad_data = read_all(broken);
    ASSERT_FALSE(bad_data);
    EXPECT_FALSE(bad_data.error().empty());

    // Intact data under a wrong CRC must not pass as good data.
    for (Method m : {stored, deflated, zstd}) {
        // Each body decodes fully, so only the CRC comparison can fail the read, and its text has
        // to name CRC.
        auto bad_crc = read_all(ZipBuilder{}.add({.name = "a", .data = sample(300'000), .method = m, .bad_crc = true}).build());
        ASSERT_FALSE(bad_crc) << m;
        EXPECT_NE(bad_crc.error().find("CRC"), std::string::npos) << bad_crc.error();
    }

    // A zstd stream cut short inside the archive.
    std::string zstd_body = zip_compress(zstd, sample(300'000));
    std::string cut_zstd = ZipBuilder{}.add({.name = "z", .data = sample(300'000), .method = zstd}).build();
    // The body follows the 30-byte fixed local header and the one-byte name "z".
    std::size_t body_at = 30 + 1;
    // Zeroing the second half leaves the stream's start valid, so decoding fails partway through.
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
    // There is only one call: read_to stops at the first sink failure and returns the sink's text
    // unchanged.
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace brimor::net
