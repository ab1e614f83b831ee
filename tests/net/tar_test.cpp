#include "net/tar.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <locale.h>

#include <string>
#include <vector>

namespace brimor::net {
namespace {

struct Item {
    std::string path;
    unsigned type = AE_IFREG;
    std::string data;
    std::string link;  // symlink target, or the hard link's target path
    bool hardlink = false;
};

la_ssize_t append(archive*, void* out, const void* buf, size_t n) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(buf), n);
    return static_cast<la_ssize_t>(n);
}

// A tar archive written by libarchive (pax, so long and non-ASCII names are exercised), gzipped
// unless `gzip` is false.
std::string make_tar(const std::vector<Item>& items, bool gzip = true) {
#ifndef _WIN32
    // libarchive's writer converts names through the locale; the process runs in "C".
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    locale_t old = uselocale(utf8);
#endif
    std::string out;
    archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    if (gzip) archive_write_add_filter_gzip(a);
    archive_write_set_bytes_in_last_block(a, 1);
    archive_write_open2(a, &out, nullptr, append, nullptr, nullptr);
    for (const auto& it : items) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname_utf8(e, it.path.c_str());
        if (it.hardlink) {
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_hardlink_utf8(e, it.link.c_str());
        } else {
            archive_entry_set_filetype(e, it.type);
            if (it.type == AE_IFLNK) archive_entry_set_symlink_utf8(e, it.link.c_str());
        }
        archive_entry_set_perm(e, it.type == AE_IFDIR ? 0755 : 0644);
        archive_entry_set_size(e, static_cast<la_int64_t>(it.data.size()));
        EXPECT_EQ(archive_write_header(a, e), ARCHIVE_OK) << it.path;
        if (!it.data.empty()) archive_write_data(a, it.data.data(), it.data.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
#ifndef _WIN32
    uselocale(old);
#endif
    return out;
}

std::string payload(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>((i * 131) ^ (i >> 9)));
    return s;
}

TEST(TarReader, EntriesInOrderWithKindsAndContents) {
    const std::string long_dir = "foundry-vtt-mcp-1.2.3/packages/" + std::string(120, 'd') + "/";
    const std::string big = payload(2 << 20);
    const std::string bytes = make_tar({
        {.path = "foundry-vtt-mcp-1.2.3/", .type = AE_IFDIR},
        {.path = "foundry-vtt-mcp-1.2.3/package.json", .data = "{\"name\":\"x\"}"},
        {.path = long_dir, .type = AE_IFDIR},
        {.path = long_dir + "bundle.bin", .data = big},
        {.path = "foundry-vtt-mcp-1.2.3/r\xC3\xA9sum\xC3\xA9.md", .data = "utf8"},
        {.path = "foundry-vtt-mcp-1.2.3/current", .type = AE_IFLNK, .link = "packages"},
        {.path = "foundry-vtt-mcp-1.2.3/copy.json", .link = "foundry-vtt-mcp-1.2.3/package.json", .hardlink = true},
        {.path = "foundry-vtt-mcp-1.2.3/empty", .data = ""},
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
        if (!*e) break;
        std::string data;
        if ((*e)->path.ends_with("bundle.bin")) {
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
        if (!*e) return n;
        if (auto d = tar->read(); !d) return fail(d.error());
    }
}

TEST(TarReader, DamagedInputGivesTheReadersText) {
    const std::string good = make_tar({{.path = "top/", .type = AE_IFDIR}, {.path = "top/data.bin", .data = payload(300'000)}});
    ASSERT_EQ(drain(good).value_or(-1), 2);

    std::string flipped = good;
    for (std::size_t i = good.size() / 2; i < good.size() / 2 + 64; ++i) flipped[i] = static_cast<char>(~flipped[i]);
    std::string bad_header = make_tar({{.path = "top/a", .data = "abc"}}, false);
    bad_header[150] ^= 0x55;  // inside the header's checksum field

    struct Case {
        const char* what;
        std::string bytes;
        const char* text;  // expected in the error
    } cases[] = {
        // Inflates to wrong bytes: only the gzip trailer's CRC shows the damage.
        {"damaged deflate stream", flipped, "gzip decompression failed: "},
        {"truncated gzip", good.substr(0, good.size() / 2), "truncated gzip input"},
        {"not gzip at all", "plain text, not an archive", "The data is not gzip-compressed."},
        {"plain tar", make_tar({{.path = "top/a", .data = "abc"}}, false), "The data is not gzip-compressed."},
        {"empty", "", "The data is not gzip-compressed."},
        {"gzip of a bad tar header", [&] {
             // Re-gzip the damaged header through libarchive's raw writer.
             std::string out;
             archive* a = archive_write_new();
             archive_write_set_format_raw(a);
             archive_write_add_filter_gzip(a);
             archive_write_open2(a, &out, nullptr, append, nullptr, nullptr);
             archive_entry* e = archive_entry_new();
             archive_entry_set_filetype(e, AE_IFREG);
             archive_entry_set_pathname(e, "raw");
             archive_write_header(a, e);
             archive_write_data(a, bad_header.data(), bad_header.size());
             archive_entry_free(e);
             archive_write_close(a);
             archive_write_free(a);
             return out;
         }(), "Unrecognized archive format"},
    };
    for (const auto& c : cases) {
        auto r = drain(c.bytes);
        ASSERT_FALSE(r) << c.what;
        EXPECT_NE(r.error().find(c.text), std::string::npos) << c.what << ": " << r.error();
    }
}

}  // namespace
}  // namespace brimor::net
