/*
 * Tests the UTF-8 text helpers: validity checking, lossy decoding, Unicode white-space trimming
 * and ASCII-only case folding.
 */
#include <gtest/gtest.h>

#include "base/text.hpp"

using namespace brimor;

TEST(Text, Utf8CheckAndLossyDecoding) {
    struct Case {
        std::string in;
        bool valid;
        std::string lossy;
    } cases[] = {
        {"caf\xC3\xA9", true, "caf\xC3\xA9"},
        {"a\xffz", false, "a\xEF\xBF\xBDz"},
        {"\xC0\xAF", false, "\xEF\xBF\xBD"},                // overlong "/"
        {"\xED\xA0\x80", false, "\xEF\xBF\xBD"},           // a surrogate
        {"\xF0\x9F\x98", false, "\xEF\xBF\xBD"},           // cut short
        {"", true, ""},
    };
    // Checks validity and lossy output together; in these cases each bad sequence becomes one
    // replacement character, the three bytes EF BF BD.
    for (auto& c : cases) {
        EXPECT_EQ(is_valid_utf8(c.in), c.valid) << c.in;
        EXPECT_EQ(lossy_utf8(c.in), c.lossy) << c.in;
    }
}

TEST(Text, TrimRemovesUnicodeWhiteSpaceOnly) {
    EXPECT_EQ(trim_white(" \t\r\n x y \n"), "x y");
    EXPECT_EQ(trim_white("\xC2\xA0\xE3\x80\x80word\xE2\x80\xA8"), "word");  // NBSP, ideographic space, line separator
    EXPECT_EQ(trim_white("\xE2\x80\x8Bword"), "\xE2\x80\x8Bword");        // zero-width space is not white space
    // U+0085 counts as white space, so a string of only it and spaces trims to empty.
    EXPECT_EQ(trim_white(" \xC2\x85 "), "");
}

TEST(Text, AsciiCaseLeavesOtherBytes) {
    EXPECT_EQ(ascii_lower("EADDRINUSE \xC3\x89t\xC3\xA9"), "eaddrinuse \xC3\x89t\xC3\xA9");
    EXPECT_TRUE(ascii_iequal(".PNG", ".png"));
    // Non-ASCII letters are compared by byte, so upper-case and lower-case É differ.
    EXPECT_FALSE(ascii_iequal("\xC3\x89", "\xC3\xA9"));
    EXPECT_FALSE(ascii_iequal(".png", ".pn"));
}
