/*
 * Tests TarReader over gzip-compressed tar archives built in memory. Use is in order: open the
 * bytes, call next() until it yields no entry, and read each entry's data with read() or the
 * chunked read_to() before moving on. The first test checks entry order, kinds, long and UTF-8
 * paths, and that links report as other. The second runs damaged inputs through every step and
 * checks that each error carries the reader's own text.
 */
#include "net/tar.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/archive_builder.hpp"

namespace brimor::net {
namespace {

using test::ArchiveItem;
using test::make_tar;
using test::make_tar_gz;

std::string payload(std::size_t n) {
    std::string s;
    // Deterministic bytes with little repetition, so the archive cannot compress them away.
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>((i * 131) ^ (i >> 9)));
    return s;
}

TEST(TarReader, EntriesInOrderWithKindsAndContents) {
    // 152 characters, longer than the classic tar header's 100-byte name field.
    const std::string long_dir = "foundry-vtt-mcp-1.2.3/packages/" + std::string(120, 'd') + "/";
    // 2 << 20 is 2 MiB.
    const std::string big = payload(2 << 20);
    const std::string bytes = make_tar_gz({
        {"foundry-vtt-mcp-1.2.3/", "", ArchiveItem::Dir},
        {"foundry-vtt-mcp-1.2.3/package.json", "{\"name\":\"x\"}"},
        {long_dir, "", ArchiveItem::Dir},
        {long_dir + "bundle.bin", big},
        {"foundry-vtt-mcp-1.2.3/r\xC3\xA9sum\xC3\xA9.md", "utf8"},
        {"foundry-vtt-mcp-1.2.3/current", "", ArchiveItem::Symlink, "packages"},
        {"foundry-vtt-mcp-1.2.3/copy.json", "", ArchiveItem::Hardlink, "foundry-vtt-mcp-1.2.3/package.json"},
        {"foundry-vtt-mcp-1.2.3/empty", ""},
    });

    auto tar = TarReader::open(bytes);
    ASSERT_TRUE(tar) << tar.error();
    struct Seen {
        std::string path;
        TarEntryKind kind;
        std::string data;
    };
    std::vector<Seen> seen;
    for (;;) {
        auto e = tar->next();
        ASSERT_TRUE(e) << e.error();
        // next() fails on a read error; an empty value means the archive ended.
        if (!*e) break;
        std::string data;
        if ((*e)->path.ends_with("bundle.bin")) {
            // The large entry is taken in chunks through the callback; returning an empty Status
            // keeps the chunks coming.
            auto st = tar->read_to([&](std::string_view c) -> Status {
                data.append(c);
                return {};
            });
            ASSERT_TRUE(st) << st.error();
        } else {
            auto d = tar->read();
            ASSERT_TRUE(d) << d.error();
            data = *d;
        }
        seen.push_back({(*e)->path, (*e)->kind, data});
    }

    using K = TarEntryKind;
    ASSERT_EQ(seen.size(), 8u);
    EXPECT_EQ(seen[0].path, "foundry-vtt-mcp-1.2.3/");
    EXPECT_EQ(seen[0].kind, K::folder);
    EXPECT_EQ(seen[1].kind, K::file);
    EXPECT_EQ(seen[1].data, "{\"name\":\"x\"}");
    EXPECT_EQ(seen[2].path, long_dir);
    EXPECT_EQ(seen[2].kind, K::folder);
    EXPECT_EQ(seen[3].path, long_dir + "bundle.bin");
    EXPECT_TRUE(seen[3].data == big);
    EXPECT_EQ(seen[4].path, "foundry-vtt-mcp-1.2.3/r\xC3\xA9sum\xC3\xA9.md");
    EXPECT_EQ(seen[4].data, "utf8");
    // Links report as other with empty data, not as their targets.
    EXPECT_EQ(seen[5].kind, K::other);  // symbolic link
    EXPECT_EQ(seen[5].data, "");
    EXPECT_EQ(seen[6].path, "foundry-vtt-mcp-1.2.3/copy.json");
    EXPECT_EQ(seen[6].kind, K::other);  // hard link
    EXPECT_EQ(seen[7].kind, K::file);
    EXPECT_EQ(seen[7].data, "");
}

// Every entry's data until the end, or the first error from any step.
Result<int> drain(std::string_view bytes) {
    auto tar = TarReader::open(bytes);
    if (!tar) return fail(tar.error());
    for (int n = 0;; ++n) {
        auto e = tar->next();
        if (!e) return fail(e.error());
        // The count of entries read before the end.
        if (!*e) return n;
        // Reading each entry's data pushes decompression through the whole stream, so damage late
        // in the archive still surfaces.
        if (auto d = tar->read(); !d) return fail(d.error());
    }
}

TEST(TarReader, DamagedInputGivesTheReadersText) {
    const std::string good = make_tar_gz({{"top/", "", ArchiveItem::Dir}, {"top/data.bin", payload(300'000)}});
    // Two entries: the folder and the file.
    ASSERT_EQ(drain(good).value_or(-1), 2);

    std::string flipped = good;
    // Inverts 64 bytes in the middle of the compressed data.
    for (std::size_t i = good.size() / 2; i < good.size() / 2 + 64; ++i) flipped[i] = static_cast<char>(~flipped[i]);
    std::string bad_header = make_tar({{"top/a", "abc"}});
    bad_header[150] ^= 0x55;  // inside the header's checksum field

    // A plain tar and empty input are both refused as not gzip, so the reader accepts only
    // gzip-wrapped archives.
    struct Case {
        const char* what;
        std::string bytes;
        const char* text;  // expected in the error
    } cases[] = {
        // Inflates to wrong bytes: only the gzip trailer's CRC shows the damage.
        {"damaged deflate stream", flipped, "gzip decompression failed: "},
        {"truncated gzip", good.substr(0, good.size() / 2), "truncated gzip input"},
        {"not gzip at all", "plain text, not an archive", "The data is not gzip-compressed."},
        {"plain tar", make_tar({{"top/a", "abc"}}), "The data is not gzip-compressed."},
        {"empty", "", "The data is not gzip-compressed."},
        {"gzip of a bad tar header", test::gzip(bad_header), "Unrecognized archive format"},
    };
    for (const auto& c : cases) {
        auto r = drain(c.bytes);
        ASSERT_FALSE(r) << c.what;
        // A substring match, because the reader may add detail after the expected text.
        EXPECT_NE(r.error().find(c.text), std::string::npos) << c.what << ": " << r.error();
    }
}

}  // namespace
}  // namespace brimor::net
