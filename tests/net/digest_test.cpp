/*
 * Checks md5_hex against known digests and round-trips brotli_compress/brotli_decompress over
 * empty, short and large inputs at several quality levels. It also checks that truncated,
 * over-long or garbage streams are refused with a non-empty error.
 */
#include <gtest/gtest.h>

#include "net/brotli.hpp"
#include "net/md5.hpp"

namespace brimor::net {
namespace {

TEST(Md5Hex, KnownDigests) {
    // Built with an explicit length so the middle case keeps its embedded NUL byte.
    struct {
        std::string_view in;
        const char* hex;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
        {std::string_view("a\0b", 3), "70350f6027bce3713f6b76473084309b"},
    };
    for (const auto& c : cases) EXPECT_EQ(md5_hex(c.in).value(), c.hex) << c.in;
}

TEST(Brotli, RoundTrip) {
    std::string mixed;
    // 1.5 million bytes: every third is 'a' and the others are the top byte of a multiplicative
    // hash, so the data is partly compressible and partly noisy.
    for (int i = 0; i < 1'500'000; ++i) mixed.push_back(i % 3 ? static_cast<char>(i * 2654435761u >> 24) : 'a');
    for (const std::string& in : {std::string(), std::string("<!doctype html><html></html>\n"), mixed}) {
        // Qualities 0, 5 and 11 cover the lowest, a middle and the highest setting.
        for (int q : {0, 5, 11}) {
            auto out = brotli_decompress(brotli_compress(in, q));
            ASSERT_TRUE(out) << out.error();
            EXPECT_TRUE(*out == in) << "quality " << q << ", size " << in.size();
        }
    }
    // At the default quality, 100,000 identical bytes must shrink to under 100.
    EXPECT_LT(brotli_compress(std::string(100'000, 'x')).size(), 100u);
}

TEST(Brotli, DamagedInputFails) {
    // Brotli has no checksum, so only damage the format itself can see is refused.
    const std::string packed = brotli_compress(std::string(50'000, 'z') + "end", 9);
    // The cases are the stream minus its last three bytes, the stream plus trailing junk, and four
    // 0xFF bytes.
    for (const std::string& bad : {packed.substr(0, packed.size() - 3), packed + "junk", std::string("\xFF\xFF\xFF\xFF")}) {
        auto r = brotli_decompress(bad);
        ASSERT_FALSE(r) << bad.size();
        EXPECT_FALSE(r.error().empty());
    }
}

}  // namespace
}  // namespace brimor::net
